/*
 * Checks the header helpers listedSize, firstRecipient, hasAttachment and uidsByNumber against
 * expected results. Each helper but uidsByNumber has a table of cases that
 * INSTANTIATE_TEST_SUITE_P feeds through ValuesIn to one TEST_P, and each case's name becomes its
 * test's name.
 */
#include "desktop/mail/ReceivedHeader.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One lookup: the listing's lines, the message number asked for and the size the test expects.
struct SizeCase {
    const char *name;
    QList<QByteArray> listing;
    int number;
    qint64 expected;
};

// Each line is a message number and a size: well formed, padded with blanks, wordy, without a
// size, negative, large and beyond any qint64.
const QList<QByteArray> Listing{"1 120", "2   4711  ", "3 lots", "4", "5 -3", "6 99999999999",
                                "7 99999999999999999999999"};

// Number 2 reads "2   4711  " and expects 4711 despite the blanks; number 7's size overflows
// qint64 and expects 1 << 40, that is 1099511627776; numbers 0 and 8 match no line and expect 0.
const SizeCase sizeCases[] = {
    {"FirstLine", Listing, 1, 120},
    {"BlanksAroundTheSize", Listing, 2, 4711},
    {"NoNumber", Listing, 3, 0},
    {"NoBlank", Listing, 4, 0},
    {"Negative", Listing, 5, 0},
    {"Large", Listing, 6, 99999999999},
    {"BeyondAnyIntegerIsClamped", Listing, 7, qint64(1) << 40},
    {"BeyondTheListing", Listing, 8, 0},
    {"NumberZero", Listing, 0, 0},
    {"EmptyListing", {}, 1, 0},
};

class ListedSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ListedSizeTest, SizeOfLineNumber)
{
    EXPECT_EQ(desktop::listedSize(GetParam().listing, GetParam().number), GetParam().expected);
}

// The name lambda gives gtest each case's name, so the names must be unique and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(Listings, ListedSizeTest, ::testing::ValuesIn(sizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct TextCase {
    const char *name;
    QString input;
    QString expected;
};

// A comma inside double quotes, after an escaped quote or inside angle brackets does not end the
// first recipient; a quote left open takes the whole input.
const TextCase recipientCases[] = {
    {"Single", "ann@example.org", "ann@example.org"},
    {"FirstOfTwo", " ann@example.org , bob@example.org", "ann@example.org"},
    {"CommaInQuotedName", "\"Lee, Ann\" <ann@example.org>, bob@example.org", "\"Lee, Ann\" <ann@example.org>"},
    {"EscapedQuoteInName", "\"A \\\"x, y\\\" B\" <a@b.c>, d@e.f", "\"A \\\"x, y\\\" B\" <a@b.c>"},
    {"CommaInAngleBrackets", "<@relay,@other:ann@example.org>, bob@example.org", "<@relay,@other:ann@example.org>"},
    {"Empty", "", ""},
    {"UnclosedQuoteTakesAll", "\"Lee, Ann <ann@example.org>", "\"Lee, Ann <ann@example.org>"},
};

class FirstRecipientTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FirstRecipientTest, TextBeforeTheFirstSeparatingComma)
{
    EXPECT_EQ(desktop::firstRecipient(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, FirstRecipientTest, ::testing::ValuesIn(recipientCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct FlagCase {
    const char *name;
    QStringList lines;
    bool expected;
};

// Only a type of multipart/mixed counts, whatever its case or the blanks around it; the same text
// as a parameter does not.
const FlagCase attachmentCases[] = {
    {"Mixed", {"multipart/mixed"}, true},
    {"MixedCaseWithBoundary", {" Multipart/MIXED ; boundary=\"b1\""}, true},
    {"Alternative", {"multipart/alternative; boundary=b"}, false},
    {"Text", {"text/plain; charset=utf-8"}, false},
    {"Missing", {""}, false},
    {"MixedOnlyAsAParameter", {"text/plain; x=multipart/mixed"}, false},
};

class AttachmentTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(AttachmentTest, MultipartMixedOnly)
{
    EXPECT_EQ(desktop::hasAttachment(GetParam().lines.first()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ContentTypes, AttachmentTest, ::testing::ValuesIn(attachmentCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Lines with no id, with a number that does not read, or with number 0 are expected to be left
// out.
TEST(UidListing, GivesTheIdsByNumberAndLeavesOutWhatDoesNotRead)
{
    const QHash<int, QByteArray> uids =
        desktop::uidsByNumber({"1 whqtswO00WBw418f9t5JxYwZ", "garbage", "0 zero", "3 QhdPYR:00WBw1Ph7x7", "4", ""});
    EXPECT_EQ(uids, (QHash<int, QByteArray>{{1, "whqtswO00WBw418f9t5JxYwZ"}, {3, "QhdPYR:00WBw1Ph7x7"}}));
}

} // namespace

/*
 * Tests two helpers that work on raw header lines: isFilteredCopy, which spots the marker field
 * put on copies that were already filtered, and rawFieldValue, which reads the first field with a
 * given name. Each is a value-parameterized gtest suite, and each case's name becomes the test's
 * name.
 */
#include "filter/FilteredMarker.h"
#include "filter/RawHeaderFields.h"

#include <gtest/gtest.h>

namespace {

struct FlagCase {
    const char *name;
    QStringList lines;
    bool expected;
};

// The field name is matched in any case and the value is trimmed of blanks, but the value itself
// must be exactly Filtered, case included. The name must also start the line and be followed by a
// colon.
const FlagCase filteredCases[] = {
    {"Marked", {"From: a@b.c", "X-Sorvex: Filtered"}, true},
    {"BlanksAroundTheValue", {"X-Sorvex:   Filtered  "}, true},
    {"NameInOtherCase", {"x-sorvex: Filtered"}, true},
    {"ValueInOtherCase", {"X-Sorvex: filtered"}, false},
    {"OtherValue", {"X-Sorvex: Filtered twice"}, false},
    {"NameOnlyInTheValue", {"Subject: X-Sorvex: Filtered"}, false},
    {"NoColon", {"X-Sorvex Filtered"}, false},
    {"Unmarked", {"From: a@b.c", "Subject: hello"}, false},
};

class FilteredCopyTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FilteredCopyTest, RecognisesTheProcessRunsCopies)
{
    EXPECT_EQ(filter::isFilteredCopy(GetParam().lines), GetParam().expected);
}

// The lambda names each generated test after its case, so failures read as names like Marked.
INSTANTIATE_TEST_SUITE_P(Headers, FilteredCopyTest, ::testing::ValuesIn(filteredCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct FieldCase {
    const char *name;
    QList<QByteArray> lines;
    QByteArray expected;
};

// Lets gtest print a case by its name instead of dumping its bytes in failure output.
void PrintTo(const FieldCase &c, std::ostream *out)
{
    *out << c.name;
}

// The value is trimmed, folded lines are joined, the first of two fields wins, and the search
// stops at the empty line that ends the header. The name must match in full, with the colon
// straight after it.
const FieldCase messageIdCases[] = {
    {"Plain", {"From: a@b", "Message-ID: <x@y>"}, "<x@y>"},
    {"NameInOtherCaseAndBlanks", {"message-id:   <x@y>  "}, "<x@y>"},
    {"FoldedValueIsJoined", {"Message-ID:", "\t<x@y>", "To: c@d"}, "<x@y>"},
    {"FirstOfTwo", {"Message-ID: <1@y>", "Message-ID: <2@y>"}, "<1@y>"},
    {"LongerNameIsAnotherField", {"Message-IDs: <x@y>"}, ""},
    {"NameOnlyInAValue", {"Subject: Message-ID: <x@y>"}, ""},
    {"OnlyInTheBody", {"From: a@b", "", "Message-ID: <x@y>"}, ""},
    {"BlanksBeforeTheColonAreNoField", {"Message-ID : <x@y>"}, ""},
    {"Missing", {}, ""},
};

class RawFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RawFieldTest, ReadsTheFirstFieldOfTheHeader)
{
    EXPECT_EQ(filter::rawFieldValue(GetParam().lines, "Message-ID"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Headers, RawFieldTest, ::testing::ValuesIn(messageIdCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

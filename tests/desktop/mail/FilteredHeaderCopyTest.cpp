/*
 * Checks that desktop::filteredHeaderCopy turns raw header lines into one CRLF-joined QString with
 * the marker lines added. Each CopyCase gives the lines, the markers and the expected UTF-8 text,
 * and one parameterised test compares them. The cases fix where the markers go, the "Filtered: "
 * prefix on a Subject field of any letter case, and how stray CR or LF, encoded words and
 * non-UTF-8 bytes come out.
 */
#include "desktop/mail/FilteredHeaderCopy.h"
#include "filter/FilteredMarker.h"

#include <gtest/gtest.h>

namespace {

// One header and the exact text expected for it; the name also becomes the test's name, so it must
// stay a plain identifier.
struct CopyCase {
    const char *name;
    QList<QByteArray> header; // raw lines as the server sent them
    const char *copy;
    // Defaults to the single standard marker line; a case with more lists every line, and they
    // come out adjacent and in order.
    QStringList markers = {filter::FilteredMarkerLine};
};

// gtest calls this to print a failing parameter, so the case's name is shown instead of a byte
// dump of the struct.
void PrintTo(const CopyCase &c, std::ostream *out)
{
    *out << c.name;
}

const CopyCase copyCases[] = {
    {"MarkerBeforeTheLastTwoLines", {"From: a@b", "To: c@d", "Date: today", "X-Mailer: m"},
     "From: a@b\r\nTo: c@d\r\nX-Sorvex: Filtered\r\nDate: today\r\nX-Mailer: m\r\n"},
    {"SubjectInAnyCaseGetsThePrefix", {"From: a@b", "sUBJECT: Hello there", "To: c@d"},
     "From: a@b\r\nX-Sorvex: Filtered\r\nSubject: Filtered: Hello there\r\nTo: c@d\r\n"},
    {"SubjectWithoutBlankKeepsWhatFollows", {"Subject:x", "A: 1", "B: 2"},
     "Subject: Filtered:x\r\nX-Sorvex: Filtered\r\nA: 1\r\nB: 2\r\n"},
    {"WordSubjectLaterInALineIsLeftAlone", {"X-Note: Subject: none", "From: a@b", "To: c@d"},
     "X-Note: Subject: none\r\nX-Sorvex: Filtered\r\nFrom: a@b\r\nTo: c@d\r\n"},
    {"OneLineGetsTheMarkerFirst", {"From: a@b"}, "X-Sorvex: Filtered\r\nFrom: a@b\r\n"},
    {"EmptyHeaderIsTheMarkerAlone", {}, "X-Sorvex: Filtered\r\n"},
    // The marker would split Content-Type from its boundary: it goes above the field.
    {"NeverBetweenAFieldAndItsContinuation", {"From: a@b", "Content-Type: multipart/mixed;", " boundary=b1", "To: c@d"},
     "From: a@b\r\nX-Sorvex: Filtered\r\nContent-Type: multipart/mixed;\r\n boundary=b1\r\nTo: c@d\r\n"},
    {"FoldedToTheTopGoesFirst", {"Received: x", "\tby y", "\tfor z"},
     "X-Sorvex: Filtered\r\nReceived: x\r\n\tby y\r\n\tfor z\r\n"},
    {"MarkerLinesStayTogether", {"From: a@b", "To: c@d", "Date: today"},
     "From: a@b\r\nX-Sorvex: Filtered\r\nX-Sorvex-Digest: 00ff\r\nTo: c@d\r\nDate: today\r\n",
     {filter::FilteredMarkerLine, QStringLiteral("X-Sorvex-Digest: 00ff")}},
    // A word that decodes to CR LF and a field: copied as it came, it stays inside the
    // subject and adds no recipient.
    {"EncodedLineEndStaysEncoded", {"From: a@b", "Subject: =?utf-8?Q?hi=0D=0ABcc:_victim@example.org?=", "To: c@d"},
     "From: a@b\r\nX-Sorvex: Filtered\r\nSubject: Filtered: =?utf-8?Q?hi=0D=0ABcc:_victim@example.org?=\r\nTo: c@d\r\n"},
    {"LoneLineEndsInsideALineBecomeBlanks", {"Subject: a\rBcc: x@y\nCc: z@w", "To: c@d"},
     "X-Sorvex: Filtered\r\nSubject: Filtered: a Bcc: x@y Cc: z@w\r\nTo: c@d\r\n"},
    {"BytesThatAreNoUtf8AreLatin1", {"Subject: caf\xe9", "From: a@b"},
     "X-Sorvex: Filtered\r\nSubject: Filtered: caf\xc3\xa9\r\nFrom: a@b\r\n"},
};

class FilteredHeaderCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FilteredHeaderCopyTest, MarksTheCopy)
{
    // The expected bytes are decoded as UTF-8, so "\xc3\xa9" in the Latin-1 case compares equal to
    // the character read from the single byte "\xe9".
    EXPECT_EQ(desktop::filteredHeaderCopy(GetParam().header, GetParam().markers), QString::fromUtf8(GetParam().copy));
}

INSTANTIATE_TEST_SUITE_P(Headers, FilteredHeaderCopyTest, ::testing::ValuesIn(copyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

#include "desktop/mail/FilteredHeaderCopy.h"

#include <gtest/gtest.h>

namespace {

struct CopyCase {
    const char *name;
    const char *header;
    const char *copy;
};

void PrintTo(const CopyCase &c, std::ostream *out)
{
    *out << c.name;
}

const CopyCase copyCases[] = {
    {"MarkerBeforeTheLastTwoLines", "From: a@b\r\nTo: c@d\r\nDate: today\r\nX-Mailer: m\r\n",
     "From: a@b\r\nTo: c@d\r\nX-Sorvex: Filtered\r\nDate: today\r\nX-Mailer: m\r\n"},
    {"SubjectInAnyCaseGetsThePrefix", "From: a@b\r\nsUBJECT: Hello there\r\nTo: c@d\r\n",
     "From: a@b\r\nX-Sorvex: Filtered\r\nSubject: Filtered: Hello there\r\nTo: c@d\r\n"},
    {"SubjectWithoutBlankKeepsWhatFollows", "Subject:x\r\nA: 1\r\nB: 2\r\n",
     "Subject: Filtered:x\r\nX-Sorvex: Filtered\r\nA: 1\r\nB: 2\r\n"},
    {"WordSubjectLaterInALineIsLeftAlone", "X-Note: Subject: none\r\nFrom: a@b\r\nTo: c@d\r\n",
     "X-Note: Subject: none\r\nX-Sorvex: Filtered\r\nFrom: a@b\r\nTo: c@d\r\n"},
    {"OneLineGetsTheMarkerFirst", "From: a@b\r\n", "X-Sorvex: Filtered\r\nFrom: a@b\r\n"},
    {"EmptyHeaderIsTheMarkerAlone", "", "X-Sorvex: Filtered\r\n"},
    {"LastLineWithoutItsEnd", "A: 1\r\nB: 2\r\nC: 3", "A: 1\r\nX-Sorvex: Filtered\r\nB: 2\r\nC: 3\r\n"},
    // The marker would split Content-Type from its boundary: it goes above the field.
    {"NeverBetweenAFieldAndItsContinuation", "From: a@b\r\nContent-Type: multipart/mixed;\r\n boundary=b1\r\nTo: c@d\r\n",
     "From: a@b\r\nX-Sorvex: Filtered\r\nContent-Type: multipart/mixed;\r\n boundary=b1\r\nTo: c@d\r\n"},
    {"FoldedToTheTopGoesFirst", "Received: x\r\n\tby y\r\n\tfor z\r\n",
     "X-Sorvex: Filtered\r\nReceived: x\r\n\tby y\r\n\tfor z\r\n"},
};

class FilteredHeaderCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FilteredHeaderCopyTest, MarksTheCopy)
{
    EXPECT_EQ(desktop::filteredHeaderCopy(QString::fromUtf8(GetParam().header)), QString::fromUtf8(GetParam().copy));
}

INSTANTIATE_TEST_SUITE_P(Headers, FilteredHeaderCopyTest, ::testing::ValuesIn(copyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

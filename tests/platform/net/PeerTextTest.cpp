/*
 * Checks peerText, which turns text received from a peer into something fit to show. The cases
 * expect controls, line and paragraph separators, direction marks and invalid bytes to become
 * U+FFFD, and text longer than PeerTextMaxChars characters to be cut and end in "...". Each case
 * goes through both the byte and the QString overload, which must agree.
 */
#include "platform/net/PeerText.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

using net::peerText;

namespace {

struct PeerTextCase {
    const char *name;
    QByteArray bytes;
    QString shown;
};

void PrintTo(const PeerTextCase &c, std::ostream *out)
{
    *out << c.name;
}

const QString Cut = QStringLiteral("...");

// CutCountsCharactersNotBytes feeds 300 two-byte characters and still expects PeerTextMaxChars
// characters, so the limit counts characters. In CutKeepsNoHalfOfASurrogatePair the character
// after max-1 a's takes two UTF-16 units and would pass the limit by one, so it is dropped whole
// instead of split. HugeTextIsCutEarly feeds 10 MiB of LF and expects only the limit of U+FFFD.
const PeerTextCase peerTextCases[] = {
    {"PlainTextStays", "[AUTH] Authentication failed.", QStringLiteral("[AUTH] Authentication failed.")},
    {"UnicodeStays", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac", QStringLiteral("Gr\u00fc\u00dfe \u6771\u4eac")},
    {"LoneCrAndLf", "no such\rmessage\n+OK forged", QStringLiteral("no such\uFFFDmessage\uFFFD+OK forged")},
    {"TabNulAndEscape", QByteArray("a\tb\0c\x1b[2J", 9), QStringLiteral("a\uFFFDb\uFFFDc\uFFFD[2J")},
    {"DelAndC1Controls", "a\x7f" "b\xc2\x85" "c\xc2\x9b" "d", QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd")},
    {"LineAndParagraphSeparators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", QStringLiteral("a\uFFFDb\uFFFDc")},
    {"DirectionOverridesAndIsolates", "a\xe2\x80\xae" "b\xe2\x81\xa6" "c\xe2\x80\x8e" "d",
     QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd")},
    {"InvalidUtf8", "a\xff\xfe" "b", QStringLiteral("a\uFFFD\uFFFDb")},
    {"ExactlyTheMaximumIsNotCut", QByteArray(net::PeerTextMaxChars, 'x'), QString(net::PeerTextMaxChars, u'x')},
    {"LongerIsCut", QByteArray(net::PeerTextMaxChars + 1, 'x'), QString(net::PeerTextMaxChars, u'x') + Cut},
    {"CutCountsCharactersNotBytes", QByteArray("\xc3\xa4").repeated(300), QString(net::PeerTextMaxChars, u'\u00e4') + Cut},
    {"CutKeepsNoHalfOfASurrogatePair", QByteArray(net::PeerTextMaxChars - 1, 'a') + "\xf0\x9f\x98\x80" "b",
     QString(net::PeerTextMaxChars - 1, u'a') + Cut},
    {"HugeTextIsCutEarly", QByteArray(10 * 1024 * 1024, '\n'), QString(net::PeerTextMaxChars, u'\uFFFD') + Cut},
};

class PeerTextTest : public ::testing::TestWithParam<PeerTextCase> {};

TEST_P(PeerTextTest, IsFitToShow)
{
    const PeerTextCase &c = GetParam();
    EXPECT_EQ(peerText(c.bytes), c.shown);
    // The QString overload gets text that QString::fromUtf8 has already decoded, with invalid
    // bytes turned into U+FFFD, and must still give the same result.
    EXPECT_EQ(peerText(QString::fromUtf8(c.bytes)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, PeerTextTest, ::testing::ValuesIn(peerTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

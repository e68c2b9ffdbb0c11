/*
 * Tests of mime::decodeText, which turns one raw header line into text by decoding RFC 2047
 * encoded words and reading raw bytes, and of mime::DecodedHeader, which does the same for each
 * line of a header. Table rows fix the exact text. Malformed rows only require the text around a
 * bad word to survive. The hostile test feeds lines of a megabyte and checks that decoding
 * finishes with the expected results.
 */
#include "platform/mime/MimeHeader.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

struct DecodeCase {
    const char *name;
    QByteArray raw;
    QString expected;
};

void PrintTo(const DecodeCase &c, std::ostream *out)
{
    *out << c.name;
}

// The rows set these rules: whitespace between two encoded words is dropped, but whitespace next
// to plain text is kept, and the bytes of one character may be split across two words. Raw bytes
// are read as UTF-8 and otherwise as Windows-1252. A word with an unknown encoding or no end stays
// as written, an unknown charset still decodes =E9 to é, and a NUL byte becomes a blank.
const DecodeCase decodeCases[] = {
    {"QLatin1UnderscoreAndUmlauts", "Subject: [Info] =?ISO-8859-1?Q?M=FCller_und_B=E4cker?= (2)",
     QStringLiteral(u"Subject: [Info] Müller und Bäcker (2)")},
    {"QLowerCaseLetters", "=?iso-8859-1?q?caf=e9?=", QStringLiteral(u"café")},
    {"BUtf8Cyrillic", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGCINC80LjRgA==?=",
     QStringLiteral(u"Subject: Привет мир")},
    {"BKoi8rCyrillic", "Subject: =?KOI8-R?B?8NLJ18XUIM3J0g==?=", QStringLiteral(u"Subject: Привет мир")},
    {"BWindows1251Cyrillic", "Subject: =?windows-1251?B?z/Do4uXyIOzo8A==?=",
     QStringLiteral(u"Subject: Привет мир")},
    {"AdjacentWordsJoin", "=?UTF-8?Q?Hello_?= =?UTF-8?Q?World?=", QStringLiteral(u"Hello World")},
    {"AdjacentWordsJoinOverTabsAndSpaces", "=?ISO-8859-1?Q?a?= \t  =?ISO-8859-1?Q?b?=",
     QStringLiteral(u"ab")},
    {"CharacterSplitOverTwoWords", "=?UTF-8?Q?=E2=82?= =?UTF-8?Q?=AC?=", QStringLiteral(u"€")},
    {"BlankToPlainTextKept", "Re: =?UTF-8?Q?caf=C3=A9?= au lait", QStringLiteral(u"Re: café au lait")},
    {"PlainAsciiUnchanged", "From: Anna <anna@example.org>", QStringLiteral(u"From: Anna <anna@example.org>")},
    {"EmptyLine", "", QString()},
    {"RawUtf8", "Subject: Gr\xC3\xBC\xC3\x9F" "e", QStringLiteral(u"Subject: Grüße")},
    {"RawWindows1252", "Subject: Gr\xFC\xDF" "e \x80" "5", QStringLiteral(u"Subject: Grüße €5")},
    {"UnterminatedWordLeftAsIs", "Subject: =?UTF-8?Q?never ends",
     QStringLiteral(u"Subject: =?UTF-8?Q?never ends")},
    {"UnknownEncodingLeftAsIs", "Subject: =?UTF-8?X?abc?= x", QStringLiteral(u"Subject: =?UTF-8?X?abc?= x")},
    {"OpenerOnlyLeftAsIs", "Subject: =? =?= ?=", QStringLiteral(u"Subject: =? =?= ?=")},
    {"WordTouchingText", "Re:=?UTF-8?Q?caf=C3=A9?=x", QStringLiteral(u"Re:caféx")},
    {"UnknownCharsetReadAsFallback", "Subject: =?x-no-such-charset?Q?caf=E9?= tail",
     QStringLiteral(u"Subject: café tail")},
    {"NulByteBecomesBlank", QByteArray("a\0b", 3), QStringLiteral(u"a b")},
};

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, ReadableText)
{
    EXPECT_EQ(mime::decodeText(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Words, DecodeTextTest, ::testing::ValuesIn(decodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A fold between encoded words is unfolded (FoldedFieldTest), any other stays a line.
TEST(DecodedHeaderTest, OneEntryPerRawLineFoldedLinesToo)
{
    // The tab fold comes between two encoded words, so it is unfolded with its whitespace dropped;
    // the blank fold follows the plain text "und", so that line stays its own entry, keeping its
    // leading blank.
    const QList<QByteArray> raw = {
        "Subject: =?UTF-8?Q?caf=C3=A9?=",
        "\t=?ISO-8859-1?Q?M=FCller?= und",
        " =?KOI8-R?B?8NLJ18XUIM3J0g==?=",
        "From: plain",
    };
    const QStringList expected = {
        QStringLiteral(u"Subject: caféMüller und"),
        QStringLiteral(u" Привет мир"),
        QStringLiteral(u"From: plain"),
    };
    EXPECT_EQ(mime::DecodedHeader(raw), expected);
    // An empty raw header gives an empty list.
    EXPECT_TRUE(mime::DecodedHeader({}).isEmpty());
}

// Words GMime cannot convert must still leave the rest of the line for the filter to read.
struct MalformedCase {
    const char *name;
    QByteArray raw;
};

void PrintTo(const MalformedCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each row has a different fault: an empty charset, invalid base64, invalid escapes, invalid UTF-8
// inside a word, and raw bytes left undefined by Windows-1252.
const MalformedCase malformedCases[] = {
    {"EmptyCharset", "Subject: =??Q?abc?= tail"},
    {"BadBase64", "Subject: =?UTF-8?B?@@@!?= tail"},
    {"BadQuotedPrintable", "Subject: =?UTF-8?Q?=ZZ=?= tail"},
    {"InvalidUtf8InWord", "Subject: =?UTF-8?Q?=FF=FE?= tail"},
    {"RawBytesUndefinedInWindows1252", "Subject: \x81\x8D\x8F\x90\x9D tail"},
};

class MalformedWordTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedWordTest, TextAroundKept)
{
    const QString decoded = mime::decodeText(GetParam().raw);
    // Only the prefix and suffix are checked; what replaces the bad part is not fixed.
    EXPECT_TRUE(decoded.startsWith(u"Subject: ")) << decoded.toStdString();
    EXPECT_TRUE(decoded.endsWith(u" tail")) << decoded.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Words, MalformedWordTest, ::testing::ValuesIn(malformedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 1 MiB, the length of each hostile line.
constexpr qsizetype HugeLineBytes = 1024 * 1024;

QByteArray randomBytes(qsizetype count)
{
    // The fixed seed gives the same bytes on every run, so a failure repeats.
    QRandomGenerator generator(2047);
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

TEST(HostileHeaderTest, HugeLinesDecodeWithoutCrash)
{
    const QByteArray manyOpeners = QByteArray("=?").repeated(HugeLineBytes / 2);
    // Half a million "=?" complete no word, so the line comes back unchanged.
    EXPECT_EQ(mime::decodeText(manyOpeners), QString::fromLatin1(manyOpeners));

    const QByteArray hugeWord = "=?UTF-8?B?" + QByteArray("QUFB").repeated(HugeLineBytes / 4) + "?=";
    // Each four-character group gives three characters: 1048576 / 4 * 3 = 786432 'A's.
    EXPECT_EQ(mime::decodeText(hugeWord), QString(HugeLineBytes / 4 * 3, u'A'));

    const QByteArray manyWords = QByteArray("=?UTF-8?Q?a?= ").repeated(50000);
    // 50000 words joined by blanks lose those blanks; only the last blank, followed by no word,
    // remains.
    EXPECT_EQ(mime::decodeText(manyWords), QString(50000, u'a') + u' ');

    const QByteArray endlessCharset = "=?" + QByteArray(HugeLineBytes, 'c');
    // A charset that never ends leaves the whole line as written.
    EXPECT_EQ(mime::decodeText(endlessCharset), QString::fromLatin1(endlessCharset));

    const QByteArray badEscapes = "=?UTF-8?Q?" + QByteArray(HugeLineBytes, '=') + "?=";
    // Only some output is required; the exact text for a million bad escapes is not fixed.
    EXPECT_FALSE(mime::decodeText(badEscapes).isEmpty());

    // Random bytes, including NUL and invalid UTF-8, must still give a non-empty first entry.
    EXPECT_FALSE(mime::DecodedHeader({randomBytes(HugeLineBytes)}).constFirst().isEmpty());
}

} // namespace

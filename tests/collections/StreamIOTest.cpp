/*
 * Checks the field primitives of StreamReader and StreamWriter: length-prefixed UTF-8 strings
 * limited to MaxStringBytes, little-endian 32-bit integers, one-byte flags, single bytes, 8-byte
 * blocks and a text marker. A reader that fails stays failed, reads 0 for every later field and
 * reports no bytes remaining. A string it cannot read leaves the position where the string began.
 */
#include "collections/StreamIO.h"

#include "CollectionsTestSupport.h"

namespace collections::testing {
namespace {

struct StringReadCase {
    const char *name;
    QByteArray bytes;
    bool ok;
    QString text;
};

void PrintTo(const StringReadCase &c, std::ostream *out)
{
    *out << c.name;
}

// Invalid UTF-8 becomes U+FFFD, and a zero byte ends the text though the whole length is still
// consumed. A length is refused when negative, above MaxStringBytes or beyond the data.
const StringReadCase stringReadCases[] = {
    {"Plain", stored("Dial A"), true, "Dial A"},
    {"Empty", hex("00000000"), true, ""},
    {"Utf8", stored("B\xC3\xBCro"), true, QStringLiteral(u"Büro")},
    {"InvalidUtf8Replaced", stored("a\xFF" "b"), true, QStringLiteral(u"a\uFFFDb")},
    {"CutAtZeroByte", stored(QByteArray("LAN\0xyz", 7)), true, "LAN"},
    {"ZeroByteFirstGivesEmpty", stored(QByteArray("\0abc", 4)), true, ""},
    {"ReadableMaximum", stored(QByteArray(MaxStringBytes, 'x')), true, QString(MaxStringBytes, u'x')},
    {"AboveReadableMaximum", stored(QByteArray(MaxStringBytes + 1, 'x')), false, ""},
    {"NegativeLength", hex("FFFFFFFF") + "abc", false, ""},
    {"MostNegativeLength", hex("00000080") + "abc", false, ""},
    {"LengthBeyondData", hex("05000000") + "abcd", false, ""},
    {"LengthCutShort", hex("0500"), false, ""},
    {"NoData", "", false, ""},
};

class StringReadTest : public ::testing::TestWithParam<StringReadCase> {};

TEST_P(StringReadTest, TextAsRead)
{
    const StringReadCase &c = GetParam();
    StreamReader in(c.bytes);
    EXPECT_EQ(in.readString(), c.text);
    EXPECT_EQ(in.ok(), c.ok);
    // A string that cannot be read takes nothing, its length included: the item holding it
    // has read only the fields before it.
    EXPECT_EQ(in.position(), c.ok ? c.bytes.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(Strings, StringReadTest, ::testing::ValuesIn(stringReadCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct StringWriteCase {
    const char *name;
    QString text;
    QByteArray expected;
};

void PrintTo(const StringWriteCase &c, std::ostream *out)
{
    *out << c.name;
}

// The writer keeps every string readable: text beyond the readable maximum is cut at the
// last whole character.
const StringWriteCase stringWriteCases[] = {
    {"Empty", "", hex("00000000")},
    {"Utf8Bytes", QStringLiteral(u"Büro"), hex("05000000") + "B\xC3\xBCro"},
    {"ReadableMaximumKept", QString(MaxStringBytes, u'x'), stored(QByteArray(MaxStringBytes, 'x'))},
    {"LongerCut", QString(MaxStringBytes + 10, u'x'), stored(QByteArray(MaxStringBytes, 'x'))},
    {"CharacterAcrossLimitDropped", QString(MaxStringBytes - 1, u'x') + QStringLiteral(u"ä"),
     stored(QByteArray(MaxStringBytes - 1, 'x'))},
    {"CharacterEndingAtLimitKept", QString(MaxStringBytes - 2, u'x') + QStringLiteral(u"ä"),
     stored(QByteArray(MaxStringBytes - 2, 'x') + "\xC3\xA4")},
    {"FourByteCharacterAcrossLimitDropped", QString(MaxStringBytes - 2, u'x') + QStringLiteral(u"😀"),
     stored(QByteArray(MaxStringBytes - 2, 'x'))},
};

class StringWriteTest : public ::testing::TestWithParam<StringWriteCase> {};

TEST_P(StringWriteTest, BytesWrittenAndReadBack)
{
    const StringWriteCase &c = GetParam();
    StreamWriter out;
    out.writeString(c.text);
    EXPECT_EQ(out.bytes(), c.expected);
    StreamReader in(out.bytes());
    // The writer only drops a tail, so what reads back is a prefix of the text.
    EXPECT_TRUE(c.text.startsWith(in.readString()));
    EXPECT_TRUE(in.ok());
}

INSTANTIATE_TEST_SUITE_P(Strings, StringWriteTest, ::testing::ValuesIn(stringWriteCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StreamReaderTest, FieldsInFileOrder)
{
    // -2, a flag byte of 2, a flag byte of 0, a block and 0x12345678, each little-endian and in
    // file order.
    const QByteArray bytes = hex("FEFFFFFF 02 00 0102030405060708 78563412");
    StreamReader in(bytes);
    EXPECT_EQ(in.readInt32(), -2);
    EXPECT_TRUE(in.readFlag()) << "any byte but 0 sets a flag";
    EXPECT_FALSE(in.readFlag());
    EXPECT_EQ(in.readBlock8(), (Block8{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(in.readInt32(), 0x12345678);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.remaining(), 0);
}

TEST(StreamReaderTest, FailureIsStickyAndReadsZero)
{
    const QByteArray bytes = hex("0102 03040506 0708090A0B0C0D0E");
    // The reader sees only the first two bytes, too few for a 32-bit integer.
    StreamReader in(QByteArrayView(bytes).first(2));
    EXPECT_EQ(in.readInt32(), 0);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.readByte(), 0) << "bytes remain but the reader has failed";
    EXPECT_EQ(in.readBlock8(), Block8{});
    // Once failed, the reader reports nothing remaining though two bytes were never read.
    EXPECT_EQ(in.remaining(), 0);

    StreamReader marked(bytes);
    // A marker that does not match leaves the position at 0 but fails the reader, so the integer
    // after it reads as 0, not as the bytes 01 02 03 04.
    EXPECT_FALSE(marked.readMarker("VER "));
    EXPECT_EQ(marked.position(), 0);
    EXPECT_EQ(marked.readInt32(), 0);
}

TEST(StreamWriterTest, FieldsLittleEndian)
{
    StreamWriter out;
    // 0x00010000 is written as 00 00 01 00, low byte first.
    out.writeInt32(0x00010000);
    out.writeInt32(-1);
    out.writeFlag(true);
    out.writeFlag(false);
    out.writeByte(0xAB);
    out.writeBlock8(Block8{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(out.bytes(), hex("00000100 FFFFFFFF 01 00 AB 0102030405060708"));
}

} // namespace
} // namespace collections::testing

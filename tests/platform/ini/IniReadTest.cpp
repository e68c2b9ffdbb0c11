/*
 * Table-driven tests of how IniFile reads. Each ReadCase writes its bytes to a file, loads it, and
 * checks both value() with "default" as the fallback and contains(), which must be true exactly
 * when the expected value differs from that default. TypedCase rows check intValue() and
 * boolValue() against more than one default, so a parsed value can be told from a fallback. The
 * remaining tests cover load() on missing, unreadable, oversized and linked files, reloading, and
 * how sections and keys are listed.
 */
#include "platform/ini/IniFile.h"

#include "IniTestSupport.h"

#include <optional>

namespace {

// One row gives the file's bytes, the section and key asked for, and what value() must return.
struct ReadCase {
    const char *name;
    QByteArray file;
    const char *section;
    const char *key;
    QString expected; // with "default" as the caller's default
};

// gtest calls this to name a failing parameter; printing only the name keeps large file contents
// out of the output.
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}


// Because contains() is checked against this value, no row may expect the literal text "default"
// as a found value.
const QString Default = QStringLiteral("default");

// Builds count copies of c, for the long-value and long-line rows.
QByteArray repeated(char c, qsizetype count)
{
    return QByteArray(count, c);
}

// The cut rows show that a value of 3000 characters reads as its first 2047, and that quotes are
// removed before cutting, so 2047 quoted characters survive whole. The huge-lines row puts a line
// of 512 KiB and one of 100000 '[' before k=v, and k must still be found. Duplicates resolve to
// the first section and the first key, and lines before any header belong to the section "".
const ReadCase readCases[] = {
    {"ValueAfterFirstEquals", "[S]\nk=a=b\n", "S", "k", "a=b"},
    {"SurroundingBlanksTrimmed", "[S]\n  k \t=  spaced value \t\n", "S", "k", "spaced value"},
    {"DoubleQuotesRemoved", "[S]\nk=\" padded \"\n", "S", "k", " padded "},
    {"SingleQuotesRemoved", "[S]\nk='x'\n", "S", "k", "x"},
    {"QuotesInsideBlanksRemoved", "[S]\nk=  \"x\"  \n", "S", "k", "x"},
    {"MismatchedQuotesKept", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
    {"LoneQuoteKept", "[S]\nk=\"\n", "S", "k", "\""},
    {"EmptyQuotesGiveEmpty", "[S]\nk=\"\"\n", "S", "k", ""},
    {"NothingAfterEqualsGivesEmpty", "[S]\nk=\n", "S", "k", ""},
    {"OnlyBlanksAfterEqualsGiveEmpty", "[S]\nk=   \n", "S", "k", ""},
    {"MissingKeyGivesDefault", "[S]\nk=v\n", "S", "other", Default},
    {"MissingSectionGivesDefault", "[S]\nk=v\n", "T", "k", Default},
    {"KeyOfAnotherSectionGivesDefault", "[S]\na=1\n[T]\nk=v\n", "S", "k", Default},
    {"EmptyFileGivesDefault", "", "S", "k", Default},
    {"SectionAndKeyIgnoreCase", "[CONFIG]\nLANGUAGE=German\n", "config", "language", "German"},
    {"SectionHeaderBlanksTrimmed", "[ Config ] ; note\nk=v\n", "Config", "k", "v"},
    {"LongValueCut", "[S]\nk=" + repeated('x', 3000) + "\n", "S", "k", QString(2047, u'x')},
    {"QuotesRemovedBeforeCut", "[S]\nk=\"" + repeated('x', 2047) + "\"\n", "S", "k",
     QString(2047, u'x')},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[Config]\nk=v\n", "Config", "k", "v"},
    {"CrLfLineEnds", "[S]\r\nk=v\r\nq=\"x\"\r\n", "S", "q", "x"},
    {"LastLineWithoutLineEnd", "[S]\nk=v", "S", "k", "v"},
    {"Utf8Text", "[S]\nk=Gr\xC3\xBC\xC3\x9F" "e\n", "S", "k", QStringLiteral(u"Grüße")},
    {"InvalidUtf8Replaced", "[S]\nk=a\xFF" "b\n", "S", "k", QStringLiteral(u"a\uFFFDb")},
    {"DuplicateSectionFirstWins", "[S]\nk=first\n[s]\nk=second\n", "S", "k", "first"},
    {"DuplicateSectionLaterKeysUnread", "[S]\nk=first\n[s]\nonly=second\n", "S", "only", Default},
    {"DuplicateKeyFirstWins", "[S]\nk=first\nK=second\n", "S", "k", "first"},
    {"SemicolonCommentIgnored", "[S]\n;k=commented\n", "S", ";k", Default},
    {"HashCommentIgnored", "[S]\n#k=commented\n", "S", "#k", Default},
    {"LineWithoutEqualsIgnored", "[S]\njunk line\nk=v\n", "S", "junk line", Default},
    {"LineAfterJunkRead", "[S]\njunk line\nk=v\n", "S", "k", "v"},
    {"BracketWithoutCloseStartsNoSection", "[S]\n[broken\nk=v\n", "S", "k", "v"},
    {"BracketLineIsNoKey", "[S]\n[a=b\n", "S", "[a", Default},
    {"EmptyKeyIgnored", "[S]\n=v\n", "S", "", Default},
    {"KeysBeforeAnyHeader", "k=top\n[S]\nk=v\n", "", "k", "top"},
    {"HugeLinesSkipped",
     "[S]\n" + repeated('x', 512 * 1024) + "\n" + repeated('[', 100000) + "\nk=v\n", "S", "k",
     "v"},
};

// Joins the folder fixture with the ReadCase parameter.
class IniReadTest : public IniFileTestBase, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ValueAsTheCallerSeesIt)
{
    const ReadCase &c = GetParam();
    const IniFile ini(writeFile(c.file));
    EXPECT_EQ(ini.value(c.section, c.key, Default), c.expected);
    // Expected presence is derived from the expected value: in these rows a found key never reads
    // as Default.
    EXPECT_EQ(ini.contains(c.section, c.key), c.expected != Default);
}

// The lambda names each instance after its row, so row names must be unique and valid test names.
INSTANTIATE_TEST_SUITE_P(Rules, IniReadTest, ::testing::ValuesIn(readCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One value text read both as an int and as a bool.
struct TypedCase {
    const char *name;
    const char *text;
    std::optional<int> number;  // nullopt: the default is returned
    std::optional<bool> flag;   // nullopt: the default is returned
};

void PrintTo(const TypedCase &c, std::ostream *out)
{
    *out << c.name;
}


// "2" is a number but no flag, so among digits only 0 and 1 are flags; "99999999999" does not fit
// in an int and gives the default.
const TypedCase typedCases[] = {
    {"One", "1", 1, true},
    {"Zero", "0", 0, false},
    {"TrueAnyCase", "TRUE", std::nullopt, true},
    {"FalseAnyCase", "False", std::nullopt, false},
    {"Yes", "yes", std::nullopt, true},
    {"NoAnyCase", "No", std::nullopt, false},
    {"QuotedOne", "\"1\"", 1, true},
    {"Negative", "-5", -5, std::nullopt},
    {"BlanksAround", "  12  ", 12, std::nullopt},
    {"Two", "2", 2, std::nullopt},
    {"TrailingGarbage", "12abc", std::nullopt, std::nullopt},
    {"Empty", "", std::nullopt, std::nullopt},
    {"OutOfRange", "99999999999", std::nullopt, std::nullopt},
    {"Word", "maybe", std::nullopt, std::nullopt},
};

class IniTypedReadTest : public IniFileTestBase, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(IniTypedReadTest, NumbersAndFlags)
{
    const TypedCase &c = GetParam();
    const IniFile ini(writeFile(QByteArray("[S]\nk=") + c.text + "\n"));
    // 777 appears in no row, so a fallback cannot pass for a parsed number.
    EXPECT_EQ(ini.intValue("S", "k", 777), c.number.value_or(777));
    // Asking with the default true and then false tells a parsed flag from a fallback: a fallback
    // follows the default, while a parsed flag gives the same answer both times.
    EXPECT_EQ(ini.boolValue("S", "k", true), c.flag.value_or(true));
    EXPECT_EQ(ini.boolValue("S", "k", false), c.flag.value_or(false));
}

INSTANTIATE_TEST_SUITE_P(Values, IniTypedReadTest, ::testing::ValuesIn(typedCases),
                         [](const auto &info) { return std::string(info.param.name); });

using IniLoadTest = IniFileTestBase;

TEST_F(IniLoadTest, MissingFileMeansAllDefaults)
{
    IniFile ini;
    // A missing file makes load() return false, but the path is still kept.
    EXPECT_FALSE(ini.load(pathOf("absent.ini")));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.path(), pathOf("absent.ini"));
    EXPECT_EQ(ini.value("Config", "Language", "Other"), "Other");
    EXPECT_TRUE(ini.sections().isEmpty());
}

TEST_F(IniLoadTest, UnreadablePathMeansAllDefaults)
{
    IniFile ini;
    // pathOf("") names the temporary folder itself, which exists but cannot be read as a file.
    EXPECT_FALSE(ini.load(pathOf("")));  // the folder itself
    EXPECT_EQ(ini.value("S", "k", "d"), "d");
}

// A 300 MB misc.ini cost every command 2.1 GB: beyond its cap a file is an error that names
// it, found by its size alone (the file is sparse, nothing of it is read).
TEST_F(IniLoadTest, OversizedFileIsAnErrorNamingIt)
{
    const QString path = writeFile("[timer]\nenable=1\n", "misc.ini");
    QFile file(path);
    // The first bytes written stay a valid INI; only the size makes the file too large.
    ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    IniFile ini;
    try {
        ini.load(path);
        FAIL() << "read a file of 300 MB";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  path + QStringLiteral(": larger than 1 MiB, far more than such a file holds: it is not read"));
    }
    // MaxFileBytes - 6 semicolons plus the 5 bytes "\nk=v\n" give a file one byte under the cap,
    // which must load. The semicolons form a single comment line.
    EXPECT_TRUE(ini.load(writeFile(QByteArray(IniFile::MaxFileBytes - 6, ';') + "\nk=v\n", "max.ini")));
    // The key stands before any header, so it is read in the section named "".
    EXPECT_EQ(ini.value("", "k"), "v");
}

TEST_F(IniLoadTest, SymbolicLinkIsNotRead)
{
    const QString link = pathOf("language.ini");
    ASSERT_TRUE(QFile::link(writeFile("[Config]\nLanguage=German\n", "elsewhere.ini"), link));
    IniFile ini;
    // A symbolic link throws rather than returning false as a missing file does.
    EXPECT_THROW(ini.load(link), std::runtime_error);
}

TEST_F(IniLoadTest, LoadReplacesWhatWasReadBefore)
{
    IniFile ini(writeFile("[A]\na=1\n", "a.ini"));
    EXPECT_TRUE(ini.exists());
    EXPECT_TRUE(ini.load(writeFile("[B]\nb=2\n", "b.ini")));
    // Nothing from a.ini survives the second load.
    EXPECT_FALSE(ini.contains("A", "a"));
    EXPECT_EQ(ini.value("B", "b"), "2");
}

TEST_F(IniLoadTest, SectionsAndKeysListedOnceInFileOrderAndSpelling)
{
    // "One" and "ONE" name one section and "A" and "a" one key, while ";c" is a comment; the lists
    // must keep the first spelling in order of first appearance.
    const IniFile ini(writeFile("top=1\n[One]\nA=1\nb=2\na=3\n;c=4\n[two]\n[ONE]\nd=1\n"));
    EXPECT_EQ(ini.sections(), QStringList({"One", "two"}));
    // Lookup ignores case, and d is missing because the keys of the later duplicate section [ONE]
    // are not read.
    EXPECT_EQ(ini.keys("one"), QStringList({"A", "b"}));
    EXPECT_TRUE(ini.keys("two").isEmpty());
    EXPECT_TRUE(ini.keys("missing").isEmpty());
}

} // namespace

/*
 * Tests of how IniFile changes files. Each WriteCase loads bytes, applies a change, saves, and
 * compares the whole file byte for byte, so nothing beyond the edited lines may differ. Round-trip
 * values must read back the same in memory and after saveAs() into a new file. Bad names must
 * throw std::invalid_argument and leave nothing behind, and the save tests cover error paths and
 * the path that saveAs() switches to.
 */
#include "platform/ini/IniFile.h"

#include "IniTestSupport.h"

#include <QDir>

#include <functional>
#include <stdexcept>

namespace {

// change is applied to the file loaded from before; after holds the exact bytes expected once
// saved.
struct WriteCase {
    const char *name;
    QByteArray before;
    std::function<void(IniFile &)> change;
    QByteArray after;
};

void PrintTo(const WriteCase &c, std::ostream *out)
{
    *out << c.name;
}


// The rows set these rules: an edit keeps the file's own spelling, spacing, comments and line
// ends, and a new key goes after the last key of its section, ahead of that section's trailing
// blank lines. Bools are written as 1 and 0, values with blanks at the edges or with quotes are
// put in double quotes, and line breaks become single blanks. Only the first of duplicate sections
// is edited, but removal takes every duplicate.
const WriteCase writeCases[] = {
    {"ValueReplacedInPlaceKeepingCommentsAndCase",
     "; settings\n[Config]\nLanguage=English\n# keep\nOther=1\n",
     [](IniFile &ini) { ini.setValue("config", "LANGUAGE", QStringLiteral("German")); },
     "; settings\n[Config]\nLanguage=German\n# keep\nOther=1\n"},
    {"BlanksAroundEqualsKept", "[S]\n  k = old\n",
     [](IniFile &ini) { ini.setValue("S", "k", QStringLiteral("new")); }, "[S]\n  k = new\n"},
    {"NewKeyAtEndOfItsSectionBeforeBlankLines", "[A]\na=1\n\n[B]\nb=2\n",
     [](IniFile &ini) { ini.setValue("a", "new", QStringLiteral("x")); },
     "[A]\na=1\nnew=x\n\n[B]\nb=2\n"},
    {"NewSectionAtEnd", "[A]\na=1\n",
     [](IniFile &ini) { ini.setValue("C", "k", QStringLiteral("v")); }, "[A]\na=1\n[C]\nk=v\n"},
    {"IntoEmptyFile", "", [](IniFile &ini) { ini.setValue("Config", "Language", QStringLiteral("German")); },
     "[Config]\nLanguage=German\n"},
    {"CrLfLineEndsKept", "[A]\r\na=1\r\n",
     [](IniFile &ini) { ini.setValue("A", "b", QStringLiteral("2")); }, "[A]\r\na=1\r\nb=2\r\n"},
    {"LastLineGetsLineEnd", "[A]\na=1", [](IniFile &ini) { ini.setValue("A", "a", 2); }, "[A]\na=2\n"},
    {"ByteOrderMarkNotWrittenBack", "\xEF\xBB\xBF[A]\na=1\n",
     [](IniFile &ini) { ini.setValue("A", "a", 2); }, "[A]\na=2\n"},
    {"BoolWrittenAsDigits", "[A]\nyes=0\n",
     [](IniFile &ini) {
         // Overwrites the existing "yes" line in place and appends "no" after it.
         ini.setValue("A", "yes", true);
         ini.setValue("A", "no", false);
     },
     "[A]\nyes=1\nno=0\n"},
    {"IntWritten", "", [](IniFile &ini) { ini.setValue("A", "n", -42); }, "[A]\nn=-42\n"},
    {"BlanksQuotedToSurvive", "", [](IniFile &ini) { ini.setValue("A", "k", QStringLiteral(" x ")); },
     "[A]\nk=\" x \"\n"},
    {"QuotedValueQuotedAgain", "",
     [](IniFile &ini) { ini.setValue("A", "k", QStringLiteral("'x'")); }, "[A]\nk=\"'x'\"\n"},
    {"LineBreakWrittenAsBlank", "",
     [](IniFile &ini) { ini.setValue("A", "k", QStringLiteral("one\r\ntwo\nthree")); },
     "[A]\nk=one two three\n"},
    {"DuplicateSectionOnlyFirstChanged", "[A]\nk=1\n[a]\nk=2\n",
     [](IniFile &ini) { ini.setValue("A", "k", 3); }, "[A]\nk=3\n[a]\nk=2\n"},
    {"RemoveKeyRemovesDuplicates", "[A]\nk=1\nx=0\nK=2\n[B]\nk=3\n",
     [](IniFile &ini) { ini.removeKey("a", "k"); }, "[A]\nx=0\n[B]\nk=3\n"},
    {"RemoveSectionRemovesDuplicates", "[A]\na=1\n[B]\nb=1\n[a]\na=2\n",
     [](IniFile &ini) { ini.removeSection("A"); }, "[B]\nb=1\n"},
    {"RemoveMissingChangesNothing", "; c\n[A]\na=1\n",
     [](IniFile &ini) {
         // A missing key, a key of a missing section and a missing section must each leave the
         // file as it was.
         ini.removeKey("A", "zz");
         ini.removeKey("Z", "a");
         ini.removeSection("Z");
     },
     "; c\n[A]\na=1\n"},
    {"UnreadLinesKeptUnchanged", "[A]\njunk\n[broken\n=v\n" + QByteArray(100000, 'y') + "\na=1\n",
     [](IniFile &ini) { ini.setValue("A", "a", 2); },
     "[A]\njunk\n[broken\n=v\n" + QByteArray(100000, 'y') + "\na=2\n"},
};

class IniWriteTest : public IniFileTestBase, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, FileAfterChange)
{
    const WriteCase &c = GetParam();
    IniFile ini(writeFile(c.before));
    c.change(ini);
    ini.save();
    // Compared as std::string so that a mismatch prints both files.
    EXPECT_EQ(readFile(ini.path()).toStdString(), c.after.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Edits, IniWriteTest, ::testing::ValuesIn(writeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Values that need quoting or care to survive: blanks at the edges, quotes of either kind, the
// empty string, an equals sign, a leading semicolon, non-ASCII text, and 2047 characters, the
// longest value read back whole.
const QString roundTripValues[] = {
    QStringLiteral(" leading"), QStringLiteral("trailing "), QStringLiteral("\"quoted\""),
    QStringLiteral("'single'"), QStringLiteral(""), QStringLiteral("a=b"), QStringLiteral("\""),
    QStringLiteral("; not a comment"), QStringLiteral(u"Grüße Привет"), QString(2047, u'z'),
};

class IniRoundTripTest : public IniFileTestBase, public ::testing::WithParamInterface<QString> {};

TEST_P(IniRoundTripTest, ValueReadsBackAsWritten)
{
    IniFile ini;
    // No file was loaded: setValue works in memory alone.
    ini.setValue("S", "k", GetParam());
    EXPECT_EQ(ini.value("S", "k", "default"), GetParam());
    ini.saveAs(pathOf("round.ini"));
    // A fresh IniFile reads the saved bytes, not the first object's memory.
    EXPECT_EQ(IniFile(pathOf("round.ini")).value("S", "k", "default"), GetParam());
}

// Without a name generator, gtest numbers these instances.
INSTANTIATE_TEST_SUITE_P(Values, IniRoundTripTest, ::testing::ValuesIn(roundTripValues));

struct BadName {
    const char *name;
    const char *section;
    const char *key;
};

void PrintTo(const BadName &c, std::ostream *out)
{
    *out << c.name;
}


// Names that could not be written back as a single key line or a single header line.
const BadName badNames[] = {
    {"EmptyKey", "S", ""},           {"KeyWithEquals", "S", "a=b"},
    {"KeyWithLineBreak", "S", "a\nb"}, {"KeyWithBlanks", "S", " k"},
    {"KeyLikeComment", "S", ";k"},   {"KeyLikeHeader", "S", "[k"},
    {"SectionWithBracket", "a]b", "k"}, {"SectionWithLineBreak", "a\r", "k"},
};

// No fixture folder is needed, since nothing is saved here.
class IniBadNameTest : public ::testing::TestWithParam<BadName> {};

TEST_P(IniBadNameTest, RefusedAndNothingChanged)
{
    IniFile ini;
    EXPECT_THROW(ini.setValue(GetParam().section, GetParam().key, QStringLiteral("v")),
                 std::invalid_argument);
    // Not even the section may be created before the throw.
    EXPECT_TRUE(ini.sections().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, IniBadNameTest, ::testing::ValuesIn(badNames),
                         [](const auto &info) { return std::string(info.param.name); });

using IniSaveTest = IniFileTestBase;

TEST_F(IniSaveTest, UnwritableFileThrowsNamingIt)
{
    IniFile ini;
    ini.setValue("S", "k", 1);
    // The folder does not exist, so the file cannot be created.
    const QString path = pathOf("no-such-folder/settings.ini");
    try {
        ini.saveAs(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        // The message must contain the path in native separators.
        EXPECT_NE(std::string(error.what()).find(QDir::toNativeSeparators(path).toStdString()),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(IniSaveTest, WithoutPathThrows)
{
    IniFile ini;
    ini.setValue("S", "k", 1);
    // An IniFile built without a path has nowhere for save() to write.
    EXPECT_THROW(ini.save(), std::runtime_error);
}

TEST_F(IniSaveTest, SaveAsLeavesTheFileReadUnchanged)
{
    const QString original = writeFile("[S]\nk=1\n");
    IniFile ini(original);
    ini.setValue("S", "k", 2);
    ini.saveAs(pathOf("copy.ini"));
    // saveAs() moves the object to the new path, and the file it was loaded from stays as it was.
    EXPECT_EQ(ini.path(), pathOf("copy.ini"));
    EXPECT_EQ(readFile(original), QByteArray("[S]\nk=1\n"));
    EXPECT_EQ(IniFile(pathOf("copy.ini")).intValue("S", "k", 0), 2);
}

} // namespace

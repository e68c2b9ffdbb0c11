/*
 * Tests how language files in a data folder are listed and installed, and how placeholders in
 * translated text are filled. Listing goes through a TTranslator built on the folder and through
 * listLanguages. Installing goes through installLanguageFiles, which the tests expect to copy the
 * shipped German.lng and to leave alone a folder that already holds a .lng file. fillPlaceholder
 * is tested on plain strings, while the folder tests use the fixture's temporary folder and French
 * locale.
 */
#include "i18n/LanguageFiles.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"

#include "I18nFixture.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

using i18n::TTranslator;
using i18ntest::DataFolderTest;

struct ListCase {
    const char *name;
    QStringList files;
    QStringList expected; // in any order
};

void PrintTo(const ListCase &c, std::ostream *out)
{
    *out << c.name;
}

// File names are matched ignoring case and listed with one leading capital and the rest in lower
// case: GERMAN.lng gives German and VOLAPÜK.lng gives Volapük. The cases expect a name with a
// second capital, unknown names, Other and other extensions to be skipped. Two files for one
// language must list it once.
const ListCase listCases[] = {
    {"NoFiles", {}, {}},
    {"ExactName", {"German.lng"}, {"German"}},
    {"LowerCaseName", {"german.lng"}, {"German"}},
    {"UpperCaseName", {"GERMAN.lng"}, {"German"}},
    {"UpperCaseExtension", {"German.LNG"}, {"German"}},
    {"SameLanguageTwiceListedOnce", {"german.lng", "GERMAN.lng"}, {"German"}},
    {"SecondCapitalNeverListed", {"Chinese (Simplified).lng"}, {}},
    {"UnknownNameSkipped", {"unknown.lng"}, {}},
    {"OtherSkipped", {"Other.lng"}, {}},
    {"UmlautNameLowerCased", {QStringLiteral(u"VOLAP\u00dcK.lng")}, {QStringLiteral(u"Volap\u00fck")}},
    {"OtherExtensionSkipped", {"German.txt", "French.lng.bak"}, {}},
    {"Several", {"french.lng", "English.lng", "Polish.lng"}, {"English", "French", "Polish"}},
};

class ListLanguagesTest : public DataFolderTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListLanguagesTest, ListsLanguagesWithAFile)
{
    // The content is irrelevant, since only the file names are listed.
    for (const QString &name : GetParam().files)
        writeFile(name, "[x]\n");
    // TTranslator is built with a form object; a bare QObject serves here.
    QObject form;
    const TTranslator translator(dataFolder(), &form);
    // The list starts non-empty so the test fails if ListLanguages appends instead of replacing.
    QStringList listed{QStringLiteral("left over")};
    translator.ListLanguages(listed);
    // Both lists are sorted because the listing order is not part of the check.
    listed.sort();
    QStringList expected = GetParam().expected;
    expected.sort();
    EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ListLanguagesTest, ::testing::ValuesIn(listCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataFolderTest, FolderNamedLikeALanguageFileIsNotListed)
{
    // A folder with the .lng suffix must not count as a language file.
    ASSERT_TRUE(QDir(dataFolder()).mkdir(QStringLiteral("Dutch.lng")));
    EXPECT_TRUE(i18n::listLanguages(dataFolder()).isEmpty());
}

TEST_F(DataFolderTest, InstallCopiesTheShippedGermanFile)
{
    // The returned list names the files copied, and the shipped set is expected to be German.lng
    // alone. Checking one translated value shows that the shipped content was written, not an
    // empty file.
    EXPECT_EQ(i18n::installLanguageFiles(dataFolder()), QStringList{QStringLiteral("German.lng")});
    const IniFile german(pathOf(QStringLiteral("German.lng")));
    EXPECT_EQ(german.value(QStringLiteral("German"), QStringLiteral("FilterDM.DeleteRule")),
              QStringLiteral(u"Regel l\u00f6schen?"));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("German.lng"))).isWritable());
    // Masking out the current user's bits leaves the owner, group and other bits. These must be
    // exactly owner read and write: no group or other access and no execute bit.
    EXPECT_EQ(QFile::permissions(pathOf(QStringLiteral("German.lng")))
                  & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << "like every file of the data folder, the user's alone";
}

TEST_F(DataFolderTest, InstallLeavesAFolderWithLanguageFilesAlone)
{
    writeFile(QStringLiteral("french.lng"), "[French]\n");
    // Any .lng file already present, even one for another language, stops the install.
    EXPECT_TRUE(i18n::installLanguageFiles(dataFolder()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("German.lng"))));
}

TEST_F(DataFolderTest, InstallNeverReplacesTheUsersTranslation)
{
    writeFile(QStringLiteral("German.lng"), "[German]\nFilterDM.DeleteRule=Meine Regel\n");
    // An existing German.lng is kept as the user wrote it, and nothing is reported as copied.
    EXPECT_TRUE(i18n::installLanguageFiles(dataFolder()).isEmpty());
    EXPECT_EQ(IniFile(pathOf(QStringLiteral("German.lng")))
                  .value(QStringLiteral("German"), QStringLiteral("FilterDM.DeleteRule")),
              "Meine Regel");
}

TEST_F(DataFolderTest, InstallIntoAMissingFolderFails)
{
    // A folder that does not exist is not created; the install throws std::runtime_error instead.
    EXPECT_THROW(i18n::installLanguageFiles(pathOf(QStringLiteral("missing"))), std::runtime_error);
}

TEST(Placeholders, FillsFirstOrEveryOccurrence)
{
    using i18n::PlaceholderFill;
    // Placeholders are written "<%name>". First fills only the first occurrence and Every fills
    // all of them. The name must match letter case, and an unclosed "<%n" is left as it is.
    const struct {
        const char *name;
        const char *text;
        PlaceholderFill fill;
        const char *expected;
    } cases[] = {
        {"FirstOnly", "<%n> of <%n>", PlaceholderFill::First, "7 of <%n>"},
        {"Every", "<%n> of <%n>", PlaceholderFill::Every, "7 of 7"},
        {"InTheMiddle", "Message <%n> deleted", PlaceholderFill::First, "Message 7 deleted"},
        {"Adjacent", "<%n><%n>", PlaceholderFill::Every, "77"},
        {"Absent", "No number", PlaceholderFill::Every, "No number"},
        {"LetterCaseCounts", "<%N>", PlaceholderFill::Every, "<%N>"},
        {"OtherNameUntouched", "<%msgnum> <%n>", PlaceholderFill::Every, "<%msgnum> 7"},
        {"Unclosed", "<%n", PlaceholderFill::Every, "<%n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(i18n::fillPlaceholder(QString::fromLatin1(c.text), QStringLiteral("n"), QStringLiteral("7"), c.fill),
                  QString::fromLatin1(c.expected))
            << c.name;
    }
}

TEST(Placeholders, ValueHoldingThePlaceholderIsNotFilledAgain)
{
    // Inserted text is not scanned again: filling both "<%n>" with "<%n>" gives back the same text
    // instead of filling twice.
    EXPECT_EQ(i18n::fillPlaceholder(QStringLiteral("<%n>-<%n>"), QStringLiteral("n"), QStringLiteral("<%n>"),
                                    i18n::PlaceholderFill::Every),
              "<%n>-<%n>");
}

} // namespace

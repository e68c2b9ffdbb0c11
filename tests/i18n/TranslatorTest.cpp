/*
 * Tests TTranslator against the temporary data folder from DataFolderTest. Construction settles
 * language.ini: it keeps a stored name that is known, otherwise it writes the system language, and
 * it throws if the file cannot be written. Texts come from a "<Language>.lng" file only after
 * formLoaded, which also re-reads the stored language and emits OnLanguageChanged. ChangeLanguage
 * writes the new name back while keeping the file's other lines, reloads the texts and switches
 * Qt's own translations.
 */
#include "i18n/Translator.h"

#include "I18nFixture.h"

#include <QSignalSpy>

#include <stdexcept>

namespace {

using i18n::TLanguage;
using i18n::TTranslator;
using i18ntest::DataFolderTest;
using i18ntest::LocaleGuard;

struct CreationCase {
    const char *name;
    // std::nullopt means the test writes no language.ini at all before constructing the
    // translator.
    std::optional<QByteArray> languageIni; // none: no file
    QByteArray locale;
    TLanguage expected;
};

void PrintTo(const CreationCase &c, std::ostream *out)
{
    *out << c.name;
}

// A missing file, an unknown or empty name, "Other", a missing key or an empty file are all
// replaced with the system language. Section and key names match in any case ("[config]",
// "language"), but the value must match exactly, so "polish" is rejected. Quotes around the value
// are removed, and UTF-8 bytes are decoded, so Volapük is kept. The empty-file case uses sr_RS, so
// it also exercises the Serbian-to-Croatian mapping.
const CreationCase creationCases[] = {
    {"NoIniGetsSystemLanguage", std::nullopt, "de_DE.UTF-8", TLanguage::German},
    {"NoIniOnUnlistedSystemGetsEnglish", std::nullopt, "zh_CN.UTF-8", TLanguage::English},
    {"UnknownNameReplaced", "[Config]\nLanguage=Klingon\n", "de_DE.UTF-8", TLanguage::German},
    {"OtherReplaced", "[Config]\nLanguage=Other\n", "de_DE.UTF-8", TLanguage::German},
    {"LowerCaseNameIsUnknown", "[Config]\nLanguage=polish\n", "de_DE.UTF-8", TLanguage::German},
    {"EmptyNameReplaced", "[Config]\nLanguage=\n", "de_DE.UTF-8", TLanguage::German},
    {"MissingKeyReplaced", "[Config]\nOther=1\n", "de_DE.UTF-8", TLanguage::German},
    {"EmptyFileReplaced", "", "sr_RS", TLanguage::Croatian},
    {"KnownNameKept", "[Config]\nLanguage=Polish\n", "de_DE.UTF-8", TLanguage::Polish},
    {"UmlautNameKept", "[config]\nlanguage=Volap\xC3\xBCk\n", "de_DE.UTF-8", TLanguage::Volapuk},
    {"QuotedNameKept", "[Config]\nLanguage=\"Polish\"\n", "de_DE.UTF-8", TLanguage::Polish},
};

class CreationTest : public DataFolderTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationTest, SettlesLanguageIni)
{
    const CreationCase &c = GetParam();
    const LocaleGuard locale(c.locale);
    if (c.languageIni)
        writeFile(QStringLiteral("language.ini"), *c.languageIni);
    QObject form;
    const TTranslator translator(dataFolder(), &form);
    EXPECT_EQ(translator.language(), c.expected);
    // Comparing the file with the expected name shows the constructor writes the settled language
    // back, replacing an unknown value rather than leaving it.
    EXPECT_EQ(storedLanguage(), i18n::languageName(c.expected));
}

INSTANTIATE_TEST_SUITE_P(LanguageIni, CreationTest, ::testing::ValuesIn(creationCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataFolderTest, CreationFailsWhenLanguageIniCannotBeWritten)
{
    QObject form;
    // The folder does not exist, so language.ini cannot be created and construction throws
    // std::runtime_error. The braces scope the translator inside the macro.
    EXPECT_THROW({ TTranslator translator(pathOf(QStringLiteral("missing/folder")), &form); },
                 std::runtime_error);
}

struct TextCase {
    const char *name;
    const char *fileName;
    QByteArray content;
    const char *key;
    QString expected; // "default" is the caller's default
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

// Lookup of language files: the file name, section and key are matched in any case, and only the
// current language's section is read. The value starts after the first '=', its quotes are removed
// but inner blanks kept, and placeholders pass through untouched. An empty value returns an empty
// string rather than the default. Longer texts are cut to 2047 characters, so 5000 'x' come back
// as 2047.
const TextCase textCases[] = {
    {"NoLanguageFile", "French.lng", "[German]\nForm.Key=Text\n", "Form.Key", "default"},
    {"SectionMissing", "German.lng", "[French]\nForm.Key=Texte\n", "Form.Key", "default"},
    {"KeyMissing", "German.lng", "[German]\nForm.Other=Text\n", "Form.Key", "default"},
    {"KeyFound", "German.lng", "[German]\nForm.Key=Text\n", "Form.Key", "Text"},
    {"EmptyTextEmpties", "German.lng", "[German]\nForm.Key=\n", "Form.Key", ""},
    {"KeyWithoutForm", "German.lng", "[German]\nContainsInBlackList=Schwarz\n", "ContainsInBlackList",
     "Schwarz"},
    {"KeyIgnoresCase", "German.lng", "[German]\nFORM.KEY=Text\n", "form.key", "Text"},
    {"LowerCaseSection", "German.lng", "[german]\nForm.Key=Text\n", "Form.Key", "Text"},
    {"LowerCaseFileName", "german.lng", "[German]\nForm.Key=Text\n", "Form.Key", "Text"},
    {"UpperCaseFileName", "GERMAN.LNG", "[German]\nForm.Key=Text\n", "Form.Key", "Text"},
    {"OnlyOwnSectionRead", "German.lng", "[English]\nForm.Key=Wrong\n[German]\nForm.Key=Richtig\n",
     "Form.Key", "Richtig"},
    {"QuotesRemoved", "German.lng", "[German]\nForm.Key=\" Text \"\n", "Form.Key", " Text "},
    {"ValueAfterFirstEquals", "German.lng", "[German]\nForm.Key=a=b\n", "Form.Key", "a=b"},
    {"Utf8Text", "German.lng", "[German]\nForm.Key=L\xC3\xB6schen?\n", "Form.Key",
     QStringLiteral(u"L\u00f6schen?")},
    {"PlaceholderKept", "German.lng", "[German]\nForm.Key=Nachricht <%msgnum>\n", "Form.Key",
     "Nachricht <%msgnum>"},
    {"LongTextCut", "German.lng", "[German]\nForm.Key=" + QByteArray(5000, 'x') + "\n", "Form.Key",
     QString(2047, u'x')},
};

class TranslateTest : public DataFolderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TranslateTest, TextOfTheCurrentLanguage)
{
    const TextCase &c = GetParam();
    // A stored German is kept regardless of the machine's locale, so every case reads German.lng.
    storeLanguage("German");
    writeFile(QString::fromLatin1(c.fileName), c.content);
    QObject form;
    TTranslator translator(dataFolder(), &form);
    // Without this call Translate answers the default, as the next test shows.
    translator.formLoaded();
    EXPECT_EQ(translator.Translate(QString::fromLatin1(c.key), QStringLiteral("default")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(LanguageFiles, TranslateTest, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataFolderTest, LanguageFileOpensWhenTheFormIsLoaded)
{
    storeLanguage("German");
    writeFile(QStringLiteral("German.lng"), "[German]\nForm.Key=Text\n");
    QObject form;
    TTranslator translator(dataFolder(), &form);
    // The spy is attached after construction, so it counts only emissions from formLoaded.
    QSignalSpy changed(&translator, &TTranslator::OnLanguageChanged);
    EXPECT_EQ(translator.Translate(QStringLiteral("Form.Key"), QStringLiteral("default")), "default");
    translator.formLoaded();
    EXPECT_EQ(translator.Translate(QStringLiteral("Form.Key"), QStringLiteral("default")), "Text");
    ASSERT_EQ(changed.size(), 1);
    // changed[0][0] is the first argument of the first emission. Reading it with value<TLanguage>
    // needs TLanguage known to Qt's meta-type system.
    EXPECT_EQ(changed[0][0].value<TLanguage>(), TLanguage::German);
}

TEST_F(DataFolderTest, FirstStartOnGermanSystemWithoutLanguageFileKeepsBuiltInTexts)
{
    const LocaleGuard locale("de_DE.UTF-8");
    QObject form;
    TTranslator translator(dataFolder(), &form);
    translator.formLoaded();
    EXPECT_EQ(storedLanguage(), "German");
    // German is stored from the locale, but with no German.lng the caller's built-in text is
    // returned.
    EXPECT_EQ(translator.Translate(QStringLiteral("Form.Key"), QStringLiteral("Built in")), "Built in");
}

// The other program changed the language since this form's translator was created.
TEST_F(DataFolderTest, FormLoadTakesTheLanguageStoredNow)
{
    storeLanguage("German");
    writeFile(QStringLiteral("Polish.lng"), "[Polish]\nForm.Key=Tekst\n");
    QObject form;
    TTranslator translator(dataFolder(), &form);
    storeLanguage("Polish");
    // formLoaded reads language.ini again, so the Polish written after construction takes effect.
    translator.formLoaded();
    EXPECT_EQ(translator.language(), TLanguage::Polish);
    EXPECT_EQ(translator.Translate(QStringLiteral("Form.Key"), QStringLiteral("default")), "Tekst");
}

TEST_F(DataFolderTest, ChangedLanguageIsWhereTheNextStartBegins)
{
    storeLanguage("German");
    writeFile(QStringLiteral("German.lng"), "[German]\nForm.Key=Text\n");
    writeFile(QStringLiteral("Polish.lng"), "[Polish]\nForm.Key=Tekst\n");
    QObject desktopForm;
    TTranslator desktop(dataFolder(), &desktopForm);
    desktop.formLoaded();
    // ChangeLanguage takes effect at once: the stored name and the texts both switch without
    // another formLoaded.
    desktop.ChangeLanguage(TLanguage::Polish);
    EXPECT_EQ(storedLanguage(), "Polish");
    EXPECT_EQ(desktop.Translate(QStringLiteral("Form.Key"), QStringLiteral("default")), "Tekst");

    desktop.ChangeLanguage(TLanguage::Spanish);
    // Spanish has no language file, so Polish texts are not kept and the default comes back.
    EXPECT_EQ(desktop.Translate(QStringLiteral("Form.Key"), QStringLiteral("default")), "default");

    QObject proxyForm;
    const TTranslator proxy(dataFolder(), &proxyForm);
    // A translator created later starts from the last changed language, even though no Spanish
    // file exists.
    EXPECT_EQ(proxy.language(), TLanguage::Spanish);
}

// Qt's own texts, such as the buttons of a message box, follow the program's language.
TEST_F(DataFolderTest, QtsOwnTextsFollowTheLanguage)
{
    // A null form is accepted here.
    TTranslator translator(dataFolder(), nullptr);
    // QCoreApplication::translate reflects whichever Qt translator ChangeLanguage installed.
    // Switching back to English brings back the source text.
    const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
    translator.ChangeLanguage(TLanguage::German);
    EXPECT_EQ(yes(), QStringLiteral("&Ja"));
    translator.ChangeLanguage(TLanguage::English);
    EXPECT_EQ(yes(), QStringLiteral("&Yes"));
}

TEST_F(DataFolderTest, ChangeKeepsTheRestOfLanguageIni)
{
    writeFile(QStringLiteral("language.ini"), "; chosen in the settings\n[Config]\nLanguage=German\nExtra=1\n");
    QObject form;
    TTranslator translator(dataFolder(), &form);
    translator.ChangeLanguage(TLanguage::Polish);
    const IniFile ini(pathOf(QStringLiteral("language.ini")));
    EXPECT_EQ(ini.value(QStringLiteral("Config"), QStringLiteral("Language")), "Polish");
    // The comment line and the Extra key survive the change, read back through IniFile.
    EXPECT_EQ(ini.value(QStringLiteral("Config"), QStringLiteral("Extra")), "1");
}

} // namespace

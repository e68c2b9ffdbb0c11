/*
 * Checks that every key the translator is asked for is in the German section of the shipped
 * German.lng. One test scans the real source tree: it collects Translate calls from each .cpp and
 * .h file outside the skipped folders, then hands them, together with the generated-keys list, to
 * coverageProblems. A parameterised test feeds small sources through the same scanner, checks them
 * against a German.lng written into a temporary data folder, and compares the problem lines
 * exactly.
 */
#include "KeyScanner.h"

#include "I18nFixture.h"

#include <QDirIterator>

namespace {

using i18ntest::coverageProblems;
using i18ntest::findTranslateCalls;
using i18ntest::readGeneratedKeys;

// SORVEX_SOURCE_DIR must expand to a string literal, since QStringLiteral takes no other argument;
// every path below is built from it.
const QString sourceDir = QStringLiteral(SORVEX_SOURCE_DIR);
const QString german = QStringLiteral("German");

// A file that cannot be opened fails the test but still yields an empty text, so the scan goes on
// with the other files.
QString readText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Generated code and build trees beside the sources hold no calls of their own; the tests
// call the translator with keys of their fixtures.
bool scanned(const QString &relativePath)
{
    // The first path component decides. "tests/i18n/KeyScanner.cpp" gives "tests" and is skipped,
    // "build-debug/x.cpp" starts with "build" and ".git/x" with a dot; a top-level file such as
    // "main.cpp" is its own component and is scanned.
    const QString top = relativePath.section(u'/', 0, 0);
    return !(top == u"tests" || top.startsWith(u"build") || top.startsWith(u'.'));
}

TEST(KeyCoverage, GermanFileHasEveryKeyTheProgramsAskFor)
{
    QList<i18ntest::TranslateCall> calls;
    QDirIterator files(sourceDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The relative path is both filtered and used as the file name in problem lines, such as
        // "src/form.cpp:12: ...".
        const QString relative = QDir(sourceDir).relativeFilePath(path);
        if (scanned(relative))
            calls += findTranslateCalls(relative, readText(path));
    }
    const IniFile germanFile(sourceDir + QStringLiteral("/languages/German.lng"));
    ASSERT_TRUE(germanFile.exists());
    const QStringList generated = readGeneratedKeys(readText(sourceDir + QStringLiteral("/languages/generated-keys.txt")));
    const QStringList problems = coverageProblems(calls, generated, germanFile, german);
    // All problems are joined into the failure message, one per line.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// source is scanned as if it were "a.cpp", germanFile becomes German.lng, generatedKeys is the
// text of the list, and problems must equal the result in order.
struct CoverageCase {
    const char *name;
    QString source;
    QByteArray germanFile;
    QString generatedKeys;
    QStringList problems;
};

// Lets gtest show a failing case by its name instead of dumping its fields.
void PrintTo(const CoverageCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray formKeyInGerman = "[German]\nForm.Key=Text\n";

const CoverageCase coverageCases[] = {
    {"LiteralKeyPresent",
     R"(t->Translate(QStringLiteral("Form.Key"), QStringLiteral("Text"));)", formKeyInGerman, {}, {}},
    {"LiteralKeyMissing",
     "int a;\nt->Translate(QStringLiteral(\"Form.Gone\"), QStringLiteral(\"Text\"));", formKeyInGerman, {},
     {"a.cpp:2: key Form.Gone missing from [German]"}},
    {"KeyOnlyInAnotherSection",
     R"(t->Translate(QStringLiteral("Form.Key"), QStringLiteral("Text"));)", "[French]\nForm.Key=Texte\n", {},
     {"a.cpp:1: key Form.Key missing from [German]"}},
    {"KeyMatchedIgnoringCase",
     R"(t->Translate(QStringLiteral("FORM.KEY"), QStringLiteral("Text"));)", formKeyInGerman, {}, {}},
    {"CallOnAReference",
     "translator.Translate(\n    QStringLiteral(\"Form.Other\"),\n    QStringLiteral(\"Text\"));", formKeyInGerman,
     {}, {"a.cpp:1: key Form.Other missing from [German]"}},
    {"OneOfSeveralMissing",
     "a->Translate(QStringLiteral(\"Form.Key\"), d);\nb->Translate(QStringLiteral(\"Form.New\"), d);",
     formKeyInGerman, {}, {"a.cpp:2: key Form.New missing from [German]"}},
    {"PlainStringLiteralRefused", R"(t->Translate("Form.Key", "Text");)", formKeyInGerman, {},
     {"a.cpp:1: key is no QStringLiteral and names no generated-keys.txt"}},
    {"BuiltKeyUnmarked", R"(t->Translate(prefix + QStringLiteral(".Run"), QStringLiteral("Run"));)",
     formKeyInGerman, {}, {"a.cpp:1: key is no QStringLiteral and names no generated-keys.txt"}},
    {"BuiltKeyMarkedAndListed",
     "// keys listed in languages/generated-keys.txt\nt->Translate(prefix + name, def);",
     "[German]\nForm.Run=Los\n", "# built keys\nForm.Run\n", {}},
    {"ListedKeyMissing", "t->Translate(prefix + name, def); // generated-keys.txt", formKeyInGerman,
     "Form.Run\n", {"generated-keys.txt: key Form.Run missing from [German]"}},
    {"DeclarationsAreNoCalls",
     "QString Translate(const QString &key, const QString &d) const;\n"
     "QString TTranslator::Translate(const QString &key, const QString &d) const",
     formKeyInGerman, {}, {}},
};

class KeyCoverageTest : public i18ntest::DataFolderTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(KeyCoverageTest, ReportsWhatTheLanguageFileLacks)
{
    const CoverageCase &c = GetParam();
    // Each case gets a fresh temporary folder from the fixture, so German.lng never carries over
    // between cases.
    writeFile(QStringLiteral("German.lng"), c.germanFile);
    const IniFile germanFile(pathOf(QStringLiteral("German.lng")));
    const QStringList problems = coverageProblems(findTranslateCalls(QStringLiteral("a.cpp"), c.source),
                                                  readGeneratedKeys(c.generatedKeys), germanFile, german);
    EXPECT_EQ(problems, c.problems);
}

// Case names become test names, so they keep to letters and digits as gtest requires.
INSTANTIATE_TEST_SUITE_P(Sources, KeyCoverageTest, ::testing::ValuesIn(coverageCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

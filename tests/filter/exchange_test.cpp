/*
 * Tests ExportFilters and ImportFilters with the text exchange format. A fixed header line is
 * followed by one CR LF-terminated line per expression, made of five BEL-separated fields:
 * category name, field ids, rule id, case value and content. The tests cover a round trip into
 * fresh tables, category lookup by exact name on import, a bad line stopping the import (also in
 * dry-run mode), case values and field counts as parseExchangeLine reads them, and headers that do
 * not match.
 */
#include "FilterFixture.h"
#include "filter/FilterExchange.h"

#include <QFile>

using namespace filter;

namespace {

void writeText(const QString &path, const QString &text)
{
    // A failing ASSERT inside this void helper returns only from the helper; the calling test goes
    // on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so the text and byte comparisons that
    // follow fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The BEL character that separates the fields of an exchange line.
const QString Bel(QChar(0x07));

} // namespace

class ExchangeTest : public FilterFixture {};

TEST_F(ExchangeTest, ExportThenImportGivesBackEveryExpression)
{
    const qint64 spam = addCategory("Spam", ActionKillAfterError);
    const qint64 news = addCategory(QString::fromUtf8("Рассылки"), ActionKillSendHeader);
    addCategory("Empty");
    addExpr(spam, Contains, "1,3", "viagra", true);
    addExpr(spam, IsBlank, "3", "", false);
    addExpr(news, IsMissing, "2,5", "", false);
    addExpr(news, IsUppercase, "3", "", false);
    addExpr(spam, Equals, "9", QString::fromUtf8("a.b (скидка)"), false);
    // The first expression gets 7 hits so the import can be shown to reset Hits to 0.
    tables->expr.setValue(0, QStringLiteral("Hits"), 7);

    ExportFilters(*filterObject, path("filters.txt"));
    const QString text = QString::fromUtf8(readBytes(path("filters.txt")));
    // The exported case value is "-1" for true and "0" for false. An empty content leaves the line
    // ending in BEL followed by CR LF.
    EXPECT_TRUE(text.startsWith("Sorvex filters\r\nSpam" + Bel + "1,3" + Bel + "1" + Bel + "-1" + Bel + "viagra\r\n"));
    EXPECT_TRUE(text.contains("Spam" + Bel + "3" + Bel + "9" + Bel + "0" + Bel + Bel + "\r\n"));
    // A category with no expressions produces no line, so it is not exported at all.
    EXPECT_FALSE(text.contains("Empty"));

    QTemporaryDir other;
    // Fresh Desktop tables with WriteMode::Immediate in another directory; imported rows are
    // expected on disk at once, checked at the end.
    FilterTables fresh(other.path(), Program::Desktop, WriteMode::Immediate);
    fresh.open();
    TFilter freshFilter(fresh);
    const ImportResult result = ImportFilters(freshFilter, path("filters.txt"));
    EXPECT_TRUE(result.headerMatched);
    EXPECT_EQ(result.categoriesAdded, 2);
    EXPECT_EQ(result.expressionsAdded, 5);

    // Categories come back in export order with action "kill" and no hits; expressions
    // keep their fields, rule, case and content, in the order of their categories.
    ASSERT_EQ(fresh.category.rowCount(), 2);
    EXPECT_EQ(fresh.category.text(0, "NameCategory"), "Spam");
    EXPECT_EQ(fresh.category.text(1, "NameCategory"), QString::fromUtf8("Рассылки"));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(fresh.category.integer(row, "idAction"), ActionKill);
    // Lines come back grouped by category in category order: Spam's three expressions, including
    // the Equals one added after News's two, come before News's two. The case value is stored in
    // the table as the text "True" or "False".
    struct Expected {
        const char *fields;
        int rule;
        const char *caseMatch;
        const char *content;
    } expected[] = {{"1,3", Contains, "True", "viagra"},
                    {"3", IsBlank, "False", ""},
                    {"9", Equals, "False", "a.b (скидка)"},
                    {"2,5", IsMissing, "False", ""},
                    {"3", IsUppercase, "False", ""}};
    ASSERT_EQ(fresh.expr.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fresh.expr.text(row, "Fields"), expected[row].fields);
        EXPECT_EQ(fresh.expr.integer(row, "idRule"), expected[row].rule);
        EXPECT_EQ(fresh.expr.text(row, "CaseMatch"), expected[row].caseMatch);
        EXPECT_EQ(fresh.expr.text(row, "Content"), QString::fromUtf8(expected[row].content));
        EXPECT_EQ(fresh.expr.integer(row, "Hits"), 0);
    }
    // Posted rows are on disk at once.
    table::Table onDisk(QStringLiteral("Expression"), exprFields());
    onDisk.load(QDir(other.path()).filePath(ExprFile));
    EXPECT_EQ(onDisk.rowCount(), 5);
}

TEST_F(ExchangeTest, ExportWithoutExpressionsWritesOnlyTheHeader)
{
    addCategory("Lonely");
    ExportFilters(*filterObject, path("out.txt"));
    // Only the header line and its CR LF are written.
    EXPECT_EQ(readBytes(path("out.txt")), "Sorvex filters\r\n");
}

TEST_F(ExchangeTest, ImportFindsCategoriesByExactName)
{
    const qint64 spam = addCategory("Spam", ActionKillSendHeader);
    // The file names "Spam" twice and "spam" once, with case values -1, 0 and True. The lower-case
    // name does not match the existing category, so the first import creates a second category and
    // the second import reuses it.
    writeText(path("in.txt"), "Sorvex filters\r\nSpam\a3\a1\a-1\aone\r\nspam\a3\a1\a0\atwo\r\nSpam\a1\a2\aTrue\athree\r\n");
    ImportFilters(*filterObject, path("in.txt"));
    ImportFilters(*filterObject, path("in.txt"));

    ASSERT_EQ(tables->category.rowCount(), 2);
    // Importing into an existing category leaves its action as it was.
    EXPECT_EQ(tables->category.integer(0, "idAction"), ActionKillSendHeader);
    EXPECT_EQ(tables->category.text(1, "NameCategory"), "spam");
    int inSpam = 0;
    for (int row = 0; row < tables->expr.rowCount(); ++row)
        inSpam += tables->expr.integer(row, "idFilter") == spam;
    // Each import adds Spam's two lines again, so 2 × 2 = 4 rows in Spam and 6 in all.
    EXPECT_EQ(inSpam, 4); // importing twice doubles the expressions
    EXPECT_EQ(tables->expr.rowCount(), 6);
}

TEST_F(ExchangeTest, BadLineStopsTheImportAndKeepsWhatCameBefore)
{
    struct Case {
        const char *name;
        const char *badLine;
        const char *message;
    } cases[] = {
        {"four fields", "Spam\a3\a1\a-1", "line 3: fewer than five fields"},
        {"rule not an integer", "Spam\a3\aone\a-1\ax", "line 3: rule id \"one\" is not an integer"},
        {"case not a Boolean", "Spam\a3\a1\amaybe\ax", "line 3: case value \"maybe\" is not a Boolean"},
        {"empty line", "", "line 3: fewer than five fields"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh tables, so rows from one case do not carry over to the next.
        QTemporaryDir fresh;
        FilterTables freshTables(fresh.path(), Program::Desktop, WriteMode::Immediate);
        freshTables.open();
        TFilter freshFilter(freshTables);
        writeText(path("bad.txt"), QStringLiteral("Sorvex filters\r\nSpam\a3\a1\a-1\agood\r\n%1\r\nSpam\a3\a1\a0\alater\r\n")
                                       .arg(QString::fromUtf8(c.badLine)));

        // A dry run finds the same error and changes nothing.
        EXPECT_THROW(ImportFilters(freshFilter, path("bad.txt"), true), ExchangeError);
        EXPECT_EQ(freshTables.expr.rowCount(), 0);

        try {
            ImportFilters(freshFilter, path("bad.txt"));
            FAIL() << "expected an error";
        } catch (const ExchangeError &error) {
            EXPECT_EQ(error.lineNumber(), 3);
            EXPECT_STREQ(error.what(), c.message);
        }
        // A real run keeps the line before the error, on disk too, and never reaches the line
        // after it.
        ASSERT_EQ(freshTables.expr.rowCount(), 1);
        EXPECT_EQ(freshTables.expr.text(0, "Content"), "good");
        table::Table onDisk(QStringLiteral("Expression"), exprFields());
        onDisk.load(QDir(fresh.path()).filePath(ExprFile));
        EXPECT_EQ(onDisk.rowCount(), 1);
    }
}

TEST_F(ExchangeTest, CaseValuesAndFieldCounts)
{
    struct Case {
        const char *line;
        bool caseMatch;
        const char *content;
    } cases[] = {
        {"C\a1\a1\a-1\ax", true, "x"},      {"C\a1\a1\a5\ax", true, "x"},       {"C\a1\a1\atrue\ax", true, "x"},
        {"C\a1\a1\aFALSE\ax", false, "x"},  {"C\a1\a1\a0\ax", false, "x"},      {"C\a1\a1\a0\a", false, ""},
        {"C\a1\a1\a0\a\a", false, ""},      {"C\a1\a1\a0\ax\a", false, "x"},    {"C\a1\a1\a0\ax\aextra", false, "x"},
    };
    for (const Case &c : cases) {
        // The second argument is a line number. Case values -1, 5 and "true" read as true, while
        // "FALSE" and 0 read as false. An empty content is accepted, and a sixth field, with
        // anything in it, is dropped.
        const ExchangeLine line = parseExchangeLine(QString::fromUtf8(c.line), 2);
        EXPECT_EQ(line.caseMatch, c.caseMatch) << c.line;
        EXPECT_EQ(line.content, c.content) << c.line;
    }
}

TEST_F(ExchangeTest, WrongHeaderImportsNothingButMarksTheCacheStale)
{
    // The header must match exactly: a lower-case header, an empty file and a trailing blank all
    // fail. Nothing is imported, yet the cache is left marked stale.
    for (const char *text : {"sorvex filters\r\nSpam\a3\a1\a-1\ax\r\n", "", "Sorvex filters \r\n"}) {
        writeText(path("in.txt"), QString::fromUtf8(text));
        filterObject->RefreshCache();
        const ImportResult result = ImportFilters(*filterObject, path("in.txt"));
        EXPECT_FALSE(result.headerMatched) << text;
        EXPECT_TRUE(filterObject->CacheStale());
        EXPECT_EQ(tables->category.rowCount(), 0);
    }
    // A file that does not exist throws ExchangeError rather than returning a result.
    EXPECT_THROW(ImportFilters(*filterObject, path("missing.txt")), ExchangeError);
}

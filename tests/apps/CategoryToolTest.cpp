/*
 * Tests the category and expression commands of the filter tool, both alone and together with
 * classify and export. A shared command list builds two categories with four expressions, and the
 * matching listing is what "categories list" should print afterwards. The table-driven cases run
 * their setup and one command, then compare the exit status, the output and the listing. A refused
 * command must also leave every data file unchanged. The remaining tests check that the written
 * tables drive classification and the exchange file, and how a duplicated category name is
 * handled.
 */
#include "ToolRunner.h"

#include "filter/FilterTables.h"

#include <QDir>
#include <QFile>

namespace {

using Commands = QList<QStringList>;

// Two categories, the first with three expressions, made through the commands under test.
const Commands TwoCategories = {
    {"categories", "add", "Ads"},
    {"categories", "add", "Shouting", "--action", "accept"},
    {"expressions", "add", "Ads", "offer", "--fields", "Subject", "--rule", "Contains word"},
    {"expressions", "add", "Ads", "deal", "--fields", "From,Subject", "--rule", "Contains", "--case", "exact"},
    {"expressions", "add", "Ads", "--fields", "Message-Id", "--rule", "Is missing"},
    {"expressions", "add", "Shouting", "--fields", "Subject", "--rule", "Is uppercase"},
};

// Category lines carry the name, action and hits; each expression line starts with a tab and then
// gives its number within the category, fields, rule, case, quoted content and hits. Rules given
// without --case show "ignore" when they take content and "exact" when they take none.
const QStringList TwoCategoriesListed = {
    "Ads\taction: kill\thits: 0",
    "\t1\tSubject\tContains word\tcase: ignore\t\"offer\"\thits: 0",
    "\t2\tFrom,Subject\tContains\tcase: exact\t\"deal\"\thits: 0",
    "\t3\tMessage-Id\tIs missing\tcase: exact\t\"\"\thits: 0",
    "Shouting\taction: accept\thits: 0",
    "\t1\tSubject\tIs uppercase\tcase: exact\t\"\"\thits: 0",
};

// output holds the whole stdout when exitCode is 0, but only a substring of the single stderr line
// when it is not.
struct EditCase {
    const char *name;
    Commands setup;
    QStringList command;
    int exitCode;
    QString output;      // the whole stdout on success, a part of the stderr line on failure
    QStringList listed;  // "categories list" afterwards
};

class CategoryEdit : public ToolTest, public testing::WithParamInterface<EditCase> {};

TEST_P(CategoryEdit, ChangesTheFiltersOrRefuses)
{
    const EditCase &c = GetParam();
    for (const QStringList &command : c.setup)
        runOk(command);
    // Any command writes the built-in rows of a fresh folder; a refused one writes nothing else.
    runOk({"categories", "list"});
    ageDataFiles();
    // The snapshot is taken after the files were aged, so any write by the command shows up in
    // changedFiles.
    const FolderState before = dataState();

    const ToolResult result = run(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode) << result;
    if (c.exitCode == 0) {
        EXPECT_EQ(result.out, c.output);
        EXPECT_EQ(result.err, QString());
    } else {
        EXPECT_EQ(result.out, QString());
        ASSERT_EQ(result.errLines().size(), 1) << result;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("sorvex-filter: "))) << result;
        EXPECT_TRUE(result.err.contains(c.output)) << result;
        // A refused command must leave every data file as it was, not only the listing.
        EXPECT_EQ(changedFiles(before, dataState()), QStringList());
    }
    const ToolResult listed = run({"categories", "list"});
    EXPECT_TOOL_OK(listed);
    // Joined rather than compared as lists, so a failure prints the two listings as readable text.
    EXPECT_EQ(listed.outLines().join('\n'), c.listed.join('\n'));
}

// Among the successful cases, the name "  Ads " is stored trimmed, and a name that differs only in
// case counts as new. Fields named twice are stored once, in the tool's field order (Cc,To,cc
// becomes To,Cc). Removing expression 2 of three renumbers the last one as 2. A name of 101 or a
// content of 201 characters is refused with status 2. mid(4) keeps only the Shouting lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryEdit,
    testing::Values(
        EditCase{"AddWithKillByDefault", {}, {"categories", "add", "  Ads "}, 0,
                 "added category Ads (action: kill)\n", {"Ads\taction: kill\thits: 0"}},
        EditCase{"AddWithActionNamedInAnyCase",
                 {},
                 {"categories", "add", "Ads", "--action", "Kill And Send Header Of The Message"},
                 0,
                 "added category Ads (action: kill and send header of the message)\n",
                 {"Ads\taction: kill and send header of the message\thits: 0"}},
        EditCase{"AddWithUnknownAction", {}, {"categories", "add", "Ads", "--action", "delete"}, 2,
                 "no action \"delete\"; the actions are: kill, accept, kill after error message, kill and send "
                 "header of the message",
                 {}},
        EditCase{"AddTakenName", TwoCategories, {"categories", "add", "Ads"}, 1, "\"Ads\" exists already",
                 TwoCategoriesListed},
        // found by exact name, as import finds them
        EditCase{"AddNameInOtherCase", {{"categories", "add", "Ads"}}, {"categories", "add", "ADS"}, 0,
                 "added category ADS (action: kill)\n", {"Ads\taction: kill\thits: 0", "ADS\taction: kill\thits: 0"}},
        EditCase{"AddNameTooLong", {}, {"categories", "add", QString(101, 'a')}, 2, "longer than 100", {}},
        EditCase{"RemoveWithItsExpressions", TwoCategories, {"categories", "remove", "Ads"}, 0,
                 "removed category Ads and its 3 expressions\n", TwoCategoriesListed.mid(4)},
        EditCase{"RemoveIsExact", TwoCategories, {"categories", "remove", "ads"}, 1, "no category \"ads\"",
                 TwoCategoriesListed},
        EditCase{"AddExpressionNamesInAnyCase",
                 {{"categories", "add", "Ads"}},
                 {"expressions", "add", "Ads", "Offer", "--fields", "subject,FROM", "--rule", "contains WORD"},
                 0,
                 "added expression 1 to Ads: From,Subject contains word \"Offer\"\n",
                 {"Ads\taction: kill\thits: 0", "\t1\tFrom,Subject\tContains word\tcase: ignore\t\"Offer\"\thits: 0"}},
        EditCase{"AddExpressionFieldNamedTwice",
                 {{"categories", "add", "Ads"}},
                 {"expressions", "add", "Ads", "x", "--fields", "Cc,To,cc", "--rule", "Equals"},
                 0,
                 "added expression 1 to Ads: To,Cc equals \"x\"\n",
                 {"Ads\taction: kill\thits: 0", "\t1\tTo,Cc\tEquals\tcase: ignore\t\"x\"\thits: 0"}},
        EditCase{"AddExpressionContentLikeAnOption",
                 {{"categories", "add", "Ads"}},
                 {"expressions", "add", "Ads", "--fields", "Subject", "--rule", "Contains", "--", "-50%"},
                 0,
                 "added expression 1 to Ads: Subject contains \"-50%\"\n",
                 {"Ads\taction: kill\thits: 0", "\t1\tSubject\tContains\tcase: ignore\t\"-50%\"\thits: 0"}},
        EditCase{"AddExpressionToTheSecondCategory", TwoCategories,
                 {"expressions", "add", "Shouting", "--fields", "To", "--rule", "Is blank"}, 0,
                 "added expression 2 to Shouting: To is blank\n",
                 TwoCategoriesListed + QStringList{"\t2\tTo\tIs blank\tcase: exact\t\"\"\thits: 0"}},
        EditCase{"UnknownField", TwoCategories,
                 {"expressions", "add", "Ads", "x", "--fields", "Subject,Subjekt", "--rule", "Contains"}, 2,
                 "no field \"Subjekt\"; the fields are: From, To, Subject, Received,", TwoCategoriesListed},
        EditCase{"EmptyFieldName", TwoCategories,
                 {"expressions", "add", "Ads", "x", "--fields", "Subject,", "--rule", "Contains"}, 2,
                 "--fields names an empty field", TwoCategoriesListed},
        EditCase{"UnknownRule", TwoCategories,
                 {"expressions", "add", "Ads", "x", "--fields", "Subject", "--rule", "Contains all"}, 2,
                 "no rule \"Contains all\"; the rules are: Contains, Contains word,", TwoCategoriesListed},
        EditCase{"ContentMissing", TwoCategories,
                 {"expressions", "add", "Ads", "--fields", "Subject", "--rule", "Does not contain"}, 2,
                 "the rule Does not contain needs a CONTENT", TwoCategoriesListed},
        EditCase{"ContentForARuleWithout", TwoCategories,
                 {"expressions", "add", "Ads", "x", "--fields", "Subject", "--rule", "Is blank"}, 2,
                 "the rule Is blank takes no content", TwoCategoriesListed},
        EditCase{"CaseForARuleWithout", TwoCategories,
                 {"expressions", "add", "Ads", "--fields", "Subject", "--rule", "Is blank", "--case", "ignore"}, 2,
                 "the rule Is blank takes no --case", TwoCategoriesListed},
        EditCase{"CaseNeitherIgnoreNorExact", TwoCategories,
                 {"expressions", "add", "Ads", "x", "--fields", "Subject", "--rule", "Contains", "--case", "yes"}, 2,
                 "--case takes ignore or exact", TwoCategoriesListed},
        EditCase{"ContentTooLong", TwoCategories,
                 {"expressions", "add", "Ads", QString(201, 'x'), "--fields", "Subject", "--rule", "Contains"}, 2,
                 "longer than 200", TwoCategoriesListed},
        EditCase{"ExpressionForMissingCategory", TwoCategories,
                 {"expressions", "add", "Spam", "x", "--fields", "Subject", "--rule", "Contains"}, 1,
                 "no category \"Spam\"", TwoCategoriesListed},
        EditCase{"RemoveMiddleExpression", TwoCategories, {"expressions", "remove", "Ads", "2"}, 0,
                 "removed expression 2 of Ads\n",
                 {"Ads\taction: kill\thits: 0", "\t1\tSubject\tContains word\tcase: ignore\t\"offer\"\thits: 0",
                  "\t2\tMessage-Id\tIs missing\tcase: exact\t\"\"\thits: 0", "Shouting\taction: accept\thits: 0",
                  "\t1\tSubject\tIs uppercase\tcase: exact\t\"\"\thits: 0"}},
        EditCase{"RemoveNumberBeyondTheList", TwoCategories, {"expressions", "remove", "Shouting", "2"}, 1,
                 "the category has 1 expression, not 2", TwoCategoriesListed},
        EditCase{"RemoveNumberNotANumber", TwoCategories, {"expressions", "remove", "Ads", "first"}, 2,
                 "NUMBER must be an expression's number", TwoCategoriesListed},
        EditCase{"RemoveNumberZero", TwoCategories, {"expressions", "remove", "Ads", "0"}, 2,
                 "NUMBER must be an expression's number", TwoCategoriesListed}),
    [](const testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// mid(1, 3) leaves out the Ads header line, so the three Ads expression lines are exactly what the
// command prints.
TEST_F(ToolTest, ExpressionsListShowsOneCategory)
{
    for (const QStringList &command : TwoCategories)
        runOk(command);
    const ToolResult listed = run({"expressions", "list", "Ads"});
    EXPECT_TOOL_OK(listed);
    EXPECT_EQ(listed.outLines(), TwoCategoriesListed.mid(1, 3));
}

// What the commands write is what the engine and the exchange file read: the expressions
// catch mail, and they export as the lines the help describes.
TEST_F(ToolTest, FiltersMadeByCommandsCatchMailAndExport)
{
    // The expected verdicts follow from the rules. "Special OFFER today" matches the whole word
    // "offer" because case is ignored. deal.eml matches "deal" in From. no-id.eml has no
    // Message-ID header. "BUY NOW" is uppercase. "Deal or not" is kept because the "deal"
    // expression compares case exactly.
    for (const QStringList &command : TwoCategories)
        runOk(command);
    const QString offer =
        writeFile("offer.eml", "From: shop@example.org\r\nSubject: Special OFFER today\r\nMessage-ID: <1@x>\r\n\r\n");
    const QString dealSender =
        writeFile("deal.eml", "From: deal@example.org\r\nSubject: Hello\r\nMessage-ID: <2@x>\r\n\r\n");
    const QString noId = writeFile("no-id.eml", "From: a@example.org\r\nSubject: Lunch\r\n\r\n");
    const QString shouting = writeFile("shouting.eml", "From: a@example.org\r\nSubject: BUY NOW\r\nMessage-ID: <3@x>\r\n\r\n");
    const QString plain = writeFile("plain.eml", "From: a@example.org\r\nSubject: Deal or not\r\nMessage-ID: <4@x>\r\n\r\n");
    const ToolResult result = run({"classify", offer, dealSender, noId, shouting, plain});
    EXPECT_TOOL_OK(result);
    EXPECT_EQ(result.outLines(),
              (QStringList{offer + "\tremoved\tkill\tAds\t\"Subject\" contains word \"offer\"",
                           dealSender + "\tremoved\tkill\tAds\t\"From\" contains \"deal\"",
                           noId + "\tremoved\tkill\tAds\t\"Message-Id\" is missing \"\"",
                           shouting + "\tremoved\taccept\tShouting\t\"Subject\" is uppercase \"\"",
                           plain + "\tkept\t\t\t"}));

    const QString exported = path("out.txt");
    runOk({"export", exported});
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each exchange line gives the category, field ids, rule id, whether case is ignored, and the
    // content. For example, "1,3" with rule 1 is From,Subject Contains, matching the help's
    // numbering.
    EXPECT_EQ(file.readAll(),
              exchangeFile({exchangeLine("Ads", "3", 2, true, "offer"), exchangeLine("Ads", "1,3", 1, false, "deal"),
                            exchangeLine("Ads", "8", 10, false, {}), exchangeLine("Shouting", "3", 11, false, {})}));
}

// Removing a category takes its expressions out of the file too, not only out of sight.
TEST_F(ToolTest, RemovedCategoryLeavesNoExpressionBehind)
{
    for (const QStringList &command : TwoCategories)
        runOk(command);
    runOk({"categories", "remove", "Ads"});
    // The raw expression file is searched for the removed contents, so rows that are only hidden
    // from the listing would still fail the test.
    QFile expr(path("data/expr.dat"));
    ASSERT_TRUE(expr.open(QIODevice::ReadOnly));
    const QByteArray stored = expr.readAll();
    EXPECT_FALSE(stored.contains("offer")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("deal")) << stored.toStdString();
}

// The desktop allows two categories of one name; the commands cannot tell them apart and
// refuse to guess.
TEST_F(ToolTest, CategoryNamedTwiceIsNotGuessed)
{
    // The tables object lives only inside this block, so it is gone before the tool opens the same
    // folder.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    {
        filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        tables.open();
        for (int i = 0; i < 2; ++i) {
            // Each appended row is posted at once, giving two category rows with the same name and
            // action 1, which the listing shows as kill.
            tables.category.append({{"NameCategory", "Ads"}, {"idAction", 1}});
            tables.post(tables.category);
        }
    }
    // Both a removal and an expression added by name must fail with status 1 rather than choose
    // one of the two rows.
    for (const QStringList &command :
         {QStringList{"categories", "remove", "Ads"},
          QStringList{"expressions", "add", "Ads", "x", "--fields", "Subject", "--rule", "Contains"}}) {
        const ToolResult result = run(command);
        EXPECT_EQ(result.exitCode, 1) << result;
        EXPECT_TRUE(result.err.contains("several categories are named \"Ads\"")) << result;
    }
    // The refusals changed nothing: both rows of the same name are still listed.
    EXPECT_EQ(run({"categories", "list"}).outLines(),
              (QStringList{"Ads\taction: kill\thits: 0", "Ads\taction: kill\thits: 0"}));
}

} // namespace

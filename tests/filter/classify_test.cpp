/*
 * Tests TFilter::ClassifyHeader through FilterFixture: each test adds categories and expressions
 * to the fixture tables, classifies a header and checks the returned action id along with
 * CategoryId, ExprId, Reason and the Hits counters. The RuleSemantics suite fixes what each rule
 * does on a single field, using field id "3", which the reason text shows to be Subject, while "1"
 * is From. The remaining tests cover category order, the reason text, when counters reach disk for
 * the Desktop and Proxy programs, a rule the regular expression engine rejects, edits made while
 * the filter is live, and an unknown rule id.
 */
#include "FilterFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace filter;

namespace {

// Joins header lines, each followed by CR LF.
QString header(std::initializer_list<const char *> lines)
{
    // Every line, the last one too, ends in CR LF; a line starting with a blank therefore
    // continues the field above it, as in FoldedSubjectIsOneLine.
    QString text;
    for (const char *line : lines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

// Subject's value is "big sale", with "sale" as its last word; the rule cases below lean on that.
const QString Plain = header({"From: Ann <ann@example.com>", "To: bob@example.org", "Subject: big sale"});

} // namespace

// rule is a rule id, fields a comma-separated list of field ids, and hits says whether the
// category's action should come back. In these cases caseMatch true lets "SALE" hit "sale" and
// false does not.
struct RuleCase {
    const char *name;
    int rule;
    const char *fields;
    const char *content;
    bool caseMatch;
    QString header;
    bool hits;
};

class RuleSemantics : public FilterFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleSemantics, HitsAsTheRuleSays)
{
    const RuleCase &c = GetParam();
    // ActionKillSendHeader is the action id returned on a hit; ClassifyHeader returns -1 when no
    // expression hits.
    const qint64 cat = addCategory("Test", ActionKillSendHeader);
    addExpr(cat, c.rule, c.fields, QString::fromUtf8(c.content), c.caseMatch);
    EXPECT_EQ(filterObject->ClassifyHeader(c.header), c.hits ? ActionKillSendHeader : -1);
}

// Worked readings: ContainsMatchesTheFieldName and DoesNotContainSeesFieldName show the text
// tested includes "Subject:". ContainsWord on "sale" misses when it ends the value but hits in
// "big sale now". IsBlank and IsMissing hit on an absent field and miss on an empty "Subject:"
// line. An empty field list gives no hit even for IsMissing, while unknown field id 99 is treated
// as missing and hits.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleSemantics,
    ::testing::Values(
        RuleCase{"ContainsMatchesTheFieldName", Contains, "3", "ject", true, Plain, true},
        RuleCase{"ContainsEscapesTheDot", Contains, "3", "a.b", true, header({"Subject: axb"}), false},
        RuleCase{"ContainsFindsTheDottedText", Contains, "3", "a.b", true, header({"Subject: x a.b y"}), true},
        RuleCase{"ContainsWordNeedsACharacterAfter", ContainsWord, "3", "sale", true, Plain, false},
        RuleCase{"ContainsWordWithCharacterAfter", ContainsWord, "3", "sale", true,
                 header({"Subject: big sale now"}), true},
        RuleCase{"ContainsWordIgnoringCase", ContainsWord, "3", "SALE", true, header({"Subject: big sale now"}), true},
        RuleCase{"ContainsWordMatchingCase", ContainsWord, "3", "SALE", false, header({"Subject: big sale now"}), false},
        RuleCase{"ContainsWordCyrillic", ContainsWord, "3", "скидка", true,
                 header({"Subject: Большая СКИДКА сегодня"}), true},
        RuleCase{"ContainsWordNotInsideACyrillicWord", ContainsWord, "3", "идк", true,
                 header({"Subject: большая скидка сегодня"}), false},
        RuleCase{"DoesNotContainOnMissingField", DoesNotContain, "3", "x", true, header({"From: a@b.c"}), true},
        RuleCase{"DoesNotContainWhenPresent", DoesNotContain, "3", "sale", true, Plain, false},
        RuleCase{"DoesNotContainOnEmptySubject", DoesNotContain, "3", "zzz", true, header({"Subject:"}), true},
        RuleCase{"DoesNotContainSeesFieldName", DoesNotContain, "3", "Subj", true, header({"Subject:"}), false},
        RuleCase{"EqualsWholeValue", Equals, "3", "big sale", false, Plain, true},
        RuleCase{"EqualsNotAPart", Equals, "3", "sale", false, Plain, false},
        RuleCase{"StartWith", StartWith, "3", "big", false, Plain, true},
        RuleCase{"StartWithNotInsideAWord", StartWith, "3", "ig", false, Plain, false},
        RuleCase{"DoesNotStartWith", DoesNotStartWith, "3", "ig", false, Plain, true},
        RuleCase{"EndWithAtTheEnd", EndWith, "3", "sale", false, Plain, true},
        RuleCase{"EndWithInsideAWord", EndWith, "3", "bi", false, Plain, false},
        RuleCase{"DoesNotEndWith", DoesNotEndWith, "3", "bi", false, Plain, true},
        RuleCase{"IsBlankOnMissingField", IsBlank, "3", "", false, header({"From: a@b.c"}), true},
        RuleCase{"IsBlankOnEmptyLine", IsBlank, "3", "", false, header({"Subject:"}), false},
        RuleCase{"IsMissingOnMissingField", IsMissing, "3", "", false, header({"From: a@b.c"}), true},
        RuleCase{"IsMissingOnEmptyLine", IsMissing, "3", "", false, header({"Subject:"}), false},
        RuleCase{"IsMissingWhenPresent", IsMissing, "3", "", false, Plain, false},
        RuleCase{"IsUppercaseLatin", IsUppercase, "3", "", false, header({"Subject: BUY NOW 100"}), true},
        RuleCase{"IsUppercaseCyrillic", IsUppercase, "3", "", false, header({"Subject: ЛЕС ДЕШЕВО 2"}), true},
        // The rule's modifiers switch the YO extension of ranges off.
        RuleCase{"IsUppercaseWithoutYo", IsUppercase, "3", "", false, header({"Subject: ЁЛКИ"}), false},
        RuleCase{"IsUppercaseMixed", IsUppercase, "3", "", false, header({"Subject: Buy now"}), false},
        RuleCase{"IsUppercaseEmptyValue", IsUppercase, "3", "", false, header({"Subject:"}), false},
        RuleCase{"FoldedSubjectIsOneLine", Contains, "3", "cheap pills", true,
                 header({"Subject: cheap", " pills"}), true},
        RuleCase{"ToNeedsABlankAfterTheColon", Contains, "2", "bob", true, header({"To:bob@example.org"}), false},
        RuleCase{"CommentsCutsCommentLines", Contains, "6", "hello", true, header({"Comment: hello"}), true},
        RuleCase{"XSieveAtLineStart", Contains, "13", "spam", true, header({"X-Sieve: spam"}), true},
        RuleCase{"ReplyToIsNotTo", Contains, "2", "bob", true, header({"Reply-To: bob@example.org"}), false},
        RuleCase{"EmptyFieldListIsNeverEvaluated", IsMissing, "", "", false, Plain, false},
        RuleCase{"UnknownFieldIdCountsAsMissing", IsMissing, "99", "", false, Plain, true}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

// With no categories nothing is tried, so the action, category and expression ids all stay -1 and
// Reason is empty.
TEST_F(FilterFixture, NoCategoriesCatchNothing)
{
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), -1);
    EXPECT_EQ(filterObject->CategoryId(), -1);
    EXPECT_EQ(filterObject->ExprId(), -1);
    EXPECT_TRUE(filterObject->Reason().isEmpty());
}

// Categories are tried in the order they were added, even though Second's expression was added
// first. Only the winning category and its expression gain a hit.
TEST_F(FilterFixture, FirstCategoryWinsAndOnlyItsCountersGrow)
{
    const qint64 first = addCategory("First", ActionKillAfterError);
    const qint64 second = addCategory("Second", ActionKill);
    const qint64 secondExpr = addExpr(second, Contains, "3", "sale");
    const qint64 firstExpr = addExpr(first, Contains, "3", "big");

    EXPECT_EQ(filterObject->ClassifyHeader(Plain), ActionKillAfterError);
    EXPECT_EQ(filterObject->CategoryId(), first);
    EXPECT_EQ(filterObject->ExprId(), firstExpr);
    // Reason quotes the field name and the content around the rule's wording.
    EXPECT_EQ(filterObject->Reason(), "\"Subject\" contains \"big\"");
    EXPECT_EQ(hits(tables->category, first), 1);
    EXPECT_EQ(hits(tables->expr, firstExpr), 1);
    EXPECT_EQ(hits(tables->category, second), 0);
    EXPECT_EQ(hits(tables->expr, secondExpr), 0);
}

TEST_F(FilterFixture, ReasonNamesTheFirstFieldThatHits)
{
    const qint64 cat = addCategory("Spam");
    // Fields "1,3" are tried From before Subject; "a" occurs in both, so From is named.
    addExpr(cat, Contains, "1,3", "a");
    filterObject->ClassifyHeader(header({"From: ann@example.com", "Subject: a sale"}));
    EXPECT_EQ(filterObject->Reason(), "\"From\" contains \"a\"");
}

// With the fixture's default setup, each hit is written to both files: reloading them into fresh
// tables shows 2 hits after two classifications.
TEST_F(FilterFixture, DesktopWritesBothCounterFilesOnEveryHit)
{
    const qint64 cat = addCategory("Spam");
    const qint64 expr = addExpr(cat, Contains, "3", "sale");
    filterObject->ClassifyHeader(Plain);
    filterObject->ClassifyHeader(Plain);

    for (const QString &file : {CategoryFile, ExprFile}) {
        // Each file is loaded with the column set that matches it.
        table::Table onDisk(file, file == CategoryFile ? categoryFields() : exprFields());
        onDisk.load(path(file));
        EXPECT_EQ(onDisk.integer(0, QStringLiteral("Hits")), 2) << file.toStdString();
    }
    EXPECT_EQ(hits(tables->expr, expr), 2);
}

TEST_F(FilterFixture, ProxyKeepsCountersInMemoryUntilItEnds)
{
    const qint64 cat = addCategory("Spam");
    addExpr(cat, Contains, "3", "sale");
    // Reopening as the Proxy program with WriteMode::AtExit keeps counter changes in memory; the
    // file's modification time taken here must not change after a hit.
    reopen(Program::Proxy, WriteMode::AtExit);
    const QDateTime before = QFileInfo(path(ExprFile)).lastModified();

    // The test reloads the cache from the reopened tables before classifying.
    filterObject->RefreshCache();
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), ActionKill);
    EXPECT_EQ(hits(tables->category, cat), 1);
    EXPECT_EQ(QFileInfo(path(ExprFile)).lastModified(), before);

    // Counters reach disk only through saveModified, checked by loading the category file into a
    // separate table.
    tables->saveModified();
    table::Table onDisk(QStringLiteral("Category"), categoryFields());
    onDisk.load(path(CategoryFile));
    EXPECT_EQ(onDisk.integer(0, QStringLiteral("Hits")), 1);
}

TEST_F(FilterFixture, RejectedExpressionEndsTheClassificationNamingIt)
{
    const qint64 cat = addCategory("Spam");
    addExpr(cat, ContainsWord, "3", "nothing here");
    // A rule edited outside the program into something the engine rejects.
    tables->rules.setValue(0, QStringLiteral("RegularExpr"), QStringLiteral("($&"));
    const qint64 bad = addExpr(cat, Contains, "3", "sale");

    // ClassifyHeader throws ExpressionError carrying the id of the expression added after the
    // edit, and its message begins "expression <id>:". After the throw no action or reason is left
    // set and the category's counter has not grown.
    try {
        filterObject->ClassifyHeader(Plain);
        FAIL() << "expected an error";
    } catch (const ExpressionError &error) {
        EXPECT_EQ(error.exprId(), bad);
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("expression %1:").arg(bad)))
            << error.what();
    }
    EXPECT_EQ(filterObject->ActionId(), -1);
    EXPECT_TRUE(filterObject->Reason().isEmpty());
    EXPECT_EQ(hits(tables->category, cat), 0);
}

// Edits to the expression and category tables change the next classification with no RefreshCache
// call. rowOfId turns an id into its current row, since removing rows shifts row numbers. "big"
// hits again because the test's Plain header contains it.
TEST_F(FilterFixture, EditsReachTheCacheWithoutRestart)
{
    const qint64 cat = addCategory("Spam");
    const qint64 expr = addExpr(cat, Contains, "3", "sale");
    ASSERT_EQ(filterObject->ClassifyHeader(Plain), ActionKill);

    // Changing the content and deleting the category both take effect at once.
    tables->expr.setValue(tables->expr.rowOfId(expr), QStringLiteral("Content"), QStringLiteral("other"));
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), -1);
    tables->expr.setValue(tables->expr.rowOfId(expr), QStringLiteral("Content"), QStringLiteral("big"));
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), ActionKill);
    tables->expr.removeRow(tables->expr.rowOfId(expr));
    tables->category.removeRow(tables->category.rowOfId(cat));
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), -1);
}

TEST_F(FilterFixture, ExpressionWithoutARuleNeverHits)
{
    const qint64 cat = addCategory("Spam");
    // Rule id 42 is passed as is; here the expression gives no hit, so nothing is classified.
    addExpr(cat, 42, "3", "sale");
    EXPECT_EQ(filterObject->ClassifyHeader(Plain), -1);
}

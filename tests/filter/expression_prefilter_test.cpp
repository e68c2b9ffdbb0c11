/*
 * Tests ExpressionPrefilter, which chooses the expressions worth evaluating for a header. Each
 * expression is either registered as always evaluated or tied to literals on field slots. Setup
 * runs clear(slot count), the add calls, then build(). forEachCandidate calls the first callback
 * for a slot's text only when its walk reaches that slot, and passes candidates to the second
 * callback, in increasing order in every case here, stopping as soon as that callback returns
 * true.
 */
#include "filter/ExpressionPrefilter.h"

#include <QHash>
#include <gtest/gtest.h>

using filter::ExpressionPrefilter;
using filter::RequiredLiteral;

// Fields: 0 From, 1 Subject, 2 Received (never asked for: no literal tests it).
class ExpressionPrefilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three field slots; the literal's flag is passed as given.
        prefilter.clear(3);
        prefilter.addLiteral(0, 1, {QStringLiteral("viagra"), true});
        prefilter.addAlwaysEvaluated(1);
        prefilter.addLiteral(2, 0, {QStringLiteral("Pharma"), false});
        prefilter.addLiteral(2, 1, {QStringLiteral("Pharma"), false});
        prefilter.addLiteral(3, 1, {QStringLiteral("viagra"), true});
        prefilter.addAlwaysEvaluated(4);
        prefilter.build();
    }

    // stopAt: the expression that hits, ending the walk.
    std::vector<int> selectedFor(const QString &from, const QString &subject, int stopAt = -1)
    {
        // asked records the order in which the prefilter asks for field texts.
        asked.clear();
        const QHash<int, QString> texts{{0, from}, {1, subject}};
        std::vector<int> evaluated;
        prefilter.forEachCandidate(
            [&](int slot) -> const QString & {
                asked.push_back(slot);
                return texts.find(slot).value();
            },
            [&](int expression) {
                evaluated.push_back(expression);
                // Returning true ends the walk at that expression; the default -1 never matches,
                // so the walk runs to the end.
                return expression == stopAt;
            });
        return evaluated;
    }

    ExpressionPrefilter prefilter;
    std::vector<int> asked;
};

TEST_F(ExpressionPrefilterTest, AlwaysEvaluatedOnesComeWhateverTheText)
{
    // Neither literal occurs, so only the always-evaluated expressions 1 and 4 are selected.
    EXPECT_EQ(selectedFor("From: ann@example.com", "Subject: hello"), (std::vector<int>{1, 4}));
    // Subject first: its first literal (expression 0) comes before From's (expression 2).
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
}

TEST_F(ExpressionPrefilterTest, FieldsAreCutOnlyWhenTheWalkReachesThem)
{
    // Rebuilt with new contents: expression 0 needs no field, 1 needs Subject and 2 needs From.
    prefilter.clear(3);
    prefilter.addAlwaysEvaluated(0);
    prefilter.addLiteral(1, 1, {QStringLiteral("sale"), true});
    prefilter.addLiteral(2, 0, {QStringLiteral("ann"), true});
    prefilter.build();
    // Stopping at 0 ends the walk before any field is needed, so no text is asked for. Stopping at
    // 1 asks only for Subject, and a full walk asks for Subject and then From.
    EXPECT_EQ(selectedFor("From: ann", "Subject: sale", 0), (std::vector<int>{0}));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(selectedFor("From: ann", "Subject: sale", 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(asked, (std::vector<int>{1}));
    EXPECT_EQ(selectedFor("From: ann", "Subject: sale"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
}

TEST_F(ExpressionPrefilterTest, LiteralSelectsEveryExpressionThatHasIt)
{
    // "viagra" in Subject selects expressions 0 and 3, which both require it there, besides 1 and
    // 4.
    EXPECT_EQ(selectedFor("From: x", "Subject: VIAGRA viagra"), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(ExpressionPrefilterTest, ExactCaseLiteralOnAnyOfItsFields)
{
    // Expression 2 carries "Pharma" on both slots, so it is selected whether the word occurs in
    // From or in Subject.
    EXPECT_EQ(selectedFor("From: Pharma <p@example.com>", "Subject: pharma"), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(selectedFor("From: x", "Subject: Pharma"), (std::vector<int>{1, 2, 4}));
}

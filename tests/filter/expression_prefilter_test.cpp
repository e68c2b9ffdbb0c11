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
        prefilter.clear(3);
        prefilter.addLiteral(0, 1, {QStringLiteral("viagra"), true});
        prefilter.addAlwaysEvaluated(1);
        prefilter.addLiteral(2, 0, {QStringLiteral("Pharma"), false});
        prefilter.addLiteral(2, 1, {QStringLiteral("Pharma"), false});
        prefilter.addLiteral(3, 1, {QStringLiteral("viagra"), true});
        prefilter.addAlwaysEvaluated(4);
        prefilter.build();
    }

    std::vector<int> selectedFor(const QString &from, const QString &subject)
    {
        asked.clear();
        const QHash<int, QString> texts{{0, from}, {1, subject}};
        return prefilter.expressionsToEvaluate([&](int slot) -> const QString & {
            asked.push_back(slot);
            return texts.find(slot).value();
        });
    }

    ExpressionPrefilter prefilter;
    std::vector<int> asked;
};

TEST_F(ExpressionPrefilterTest, AlwaysEvaluatedOnesComeWhateverTheText)
{
    EXPECT_EQ(selectedFor("From: ann@example.com", "Subject: hello"), (std::vector<int>{1, 4}));
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
}

TEST_F(ExpressionPrefilterTest, LiteralSelectsEveryExpressionThatHasIt)
{
    EXPECT_EQ(selectedFor("From: x", "Subject: VIAGRA viagra"), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(ExpressionPrefilterTest, ExactCaseLiteralOnAnyOfItsFields)
{
    EXPECT_EQ(selectedFor("From: Pharma <p@example.com>", "Subject: pharma"), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(selectedFor("From: x", "Subject: Pharma"), (std::vector<int>{1, 2, 4}));
}

// Fields far longer than the engine's stack allows are still read and compared right, and a
// header that would need too much matching work stops at a bound that depends only on the
// header and the tables.
#include "FilterFixture.h"

#include "filter/ProxyFilter.h"

using namespace filter;

namespace {

// Puts the given lines between a fixed From and a fixed Message-ID, so every header starts and
// ends the same way. The caller's lines must end in CRLF.
QString headerWith(const QString &fieldLines)
{
    return QStringLiteral("From: Ann Lee <ann@example.org>\r\n") + fieldLines
        + QStringLiteral("Message-ID: <1@example.org>\r\n");
}

// The field spans lines + 2 lines: the first value, then `lines` folded continuations, then `last`
// on its own fold, each ending in CRLF. With lines = 10000 it spans 10002 lines.
QString foldedOver(const QString &name, int lines, const QString &last)
{
    QString field = name + QStringLiteral(": first");
    for (int line = 0; line < lines; ++line)
        field += QStringLiteral("\r\n folded");
    return field + QStringLiteral("\r\n ") + last + QStringLiteral("\r\n");
}

} // namespace

// IsMissing comes first, so it would catch the header if the long Subject were not found. The
// Contains match on "folded last" across the final fold shows that the whole field was read.
TEST_F(FilterFixture, SubjectFoldedOverTenThousandLinesIsNotMissing)
{
    const qint64 category = addCategory("Long");
    addExpr(category, IsMissing, "3", "");
    const qint64 contains = addExpr(category, Contains, "3", "folded last");
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(foldedOver("Subject", 10000, "last"))), ActionKill);
    EXPECT_EQ(filterObject->ExprId(), contains);
}

// 4000 copies of "FREE GIFT " make 40000 characters. chopped(2) removes the CRLF so that an x
// becomes the last character, and -1 means no expression caught the header.
TEST_F(FilterFixture, UppercaseSubjectOfFortyThousandCharacters)
{
    const qint64 uppercase = addExpr(addCategory("Loud"), IsUppercase, "3", "", false);
    const QString subject = QStringLiteral("Subject: ") + QStringLiteral("FREE GIFT ").repeated(4000) + QStringLiteral("\r\n");
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(subject)), ActionKill);
    EXPECT_EQ(filterObject->ExprId(), uppercase);
    // One small letter at the very end is seen too.
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(subject.chopped(2) + QStringLiteral("x\r\n"))), -1);
}

// The content is compared with the text after the last colon, blanks aside, behind 40000
// characters. ": offer " matches offer, ":  " matches empty content, and ": offers" matches
// neither.
TEST_F(FilterFixture, EqualsAfterFortyThousandCharacters)
{
    const qint64 category = addCategory("Equal");
    const qint64 offer = addExpr(category, Equals, "3", "offer", false);
    const qint64 blank = addExpr(category, Equals, "3", "", false);
    const QString prefix = QStringLiteral("Subject: ") + QString(40000, u'x');
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(prefix + QStringLiteral(": offer \r\n"))), ActionKill);
    EXPECT_EQ(filterObject->ExprId(), offer);
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(prefix + QStringLiteral(":  \r\n"))), ActionKill);
    EXPECT_EQ(filterObject->ExprId(), blank);
    EXPECT_EQ(filterObject->ClassifyHeader(headerWith(prefix + QStringLiteral(": offers\r\n"))), -1);
}

// The friend row is added only in memory. HeaderFromFriend has to find the address on the last of
// the 10002 lines of From.
TEST_F(FilterFixture, ProxyFindsAFriendInAFromFoldedOverTenThousandLines)
{
    reopen(Program::Proxy, WriteMode::AtExit);
    tables->friends.append({{QStringLiteral("name"), QStringLiteral("ann@example.org")}});
    ProxyFilter proxy(*tables, *filterObject);
    const QString header = foldedOver("From", 10000, "<ann@example.org>") + QStringLiteral("Subject: x\r\n");
    EXPECT_TRUE(proxy.HeaderFromFriend(header));
}

// Three expressions over a Subject of known length: the field cut counts the header's
// length, each expression the field text's length and the fixed overhead.
class WorkLimit : public FilterFixture {
protected:
    // Each DoesNotContain expression looks for a word the subject holds, so none of them catches
    // it, and `third` keeps the last id. After them, IsMissing on the unknown field id 99, in a
    // category whose action is Accept, catches any header that gets that far.
    void SetUp() override
    {
        FilterFixture::SetUp();
        const qint64 probes = addCategory("Probes");
        for (const char *word : {"alpha", "beta", "gamma"})
            third = addExpr(probes, DoesNotContain, "3", QString::fromUtf8(word));
        fallback = addExpr(addCategory("Everything", ActionAccept), IsMissing, "99", "");
    }

    // This is the work done before the third expression: the cut over the whole header, plus two
    // expressions that each cost the field text's length plus MatchOverheadChars. The field text
    // "Subject: alpha beta gamma" has 25 characters.
    qint64 costOfCutAndTwoExpressions() const
    {
        const qint64 fieldText = QStringLiteral("Subject: alpha beta gamma").size();
        return header.size() + 2 * (fieldText + MatchOverheadChars);
    }

    // The subject holds all three probe words, so each DoesNotContain fails only after the
    // matching is done.
    const QString header = headerWith(QStringLiteral("Subject: alpha beta gamma\r\n"));
    qint64 third = -1;
    qint64 fallback = -1;
};

// 1000 spare characters leave room for the third expression and the fallback, so classification
// ends at the fallback with Accept.
TEST_F(WorkLimit, ClassificationWithinTheLimitGoesToTheEnd)
{
    filterObject->setWorkLimit(costOfCutAndTwoExpressions() + 1000);
    EXPECT_EQ(filterObject->ClassifyHeader(header), ActionAccept);
    EXPECT_EQ(filterObject->ExprId(), fallback);
    EXPECT_FALSE(filterObject->WorkLimitReached());
    EXPECT_TRUE(filterObject->WorkLimitNotice().isEmpty());
}

// A limit of exactly the cut plus two expressions leaves nothing for the third, so classification
// stops there. It reports no action, no expression and no reason, and the notice names the third
// id. The second round gives the same result, because the bound depends only on the header and the
// tables.
TEST_F(WorkLimit, PastTheLimitNothingCatchesTheHeaderAndTheNoticeNamesWhereItStopped)
{
    filterObject->setWorkLimit(costOfCutAndTwoExpressions());
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(filterObject->ClassifyHeader(header), -1);
        EXPECT_EQ(filterObject->ExprId(), -1);
        EXPECT_TRUE(filterObject->Reason().isEmpty());
        EXPECT_TRUE(filterObject->WorkLimitReached());
        EXPECT_TRUE(filterObject->WorkLimitNotice().contains(QStringLiteral("expression %1,").arg(third)))
            << filterObject->WorkLimitNotice().toStdString();
    }
    // The fallback was never reached, so its hit count stays zero.
    EXPECT_EQ(hits(tables->expr, fallback), 0);
    // The next header within the limit is classified in full again.
    filterObject->setWorkLimit(DefaultWorkLimitChars);
    EXPECT_EQ(filterObject->ClassifyHeader(header), ActionAccept);
    EXPECT_FALSE(filterObject->WorkLimitReached());
}

TEST_F(WorkLimit, ProxyKeepsTheMessageAndSaysWhy)
{
    reopen(Program::Proxy, WriteMode::AtExit); // the same rows, read from their files
    ProxyFilter proxy(*tables, *filterObject);
    filterObject->setWorkLimit(costOfCutAndTwoExpressions());
    // When the limit is reached, AcceptHeader keeps the message and keepNotice names the
    // expression. With the default limit both go back to false and empty.
    EXPECT_TRUE(proxy.AcceptHeader(header));
    EXPECT_TRUE(proxy.keepNotice().contains(QStringLiteral("expression %1,").arg(third)));
    filterObject->setWorkLimit(DefaultWorkLimitChars);
    EXPECT_FALSE(proxy.AcceptHeader(header));
    EXPECT_TRUE(proxy.keepNotice().isEmpty());
}

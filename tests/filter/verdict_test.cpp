/*
 * Tests DesktopVerdict, which decides one sender by checking the friends list, then the black
 * list, then the filter object's categories. It reports the action, the source that decided and a
 * reason text. The fixture fills both lists and adds one category that hits any From line holding
 * "@", so every sender gets a verdict from one of the three.
 */
#include "FilterFixture.h"
#include "filter/Verdict.h"

using namespace filter;

class VerdictTest : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        for (const char *name : {"Friend@Example.com"})
            tables->friends.append({{QStringLiteral("name"), QString::fromUtf8(name)}});
        for (const char *name : {"spammer.biz", " leading.org", "EVIL"})
            tables->blackList.append({{QStringLiteral("name"), QString::fromUtf8(name)}});
        const qint64 cat = addCategory("Everything", ActionKillSendHeader);
        // Field 1 is From; "@" is in every sender built below, so a sender on neither list always
        // reaches this hit.
        expr = addExpr(cat, Contains, "1", "@");
    }
    qint64 expr = 0;
};

TEST_F(VerdictTest, FriendsThenBlackListThenCategories)
{
    struct Case {
        const char *sender;
        int action;
        Verdict::Source source;
        const char *reason;
    } cases[] = {
        {"friend@example.COM", -1, Verdict::Source::Friend, ""},
        {"friend@example.com.evil.net", ActionKill, Verdict::Source::BlackList, "Contains in BlackList"},
        {"someone@mail.SPAMMER.biz.ru", ActionKill, Verdict::Source::BlackList, "Contains in BlackList"},
        {"devil@example.net", ActionKill, Verdict::Source::BlackList, "Contains in BlackList"},
        {"x@leading.org", ActionKillSendHeader, Verdict::Source::Filter, "\"From\" contains \"@\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        // The sender goes in angle brackets on the From line and is also passed on its own.
        const QString header = QStringLiteral("From: <%1>\r\n").arg(QString::fromUtf8(c.sender));
        const Verdict v = DesktopVerdict(*filterObject, header, QString::fromUtf8(c.sender));
        EXPECT_EQ(v.actionId, c.action);
        EXPECT_EQ(v.source, c.source);
        EXPECT_EQ(v.reason, QString::fromUtf8(c.reason));
    }
    // Only the one classification counted a hit; friends and black list count nothing.
    EXPECT_EQ(hits(tables->expr, expr), 1);
}

TEST_F(VerdictTest, FriendMatchesOnlyTheWholeAddress)
{
    // With the black list empty, only the friends check stands between this sender and the
    // category.
    tables->blackList.clear();
    const QString sender = QStringLiteral("xfriend@example.com");
    const Verdict v = DesktopVerdict(*filterObject, QStringLiteral("From: ") + sender + QStringLiteral("\r\n"), sender);
    EXPECT_EQ(v.source, Verdict::Source::Filter);
}

TEST_F(VerdictTest, BlackListVerdictIgnoresThePreviousClassification)
{
    // A first call that classifies, so the filter object holds ActionKillSendHeader.
    DesktopVerdict(*filterObject, QStringLiteral("From: a@b.cc\r\n"), QStringLiteral("a@b.cc"));
    ASSERT_EQ(filterObject->ActionId(), ActionKillSendHeader);
    // The fourth argument becomes the black-list reason in place of "Contains in BlackList".
    const Verdict v = DesktopVerdict(*filterObject, QStringLiteral("From: a@spammer.biz\r\n"),
                                     QStringLiteral("a@spammer.biz"), QStringLiteral("Schwarze Liste"));
    EXPECT_EQ(v.actionId, ActionKill);
    EXPECT_EQ(v.reason, "Schwarze Liste");
    // The filter object's results are untouched by the list checks.
    EXPECT_EQ(filterObject->ActionId(), ActionKillSendHeader);
}

/*
 * Tests ProxyFilter over tables saved and then reopened as the proxy program, with hits written at
 * exit. AcceptHeader returns true to let a header through and false to drop it. The cases show
 * friends deciding before the black list, and the black list before the categories. Hit counts
 * stay in memory through AcceptHeader calls and reach the expression file only when endRun is
 * called.
 */
#include "FilterFixture.h"
#include "filter/ProxyFilter.h"

#include <QFileInfo>

using namespace filter;

class ProxyFilterTest : public FilterFixture {
protected:
    // The lists and the category are saved, then reopened as the proxy program, so the proxy
    // filters from what the files hold.
    void SetUp() override
    {
        FilterFixture::SetUp();
        tables->friends.append({{QStringLiteral("name"), QStringLiteral("pal@example.com")}});
        tables->blackList.append({{QStringLiteral("name"), QStringLiteral("  Cheap Pills ")}});
        tables->blackList.append({{QStringLiteral("name"), QStringLiteral("SPAMMER.BIZ")}});
        // A blank entry; "nothing catches" is still accepted, so it matches no sender.
        tables->blackList.append({{QStringLiteral("name"), QStringLiteral("   ")}});
        // In the proxy a hit in this category drops the header, although its action is
        // ActionAccept.
        const qint64 acceptCat = addCategory("Accept means drop here", ActionAccept);
        addExpr(acceptCat, Contains, "3", "lottery");
        tables->saveModified();
        // Hits are written only at exit, which the next test relies on.
        reopen(Program::Proxy, WriteMode::AtExit);
        proxyFilter = std::make_unique<ProxyFilter>(*tables, *filterObject);
    }
    std::unique_ptr<ProxyFilter> proxyFilter;
};

TEST_F(ProxyFilterTest, FriendsBlackListAndCategories)
{
    struct Case {
        const char *name;
        const char *from;
        const char *subject;
        bool accepted;
    } cases[] = {
        {"friend beats black list and category", "Cheap Pills <PAL@example.com>", "lottery", true},
        {"black list matches the display name", "Cheap Pills <x@example.org>", "hello", false},
        {"black list compares letter case", "x@spammer.biz", "hello", true},
        {"black list in capitals", "x@SPAMMER.BIZ", "hello", false},
        {"category with action accept drops", "y@example.org", "you won the lottery", false},
        {"nothing catches", "y@example.org", "minutes of the meeting", true},
        {"address twice is no friend", "pal@example.com <pal@example.com>", "lottery", false},
        {"folded From line", "Someone\r\n <pal@example.com>", "lottery", true},
    };
    for (const Case &c : cases) {
        const QString header = QStringLiteral("From: %1\r\nSubject: %2\r\n")
                                   .arg(QString::fromUtf8(c.from), QString::fromUtf8(c.subject));
        // A false return drops the header; the case name is printed when the expectation fails.
        EXPECT_EQ(proxyFilter->AcceptHeader(header), c.accepted) << c.name;
    }
}

TEST_F(ProxyFilterTest, HitsReachTheFilesOnlyWhenWritten)
{
    // The file's time before any proxy hit, compared after two calls to show nothing was written.
    const QDateTime before = QFileInfo(path(ExprFile)).lastModified();
    EXPECT_FALSE(proxyFilter->AcceptHeader(QStringLiteral("From: a@b.cc\r\nSubject: lottery\r\n")));
    EXPECT_TRUE(proxyFilter->AcceptHeader(QStringLiteral("From: a@b.cc\r\nSubject: other\r\n")));
    EXPECT_EQ(QFileInfo(path(ExprFile)).lastModified(), before);

    proxyFilter->endRun();
    table::Table onDisk(QStringLiteral("Expression"), exprFields());
    onDisk.load(path(ExprFile));
    // Row 0 is the only expression added, which the "lottery" header hit once; "other" hits
    // nothing.
    EXPECT_EQ(onDisk.integer(0, QStringLiteral("Hits")), 1);
}

#include "FilterFixture.h"
#include "filter/ProxyFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <chrono>
#include <thread>

using namespace filter;

// The desktop (Immediate) and the proxy (AtExit) share one data folder.
class SharedFilesTest : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp(); // the desktop's tables and filter object
        spamCategory = addCategory("Spam");
        spamExpr = addExpr(spamCategory, Contains, "3", "spam");
        proxyTables = std::make_unique<FilterTables>(dir.path(), Program::Proxy, WriteMode::AtExit);
        proxyTables->open();
        proxyFilterObject = std::make_unique<TFilter>(*proxyTables);
        proxy = std::make_unique<ProxyFilter>(*proxyTables, *proxyFilterObject);
        // File times have a resolution; make the desktop's next write visibly newer.
        QThread::msleep(20);
    }

    qint64 hitsOnDisk(const QString &file, qint64 id)
    {
        table::Table t(file, file == CategoryFile ? categoryFields() : exprFields());
        t.load(path(file));
        const int row = t.rowOfId(id);
        return row < 0 ? -1 : t.integer(row, QStringLiteral("Hits"));
    }

    const QString Spam = QStringLiteral("From: a@b.cc\r\nSubject: spam offer\r\n");
    const QString Eggs = QStringLiteral("From: a@b.cc\r\nSubject: eggs\r\n");
    qint64 spamCategory = 0;
    qint64 spamExpr = 0;
    std::unique_ptr<FilterTables> proxyTables;
    std::unique_ptr<TFilter> proxyFilterObject;
    std::unique_ptr<ProxyFilter> proxy;
};

TEST_F(SharedFilesTest, ProxySeesDesktopEditsBeforeItsNextRun)
{
    EXPECT_TRUE(proxy->AcceptHeader(Eggs));
    const qint64 eggs = addCategory("Eggs");
    addExpr(eggs, Contains, "3", "eggs");

    EXPECT_EQ(proxy->beginRun(), QStringList({"Category", "Expression"}));
    EXPECT_FALSE(proxy->AcceptHeader(Eggs));
}

TEST_F(SharedFilesTest, ProxyHitsAreAddedToTheDesktopsNewerFiles)
{
    // The desktop counts a hit of its own and adds a category while the proxy counts two.
    EXPECT_EQ(filterObject->ClassifyHeader(Spam), ActionKill);
    EXPECT_FALSE(proxy->AcceptHeader(Spam));
    EXPECT_FALSE(proxy->AcceptHeader(Spam));
    const qint64 added = addCategory("Added meanwhile");

    proxy->endRun();
    EXPECT_EQ(hitsOnDisk(CategoryFile, spamCategory), 3);
    EXPECT_EQ(hitsOnDisk(ExprFile, spamExpr), 3);
    EXPECT_EQ(hitsOnDisk(CategoryFile, added), 0);

    // At exit nothing is left to write, and the seeded tables that the desktop wrote stay.
    proxyTables->saveModified();
    EXPECT_EQ(hitsOnDisk(CategoryFile, spamCategory), 3);
    EXPECT_EQ(hitsOnDisk(CategoryFile, added), 0);
}

TEST_F(SharedFilesTest, HitsOfADeletedExpressionAreDropped)
{
    EXPECT_FALSE(proxy->AcceptHeader(Spam));
    tables->expr.removeRow(tables->expr.rowOfId(spamExpr));
    tables->post(tables->expr);

    proxy->endRun();
    EXPECT_EQ(hitsOnDisk(ExprFile, spamExpr), -1);
    EXPECT_EQ(hitsOnDisk(CategoryFile, spamCategory), 1);
}

// A copy of the desktop's tables for a run on another thread (the receive run) counts its
// hits in memory; at the end they go into the files as they are then, whether another
// writer changed them meanwhile or not.
TEST_F(SharedFilesTest, RunCopyAddsItsHitsToTheFilesAsTheyAreThen)
{
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "changed meanwhile" : "unchanged");
        FilterTables copy(dir.path(), Program::Desktop, WriteMode::AtExit);
        copy.copyRowsFrom(*tables);
        TFilter copyFilter(copy);
        const qint64 before = hitsOnDisk(CategoryFile, spamCategory);
        EXPECT_EQ(copyFilter.ClassifyHeader(Spam), ActionKill);
        EXPECT_EQ(copyFilter.ClassifyHeader(Spam), ActionKill);
        // Another writer adds a category with the file's lock, as sorvex-filter does.
        FilterTables other(dir.path(), Program::Desktop, WriteMode::Immediate);
        other.open();
        qint64 added = -1;
        if (changedMeanwhile) {
            other.edit(other.category, [&added](table::Table &rows) {
                added = rows.id(rows.append({{QStringLiteral("NameCategory"), QStringLiteral("Added meanwhile")},
                                             {QStringLiteral("idAction"), ActionKill}}));
            });
        }

        copy.saveHitCounters();
        EXPECT_EQ(hitsOnDisk(CategoryFile, spamCategory), before + 2);
        EXPECT_EQ(hitsOnDisk(ExprFile, spamExpr), before + 2);
        if (changedMeanwhile) {
            EXPECT_EQ(hitsOnDisk(CategoryFile, added), 0);
        }
        // The desktop reads the files again and shows what they hold.
        tables->reloadChanged();
        EXPECT_EQ(hits(tables->category, spamCategory), before + 2);
    }
}

// Hits go only into a file that still holds the table: one removed or replaced by another
// program meanwhile is left as it is, never written over with the rows in memory.
TEST_F(SharedFilesTest, HitsAreNotWrittenOverAFileThatNoLongerHoldsTheTable)
{
    for (const QByteArray &replacement : {QByteArray(), QByteArrayLiteral("not a table")}) {
        SCOPED_TRACE(replacement.isEmpty() ? "removed" : "replaced");
        EXPECT_FALSE(proxy->AcceptHeader(Spam));
        ASSERT_TRUE(QFile::remove(path(CategoryFile)));
        if (!replacement.isEmpty()) {
            QFile file(path(CategoryFile));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(replacement);
        }

        proxy->endRun();
        QFile file(path(CategoryFile));
        EXPECT_EQ(file.exists(), !replacement.isEmpty());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(file.readAll(), replacement);
        }
        EXPECT_FALSE(proxyTables->hasPendingHits());
        // The desktop writes its table again, the proxy reads it for the next round. A file's
        // stamp is its size and modification time to the millisecond: the pause keeps this
        // write from landing in the millisecond of the round's, with the same size.
        QThread::msleep(20);
        tables->post(tables->category);
        proxy->beginRun();
    }
}

TEST_F(SharedFilesTest, WritersWaitForTheOtherProgramsLock)
{
    QLockFile held(path(ExprFile) + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(proxy->AcceptHeader(Spam));

    // The desktop holds the lock for a moment; the proxy's write waits for it.
    std::thread releaser([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.unlock();
    });
    proxy->endRun(); // waits for the lock, then writes
    releaser.join();
    EXPECT_EQ(hitsOnDisk(ExprFile, spamExpr), 1);
}

// A built-in table whose file vanishes or is spoilt while the proxy runs is seeded again
// with the ids the expressions point at, in memory and on disk.
TEST_F(SharedFilesTest, ReseedingWhileRunningKeepsTheBuiltInIds)
{
    struct Case {
        const char *name;
        QString file;
        bool deleted; // otherwise overwritten with something that is not a table
    };
    const Case cases[] = {
        {"Fields.dat deleted", FieldsFile, true},
        {"Rules.dat deleted", RulesFile, true},
        {"Fields.dat spoilt", FieldsFile, false},
        {"Rules.dat spoilt", RulesFile, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deleted) {
            ASSERT_TRUE(QFile::remove(path(c.file)));
        } else {
            QFile file(path(c.file));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("spoilt");
        }
        EXPECT_EQ(proxy->beginRun().size(), 1);

        table::Table &seeded = c.file == FieldsFile ? proxyTables->fields : proxyTables->rules;
        table::Table onDisk(seeded.name(), seeded.fields());
        onDisk.load(path(c.file));
        for (const table::Table *t : {&seeded, &onDisk}) {
            ASSERT_EQ(t->rowCount(), c.file == FieldsFile ? 13 : 11);
            for (int row = 0; row < t->rowCount(); ++row)
                EXPECT_EQ(t->id(row), row + 1);
        }
        EXPECT_FALSE(proxy->AcceptHeader(Spam));
        EXPECT_TRUE(proxy->AcceptHeader(Eggs));
    }
}

// A file the proxy cannot read while it runs leaves it filtering with the rows it had.
TEST_F(SharedFilesTest, UnreadableFileWhileRunningKeepsTheRowsInMemory)
{
    ASSERT_TRUE(QFile::remove(path(RulesFile)));
    ASSERT_TRUE(QDir().mkpath(path(RulesFile)));
    EXPECT_THROW(proxy->beginRun(), table::ReadError);
    EXPECT_EQ(proxyTables->rules.rowCount(), 11);
    EXPECT_FALSE(proxy->AcceptHeader(Spam));
    EXPECT_TRUE(QFileInfo(path(RulesFile)).isDir());
}

/*
 * Tests that the account windows wait out a reader of the users lock without freezing. ReaderRun
 * takes the lock shared on its own thread for a set time, and a test then clicks a button whose
 * action needs that lock. WaitWatch's 20 ms timer counts how often the event loop ran during the
 * wait, and records whether the UsersBusy progress notice was shown and what it said.
 */
#include "UiTestSupport.h"

#include "proxy/ui/AccountForm.h"
#include "proxy/ui/AccountsListForm.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace proxy::uitest {

namespace {

// Stands for the collector's run: holds the users lock for reading on another thread.
class ReaderRun {
public:
    // Returns only once the thread holds the lock, so a click made after construction always meets
    // a held lock. holdMs bounds the hold, and m_stop can end it sooner.
    ReaderRun(std::shared_timed_mutex &lock, int holdMs)
        : m_thread([this, &lock, holdMs] {
              lock.lock_shared();
              QElapsedTimer held;
              held.start();
              // This is set only after lock_shared returns, so the constructor's wait proves the
              // lock is taken.
              m_holding = true;
              while (!m_stop && held.elapsed() < holdMs)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              lock.unlock_shared();
              m_holding = false;
          })
    {
        while (!m_holding)
            std::this_thread::yield();
    }
    ~ReaderRun()
    {
        // This makes a long hold, such as the 5000 ms one, end as soon as the test is done. The
        // join must come before the members die, because the thread captures this.
        m_stop = true;
        m_thread.join();
    }
    bool holding() const { return m_holding; }

private:
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_stop{false};
    // Declared after both atomics so that they are already built when the thread starts and reads
    // them.
    std::thread m_thread;
};

// What the window did while it waited: how often its timers ran and whether the busy
// notice was up.
struct WaitWatch {
    explicit WaitWatch(QWidget *form)
    {
        QObject::connect(&ticker, &QTimer::timeout, [this, form] {
            // The timer fires only while the event loop runs, so ticks measures how responsive the
            // window stayed during the wait.
            ++ticks;
            if (auto *notice = form->findChild<QProgressDialog *>(QStringLiteral("UsersBusy")); notice && notice->isVisible()) {
                noticeShown = true;
                noticeText = notice->labelText();
            }
        });
        ticker.start(20);
    }
    QTimer ticker;
    int ticks = 0;
    bool noticeShown = false;
    QString noticeText;
};

class UsersLockTest : public DataFolderFixture {};

TEST_F(UsersLockTest, EditorOkWaitsForTheRunWhileTheWindowStaysResponsive)
{
    TAccountForm form(*data, std::nullopt, nullptr);
    form.show();
    QTest::keyClicks(child<QLineEdit>(&form, "edtFullName"), QStringLiteral("Ann Lee Smith"));
    ReaderRun run(data->users.lock(), 900);
    WaitWatch watch(&form);
    QElapsedTimer took;
    took.start();

    QTest::mouseClick(child<QPushButton>(&form, "btnOK"), Qt::LeftButton);

    // The click returns only after the reader lets go, about 900 ms after it took the lock. The
    // 700 ms floor leaves slack for the time spent between taking the lock and starting this
    // clock.
    EXPECT_GE(took.elapsed(), 700);
    EXPECT_FALSE(run.holding());
    // a frozen window would have run its timer once, after the wait
    EXPECT_GE(watch.ticks, 5) << "the window froze while it waited";
    EXPECT_TRUE(watch.noticeShown);
    EXPECT_TRUE(watch.noticeText.contains(QStringLiteral("collector"))) << watch.noticeText.toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(savedUsers()->Count(), 1);
}

TEST_F(UsersLockTest, CancellingTheWaitLeavesTheListAndTheEditorAsTheyWere)
{
    TAccountForm form(*data, std::nullopt, nullptr);
    form.show();
    QTest::keyClicks(child<QLineEdit>(&form, "edtFullName"), QStringLiteral("Ann Lee Smith"));
    ReaderRun run(data->users.lock(), 5000);
    // Cancels at 600 ms, well inside the 5000 ms hold, so the lock is still held when the click
    // returns.
    QTimer::singleShot(600, &form, [&form] {
        if (auto *notice = form.findChild<QProgressDialog *>(QStringLiteral("UsersBusy")))
            notice->cancel();
    });

    QTest::mouseClick(child<QPushButton>(&form, "btnOK"), Qt::LeftButton);

    EXPECT_TRUE(run.holding());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // A cancelled wait must neither add the user nor write users.mfd.
    EXPECT_EQ(data->users.Count(), 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("users.mfd"))));
}

TEST_F(UsersLockTest, DeleteInTheAccountsListWaitsForTheRun)
{
    addUser(QStringLiteral("Ann"), QStringLiteral("ann"), path(QStringLiteral("ann")));
    TAccountsListForm list(*data, nullptr);
    list.show();
    auto *lines = child<QListWidget>(&list, "lbAccounts");
    lines->setCurrentRow(0);
    // Delete blocks until this 600 ms hold ends, so when the click returns the reader is gone and
    // the row is removed.
    ReaderRun run(data->users.lock(), 600);

    QTest::mouseClick(child<QPushButton>(&list, "btnDelete"), Qt::LeftButton);

    EXPECT_FALSE(run.holding());
    EXPECT_EQ(data->users.Count(), 0);
    EXPECT_EQ(lines->count(), 0);
}

} // namespace

} // namespace proxy::uitest

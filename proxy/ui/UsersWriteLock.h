#pragma once

#include <QPointer>

#include <shared_mutex>

class QProgressDialog;
class QWidget;

namespace i18n {
class TTranslator;
}

namespace proxy {

// Takes the users list's lock for writing on the GUI thread without freezing it. The
// collector holds the lock for reading for a whole run, which may take minutes, so the lock
// is tried in short slices with the window's events handled in between. Once the wait is
// noticeable a busy notice says that the mail collector is running and offers Cancel.
//
// The lock is released when the object goes, or by release().
class UsersWriteLock {
public:
    // How long one try blocks the GUI thread, and how long events are then handled.
    static constexpr int SliceMs = 50;
    // A wait longer than this shows the busy notice.
    static constexpr int NoticeDelayMs = 300;

    UsersWriteLock(std::shared_timed_mutex &lock, const i18n::TTranslator &translator, QWidget *parent);
    ~UsersWriteLock();
    UsersWriteLock(const UsersWriteLock &) = delete;
    UsersWriteLock &operator=(const UsersWriteLock &) = delete;

    // Waits for the lock; false when the user cancelled the wait.
    bool acquire();
    void release();

private:
    void showNotice();

    std::shared_timed_mutex &m_lock;
    const i18n::TTranslator &m_translator;
    QWidget *m_parent;
    QPointer<QProgressDialog> m_notice;
    bool m_held = false;
};

} // namespace proxy

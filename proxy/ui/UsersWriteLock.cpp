/*
 * Takes a shared_timed_mutex exclusively from the GUI thread in short timed tries, handling events
 * between tries. After a noticeable wait it shows a cancellable busy dialog.
 */
#include "proxy/ui/UsersWriteLock.h"

#include "i18n/Translator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace proxy {

UsersWriteLock::UsersWriteLock(std::shared_timed_mutex &lock, const i18n::TTranslator &translator, QWidget *parent)
    : m_lock(lock), m_translator(translator), m_parent(parent)
{
}

// The notice is deleted here because it is parented to the window and would otherwise outlive this
// object.
UsersWriteLock::~UsersWriteLock()
{
    release();
    delete m_notice;
}

bool UsersWriteLock::acquire()
{
    QElapsedTimer waited;
    waited.start();
    // Each pass blocks for at most SliceMs in try_lock_for and then handles events for up to
    // SliceMs more. With 50 and 300, the notice appears after about three passes.
    while (!m_held) {
        m_held = m_lock.try_lock_for(std::chrono::milliseconds(SliceMs));
        if (m_held)
            break;
        if (!m_notice && waited.elapsed() >= NoticeDelayMs)
            showNotice();
        // Handling events here keeps the window repainting, and it is also how a click on Cancel
        // reaches the progress dialog.
        QCoreApplication::processEvents(QEventLoop::AllEvents, SliceMs);
        // m_notice is a QPointer, so it reads as null instead of dangling if the dialog was
        // deleted during the event handling.
        if (m_notice && m_notice->wasCanceled())
            break;
    }
    // The notice is hidden whether the lock was taken or the wait was cancelled, and it is kept
    // for the destructor to delete.
    if (m_notice)
        m_notice->hide();
    return m_held;
}

void UsersWriteLock::release()
{
    // Unlocking happens only when this object holds the lock, so calling release twice, or after a
    // cancelled acquire, leaves the mutex alone.
    if (m_held)
        m_lock.unlock();
    m_held = false;
}

void UsersWriteLock::showNotice()
{
    m_notice = new QProgressDialog(m_parent);
    m_notice->setObjectName(QStringLiteral("UsersBusy"));
    m_notice->setWindowTitle(m_translator.Translate(QStringLiteral("UsersBusy.Caption"), QStringLiteral("Please wait")));
    m_notice->setLabelText(m_translator.Translate(
        QStringLiteral("UsersBusy.Text"),
        QStringLiteral("The mail collector is running. The change is made as soon as it has finished.")));
    m_notice->setCancelButtonText(m_translator.Translate(QStringLiteral("UsersBusy.Cancel"), QStringLiteral("Cancel")));
    m_notice->setRange(0, 0);
    m_notice->setMinimumDuration(0);
    m_notice->setWindowModality(Qt::WindowModal);
    m_notice->show();
}

} // namespace proxy

#pragma once

#include "platform/ui/BusyPointer.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace i18n {
class TTranslator;
}

namespace desktop {

// The retrieval status window ("Retrieval Status"): the account a receive run is reading
// ("Account information": description, messages, size) and the log of the run's steps, one
// line per step with its status; a failed step's status carries why as its tooltip. Shown
// without blocking the main window, centred on it; "&Close", the Escape key and closing the
// window only hide it. While it is visible the pointer is busy.
class TRetrievalStatusForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int WidthPixels = 440;
    static constexpr int HeightPixels = 400;
    static constexpr int CommandColumnPixels = 300;
    static constexpr int StatusColumnPixels = 50;

    TRetrievalStatusForm(const QString &dataFolder, QWidget *mainWindow);

    // The account values show "N/A" again.
    void clearAccountInformation();
    void setAccountDescription(const QString &description);
    void setAccountCounts(int messages, qint64 size);

    void clearLog();
    // Appends an entry and keeps it in view; entries are numbered from 0 since clearLog.
    void addEntry(const QString &text);
    // The status of an entry, with why it failed (empty when it did not); an entry number
    // the log does not have is ignored.
    void setEntryStatus(int entry, const QString &status, const QString &detail);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void retranslate();
    QString notAvailable() const;
    void scrollToNewest();

    i18n::TTranslator *m_translator;
    QLabel *m_description;
    QLabel *m_messages;
    QLabel *m_size;
    bool m_accountShown = false;
    QTreeWidget *m_log;
    ui::BusyPointer m_busy;
};

} // namespace desktop

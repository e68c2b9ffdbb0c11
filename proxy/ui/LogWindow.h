#pragma once

#include <QWidget>

#include <memory>

class LogFileTail;
class QAction;
class QListWidget;
class QMenu;
class QTimer;

namespace i18n {
class TTranslator;
}

namespace proxy {

// The log window: opens with the latest MaxLines records of the log already shown, then
// follows log.txt and Index.dat once a second, across the logger's rotations. The list
// keeps the latest lines (a line beyond MaxLines pushes the oldest one out) and selects the
// newest; error lines are marked (red, error icon), warnings too (their own colour and
// icon). With "Auto update" off the records are read and dropped, never shown later.
// Reads only: takes no lock of the logger.
class TfrmLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 1000;
    // The list holds at most one line more than this: the oldest goes only when it is over.
    static constexpr int MaxLines = 500;

    TfrmLog(const QString &dataFolder, QWidget *parent);
    ~TfrmLog() override;

    bool autoUpdate() const;
    // One timer tick: takes the records written since the last one.
    void timerTick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openLogFiles();
    void addLines(const QStringList &records);
    void addLine(const QString &record);
    void retranslate();

    QString m_dataFolder;
    i18n::TTranslator *m_translator;
    QListWidget *m_list;
    QMenu *m_popup;
    QAction *m_clear;
    QAction *m_autoUpdate;
    QTimer *m_timer;
    std::unique_ptr<LogFileTail> m_tail;
};

// The text of a log record as the window shows it: blanks and control characters at both
// ends removed.
QString trimmedLogLine(const QString &record);

} // namespace proxy

/*
 * Shows the proxy log as a list. The constructor builds the list, its popup menu and a stopped
 * timer. The first show opens a LogFileTail, and from then on each tick takes the tail's new
 * records. addLines and addLine trim each record with trimmedLogLine, mark it by logRecordKind and
 * cap the list's length. Language changes retitle both the window and the frame that holds it.
 */
#include "proxy/ui/LogWindow.h"

#include "i18n/Translator.h"
#include "proxy/LogFileTail.h"
#include "proxy/LogRecord.h"

#include <QAction>
#include <QColor>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace proxy {

namespace {

// True for space and everything below it (tab, CR, LF, NUL) and for any other character of the
// control category.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= u' ' || c.category() == QChar::Other_Control;
}

// Foreground colours for error and warning lines; other lines keep the list's default colour.
const QColor ErrorColor(176, 0, 32);
const QColor WarningColor(138, 90, 0);

} // namespace

// Trims blanks and controls at both ends only, e.g. "\t Error x\r\n" gives "Error x" with its
// inner blank kept. An all-blank record gives an empty string.
QString trimmedLogLine(const QString &record)
{
    qsizetype begin = 0;
    qsizetype end = record.size();
    while (begin < end && isBlankOrControl(record.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(record.at(end - 1)))
        --end;
    return record.mid(begin, end - begin);
}

TfrmLog::TfrmLog(const QString &dataFolder, QWidget *parent)
    : QWidget(parent), m_dataFolder(dataFolder), m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Log"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbLog"));
    // whole records, with a horizontal scroll bar when they are wider than the window
    m_list->setTextElideMode(Qt::ElideNone);
    // The context menu is popped up by hand so it opens at the click point in the list's viewport.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmLog"));
    m_clear = m_popup->addAction(QStringLiteral("Clear window"));
    m_clear->setObjectName(QStringLiteral("actClearWindow"));
    m_autoUpdate = m_popup->addAction(QStringLiteral("Auto update"));
    m_autoUpdate->setObjectName(QStringLiteral("actAutoUpdate"));
    m_autoUpdate->setCheckable(true);
    m_autoUpdate->setChecked(true);
    // "Clear window" empties only the list. The tail keeps its position, so cleared records do not
    // come back.
    connect(m_clear, &QAction::triggered, m_list, &QListWidget::clear);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_timer = new QTimer(this);
    m_timer->setInterval(TimerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmLog::timerTick);
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TfrmLog::retranslate);
    m_translator->formLoaded();
}

TfrmLog::~TfrmLog() = default;

bool TfrmLog::autoUpdate() const
{
    return m_autoUpdate->isChecked();
}

void TfrmLog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tail is opened on the first show only. Later shows keep the same tail and its read
    // position, and hiding does not stop the timer.
    if (!m_tail)
        openLogFiles();
}

// The latest lines are shown at once, so that what led to an error is there to read.
void TfrmLog::openLogFiles()
{
    m_tail = std::make_unique<LogFileTail>(m_dataFolder, MaxLines);
    // Each new tail starts with Auto update on, so the initial records are always shown.
    m_autoUpdate->setChecked(true);
    addLines(m_tail->takeNewRecords());
    m_timer->start();
}

void TfrmLog::timerTick()
{
    // timerTick is public and can run before the first show; without a tail there is nothing to
    // read.
    if (!m_tail)
        return;
    // Records are taken even with Auto update off, so those records are consumed and dropped.
    const QStringList records = m_tail->takeNewRecords();
    if (autoUpdate())
        addLines(records);
}

void TfrmLog::addLines(const QStringList &records)
{
    // An idle tick adds nothing, so the user's own selection is not moved back to the last row.
    if (records.isEmpty())
        return;
    for (const QString &record : records)
        addLine(record);
    m_list->setCurrentRow(m_list->count() - 1);
}

void TfrmLog::addLine(const QString &record)
{
    // The count is checked before adding, so the list peaks at MaxLines + 1. At 501 lines the
    // oldest is deleted and the new one makes 501 again. takeItem hands the item over, hence the
    // delete.
    if (m_list->count() > MaxLines)
        delete m_list->takeItem(0);
    auto *line = new QListWidgetItem(trimmedLogLine(record), m_list);
    // The kind is read from the untrimmed record. A record of no kind, or of any other kind, keeps
    // the default look.
    const std::optional<LogKind> kind = logRecordKind(record);
    if (kind == LogKind::Error) {
        line->setForeground(ErrorColor);
        line->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
    } else if (kind == LogKind::Warning) {
        line->setForeground(WarningColor);
        line->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
}

// The window sits inside the main window, where the caption walk does not reach its title.
void TfrmLog::retranslate()
{
    // The current title serves as the default text when the key has no translation.
    const QString title = m_translator->Translate(QStringLiteral("frmLog.Caption"), windowTitle());
    setWindowTitle(title);
    if (QWidget *frame = parentWidget())
        frame->setWindowTitle(title);
}

} // namespace proxy

#include "proxy/ui/LogWindow.h"

#include "i18n/Translator.h"
#include "proxy/LogTail.h"
#include "proxy/Logger.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace proxy {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= u' ' || c.category() == QChar::Other_Control;
}

// The logger creates both files at its start; a window opened on a data folder whose
// logger could not write still needs files to follow.
void openForReading(QFile &file, const QString &path)
{
    file.setFileName(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.close();
    file.open(QIODevice::ReadOnly);
}

} // namespace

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
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmLog"));
    m_clear = m_popup->addAction(QStringLiteral("Clear window"));
    m_clear->setObjectName(QStringLiteral("actClearWindow"));
    m_autoUpdate = m_popup->addAction(QStringLiteral("Auto update"));
    m_autoUpdate->setObjectName(QStringLiteral("actAutoUpdate"));
    m_autoUpdate->setCheckable(true);
    m_autoUpdate->setChecked(true);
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
    if (!m_tail)
        openLogFiles();
}

void TfrmLog::openLogFiles()
{
    openForReading(m_log, TLogger::logFilePath(m_dataFolder));
    openForReading(m_index, TLogger::indexFilePath(m_dataFolder));
    m_tail = std::make_unique<LogTail>(&m_log, &m_index);
    m_autoUpdate->setChecked(true);
    m_timer->start();
}

void TfrmLog::timerTick()
{
    if (!m_tail)
        return;
    const QStringList records = m_tail->takeNewRecords();
    if (records.isEmpty() || !autoUpdate())
        return;
    for (const QString &record : records)
        addLine(record);
    m_list->setCurrentRow(m_list->count() - 1);
}

void TfrmLog::addLine(const QString &record)
{
    if (m_list->count() > MaxLines)
        delete m_list->takeItem(0);
    m_list->addItem(trimmedLogLine(record));
}

// The window sits inside the main window, where the caption walk does not reach its title.
void TfrmLog::retranslate()
{
    const QString title = m_translator->Translate(QStringLiteral("frmLog.Caption"), windowTitle());
    setWindowTitle(title);
    if (QWidget *frame = parentWidget())
        frame->setWindowTitle(title);
}

} // namespace proxy

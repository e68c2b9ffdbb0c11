/*
 * Builds the list view shared by the friends and black-list views and carries every user change to
 * the list through the data module. Grid edits pass through NameListModel, whose posting callback
 * calls TDM::postName; a refused edit comes back as the rejected signal, which shows the message
 * and reopens the editor. Add, paste and import first settle any open editing, and Remove first
 * cancels editing of the current row. The enabling of Remove follows the list's insert, remove and
 * reset signals and setViewActionsEnabled.
 */
#include "desktop/ui/NameListFrame.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/GridRows.h"
#include "desktop/ui/NameListGrid.h"
#include "desktop/ui/ViewParts.h"
#include "i18n/Translator.h"
#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace desktop {

namespace {

const QSize ButtonSize(85, 25);
constexpr int ButtonRowMarginPx = 3;
constexpr int ButtonSpacingPx = 4;

// The lines of a file to import, or the reason it cannot be read.
struct ReadLines {
    QStringList lines;
    QString error;
};

// The file is one the user chose: a link is followed.
ReadLines readImportFile(const QString &path)
{
    // Reading is capped at ImportFileMaxBytes; a missing file gets its own text, and any other
    // failure passes the reader's reason on.
    const os::WholeFile file = os::readWholeFile(path, ImportFileMaxBytes, os::Links::Follow);
    if (file.status == os::WholeFile::Status::Missing)
        return {{}, QStringLiteral("the file does not exist")};
    if (!file.read())
        return {{}, file.reason};
    return {importLines(file.bytes), {}};
}

} // namespace

NameListFrame::NameListFrame(const QString &name, TDM &dm, table::Table &list, const QString &gridName,
                             NameListActions actions, MenuOrder order, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_list(list), m_actions(std::move(actions))
{
    setObjectName(name);
    // Each view has its own translator, parented to the view and read from the data module's data
    // directory.
    m_translator = new i18n::TTranslator(dm.dataDir(), this);
    // Every name typed in the grid reaches the list through this callback; m_dm and m_list are
    // bound before the body runs, so the lambda can use them.
    m_model = new NameListModel(list, [this](qint64 id, const QString &text) {
        return m_dm.postName(m_list, id, text);
    });
    // The grid reparents the model to itself, so the model is deleted with the grid.
    m_grid = new NameListGrid(m_model, this);
    m_grid->setObjectName(gridName);

    m_copy = newAction("Copy", QStringLiteral("Copy"));
    m_paste = newAction("Past", QStringLiteral("Past"));
    m_selectAll = newAction("SelectAll", QStringLiteral("Select All"));
    m_import = newAction("Import", QStringLiteral("Import"));
    m_export = newAction("Export", QStringLiteral("Export"));
    // the keys work while the grid has the focus, not while a name is typed
    for (auto [action, keys] : {std::pair{m_copy, QKeySequence::Copy}, {m_paste, QKeySequence::Paste},
                                {m_selectAll, QKeySequence::SelectAll}}) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // The actions are added to the grid rather than the frame, because a widget shortcut fires
        // only from the widget that holds it.
        m_grid->addAction(action);
    }
    // layOut needs the actions made above, since it puts them into the menu and buttons.
    layOut(order);

    connect(m_copy, &QAction::triggered, this, [this] { ExportGridRows(false); });
    connect(m_paste, &QAction::triggered, this, [this] { ImportGridRows(false); });
    connect(m_selectAll, &QAction::triggered, m_grid, &QAbstractItemView::selectAll);
    connect(m_import, &QAction::triggered, this, [this] { ImportGridRows(true); });
    connect(m_export, &QAction::triggered, this, [this] { ExportGridRows(true); });
    connect(m_actions.add, &QAction::triggered, this, &NameListFrame::appendRow);
    connect(m_actions.remove, &QAction::triggered, this, &NameListFrame::removeCurrentRow);
    // Del goes through the Remove action, so it follows the same enabling rule as the button and
    // the menu entry.
    connect(m_grid, &NameListGrid::removeKeyReleased, this, [this] {
        if (m_actions.remove->isEnabled())
            m_actions.remove->trigger();
    });
    // the editor has closed: the message, then the row in editing again
    connect(m_model, &NameListModel::rejected, this, [this](const NameRejection &rejection) {
        showRejection(rejection);
        m_grid->editEditingRow();
    });
    // Any change in row count, or a full reload, reruns the rule, because Remove needs a non-empty
    // list.
    for (auto signal : {&table::Table::rowInserted, &table::Table::rowRemoved})
        connect(&list, signal, this, &NameListFrame::updateActions);
    connect(&list, &table::Table::reset, this, &NameListFrame::updateActions);

    updateActions();
    m_translator->formLoaded();
}

void NameListFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    try {
        // Picks up list files changed by other programs before the list is seen; a failure shows
        // an error, but the view is still shown.
        m_dm.filterTables().reloadChanged();
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    }
}

QAction *NameListFrame::newAction(const char *name, const QString &caption)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

void NameListFrame::layOut(MenuOrder order)
{
    // The two orders differ only in the last two entries; nullptr entries stand between groups.
    QList<QAction *> menu{m_copy, m_paste, nullptr, m_selectAll, nullptr, m_actions.remove, nullptr};
    if (order == MenuOrder::ImportBeforeExport)
        menu << m_import << m_export;
    else
        menu << m_export << m_import;
    showOnRightClick(m_grid, popupMenu(this, menu));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, ButtonRowMarginPx, 0, ButtonRowMarginPx);
    buttons->setSpacing(ButtonSpacingPx);
    for (QAction *action : {m_actions.add, m_actions.remove})
        buttons->addWidget(new ActionButton(action, ButtonSize, this));
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
}

void NameListFrame::setViewActionsEnabled(bool on)
{
    m_viewActionsOn = on;
    updateActions();
}

void NameListFrame::updateActions()
{
    // A missing isIdle counts as idle; after setViewActionsEnabled(false), Remove stays off
    // whatever the list holds.
    const bool idle = m_viewActionsOn && (!m_actions.isIdle || m_actions.isIdle());
    m_actions.remove->setEnabled(idle && !m_list.isEmpty());
}

bool NameListFrame::settleEditing()
{
    m_grid->finishEditing();
    // The editor's text is committed before the editor closes, so postEditing sees what was typed.
    return m_model->postEditing();
}

void NameListFrame::appendRow()
{
    if (!settleEditing())
        return;
    // The empty row takes TDM::NewRow as its id and opens in the grid's editor at once.
    m_model->startEditing(TDM::NewRow, QString(), false);
    m_grid->setFocus();
    m_grid->editEditingRow();
}

void NameListFrame::removeCurrentRow()
{
    const qint64 id = m_grid->currentId();
    // If the current row is the one being edited, its editor closes without committing; a row
    // never stored, with an id of at most TDM::NewRow, then has nothing to remove.
    if (m_model->editingRow() >= 0 && m_model->editingRow() == m_grid->currentIndex().row()) {
        m_grid->dropEditor();
        m_model->cancelEditing();
    }
    if (id <= TDM::NewRow)
        return;
    try {
        m_dm.removeName(m_list, id);
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    }
}

void NameListFrame::ExportGridRows(bool toFile)
{
    QStringList lines;
    // markedTableRows are sorted and exclude model rows past the table's rows; every field of a
    // row goes into one line.
    for (const int row : m_grid->markedTableRows()) {
        QStringList texts;
        for (const table::Field &field : m_list.fields())
            texts.append(m_list.text(row, field.name));
        lines.append(gridRowLine(texts));
    }
    if (!toFile) {
        ui::clipboard().setText(gridRowsText(lines));
        return;
    }
    // A cancelled save dialog gives no path, and nothing is written.
    const std::optional<QString> path = ui::dialogs().saveFileName(this, m_export->iconText(), QString(), fileFilter());
    if (!path)
        return;
    QString error;
    if (!os::writeFileDurably(*path, gridRowsFile(lines), &error))
        showError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(*path), error));
}

void NameListFrame::ImportGridRows(bool fromFile)
{
    QStringList lines;
    if (fromFile) {
        const std::optional<QString> path =
            ui::dialogs().openFileName(this, m_import->iconText(), QString(), fileFilter());
        if (!path)
            return;
        const ReadLines read = readImportFile(*path);
        if (!read.error.isEmpty()) {
            showError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(*path), read.error));
            return;
        }
        lines = read.lines;
    } else {
        lines = importLines(ui::clipboard().text());
    }
    // Nothing is appended from an empty source, or while a refused row stays in editing.
    if (lines.isEmpty() || !settleEditing())
        return;
    QStringList names;
    for (const QString &line : std::as_const(lines))
        names.append(importedName(line));
    qsizetype stored = 0;
    std::optional<Refusal> refusal;
    try {
        // Example: names a, b, "", c give stored 2 and a refusal; names[2], the blank one, goes
        // into editing below, and c is not read in.
        refusal = m_dm.appendNames(m_list, names, stored);
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
        return;
    }
    if (!refusal)
        return;
    // the blank line's row stays in editing; the lines after it are not read into the list
    m_model->startEditing(TDM::NewRow, names[stored], true);
    showRejection({refusal, {}});
    m_grid->setFocus();
    m_grid->editEditingRow();
}

void NameListFrame::showRejection(const NameRejection &rejection)
{
    // Without a refusal, the rejection carries an error text, which is shown as a plain error box.
    if (!rejection.refusal) {
        showError(rejection.error);
        return;
    }
    // keys listed in languages/generated-keys.txt: "FriendsFrame.EmptyQuestion", "BlackListFrame.EmptyQuestion"
    const QString text = m_translator->Translate(rejection.refusal->key, rejection.refusal->text);
    // A refusal shows as a question box with an empty caption and only Ok.
    ui::dialogs().message(this, QString(), text, ui::MessageIcon::Question, ui::MessageButtons::Ok);
}

void NameListFrame::showError(const QString &text)
{
    ui::dialogs().message(this, m_translator->Translate(QStringLiteral("Error"), QStringLiteral("Error")), text,
                          ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

QString NameListFrame::fileFilter() const
{
    // The whole filter is translatable; its ";;" separates the two choices in the file dialogs.
    return m_translator->Translate(QStringLiteral("TextFileFilter"), QStringLiteral("Text files (*.txt);;All files (*)"));
}

} // namespace desktop

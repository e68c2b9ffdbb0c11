#pragma once

#include <QWidget>

#include <functional>

class QAction;

namespace i18n {
class TTranslator;
}

namespace table {
class Table;
}

namespace desktop {

class NameListGrid;
class NameListModel;
struct NameRejection;
class TDM;

// The data module's actions a list view shows and runs: "Add" appends an empty row to type
// into, "Remove" deletes the current row. The caller makes them and enables "Add"; the view
// enables "Remove" by the list's rows.
struct NameListActions {
    QAction *add = nullptr;
    QAction *remove = nullptr;
    std::function<bool()> isIdle; // no receive run is going
};

// What the friends and black-list views share: the grid over their list with names edited
// in place, the "Add" and "Remove" buttons, the popup menu (copy, paste, select all, remove,
// import, export) and the Del key. Every change goes to the list's file through the data
// module (TDM::postName, appendNames, removeName), under the file's lock.
class NameListFrame : public QWidget {
    Q_OBJECT
public:
    // Where "Import" stands in the popup menu: the two views differ.
    enum class MenuOrder { ImportBeforeExport, ExportBeforeImport };

    NameListGrid *grid() const { return m_grid; }
    // The data module's EnableActions for this view's actions; the enabling rule then runs
    // again, so "Remove" stays off while the list has no rows or a receive run goes.
    void setViewActionsEnabled(bool on);
    // The enabling rule of "Remove".
    void updateActions();

    // The marked rows as text lines, in table order: to the clipboard, or to a text file the
    // user chooses.
    void ExportGridRows(bool toFile);
    // Text lines from the clipboard, or from a text file the user chooses, appended as rows;
    // a blank line stops the import there and stays in editing.
    void ImportGridRows(bool fromFile);

protected:
    // Shown: the list as the other programs left it.
    void showEvent(QShowEvent *event) override;

    // A view named `name` (the translator's owner) with the grid `gridName` over the list.
    NameListFrame(const QString &name, TDM &dm, table::Table &list, const QString &gridName, NameListActions actions,
                  MenuOrder order, QWidget *parent);

private:
    QAction *newAction(const char *name, const QString &caption);
    void layOut(MenuOrder order);
    void appendRow();
    void removeCurrentRow();
    // Posts what is being typed; false while a refused row stays in editing.
    bool settleEditing();
    void showRejection(const NameRejection &rejection);
    void showError(const QString &text);
    QString fileFilter() const;

    TDM &m_dm;
    table::Table &m_list;
    NameListActions m_actions;
    i18n::TTranslator *m_translator;
    NameListModel *m_model;
    NameListGrid *m_grid;
    QAction *m_copy;
    QAction *m_paste;
    QAction *m_selectAll;
    QAction *m_import;
    QAction *m_export;
    bool m_viewActionsOn = true;
};

} // namespace desktop

#pragma once

#include "desktop/mail/DataModule.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <optional>

namespace table {
class Table;
}

namespace desktop {

// What a refused or failed post of an edited name leaves for the user to read: the data
// module's refusal of a blank name, or the text of an error.
struct NameRejection {
    std::optional<Refusal> refusal;
    QString error;
};

// The rows of a friends or black-list table in table order, with the one column "Name"
// edited in place, and the row in editing: a new row (after the table's rows) or a table
// row whose typed name has not been stored yet. Editing a name posts it through the poster
// once the editor has closed; a refused post keeps the row in editing with the text typed.
class NameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Stores a name: TDM::NewRow appends, another id changes that row. Returns the data
    // module's refusal; throws what the post throws.
    using Poster = std::function<std::optional<Refusal>(qint64 id, const QString &name)>;

    // The table outlives the model.
    NameListModel(table::Table &list, Poster post, QObject *parent = nullptr);

    table::Table &list() const { return m_list; }
    // The id of a row: TDM::NewRow for the new row, -1 out of range.
    qint64 idAt(int row) const;
    int rowOfId(qint64 id) const;

    // The row in editing: starts one (a new row, or a table row by id) with its text.
    // `modified` tells whether the text is the user's (or an import's); an untouched new
    // row goes away when it is left, as an empty row typed nothing into.
    void startEditing(qint64 id, const QString &text, bool modified);
    void cancelEditing();
    // Posts the row in editing: true when it was stored or held nothing to store; false when
    // the post was refused or failed (rejected() tells) and the row stays in editing.
    bool postEditing();
    // The row in editing; -1 for none.
    int editingRow() const;
    // The row the indicator column points at (the current row).
    void setIndicatedRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // An edit makes its row the row in editing and posts it next (see above).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A post of an edited name was refused or failed; the row stays in editing.
    void rejected(const NameRejection &rejection);

private:
    struct Editing {
        qint64 id;
        QString text;
        bool modified;
    };

    void setEditing(std::optional<Editing> editing);
    void onListReset();

    table::Table &m_list;
    Poster m_post;
    int m_nameField;
    QString m_title;
    std::optional<Editing> m_editing;
    int m_indicatedRow = -1;
};

// The grid of a friends or black-list view: the indicator column, the "Name" column edited
// in place, several rows marked at once (the marks stay visible when the grid loses the
// focus). Marks and the current row are kept by id while the table is read again (every
// post reads the file again). A refused edit opens the editor again on its row.
class NameListGrid : public QTableView {
    Q_OBJECT
public:
    NameListGrid(NameListModel *model, QWidget *parent = nullptr);

    NameListModel *listModel() const { return m_model; }
    // The table rows marked, in table order.
    QList<int> markedTableRows() const;
    // The id of the current row: TDM::NewRow on the new row, -1 for none.
    qint64 currentId() const;
    // Ends an open editor as leaving the cell would: its text is posted.
    void finishEditing();
    // Ends an open editor without posting its text.
    void dropEditor();
    // Makes the row in editing current and opens its editor.
    void editEditingRow();

Q_SIGNALS:
    // The Del key was released outside an editor.
    void removeKeyReleased();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void rememberMarks();
    void restoreMarks();

    NameListModel *m_model;
    QList<qint64> m_markedIds;
    qint64 m_currentId = -1;
};

} // namespace desktop

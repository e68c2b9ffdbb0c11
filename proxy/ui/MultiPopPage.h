#pragma once

#include "proxy/ui/EntrySecurityFields.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace i18n {
class TTranslator;
}

namespace proxy {

// One row of the MultiPOP list, as its columns show it.
struct MultiPopRow {
    QString server;
    QString login;
    QString password;
    bool enabled = true;
    QString connection;
    int port = 110;
    // Kept with the row (not in a column): how the entry connects and logs in.
    EntryConnection settings;
    bool operator==(const MultiPopRow &) const = default;
};

// The account editor's tab "MultiPOP": the list of a user's remote entries and the fields
// to add, change and remove them. The list keeps the entries as texts in six columns
// (Server, Login, Password and Port hidden, Enabled as "True"/"False", Connection).
class TMultiPopPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultPort = 110;

    TMultiPopPage(QWidget *parent, const i18n::TTranslator &translator, const QString &dataFolder);

    // The names the "Connection" list offers, in the connection list's order; the first
    // one is selected.
    void setConnections(const QStringList &names);
    void setRows(const QList<MultiPopRow> &rows);
    QList<MultiPopRow> rows() const;

    // The column titles and the fields' choices, which the caption walk does not reach under
    // these keys.
    void translateColumns(const i18n::TTranslator &translator);
    TEntrySecurityFields *securityFields() const { return m_securityFields; }

    // The buttons' work: "Add" takes the first connection of the list, "Apply" the selected one.
    void btnAddClick();
    void btnApplyClick();
    void btnRemoveClick();

private:
    QWidget *buildFields(const i18n::TTranslator &translator, const QString &dataFolder);
    void takeFingerprint();
    QTreeWidgetItem *appendRow(const MultiPopRow &row);
    static void writeRow(QTreeWidgetItem *item, const MultiPopRow &row);
    MultiPopRow rowFromFields(const QString &connection) const;
    void showRow(QTreeWidgetItem *item);
    void updateButtons();

    QTreeWidget *m_list;
    QLineEdit *m_server;
    QSpinBox *m_port;
    QLineEdit *m_login;
    QLineEdit *m_password;
    QComboBox *m_connection;
    QCheckBox *m_enabled;
    TEntrySecurityFields *m_securityFields;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_apply;
};

} // namespace proxy

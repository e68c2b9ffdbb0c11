#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

namespace i18n {
class TTranslator;
}

namespace proxy {

class ProxyData;

// The list of local users, one line "FullName ( MailBoxName )" each, in list order. OK or a
// double click chooses the selected user for the account editor, New asks for a new one,
// Delete removes the selected user at once (its message folder stays on disk) and saves
// users.mfd.
class TAccountsListForm : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, Edit, New };

    TAccountsListForm(ProxyData &data, QWidget *parent);

    Choice choice() const { return m_choice; }
    // The MailBoxName of the user chosen for editing.
    QString chosenMailBox() const { return m_chosenMailBox; }

    // The buttons' work, also reached by tests.
    void btnOKClick();
    void btnNewClick();
    void btnDeleteClick();

private:
    void fillList();

    ProxyData &m_data;
    i18n::TTranslator *m_translator;
    QListWidget *m_list;
    Choice m_choice = Choice::None;
    QString m_chosenMailBox;
};

} // namespace proxy

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;

namespace i18n {
class TTranslator;
}

namespace table {
class TableModel;
}

namespace desktop {

class AccountEditing;
class AccountSecurityFields;
class DataModuleActions;
class TDM;

// The settings dialog's page "Accounts": the description, the list of the current
// identity's accounts, "Add", "Delete", "Test", the protocol pages "POP3" and "AOL" with the
// account's servers and login (on "POP3" also their security, pinned certificates and the
// login method: AccountSecurityFields), "Apply" and "Close". What is typed waits in the data module's
// AccountEditing until "Apply" (or the closing of the dialog) posts it; until then its field
// shows in bold, so that what the closing stores is no surprise. The password fields
// show twelve asterisks and hand on only what the user types.
//
// The protocol page changes only while the account is blank (AccountEditing::isBlank); the
// page chosen gives the account its kind. Choosing an account shows the page of its kind
// (an IMAP account keeps the page and its kind); a new account takes the kind of the page
// shown.
class SettingsAccountsPage : public QWidget {
    Q_OBJECT
public:
    enum ProtocolPage { Pop3Page, WebMailPage };
    static constexpr const char *Asterisks = "************";

    SettingsAccountsPage(TDM &dm, DataModuleActions &actions, const i18n::TTranslator &translator,
                         QWidget *parent = nullptr);

    // The dialog is shown: the account shown stays when it still exists, or the identity's
    // first account is shown, each with the protocol page of its kind.
    void prepare();
    ProtocolPage protocolPage() const;
    QPushButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        QLineEdit *edit;
        QString field;
    };

    QWidget *buildPop3Page();
    QWidget *buildWebMailPage();
    QLineEdit *boundEdit(QWidget *page, const char *name, const QString &field, bool port = false);
    QLineEdit *passwordEdit(QWidget *page, const char *name);
    void editingChanged();
    void markWaitingFields();
    void showAccountFields();
    void showProtocolPageOf(const QString &proto);
    void protocolPageChosen(int index);
    void accountChosen(int modelRow);
    void selectShownAccount();
    void showSmtpInfo();

    TDM &m_dm;
    DataModuleActions &m_actions;
    AccountEditing &m_editing;
    const i18n::TTranslator &m_translator;
    table::TableModel *m_model;
    QListView *m_list;
    QLineEdit *m_description;
    QTabWidget *m_protocols;
    QLineEdit *m_pop3Host = nullptr;
    QLineEdit *m_pop3Smtp = nullptr;
    AccountSecurityFields *m_securityFields = nullptr;
    QList<Binding> m_bindings;
    QList<QLineEdit *> m_passwords;
    QPushButton *m_close;
    qint64 m_shownAccount;
    int m_shownPage = Pop3Page;
    bool m_followingAccount = false; // the page changes for the account chosen, not by the user
};

} // namespace desktop

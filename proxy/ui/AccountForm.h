#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace i18n {
class TTranslator;
}

namespace proxy {

class ProxyData;
class TLocalUser;
class TMultiPopPage;
struct MultiPopRow;

// The account editor: one local user with its mailbox and its MultiPOP entries. In new mode
// (no mailbox name given) the full name proposes the mailbox name and its message folder;
// in edit mode the mailbox name is fixed. OK checks the entries, changes the users list
// under its lock for writing and saves users.mfd.
class TAccountForm : public QDialog {
    Q_OBJECT
public:
    // editedMailBox: the MailBoxName of the user to edit; nothing for a new user.
    TAccountForm(ProxyData &data, const std::optional<QString> &editedMailBox, QWidget *parent);

    bool isNewMode() const { return !m_editedMailBox; }

    // The buttons' work, also reached by tests.
    void btnOKClick();
    void btnSetPasswordClick();
    void btnBrowseClick();

private:
    QWidget *buildAccountPage();
    QWidget *buildMailBoxPage();
    void loadUser(const TLocalUser &user);
    void proposeMailBox(const QString &fullName);
    void trimMessageDir();
    // The checks of OK in their order; false after showing what is wrong.
    bool checkEntries();
    void refuse(const QString &text);
    QString passwordUnreadableText() const;
    void storeUser(TLocalUser &user, const QList<MultiPopRow> &rows) const;
    bool changeUsersList(const QList<MultiPopRow> &rows);

    ProxyData &m_data;
    std::optional<QString> m_editedMailBox;
    // Set by "Set password"; an edited user keeps its stored password without it.
    std::optional<QString> m_newPassword;
    // The edited user's password as loaded; nothing when it could not be read.
    std::optional<QString> m_loadedPassword;
    i18n::TTranslator *m_translator;
    QLabel *m_passwordUnreadable;
    QTabWidget *m_pages;
    QLineEdit *m_fullName;
    QLineEdit *m_mailBox;
    QLineEdit *m_messageDir;
    QSpinBox *m_sizeLimit;
    TMultiPopPage *m_multiPop;
};

} // namespace proxy

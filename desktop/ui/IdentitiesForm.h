#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace i18n {
class TTranslator;
}

namespace desktop {

class TDM;
class TPasswordDlg;

// "Choose your identity": picks an identity and takes its password. Accepted, identity() is
// the chosen one and its password was typed (or an identity was just created with "New
// identity"); cancelled with "Exit", Esc, or the fourth wrong password in one showing, after
// three answered with a message. Passwords are checked by the data module against the stored
// hash. The dialog never changes the logged-in identity: its caller does.
class TIdentitiesForm : public QDialog {
    Q_OBJECT
public:
    // Wrong passwords answered with a message before the next one cancels the dialog.
    static constexpr int AnsweredFailures = 3;

    // newIdentity, the program's new-identity dialog, outlives this one.
    TIdentitiesForm(TDM &dm, TPasswordDlg &newIdentity, QWidget *parent);

    // The chosen identity's id; -1 when none is chosen.
    qint64 identity() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillIdentities();
    void identityChanged();
    void btnContinueClick();
    void btnNewIdentityClick();
    void retranslate();

    TDM &m_dm;
    TPasswordDlg &m_newIdentity;
    i18n::TTranslator *m_translator;
    QPlainTextEdit *m_info;
    QComboBox *m_identities;
    QLineEdit *m_password;
    QPushButton *m_continue;
    int m_failures = 0; // wrong passwords in this showing
};

} // namespace desktop

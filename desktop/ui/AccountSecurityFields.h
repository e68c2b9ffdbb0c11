#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QFormLayout;
class QPushButton;
class QWidget;

namespace i18n {
class TTranslator;
}

namespace oauth {
class AuthorizationFlow;
struct TokenSet;
}

namespace desktop {

class AccountEditing;
class FingerprintField;

// The connection rows of the settings dialog's page "POP3": "Security" (Automatic, None,
// STARTTLS, TLS) and "Certificate" (the pinned SHA-256 in its colon form, read-only, with
// "Forget") for the mailbox server and the same for the SMTP server; "Sign in with"
// (Password or OAuth2 with its provider) and "Sign in..." for OAuth2, which runs the
// browser sign-in without blocking the dialog and stores the tokens in the data folder.
// A choice waits in AccountEditing like a typed field. A certificate is pinned here only by
// trusting it after a refused "Test".
//
// Used on the GUI thread.
class AccountSecurityFields : public QObject {
    Q_OBJECT
public:
    AccountSecurityFields(AccountEditing &editing, const QString &dataFolder, const i18n::TTranslator &translator,
                          QWidget *page, QFormLayout *fields);
    ~AccountSecurityFields() override;

    // Shows the values of the account shown (none: empty and disabled).
    void showAccount();

private:
    QComboBox *securityCombo(const char *name, const QString &field);
    QWidget *certificateRow(const char *name, const char *forgetName, const QString &field);
    QWidget *signInRow();
    void translateItems();
    void showSecurity(QComboBox *combo, const QString &field);
    void dropUnreadableEntry(QComboBox *combo);
    void signIn();
    void signedIn(const QString &provider, const QString &login, const oauth::TokenSet &tokens);
    void signInFailed(const QString &message);
    void updateSignInControls();

    AccountEditing &m_editing;
    QString m_dataFolder;
    const i18n::TTranslator &m_translator;
    QWidget *m_page;
    QComboBox *m_security;
    QComboBox *m_smtpSecurity;
    FingerprintField *m_fingerprint = nullptr;
    FingerprintField *m_smtpFingerprint = nullptr;
    QComboBox *m_authMethod = nullptr;
    QComboBox *m_provider = nullptr;
    QPushButton *m_signIn = nullptr;
    QPointer<oauth::AuthorizationFlow> m_flow;
};

} // namespace desktop

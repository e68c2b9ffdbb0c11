#pragma once

#include "proxy/ui/CertificateCheck.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace i18n {
class TTranslator;
}

namespace oauth {
class AuthorizationFlow;
}

namespace proxy {

// How an entry connects and logs in, as TAccount stores it: security "auto", "none",
// "starttls" or "tls"; the pinned fingerprint in lowercase hex (empty: none); "password" or
// "oauth2" and the provider.
struct EntryConnection {
    QString security = QStringLiteral("auto");
    QString fingerprint;
    QString authMethod = QStringLiteral("password");
    QString oauth2Provider;
    bool operator==(const EntryConnection &) const = default;
};

// The server and login the buttons work on: the fields of the MultiPOP page.
struct EntryTarget {
    QString server;
    int port = 0;
    QString login;
};

// The MultiPOP page's fields "Security", "Certificate" (with "Forget" and "Check
// certificate") and "Sign in with" (Password or OAuth2 with its provider, and "Sign in...").
// "Check certificate" connects on a worker thread up to the TLS handshake; a certificate the
// system does not trust is shown with the question "Trust this certificate", and Yes pins it.
// "Sign in..." runs the browser sign-in without blocking the window and stores the tokens.
class TEntrySecurityFields : public QWidget {
    Q_OBJECT
public:
    static constexpr int CheckTimeoutMs = 15000;

    TEntrySecurityFields(QWidget *parent, const i18n::TTranslator &translator, QString dataFolder,
                         std::function<EntryTarget()> target);
    ~TEntrySecurityFields() override;

    void setConnection(const EntryConnection &connection);
    EntryConnection connection() const;

    // The combo boxes' entries, which the caption walk does not reach.
    void translateItems();

    void btnCheckCertificateClick();
    void btnForgetCertificateClick();
    void btnSignInClick();
    bool checking() const;

Q_SIGNALS:
    // The user trusted a certificate or forgot it: the selected entry takes it over.
    void fingerprintChanged();
    // A certificate check ended and what it showed has been answered.
    void certificateChecked();
    void signInEnded();

private:
    void showCheck(const CertificateCheck &check, const QString &host);
    void askToTrust(const CertificateCheck &check, const QString &host);
    void setFingerprint(const QString &hex);
    void updateAuthFields();
    void endSignIn(const QString &message, bool failed);

    const i18n::TTranslator &m_translator;
    QString m_dataFolder;
    std::function<EntryTarget()> m_target;
    QComboBox *m_security;
    QString m_unreadSecurity;  // a stored mode the combo does not offer, kept until changed
    QLineEdit *m_certificate;
    QString m_fingerprint;
    QPushButton *m_forget;
    QPushButton *m_check;
    QComboBox *m_authMethod;
    QComboBox *m_provider;
    QPushButton *m_signIn;
    QFutureWatcher<CertificateCheck> *m_checkWatcher;
    // The stop request of the check under way, shared with its worker.
    std::shared_ptr<std::atomic<bool>> m_checkStop = std::make_shared<std::atomic<bool>>(false);
    oauth::AuthorizationFlow *m_flow = nullptr;
};

} // namespace proxy

Q_DECLARE_METATYPE(proxy::EntryConnection)

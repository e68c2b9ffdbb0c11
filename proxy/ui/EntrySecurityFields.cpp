/*
 * Edits how one entry connects and logs in, and runs two background actions for it. setConnection
 * and connection map the stored strings of an EntryConnection to the combo boxes, keeping a
 * security string the combo lacks and the raw fingerprint aside. Check certificate runs
 * checkCertificate through QtConcurrent with a shared stop flag; when it finishes, showCheck
 * reports the outcome or asks to trust the certificate and pins it. Sign in runs an
 * AuthorizationFlow, saves the granted tokens in the TokenStore, and endSignIn closes the flow.
 * The target callback is asked for server, port and login only when a button is pressed.
 */
#include "proxy/ui/EntrySecurityFields.h"

#include "i18n/Translator.h"
#include "platform/oauth/AuthorizationFlow.h"
#include "platform/oauth/ProviderSettings.h"
#include "platform/oauth/TokenStore.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ui/FormLayout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace proxy {

namespace {

// These are the stored values of authMethod; the combo's item data holds them and connection()
// returns them.
const QString OAuth2Login = QStringLiteral("oauth2");
const QString PasswordLogin = QStringLiteral("password");

// Combo index i stands for securityItems[i]; translateItems relies on this order.
struct SecurityItem {
    const char *key;
    const char *english;
    net::Security mode;
};

const SecurityItem securityItems[] = {
    {"AccountForm.SecurityAuto", "Automatic (TLS when offered)", net::Security::Auto},
    {"AccountForm.SecurityTls", "TLS (POP3S)", net::Security::Tls},
    {"AccountForm.SecurityStartTls", "STARTTLS (STLS) required", net::Security::StartTls},
    {"AccountForm.SecurityNone", "None (plain text)", net::Security::None},
};

// Certificate dates are shown in local time, in the locale's short format.
QString dateText(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

TEntrySecurityFields::TEntrySecurityFields(QWidget *parent, const i18n::TTranslator &translator, QString dataFolder,
                                           std::function<EntryTarget()> target)
    : QWidget(parent)
    , m_translator(translator)
    , m_dataFolder(std::move(dataFolder))
    , m_target(std::move(target))
    , m_checkWatcher(new QFutureWatcher<CertificateCheck>(this))
{
    setObjectName(QStringLiteral("pnlSecurity"));
    m_security = new QComboBox(this);
    m_security->setObjectName(QStringLiteral("cbSecurity"));
    for (const SecurityItem &item : securityItems)
        m_security->addItem(QString::fromLatin1(item.english), net::securityText(item.mode));
    m_certificate = namedEdit(this, "edtCertificate");
    m_certificate->setReadOnly(true);
    m_forget = namedButton(this, "btnForgetCertificate", QStringLiteral("Forget"));
    m_check = namedButton(this, "btnCheckCertificate", QStringLiteral("Check certificate"));
    m_authMethod = new QComboBox(this);
    m_authMethod->setObjectName(QStringLiteral("cbAuthMethod"));
    m_authMethod->addItem(QStringLiteral("Password"), PasswordLogin);
    m_authMethod->addItem(QStringLiteral("OAuth2"), OAuth2Login);
    m_provider = new QComboBox(this);
    m_provider->setObjectName(QStringLiteral("cbOAuth2Provider"));
    // The combo holds provider names only; btnSignInClick reloads the settings and looks the
    // provider up by name.
    for (const oauth::Provider &provider : oauth::providerSettings::load(m_dataFolder))
        m_provider->addItem(provider.name);
    m_signIn = namedButton(this, "btnSignIn", QStringLiteral("Sign in..."));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto addLabel = [&](int row, const char *name, const QString &caption, QWidget *field) {
        QLabel *label = namedLabel(this, name, caption);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
    };
    addLabel(0, "lblSecurity", QStringLiteral("Security"), m_security);
    grid->addWidget(m_security, 0, 1);
    grid->addWidget(m_check, 0, 2, 1, 2);
    // The fingerprint's colon form is long: the field takes the width of two columns.
    addLabel(1, "lblCertificate", QStringLiteral("Certificate"), m_certificate);
    grid->addWidget(m_certificate, 1, 1, 1, 2);
    grid->addWidget(m_forget, 1, 3);
    addLabel(2, "lblSignInWith", QStringLiteral("Sign in with"), m_authMethod);
    grid->addWidget(m_authMethod, 2, 1);
    grid->addWidget(m_provider, 2, 2);
    grid->addWidget(m_signIn, 2, 3);
    grid->setColumnStretch(1, 1);

    // activated fires only on the user's own choice, not on setCurrentIndex, so a kept unknown
    // mode survives setConnection and ends only when the user picks a mode.
    connect(m_security, &QComboBox::activated, this, [this] { m_unreadSecurity.clear(); });
    connect(m_authMethod, &QComboBox::currentIndexChanged, this, [this] { updateAuthFields(); });
    connect(m_forget, &QPushButton::clicked, this, &TEntrySecurityFields::btnForgetCertificateClick);
    connect(m_check, &QPushButton::clicked, this, &TEntrySecurityFields::btnCheckCertificateClick);
    connect(m_signIn, &QPushButton::clicked, this, &TEntrySecurityFields::btnSignInClick);
    // Starts from a default EntryConnection: automatic security, no pin, password login.
    setConnection({});
}

TEntrySecurityFields::~TEntrySecurityFields()
{
    // The worker holds no pointer to this window; its result is dropped with the watcher.
    // Asked to stop, it ends its wait for the server within about a second.
    *m_checkStop = true;
    // The finished handler uses this object, so it is disconnected before waiting; waitForFinished
    // then blocks until the worker has returned.
    m_checkWatcher->disconnect(this);
    m_checkWatcher->waitForFinished();
}

void TEntrySecurityFields::translateItems()
{
    for (int i = 0; i < int(std::size(securityItems)); ++i) {
        const QString key = QString::fromLatin1(securityItems[i].key);
        // keys listed in languages/generated-keys.txt: "AccountForm.SecurityAuto" and the three after it
        m_security->setItemText(i, m_translator.Translate(key, QString::fromLatin1(securityItems[i].english)));
    }
    // Only the Password entry is translated; the OAuth2 text stays as it is.
    m_authMethod->setItemText(0, m_translator.Translate(QStringLiteral("AccountForm.AuthPassword"), QStringLiteral("Password")));
}

void TEntrySecurityFields::setConnection(const EntryConnection &connection)
{
    // The stored text is trimmed and lowercased before the lookup; a value matching no item gives
    // index -1, so the combo shows no choice and m_unreadSecurity keeps the text as stored for
    // connection() to return.
    const int security = m_security->findData(connection.security.trimmed().toLower());
    m_security->setCurrentIndex(security);
    m_unreadSecurity = security < 0 ? connection.security : QString();
    setFingerprint(connection.fingerprint);
    m_authMethod->setCurrentIndex(connection.authMethod == OAuth2Login ? 1 : 0);
    // MatchFixedString makes the lookup ignore case; an unknown non-empty provider is appended so
    // it is shown and kept, and the second lookup below finds it by its exact text. An empty
    // provider leaves no selection.
    const int provider = m_provider->findText(connection.oauth2Provider, Qt::MatchFixedString);
    if (provider < 0 && !connection.oauth2Provider.isEmpty())
        m_provider->addItem(connection.oauth2Provider);
    m_provider->setCurrentIndex(provider < 0 ? m_provider->findText(connection.oauth2Provider) : provider);
    updateAuthFields();
}

EntryConnection TEntrySecurityFields::connection() const
{
    EntryConnection connection;
    // A kept unknown mode wins over the combo until the user chooses one.
    connection.security = m_unreadSecurity.isEmpty() ? m_security->currentData().toString() : m_unreadSecurity;
    connection.fingerprint = m_fingerprint;
    connection.authMethod = m_authMethod->currentData().toString();
    // With password login the provider stays empty even if one is selected.
    if (connection.authMethod == OAuth2Login)
        connection.oauth2Provider = m_provider->currentText();
    return connection;
}

void TEntrySecurityFields::setFingerprint(const QString &hex)
{
    m_fingerprint = hex;
    // A fingerprint that parses is shown in its colon form, otherwise as given; m_fingerprint
    // always keeps the text as given.
    const std::optional<QByteArray> digest = net::parseFingerprint(hex.toLatin1());
    m_certificate->setText(digest ? net::fingerprintText(*digest) : hex);
    m_certificate->setCursorPosition(0);
    m_certificate->setToolTip(m_certificate->text());
    m_forget->setEnabled(!hex.isEmpty());
}

void TEntrySecurityFields::updateAuthFields()
{
    const bool oauth2 = m_authMethod->currentData().toString() == OAuth2Login;
    m_provider->setEnabled(oauth2);
    // Sign in stays disabled while a flow is under way, so only one runs at a time.
    m_signIn->setEnabled(oauth2 && !m_flow);
}

void TEntrySecurityFields::btnForgetCertificateClick()
{
    setFingerprint(QString());
    Q_EMIT fingerprintChanged();
}

bool TEntrySecurityFields::checking() const
{
    return m_checkWatcher->isRunning();
}

void TEntrySecurityFields::btnCheckCertificateClick()
{
    // A click during a running check is ignored.
    if (checking())
        return;
    // The target is read once, at the click; the handler captures it by value, so its message
    // names the host that was checked even if the fields change meanwhile.
    const EntryTarget target = m_target();
    const EntryConnection shown = connection();
    // A security text that does not parse is checked as Auto, and a fingerprint that does not
    // parse means no pin.
    const net::Security security = net::parseSecurity(shown.security).value_or(net::Security::Auto);
    const std::optional<QByteArray> pin = net::parseFingerprint(shown.fingerprint.toLatin1());
    m_check->setEnabled(false);
    // Removes the handler of an earlier check so only this one runs on finished.
    disconnect(m_checkWatcher, nullptr, this, nullptr);
    connect(m_checkWatcher, &QFutureWatcher<CertificateCheck>::finished, this, [this, target] {
        m_check->setEnabled(true);
        showCheck(m_checkWatcher->result(), target.server);
        Q_EMIT certificateChecked();
    });
    // Each check gets a new flag; the worker's callback holds its own shared pointer, so the flag
    // outlives this window, and the destructor stops the latest check.
    m_checkStop = std::make_shared<std::atomic<bool>>(false);
    m_checkWatcher->setFuture(QtConcurrent::run(checkCertificate, target.server, target.port, security, pin,
                                                int(CheckTimeoutMs),
                                                std::function<bool()>([stop = m_checkStop] { return stop->load(); })));
}

void TEntrySecurityFields::showCheck(const CertificateCheck &check, const QString &host)
{
    const QString caption = m_translator.Translate(QStringLiteral("AccountForm.CertificateCaption"), QStringLiteral("Certificate"));
    switch (check.outcome) {
    case CertificateCheck::Outcome::Untrusted:
        return askToTrust(check, host);
    case CertificateCheck::Outcome::Trusted:
        ui::dialogs().message(this, caption,
                              m_translator.Translate(QStringLiteral("AccountForm.CertificateTrusted"), QStringLiteral("The connection to %1 is protected "
                                                                                  "by a trusted certificate."))
                                  .arg(host),
                              ui::MessageIcon::Information, ui::MessageButtons::Ok);
        return;
    case CertificateCheck::Outcome::NoTls:
        ui::dialogs().message(this, caption,
                              m_translator.Translate(QStringLiteral("AccountForm.CertificateNoTls"), QStringLiteral("%1 offers no TLS: the connection "
                                                                                "stays unencrypted."))
                                  .arg(host),
                              ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return;
    case CertificateCheck::Outcome::Failed:
        ui::dialogs().message(this, caption, check.reason, ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
}

void TEntrySecurityFields::askToTrust(const CertificateCheck &check, const QString &host)
{
    // Untrusted is only set together with a certificate, so the dereference has a value.
    const net::CertificateInfo &info = *check.certificate;
    const std::optional<QByteArray> digest = net::parseFingerprint(info.sha256Hex);
    const QString sha256 = digest ? net::fingerprintText(*digest) : QString::fromLatin1(info.sha256Hex);
    const QStringList lines = {
        m_translator.Translate(QStringLiteral("AccountForm.CertificateNotTrusted"), QStringLiteral("The certificate of %1 is not trusted: %2"))
            .arg(host, check.reason),
        QString(),
        m_translator.Translate(QStringLiteral("AccountForm.CertificateSubject"), QStringLiteral("Subject: %1")).arg(info.subject),
        m_translator.Translate(QStringLiteral("AccountForm.CertificateIssuer"), QStringLiteral("Issuer: %1")).arg(info.issuer),
        m_translator.Translate(QStringLiteral("AccountForm.CertificateValidity"), QStringLiteral("Valid from %1 to %2"))
            .arg(dateText(info.notBefore), dateText(info.notAfter)),
        QStringLiteral("SHA-256: %1").arg(sha256),
        QString(),
        m_translator.Translate(QStringLiteral("AccountForm.TrustCertificateQuestion"), QStringLiteral("Trust this certificate for this entry from now on?")),
    };
    const QString text = lines.join(QLatin1Char('\n'));
    const ui::MessageAnswer answer =
        ui::dialogs().message(this, m_translator.Translate(QStringLiteral("AccountForm.TrustCertificateCaption"), QStringLiteral("Trust this certificate")),
                              text, ui::MessageIcon::Question, ui::MessageButtons::YesNo);
    // Pinning needs both Yes and a fingerprint that parses; the pin is stored as lowercase hex
    // from toHex.
    if (answer != ui::MessageAnswer::Yes || !digest)
        return;
    setFingerprint(QString::fromLatin1(digest->toHex()));
    Q_EMIT fingerprintChanged();
}

void TEntrySecurityFields::btnSignInClick()
{
    // Providers are read again from disk at the click, so a name kept from the stored entry but
    // missing from oauth2.ini ends in an error.
    const QList<oauth::Provider> providers = oauth::providerSettings::load(m_dataFolder);
    const oauth::Provider *provider = oauth::providerSettings::find(providers, m_provider->currentText());
    const QString login = m_target().login;
    if (!provider)
        return endSignIn(m_translator.Translate(QStringLiteral("AccountForm.NoProvider"), QStringLiteral("There is no OAuth2 provider \"%1\" in oauth2.ini."))
                             .arg(m_provider->currentText()),
                         true);
    oauth::AuthorizationOptions options;
    options.loginHint = login;
    // A non-null m_flow disables the button until endSignIn clears it.
    m_flow = new oauth::AuthorizationFlow(*provider, oauth::DefaultAuthorizationTimeoutMs, options, this);
    const QString providerName = provider->name;
    connect(m_flow, &oauth::AuthorizationFlow::granted, this, [this, providerName, login](const oauth::TokenSet &tokens) {
        try {
            // The tokens are stored under the provider name and the login as they were at the
            // click.
            oauth::TokenStore(m_dataFolder).save({providerName, login}, tokens);
            endSignIn(m_translator.Translate(QStringLiteral("AccountForm.SignedIn"), QStringLiteral("%1 is signed in at %2.")).arg(login, providerName), false);
        } catch (const std::exception &e) {
            endSignIn(QString::fromUtf8(e.what()), true);
        }
    });
    connect(m_flow, &oauth::AuthorizationFlow::failed, this,
            [this](oauth::OAuthError::Kind, const QString &message) { endSignIn(message, true); });
    try {
        // start can throw; endSignIn then deletes the flow and re-enables the button.
        m_flow->start();
    } catch (const oauth::OAuthError &e) {
        endSignIn(e.message(), true);
        return;
    }
    updateAuthFields();
}

void TEntrySecurityFields::endSignIn(const QString &message, bool failed)
{
    if (m_flow) {
        // endSignIn can run inside a signal of the flow itself, so the flow is deleted later
        // rather than while it is still emitting.
        m_flow->deleteLater();
        m_flow = nullptr;
    }
    updateAuthFields();
    ui::dialogs().message(this, m_translator.Translate(QStringLiteral("AccountForm.SignInCaption"), QStringLiteral("Sign in")), message,
                          failed ? ui::MessageIcon::Error : ui::MessageIcon::Information, ui::MessageButtons::Ok);
    Q_EMIT signInEnded();
}

} // namespace proxy

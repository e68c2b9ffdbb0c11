/*
 * Builds the security, certificate and sign-in rows of an account form and keeps them in step with
 * AccountEditing. Each user choice is written there with setValue, and showAccount reads the
 * stored values back whenever the editing signals changed. The security combos hold
 * net::securityText strings as item data, and a stored value that parses as no mode gets an extra
 * entry that dropUnreadableEntry removes again. Sign-in runs an OAuth2 AuthorizationFlow held in
 * m_flow: granted leads to signedIn, which saves the tokens, while failure, a throwing start or a
 * failed save lead to signInFailed, and both release the flow.
 */
#include "desktop/ui/AccountSecurityFields.h"

#include "desktop/mail/AccountToken.h"
#include "desktop/mail/DesktopTables.h"
#include "desktop/ui/AccountEditing.h"
#include "desktop/ui/FingerprintField.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"
#include "platform/oauth/AuthorizationFlow.h"
#include "platform/oauth/TokenStore.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace desktop {

namespace {

// Field names under which AccountEditing holds the values these rows show and set.
const QString SecurityField = QStringLiteral("security");
const QString SmtpSecurityField = QStringLiteral("smtp_security");
const QString FingerprintKey = QStringLiteral("fingerprint");
const QString SmtpFingerprintKey = QStringLiteral("smtp_fingerprint");
const QString AuthMethodField = QStringLiteral("authmethod");
const QString ProviderField = QStringLiteral("oauth2provider");
const QString LoginField = QStringLiteral("login");

// In the combo's order; the texts are set (and translated) by translateItems.
const QList<net::Security> SecurityModes = {net::Security::Auto, net::Security::None, net::Security::StartTls,
                                            net::Security::Tls};

// Shows a stored fingerprint in net::fingerprintText form when it parses; text that does not parse
// is shown unchanged rather than as empty.
QString fingerprintShown(const QString &storedHex)
{
    const std::optional<QByteArray> digest = net::parseFingerprint(storedHex.toLatin1());
    return digest ? net::fingerprintText(*digest) : storedHex;
}

} // namespace

// The member initializers call securityCombo, which uses m_page, m_editing and this; this works
// because m_editing and m_page are declared, and so initialized, before m_security and
// m_smtpSecurity.
AccountSecurityFields::AccountSecurityFields(AccountEditing &editing, const QString &dataFolder,
                                             const i18n::TTranslator &translator, QWidget *page, QFormLayout *fields)
    : QObject(page), m_editing(editing), m_dataFolder(dataFolder), m_translator(translator), m_page(page),
      m_security(securityCombo("cbSecurity", SecurityField)),
      m_smtpSecurity(securityCombo("cbSMTPSecurity", SmtpSecurityField))
{
    fields->addRow(ui::namedLabel(page, "lblSecurity", QStringLiteral("Security")), m_security);
    fields->addRow(ui::namedLabel(page, "lblCertificate", QStringLiteral("Certificate")),
                   certificateRow("edtCertificate", "btnForgetCertificate", FingerprintKey));
    fields->addRow(ui::namedLabel(page, "lblSignInWith", QStringLiteral("Sign in with")), signInRow());
    fields->addRow(ui::namedLabel(page, "lblSMTPSecurity", QStringLiteral("SMTP security")), m_smtpSecurity);
    fields->addRow(ui::namedLabel(page, "lblSMTPCertificate", QStringLiteral("SMTP certificate")),
                   certificateRow("edtSMTPCertificate", "btnForgetSMTPCertificate", SmtpFingerprintKey));
    // The combo items were created with empty texts, so they get their texts here and again on
    // each language change.
    translateItems();
    connect(&m_translator, &i18n::TTranslator::OnLanguageChanged, this, &AccountSecurityFields::translateItems);
    // A change of account refreshes every row; a change of the login alone only affects whether
    // Sign in is possible.
    connect(&m_editing, &AccountEditing::changed, this, &AccountSecurityFields::showAccount);
    connect(&m_editing, &AccountEditing::valueChanged, this, [this](const QString &field) {
        if (field == LoginField)
            updateSignInControls();
    });
}

AccountSecurityFields::~AccountSecurityFields() = default;

// Builds a combo with one item per entry of SecurityModes, whose data is the mode's securityText.
// Activating an item stores that text under field, then removes any unreadable entry that
// showSecurity added.
QComboBox *AccountSecurityFields::securityCombo(const char *name, const QString &field)
{
    auto *combo = new QComboBox(m_page);
    combo->setObjectName(QLatin1String(name));
    for (net::Security mode : SecurityModes)
        combo->addItem(QString(), net::securityText(mode));
    connect(combo, &QComboBox::activated, this, [this, combo, field](int index) {
        m_editing.setValue(field, combo->itemData(index));
        dropUnreadableEntry(combo);
    });
    return combo;
}

// Builds a read-only fingerprint field with a Forget button and records the field as m_fingerprint
// or, for any other field name, as m_smtpFingerprint. Forget stores an empty fingerprint and
// re-shows the account so the field empties.
QWidget *AccountSecurityFields::certificateRow(const char *name, const char *forgetName, const QString &field)
{
    auto *row = new QWidget(m_page);
    auto *shown = new FingerprintField(row);
    shown->setObjectName(QLatin1String(name));
    (field == FingerprintKey ? m_fingerprint : m_smtpFingerprint) = shown;
    QPushButton *forget = ui::namedButton(row, forgetName, QStringLiteral("Forget"));
    connect(forget, &QPushButton::clicked, this, [this, field] {
        m_editing.setValue(field, QString());
        showAccount();
    });
    // Only a pinned certificate can be forgotten.
    forget->setEnabled(false);
    // The button is re-enabled on every text change whose resulting fingerprint is not empty,
    // including when showAccount sets one.
    connect(shown, &QLineEdit::textChanged, forget, [forget, shown] { forget->setEnabled(!shown->fingerprint().isEmpty()); });
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown, 1);
    layout->addWidget(forget);
    return row;
}

// Builds the method combo, the provider combo filled from providerNames of the data folder, and
// the Sign in button, keeping all three in members that updateSignInControls and signIn read.
QWidget *AccountSecurityFields::signInRow()
{
    auto *row = new QWidget(m_page);
    m_authMethod = new QComboBox(row);
    m_authMethod->setObjectName(QStringLiteral("cbAuthMethod"));
    for (const QString &method : AuthMethods)
        m_authMethod->addItem(QString(), method);
    m_provider = new QComboBox(row);
    m_provider->setObjectName(QStringLiteral("cbOAuth2Provider"));
    m_provider->addItems(providerNames(m_dataFolder));
    m_signIn = ui::namedButton(row, "btnSignIn", QStringLiteral("Sign in..."));
    connect(m_authMethod, &QComboBox::activated, this, [this](int index) {
        m_editing.setValue(AuthMethodField, m_authMethod->itemData(index));
        // When no provider is stored yet, the one shown in the provider combo is stored with the
        // method, so switching to OAuth2 records the provider the user already sees.
        if (m_editing.value(ProviderField).toString().isEmpty())
            m_editing.setValue(ProviderField, m_provider->currentText());
        updateSignInControls();
    });
    connect(m_provider, &QComboBox::activated, this,
            [this](int index) { m_editing.setValue(ProviderField, m_provider->itemText(index)); });
    connect(m_signIn, &QPushButton::clicked, this, &AccountSecurityFields::signIn);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_authMethod);
    layout->addWidget(m_provider, 1);
    layout->addWidget(m_signIn);
    return row;
}

// Security texts go by position in SecurityModes' order; only Automatic and None are translated,
// and the protocol names stay as they are. Method items 0 and 1 are the first two entries of
// AuthMethods, in that order.
void AccountSecurityFields::translateItems()
{
    const QStringList security = {
        m_translator.Translate(QStringLiteral("Security_Automatic"), QStringLiteral("Automatic")),
        m_translator.Translate(QStringLiteral("Security_None"), QStringLiteral("None")),
        QStringLiteral("STARTTLS"),
        QStringLiteral("TLS"),
    };
    for (QComboBox *combo : {m_security, m_smtpSecurity}) {
        for (int i = 0; i < security.size(); ++i)
            combo->setItemText(i, security[i]);
    }
    m_authMethod->setItemText(0, m_translator.Translate(QStringLiteral("AuthMethod_Password"), QStringLiteral("Password")));
    m_authMethod->setItemText(1, QStringLiteral("OAuth2"));
}

void AccountSecurityFields::showAccount()
{
    // With no account, the security combos, both fingerprints and the method combo show nothing.
    const bool shown = m_editing.account() != AccountEditing::NoAccount;
    showSecurity(m_security, SecurityField);
    showSecurity(m_smtpSecurity, SmtpSecurityField);
    m_fingerprint->setFingerprint(shown ? fingerprintShown(m_editing.value(FingerprintKey).toString()) : QString());
    m_smtpFingerprint->setFingerprint(shown ? fingerprintShown(m_editing.value(SmtpFingerprintKey).toString())
                                            : QString());
    // findData yields -1 for a stored method that is not among the items, which also leaves the
    // combo blank.
    m_authMethod->setCurrentIndex(shown ? m_authMethod->findData(m_editing.value(AuthMethodField)) : -1);
    // none chosen yet: the first, which choosing OAuth2 takes
    const QString provider = m_editing.value(ProviderField).toString();
    // MatchFixedString compares without regard to letter case, so a stored name differing only in
    // case still selects its entry; a name not in the list gives -1 and no selection.
    m_provider->setCurrentIndex(provider.isEmpty() ? 0 : m_provider->findText(provider, Qt::MatchFixedString));
    updateSignInControls();
}

// A stored mode that is none of the four shows as an entry of its own, which names it: the
// runs refuse it, and the user sees why before choosing one of the four.
void AccountSecurityFields::showSecurity(QComboBox *combo, const QString &field)
{
    // The unreadable entry of the account shown before is removed first, so at most one such entry
    // exists.
    dropUnreadableEntry(combo);
    if (m_editing.account() == AccountEditing::NoAccount) {
        combo->setCurrentIndex(-1);
        return;
    }
    const QString stored = m_editing.value(field).toString();
    // A readable value selects the item whose data is its mode's securityText, so any stored form
    // that parseSecurity accepts selects the item of its mode.
    if (const std::optional<net::Security> mode = net::parseSecurity(stored)) {
        combo->setCurrentIndex(combo->findData(net::securityText(*mode)));
        return;
    }
    const QString text = m_translator.Translate(QStringLiteral("Security_Unreadable"), QStringLiteral("(unreadable: <%value>)"));
    // The extra entry keeps the stored text as its data and shows it through the value
    // placeholder.
    combo->addItem(i18n::fillPlaceholder(text, QStringLiteral("value"), stored), stored);
    combo->setCurrentIndex(combo->count() - 1);
}

void AccountSecurityFields::dropUnreadableEntry(QComboBox *combo)
{
    // Removes every item past the count of SecurityModes; with only the regular items present it
    // does nothing.
    while (combo->count() > SecurityModes.size())
        combo->removeItem(combo->count() - 1);
}

void AccountSecurityFields::updateSignInControls()
{
    // Sign in needs OAuth2 chosen, a login that is not blank after trimming, and no flow running.
    // m_flow is a QPointer, so it also reads as null once the flow object is destroyed.
    const bool oauth = m_authMethod->currentData().toString() == AuthMethodOAuth2;
    m_provider->setEnabled(oauth);
    const bool hasLogin = !m_editing.value(LoginField).toString().trimmed().isEmpty();
    m_signIn->setEnabled(oauth && hasLogin && !m_flow);
}

// Checks the login and the provider before starting, reporting either problem through signInFailed
// without creating a flow.
void AccountSecurityFields::signIn()
{
    const QString login = m_editing.value(LoginField).toString().trimmed();
    if (login.isEmpty()) {
        signInFailed(m_translator.Translate(QStringLiteral("SignIn_NoLogin"), QStringLiteral("Fill in the login first.")));
        return;
    }
    QString whyNot;
    // Resolves the provider named in the combo; when none results, whyNot holds the text to show.
    const std::optional<oauth::Provider> provider = signInProvider(m_dataFolder, m_provider->currentText(), whyNot);
    if (!provider) {
        signInFailed(whyNot);
        return;
    }
    oauth::AuthorizationOptions options;
    options.loginHint = login;
    // The flow is parented to this object and gets the login as a hint.
    m_flow = new oauth::AuthorizationFlow(*provider, oauth::DefaultAuthorizationTimeoutMs, options, this);
    // The name is copied out because provider is local and the granted handler runs later.
    const QString providerName = provider->name;
    connect(m_flow, &oauth::AuthorizationFlow::granted, this, [this, providerName, login](const oauth::TokenSet &tokens) {
        signedIn(providerName, login, tokens);
    });
    connect(m_flow, &oauth::AuthorizationFlow::failed, this,
            [this](oauth::OAuthError::Kind, const QString &message) { signInFailed(message); });
    // Called after m_flow is set, so Sign in is disabled while the flow runs.
    updateSignInControls();
    // A start that throws is reported like a failed flow, which also releases m_flow and
    // re-enables Sign in.
    try {
        m_flow->start();
    } catch (const oauth::OAuthError &error) {
        signInFailed(error.message());
    }
}

void AccountSecurityFields::signedIn(const QString &provider, const QString &login, const oauth::TokenSet &tokens)
{
    // The flow is still emitting granted here, so it is destroyed only once control returns to the
    // event loop, not at once.
    m_flow->deleteLater();
    m_flow = nullptr;
    try {
        // Tokens are stored under the pair of provider name and login; a save that throws is
        // reported as a failed sign-in.
        oauth::TokenStore(m_dataFolder).save({provider, login}, tokens);
    } catch (const oauth::OAuthError &error) {
        signInFailed(error.message());
        return;
    }
    updateSignInControls();
    QString text = m_translator.Translate(QStringLiteral("SignIn_Done"), QStringLiteral("<%login> is signed in at <%provider>."));
    text = i18n::fillPlaceholder(text, QStringLiteral("login"), login);
    text = i18n::fillPlaceholder(text, QStringLiteral("provider"), provider);
    // The dialog title reuses the Sign in button's caption.
    ui::dialogs().message(m_page->window(), m_signIn->text(), text, ui::MessageIcon::Information,
                          ui::MessageButtons::Ok);
}

// Ends any running flow the same deferred way as signedIn, then shows the message as an error. It
// is also reached with no flow, from signIn's checks and from a failed token save.
void AccountSecurityFields::signInFailed(const QString &message)
{
    if (m_flow) {
        m_flow->deleteLater();
        m_flow = nullptr;
    }
    updateSignInControls();
    ui::dialogs().message(m_page->window(), m_signIn->text(), message, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

} // namespace desktop

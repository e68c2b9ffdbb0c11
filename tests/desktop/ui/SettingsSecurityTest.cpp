/*
 * Checks the connection-security part of the account settings form: the two security combos, the
 * certificate pin fields with their Forget buttons, the sign-in method and provider combos, and
 * the trust question raised by the Test action. Each test seeds one account with onlyAccount,
 * opens the form with showForm, drives controls found by object name, and then reads values back.
 * It reads either the live table through stored() or a freshly opened data module from reopened().
 * Choices stay in the form until closeForm writes them. The trust suite adds a self-signed
 * certificate and a local Dovecot server in SetUp and runs once for each answer to the question.
 */
#include "SettingsFormFixture.h"

#include "desktop/ui/FingerprintField.h"
#include "desktop/ui/RunController.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/TestCertificate.h"
#include "platform/net/TlsCertificate.h"

#include <QLabel>

namespace desktopuitest {

namespace {

// Column names of the account table, used both as keys when seeding an account and as fields when
// reading stored values.
const QString Security = QStringLiteral("security");
const QString SmtpSecurity = QStringLiteral("smtp_security");
const QString Fingerprint = QStringLiteral("fingerprint");
const QString SmtpFingerprint = QStringLiteral("smtp_fingerprint");
const QString AuthMethod = QStringLiteral("authmethod");
const QString Provider = QStringLiteral("oauth2provider");

// A SHA-256 as an account stores it, and as the dialog shows it.
const QString PinHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// The same 32 bytes as PinHex, upper-cased and split into colon-separated pairs: 64 hex digits
// become 32 pairs joined by 31 colons.
const QString PinShown = QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");

class SettingsSecurityTest : public SettingsFormTest {
protected:
    // Looks up a control of the open form by its object name through the fixture's child helper;
    // button below does the same for push buttons.
    QComboBox *combo(const char *name) const { return child<QComboBox>(form, name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(form, name); }
    // The whole fingerprint a certificate field shows (elided where it does not fit).
    QString shownPin(const char *name) const { return child<desktop::FingerprintField>(form, name)->fingerprint(); }

    // Picks a combo entry by its visible text, the way a user would.
    void choose(const char *name, const QString &text)
    {
        QComboBox *box = combo(name);
        const int index = box->findText(text);
        // findText gives -1 for a missing text; an ASSERT in a void helper records the failure and
        // returns from the helper only, not from the calling test.
        ASSERT_GE(index, 0) << name << ": " << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user picks, so it is
        // emitted by hand to reach the form's reaction to a user choice.
        Q_EMIT box->activated(index);
    }

    // Reads from the live data module, so it shows what the running program holds, whether or not
    // the form has been closed.
    QString stored(qint64 id, const QString &field) const { return dm->cdsAccounts.text(accountRow(id), field); }
};

// One seeded account and the text each control should show for it; providerEnabled also decides
// whether the provider's text is compared.
struct ShownCase {
    const char *name;
    QVariantMap stored;
    QString security;     // the combo's text
    QString smtpSecurity;
    QString certificate;  // the field's text
    QString signInWith;
    bool providerEnabled;
};

// What is stored shows in the controls; an unreadable mode shows as such, never as no choice.
TEST_F(SettingsSecurityTest, TheControlsShowTheStoredConnectionSettings)
{
    // An empty map leaves every column unset and shows the defaults; upper-case "NONE" shows as
    // "None"; unknown modes show as an extra "(unreadable: ...)" entry rather than a blank combo.
    const QList<ShownCase> cases = {
        {"defaults", {}, QStringLiteral("Automatic"), QStringLiteral("Automatic"), QString(), QStringLiteral("Password"),
         false},
        {"TLS, STARTTLS, pinned, OAuth2",
         {{Security, QStringLiteral("tls")},
          {SmtpSecurity, QStringLiteral("starttls")},
          {Fingerprint, PinHex},
          {AuthMethod, QStringLiteral("oauth2")},
          {Provider, QStringLiteral("Microsoft")}},
         QStringLiteral("TLS"), QStringLiteral("STARTTLS"), PinShown, QStringLiteral("OAuth2"), true},
        {"letter case of a hand-edited file", {{Security, QStringLiteral("NONE")}}, QStringLiteral("None"),
         QStringLiteral("Automatic"), QString(), QStringLiteral("Password"), false},
        {"unreadable modes", {{Security, QStringLiteral("ssl3")}, {SmtpSecurity, QStringLiteral("tls1")}},
         QStringLiteral("(unreadable: ssl3)"), QStringLiteral("(unreadable: tls1)"), QString(), QStringLiteral("Password"),
         false},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own account and a fresh form, and the form is closed at the end so
        // the next case starts over.
        onlyAccount(c.stored);
        showForm();
        EXPECT_EQ(combo("cbSecurity")->currentText(), c.security);
        EXPECT_EQ(combo("cbSMTPSecurity")->currentText(), c.smtpSecurity);
        EXPECT_EQ(shownPin("edtCertificate"), c.certificate);
        // The certificate field stays read-only in every case; it is shown, not typed into.
        EXPECT_TRUE(edit("edtCertificate")->isReadOnly());
        EXPECT_EQ(combo("cbAuthMethod")->currentText(), c.signInWith);
        EXPECT_EQ(combo("cbOAuth2Provider")->isEnabled(), c.providerEnabled);
        if (c.providerEnabled) {
            // Compared against the seeded provider value, so only a case that stores a provider
            // may set providerEnabled.
            EXPECT_EQ(combo("cbOAuth2Provider")->currentText(), c.stored.value(Provider).toString());
        }
        closeForm();
    }
    // the unreadable entry goes with the account that has it
    onlyAccount({});
    showForm();
    // Four entries with nothing unreadable: a fifth would mean the entry added for "ssl3" in the
    // last case stayed behind.
    EXPECT_EQ(combo("cbSecurity")->count(), 4);
}

// The choices wait like typed fields and are stored on closing; "Forget" drops the pin.
TEST_F(SettingsSecurityTest, ChoicesAndForgetAreStoredOnClosing)
{
    // The unreadable "ssl3" and two pins let one test check that picking a mode removes the
    // unreadable entry and that forgetting one pin leaves the other.
    const qint64 id = onlyAccount({{Security, QStringLiteral("ssl3")}, {Fingerprint, PinHex}, {SmtpFingerprint, PinHex}});
    showForm();
    choose("cbSecurity", QStringLiteral("TLS"));
    choose("cbSMTPSecurity", QStringLiteral("None"));
    choose("cbAuthMethod", QStringLiteral("OAuth2"));
    choose("cbOAuth2Provider", QStringLiteral("Microsoft"));
    // Asserted so that the click below is never made on a disabled button, which would do nothing
    // and hide the cause.
    ASSERT_TRUE(button("btnForgetCertificate")->isEnabled());
    button("btnForgetCertificate")->click();
    EXPECT_EQ(shownPin("edtCertificate"), QString());
    EXPECT_FALSE(button("btnForgetCertificate")->isEnabled()) << "nothing left to forget";
    EXPECT_EQ(shownPin("edtSMTPCertificate"), PinShown) << "the other pin stays";
    EXPECT_TRUE(button("btnForgetSMTPCertificate")->isEnabled());
    EXPECT_EQ(combo("cbSecurity")->count(), 4) << "the unreadable entry is gone once a mode is chosen";
    // The live table still has the pin after Forget, so the form holds its changes until it is
    // closed.
    EXPECT_EQ(stored(id, Fingerprint), PinHex) << "nothing is stored before the closing";
    closeForm();
    ASSERT_FALSE(form->isVisible());
    // A separately opened data module, so the checks below see what the closing saved rather than
    // the live table.
    const std::unique_ptr<desktop::TDM> again = reopened();
    // The row is looked up again in the reopened table instead of reusing a row number from the
    // live one.
    const int row = again->cdsAccounts.rowOfId(id);
    // Choices are stored in lower case: "TLS" becomes "tls" and "None" becomes "none", while the
    // provider keeps its case.
    EXPECT_EQ(again->cdsAccounts.text(row, Security), QStringLiteral("tls"));
    EXPECT_EQ(again->cdsAccounts.text(row, SmtpSecurity), QStringLiteral("none"));
    EXPECT_EQ(again->cdsAccounts.text(row, AuthMethod), QStringLiteral("oauth2"));
    EXPECT_EQ(again->cdsAccounts.text(row, Provider), QStringLiteral("Microsoft"));
    // A forgotten pin is stored as empty text; the SMTP pin keeps its hex value.
    EXPECT_EQ(again->cdsAccounts.text(row, Fingerprint), QString());
    EXPECT_EQ(again->cdsAccounts.text(row, SmtpFingerprint), PinHex);

    // back to the password: the provider row is off again
    showForm();
    // Going back to Password disables the provider combo and "Sign in..." at once, before the form
    // is closed.
    choose("cbAuthMethod", QStringLiteral("Password"));
    EXPECT_FALSE(combo("cbOAuth2Provider")->isEnabled());
    EXPECT_FALSE(button("btnSignIn")->isEnabled());
    closeForm();
    EXPECT_EQ(stored(id, AuthMethod), QStringLiteral("password"));
}

// "Sign in..." needs a login to sign in as: it follows what is typed.
TEST_F(SettingsSecurityTest, SignInIsEnabledOnlyWithALogin)
{
    onlyAccount({{AuthMethod, QStringLiteral("oauth2")}, {Provider, QStringLiteral("Google")}});
    showForm();
    // Enabled from the start, so the seeded account already has a login before anything is typed.
    EXPECT_TRUE(button("btnSignIn")->isEnabled());
    type("edtLogin", QString());
    EXPECT_FALSE(button("btnSignIn")->isEnabled());
    // Text made only of spaces counts as no login.
    type("edtLogin", QStringLiteral("   "));
    EXPECT_FALSE(button("btnSignIn")->isEnabled()) << "blanks are no login";
    type("edtLogin", QStringLiteral("ann@example.org"));
    EXPECT_TRUE(button("btnSignIn")->isEnabled());
}

// The pin is wider than its field: both ends show around an ellipsis, the whole is the
// tooltip; a wider dialog shows more of it.
TEST_F(SettingsSecurityTest, ALongFingerprintShowsItsEndsAndTheWholeInTheTooltip)
{
    // Only the incoming pin is set, so the SMTP field can show an empty tooltip.
    onlyAccount({{Fingerprint, PinHex}});
    showForm();
    QLineEdit *field = edit("edtCertificate");
    // text() is what the line edit draws, possibly elided, unlike shownPin, which returns the
    // whole fingerprint.
    const QString shown = field->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("00:11:22"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("EE:FF"))) << shown.toStdString();
    // U+2026 is the horizontal ellipsis that marks the cut between both ends.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The elided text must fit within the field's width in the field's own font.
    EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width()) << "it fits";
    EXPECT_EQ(field->toolTip(), PinShown);
    EXPECT_TRUE(edit("edtSMTPCertificate")->toolTip().isEmpty()) << "nothing pinned";

    // After widening the form by 400 pixels, the posted events are handled so the field can lay
    // out again and elide less.
    form->resize(form->width() + 400, form->height());
    handlePostedEvents();
    EXPECT_GT(field->text().size(), shown.size());
}

// "Test" against Dovecot with a self-signed certificate: the refusal asks whether to trust
// it; Yes pins it and the test runs again and passes, No stores nothing.
class SettingsTrustTest : public SettingsSecurityTest, public ::testing::WithParamInterface<bool> {
protected:
    // The base SetUp runs first so the form and data module exist; a failed ASSERT here stops the
    // test before the server starts.
    void SetUp() override
    {
        SettingsSecurityTest::SetUp();
        ASSERT_TRUE(certificateDir.isValid());
        certificate = testsupport::makeSelfSignedCertificate(certificateDir.path(), QStringLiteral("dovecot"));
        // One POP3 user, "alice" with password "pw", matching the login and the "pw" argument the
        // test seeds.
        testsupport::DovecotServer::Options options{{{QStringLiteral("alice"), QStringLiteral("pw")}}};
        options.tlsCertificateFile = certificate.certificatePath;
        options.tlsKeyFile = certificate.keyPath;
        // The server is started last, once its certificate and key files exist.
        pop3 = std::make_unique<testsupport::DovecotServer>(options);
    }

    // The first run ends at the refusal. Handling posted events lets a rerun after Yes begin, and
    // the second wait covers that rerun. Each wait allows up to 20 seconds.
    void runTest()
    {
        buttonOf(actions().Test)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
        handlePostedEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    }

    // Members are destroyed in reverse order, so the server stops before the certificate files and
    // their folder go away.
    QTemporaryDir certificateDir;
    testsupport::TestCertificate certificate;
    std::unique_ptr<testsupport::DovecotServer> pop3;
};

TEST_P(SettingsTrustTest, TestAsksToTrustTheRefusedCertificate)
{
    const bool trusted = GetParam();
    const qint64 id = onlyAccount({{QStringLiteral("host"), pop3->host()},
                                   {QStringLiteral("port"), pop3->pop3sPort()},
                                   {Security, QStringLiteral("tls")}},
                                  QStringLiteral("pw"));
    // The login is posted after the account is created, as a separate change to the same row.
    dm->postAccount(id, {{QStringLiteral("login"), QStringLiteral("alice")}});
    showForm();
    // The answer is queued before the run, because the question is asked while runTest is waiting.
    dialogs.queueMessageAnswer(trusted ? ui::MessageAnswer::Yes : ui::MessageAnswer::No);
    runTest();

    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    // Exactly two messages are expected, the question and the result; on failure the first one's
    // text is printed.
    ASSERT_EQ(shown.size(), 2) << (shown.isEmpty() ? std::string() : shown.first().text.toStdString());
    const ui::ShownDialog &question = shown.first();
    EXPECT_EQ(question.caption, QStringLiteral("Trust this certificate"));
    EXPECT_EQ(question.buttons, ui::MessageButtons::YesNo);
    const QString server = QStringLiteral("%1:%2").arg(pop3->host()).arg(pop3->pop3sPort());
    // The question names the server as host:port and shows subject, issuer, the start of validity,
    // and the fingerprint in the colon form OpenSSL prints.
    for (const QString &part : {server, QStringLiteral("Subject: dovecot test server"),
                                QStringLiteral("Issuer: dovecot test server"), QStringLiteral("Valid from "),
                                QStringLiteral("SHA-256: ") + QString::fromLatin1(certificate.opensslFingerprint)})
        EXPECT_TRUE(question.text.contains(part)) << part.toStdString() << " in:\n" << question.text.toStdString();

    const ui::ShownDialog &result = shown.last();
    EXPECT_EQ(result.caption, QStringLiteral("TEST INFO"));
    // The stored pin is the hex form: parseFingerprint reads the colon form into bytes and toHex
    // writes them as lower-case digits like PinHex.
    const QString pin = QString::fromLatin1(net::parseFingerprint(certificate.opensslFingerprint)->toHex());
    if (trusted) {
        EXPECT_TRUE(result.text.startsWith(QStringLiteral("TEST POP3 SERVER OK"))) << result.text.toStdString();
        EXPECT_EQ(stored(id, Fingerprint), pin);
        EXPECT_EQ(reopened()->cdsAccounts.text(accountRow(id), Fingerprint), pin);
        EXPECT_EQ(shownPin("edtCertificate"), QString::fromLatin1(certificate.opensslFingerprint));
    } else {
        EXPECT_TRUE(result.text.startsWith(QStringLiteral("TEST POP3 SERVER ERROR"))) << result.text.toStdString();
        EXPECT_EQ(stored(id, Fingerprint), QString());
        EXPECT_EQ(shownPin("edtCertificate"), QString());
    }
    // The server logs alice's login only when the rerun after Yes gets past TLS; after No it is
    // never reached.
    EXPECT_EQ(pop3->log().count(QStringLiteral("Login: user=<alice>")), trusted ? 1 : 0);
}


// Runs the trust test with false and true, named No and Yes.
INSTANTIATE_TEST_SUITE_P(Answers, SettingsTrustTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Yes" : "No"; });

} // namespace

} // namespace desktopuitest

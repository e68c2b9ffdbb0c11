// The MultiPOP page's connection fields: what they load and store, that the rows keep them
// across edits, and the trust question for a self-signed certificate of a real Dovecot.
#include "UiTestSupport.h"

#include "ScriptedServer.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/TestCertificate.h"
#include "platform/net/TlsCertificate.h"
#include "proxy/ui/AccountForm.h"
#include "proxy/ui/EntrySecurityFields.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace proxy::uitest {

namespace {

// A 64-digit hex value stored as an entry's Fingerprint; the certificate field shows it passed
// through fromHex and then net::fingerprintText.
const QString Pin = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
// Upper bound for waiting on certificateChecked during a real network check; a check that finishes
// returns well before it.
constexpr int CheckWaitMs = 30000;

class EntrySecurityTest : public DataFolderFixture {
protected:
    TAccount &addEntry(TLocalUser &user, const QString &server, int port)
    {
        TAccount &entry = *user.Entries.Add();
        entry.ServerName = server;
        entry.ServerPort = port;
        entry.LoginName = QStringLiteral("carol");
        entry.LoginPassword = QStringLiteral("sea shell");
        entry.ConnectionName = QStringLiteral("LAN");
        return entry;
    }

    TLocalUser &addAnn() { return *addUser(QStringLiteral("Ann"), QStringLiteral("ann"), path(QStringLiteral("ann"))); }

    std::unique_ptr<TAccountForm> openAnn()
    {
        // Makes the folder that addAnn gave as ann's path, then opens the account form on mailbox
        // ann.
        QDir().mkpath(path(QStringLiteral("ann")));
        auto form = std::make_unique<TAccountForm>(*data, QStringLiteral("ann"), nullptr);
        form->show();
        return form;
    }

    // Making a row of the MultiPOPAccounts tree current loads that entry into the connection
    // fields that the tests then read.
    static void select(QWidget *form, int row)
    {
        auto *list = child<QTreeWidget>(form, "MultiPOPAccounts");
        list->setCurrentItem(list->topLevelItem(row));
    }

    static void click(QWidget *form, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    }

    static QComboBox *combo(QWidget *form, const char *name) { return child<QComboBox>(form, name); }

    static void choose(QWidget *form, const char *name, const QString &data)
    {
        QComboBox *box = combo(form, name);
        box->setCurrentIndex(box->findData(data));
        Q_EMIT box->activated(box->currentIndex());
    }

    // Each call reloads the saved users into m_saved and returns a reference into them. A returned
    // reference is only usable until the next call replaces m_saved.
    const TAccount &savedEntry(int index) const
    {
        m_saved = savedUsers();
        return *m_saved->FindUser(QStringLiteral("ann"))->Entries.Items(index);
    }

    mutable std::unique_ptr<TLocalUsers> m_saved;
};

TEST_F(EntrySecurityTest, StoredSettingsAreShownAndEachRowKeepsItsOwnThroughOtherEdits)
{
    TLocalUser &ann = addAnn();
    TAccount &pinned = addEntry(ann, QStringLiteral("pop.example.org"), 995);
    pinned.Security = QStringLiteral("tls");
    pinned.Fingerprint = Pin;
    TAccount &oauth = addEntry(ann, QStringLiteral("outlook.example.com"), 995);
    oauth.AuthMethod = QStringLiteral("oauth2");
    oauth.OAuth2Provider = QStringLiteral("Microsoft");
    auto form = openAnn();

    select(form.get(), 0);
    // Row 0 shows its stored "tls", the pin formatted for display, and an enabled Forget button.
    EXPECT_EQ(combo(form.get(), "cbSecurity")->currentData().toString(), QStringLiteral("tls"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "edtCertificate")->text(),
              net::fingerprintText(QByteArray::fromHex(Pin.toLatin1())));
    EXPECT_TRUE(child<QPushButton>(form.get(), "btnForgetCertificate")->isEnabled());
    // With no AuthMethod stored, the row shows "password", and Sign in stays disabled for it.
    EXPECT_EQ(combo(form.get(), "cbAuthMethod")->currentData().toString(), QStringLiteral("password"));
    EXPECT_FALSE(child<QPushButton>(form.get(), "btnSignIn")->isEnabled());

    select(form.get(), 1);
    // The second row has no Security stored and shows "auto", with an empty certificate field
    // because it has no pin.
    EXPECT_EQ(combo(form.get(), "cbSecurity")->currentData().toString(), QStringLiteral("auto"));
    EXPECT_TRUE(child<QLineEdit>(form.get(), "edtCertificate")->text().isEmpty());
    EXPECT_EQ(combo(form.get(), "cbAuthMethod")->currentData().toString(), QStringLiteral("oauth2"));
    EXPECT_EQ(combo(form.get(), "cbOAuth2Provider")->currentText(), QStringLiteral("Microsoft"));
    // Sign in is enabled only here, where the method is oauth2.
    EXPECT_TRUE(child<QPushButton>(form.get(), "btnSignIn")->isEnabled());
    // Another field of the second row changes; the first row, never applied, keeps its pin.
    choose(form.get(), "cbSecurity", QStringLiteral("starttls"));
    click(form.get(), "btnApply");
    // A new row from the fields takes what they show.
    child<QLineEdit>(form.get(), "edtServer")->setText(QStringLiteral("plain.example.net"));
    choose(form.get(), "cbSecurity", QStringLiteral("none"));
    choose(form.get(), "cbAuthMethod", QStringLiteral("password"));
    // Add makes a third row from the fields as shown. With password sign-in it is saved with an
    // empty OAuth2Provider, even though the row just edited used Microsoft.
    click(form.get(), "btnAdd");

    click(form.get(), "btnOK");

    EXPECT_EQ(savedEntry(0).Security, QStringLiteral("tls"));
    EXPECT_EQ(savedEntry(0).Fingerprint, Pin);
    EXPECT_EQ(savedEntry(0).AuthMethod, QStringLiteral("password"));
    EXPECT_EQ(savedEntry(1).Security, QStringLiteral("starttls"));
    EXPECT_EQ(savedEntry(1).AuthMethod, QStringLiteral("oauth2"));
    EXPECT_EQ(savedEntry(1).OAuth2Provider, QStringLiteral("Microsoft"));
    EXPECT_EQ(savedEntry(2).ServerName, QStringLiteral("plain.example.net"));
    EXPECT_EQ(savedEntry(2).Security, QStringLiteral("none"));
    EXPECT_EQ(savedEntry(2).AuthMethod, QStringLiteral("password"));
    EXPECT_TRUE(savedEntry(2).OAuth2Provider.isEmpty());
}

TEST_F(EntrySecurityTest, ForgetTakesThePinFromTheSelectedEntryAtOnce)
{
    addEntry(addAnn(), QStringLiteral("pop.example.org"), 995).Fingerprint = Pin;
    auto form = openAnn();
    select(form.get(), 0);
    // Forget clears the pin without Apply: OK right after it saves an empty Fingerprint.
    click(form.get(), "btnForgetCertificate");
    EXPECT_TRUE(child<QLineEdit>(form.get(), "edtCertificate")->text().isEmpty());
    click(form.get(), "btnOK");
    EXPECT_TRUE(savedEntry(0).Fingerprint.isEmpty());
}

// A stored mode this version does not know is kept as it is, not replaced by what the combo
// box happens to show.
TEST_F(EntrySecurityTest, UnknownStoredSecurityIsKeptUntilTheUserChoosesOne)
{
    TLocalUser &ann = addAnn();
    addEntry(ann, QStringLiteral("a.example.org"), 995).Security = QStringLiteral("tls1.3");
    addEntry(ann, QStringLiteral("b.example.org"), 995).Security = QStringLiteral("tls1.3");
    auto form = openAnn();
    select(form.get(), 0);
    // An unknown stored value leaves the combo with no current item (index -1). Apply on row 0
    // then stores "tls1.3" back unchanged, while row 1, given an explicit choice, stores "tls".
    EXPECT_EQ(combo(form.get(), "cbSecurity")->currentIndex(), -1);
    click(form.get(), "btnApply");
    select(form.get(), 1);
    choose(form.get(), "cbSecurity", QStringLiteral("tls"));
    click(form.get(), "btnApply");
    click(form.get(), "btnOK");
    EXPECT_EQ(savedEntry(0).Security, QStringLiteral("tls1.3"));
    EXPECT_EQ(savedEntry(1).Security, QStringLiteral("tls"));
}

TEST_F(EntrySecurityTest, FieldsAreInGermanWhenTheLanguageIsGerman)
{
    // Copies the German language file from the source tree into the data folder and selects it in
    // language.ini before the form opens, so labels and combo items come out in German.
    QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), path(QStringLiteral("German.lng")));
    writeFile(path(QStringLiteral("language.ini")), "[Config]\r\nLanguage=German\r\n");
    addEntry(addAnn(), QStringLiteral("pop.example.org"), 995);
    auto form = openAnn();
    EXPECT_EQ(child<QLabel>(form.get(), "lblSecurity")->text(), QStringLiteral("Sicherheit"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblCertificate")->text(), QStringLiteral("Zertifikat"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblSignInWith")->text(), QStringLiteral("Anmelden mit"));
    EXPECT_EQ(child<QPushButton>(form.get(), "btnCheckCertificate")->text(), QStringLiteral("Zertifikat prüfen"));
    EXPECT_EQ(combo(form.get(), "cbSecurity")->itemText(0), QStringLiteral("Automatisch (TLS, wenn angeboten)"));
    EXPECT_EQ(combo(form.get(), "cbAuthMethod")->itemText(0), QStringLiteral("Kennwort"));
}

// A server that takes the connection and never answers holds a check for its whole wait;
// closing the form asks the check to stop, so the form goes soon, showing nothing.
TEST_F(EntrySecurityTest, ClosingTheFormDuringAHangingCheckEndsItSoon)
{
    nettest::ScriptedServer silent({"STALL"});
    // The entry points at the silent local server with no TLS, so the check connects and then
    // waits for a greeting that never comes.
    addEntry(addAnn(), QStringLiteral("127.0.0.1"), silent.port()).Security = QStringLiteral("none");
    auto form = openAnn();
    select(form.get(), 0);
    click(form.get(), "btnCheckCertificate");
    // The check is still running when the click returns, so the form can be destroyed while it
    // runs.
    ASSERT_TRUE(form->findChild<TEntrySecurityFields *>()->checking());

    QElapsedTimer closing;
    closing.start();
    // Destroying the form must finish in under two seconds, far less than the check's own wait,
    // and without showing any dialog.
    form.reset();
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(silent.finish(), QStringList());
}

// ---- the trust question against a Dovecot with a self-signed certificate ---------------

struct TrustCase {
    const char *name;
    const char *security;
    // Chooses the Dovecot port: pop3sPort for true, pop3Port otherwise.
    bool pop3s;
    // The answer queued for the trust question: Yes pins the certificate, No leaves the entry as
    // it was.
    ui::MessageAnswer answer;
    bool german;
    // The security the user picks before the check without pressing "Apply" (null: the
    // stored one stays): the pin and the choice it was checked under are stored together.
    const char *chosen = nullptr;
};

class TrustQuestionTest : public EntrySecurityTest, public ::testing::WithParamInterface<TrustCase> {
protected:
    // One self-signed certificate and one Dovecot using it serve every case in the suite.
    // TearDownTestSuite deletes the server first, then the certificate and then its directory.
    static void SetUpTestSuite()
    {
        s_certificates = new QTemporaryDir;
        s_certificate = new testsupport::TestCertificate(
            testsupport::makeSelfSignedCertificate(s_certificates->path(), QStringLiteral("server")));
        testsupport::DovecotServer::Options options{{{QStringLiteral("carol"), QStringLiteral("sea shell")}}};
        options.tlsCertificateFile = s_certificate->certificatePath;
        options.tlsKeyFile = s_certificate->keyPath;
        s_dovecot = new testsupport::DovecotServer(options);
    }
    static void TearDownTestSuite()
    {
        delete s_dovecot;
        delete s_certificate;
        delete s_certificates;
    }

    inline static QTemporaryDir *s_certificates = nullptr;
    inline static testsupport::TestCertificate *s_certificate = nullptr;
    inline static testsupport::DovecotServer *s_dovecot = nullptr;
};

TEST_P(TrustQuestionTest, YesPinsTheCertificateAndNoLeavesTheEntryAsItWas)
{
    const TrustCase &c = GetParam();
    if (c.german) {
        QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), path(QStringLiteral("German.lng")));
        writeFile(path(QStringLiteral("language.ini")), "[Config]\r\nLanguage=German\r\n");
    }
    const int port = c.pop3s ? s_dovecot->pop3sPort() : s_dovecot->pop3Port();
    addEntry(addAnn(), QStringLiteral("127.0.0.1"), port).Security = QString::fromLatin1(c.security);
    const qsizetype logBefore = s_dovecot->log().size();
    auto form = openAnn();
    select(form.get(), 0);
    // The answer is queued before the click, since the question is asked while the check
    // completes.
    dialogs.queueMessageAnswer(c.answer);
    auto *fields = form->findChild<TEntrySecurityFields *>();
    // The spy is attached before the click, so a certificateChecked emitted at any point
    // afterwards is caught by wait.
    QSignalSpy checked(fields, &TEntrySecurityFields::certificateChecked);
    if (c.chosen) {
        auto *security = fields->findChild<QComboBox *>(QStringLiteral("cbSecurity"));
        security->setCurrentIndex(security->findData(QString::fromLatin1(c.chosen)));
    }

    click(form.get(), "btnCheckCertificate");
    EXPECT_TRUE(fields->checking()) << "the check runs beside the window";
    ASSERT_TRUE(checked.wait(CheckWaitMs));

    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, c.german ? QStringLiteral("Diesem Zertifikat vertrauen")
                                         : QStringLiteral("Trust this certificate"));
    EXPECT_EQ(shown[0].icon, ui::MessageIcon::Question);
    EXPECT_EQ(shown[0].buttons, ui::MessageButtons::YesNo);
    const QString &text = shown[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
    // The question must show the certificate's SHA-256 fingerprint in the same text the
    // certificate helper gives as opensslFingerprint.
    EXPECT_TRUE(text.contains(QStringLiteral("SHA-256: ") + QString::fromLatin1(s_certificate->opensslFingerprint)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(c.german ? QStringLiteral("Aussteller: ") : QStringLiteral("Issuer: ")))
        << text.toStdString();
    // The reason, as Qt words it in the program's language.
    EXPECT_TRUE(text.contains(c.german ? QStringLiteral("selbstsigniert") : QStringLiteral("self-signed"),
                              Qt::CaseInsensitive))
        << text.toStdString();
    // The check only fetches the certificate and must not authenticate: no new log line may show
    // carol logging in.
    EXPECT_FALSE(s_dovecot->log().mid(logBefore).contains(QStringLiteral("user=<carol>"))) << "nothing logged in";

    click(form.get(), "btnOK");
    // After Yes, the saved pin is the helper's fingerprint parsed and turned to hex; after No, it
    // stays empty.
    const QString expected = c.answer == ui::MessageAnswer::Yes
        ? QString::fromLatin1(net::parseFingerprint(s_certificate->opensslFingerprint)->toHex())
        : QString();
    EXPECT_EQ(savedEntry(0).Fingerprint, expected);
    const bool pinned = c.answer == ui::MessageAnswer::Yes;
    // Security is taken from the pick only when the pin is stored. In TlsChosenThenYes, "tls"
    // replaces the stored "auto"; in TlsChosenThenNo, "auto" is saved.
    EXPECT_EQ(savedEntry(0).Security, QString::fromLatin1(c.chosen && pinned ? c.chosen : c.security));
}

// The two chosen cases store "auto" but use the pop3s port, and the check runs under the "tls"
// picked in the combo.
const TrustCase trustCases[] = {
    {"Pop3sYes", "tls", true, ui::MessageAnswer::Yes, false},
    {"Pop3sNo", "tls", true, ui::MessageAnswer::No, false},
    {"StlsYes", "starttls", false, ui::MessageAnswer::Yes, false},
    {"AutoYesInGerman", "auto", false, ui::MessageAnswer::Yes, true},
    {"TlsChosenThenYes", "auto", true, ui::MessageAnswer::Yes, false, "tls"},
    {"TlsChosenThenNo", "auto", true, ui::MessageAnswer::No, false, "tls"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrustQuestionTest, ::testing::ValuesIn(trustCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Once pinned, the same server's certificate is trusted: no question, an information.
TEST_F(TrustQuestionTest, PinnedCertificateIsReportedTrusted)
{
    // The stored pin equals this server's certificate fingerprint, so no answer is queued and only
    // an information box is expected.
    TAccount &entry = addEntry(addAnn(), QStringLiteral("127.0.0.1"), s_dovecot->pop3sPort());
    entry.Security = QStringLiteral("tls");
    entry.Fingerprint = QString::fromLatin1(net::parseFingerprint(s_certificate->opensslFingerprint)->toHex());
    auto form = openAnn();
    select(form.get(), 0);
    auto *fields = form->findChild<TEntrySecurityFields *>();
    QSignalSpy checked(fields, &TEntrySecurityFields::certificateChecked);
    click(form.get(), "btnCheckCertificate");
    ASSERT_TRUE(checked.wait(CheckWaitMs));
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, ui::MessageIcon::Information);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("127.0.0.1"))) << shown[0].text.toStdString();
}

} // namespace

} // namespace proxy::uitest

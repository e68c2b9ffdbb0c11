/*
 * Drives the identity dialogs through their widgets as a user would, by typing into named line
 * edits and clicking named buttons. Each test then checks what the data module holds and which
 * messages the scripted dialog service recorded. The identities form is built over the
 * new-identity password dialog, which it opens itself, so the fixture creates that dialog first
 * and destroys it last. Parameterised suites pair typed text with the expected acceptance or
 * refusal text for logins, new identities and password changes. Further tests cover retry
 * counting, the help key, asterisk echo and German captions.
 */
#include "DesktopUiFixture.h"

#include "desktop/ui/ChangePasswordForm.h"
#include "desktop/ui/HelpTopics.h"
#include "desktop/ui/IdentitiesForm.h"
#include "desktop/ui/PasswordDlg.h"
#include "i18n/Captions.h"
#include "platform/ini/IniFile.h"
#include "support/CaptionKeys.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace desktopuitest {

namespace {

// Column of the identities table holding the stored password form; the tests read it only to show
// that the typed text is not kept verbatim.
const QString PasswordField = QStringLiteral("password");

void click(QWidget *window, const char *button)
{
    // A real mouse click rather than a direct slot call, so the handler runs through the button's
    // own clicked signal as it would for a user.
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

void type(QWidget *window, const char *edit, const QString &text)
{
    auto *field = child<QLineEdit>(window, edit);
    // keyClicks appends at the cursor, so the field is cleared first; otherwise text left from an
    // earlier attempt would be prefixed to the new one.
    field->clear();
    QTest::keyClicks(field, text);
}

// The messages shown, as (caption, text).
QList<QPair<QString, QString>> messages(const ui::ScriptedDialogs &dialogs)
{
    QList<QPair<QString, QString>> shown;
    for (const ui::ShownDialog &dialog : dialogs.shownMessages()) {
        // Every recorded message is also expected to carry the error icon; a mismatch fails the
        // calling test with the message text as context, and the pair is still appended.
        EXPECT_EQ(dialog.icon, ui::MessageIcon::Error) << dialog.text.toStdString();
        shown.append({dialog.caption, dialog.text});
    }
    return shown;
}

// The only message a refused login is expected to produce; it is compared whole, so both caption
// and text must match.
const QPair<QString, QString> invalidPassword{QStringLiteral("Invalid password"),
                                              QStringLiteral("Please enter valid identity password")};

// Three identities, "bob" the default one.
class IdentitiesFormTest : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        // The ids returned here are kept so that tests compare against form->identity() by id,
        // never by combo box index.
        aliceId = dm->addIdentity(QStringLiteral("alice"), QStringLiteral("Wonder land"));
        bobId = dm->addIdentity(QStringLiteral("bob"), QStringLiteral("builder"));
        // An empty password gives an identity without one, which the EmptyWithoutPassword and
        // TypedWithoutPassword cases rely on.
        nobodyId = dm->addIdentity(QStringLiteral("nobody"), QString());
        // Both default flags are set explicitly, so the preselection of bob follows the flag even
        // though alice comes first.
        dm->cdsIdentities.setValue(dm->cdsIdentities.rowOfId(aliceId), QStringLiteral("default"), false);
        dm->cdsIdentities.setValue(dm->cdsIdentities.rowOfId(bobId), QStringLiteral("default"), true);
        // The form takes the password dialog by reference, so the dialog is built first and
        // TearDown resets the form before it.
        newIdentity = std::make_unique<desktop::TPasswordDlg>(*dm, nullptr);
        form = std::make_unique<desktop::TIdentitiesForm>(*dm, *newIdentity, nullptr);
        form->show();
        identities = child<QComboBox>(form.get(), "cbIdentity");
    }

    void TearDown() override
    {
        // Both widgets go before the base TearDown runs, since they hold a reference to the
        // fixture's data module.
        form.reset();
        newIdentity.reset();
        DesktopUiFixture::TearDown();
    }

    // findText gives -1 for an unknown name, and setCurrentIndex(-1) leaves nothing chosen; every
    // case here names an identity added in SetUp.
    void choose(const QString &name) { identities->setCurrentIndex(identities->findText(name)); }

    void login(const QString &password)
    {
        type(form.get(), "edtPassword", password);
        click(form.get(), "btnContinue");
    }

    // -1 until SetUp assigns them; form.identity() also gives -1 when there is no identity, as
    // IdentitiesFormEmpty shows.
    qint64 aliceId = -1, bobId = -1, nobodyId = -1;
    std::unique_ptr<desktop::TPasswordDlg> newIdentity;
    std::unique_ptr<desktop::TIdentitiesForm> form;
    QComboBox *identities = nullptr;
};

TEST_F(IdentitiesFormTest, ShowsTheIdentitiesWithTheDefaultOneChosen)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Choose your identity"));
    ASSERT_EQ(identities->count(), 3);
    EXPECT_EQ(identities->itemText(0), QStringLiteral("alice"));
    EXPECT_EQ(identities->currentText(), QStringLiteral("bob"));
    // identity() yields the id of the chosen row, not its position in the list.
    EXPECT_EQ(form->identity(), bobId);
    EXPECT_TRUE(child<QPushButton>(form.get(), "btnContinue")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(form.get(), "edtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QPlainTextEdit>(form.get(), "InfoMem")->isReadOnly());
}

// The text asking for a first identity shows only while there is none.
TEST_F(IdentitiesFormTest, TheFirstStartTextShowsOnlyWithoutIdentities)
{
    auto *info = child<QPlainTextEdit>(form.get(), "InfoMem");
    EXPECT_FALSE(info->isVisible()) << "identities exist";
    // The info text is checked again only after a fresh show, so the form is expected to decide on
    // it when it is shown, not on each removal.
    form->hide();
    for (const qint64 id : {aliceId, bobId, nobodyId})
        dm->removeIdentity(id);
    form->show();
    EXPECT_TRUE(info->isVisible()) << "the first start";
    EXPECT_TRUE(info->toPlainText().startsWith(QStringLiteral("When you start this program for the first time")));
}

// One login attempt: the identity chosen in the combo box, the text typed into the password field,
// and whether Continue should close the form.
struct LoginCase {
    const char *name;
    QString identity;
    QString password;
    bool accepted;
};

class IdentitiesLoginTest : public IdentitiesFormTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(IdentitiesLoginTest, ContinueAcceptsOnlyTheIdentitysPassword)
{
    const LoginCase &c = GetParam();
    choose(c.identity);
    login(c.password);
    // An accepted login hides the form, while a refused one leaves it open for another try.
    EXPECT_EQ(form->isVisible(), !c.accepted);
    if (c.accepted) {
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(dialogs.shown().isEmpty());
        // The row behind form->identity() must belong to the chosen user, so the form returns the
        // picked identity and not the default bob.
        EXPECT_EQ(dm->cdsIdentities.text(dm->cdsIdentities.rowOfId(form->identity()), QStringLiteral("username")),
                  c.identity);
    } else {
        const QList<QPair<QString, QString>> expected{invalidPassword};
        EXPECT_EQ(messages(dialogs), expected);
    }
}

// The last lambda turns each case's name into the test-name suffix. LetterCaseCounts shows that
// the password comparison is case-sensitive. nobody was added with an empty password, so an empty
// entry logs in (EmptyWithoutPassword), while any typed text is refused for it
// (TypedWithoutPassword).
INSTANTIATE_TEST_SUITE_P(
    Passwords, IdentitiesLoginTest,
    ::testing::Values(LoginCase{"Right", QStringLiteral("alice"), QStringLiteral("Wonder land"), true},
                      LoginCase{"Wrong", QStringLiteral("alice"), QStringLiteral("wonder"), false},
                      LoginCase{"LetterCaseCounts", QStringLiteral("alice"), QStringLiteral("wonder land"), false},
                      LoginCase{"AnotherIdentitysPassword", QStringLiteral("alice"), QStringLiteral("builder"), false},
                      LoginCase{"EmptyForAPassword", QStringLiteral("bob"), QString(), false},
                      LoginCase{"EmptyWithoutPassword", QStringLiteral("nobody"), QString(), true},
                      LoginCase{"TypedWithoutPassword", QStringLiteral("nobody"), QStringLiteral("x"), false}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

TEST_F(IdentitiesFormTest, ThreeWrongPasswordsAreAnsweredTheFourthCancels)
{
    // Each of the first three failures adds one "Invalid password" message and leaves the form
    // open, so attempt n finds n messages recorded.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        login(QStringLiteral("wrong"));
        ASSERT_TRUE(form->isVisible()) << attempt;
        EXPECT_EQ(dialogs.shownMessages().size(), attempt);
    }
    // The fourth failure closes the form as rejected without a fourth message, as the comparison
    // with threeTimes confirms.
    login(QStringLiteral("wrong"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    const QList<QPair<QString, QString>> threeTimes(3, invalidPassword);
    EXPECT_EQ(messages(dialogs), threeTimes);

    // a new showing counts from nought again
    dialogs.clear();
    form->show();
    // These three failures leave the form open. If the count carried over from the first round,
    // the first of them would already close it.
    for (int attempt = 1; attempt <= 3; ++attempt)
        login(QStringLiteral("wrong"));
    EXPECT_TRUE(form->isVisible());
    login(QStringLiteral("builder"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->identity(), bobId);
    // dialogs was cleared, so only this round's three messages remain; the right password adds
    // none.
    EXPECT_EQ(dialogs.shownMessages().size(), 3);
}

TEST_F(IdentitiesFormTest, TheHelpKeyOpensThePageAboutTheWindow)
{
    // Help files go under the fixture's directory, and the override records the URL instead of
    // opening it. F1 must reach the active window, hence the wait.
    desktop::installHelpPages(dir.path());
    ui::RecordingUrlOpener opener;
    ui::UrlOpenerOverride openerOverride{opener};
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(child<QLineEdit>(form.get(), "edtPassword"), Qt::Key_F1);
    ASSERT_EQ(opener.opened.size(), 1);
    // The page for this window is Start.html in the Hilfe folder, and pressing F1 leaves the form
    // open.
    EXPECT_EQ(opener.opened.first().toLocalFile(), dir.filePath(QStringLiteral("Hilfe/Start.html")));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(IdentitiesFormTest, ExitCancels)
{
    click(form.get(), "btnExit");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST(IdentitiesFormEmpty, ContinueIsDisabledWithoutIdentities)
{
    // Builds its own data module in a temporary directory with no identity, instead of using the
    // fixture's populated one.
    QTemporaryDir dir;
    // The key file is pointed into the temporary directory before the data module opens, and reset
    // at the end so that later tests do not inherit this path.
    secrets::setKeyFile(dir.filePath(QStringLiteral("key/secret.key")));
    desktop::TDM dm(dir.path());
    dm.open();
    desktop::TPasswordDlg newIdentity(dm, nullptr);
    desktop::TIdentitiesForm form(dm, newIdentity, nullptr);
    form.show();
    EXPECT_FALSE(child<QPushButton>(&form, "btnContinue")->isEnabled());
    EXPECT_EQ(form.identity(), -1);
    secrets::setKeyFile(QString());
}

// What the user types into the new-identity dialog, while it is shown modally, and whether
// the identities dialog then has its new identity.
struct NewIdentityCase {
    const char *name;
    QString userName;
    QString password;
    // Must equal password for acceptance; PasswordsDiffer differs only in the case of one letter.
    QString repeat;
    QString refusal; // empty: accepted
};

class NewIdentityTest : public IdentitiesFormTest, public ::testing::WithParamInterface<NewIdentityCase> {
protected:
    // Presses "New identity"; the dialog it opens gets the fields typed and OK, then Cancel
    // when OK left it open.
    void createIdentity(const QString &name, const QString &password, const QString &repeat)
    {
        // The click below opens the dialog modally and returns only once it closes. A zero-delay
        // timer queued beforehand runs inside that modal loop and fills the fields. Capturing by
        // reference holds because this frame stays alive until the click returns.
        QTimer::singleShot(0, newIdentity.get(), [&] {
            type(newIdentity.get(), "edtName", name);
            type(newIdentity.get(), "edtPassword", password);
            type(newIdentity.get(), "edtRepeat", repeat);
            click(newIdentity.get(), "btnOK");
            // Cancel closes the dialog when OK was refused, so the modal loop ends and the click
            // below returns in every case.
            if (newIdentity->isVisible())
                click(newIdentity.get(), "btnCancel");
        });
        click(form.get(), "btnNewIdentity");
    }
};

TEST_P(NewIdentityTest, OkAddsTheIdentityOrSaysWhyNot)
{
    const NewIdentityCase &c = GetParam();
    createIdentity(c.userName, c.password, c.repeat);

    // -1 when no identity has that name; the refusal branch does not use it.
    const int row = dm->findIdentity(c.userName);
    if (!c.refusal.isEmpty()) {
        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        EXPECT_EQ(dialogs.shownMessages().first().caption, QStringLiteral("Error"));
        EXPECT_EQ(dialogs.shownMessages().first().text, c.refusal);
        // Still the fixture's three identities, so a refusal adds nothing.
        EXPECT_EQ(dm->cdsIdentities.rowCount(), 3);
        EXPECT_TRUE(form->isVisible()); // the user may choose another identity
        return;
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
    ASSERT_GE(row, 0);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->identity(), dm->cdsIdentities.id(row));

    // stored as the next start reads it: a hash, never the typed text
    const auto again = reopened();
    const int saved = again->findIdentity(c.userName);
    ASSERT_GE(saved, 0);
    const QString stored = again->cdsIdentities.text(saved, PasswordField);
    // A password made only of blanks counts as none, as in BlanksAreNoPassword: nothing is stored
    // and an empty entry logs in.
    if (c.password.trimmed().isEmpty()) {
        EXPECT_TRUE(stored.isEmpty());
        EXPECT_TRUE(again->checkIdentityPassword(saved, QString()));
    } else {
        EXPECT_FALSE(stored.isEmpty());
        // The stored text must not contain the typed password, which rules out plain storage; the
        // hash itself is not compared.
        EXPECT_FALSE(stored.contains(c.password));
        EXPECT_TRUE(again->checkIdentityPassword(saved, c.password));
        EXPECT_FALSE(again->checkIdentityPassword(saved, QString()));
    }
}

// NameTaken types BOB against the existing bob, so the name check ignores letter case, unlike the
// password checks in the login cases.
INSTANTIATE_TEST_SUITE_P(
    Entries, NewIdentityTest,
    ::testing::Values(
        NewIdentityCase{"WithPassword", QStringLiteral("carol"), QStringLiteral("s3cret pass"),
                        QStringLiteral("s3cret pass"), {}},
        NewIdentityCase{"WithoutPassword", QStringLiteral("dave"), QString(), QString(), {}},
        NewIdentityCase{"BlanksAreNoPassword", QStringLiteral("erin"), QStringLiteral("   "), QStringLiteral("   "), {}},
        NewIdentityCase{"EmptyName", QString(), QStringLiteral("x"), QStringLiteral("x"),
                        QStringLiteral("User name is empty")},
        NewIdentityCase{"BlankName", QStringLiteral("  "), QStringLiteral("x"), QStringLiteral("x"),
                        QStringLiteral("User name is empty")},
        NewIdentityCase{"NameTaken", QStringLiteral("BOB"), QStringLiteral("x"), QStringLiteral("x"),
                        QStringLiteral("There is an identity of this name already")},
        NewIdentityCase{"PasswordsDiffer", QStringLiteral("frank"), QStringLiteral("Secret"), QStringLiteral("secret"),
                        QStringLiteral("Passwords do not match")}),
    [](const ::testing::TestParamInfo<NewIdentityCase> &info) { return std::string(info.param.name); });

TEST_F(NewIdentityTest, EveryShowingStartsEmpty)
{
    // Shown by hand here, without createIdentity, to check that hiding and showing again clears
    // what was typed.
    newIdentity->show();
    type(newIdentity.get(), "edtName", QStringLiteral("old"));
    type(newIdentity.get(), "edtPassword", QStringLiteral("old"));
    newIdentity->hide();
    newIdentity->show();
    EXPECT_TRUE(child<QLineEdit>(newIdentity.get(), "edtName")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(newIdentity.get(), "edtPassword")->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(newIdentity.get(), "edtRepeat")->echoMode(), QLineEdit::Password);
}

// present is the current password as typed, password and repeat are the new one entered twice, and
// noPassword ticks the box that removes the password.
struct ChangeCase {
    const char *name;
    QString present;
    QString password;
    QString repeat;
    QString refusal; // empty: accepted
    bool noPassword = false; // "No password" ticked
};

// Refusal text for a new password that is empty or blank while the No password box is unticked.
const QString BlankPasswordRefusal = QStringLiteral("The new password is empty. To remove the password, tick \"No password\".");

class ChangePasswordTest : public DesktopUiFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePasswordTest, OkStoresTheNewPasswordOrSaysWhyNot)
{
    const ChangeCase &c = GetParam();
    // The identity starts with "old one", which every refused case must still accept afterwards.
    const qint64 id = dm->addIdentity(QStringLiteral("alice"), QStringLiteral("old one"));
    desktop::TfrmChangePassword form(*dm, id, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Change password"));
    type(&form, "edtOldPassword", c.present);
    type(&form, "edtPassword1", c.password);
    type(&form, "edtPassword2", c.repeat);
    if (c.noPassword)
        child<QCheckBox>(&form, "chkNoPassword")->setChecked(true);
    click(&form, "btnOK");

    // Read back in both branches, so a refusal is also checked against the saved state.
    const auto again = reopened();
    const int row = again->cdsIdentities.rowOfId(id);
    if (!c.refusal.isEmpty()) {
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        EXPECT_EQ(dialogs.shownMessages().first().text, c.refusal);
        EXPECT_TRUE(again->checkIdentityPassword(row, QStringLiteral("old one")));
        return;
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(again->checkIdentityPassword(row, QStringLiteral("old one")));
    // With the box ticked the empty password must log in; otherwise the new one must.
    EXPECT_TRUE(again->checkIdentityPassword(row, c.noPassword ? QString() : c.password));
    if (!c.noPassword) {
        // As with new identities, the stored column must not carry the plain text.
        EXPECT_FALSE(again->cdsIdentities.text(row, PasswordField).contains(c.password));
    }
}

// PresentWrong differs from the real password only in the case of its first letter, so the check
// of the current password is case-sensitive. NewOnesDiffer adds one trailing blank, so the two new
// entries are compared without trimming, although BlanksOnlyIsRefused shows that blanks alone
// count as empty.
INSTANTIATE_TEST_SUITE_P(
    Entries, ChangePasswordTest,
    ::testing::Values(
        ChangeCase{"Changed", QStringLiteral("old one"), QStringLiteral("new one"), QStringLiteral("new one"), {}},
        ChangeCase{"RemovedByTheTick", QStringLiteral("old one"), QString(), QString(), {}, true},
        ChangeCase{"TypedThenTickedIsRemoved", QStringLiteral("old one"), QStringLiteral("new"), QStringLiteral("new"),
                   {}, true},
        ChangeCase{"BothEmptyIsRefused", QStringLiteral("old one"), QString(), QString(), BlankPasswordRefusal},
        ChangeCase{"BlanksOnlyIsRefused", QStringLiteral("old one"), QStringLiteral("  "), QStringLiteral("  "),
                   BlankPasswordRefusal},
        ChangeCase{"PresentWrong", QStringLiteral("Old one"), QStringLiteral("new"), QStringLiteral("new"),
                   QStringLiteral("Please enter valid identity password")},
        ChangeCase{"PresentEmpty", QString(), QStringLiteral("new"), QStringLiteral("new"),
                   QStringLiteral("Please enter valid identity password")},
        ChangeCase{"NewOnesDiffer", QStringLiteral("old one"), QStringLiteral("new"), QStringLiteral("new "),
                   QStringLiteral("Passwords do not match")}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

TEST_F(DesktopUiFixture, EveryPasswordFieldOfTheIdentityDialogsShowsAsterisks)
{
    desktop::TPasswordDlg newIdentity(*dm, nullptr);
    desktop::TIdentitiesForm identities(*dm, newIdentity, nullptr);
    // Id -1 for the change dialog, since only its widgets are examined here.
    desktop::TfrmChangePassword change(*dm, -1, nullptr);
    const QList<QPair<QWidget *, const char *>> fields{{&newIdentity, "edtPassword"}, {&newIdentity, "edtRepeat"},
                                                       {&identities, "edtPassword"}, {&change, "edtOldPassword"},
                                                       {&change, "edtPassword1"}, {&change, "edtPassword2"}};
    for (const auto &[dialog, name] : fields) {
        dialog->show();
        auto *field = child<QLineEdit>(dialog, name);
        // setText is enough because echo mode alone decides displayText: six letters give six
        // asterisks.
        field->setText(QStringLiteral("secret"));
        EXPECT_EQ(field->displayText(), QStringLiteral("******")) << dialog->objectName().toStdString() << '.' << name;
    }
}

TEST_F(DesktopUiFixture, EveryCaptionOfTheIdentityDialogsHasAGermanText)
{
    desktop::TPasswordDlg newIdentity(*dm, nullptr);
    desktop::TIdentitiesForm identities(*dm, newIdentity, nullptr);
    desktop::TfrmChangePassword change(*dm, -1, nullptr);
    QMap<QString, QString> keys;
    QStringList clashes;
    // Keys from all three dialogs go into one map, so a key clash between dialogs is reported as
    // well as one within a dialog.
    for (QObject *form : QList<QObject *>{&newIdentity, &identities, &change})
        testsupport::collectCaptionKeys(form, keys, clashes);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();

    const QStringList missing = testsupport::missingGermanCaptions(keys);
    EXPECT_TRUE(missing.isEmpty()) << "German.lng lacks:\n" << missing.join('\n').toStdString();
}

} // namespace

} // namespace desktopuitest

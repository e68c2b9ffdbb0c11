/*
 * Drives the settings dialog of the logged-in identity "ann" through the fixture's widgets and the
 * window's actions. It covers the protocol page rules, choosing accounts, the mail client choice,
 * the timer in misc.ini, protected password storage and the bold marks on fields waiting for
 * Apply. It also covers SMTP server proposals, adding and deleting accounts, the identity page,
 * modal action bar customisation, live retranslation, and the Test action against local servers.
 * Message boxes are not shown but recorded in the fixture's dialogs, and a reopened data module
 * confirms what reached disk.
 */
#include "SettingsFormFixture.h"

#include "desktop/ui/AccountEditing.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/RetrievalStatusForm.h"
#include "desktop/ui/RunController.h"
#include "desktop/ui/SettingsAccountsPage.h"
#include "desktop/ui/SettingsForm.h"
#include "desktop/ui/SorvexWindow.h"
#include "i18n/LanguageFiles.h"
#include "i18n/Translator.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/SmtpServer.h"
#include "platform/ini/IniFile.h"
#include "platform/os/MailClients.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <utility>

namespace desktopuitest {

namespace {

TEST_F(SettingsFormTest, TheProtocolPageChangesOnlyForABlankAccount)
{
    // Each case types into some fields of a new account and then asks for the web-mail page. The
    // switch is allowed only while the account holds nothing the user would lose.
    struct Case {
        const char *name;
        QList<std::pair<const char *, QString>> typed; // field, text
        SettingsAccountsPage::ProtocolPage expectedPage;
    };
    // Only the port and a password of blanks leave the account counted as blank. Any server,
    // login, real password, SMTP server or e-mail keeps it on the POP3 page.
    const QList<Case> cases = {
        {"nothing typed", {}, SettingsAccountsPage::WebMailPage},
        {"the port alone", {{"edtPOP3Port", QStringLiteral("995")}}, SettingsAccountsPage::WebMailPage},
        {"a password of blanks", {{"edtPassword", QStringLiteral("   ")}}, SettingsAccountsPage::WebMailPage},
        {"POP3 server", {{"edtPOP3Server", QStringLiteral("pop.example.org")}}, SettingsAccountsPage::Pop3Page},
        {"login", {{"edtLogin", QStringLiteral("ann")}}, SettingsAccountsPage::Pop3Page},
        {"password", {{"edtPassword", QStringLiteral("pw")}}, SettingsAccountsPage::Pop3Page},
        {"SMTP server", {{"edtSMTPServer", QStringLiteral("smtp.example.org")}}, SettingsAccountsPage::Pop3Page},
        {"e-mail", {{"edtEmail", QStringLiteral("ann@example.org")}}, SettingsAccountsPage::Pop3Page},
    };
    showForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        actions().AddAccount->trigger();
        // NewRow marks an account that exists only in the editor and has not been posted.
        ASSERT_EQ(editing().account(), desktop::TDM::NewRow);
        EXPECT_EQ(form->accountsPage()->protocolPage(), SettingsAccountsPage::Pop3Page);
        for (const auto &[field, text] : c.typed)
            type(field, text);
        // Setting the tab index directly goes through the same change handling as clicking the
        // tab.
        chooseProtocolPage(SettingsAccountsPage::WebMailPage);
        EXPECT_EQ(form->accountsPage()->protocolPage(), c.expectedPage);
        // The protocol in the edited values follows the page actually shown: the web-mail kind
        // when the switch was allowed, POP3 when it was refused.
        EXPECT_EQ(editing().value(Proto).toString(),
                  c.expectedPage == SettingsAccountsPage::WebMailPage ? QStringLiteral("AOL") : QStringLiteral("POP3"));
        // back to POP3 (allowed exactly as far), and the new account dropped
        chooseProtocolPage(SettingsAccountsPage::Pop3Page);
        // Going back to POP3 is always allowed, whether or not the account was blank.
        EXPECT_EQ(form->accountsPage()->protocolPage(), SettingsAccountsPage::Pop3Page);
        // Deleting the unposted account leaves no account chosen, so the next case starts clean
        // with AddAccount.
        actions().DeleteAccount->trigger();
        EXPECT_EQ(editing().account(), desktop::AccountEditing::NoAccount);
    }
    // Nothing was applied or closed inside the loop, so no account may have reached the table.
    EXPECT_TRUE(dm->cdsAccounts.isEmpty()) << "nothing was posted";
}

// Choosing an account shows the page of its kind; an IMAP account keeps the page and its kind.
TEST_F(SettingsFormTest, ChoosingAnAccountShowsThePageOfItsKind)
{
    // Login and e-mail are filled so that each posted account is complete.
    const QVariantMap filled = {{QStringLiteral("login"), QStringLiteral("ann")},
                                {QStringLiteral("email"), QStringLiteral("ann@example.org")}};
    const auto account = [&](const QString &description, const QString &proto) {
        QVariantMap values = filled;
        values.insert(QStringLiteral("description"), description);
        values.insert(Proto, proto);
        return postAccount(values);
    };
    const qint64 web = account(QStringLiteral("web"), QStringLiteral("AOL"));
    const qint64 pop = account(QStringLiteral("pop"), QStringLiteral("POP3"));
    const qint64 imap = account(QStringLiteral("imap"), QStringLiteral("IMAP"));
    // Showing the dialog chooses the first account, here the web-mail one.
    showForm();
    EXPECT_EQ(editing().account(), web) << "the first account";
    EXPECT_EQ(form->accountsPage()->protocolPage(), SettingsAccountsPage::WebMailPage);

    struct Case {
        qint64 account;
        SettingsAccountsPage::ProtocolPage page;
    };
    auto *list = child<QListView>(form, "lbAccounts");
    // The IMAP account has no page of its own and shows the web-mail page. The check after closing
    // confirms it keeps its IMAP kind.
    for (const Case &c : {Case{pop, SettingsAccountsPage::Pop3Page}, Case{web, SettingsAccountsPage::WebMailPage},
                          Case{imap, SettingsAccountsPage::WebMailPage}, Case{pop, SettingsAccountsPage::Pop3Page}}) {
        const QString description = dm->cdsAccounts.text(accountRow(c.account), QStringLiteral("description"));
        // The list shows descriptions, so the model row is found by matching the account's
        // description. The lambda gives -1 when no row matches.
        const int modelRow = [&] {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (list->model()->index(row, 0).data().toString() == description)
                    return row;
            return -1;
        }();
        ASSERT_GE(modelRow, 0);
        // Emitting clicked directly takes the same path as a user click, without needing the
        // item's position on screen.
        Q_EMIT list->clicked(list->model()->index(modelRow, 0));
        EXPECT_EQ(editing().account(), c.account);
        EXPECT_EQ(form->accountsPage()->protocolPage(), c.page);
        // Choosing an account must not start editing; otherwise closing could post the page's kind
        // into the account.
        EXPECT_FALSE(editing().isEditing()) << "choosing changes nothing";
    }
    closeForm();
    // Closing posted nothing, so the IMAP account did not take the kind of the page it was shown
    // on.
    EXPECT_EQ(dm->cdsAccounts.text(accountRow(imap), Proto), QStringLiteral("IMAP"));

    // "?" of the page "AOL": a box of its own, with the fixed caption
    child<QPushButton>(form, "btnAOLInfo")->click();
    // The info box is captured in the fixture's record rather than shown, so exactly one entry
    // appears.
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_EQ(dialogs.shownMessages().first().caption, QStringLiteral("Info"));
    EXPECT_EQ(dialogs.shownMessages().first().icon, ui::MessageIcon::Information);
    EXPECT_TRUE(dialogs.shownMessages().first().text.startsWith(QStringLiteral("The absent of SMTP Server")));
}

TEST_F(SettingsFormTest, TheMiscPageOffersTheInstalledMailClients)
{
    // Two desktop entries. The offered text is the entry's Name followed by its command in
    // brackets, and the second entry's %u field code is dropped from the command.
    mailClients.add(QStringLiteral("alpine.desktop"), "Alpine", "alpine");
    mailClients.add(QStringLiteral("mutt.desktop"), "Mutt", "mutt %u");
    const QStringList offered = {QStringLiteral("Alpine [alpine]"), QStringLiteral("Mutt [mutt]")};
    struct Case {
        const char *name;
        QString stored;
        QString shown;
    };
    // A stored value matches only when it equals a whole offered text. The bare client name
    // matches nothing, so the first entry shows.
    const QList<Case> cases = {
        {"none stored: the first", QString(), offered[0]},
        {"stored exactly", offered[1], offered[1]},
        {"no entry equals it: the first", QStringLiteral("Mutt"), offered[0]},
    };
    auto *clients = child<QComboBox>(form, "cbMailClient");
    // Reads a field of ann's identity row straight from the data module, bypassing the dialog.
    const auto stored = [&](const char *field) {
        return dm->cdsIdentities.value(dm->cdsIdentities.rowOfId(ann), QLatin1String(field));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stores the case's value before showing, so the dialog has to pick its entry from it.
        dm->setIdentityMailClient(ann, {{QStringLiteral("mailclient"), c.stored}});
        showForm(TSettingsForm::MiscPage);
        ASSERT_EQ(clients->count(), 2);
        EXPECT_EQ(clients->itemText(0), offered[0]);
        EXPECT_EQ(clients->itemText(1), offered[1]);
        EXPECT_EQ(clients->currentText(), c.shown);
        // Showing a default entry must not write it back to the identity.
        EXPECT_EQ(stored("mailclient").toString(), c.stored) << "showing changes nothing";
        // Hiding between cases makes the next showForm refill the list from the newly stored
        // value.
        form->hide();
    }

    showForm(TSettingsForm::MiscPage);
    clients->setCurrentIndex(1);
    // Qt emits activated only for user interaction, not for setCurrentIndex, so it is emitted by
    // hand. The form stores the choice on activation.
    Q_EMIT clients->activated(1);
    child<QCheckBox>(form, "chkStartMailClient")->click();
    EXPECT_EQ(stored("mailclient").toString(), offered[1]);
    EXPECT_TRUE(stored("startmailclient").toBool());
    // A second data module reading the same folder shows that the choice reached disk.
    const std::unique_ptr<desktop::TDM> again = reopened();
    EXPECT_EQ(again->cdsIdentities.text(again->cdsIdentities.rowOfId(ann), QStringLiteral("mailclient")), offered[1]);
}

TEST_F(SettingsFormTest, ClosingWritesTheTimerToMiscIniAndRearmsIt)
{
    // periodMs is hours and minutes in milliseconds. For example, 1 h 30 min is 90 min, which is
    // 5,400,000 ms; 15 min is 900,000 ms; and 23 h 55 min is 1,435 min, which is 86,100,000 ms.
    struct Case {
        int hours;
        int minutes;
        bool enabled;
        int periodMs;
    };
    showForm(TSettingsForm::MiscPage);
    // Showing the dialog alone writes no misc.ini.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("misc.ini"))));
    for (const Case &c : {Case{1, 30, true, 5400000}, Case{0, 15, false, 900000}, Case{23, 55, true, 86100000}}) {
        SCOPED_TRACE(c.periodMs);
        showForm(TSettingsForm::MiscPage);
        child<QSpinBox>(form, "udHours")->setValue(c.hours);
        child<QSpinBox>(form, "udMinuts")->setValue(c.minutes);
        auto *enabled = child<QCheckBox>(form, "chkEnabled");
        // The box is clicked only when its state differs, so each case reaches the wanted setting
        // through a real toggle.
        if (enabled->isChecked() != c.enabled)
            enabled->click();
        // "Enabled" switches at once; the period waits for the closing
        EXPECT_EQ(actions().timer().isActive(), c.enabled);
        child<QPushButton>(form, "btnClose3")->click();
        EXPECT_FALSE(form->isVisible());

        EXPECT_EQ(actions().timer().isActive(), c.enabled);
        EXPECT_EQ(actions().timer().interval(), c.periodMs);
        // The hours and minutes go to the "timer" section under the keys hours and minuts.
        const IniFile misc(dir.filePath(QStringLiteral("misc.ini")));
        EXPECT_EQ(misc.value(QStringLiteral("timer"), QStringLiteral("hours")).toInt(), c.hours);
        EXPECT_EQ(misc.value(QStringLiteral("timer"), QStringLiteral("minuts")).toInt(), c.minutes);
        // Each reopened module reads misc.ini afresh, which shows what the next start of the
        // program would use.
        EXPECT_EQ(reopened()->settings().enabled, c.enabled);
        EXPECT_EQ(reopened()->settings().timerPeriodMs(), c.periodMs) << "the next start";
    }
}

// The password fields show asterisks and store only what was typed, protected, even
// without "Apply": never the asterisks, never the clear text in the file.
TEST_F(SettingsFormTest, APasswordTypedWithoutApplyIsStoredProtectedOnClosing)
{
    struct Case {
        const char *name;
        QString proto;
        const char *field;
        // Each case stores one account with "old-secret" and, unless typed is empty, types a new
        // password in the field of its kind.
        QString typed; // empty: the field is left alone
        QString stored;
    };
    const QList<Case> cases = {
        {"typed on POP3", QStringLiteral("POP3"), "edtPassword", QStringLiteral("n3w-Secret"), QStringLiteral("n3w-Secret")},
        {"typed on AOL", QStringLiteral("AOL"), "edtAOLPassword", QStringLiteral("web-Secret"), QStringLiteral("web-Secret")},
        {"left alone", QStringLiteral("POP3"), "edtPassword", QString(), QStringLiteral("old-secret")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // onlyAccount removes the previous case's account, so every case starts from a single
        // stored account.
        const qint64 id = onlyAccount({{Proto, c.proto}}, QStringLiteral("old-secret"));
        showForm();
        // Twelve asterisks show for any stored password, whatever its length, and the field echoes
        // in password mode.
        EXPECT_EQ(edit(c.field)->text(), QStringLiteral("************"));
        EXPECT_EQ(edit(c.field)->echoMode(), QLineEdit::Password);
        if (!c.typed.isEmpty()) {
            type(c.field, c.typed);
            EXPECT_TRUE(actions().ApplyAcc->isEnabled());
            // Test stays disabled while changes wait for Apply, because it works only on the
            // stored account.
            EXPECT_FALSE(actions().Test->isEnabled()) << "Test only for a stored account";
        }
        // Closing posts the unapplied password; when nothing was typed, the old one must survive.
        closeForm();
        ASSERT_FALSE(form->isVisible());
        EXPECT_EQ(dm->accountPassword(accountRow(id)), c.stored);
        // The reopened module decrypts the same value from disk, so the stored form round-trips.
        EXPECT_EQ(reopened()->accountPassword(accountRow(id)), c.stored);
        QFile file(dir.filePath(QStringLiteral("accounts.dat")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Neither the clear password nor the asterisks may appear byte for byte in accounts.dat.
        EXPECT_FALSE(content.contains(c.stored.toUtf8())) << "not in the clear";
        EXPECT_FALSE(content.contains("****")) << "the asterisks are no password";
    }
}

// What waits for "Apply" shows in bold until it is posted, so that closing stores no surprise.
TEST_F(SettingsFormTest, AFieldNotAppliedIsMarkedUntilApply)
{
    onlyAccount({{Proto, QStringLiteral("POP3")}}, QStringLiteral("old-secret"));
    showForm();
    // A stored account that was just shown has nothing waiting, so ApplyAcc is off.
    EXPECT_FALSE(actions().ApplyAcc->isEnabled());
    EXPECT_FALSE(edit("edtPOP3Server")->font().bold());
    type("edtPOP3Server", QStringLiteral("pop.example.org"));
    type("edtPassword", QStringLiteral("n3w-Secret"));
    EXPECT_TRUE(actions().ApplyAcc->isEnabled());
    EXPECT_TRUE(edit("edtPOP3Server")->font().bold());
    EXPECT_TRUE(edit("edtPassword")->font().bold());
    // Only the edited fields go bold; an untouched field keeps its normal font.
    EXPECT_FALSE(edit("edtLogin")->font().bold()) << "only what was changed";
    // Applying posts the pending values, clears every mark and turns ApplyAcc off again.
    actions().ApplyAcc->trigger();
    EXPECT_FALSE(actions().ApplyAcc->isEnabled());
    EXPECT_FALSE(edit("edtPOP3Server")->font().bold());
    EXPECT_FALSE(edit("edtPassword")->font().bold());
    closeForm();
}

// Asterisks stand for a stored password only: a new account and one stored without a
// password show an empty field, also after the field was entered and left.
TEST_F(SettingsFormTest, AsterisksShowOnlyForAStoredPassword)
{
    onlyAccount({{Proto, QStringLiteral("POP3")}});
    showForm();
    // Focus events are sent directly, so the field's enter and leave handling runs without real
    // window focus. Leaving must neither fill an empty field with asterisks nor clear asterisks
    // that stand for a stored password.
    const auto enterAndLeave = [this] {
        QFocusEvent in(QEvent::FocusIn);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit("edtPassword"), &in);
        QApplication::sendEvent(edit("edtPassword"), &out);
    };
    EXPECT_EQ(edit("edtPassword")->text(), QString()) << "stored without a password";
    enterAndLeave();
    EXPECT_EQ(edit("edtPassword")->text(), QString());

    type("edtPassword", QStringLiteral("s3cret"));
    // Applying stores the password; after closing and reopening, the field shows asterisks.
    actions().ApplyAcc->trigger();
    closeForm();
    showForm();
    EXPECT_EQ(edit("edtPassword")->text(), QStringLiteral("************")) << "stored now";
    enterAndLeave();
    EXPECT_EQ(edit("edtPassword")->text(), QStringLiteral("************"));

    // AddAccount switches the editor to an unposted account, which never has a stored password.
    actions().AddAccount->trigger();
    EXPECT_EQ(edit("edtPassword")->text(), QString()) << "a new account";
    enterAndLeave();
    EXPECT_EQ(edit("edtPassword")->text(), QString());
}

TEST_F(SettingsFormTest, EnteringAnEmptySmtpServerProposesThePop3Server)
{
    struct Case {
        const char *name;
        QString pop3Server;
        QString smtpServer;
        QString expected;
    };
    // The POP3 server is proposed only when the SMTP field is empty on entry and a POP3 server is
    // known. A filled SMTP field is kept, and with neither server set the field stays empty.
    const QList<Case> cases = {
        {"empty: the POP3 server", QStringLiteral("pop.example.org"), QString(), QStringLiteral("pop.example.org")},
        {"filled: kept", QStringLiteral("pop.example.org"), QStringLiteral("smtp.example.org"),
         QStringLiteral("smtp.example.org")},
        {"no POP3 server: stays empty", QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The SMTP host is stored with the account, while the POP3 server is typed into the field
        // before the SMTP field is entered.
        const qint64 id = onlyAccount({{QStringLiteral("smtp_host"), c.smtpServer}});
        showForm();
        if (!c.pop3Server.isEmpty())
            type("edtPOP3Server", c.pop3Server);
        // Entering the field by Tab sends the focus-in that triggers the proposal.
        QFocusEvent entered(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(edit("edtSMTPServer"), &entered);
        EXPECT_EQ(edit("edtSMTPServer")->text(), c.expected);
        closeForm();
        // Closing posts the proposed text, so the proposal becomes part of the account and is not
        // only shown.
        EXPECT_EQ(dm->cdsAccounts.text(accountRow(id), QStringLiteral("smtp_host")), c.expected) << "posted on closing";
    }
}

TEST_F(SettingsFormTest, AddApplyAndDeleteAccounts)
{
    showForm();
    // With no account, Delete and the account fields are disabled.
    EXPECT_FALSE(actions().DeleteAccount->isEnabled()) << "no account";
    EXPECT_FALSE(edit("edtDescription")->isEnabled());
    actions().AddAccount->trigger();
    // A new account starts with a fixed description and POP3 port 110. It already counts as
    // changed, so Apply is enabled while Test is not.
    EXPECT_EQ(edit("edtDescription")->text(), QStringLiteral("<New account>"));
    EXPECT_EQ(edit("edtPOP3Port")->text(), QStringLiteral("110"));
    EXPECT_TRUE(actions().ApplyAcc->isEnabled());
    EXPECT_FALSE(actions().Test->isEnabled());

    // a new account without login and e-mail cannot be posted: the dialog says so and stays
    closeForm();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_EQ(dialogs.shownMessages().first().icon, ui::MessageIcon::Error);

    type("edtDescription", QStringLiteral("Work"));
    type("edtPOP3Server", QStringLiteral("pop.example.org"));
    type("edtLogin", QStringLiteral("ann"));
    type("edtEmail", QStringLiteral("ann@example.org"));
    type("edtPassword", QStringLiteral("pw"));
    // Clicking the toolbar button bound to ApplyAcc checks the button's wiring, not only the
    // action.
    buttonOf(actions().ApplyAcc)->click();
    ASSERT_EQ(dm->currentAccountRows().size(), 1);
    const int row = dm->currentAccountRows().first();
    // After posting, the editor follows the new row's id instead of NewRow, and Test becomes
    // available.
    EXPECT_EQ(editing().account(), dm->cdsAccounts.id(row));
    EXPECT_EQ(dm->cdsAccounts.integer(row, QStringLiteral("identity")), ann);
    EXPECT_EQ(dm->cdsAccounts.text(row, QStringLiteral("description")), QStringLiteral("Work"));
    EXPECT_EQ(dm->cdsAccounts.text(row, Proto), QStringLiteral("POP3"));
    EXPECT_EQ(dm->cdsAccounts.integer(row, QStringLiteral("port")), 110);
    EXPECT_EQ(dm->accountPassword(row), QStringLiteral("pw"));
    EXPECT_FALSE(actions().ApplyAcc->isEnabled());
    EXPECT_TRUE(actions().Test->isEnabled());
    EXPECT_EQ(child<QListView>(form, "lbAccounts")->model()->rowCount(), 1);

    // a second account, then "Delete" of the first: the other one is shown
    actions().AddAccount->trigger();
    type("edtLogin", QStringLiteral("bob"));
    type("edtEmail", QStringLiteral("bob@example.org"));
    actions().ApplyAcc->trigger();
    const qint64 second = editing().account();
    // Goes back to the first account, so deleting it must move the editor to the remaining one.
    editing().show(dm->cdsAccounts.id(row));
    buttonOf(actions().DeleteAccount)->click();
    EXPECT_EQ(editing().account(), second);
    EXPECT_EQ(edit("edtLogin")->text(), QStringLiteral("bob"));
    closeForm();
    EXPECT_FALSE(form->isVisible());
    // The reopened module counts the rows on disk: only bob's account is left.
    EXPECT_EQ(reopened()->cdsAccounts.rowCount(), 1);
}

TEST_F(SettingsFormTest, TheIdentityPageWorksOnTheChosenIdentity)
{
    // A second identity is added while ann stays logged in.
    const qint64 bob = dm->addIdentity(QStringLiteral("bob"), QString());
    showForm(TSettingsForm::IdentitiesPage);
    auto *grid = child<QTableView>(form, "grdIdentities");
    QStringList titles;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        titles.append(grid->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Default"), QStringLiteral("AutoLogin"), QStringLiteral("User name")}));

    // Selecting a grid row makes that identity current, so the identity actions work on bob.
    grid->selectRow(1);
    EXPECT_EQ(dm->currentIdentity(), bob);
    // Reads a boolean column of an identity row from the data module.
    const auto flag = [&](qint64 id, const char *field) {
        return dm->cdsIdentities.boolean(dm->cdsIdentities.rowOfId(id), QLatin1String(field));
    };
    struct Case {
        const char *name;
        QAction *action;
        std::function<void()> check;
    };
    // Setting the default or auto login moves the flag from ann to bob. The delete case expects
    // both identities to remain and its recorded question to name bob, the identity selected in
    // the grid.
    const QList<Case> cases = {
        {"Set As Default", actions().DefaultIdentity,
         [&] {
             EXPECT_TRUE(flag(bob, "default"));
             EXPECT_FALSE(flag(ann, "default"));
             EXPECT_FALSE(actions().DefaultIdentity->isEnabled()) << "bob is the default now";
         }},
        {"Auto login", actions().AutoLogin,
         [&] {
             EXPECT_TRUE(flag(bob, "AutoLogin"));
             EXPECT_FALSE(flag(ann, "AutoLogin"));
         }},
        {"Delete Identity, answered No", actions().DeleteIdentity,
         [&] {
             EXPECT_EQ(dm->cdsIdentities.rowCount(), 2);
             ASSERT_FALSE(dialogs.shownMessages().isEmpty());
             EXPECT_EQ(dialogs.shownMessages().last().text, QStringLiteral("Delete the identity bob?\nAre you sure?"))
                 << "the identity selected in the grid";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        buttonOf(c.action)->click();
        c.check();
        // No identity action may change which identity is current.
        EXPECT_EQ(dm->currentIdentity(), bob);
    }

    // the other pages, and the program after the dialog, are the logged-in identity's
    form->pages()->setCurrentIndex(TSettingsForm::AccountsPage);
    // Leaving the identity page makes the logged-in ann current again, and returning with bob
    // selected makes bob current once more.
    EXPECT_EQ(dm->currentIdentity(), ann);
    form->pages()->setCurrentIndex(TSettingsForm::IdentitiesPage);
    grid->selectRow(1);
    // A timer tick while bob is selected must not start an automatic run for bob's accounts.
    actions().timerTick();
    EXPECT_FALSE(window->runs().isRunning()) << "no automatic run for bob's accounts";
    closeForm();
    // Closing the dialog also returns the current identity to ann.
    EXPECT_EQ(dm->currentIdentity(), ann);
}

TEST_F(SettingsFormTest, CustomizeActionBarsShowsTheDialogModallyOnAccounts)
{
    EXPECT_TRUE(actions().CustomizeActionBars->isEnabled());
    bool modal = false;
    int page = -1;
    // The callback inspects the dialog while it is the active modal window. It then closes the
    // dialog through its Close button, which lets trigger return.
    onNextModal([&](QWidget *dialog) {
        modal = dialog == form && form->isModal();
        page = form->pages()->currentIndex();
        child<QPushButton>(dialog, "btnClose1")->click();
    });
    actions().CustomizeActionBars->trigger();
    EXPECT_TRUE(modal);
    // On the dialog's first showing, customisation lands on the accounts page.
    EXPECT_EQ(page, TSettingsForm::AccountsPage) << "the first showing";
    EXPECT_FALSE(form->isVisible());
    // Unlike merely showing it, closing the dialog creates misc.ini.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("misc.ini")))) << "created at the first closing";
}

// German, then back to English, on the open main window and the open dialog at once.
TEST_F(SettingsFormTest, ALanguageChosenRetranslatesEveryOpenWindow)
{
    // The main window is shown too, so both windows must follow the language change together.
    window->show();
    showForm(TSettingsForm::MiscPage);
    struct Shown {
        const char *name;
        QString english;
        QString german;
        std::function<QString()> text;
    };
    // Each entry pairs its English and German text with a function that reads the current text.
    // The same list then checks both languages, across the dialog and the main window.
    const QList<Shown> shown = {
        {"dialog caption", QStringLiteral("Velto Sorvex Settings"), QStringLiteral("Velto Sorvex Einstellungen"),
         [&] { return form->windowTitle(); }},
        {"page", QStringLiteral("Accounts"), QStringLiteral("Konten"), [&] { return form->pages()->tabText(1); }},
        {"label", QStringLiteral("POP3 Server"), QStringLiteral("POP3-Server"),
         [&] { return child<QLabel>(form, "lblPOP3Server")->text(); }},
        {"security label", QStringLiteral("Security"), QStringLiteral("Sicherheit"),
         [&] { return child<QLabel>(form, "lblSecurity")->text(); }},
        {"security choice", QStringLiteral("Automatic"), QStringLiteral("Automatisch"),
         [&] { return child<QComboBox>(form, "cbSMTPSecurity")->itemText(0); }},
        {"certificate label", QStringLiteral("SMTP certificate"), QStringLiteral("SMTP-Zertifikat"),
         [&] { return child<QLabel>(form, "lblSMTPCertificate")->text(); }},
        {"forget button", QStringLiteral("Forget"), QStringLiteral("Vergessen"),
         [&] { return child<QPushButton>(form, "btnForgetCertificate")->text(); }},
        {"sign-in label", QStringLiteral("Sign in with"), QStringLiteral("Anmelden mit"),
         [&] { return child<QLabel>(form, "lblSignInWith")->text(); }},
        {"sign-in method", QStringLiteral("Password"), QStringLiteral("Kennwort"),
         [&] { return child<QComboBox>(form, "cbAuthMethod")->itemText(0); }},
        {"sign-in button", QStringLiteral("Sign in..."), QStringLiteral("Anmelden..."),
         [&] { return child<QPushButton>(form, "btnSignIn")->text(); }},
        {"account button", QStringLiteral("Test"), QStringLiteral("Testen"),
         [&] { return buttonOf(actions().Test)->text(); }},
        {"identity column", QStringLiteral("User name"), QStringLiteral("Benutzername"),
         [&] { return child<QTableView>(form, "grdIdentities")->model()->headerData(2, Qt::Horizontal).toString(); }},
        {"main window action", QStringLiteral("Receive Mail"), QStringLiteral("Post empfangen"),
         [&] { return actions().ReceiveIdentityMail->text(); }},
        {"main window menu", QStringLiteral("File"), QStringLiteral("Datei"),
         [&] { return window->findChild<QMenu *>(QStringLiteral("mnuFile"))->title(); }},
        {"main window mode", QStringLiteral("Incoming mail"), QStringLiteral("Eingehende Post"),
         [&] { return window->modeList()->item(0)->text(); }},
        {"main window button", QStringLiteral("Stop"), QStringLiteral("Stopp"),
         [&] { return child<QPushButton>(window.get(), "btnStop")->text(); }},
    };
    const auto expectAll = [&](bool german) {
        for (const Shown &s : shown)
            EXPECT_EQ(s.text(), german ? s.german : s.english) << s.name;
    };
    expectAll(false);
    // The offered languages come from the language files installed by the fixture.
    const QStringList offered = [&] {
        QStringList names;
        auto *languages = child<QComboBox>(form, "cbLanguage");
        for (int i = 0; i < languages->count(); ++i)
            names.append(languages->itemText(i));
        return names;
    }();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("English"), QStringLiteral("German")}));

    // chooseLanguage emits activated and then handles posted events, so retranslation is complete
    // before the checks.
    chooseLanguage(QStringLiteral("German"));
    expectAll(true);
    // The chosen language is written to language.ini under Config/Language.
    EXPECT_EQ(IniFile(dir.filePath(QStringLiteral("language.ini"))).value(QStringLiteral("Config"), QStringLiteral("Language")),
              QStringLiteral("German"));
    // Switching back shows that retranslation works in both directions, not just away from the
    // starting language.
    chooseLanguage(QStringLiteral("English"));
    expectAll(false);
    EXPECT_EQ(IniFile(dir.filePath(QStringLiteral("language.ini"))).value(QStringLiteral("Config"), QStringLiteral("Language")),
              QStringLiteral("English"));
}

// "Test" against real servers, off the GUI thread: the windows go on handling events
// while the servers answer, and the result shows in an information box.
class SettingsAccountTestTest : public SettingsFormTest {
protected:
    void SetUp() override
    {
        SettingsFormTest::SetUp();
        // The POP3 server knows one user, alice with password pw, and the SMTP server uses default
        // options.
        pop3 = std::make_unique<testsupport::DovecotServer>(
            testsupport::DovecotServer::Options{{{QStringLiteral("alice"), QStringLiteral("pw")}}});
        smtp = std::make_unique<testsupport::SmtpServer>(testsupport::SmtpServer::Options{});
    }

    std::unique_ptr<testsupport::DovecotServer> pop3;
    std::unique_ptr<testsupport::SmtpServer> smtp;
};

TEST_F(SettingsAccountTestTest, TestShowsWhetherBothServersAnswer)
{
    struct Case {
        const char *name;
        QString password;
        bool smtpHost;
        QString text;
    };
    // The account's SMTP security is "auto" and aiosmtpd offers no STARTTLS: the line says so.
    const QString smtpOk = QStringLiteral("TEST SMTP SERVER OK (Not encrypted: the SMTP server offers no STARTTLS)");
    const QList<Case> cases = {
        {"both answer", QStringLiteral("pw"), true, QStringLiteral("TEST POP3 SERVER OK\r\n") + smtpOk},
        // a failed line says why, as the command line does
        {"wrong password", QStringLiteral("wrong"), true,
         QStringLiteral("TEST POP3 SERVER ERROR: -ERR [AUTH] Authentication failed.\r\n") + smtpOk},
        {"no SMTP server", QStringLiteral("pw"), false,
         QStringLiteral("TEST POP3 SERVER OK\r\nTEST SMTP SERVER ERR: the account has no SMTP server")},
    };
    // The account is posted with alice's login but no password. The password and SMTP host are
    // typed in each case, so every case goes through Apply.
    const qint64 id = postAccount({{QStringLiteral("host"), pop3->host()},
                                   {QStringLiteral("port"), pop3->pop3Port()},
                                   {QStringLiteral("login"), QStringLiteral("alice")},
                                   {QStringLiteral("email"), QStringLiteral("alice@example.org")},
                                   {QStringLiteral("smtp_host_port"), smtp->port()}});
    showForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        type("edtPassword", c.password);
        type("edtSMTPServer", c.smtpHost ? smtp->host() : QString());
        // Unapplied changes disable Test until they are posted.
        EXPECT_FALSE(actions().Test->isEnabled()) << "not while editing";
        actions().ApplyAcc->trigger();
        ASSERT_TRUE(actions().Test->isEnabled());

        // ticks counts heartbeat timeouts that arrive while the run is active. A count above zero
        // shows the GUI thread kept handling events during the test.
        int ticks = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ticks += window->runs().isRunning() ? 1 : 0; });
        heartbeat.start(1);
        // The click returns at once with the run still active, so the next checks happen in the
        // middle of it.
        buttonOf(actions().Test)->click();
        EXPECT_TRUE(window->runs().isRunning());
        EXPECT_FALSE(actions().AddAccount->isEnabled()) << "no account changes meanwhile";
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
        EXPECT_GT(ticks, 0) << "the window went on handling its timers";

        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        const ui::ShownDialog &box = dialogs.shownMessages().first();
        EXPECT_EQ(box.caption, QStringLiteral("TEST INFO"));
        // The POP3 and SMTP lines are joined by CRLF, and a failed POP3 line carries the server's
        // reply.
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, ui::MessageIcon::Information);
        EXPECT_TRUE(actions().Test->isEnabled());
        EXPECT_TRUE(actions().AddAccount->isEnabled());
    }
    // The test only connects: no message was stored or sent, and the last case left the applied
    // password "pw".
    EXPECT_EQ(pop3->messageCount(QStringLiteral("alice")), 0);
    EXPECT_TRUE(smtp->messages().isEmpty()) << "the test sends nothing";
    EXPECT_EQ(dm->accountPassword(accountRow(id)), QStringLiteral("pw"));
}

} // namespace

} // namespace desktopuitest

/*
 * Drives TAccountForm, the dialog for creating or editing a local user, through its widgets as a
 * user would, and checks what it shows, refuses and saves. The fixture adds a "Dial-up Home"
 * connection after "LAN"; openNew opens the form for a new user and openEdit for an existing
 * mailbox. Widgets are found by object name through child, while type and click imitate input.
 * dialogs collects the message boxes the form raises, and savedUsers gives the users as saved. The
 * tests cover the mailbox proposal, the checks of OK, an unreadable stored password and the
 * MultiPOP entries list.
 */
#include "UiTestSupport.h"

#include "proxy/ui/AccountForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace proxy::uitest {

namespace {

class AccountFormTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        // "LAN" comes first from the connection list's refresh; a dial-up entry follows
        collections::TConnection *dialUp = data->connections.Add();
        dialUp->Name = QStringLiteral("Dial-up Home");
    }

    std::unique_ptr<TAccountForm> openNew()
    {
        // std::nullopt as the mailbox opens the form for a new user. Showing it lets the
        // visibility checks and mouse clicks work.
        auto form = std::make_unique<TAccountForm>(*data, std::nullopt, nullptr);
        form->show();
        return form;
    }

    std::unique_ptr<TAccountForm> openEdit(const QString &mailBox)
    {
        // Passing a mailbox name opens that user for editing.
        auto form = std::make_unique<TAccountForm>(*data, mailBox, nullptr);
        form->show();
        return form;
    }

    static void type(QWidget *form, const char *field, const QString &text)
    {
        auto *edit = child<QLineEdit>(form, field);
        // Cleared first so the typed text replaces what the field held, including a proposal.
        edit->clear();
        // QTest types ASCII only; other letters arrive as one insertion, as from an input method
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }

    static QString text(QWidget *form, const char *field) { return child<QLineEdit>(form, field)->text(); }

    // An index past the list gives an empty list, so comparing it with an expected row fails
    // rather than crashing on a null item.
    static QStringList row(QWidget *form, int index)
    {
        const QTreeWidgetItem *item = child<QTreeWidget>(form, "MultiPOPAccounts")->topLevelItem(index);
        if (!item)
            return {};
        QStringList texts;
        for (int column = 0; column < item->columnCount(); ++column)
            texts.append(item->text(column));
        return texts;
    }

    // Fills the MultiPOP fields as a user would.
    static void fillEntry(QWidget *form, const QString &server, int port, const QString &login,
                          const QString &password, bool enabled)
    {
        type(form, "edtServer", server);
        child<QSpinBox>(form, "sePort")->setValue(port);
        type(form, "edtLogin", login);
        type(form, "edtPassword", password);
        child<QCheckBox>(form, "chkEnabled")->setChecked(enabled);
    }

    static void click(QWidget *form, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    }

    // The result has no trailing slash, while the form keeps folders with one, so the tests append
    // '/' when comparing.
    QString mailDbFolder(const QString &name) const { return QDir(path(QStringLiteral("MailDB"))).filePath(name); }
};

// ---- mailbox-name proposal -------------------------------------------------------------

struct ProposalCase {
    const char *name;
    QString fullName;
    QString mailBox;
};

class MailBoxProposalTest : public AccountFormTest, public ::testing::WithParamInterface<ProposalCase> {};

// Typing another full name first shows that the proposal follows the latest text. Per the cases,
// the mailbox is the first letter plus the last blank-separated word: "Ann Lee Smith" gives
// "ASmith" and one word gives only its initial. "Ann " gives "A", and an empty name gives an empty
// mailbox with MailDB/ itself as the folder.
TEST_P(MailBoxProposalTest, TypingTheFullNameProposesMailBoxAndFolder)
{
    const ProposalCase &c = GetParam();
    auto form = openNew();
    type(form.get(), "edtFullName", QStringLiteral("Zed Earlier"));
    type(form.get(), "edtFullName", c.fullName);
    EXPECT_EQ(text(form.get(), "edtMailBox"), c.mailBox);
    // Backslashes become slashes, so the comparisons also hold for native paths on Windows.
    const QString folder = QDir::fromNativeSeparators(text(form.get(), "edtMessageDir"));
    EXPECT_TRUE(folder.startsWith(QDir(dataFolder()).filePath(QStringLiteral("MailDB")))) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("MailDB/") + c.mailBox + (c.mailBox.isEmpty() ? "" : "/")))
        << folder.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FullNames, MailBoxProposalTest,
    ::testing::Values(ProposalCase{"ThreeWords", QStringLiteral("Ann Lee Smith"), QStringLiteral("ASmith")},
                      ProposalCase{"NoBlank", QStringLiteral("Cher"), QStringLiteral("C")},
                      ProposalCase{"TwoWords", QStringLiteral("Bob Jones"), QStringLiteral("BJones")},
                      ProposalCase{"TrailingBlank", QStringLiteral("Ann "), QStringLiteral("A")},
                      ProposalCase{"NonAscii", QStringLiteral("Jörg Müller"), QStringLiteral("JMüller")},
                      ProposalCase{"Empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<ProposalCase> &info) { return std::string(info.param.name); });

// In edit mode the mailbox field is read-only and a changed full name proposes nothing. The
// mailbox and the stored folder stay as they were.
TEST_F(AccountFormTest, EditModeKeepsTheMailBoxNameAndProposesNothing)
{
    const QString folder = mailDbFolder(QStringLiteral("ann"));
    addUser(QStringLiteral("Ann Lee"), QStringLiteral("ann"), folder);
    auto form = openEdit(QStringLiteral("ann"));
    EXPECT_EQ(text(form.get(), "edtFullName"), QStringLiteral("Ann Lee"));
    EXPECT_TRUE(child<QLineEdit>(form.get(), "edtMailBox")->isReadOnly());
    type(form.get(), "edtFullName", QStringLiteral("Ann Smith"));
    EXPECT_EQ(text(form.get(), "edtMailBox"), QStringLiteral("ann"));
    EXPECT_EQ(QDir::fromNativeSeparators(text(form.get(), "edtMessageDir")), folder + '/');
}

TEST_F(AccountFormTest, OpensOnTheAccountTab)
{
    auto form = openNew();
    EXPECT_EQ(child<QTabWidget>(form.get(), "PageControl")->currentWidget()->objectName(), QStringLiteral("tsAccount"));
}

// ---- the checks of OK ------------------------------------------------------------------

struct RefusalCase {
    const char *name;
    QString mailBox;       // typed over the proposal
    QString messageDir;    // relative to the data folder; "<proposal>" keeps the proposal
    QString expectedText;
};

class AccountFormRefusalTest : public AccountFormTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each case starts with a user "ASmith" and a plain file, then types "Ann Lee Smith" so a proposal
// exists. It then overrides the mailbox and maybe the folder. A refusal shows exactly one
// information message, leaves the form open with result Rejected, adds no user and writes no
// users.mfd.
TEST_P(AccountFormRefusalTest, OkRefusesAndStaysOpen)
{
    const RefusalCase &c = GetParam();
    addUser(QStringLiteral("Ann Smith"), QStringLiteral("ASmith"), mailDbFolder(QStringLiteral("ASmith")));
    writeFile(path(QStringLiteral("plain.txt")), "not a folder");
    auto form = openNew();
    type(form.get(), "edtFullName", QStringLiteral("Ann Lee Smith"));
    type(form.get(), "edtMailBox", c.mailBox);
    if (c.messageDir != QLatin1String("<proposal>"))
        type(form.get(), "edtMessageDir", c.messageDir.isEmpty() ? QString() : path(c.messageDir));

    click(form.get(), "btnOK");

    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const ui::ShownDialog shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.caption, QStringLiteral("Program Information"));
    EXPECT_EQ(shown.text, c.expectedText);
    EXPECT_EQ(shown.icon, ui::MessageIcon::Information);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(data->users.Count(), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("users.mfd"))));
}

// "asmith" is refused against the stored "ASmith", so the in-use check ignores case. The folder is
// refused when empty, when two levels under a missing folder, or when it is a file.
INSTANTIATE_TEST_SUITE_P(
    Checks, AccountFormRefusalTest,
    ::testing::Values(
        RefusalCase{"MailBoxEmpty", QString(), QStringLiteral("<proposal>"),
                    QStringLiteral("Mailbox value is missing or contains invalid characters.")},
        RefusalCase{"MailBoxInUseIgnoringCase", QStringLiteral("asmith"), QStringLiteral("<proposal>"),
                    QStringLiteral("Mailbox and/or real name is already in use.")},
        RefusalCase{"DirectoryEmpty", QStringLiteral("AnnL"), QString(),
                    QStringLiteral("Mail directory is missing or invalid.")},
        RefusalCase{"DirectoryTwoLevelsDeep", QStringLiteral("AnnL"), QStringLiteral("missing/deeper"),
                    QStringLiteral("Mail directory is missing or invalid.")},
        RefusalCase{"DirectoryIsAFile", QStringLiteral("AnnL"), QStringLiteral("plain.txt"),
                    QStringLiteral("Mail directory is missing or invalid.")}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The existing user's folder is "other", so only the mailbox name clashes. MailDB is made first,
// so just the last level is missing. Though OK is refused, the proposed folder MailDB/ASmith
// exists afterwards.
TEST_F(AccountFormTest, MailBoxInUseStillCreatesTheNamedFolder)
{
    addUser(QStringLiteral("Ann Smith"), QStringLiteral("ASmith"), mailDbFolder(QStringLiteral("other")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("MailDB"))));
    auto form = openNew();
    type(form.get(), "edtFullName", QStringLiteral("Ann Lee Smith"));
    click(form.get(), "btnOK");
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_EQ(dialogs.shownMessages().first().text, QStringLiteral("Mailbox and/or real name is already in use."));
    EXPECT_TRUE(QFileInfo(mailDbFolder(QStringLiteral("ASmith"))).isDir());
}

// Two entries are added in order; OK raises no message and accepts. The saved file holds the one
// user with the proposed mailbox and a folder created on disk. Each entry keeps the first
// connection, "LAN".
TEST_F(AccountFormTest, NewUserIsAddedWithItsEntriesAndSaved)
{
    auto form = openNew();
    type(form.get(), "edtFullName", QStringLiteral("Ann Lee Smith"));
    fillEntry(form.get(), QStringLiteral("pop.example.org"), 995, QStringLiteral("ann"), QStringLiteral("s3cret"), true);
    click(form.get(), "btnAdd");
    fillEntry(form.get(), QStringLiteral("mail.example.net"), 110, QStringLiteral("lee"), QStringLiteral("pw"), false);
    click(form.get(), "btnAdd");

    click(form.get(), "btnOK");

    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const std::unique_ptr<TLocalUsers> saved = savedUsers();
    ASSERT_EQ(saved->Count(), 1);
    const TLocalUser *user = saved->Items(0);
    EXPECT_EQ(user->FullName, QStringLiteral("Ann Lee Smith"));
    EXPECT_EQ(user->MailBoxName(), QStringLiteral("ASmith"));
    EXPECT_EQ(user->MailBox->Path(), mailDbFolder(QStringLiteral("ASmith")) + '/');
    EXPECT_TRUE(QFileInfo(user->MailBox->Path()).isDir());
    ASSERT_EQ(user->Entries.Count(), 2);
    const TAccount *first = user->Entries.Items(0);
    EXPECT_EQ(first->ServerName, QStringLiteral("pop.example.org"));
    EXPECT_EQ(first->ServerPort, 995);
    EXPECT_EQ(first->LoginName, QStringLiteral("ann"));
    EXPECT_EQ(first->LoginPassword, QStringLiteral("s3cret"));
    EXPECT_TRUE(first->Enabled);
    EXPECT_EQ(first->ConnectionName, QStringLiteral("LAN"));
    const TAccount *second = user->Entries.Items(1);
    EXPECT_EQ(second->ServerName, QStringLiteral("mail.example.net"));
    EXPECT_FALSE(second->Enabled);
    // The live list also finds the new user by a lowercase login.
    EXPECT_EQ(data->users.FindUser(QStringLiteral("asmith")), data->users.Items(0));
}

// ann keeps her list position, password and mailbox name through the edit. The blanks typed around
// the new folder are trimmed both in the field and in the saved path. Removing the selected, only
// entry leaves none.
TEST_F(AccountFormTest, EditedUserIsChangedInPlaceWithBlanksTrimmedFromTheFolder)
{
    const QString oldFolder = mailDbFolder(QStringLiteral("ann"));
    const QString newFolder = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(newFolder));
    TLocalUser *ann = addUser(QStringLiteral("Ann"), QStringLiteral("ann"), oldFolder);
    ann->SetMailBoxPassword(QStringLiteral("old"));
    TAccount *entry = ann->Entries.Add();
    entry->ServerName = QStringLiteral("old.example.org");
    addUser(QStringLiteral("Bob"), QStringLiteral("bob"), mailDbFolder(QStringLiteral("bob")));

    auto form = openEdit(QStringLiteral("ann"));
    EXPECT_EQ(row(form.get(), 0).value(0), QStringLiteral("old.example.org"));
    type(form.get(), "edtFullName", QStringLiteral("Ann Smith"));
    type(form.get(), "edtMessageDir", QStringLiteral("  ") + newFolder + QStringLiteral("  "));
    // Selects the first row so Remove has an entry to take.
    child<QTreeWidget>(form.get(), "MultiPOPAccounts")->setCurrentItem(
        child<QTreeWidget>(form.get(), "MultiPOPAccounts")->topLevelItem(0));
    click(form.get(), "btnRemove");
    click(form.get(), "btnOK");

    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(text(form.get(), "edtMessageDir"), newFolder);
    const std::unique_ptr<TLocalUsers> saved = savedUsers();
    ASSERT_EQ(saved->Count(), 2);
    const TLocalUser *user = saved->Items(0);
    EXPECT_EQ(user->FullName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(user->MailBoxName(), QStringLiteral("ann"));
    EXPECT_EQ(user->MailBoxPassword(), QStringLiteral("old"));
    EXPECT_EQ(user->MailBox->Path(), newFolder + '/');
    EXPECT_EQ(user->Entries.Count(), 0);
    EXPECT_EQ(saved->Items(1)->MailBoxName(), QStringLiteral("bob"));
}

// Answers the set-password dialog that the button opens, as a user would.
void setPasswordThroughTheDialog(TAccountForm &form, const QString &password)
{
    // btnSetPasswordClick does not return until its dialog closes, so the timer starts first and
    // fires inside the dialog's event loop. Every 20 ms it looks for a modal widget other than the
    // form. Once found, the timer stops so it answers only once, fills every line edit with the
    // password and clicks the dialog's OK.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == &form)
            return;
        answer.stop();
        const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
        for (QLineEdit *field : fields)
            field->setText(password);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    answer.start();
    form.btnSetPasswordClick();
}

// The key file that protected ann's password is gone: nobody may log in as ann until a new
// password is set, and the editor says so.
TEST_F(AccountFormTest, UnreadablePasswordIsShownAndKeptUntilANewOneIsSet)
{
    ASSERT_TRUE(QDir().mkpath(mailDbFolder(QStringLiteral("ann"))));
    TLocalUser *ann = addUser(QStringLiteral("Ann"), QStringLiteral("ann"), mailDbFolder(QStringLiteral("ann")));
    ann->SetMailBoxPassword(QStringLiteral("old"));
    TAccount *entry = ann->Entries.Add();
    entry->ServerName = QStringLiteral("pop.example.org");
    entry->LoginName = QStringLiteral("ann");
    entry->LoginPassword = QStringLiteral("remote");
    data->saveUsers();
    secrets::setKeyFile(path(QStringLiteral("replaced-key/secret.key")));
    data->load();
    ASSERT_TRUE(data->users.FindUser(QStringLiteral("ann"))->PasswordUnreadable());

    auto form = openEdit(QStringLiteral("ann"));
    const auto *notice = child<QLabel>(form.get(), "lblPasswordUnreadable");
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("until you set a new password"))) << notice->text().toStdString();
    type(form.get(), "edtFullName", QStringLiteral("Ann Smith"));
    // OK without a new password keeps the password unreadable instead of saving it as empty. So an
    // empty password does not log in, and the entry's stored password is kept as well.
    click(form.get(), "btnOK");
    std::unique_ptr<TLocalUsers> saved = savedUsers();
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_EQ(saved->Items(0)->FullName, QStringLiteral("Ann Smith"));
    EXPECT_TRUE(saved->Items(0)->PasswordUnreadable()) << "OK alone must not turn it into an empty password";
    EXPECT_EQ(saved->Authenticate(QStringLiteral("ann"), QString()), nullptr);
    ASSERT_EQ(saved->Items(0)->Entries.Count(), 1);
    EXPECT_TRUE(saved->Items(0)->Entries.Items(0)->PasswordUnreadable()) << "the entry's stored password is kept";

    // The assignment destroys the first form before the second one edits the same data.
    form = openEdit(QStringLiteral("ann"));
    setPasswordThroughTheDialog(*form, QStringLiteral("fresh"));
    EXPECT_TRUE(child<QLabel>(form.get(), "lblPasswordUnreadable")->isHidden());
    click(form.get(), "btnOK");
    saved = savedUsers();
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_FALSE(saved->Items(0)->PasswordUnreadable());
    EXPECT_EQ(saved->Authenticate(QStringLiteral("ann"), QStringLiteral("fresh")), saved->Items(0));
}

// ---- the MultiPOP list -----------------------------------------------------------------

TEST_F(AccountFormTest, AddTakesTheFirstConnectionAndApplyTheSelectedOne)
{
    // The combo holds "LAN" and "Dial-up Home". Although Dial-up Home is chosen before Add, the
    // row gets "LAN": Add takes the first connection, and selecting the new row copies LAN back
    // into the combo. Apply then takes the chosen connection, port and enabled state.
    auto form = openNew();
    auto *connection = child<QComboBox>(form.get(), "cbConnection");
    ASSERT_EQ(connection->count(), 2);
    EXPECT_EQ(connection->currentText(), QStringLiteral("LAN"));
    fillEntry(form.get(), QStringLiteral("pop.example.org"), 110, QStringLiteral("ann"), QStringLiteral("pw"), true);
    connection->setCurrentIndex(1);

    click(form.get(), "btnAdd");
    // Row columns are server, login, password, enabled as "True" or "False", connection and port.
    EXPECT_EQ(row(form.get(), 0),
              (QStringList{"pop.example.org", "ann", "pw", "True", "LAN", "110"}));
    // the new entry is selected and copied back into the fields
    EXPECT_EQ(connection->currentText(), QStringLiteral("LAN"));

    connection->setCurrentIndex(1);
    child<QSpinBox>(form.get(), "sePort")->setValue(1110);
    child<QCheckBox>(form.get(), "chkEnabled")->setChecked(false);
    click(form.get(), "btnApply");
    EXPECT_EQ(row(form.get(), 0),
              (QStringList{"pop.example.org", "ann", "pw", "False", "Dial-up Home", "1110"}));
}

// The second entry names "Gone", which is not in the combo. After the loop that entry is selected,
// so the combo shows no selection; reselecting the first entry restores Dial-up Home.
TEST_F(AccountFormTest, SelectingAnEntryCopiesItIntoTheFields)
{
    TLocalUser *ann = addUser(QStringLiteral("Ann"), QStringLiteral("ann"), mailDbFolder(QStringLiteral("ann")));
    const struct {
        const char *server;
        int port;
        const char *connection;
        bool enabled;
    } entries[] = {{"one.example.org", 110, "Dial-up Home", true}, {"two.example.org", 2110, "Gone", false}};
    for (const auto &e : entries) {
        TAccount *entry = ann->Entries.Add();
        entry->ServerName = QString::fromLatin1(e.server);
        entry->ServerPort = e.port;
        entry->ConnectionName = QString::fromLatin1(e.connection);
        entry->Enabled = e.enabled;
    }
    auto form = openEdit(QStringLiteral("ann"));
    auto *list = child<QTreeWidget>(form.get(), "MultiPOPAccounts");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(entries[i].server);
        list->setCurrentItem(list->topLevelItem(i));
        EXPECT_EQ(text(form.get(), "edtServer"), QString::fromLatin1(entries[i].server));
        EXPECT_EQ(child<QSpinBox>(form.get(), "sePort")->value(), entries[i].port);
        EXPECT_EQ(child<QCheckBox>(form.get(), "chkEnabled")->isChecked(), entries[i].enabled);
    }
    // a connection that is no longer in the list selects none
    EXPECT_EQ(child<QComboBox>(form.get(), "cbConnection")->currentIndex(), -1);
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(child<QComboBox>(form.get(), "cbConnection")->currentText(), QStringLiteral("Dial-up Home"));
}

// After Add the new entry is selected, so Remove takes it. Both buttons follow whether the list
// has any entries.
TEST_F(AccountFormTest, RemoveAndApplyAreEnabledOnlyWhileTheListHasEntries)
{
    auto form = openNew();
    auto *remove = child<QPushButton>(form.get(), "btnRemove");
    auto *apply = child<QPushButton>(form.get(), "btnApply");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    fillEntry(form.get(), QStringLiteral("pop.example.org"), 110, QStringLiteral("ann"), QString(), true);
    click(form.get(), "btnAdd");
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(apply->isEnabled());
    click(form.get(), "btnRemove");
    EXPECT_EQ(child<QTreeWidget>(form.get(), "MultiPOPAccounts")->topLevelItemCount(), 0);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
}

// The password and port columns, 2 and 5, are hidden, yet their texts stay in each row, as row()
// shows.
TEST_F(AccountFormTest, PasswordAndPortColumnsAreHidden)
{
    auto form = openNew();
    auto *list = child<QTreeWidget>(form.get(), "MultiPOPAccounts");
    const QStringList titles{"Server", "Login", "Password", "Enabled", "Connection", "Port"};
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(list->headerItem()->text(column), titles[column]);
        EXPECT_EQ(list->isColumnHidden(column), column == 2 || column == 5) << column;
    }
}

} // namespace

} // namespace proxy::uitest

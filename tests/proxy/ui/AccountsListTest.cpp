/*
 * Checks the accounts list form against three users made in the data folder, each with a mail
 * folder holding one message. SetUp adds the users before the form is built and shown, then keeps
 * a pointer to its list widget for the tests to read and select lines. Delete is checked in
 * memory, in the saved user list and on disk, where the mail folder must remain. A parameterised
 * suite presses each button with and without a selected line and reads back the form's choice, the
 * chosen mailbox and whether it closed.
 */
#include "UiTestSupport.h"

#include "proxy/ui/AccountsListForm.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace proxy::uitest {

namespace {

class AccountsListTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        // Ann, Bob and Cher are added in this order, which is the order the list must show; each
        // mailbox name is also its folder name under MailDB.
        for (const auto &[fullName, mailBox] : {std::pair{"Ann Lee", "ann"}, {"Bob Jones", "bob"}, {"Cher", "cher"}}) {
            const QString folder = path(QStringLiteral("MailDB/") + QLatin1String(mailBox));
            ASSERT_TRUE(QDir().mkpath(folder));
            // Each folder gets one message file, so the delete test can prove that removing a user
            // leaves the mail on disk.
            writeFile(folder + QStringLiteral("/mf0000000001.msg"), "Subject: kept\r\n\r\nbody\r\n");
            addUser(QLatin1String(fullName), QLatin1String(mailBox), folder);
        }
        form = std::make_unique<TAccountsListForm>(*data, nullptr);
        form->show();
        lines = child<QListWidget>(form.get(), "lbAccounts");
    }

    QStringList shownLines() const
    {
        QStringList texts;
        for (int i = 0; i < lines->count(); ++i)
            texts.append(lines->item(i)->text());
        return texts;
    }

    void click(const char *button) { QTest::mouseClick(child<QPushButton>(form.get(), button), Qt::LeftButton); }

    std::unique_ptr<TAccountsListForm> form;
    QListWidget *lines = nullptr;
};

TEST_F(AccountsListTest, ListsEveryUserInListOrder)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Accounts"));
    EXPECT_EQ(child<QGroupBox>(form.get(), "gbAccounts")->title(), QStringLiteral("Accounts"));
    EXPECT_EQ(shownLines(), (QStringList{"Ann Lee ( ann )", "Bob Jones ( bob )", "Cher ( cher )"}));
}

TEST_F(AccountsListTest, UserWhosePasswordCannotBeReadIsMarked)
{
    // Bob gets a password that is saved, then the secret key is pointed at a different file before
    // the data is reloaded. The stored password then no longer reads back, and the form, rebuilt
    // from the reloaded data, marks that line.
    data->users.FindUser(QStringLiteral("bob"))->SetMailBoxPassword(QStringLiteral("bob-pw"));
    data->saveUsers();
    secrets::setKeyFile(path(QStringLiteral("replaced-key/secret.key")));
    data->load();
    form = std::make_unique<TAccountsListForm>(*data, nullptr);
    form->show();
    lines = child<QListWidget>(form.get(), "lbAccounts");

    EXPECT_EQ(shownLines(), (QStringList{"Ann Lee ( ann )", "Bob Jones ( bob ) - password cannot be read, set a new one",
                                         "Cher ( cher )"}));
}

TEST_F(AccountsListTest, DeleteRemovesTheUserAtOnceAndKeepsItsFolder)
{
    lines->setCurrentRow(1);
    click("btnDelete");

    EXPECT_TRUE(form->isVisible());
    // No confirmation or message box is shown; the delete happens on the single click.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(shownLines(), (QStringList{"Ann Lee ( ann )", "Cher ( cher )"}));
    EXPECT_EQ(data->users.FindUser(QStringLiteral("bob")), nullptr);
    // Reads the stored user list back, so the delete is known to be written as well as applied in
    // memory.
    const std::unique_ptr<TLocalUsers> saved = savedUsers();
    ASSERT_EQ(saved->Count(), 2);
    EXPECT_EQ(saved->Items(0)->MailBoxName(), QStringLiteral("ann"));
    EXPECT_EQ(saved->Items(1)->MailBoxName(), QStringLiteral("cher"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MailDB/bob/mf0000000001.msg"))));
}

TEST_F(AccountsListTest, DeleteAfterTheListChangedOnDiskRemovesTheUserShown)
{
    // another program's `users remove ann` was picked up while the list was open
    data->users.Remove(0);
    // Data now holds bob and cher, but the list still shows three lines. Row 2 is "Cher ( cher )",
    // an index past the end of the data, and only bob must remain afterwards. The form therefore
    // removes the user by the mailbox shown, not by row index.
    lines->setCurrentRow(2);
    click("btnDelete");
    ASSERT_EQ(data->users.Count(), 1);
    EXPECT_EQ(data->users.Items(0)->MailBoxName(), QStringLiteral("bob"));
}

struct ChoiceCase {
    const char *name;
    // The test body skips setCurrentRow for -1, so no line is current when the button is pressed.
    int selectedRow; // -1: no line selected
    const char *button;
    TAccountsListForm::Choice choice;
    QString mailBox;
    // True when the button hides the form; the test compares isVisible() with its negation.
    bool closes;
};

class AccountsListChoiceTest : public AccountsListTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(AccountsListChoiceTest, ButtonsCloseWithTheirChoice)
{
    const ChoiceCase &c = GetParam();
    if (c.selectedRow >= 0)
        lines->setCurrentRow(c.selectedRow);
    click(c.button);
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(form->choice(), c.choice);
    EXPECT_EQ(form->chosenMailBox(), c.mailBox);
    // No button in these cases deletes, not even Delete with no line selected, so all three users
    // stay.
    EXPECT_EQ(data->users.Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AccountsListChoiceTest,
    ::testing::Values(
        ChoiceCase{"OkWithSelection", 1, "btnOK", TAccountsListForm::Choice::Edit, QStringLiteral("bob"), true},
        ChoiceCase{"OkWithoutSelection", -1, "btnOK", TAccountsListForm::Choice::None, QString(), false},
        ChoiceCase{"DeleteWithoutSelection", -1, "btnDelete", TAccountsListForm::Choice::None, QString(), false},
        ChoiceCase{"New", 0, "btnNew", TAccountsListForm::Choice::New, QString(), true},
        ChoiceCase{"Cancel", 0, "btnCancel", TAccountsListForm::Choice::None, QString(), true}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

TEST_F(AccountsListTest, DoubleClickOnALineChoosesItForEditing)
{
    // visualItemRect is in viewport coordinates, so both clicks are sent to the viewport at the
    // centre of Cher's line.
    const QRect line = lines->visualItemRect(lines->item(2));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->choice(), TAccountsListForm::Choice::Edit);
    EXPECT_EQ(form->chosenMailBox(), QStringLiteral("cher"));
}

} // namespace

} // namespace proxy::uitest

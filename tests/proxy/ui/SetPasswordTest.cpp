/*
 * Runs the set-password dialog once per case: type a password and a confirmation, then click OK.
 * Equal texts, including two empty ones, accept the dialog and expose the password. Any
 * difference, even in case or a trailing blank, keeps the dialog open with one warning message,
 * the password left as typed and the confirmation selected for retyping. Both fields must hide
 * what is typed.
 */
#include "UiTestSupport.h"

#include "proxy/ui/SetPasswordForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace proxy::uitest {

namespace {

struct PasswordCase {
    const char *name;
    QString password;
    QString confirm;
    bool accepted;
};

class SetPasswordTest : public DataFolderFixture, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(SetPasswordTest, OkComparesBothFieldsExactly)
{
    const PasswordCase &c = GetParam();
    TSetPasswordForm form(dataFolder(), nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Set password"));
    auto *password = child<QLineEdit>(&form, "edtPassword");
    auto *confirm = child<QLineEdit>(&form, "edtConfirm");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Password);
    // keyClicks types one character at a time, so the fields change as they would from the
    // keyboard.
    QTest::keyClicks(password, c.password);
    QTest::keyClicks(confirm, c.confirm);

    QTest::mouseClick(child<QPushButton>(&form, "btnOK"), Qt::LeftButton);

    // A refused OK leaves the dialog open, and result() still reads Rejected, QDialog's value
    // before anything is accepted.
    EXPECT_EQ(form.isVisible(), !c.accepted);
    EXPECT_EQ(form.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    if (c.accepted) {
        EXPECT_TRUE(dialogs.shown().isEmpty());
        EXPECT_EQ(form.password(), c.password);
        return;
    }
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const ui::ShownDialog shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.caption, QStringLiteral("Postwick"));
    EXPECT_EQ(shown.text, QStringLiteral("The two passwords differ. Type the same password in both fields."));
    EXPECT_EQ(shown.icon, ui::MessageIcon::Warning);
    EXPECT_EQ(shown.buttons, ui::MessageButtons::Ok);
    // what was typed stays, the confirmation selected to be typed again
    EXPECT_EQ(password->text(), c.password);
    EXPECT_EQ(confirm->selectedText(), c.confirm);
}

// The comparison is exact: case and a trailing blank both count as differences, and an empty
// confirmation fails against a non-empty password.
INSTANTIATE_TEST_SUITE_P(
    Passwords, SetPasswordTest,
    ::testing::Values(PasswordCase{"Equal", QStringLiteral("s3cret"), QStringLiteral("s3cret"), true},
                      PasswordCase{"BothEmpty", QString(), QString(), true},
                      PasswordCase{"DifferentCase", QStringLiteral("Secret"), QStringLiteral("secret"), false},
                      PasswordCase{"TrailingBlank", QStringLiteral("secret "), QStringLiteral("secret"), false},
                      PasswordCase{"ConfirmEmpty", QStringLiteral("secret"), QString(), false}),
    [](const ::testing::TestParamInfo<PasswordCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace proxy::uitest

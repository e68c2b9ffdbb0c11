/*
 * Opens every proxy window at once and checks their captions. The fixture builds the runtime, the
 * main window with its logs shown, the accounts list, a new-account editor and the password form,
 * all parented to the main window. The tests walk i18n::applicationObjects to check that no window
 * title repeats its object name, and that every caption key the translator's walk produces has a
 * matching entry in the German language file.
 */
#include "UiTestSupport.h"

#include "i18n/Captions.h"
#include "platform/ini/IniFile.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/AccountForm.h"
#include "proxy/ui/AccountsListForm.h"
#include "proxy/ui/MainWindow.h"
#include "proxy/ui/SetPasswordForm.h"
#include "support/CaptionKeys.h"

#include <QMap>

#include <memory>

namespace proxy::uitest {

namespace {

using testsupport::collectCaptionKeys;

// Every window of the proxy, open at once, in the built-in English.
class WindowCaptionsTest : public DataFolderFixture {
protected:
    // The base SetUp runs first, because it loads the data and sets the key file that the forms
    // below read.
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        runtime = std::make_unique<ProxyRuntime>(dataFolder());
        main = std::make_unique<TfrmMain>(*runtime, dataFolder());
        main->show();
        main->showLogs();
        list = std::make_unique<TAccountsListForm>(*data, main.get());
        editor = std::make_unique<TAccountForm>(*data, std::nullopt, main.get());
        password = std::make_unique<TSetPasswordForm>(dataFolder(), main.get());
    }

    // Tears down in reverse order of creation: the child forms go before main, and main before the
    // runtime it refers to. The base tear-down runs last.
    void TearDown() override
    {
        password.reset();
        editor.reset();
        list.reset();
        main.reset();
        runtime.reset();
        DataFolderFixture::TearDown();
    }

    std::unique_ptr<ProxyRuntime> runtime;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TAccountsListForm> list;
    std::unique_ptr<TAccountForm> editor;
    std::unique_ptr<TSetPasswordForm> password;
};

// A caption left as the form's name in the code ("AccountsListForm") means nothing to a user.
TEST_F(WindowCaptionsTest, NoWindowIsTitledWithItsFormsName)
{
    int windows = 0;
    for (QObject *form : i18n::applicationObjects()) {
        auto *window = qobject_cast<QWidget *>(form);
        // Only widgets with an object name count, since the title check compares the title against
        // that name.
        if (!window || form->objectName().isEmpty())
            continue;
        ++windows;
        EXPECT_FALSE(window->windowTitle().isEmpty()) << form->objectName().toStdString();
        EXPECT_FALSE(window->windowTitle().contains(form->objectName(), Qt::CaseInsensitive))
            << form->objectName().toStdString() << " is titled " << window->windowTitle().toStdString();
    }
    // A floor of five stops the test from passing with nothing checked when applicationObjects
    // finds none of the forms.
    EXPECT_GE(windows, 5);
}

TEST_F(WindowCaptionsTest, EveryCaptionHasAGermanText)
{
    QMap<QString, QString> keys;
    QStringList clashes;
    for (QObject *form : i18n::applicationObjects())
        collectCaptionKeys(form, keys, clashes);
    // This assertion aborts the test below 40 keys, so a walk that found nothing cannot pass the
    // German check.
    ASSERT_GT(keys.size(), 40);
    // a form owns all its components, so two of them with one name share one text
    EXPECT_TRUE(clashes.isEmpty()) << "one key, two texts:\n" << clashes.join('\n').toStdString();

    // Each missing entry is listed as key=English text, ready to translate.
    const QStringList missing = testsupport::missingGermanCaptions(keys);
    EXPECT_TRUE(missing.isEmpty()) << "German.lng lacks:\n" << missing.join('\n').toStdString();
}

} // namespace

} // namespace proxy::uitest

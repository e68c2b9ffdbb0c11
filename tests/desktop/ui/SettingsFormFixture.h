#pragma once

#include "DesktopUiFixture.h"

#include "desktop/ui/AccountEditing.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/SettingsAccountsPage.h"
#include "desktop/ui/SettingsForm.h"
#include "desktop/ui/SorvexWindow.h"
#include "i18n/LanguageFiles.h"
#include "i18n/Translator.h"
#include "platform/os/MailClients.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <stdexcept>

// The settings dialog's tests: the main window of a logged-in identity with its dialog.
namespace desktopuitest {

using desktop::SettingsAccountsPage;
using desktop::TSettingsForm;

inline const QString Proto = QStringLiteral("proto");

// The mail clients installed: desktop entries in a folder of the test's own; none runs.
class FakeMailClients final : public os::MailClientSources {
public:
    QStringList applicationFolders() const override { return {m_folder.path()}; }
    QStringList runningPrograms() const override { return {}; }

    void add(const QString &fileName, const QByteArray &name, const QByteArray &exec) const
    {
        QFile file(m_folder.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name + "\nCategories=Network;Email;\nExec=" + exec + "\n");
    }

private:
    QTemporaryDir m_folder;
};

// The main window of a logged-in identity "ann" with its settings dialog.
class SettingsFormTest : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        // as in the program: the data module belongs to the application, so language
        // changes reach its actions
        dm->setParent(qApp);
        i18n::installLanguageFiles(dir.path());
        ann = dm->addIdentity(QStringLiteral("ann"), QString());
        dm->setAutoLogin(ann, true);
        dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
        dm->setTranslator(dmTranslator);
        window = std::make_unique<desktop::TSorvexWindow>(*dm, *dmTranslator, nullptr, mailClients);
        actions().Login->trigger();
        ASSERT_FALSE(actions().loginCancelled());
        form = window->settingsForm();
    }

    void TearDown() override
    {
        window.reset();
        DesktopUiFixture::TearDown();
    }

    desktop::DataModuleActions &actions() { return window->actions(); }
    desktop::AccountEditing &editing() { return actions().accountEditing(); }

    void showForm(TSettingsForm::Page page = TSettingsForm::AccountsPage)
    {
        form->pages()->setCurrentIndex(page);
        form->show();
        handlePostedEvents();
    }

    // "Close" of the accounts page; the dialog stays open when the account is refused.
    void closeForm() { child<QPushButton>(form, "btnClose2")->click(); }

    QLineEdit *edit(const char *name) const { return child<QLineEdit>(form, name); }

    // What the user types replaces what the field showed; nothing typed empties it.
    void type(const char *name, const QString &text)
    {
        QLineEdit *field = edit(name);
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    void chooseProtocolPage(SettingsAccountsPage::ProtocolPage page)
    {
        child<QTabWidget>(form, "pcProtocol")->setCurrentIndex(page);
    }

    qint64 postAccount(const QVariantMap &values, const QString &password = {})
    {
        return dm->postAccount(desktop::TDM::NewRow, values, password);
    }

    // The identity's one account from now on: ann's login and e-mail, and these values.
    qint64 onlyAccount(QVariantMap values, const QString &password = {})
    {
        for (int row : dm->currentAccountRows())
            dm->removeAccount(dm->cdsAccounts.id(row));
        values.insert(QStringLiteral("login"), QStringLiteral("ann"));
        values.insert(QStringLiteral("email"), QStringLiteral("ann@example.org"));
        return postAccount(values, password);
    }

    int accountRow(qint64 id) const { return dm->cdsAccounts.rowOfId(id); }

    QToolButton *buttonOf(QAction *action) const
    {
        for (QToolButton *button : form->findChildren<QToolButton *>()) {
            if (button->defaultAction() == action)
                return button;
        }
        throw std::runtime_error("no button for " + action->objectName().toStdString());
    }

    void chooseLanguage(const QString &name)
    {
        auto *languages = child<QComboBox>(form, "cbLanguage");
        const int index = languages->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        languages->setCurrentIndex(index);
        Q_EMIT languages->activated(index);
        handlePostedEvents();
    }

    FakeMailClients mailClients;
    qint64 ann = 0;
    i18n::TTranslator *dmTranslator = nullptr;
    std::unique_ptr<desktop::TSorvexWindow> window;
    TSettingsForm *form = nullptr;
};

} // namespace desktopuitest

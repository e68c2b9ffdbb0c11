#pragma once

#include "platform/secrets/Secrets.h"
#include "platform/ui/ScriptedDialogs.h"
#include "proxy/ProxyData.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace proxy::uitest {

// A throw-away data folder with its own key file, the proxy's collections on it, and
// scripted dialogs in place of the real ones.
class DataFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        secrets::setKeyFile(dir.filePath(QStringLiteral("key/secret.key")));
        data = std::make_unique<ProxyData>(dataFolder());
        data->load();
    }

    void TearDown() override
    {
        // windows a test left open must not reach into the next test's folder
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        secrets::setKeyFile(QString());
    }

    QString dataFolder() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    // Adds a user the way the program's list holds one.
    TLocalUser *addUser(const QString &fullName, const QString &mailBox, const QString &folder)
    {
        TLocalUser *user = data->users.Add();
        user->FullName = fullName;
        user->SetMailBoxName(mailBox);
        user->MailBox->SetPath(folder);
        return user;
    }

    // The users as users.mfd holds them now, as the next start would load them.
    std::unique_ptr<TLocalUsers> savedUsers() const
    {
        auto users = std::make_unique<TLocalUsers>();
        users->LoadFromFile(dir.filePath(QString::fromLatin1(ProxyData::UsersFile)));
        return users;
    }

    QTemporaryDir dir;
    std::unique_ptr<ProxyData> data;
    ui::ScriptedDialogs dialogs;
    ui::DialogsOverride dialogsOverride{dialogs};
};

using testsupport::child;
using testsupport::handlePostedEvents;

} // namespace proxy::uitest

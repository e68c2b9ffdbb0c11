#pragma once

#include "desktop/mail/DataModule.h"
#include "platform/os/PrivateFiles.h"
#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace desktoptest {

// A data folder and a key file of the test's own, and a data module opened on the folder
// (reopen() makes a fresh one, as the next start of the program would).
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::makeNewFilesPrivate();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        secrets::setKeyFile(temp.filePath(QStringLiteral("config/secret.key")));
    }
    void TearDown() override { secrets::setKeyFile(temp.filePath(QStringLiteral("unused/secret.key"))); }

    QString dataDir() const { return temp.filePath(QStringLiteral("data")); }
    QString path(const QString &file) const { return QDir(dataDir()).filePath(file); }

    QByteArray read(const QString &file) const
    {
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString &file, const QByteArray &bytes) const
    {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    desktop::TDM &reopen()
    {
        dm.reset();
        dm = std::make_unique<desktop::TDM>(dataDir());
        dm->setNoticeHandler([this](const QString &notice) { notices.append(notice); });
        dm->open();
        return *dm;
    }

    QTemporaryDir temp;
    std::unique_ptr<desktop::TDM> dm;
    QStringList notices;
};

} // namespace desktoptest

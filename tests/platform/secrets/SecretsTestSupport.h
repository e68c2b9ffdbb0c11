#pragma once

#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace secrets::testing {

// Every test gets its own key file, in a folder that does not exist yet, and leaves the
// default location alone.
class KeyFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setKeyFile(keyPath());
    }
    void TearDown() override { setKeyFile(dir.filePath(QStringLiteral("unused/secret.key"))); }

    QString keyPath(const QString &name = QStringLiteral("config/sorvex/secret.key")) const
    {
        return dir.filePath(name);
    }

    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

// The message of the SecretError that call throws; fails the test when it throws nothing.
template <class Call>
std::string secretErrorOf(Call call)
{
    try {
        call();
    } catch (const SecretError &error) {
        return error.what();
    }
    ADD_FAILURE() << "no SecretError thrown";
    return {};
}

} // namespace secrets::testing

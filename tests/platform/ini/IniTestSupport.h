/*
 * Fixture for the INI tests: each test gets its own temporary folder, writes files into it with
 * writeFile() and reads them back with readFile(). The folder and its files go away when the test
 * ends.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A throw-away folder holding the INI files of one test.
class IniFileTestBase : public ::testing::Test {
protected:
    QString pathOf(const QString &name) const { return m_dir.filePath(name); }

    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini")) const
    {
        const QString path = pathOf(name);
        QFile file(path);
        // A failure to open is reported as a test failure, but the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QByteArray readFile(const QString &path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

private:
    QTemporaryDir m_dir;
};

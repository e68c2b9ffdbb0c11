/*
 * Tests os::setAside, which moves a file to a new name beside it and returns that name, or returns
 * an empty string and sets an error text when the file is missing.
 */
#include "platform/os/SetAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each file set aside keeps its bytes under a name of its own, even within one second.
TEST(SetAsideTest, KeepsEveryFileUnderANameWithTheTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rules.dat"));
    QStringList keptAs;
    // Three set-asides of one path in quick succession, likely within the same second, must still
    // land on three different names.
    for (const QByteArray &bytes : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        writeFile(path, bytes);
        QString error;
        const QString kept = os::setAside(path, &error);
        ASSERT_FALSE(kept.isEmpty()) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(readFile(kept), bytes);
        keptAs.append(QFileInfo(kept).fileName());
    }
    // Each kept name is the original name, an eight-digit date, a dash, a six-digit time, an
    // optional "-N" counter and ".bad".
    const QRegularExpression name(QStringLiteral(R"(^Rules\.dat\.\d{8}-\d{6}(-\d+)?\.bad$)"));
    for (const QString &kept : keptAs)
        EXPECT_TRUE(name.match(kept).hasMatch()) << kept.toStdString();
    // Exactly three files remain: the original is gone and no kept copy was overwritten.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(SetAsideTest, MissingFileIsAnError)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(os::setAside(dir.filePath(QStringLiteral("absent.dat")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

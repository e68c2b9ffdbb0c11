#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Runs the built sorvex-filter against a throw-away data folder.

struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;

    QStringList outLines() const;
    QStringList errLines() const;
};

std::ostream &operator<<(std::ostream &os, const ToolResult &result);

// Readable failure messages for texts (found by gtest through the argument's namespace).
void PrintTo(const QString &text, std::ostream *os);

struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &) const = default;
};

using FolderState = QMap<QString, FileState>;

// Names of the files that were added, removed, rewritten or touched between the two states.
QStringList changedFiles(const FolderState &before, const FolderState &after);

// One exchange-file line; an empty content gets the extra separator the file format asks for.
QByteArray exchangeLine(const QString &category, const QString &fields, int rule, bool ignoreCase,
                        const QString &content);
QByteArray exchangeFile(const QList<QByteArray> &lines);

class ToolTest : public testing::Test {
protected:
    // The data folder lies in a temporary folder; so does the user's data folder
    // (XDG_DATA_HOME), which the tool falls back on without --data-dir.
    QString dataDir() const { return m_temp.filePath(QStringLiteral("data")); }
    QString path(const QString &relative) const { return m_temp.filePath(relative); }

    // Runs the tool with --data-dir first.
    ToolResult run(const QStringList &arguments) const;
    // Runs the tool with exactly these arguments.
    ToolResult runBare(const QStringList &arguments) const;

    // Runs the tool with --data-dir first and checks that it succeeded.
    void runOk(const QStringList &arguments) const;

    QString writeFile(const QString &relative, const QByteArray &bytes) const;
    // Imports the exchange lines into the data folder and checks that it worked.
    void importLines(const QList<QByteArray> &lines) const;

    // The data folder's files with their bytes and times. ageDataFiles() moves every time
    // an hour back first, so that a rewrite within the same second still shows.
    void ageDataFiles() const;
    FolderState dataState() const;

private:
    QTemporaryDir m_temp;
};

// Exit status 0, or a failure that shows what the tool printed.
#define EXPECT_TOOL_OK(result) EXPECT_EQ((result).exitCode, 0) << (result)

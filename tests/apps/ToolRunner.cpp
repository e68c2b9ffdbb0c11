/*
 * Test helpers that run the built tool and watch its data folder. runBare starts the executable
 * with QProcess, points XDG_DATA_HOME into the test's temporary folder and collects the exit code
 * and both output streams; run puts --data-dir in front of the arguments. dataState takes a
 * snapshot of the data folder's files, and changedFiles compares two snapshots. ageDataFiles is
 * meant to be called before a snapshot is taken. exchangeLine and exchangeFile build input for the
 * import command.
 */
#include "ToolRunner.h"

#include "platform/text/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Each run of the tool may take up to a minute before it is killed.
constexpr int ToolTimeoutMs = 60000;

} // namespace

QStringList ToolResult::outLines() const
{
    return text::lines(out);
}

QStringList ToolResult::errLines() const
{
    return text::lines(err);
}

std::ostream &operator<<(std::ostream &os, const ToolResult &result)
{
    return os << "exit " << result.exitCode << "\nstdout:\n"
              << result.out.toStdString() << "stderr:\n"
              << result.err.toStdString();
}

QStringList changedFiles(const FolderState &before, const FolderState &after)
{
    // Two passes: first the names from before that are gone from after or whose bytes or times
    // differ, then the names found only in after. The result is sorted by name within each pass.
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()) || !(after.value(it.key()) == it.value()))
            changed.append(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            changed.append(it.key());
    return changed;
}

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

QByteArray exchangeLine(const QString &category, const QString &fields, int rule, bool ignoreCase,
                        const QString &content)
{
    // The BEL character separates the fields. For example, ("c", "f", 3, true, "x") gives c, f, 3,
    // -1 and x joined by BEL, and an empty content adds one more BEL at the end.
    const QString bel(QChar(7));
    QString line = category + bel + fields + bel + QString::number(rule) + bel +
                   (ignoreCase ? QStringLiteral("-1") : QStringLiteral("0")) + bel + content;
    if (content.isEmpty())
        line += bel;
    return line.toUtf8();
}

QByteArray exchangeFile(const QList<QByteArray> &lines)
{
    // The file starts with the "Sorvex filters" line and ends every line with CR LF.
    QByteArray file = "Sorvex filters\r\n";
    for (const QByteArray &line : lines)
        file += line + "\r\n";
    return file;
}

ToolResult ToolTest::run(const QStringList &arguments) const
{
    return runBare(QStringList{QStringLiteral("--data-dir"), dataDir()} + arguments);
}

ToolResult ToolTest::runBare(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_temp.filePath(QStringLiteral("xdg")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SORVEX_FILTER_EXE), arguments);
    ToolResult result;
    // On a timeout the process is killed and waited for, and the returned result keeps exitCode -1
    // with empty output.
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "sorvex-filter did not finish: " << arguments.join(' ').toStdString();
        return result;
    }
    // A crash also reports -1, so it never passes as exit code 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void ToolTest::runOk(const QStringList &arguments) const
{
    const ToolResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString() << '\n' << result;
}

QString ToolTest::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString filePath = path(relative);
    QDir().mkpath(QFileInfo(filePath).path());
    QFile file(filePath);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << filePath.toStdString();
    file.write(bytes);
    return filePath;
}

void ToolTest::importLines(const QList<QByteArray> &lines) const
{
    runOk({QStringLiteral("import"), writeFile(QStringLiteral("setup.txt"), exchangeFile(lines))});
}

void ToolTest::ageDataFiles() const
{
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // QDir::Files without QDir::Hidden leaves hidden files at their times, although dataState does
    // record them. The file is opened for writing so that setFileTime can change its time.
    for (const QFileInfo &info : QDir(dataDir()).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
}

FolderState ToolTest::dataState() const
{
    FolderState state;
    for (const QFileInfo &info : QDir(dataDir()).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Entries are keyed by bare file name, and subfolders are not included.
        state.insert(info.fileName(), {file.readAll(), info.lastModified()});
    }
    return state;
}

/*
 * Turns command-line paths into a checked list of message files, then reads each file into message
 * headers handed to a sink. readMessages reads the first line through a LineReader bounded at
 * MaxHeaderLineBytes. By whether that line begins with "From ", it passes the rest to readMbox or
 * readSingleMessage. Both feed lines to a HeaderCollector, which stops at the first empty line and
 * keeps at most MaxHeaderBytes. messageFiles expands folders, maildir or plain, before checking
 * every path, so a bad path fails before any file is read.
 */
#include "apps/sorvex-filter/MessageSources.h"

#include "apps/sorvex-filter/LineReader.h"
#include "apps/sorvex-filter/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace filtertool {

namespace {

const QByteArray MboxSeparator = QByteArrayLiteral("From ");

// Collects header lines up to the first empty line, within MaxHeaderBytes.
class HeaderCollector {
public:
    bool inHeader() const { return m_inHeader; }

    void add(const QByteArray &line)
    {
        if (line.isEmpty()) {
            m_inHeader = false;
            return;
        }
        // A line that would take the header past MaxHeaderBytes is dropped, but later, shorter
        // lines may still fit; the +1 counts the line feed appended after it.
        if (m_header.size() + line.size() + 1 <= MaxHeaderBytes)
            m_header += line + '\n';
    }

    // The extra line feed is the empty line that ends a header, so an empty collector yields just
    // "\n".
    QByteArray header() const { return m_header + '\n'; }

private:
    QByteArray m_header;
    bool m_inHeader = true;
};

// `line` holds the first line, already read.
void readSingleMessage(LineReader &reader, QByteArray line, const QString &source, const MessageSink &sink)
{
    HeaderCollector collector;
    collector.add(line);
    // Reading stops at the first empty line or at the end of the device, so the body is never
    // read.
    while (collector.inHeader() && reader.next(line))
        collector.add(line);
    sink({source, collector.header()});
}

// A new message begins at a "From " line at the start of the file or after an empty line.
// The file's first line, a "From " line, is already read.
void readMbox(LineReader &reader, const QString &source, const MessageSink &sink)
{
    QByteArray line;
    HeaderCollector collector;
    int count = 1;
    bool afterEmptyLine = false;
    while (reader.next(line)) {
        // A "From " line separates messages only after an empty line; anywhere else it is an
        // ordinary line. The separator itself never enters the next header.
        if (afterEmptyLine && line.startsWith(MboxSeparator)) {
            sink({source + QLatin1Char(':') + QString::number(count), collector.header()});
            // Messages are numbered from 1, so the second message of FILE is "FILE:2".
            collector = HeaderCollector();
            ++count;
            afterEmptyLine = false;
            continue;
        }
        if (collector.inHeader())
            collector.add(line);
        afterEmptyLine = line.isEmpty();
    }
    // The last message is given out at the end of the file, so an mbox always yields at least one
    // message, even when its only line is the separator.
    sink({source + QLatin1Char(':') + QString::number(count), collector.header()});
}

QStringList visibleFiles(const QDir &dir)
{
    return dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList maildirFiles(const QDir &dir)
{
    struct Entry {
        QString name, path;
    };
    QList<Entry> entries;
    // cur is listed before new, and the stable sort by name merges the two; for equal names, cur's
    // entry stays first.
    for (const char *sub : {"cur", "new"}) {
        const QDir subDir(dir.filePath(sub));
        for (const QString &name : visibleFiles(subDir))
            entries.append({name, subDir.filePath(name)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    QStringList paths;
    for (const Entry &entry : entries)
        paths.append(entry.path);
    return paths;
}

QStringList folderFiles(const QString &path)
{
    const QDir dir(path);
    if (!dir.isReadable())
        throw ToolError(QStringLiteral("cannot read the folder %1").arg(path));
    // A folder counts as a maildir when either cur or new is a folder, and its own top-level files
    // are then not read.
    if (QFileInfo(dir.filePath(QStringLiteral("cur"))).isDir() ||
        QFileInfo(dir.filePath(QStringLiteral("new"))).isDir())
        return maildirFiles(dir);
    QStringList paths;
    for (const QString &name : visibleFiles(dir))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

QStringList messageFiles(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (!info.exists())
            throw ToolError(QStringLiteral("no such file or folder: %1").arg(argument));
        paths += info.isDir() ? folderFiles(argument) : QStringList{argument};
    }
    // Checked before any message is read, so that a bad path stops the command early.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            throw ToolError(QStringLiteral("%1 is neither a file nor a folder").arg(path));
        if (!info.isReadable())
            throw ToolError(QStringLiteral("cannot read %1").arg(path));
    }
    return paths;
}

void readMessages(QIODevice &device, const QString &source, const MessageSink &sink)
{
    LineReader reader(device, MaxHeaderLineBytes);
    QByteArray first;
    if (!reader.next(first)) {
        // An empty file still gives one message, whose header is only the empty line.
        sink({source, QByteArrayLiteral("\n")});
        return;
    }
    if (first.startsWith(MboxSeparator))
        readMbox(reader, source, sink);
    else
        readSingleMessage(reader, first, source, sink);
}

void readMessageFile(const QString &path, const MessageSink &sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    readMessages(file, path, sink);
}

} // namespace filtertool

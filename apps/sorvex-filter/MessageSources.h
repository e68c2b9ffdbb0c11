#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

// Where the messages to classify come from: single message files, mbox files and maildir
// folders. Only the headers are kept; every reader takes hostile input (binary data, lines
// without end, empty files) within fixed memory bounds.
namespace filtertool {

inline constexpr qint64 MaxHeaderLineBytes = 64 * 1024;
inline constexpr qint64 MaxHeaderBytes = 1024 * 1024;

struct MessageHeader {
    QString source;    // the file, or "FILE:N" for the N-th message of an mbox
    QByteArray header; // the header lines, each followed by LF, then one empty line
};

using MessageSink = std::function<void(const MessageHeader &)>;

// The message files named by the arguments, in order: a file stands for itself; a maildir
// folder for the files of its cur/ and new/ folders, by file name; any other folder for its
// own files, by name. Hidden files and sub-folders are left out. Throws ToolError for a path
// that is neither a readable file nor a folder.
QStringList messageFiles(const QStringList &arguments);

// Reads one file: an mbox when its first line begins with "From ", otherwise one message
// (or only its header). Gives each message to sink, in file order.
void readMessages(QIODevice &device, const QString &source, const MessageSink &sink);

// Opens the file and reads it as readMessages does; throws ToolError when it cannot be read.
void readMessageFile(const QString &path, const MessageSink &sink);

} // namespace filtertool

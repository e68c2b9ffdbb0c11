#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace proxy {

// What a mailbox listing must know of a message file besides what the folder tells: the
// size of the message itself (what a client receives, stuffed dots taken off), which only
// a read of the whole file could give. Kept in the file SizesFileName of the mailbox folder
// as lines "name TAB file bytes TAB last-write time in ms TAB message bytes", so that a
// listing reads one small file rather than every message.
//
// The file is a cache: an entry counts only while its file has the recorded size and time,
// anything unreadable in it is ignored, and a file without an entry is measured again. So it
// may be lost, cut short or written by two programs at once without harm; message files
// stay what they always were.
struct MessageSizeEntry {
    qint64 fileBytes = 0;
    qint64 modifiedMs = 0;
    qint64 messageBytes = 0;

    friend bool operator==(const MessageSizeEntry &, const MessageSizeEntry &) = default;
};

using MessageSizes = QHash<QString, MessageSizeEntry>;

class MailBoxSizes {
public:
    static constexpr const char *SizesFileName = ".mailbox.sizes";
    // A larger file is not read (a million messages take about 50 MB).
    static constexpr qint64 MaxFileBytes = 128ll * 1024 * 1024;

    // The entries of the file's text; a later line for a name replaces an earlier one.
    static MessageSizes parse(QByteArrayView text);
    static QByteArray line(const QString &name, const MessageSizeEntry &entry);

    // The entries of the folder's file; none when it is missing, too large or unreadable.
    static MessageSizes read(const QString &folder);
    // Adds one entry at the end of the file. A failure is not reported: the message is
    // measured again when it is next listed.
    static void append(const QString &folder, const QString &name, const MessageSizeEntry &entry);
    // Replaces the file with these entries (atomically); a failure is not reported either.
    static void rewrite(const QString &folder, const MessageSizes &sizes);

    // The message size of a file (its bytes less the stuffed dots), read whole piece by
    // piece; -1 when it cannot be read.
    static qint64 measure(const QString &path);

    // Whether path is absent or a plain file: the mailbox's own files are never read or
    // written through a link, nor opened when something else (a pipe) stands in their place.
    static bool absentOrPlainFile(const QString &path);
};

} // namespace proxy

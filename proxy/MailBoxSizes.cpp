/*
 * Reads and writes the mailbox's size cache, one tab-separated line per message file, and measures
 * a file's unstuffed size when the cache has no entry for it. parse keeps only lines that end in
 * LF and have exactly four fields, the last three plain non-negative counts; a later line for a
 * name wins. append adds one line after a store, rewrite replaces the whole file after a scan, and
 * read loads it, each only when the path is absent or a plain file.
 */
#include "proxy/MailBoxSizes.h"

#include "proxy/MessageExcerpt.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <optional>

namespace proxy {

namespace {

constexpr char Separator = '\t';
constexpr qint64 ReadPieceBytes = 64 * 1024;
constexpr int FieldCount = 4;

std::optional<qint64> count(QByteArrayView field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    // toLongLong would accept a leading '+' and negative values; both void the field, so "+5" or
    // "-1" makes the whole line unreadable.
    return ok && value >= 0 && !field.startsWith('+') ? std::optional<qint64>(value) : std::nullopt;
}

// The name and entry of one whole line, or nothing when it is not of that form.
std::optional<std::pair<QString, MessageSizeEntry>> entryLine(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    for (qsizetype start = 0;;) {
        const qsizetype end = line.indexOf(Separator, start);
        fields.append(line.sliced(start, (end < 0 ? line.size() : end) - start));
        // Splitting stops once a fifth field appears: "a\t1\t2\t3\t4" gives five fields and is
        // rejected below.
        if (end < 0 || fields.size() > FieldCount)
            break;
        start = end + 1;
    }
    if (fields.size() != FieldCount || fields[0].isEmpty())
        return std::nullopt;
    const std::optional<qint64> fileBytes = count(fields[1]);
    const std::optional<qint64> modifiedMs = count(fields[2]);
    const std::optional<qint64> messageBytes = count(fields[3]);
    if (!fileBytes || !modifiedMs || !messageBytes)
        return std::nullopt;
    return std::pair{QString::fromUtf8(fields[0]), MessageSizeEntry{*fileBytes, *modifiedMs, *messageBytes}};
}

} // namespace

MessageSizes MailBoxSizes::parse(QByteArrayView text)
{
    MessageSizes sizes;
    // A line without its line end was cut short while it was written: not read.
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            break;
        if (const auto entry = entryLine(text.sliced(start, end - start)))
            sizes.insert(entry->first, entry->second);
        start = end + 1;
    }
    return sizes;
}

QByteArray MailBoxSizes::line(const QString &name, const MessageSizeEntry &entry)
{
    return name.toUtf8() + Separator + QByteArray::number(entry.fileBytes) + Separator
           + QByteArray::number(entry.modifiedMs) + Separator + QByteArray::number(entry.messageBytes) + '\n';
}

MessageSizes MailBoxSizes::read(const QString &folder)
{
    QFile file(folder + QLatin1String(SizesFileName));
    // The size is checked before any read, so a larger file is not read at all; read(MaxFileBytes)
    // still bounds a file that grew since.
    if (!absentOrPlainFile(file.fileName()) || !file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return {};
    const QByteArray text = file.read(MaxFileBytes);
    return file.error() == QFileDevice::NoError ? parse(text) : MessageSizes();
}

void MailBoxSizes::append(const QString &folder, const QString &name, const MessageSizeEntry &entry)
{
    QFile file(folder + QLatin1String(SizesFileName));
    if (absentOrPlainFile(file.fileName()) && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line(name, entry));
}

void MailBoxSizes::rewrite(const QString &folder, const MessageSizes &sizes)
{
    QSaveFile file(folder + QLatin1String(SizesFileName));
    if (!absentOrPlainFile(file.fileName()) || !file.open(QIODevice::WriteOnly))
        return;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        file.write(line(it.key(), it.value()));
    // QSaveFile replaces the file only when every write succeeded; otherwise the old file stays.
    file.commit();
}

qint64 MailBoxSizes::measure(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    MessageExcerpt whole(MessageExcerpt::WholeMessage);
    for (;;) {
        const QByteArray piece = file.read(ReadPieceBytes);
        if (file.error() != QFileDevice::NoError)
            return -1;
        // An empty piece with no error is the end of the file.
        if (piece.isEmpty())
            return whole.unstuffedBytes();
        whole.take(piece);
    }
}

bool MailBoxSizes::absentOrPlainFile(const QString &path)
{
    const QFileInfo file(path);
    // isSymLink comes first because isFile follows a link.
    return !file.isSymLink() && (file.isFile() || !file.exists());
}

} // namespace proxy

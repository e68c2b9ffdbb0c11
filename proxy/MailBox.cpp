#include "proxy/MailBox.h"

#include "proxy/MailBoxSizes.h"
#include "proxy/MessageExcerpt.h"

#include "platform/os/DurableFile.h"
#include "platform/os/NamedLock.h"
#include "platform/os/NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace proxy {

namespace {

constexpr char CrLf[] = "\r\n";
// A reply reads its message file in pieces of this size, each sent before the next is read.
constexpr qint64 ReadPieceBytes = 64 * 1024;

[[noreturn]] void fail(const QString &text)
{
    throw MailBoxError(text.toStdString());
}

// Calls visit(line) for every line of text; a line ends only at CR LF (a lone CR or LF is
// part of its line, as the server sent it), and text after the last break is a line too.
// Stops when visit answers false.
template <class Visit>
void forEachLine(QByteArrayView text, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype i = text.indexOf("\r\n"); i >= 0; i = text.indexOf("\r\n", start)) {
        if (!visit(text.sliced(start, i - start)))
            return;
        start = i + 2;
    }
    if (start < text.size())
        visit(text.sliced(start));
}

// The text with its last line ended by CR LF.
QByteArray withCrLf(const QByteArray &text)
{
    // Files written by Store and the collector are in this form already: served without a copy.
    if (text.isEmpty() || text.endsWith(CrLf))
        return text;
    return text + CrLf;
}

QString messageFileName(qint64 number)
{
    return QStringLiteral("mf%1.msg").arg(number, 10, 10, QLatin1Char('0'));
}

// The number of a name of the folder's arrival sequence; none for any other name.
std::optional<qint64> arrivalNumber(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^mf([0-9]{10})\\.msg$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 number = match.captured(1).toLongLong();
    return number >= TMailBox::FirstArrivalNumber ? std::optional<qint64>(number) : std::nullopt;
}

// The last number of the sequence given out, from its file and from the names in the
// folder (should the file have been lost or damaged); 0 when none was.
qint64 lastArrivalNumber(const QString &folder)
{
    qint64 last = 0;
    QFile file(folder + QLatin1String(TMailBox::SequenceFileName));
    if (!MailBoxSizes::absentOrPlainFile(file.fileName()))
        fail(QStringLiteral("%1 is not a plain file; remove it to store mail again").arg(file.fileName()));
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 noted = file.read(32).trimmed().toLongLong();
        if (noted <= TMailBox::LastArrivalNumber)
            last = std::max<qint64>(0, noted);
    }
    const QStringList names = QDir(folder).entryList({QStringLiteral("mf*.msg")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        last = std::max(last, arrivalNumber(name).value_or(0));
    return last;
}

struct ListedFile {
    TStatMailRec record;
    qint64 modifiedMs;
    std::optional<qint64> arrival;
};

// Arrival order: older names by last-write time, then the sequence by number.
bool arrivedBefore(const ListedFile &a, const ListedFile &b)
{
    if (a.arrival.has_value() != b.arrival.has_value())
        return !a.arrival.has_value();
    if (a.arrival)
        return *a.arrival < *b.arrival;
    if (a.modifiedMs != b.modifiedMs)
        return a.modifiedMs < b.modifiedMs;
    return a.record.FileName < b.record.FileName;
}

qint64 modifiedMs(const QFileInfo &file)
{
    return file.lastModified().toMSecsSinceEpoch();
}

// The message size noted for a file of that size and time; -1 when none is.
qint64 knownSize(const MessageSizes &sizes, const QString &name, const MessageSizeEntry &stamp)
{
    const auto noted = sizes.constFind(name);
    return noted != sizes.cend() && noted->fileBytes == stamp.fileBytes && noted->modifiedMs == stamp.modifiedMs
               ? noted->messageBytes
               : -1;
}

// A name that never matches *.msg, so a file being written is never listed as a message.
QString temporaryFileName()
{
    return QStringLiteral(".mf%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Writes the whole file and flushes it to disk before it gets its name, or leaves nothing.
// what: the file as the error names it.
void writeDurably(const QString &what, const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!os::writeFileDurably(path, bytes, &error))
        fail(QStringLiteral("cannot write the %1 %2: %3").arg(what, path, error));
}

} // namespace

bool TMailBox::IsOwnFile(const QString &name)
{
    return name == QLatin1String(LockFileName) || name == QLatin1String(SequenceFileName)
           || name == QLatin1String(MailBoxSizes::SizesFileName);
}

TMailBox::TMailBox() = default;
TMailBox::~TMailBox() = default;

void TMailBox::SetPath(const QString &path)
{
    QMutexLocker locker(&m_pathMutex);
    m_path = path;
    if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
}

QString TMailBox::Path() const
{
    QMutexLocker locker(&m_pathMutex);
    return m_path;
}

void TMailBox::Scan()
{
    m_items.clear();
    m_totalSize = 0;
    const QString folder = Path();
    if (folder.isEmpty())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.msg")},
                                                             QDir::Files | QDir::Hidden, QDir::Unsorted);
    // Read only when the last listing does not know a file: a session re-reads the folder
    // for every LIST, and the folder changes little in between.
    std::optional<MessageSizes> noted;
    bool measured = false;
    MessageSizes sizes;
    QList<ListedFile> files;
    for (const QFileInfo &entry : entries) {
        ListedFile file{{}, modifiedMs(entry), arrivalNumber(entry.fileName())};
        TStatMailRec &record = file.record;
        record.Time = entry.lastModified().toSecsSinceEpoch();
        record.Size = entry.size();
        record.FileName = entry.fileName();
        const MessageSizeEntry stamp{record.Size, file.modifiedMs, -1};
        qint64 messageBytes = knownSize(m_knownSizes, record.FileName, stamp);
        if (messageBytes < 0) {
            if (!noted)
                noted = MailBoxSizes::read(folder);
            messageBytes = knownSize(*noted, record.FileName, stamp);
        }
        if (messageBytes < 0) {
            messageBytes = MailBoxSizes::measure(entry.filePath());
            measured = measured || messageBytes >= 0;
        }
        // A file that cannot be read fails when it is fetched; until then its own size stands.
        record.MessageSize = messageBytes >= 0 ? messageBytes : record.Size;
        if (messageBytes >= 0)
            sizes.insert(record.FileName, {stamp.fileBytes, stamp.modifiedMs, messageBytes});
        files.append(file);
    }
    const bool gone = std::any_of(m_knownSizes.keyBegin(), m_knownSizes.keyEnd(),
                                  [&sizes](const QString &name) { return !sizes.contains(name); });
    if (measured || gone || (noted && *noted != sizes))
        MailBoxSizes::rewrite(folder, sizes);
    m_knownSizes = sizes;
    std::sort(files.begin(), files.end(), arrivedBefore);
    for (const ListedFile &file : std::as_const(files)) {
        m_items.append(file.record);
        m_totalSize += file.record.MessageSize;
    }
}

QString TMailBox::Store(const QByteArray &text)
{
    const QString temporary = SpoolPath();
    const QByteArray file = withCrLf(text);
    writeDurably(QStringLiteral("message file"), temporary, file);
    const QString name = Adopt(temporary);
    MessageExcerpt whole(MessageExcerpt::WholeMessage);
    whole.take(file);
    noteSize(name, whole.unstuffedBytes());
    return name;
}

QString TMailBox::SpoolPath() const
{
    const QString folder = Path();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        fail(QStringLiteral("the mailbox folder %1 does not exist").arg(folder));
    return folder + temporaryFileName();
}

QString TMailBox::Adopt(const QString &temporary)
{
    QString name;
    try {
        name = FreeNames(1).constFirst();
    } catch (const MailBoxError &) {
        QFile::remove(temporary);
        throw;
    }
    renameWithoutReplacing(temporary, name);
    return name;
}

QStringList TMailBox::FreeNames(int count)
{
    if (count <= 0)
        return {};
    const QString folder = Path();
    const qint64 first = std::max(lastArrivalNumber(folder) + 1, FirstArrivalNumber);
    const qint64 last = first + count - 1;
    if (last > LastArrivalNumber)
        fail(QStringLiteral("no free message file name left in %1").arg(folder));
    // Written down before any file takes a name: a name once given out is never given again.
    writeDurably(QStringLiteral("mailbox's sequence file"), folder + QLatin1String(SequenceFileName),
                 QByteArray::number(last) + '\n');
    QStringList names;
    for (qint64 number = first; number <= last; ++number)
        names.append(messageFileName(number));
    return names;
}

void TMailBox::AdoptAs(const QString &temporary, const QString &name, qint64 messageBytes)
{
    // Measured before the name is taken, so that a listing finds the size with the file.
    if (messageBytes < 0)
        messageBytes = MailBoxSizes::measure(temporary);
    renameWithoutReplacing(temporary, name);
    noteSize(name, messageBytes);
}

void TMailBox::renameWithoutReplacing(const QString &temporary, const QString &name)
{
    const QString target = Path() + name;
    // Never replaces a file, so a message file that appeared since the name was given out stays.
    QString error;
    const os::RenameOutcome outcome = os::renameWithoutReplacing(temporary, target, &error);
    if (outcome == os::RenameOutcome::Renamed)
        return;
    QFile::remove(temporary);
    if (outcome == os::RenameOutcome::TargetExists)
        error = QStringLiteral("a file of that name appeared meanwhile");
    fail(QStringLiteral("cannot store the message file %1: %2").arg(target, error));
}

void TMailBox::noteSize(const QString &name, qint64 messageBytes) const
{
    const QString folder = Path();
    const QFileInfo file(folder + name);
    if (messageBytes >= 0)
        MailBoxSizes::append(folder, name, {file.size(), modifiedMs(file), messageBytes});
}

qsizetype TMailBox::index(int n) const
{
    if (n < 1 || n > m_items.size())
        throw std::out_of_range("mailbox: no message of that number");
    return n - 1;
}

QString TMailBox::filePath(int n) const
{
    return Path() + m_items[index(n)].FileName;
}

void TMailBox::sendExcerpt(int n, int bodyLines, const PieceSink &sink) const
{
    QFile file(filePath(n));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the message file %1: %2").arg(file.fileName(), file.errorString()));
    MessageExcerpt excerpt(bodyLines);
    QByteArray reply;
    while (!excerpt.complete()) {
        const QByteArray piece = file.read(ReadPieceBytes);
        if (file.error() != QFileDevice::NoError)
            fail(QStringLiteral("cannot read the message file %1: %2").arg(file.fileName(), file.errorString()));
        if (piece.isEmpty())
            break;
        reply.resize(0);
        excerpt.take(piece, &reply);
        sink(reply);
    }
    sink(excerpt.ending());
}

void TMailBox::MessageFile(int n, const PieceSink &sink) const
{
    sendExcerpt(n, MessageExcerpt::WholeMessage, sink);
}

void TMailBox::MessageTop(int n, int lines, const PieceSink &sink) const
{
    sendExcerpt(n, std::max(lines, 0), sink);
}

qint64 TMailBox::MessageSize(int n) const
{
    return m_items[index(n)].MessageSize;
}

QString TMailBox::MessageUid(int n) const
{
    const TStatMailRec &record = m_items[index(n)];
    return QString(record.FileName).replace(QLatin1Char('.'), QLatin1Char(':'))
           + QStringLiteral(":%1:%2").arg(record.Size).arg(record.Time);
}

void TMailBox::MarkDeleted(int n)
{
    m_items[index(n)].Deleted = true;
}

void TMailBox::ClearDeletions()
{
    for (TStatMailRec &record : m_items)
        record.Deleted = false;
}

void TMailBox::CommitDeletions()
{
    const QString folder = Path();
    for (const TStatMailRec &record : std::as_const(m_items)) {
        if (record.Deleted)
            QFile::remove(folder + record.FileName);
    }
}

bool TMailBox::Lock(int timeoutMs)
{
    const QString folder = Path();
    auto lock = std::make_unique<os::NamedLock>(folder.isEmpty() ? QString() : folder + QLatin1String(LockFileName));
    if (!lock->tryLock(timeoutMs))
        return false;
    QMutexLocker locker(&m_lockMutex);
    m_lock = std::move(lock);
    return true;
}

void TMailBox::Unlock()
{
    std::unique_ptr<os::NamedLock> lock;
    {
        QMutexLocker locker(&m_lockMutex);
        lock.swap(m_lock);
    }
}

bool TMailBox::IsLocked() const
{
    QMutexLocker locker(&m_lockMutex);
    return m_lock != nullptr;
}

} // namespace proxy

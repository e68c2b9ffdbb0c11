#include "proxy/MailBox.h"

#include "platform/os/DurableFile.h"
#include "platform/os/NamedLock.h"
#include "platform/os/NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>

namespace proxy {

namespace {

constexpr char CrLf[] = "\r\n";
constexpr char EndLine[] = ".\r\n";
constexpr quint32 HighestFileNumber = 999999999;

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

QString messageFileName(quint32 number)
{
    return QStringLiteral("mf%1.msg").arg(number, 10, 10, QLatin1Char('0'));
}

// A name that never matches *.msg, so a file being written is never listed as a message.
QString temporaryFileName()
{
    return QStringLiteral(".mf%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Writes the whole file and flushes it to disk before it gets its name, or leaves nothing.
void writeDurably(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!os::writeFileDurably(path, bytes, &error))
        fail(QStringLiteral("cannot write the message file %1: %2").arg(path, error));
}

} // namespace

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
    for (const QFileInfo &entry : entries) {
        TStatMailRec record;
        record.Time = entry.lastModified().toSecsSinceEpoch();
        record.Size = entry.size();
        record.FileName = entry.fileName();
        m_items.append(record);
        m_totalSize += record.Size;
    }
}

QString TMailBox::Store(const QByteArray &text)
{
    const QString temporary = SpoolPath();
    writeDurably(temporary, withCrLf(text));
    return Adopt(temporary);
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
    AdoptAs(temporary, name);
    return name;
}

QStringList TMailBox::FreeNames(int count) const
{
    const QString folder = Path();
    QStringList names;
    for (int draws = 0; names.size() < count;) {
        const QString name = messageFileName(drawNumber());
        if (QFileInfo::exists(folder + name) || names.contains(name)) {
            if (++draws >= MaxNameDraws)
                fail(QStringLiteral("no free message file name found in %1").arg(folder));
            continue;
        }
        draws = 0;
        names.append(name);
    }
    return names;
}

void TMailBox::AdoptAs(const QString &temporary, const QString &name)
{
    const QString target = Path() + name;
    // Never replaces a file, so a message file that appeared since the draw stays.
    QString error;
    const os::RenameOutcome outcome = os::renameWithoutReplacing(temporary, target, &error);
    if (outcome == os::RenameOutcome::Renamed)
        return;
    QFile::remove(temporary);
    if (outcome == os::RenameOutcome::TargetExists)
        error = QStringLiteral("a file of that name appeared meanwhile");
    fail(QStringLiteral("cannot store the message file %1: %2").arg(target, error));
}

void TMailBox::SetNumberDraw(NumberDraw draw)
{
    m_numberDraw = std::move(draw);
}

quint32 TMailBox::drawNumber() const
{
    return m_numberDraw ? m_numberDraw() : QRandomGenerator::system()->bounded(1u, HighestFileNumber + 1);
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

QByteArray TMailBox::fileBytes(int n) const
{
    QFile file(filePath(n));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the message file %1: %2").arg(file.fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read the message file %1: %2").arg(file.fileName(), file.errorString()));
    return bytes;
}

QByteArray TMailBox::MessageFile(int n) const
{
    QByteArray message = withCrLf(fileBytes(n));
    message += EndLine;
    return message;
}

QByteArray TMailBox::MessageTop(int n, int lines) const
{
    const QByteArray bytes = fileBytes(n);
    QByteArray out;
    bool inBody = false;
    int bodyLinesLeft = std::max(lines, 0);
    forEachLine(bytes, [&](QByteArrayView line) {
        if (inBody && bodyLinesLeft-- == 0)
            return false;
        out += line;
        out += CrLf;
        inBody = inBody || line.isEmpty();
        return true;
    });
    return out + EndLine;
}

qint64 TMailBox::MessageSize(int n) const
{
    return m_items[index(n)].Size;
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

/*
 * Keeps, in a table file in the data folder, one row of host and port for each server that gave
 * TLS. Each public function builds a fresh Record, which loads the file, and looks the pair up.
 * remember and forget then change the file through table::editFile, and their change repeats the
 * lookup on the table it is given. So a row the other program added or removed since the first
 * read is neither added twice nor miscounted. The three message functions only format text.
 */
#include "platform/tlsmemory/TlsMemory.h"

#include "platform/os/SetAside.h"
#include "platform/table/SharedFile.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace tlsmemory {

namespace {

const QString HostField = QStringLiteral("host");
const QString PortField = QStringLiteral("port");
// Longer than any host name DNS allows (253 characters).
constexpr int HostChars = 255;

QString pathIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(FileName);
}

// Stored hosts are in this form and lookups normalize the asked host, so " Host.Example" finds
// "host.example".
QString normalHost(const QString &host)
{
    return host.trimmed().toLower();
}

// The record's table, read from its file: empty when there is none or when it held
// something else (then set aside).
class Record {
public:
    explicit Record(const QString &dataFolder)
        : m_path(pathIn(dataFolder)),
          m_table(QStringLiteral("TlsServers"),
                  {{QStringLiteral("id"), table::FieldType::AutoInc, 0, false, {}, {}},
                   {HostField, table::FieldType::String, HostChars, true, {}, {}},
                   {PortField, table::FieldType::Integer, 0, true, {}, {}}})
    {
        // Without a file the table stays empty and nothing touches the disk.
        if (!QFileInfo::exists(m_path))
            return;
        if (table::CheckTableFile(m_table, m_path)) {
            m_table.load(m_path);
            return;
        }
        // The check is repeated under the lock because the other program may have replaced the
        // file meanwhile; only a file that still fails is set aside.
        table::FileLock lock(m_path);
        if (table::CheckTableFile(m_table, m_path)) { // mended meanwhile
            m_table.load(m_path);
            return;
        }
        QString error;
        // An empty result from setAside is taken as failure and throws; on success the table stays
        // empty.
        if (os::setAside(m_path, &error).isEmpty())
            throw table::FileError(QStringLiteral("%1 does not hold the record of TLS servers and cannot be set aside: %2")
                                       .arg(QDir::toNativeSeparators(m_path), error)
                                       .toStdString());
    }

    // Linear scan returning the first matching row, or -1 when none matches.
    static int rowOf(const table::Table &t, const QString &host, quint16 port)
    {
        for (int row = 0; row < t.rowCount(); ++row)
            if (t.integer(row, PortField) == port && t.text(row, HostField) == normalHost(host))
                return row;
        return -1;
    }

    bool holds(const QString &host, quint16 port) const { return rowOf(m_table, host, port) >= 0; }

    // Read-change-write under the file's lock.
    void edit(const std::function<void(table::Table &)> &change) { table::editFile(m_table, m_path, change); }

private:
    QString m_path;
    table::Table m_table;
};

} // namespace

bool seen(const QString &dataFolder, const QString &host, quint16 port)
{
    return Record(dataFolder).holds(host, port);
}

void remember(const QString &dataFolder, const QString &host, quint16 port)
{
    Record record(dataFolder);
    // This unlocked check spares the lock and the write when the server is already there.
    if (record.holds(host, port))
        return;
    record.edit([&](table::Table &t) {
        if (Record::rowOf(t, host, port) < 0)
            t.append({{HostField, normalHost(host)}, {PortField, port}});
    });
}

bool forget(const QString &dataFolder, const QString &host, quint16 port)
{
    Record record(dataFolder);
    if (!record.holds(host, port))
        return false;
    bool forgotten = false;
    record.edit([&](table::Table &t) {
        // Rescans from the start after each removal until no row matches, so duplicates go too;
        // forgotten stays false when the row was already gone under the lock.
        for (int row = Record::rowOf(t, host, port); row >= 0; row = Record::rowOf(t, host, port)) {
            t.removeRow(row);
            forgotten = true;
        }
    });
    return forgotten;
}

QString downgradeRefusal(const QString &host, quint16 port, const QString &reset)
{
    return QStringLiteral("%1:%2 gave a TLS connection before and now offers none: the connection may be under "
                          "attack, and nothing of the login was sent. If the server really stopped offering TLS, %3")
        .arg(host)
        .arg(port)
        .arg(reset);
}

QString desktopReset(const QString &host, quint16 port)
{
    return QStringLiteral("run \"sorvex account reset-tls --host %1 --port %2\" or choose the security \"none\" for "
                          "the account")
        .arg(host)
        .arg(port);
}

QString proxyReset(const QString &host, quint16 port)
{
    return QStringLiteral("run \"postwick entries reset-tls --server %1 --port %2\" or choose the security \"none\" "
                          "for the entry")
        .arg(host)
        .arg(port);
}

} // namespace tlsmemory

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace testsupport {

// The owner files of a maildir get when a server runs its mail processes as another user
// (only root can hand files over).
struct FileOwner {
    uint uid = 0;
    uint gid = 0;
};

// A maildir folder (new/, cur/, tmp/) as a mail server keeps it, seen from the test: drop
// messages in, read what is left.
class Maildir {
public:
    explicit Maildir(const QString &path, std::optional<FileOwner> owner = std::nullopt);

    QString path() const { return m_path; }
    // Creates the folder and its three subfolders; throws std::runtime_error on failure.
    void create() const;
    // Delivers the bytes unchanged as a new message: written in tmp/, then moved to new/
    // under a unique name, so a server never sees half a file. Returns the file's path.
    QString add(const QByteArray &bytes);
    // The messages in new/ and cur/ (where a server moves those it has seen).
    int count() const;
    // Their contents, in the order add() delivered them.
    QList<QByteArray> messages() const;

private:
    QStringList messageFiles() const;
    void handOver(const QString &path) const;

    QString m_path;
    std::optional<FileOwner> m_owner;
    int m_delivered = 0;
};

} // namespace testsupport

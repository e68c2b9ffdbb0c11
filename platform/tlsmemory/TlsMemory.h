#pragma once

#include <QString>

// The servers (host and port) that have given TLS before, in the data folder both programs
// share. Every function reads the file anew, so what the other program remembered counts at
// once; writes are read-change-write under the file's lock. A file of another structure is
// set aside (kept under a name with the time) and the record starts empty; a file that
// cannot be read or written throws table::FileError.
namespace tlsmemory {

inline const QString FileName = QStringLiteral("tlsservers.dat");

// Whether the server has given TLS before. Host names compare ignoring letter case.
bool seen(const QString &dataFolder, const QString &host, quint16 port);
// Remembers that the server gave TLS; nothing is written when it is remembered already.
void remember(const QString &dataFolder, const QString &host, quint16 port);
// Forgets the server; false when it was not remembered.
bool forget(const QString &dataFolder, const QString &host, quint16 port);

// Why a login was refused: the server gave TLS before and now offers none. `reset` says how
// the user ends the refusal when the server really stopped offering TLS.
QString downgradeRefusal(const QString &host, quint16 port, const QString &reset);

// What the user reads when a server no longer offers TLS, for the desktop's accounts and
// the proxy's entries: the command that forgets the server, or choosing security "none".
QString desktopReset(const QString &host, quint16 port);
QString proxyReset(const QString &host, quint16 port);

} // namespace tlsmemory

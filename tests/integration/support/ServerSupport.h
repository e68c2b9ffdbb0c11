#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Helpers for tests that start real servers on loopback.
namespace testsupport {

inline const QString LoopbackHost = QStringLiteral("127.0.0.1");

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
// Another process may take it before the caller binds it, so servers started on it are
// retried on another port when they cannot bind.
quint16 freeLoopbackPort();

// The full path of an installed program, looked up in PATH and then in the sbin folders
// (which a normal user's PATH often lacks); empty when it is not installed.
QString findProgram(const QString &name);

// Like findProgram, but a missing program throws std::runtime_error saying how to get it.
QString requireProgram(const QString &name);

// Connects to 127.0.0.1:port again and again until the server's first line begins with
// greetingPrefix (true), the time-out passes or keepTrying answers false (false).
bool waitForGreeting(quint16 port, QByteArrayView greetingPrefix, int timeoutMsecs,
                     const std::function<bool()> &keepTrying);

} // namespace testsupport

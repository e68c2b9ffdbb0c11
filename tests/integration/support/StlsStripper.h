#pragma once

#include "ScopedProcess.h"

#include <QByteArrayList>
#include <QTemporaryDir>

namespace testsupport {

// A man in the middle before a POP3 or SMTP server on loopback (stls_stripper.py beside this
// file): every connection to port() is relayed to the upstream port. While strip(true) holds,
// a new connection has STLS (POP3) or STARTTLS (SMTP) removed from what the server offers, as
// an attacker would, and the
// lines the client sends are noted (clientLines()); otherwise the bytes pass untouched, TLS
// included. The constructor returns once it listens and throws std::runtime_error when it
// does not start; the destructor stops it.
class StlsStripper {
public:
    explicit StlsStripper(quint16 upstreamPort);
    ~StlsStripper();

    StlsStripper(const StlsStripper &) = delete;
    StlsStripper &operator=(const StlsStripper &) = delete;

    quint16 port() const { return m_port; }
    void strip(bool on);
    // The client's lines on the connections that were stripped, in order.
    QByteArrayList clientLines() const;

private:
    QTemporaryDir m_dir;
    ScopedProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport

#pragma once

#include "platform/net/TlsCertificate.h"

#include <QString>

#include <optional>

#include <stdexcept>

namespace net {

// A failure of a network exchange. The text is meant for the user (a log line, a message
// box) and never holds a password or other secret that was sent.
class NetError : public std::runtime_error {
public:
    enum class Kind {
        ConnectFailed,  // the host could not be reached
        TimedOut,       // the server sent nothing within the read time-out, or no whole greeting
                        // within the greeting time-out
        DeadlinePassed, // an answer took longer than its total deadline, however steadily its bytes came
        Closed,         // the connection was closed, or was never opened
        LineTooLong,    // the server sent a line beyond the line-length cap
        SendFailed,     // a line could not be sent
        BadLine,        // a line to send holds a line break
        Refused,        // the server answered a command with an error reply
        Malformed,      // the server's answer does not follow the protocol
        TooLarge,       // an answer beyond its cap: reading stopped there and the connection closed
        Stopped,        // the caller asked to stop while a wait was going on
        TlsFailed,      // no protected connection: the handshake failed, the certificate was refused,
                        // or the server does not offer the STARTTLS the account requires
    };

    NetError(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }
    // The server's certificate when it was refused: what a window shows to offer trusting it.
    const std::optional<CertificateInfo> &certificate() const { return m_certificate; }
    void setCertificate(const std::optional<CertificateInfo> &certificate) { m_certificate = certificate; }

private:
    Kind m_kind;
    std::optional<CertificateInfo> m_certificate;
};

// Runs a transport step for a protocol client and passes a NetError it throws on as the
// client's own error type (of the same kind, text and certificate); that type passes unchanged.
template <class ProtocolError, class Step>
auto asProtocolError(Step step)
{
    try {
        return step();
    } catch (const ProtocolError &) {
        throw;
    } catch (const NetError &error) {
        ProtocolError passed(error.kind(), error.text());
        passed.setCertificate(error.certificate());
        throw passed;
    }
}

} // namespace net

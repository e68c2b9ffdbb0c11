#pragma once

#include <QString>

#include <optional>

namespace net {

// How an account's connection is protected, as the user chose it.
enum class Security {
    Auto,      // TLS on the protocol's TLS port, otherwise STARTTLS when the server offers it
    None,      // plain text, never upgraded
    StartTls,  // STARTTLS (STLS) required: a server that does not offer it ends the session
    Tls,       // TLS from the first byte (implicit TLS)
};

enum class MailProtocol { Pop3, Imap, Smtp };

// What a client does for a mode on a port.
enum class SecurityPlan {
    Plain,               // no TLS
    StartTlsIfOffered,   // STARTTLS when the server lists it, plain text otherwise
    StartTlsRequired,    // STARTTLS, and no login without it
    ImplicitTls,         // handshake right after connecting
};

// Auto takes TLS on 995 (POP3S), 993 (IMAPS) and 465 (SMTPS) for their own protocol.
SecurityPlan effectiveSecurity(Security mode, quint16 port, MailProtocol protocol);

// The error text for a greeting that did not come in time (timedOutText), with its likely
// reason where the client started no TLS: a server that waits for a TLS handshake says
// nothing to a client that does not begin one.
QString missingGreetingText(const QString &timedOutText, SecurityPlan plan);

// The mode as it is written in files and on command lines: "auto", "none", "starttls", "tls".
QString securityText(Security mode);
// The mode of such a text (letter case and blanks around it ignored); none for anything else.
std::optional<Security> parseSecurity(const QString &text);

} // namespace net

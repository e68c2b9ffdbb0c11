/*
 * Turns a security mode and port into what a mail client does, and converts modes to and from
 * their text through one table. Only Auto depends on the port: it means implicit TLS on the
 * protocol's own TLS port, and STARTTLS when offered on any other.
 */
#include "platform/net/Security.h"

#include <array>
#include <utility>

namespace net {

namespace {

constexpr quint16 Pop3sPort = 995;
constexpr quint16 ImapsPort = 993;
constexpr quint16 SmtpsPort = 465;

constexpr std::array<std::pair<Security, const char *>, 4> SecurityNames{{
    {Security::Auto, "auto"},
    {Security::None, "none"},
    {Security::StartTls, "starttls"},
    {Security::Tls, "tls"},
}};

// Gives 0 only for a value outside the enumeration.
quint16 implicitTlsPort(MailProtocol protocol)
{
    switch (protocol) {
    case MailProtocol::Pop3:
        return Pop3sPort;
    case MailProtocol::Imap:
        return ImapsPort;
    case MailProtocol::Smtp:
        return SmtpsPort;
    }
    return 0;
}

} // namespace

SecurityPlan effectiveSecurity(Security mode, quint16 port, MailProtocol protocol)
{
    switch (mode) {
    case Security::None:
        return SecurityPlan::Plain;
    case Security::StartTls:
        return SecurityPlan::StartTlsRequired;
    case Security::Tls:
        return SecurityPlan::ImplicitTls;
    case Security::Auto:
        break;
    }
    // Auto on 995 gives ImplicitTls for POP3 but StartTlsIfOffered for SMTP, because only the
    // protocol's own TLS port counts.
    return port == implicitTlsPort(protocol) ? SecurityPlan::ImplicitTls : SecurityPlan::StartTlsIfOffered;
}

QString missingGreetingText(const QString &timedOutText, SecurityPlan plan)
{
    // With implicit TLS the handshake was already begun, so the hint would not apply.
    if (plan == SecurityPlan::ImplicitTls)
        return timedOutText;
    return timedOutText
           + QStringLiteral("; the server may want TLS from the first byte on this port: choose the security"
                            " \"tls\" (--security tls)");
}

QString securityText(Security mode)
{
    // A mode missing from the table gives an empty text.
    for (const auto &[value, name] : SecurityNames) {
        if (value == mode)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<Security> parseSecurity(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The text is trimmed and compared without regard to case, so " TLS " gives Security::Tls.
    for (const auto &[value, name] : SecurityNames) {
        if (trimmed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace net

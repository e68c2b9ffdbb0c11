#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// What a POP3 server says it can do, from its answer to CAPA (RFC 2449). Pure: the lines
// come from the server and are not trusted.
namespace net {

class Pop3Capabilities {
public:
    // No CAPA answer (the server refused the command): nothing is known to be offered.
    Pop3Capabilities() = default;
    // The lines of a CAPA answer, without the terminating ".".
    static Pop3Capabilities fromLines(const QList<QByteArray> &lines);

    // Whether the server listed the capability (tag compared without regard to letter case).
    bool has(QByteArrayView tag) const;
    // The arguments of the capability's line, as sent; empty when it is not listed.
    QList<QByteArray> arguments(QByteArrayView tag) const;

    bool pipelining() const { return has("PIPELINING"); }
    bool stls() const { return has("STLS"); }
    // Whether the server named the SASL mechanism on its SASL line.
    bool saslMechanism(QByteArrayView mechanism) const;
    // Whether the capability's line names the argument (compared without regard to case).
    bool hasArgument(QByteArrayView tag, QByteArrayView argument) const;

private:
    struct Entry {
        QByteArray tag;  // upper case
        QList<QByteArray> arguments;
    };
    const Entry *find(QByteArrayView tag) const;

    QList<Entry> m_entries;
};

} // namespace net

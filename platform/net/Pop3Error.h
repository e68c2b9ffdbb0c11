#pragma once

#include "platform/net/NetError.h"

#include <QByteArray>
#include <QList>

namespace net {

// A failed POP3 exchange: an error reply of the server (kind Refused, the text is the
// reply's text and serverReply() the whole line), an answer that breaks the protocol, or a
// transport failure passed on with its kind and text.
class Pop3Error : public NetError {
public:
    Pop3Error(Kind kind, const QString &text, const QByteArray &serverReply = {},
              const QList<QByteArray> &partialLines = {});

    // The status line that failed the command; empty for a transport failure.
    QByteArray serverReply() const { return m_serverReply; }
    // The lines of a multi-line answer that arrived before it broke off.
    QList<QByteArray> partialLines() const { return m_partialLines; }

private:
    QByteArray m_serverReply;
    QList<QByteArray> m_partialLines;
};

} // namespace net

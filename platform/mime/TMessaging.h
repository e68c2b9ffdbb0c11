#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mime {

// A fetched message (or only its header) as the raw lines of a POP3 answer, turned into
// displayable text. Nothing here throws: a message that does not parse gives what could
// be read from it.
class TMessaging {
public:
    // The lines as the session's FullResult holds them: bytes without line ends.
    void setLines(QList<QByteArray> lines) { m_lines = std::move(lines); }
    void clear() { m_lines.clear(); }
    const QList<QByteArray> &lines() const { return m_lines; }

    // One entry per raw line, encoded words decoded to Unicode; lines folded between encoded
    // words unfolded (mime::DecodedHeader).
    QStringList DecodedHeader() const;
    // The last text/* part of the message (depth first, a lone part counting as one; the
    // parts of an attached message/rfc822 are that message's, not this one's), decoded from
    // its transfer encoding and from its charset to Unicode, lines ended by "\n". A part
    // without a charset, or with one that is unknown or does not fit its bytes, is read as
    // UTF-8 and where that fails as Windows-1252. Empty when there is no text part.
    QString TextBody() const;

private:
    QList<QByteArray> m_lines;
};

} // namespace mime

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace net {

// A server's text quoted in an error or a log line is there to recognise the answer: this
// much of it is enough, and a hostile server's line may be as long as the line cap.
inline constexpr qsizetype PeerTextMaxChars = 200;

// What a peer sent (a reply's text, a status inside a challenge), fit to be shown or logged:
// decoded as UTF-8 (bytes that are none become U+FFFD), every control character replaced by
// U+FFFD, and cut after maxChars characters with "..." after it. Control characters are the
// C0 and C1 controls with DEL, the line and paragraph separators and the marks that turn the
// direction of the text after them: a lone CR or LF would forge a line of its own in the
// log, and a direction override would show the rest of a line reversed.
QString peerText(QByteArrayView bytes, qsizetype maxChars = PeerTextMaxChars);
QString peerText(const QString &text, qsizetype maxChars = PeerTextMaxChars);
inline QString peerText(const QByteArray &bytes, qsizetype maxChars = PeerTextMaxChars)
{
    return peerText(QByteArrayView(bytes), maxChars);
}

} // namespace net

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace net {

// The lines that carry a message after DATA (RFC 5321 4.5.2), without the terminating ".":
// the text cut at every line end (CR LF, a lone LF or a lone CR, since SMTP allows no
// other), a "." put in front of every line that begins with ".". A line end at the very end
// of the text ends its last line and starts no new one; an empty text has no lines.
QList<QByteArray> smtpDataLines(QByteArrayView message);

} // namespace net

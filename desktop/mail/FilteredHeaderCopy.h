#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace desktop {

// The header copy that a process run mails to the owner of an account for a removed
// message, made from the message's raw header lines as the server sent them (without the
// empty line that ends the header), each followed by CR LF: markerLines in front of the
// last two lines (first when there are fewer) and every line that begins with "Subject:"
// (any letter case) turned into "Subject: Filtered:" followed by what came after its first
// 8 characters. The markers never go between a field and its folded continuation: they
// move up to the start of that field. Encoded words stay as they came, so a word that
// decodes to a line end never makes a field of its own; a lone CR or LF inside a line
// becomes a blank for the same reason. Bytes that are no UTF-8 are read as Latin-1.
QString filteredHeaderCopy(const QList<QByteArray> &rawHeaderLines, const QStringList &markerLines);

} // namespace desktop

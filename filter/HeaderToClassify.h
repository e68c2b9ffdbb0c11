#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace filter {

// A message header decoded for the filters.
struct DecodedHeaderText {
    QStringList lines; // one per raw header line, folded lines kept as lines of their own
    QString text;      // the lines, each followed by CR LF: what the filters read
};

// The header every program classifies, so that one message gets one verdict in the desktop,
// the proxy and sorvex-filter alike: the raw lines as the server sent them, up to the first
// empty line (which ends the header), each decoded by mime::DecodedHeader: encoded words in
// their character sets, raw 8-bit text as UTF-8 or, where it is not, as Windows-1252.
DecodedHeaderText headerToClassify(const QList<QByteArray> &rawLines);

} // namespace filter

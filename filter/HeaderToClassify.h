#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace filter {

// A message header decoded for the filters.
struct DecodedHeaderText {
    QStringList lines; // one per raw header line; folded lines kept as lines of their own
                       // except between encoded words (see mime::DecodedHeader)
    QString text;      // the lines, each followed by CR LF: what the filters read
};

// The header every program classifies, so that one message gets one verdict in the desktop,
// the proxy and sorvex-filter alike: the raw lines as the server sent them, up to the first
// empty line (which ends the header), decoded by mime::DecodedHeader: encoded words in their
// character sets, the white space between adjacent ones dropped also across a fold, raw
// 8-bit text as UTF-8 or, where it is not, as Windows-1252.
DecodedHeaderText headerToClassify(const QList<QByteArray> &rawLines);

} // namespace filter

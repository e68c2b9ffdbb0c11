/*
 * Cuts raw header lines at the first empty one, decodes them with mime::DecodedHeader, and joins
 * the decoded lines into text, each followed by CR LF.
 */
#include "filter/HeaderToClassify.h"

#include "platform/mime/MimeHeader.h"

namespace filter {

DecodedHeaderText headerToClassify(const QList<QByteArray> &rawLines)
{
    const qsizetype end = rawLines.indexOf(QByteArray());
    DecodedHeaderText header;
    header.lines = mime::DecodedHeader(end < 0 ? rawLines : rawLines.first(end));
    for (const QString &line : std::as_const(header.lines))
        header.text += line + QLatin1String("\r\n");
    return header;
}

} // namespace filter

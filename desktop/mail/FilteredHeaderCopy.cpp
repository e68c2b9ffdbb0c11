/*
 * Builds the text of a filtered header copy: decodes each raw line, rewrites its Subject lines,
 * splices the marker lines in near the end and joins everything with CR LF.
 */
#include "desktop/mail/FilteredHeaderCopy.h"

#include <QStringDecoder>

namespace desktop {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QLatin1String SubjectPrefix("Subject:");
const QLatin1String FilteredSubjectPrefix("Subject: Filtered:");
// The markers go in front of this many last lines.
constexpr qsizetype LinesAfterMarker = 2;

bool isContinuation(const QString &line)
{
    return line.startsWith(u' ') || line.startsWith(u'\t');
}

// Any UTF-8 error makes the whole line Latin-1, so a line never mixes the two readings.
QString lineText(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

QString filteredHeaderCopy(const QList<QByteArray> &rawHeaderLines, const QStringList &markerLines)
{
    QStringList lines;
    for (const QByteArray &raw : rawHeaderLines) {
        QString line = lineText(raw);
        if (line.startsWith(SubjectPrefix, Qt::CaseInsensitive))
            line = FilteredSubjectPrefix + line.mid(SubjectPrefix.size());
        lines.append(line);
    }
    // With 5 lines the markers start at index 3, or move up past folded continuations but never
    // below 0. With a single line they start at 0.
    qsizetype at = std::max<qsizetype>(0, lines.size() - LinesAfterMarker);
    while (at > 0 && isContinuation(lines.at(at)))
        --at;
    for (qsizetype i = 0; i < markerLines.size(); ++i)
        lines.insert(at + i, markerLines.at(i));
    return lines.join(LineEnd) + LineEnd;
}

} // namespace desktop

#include "desktop/mail/FilteredHeaderCopy.h"

#include <QStringList>

namespace desktop {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QLatin1String SubjectPrefix("Subject:");
const QLatin1String FilteredSubjectPrefix("Subject: Filtered:");
// The marker goes in front of this many last lines.
constexpr qsizetype LinesAfterMarker = 2;

bool isContinuation(const QString &line)
{
    return line.startsWith(u' ') || line.startsWith(u'\t');
}

} // namespace

QString filteredHeaderCopy(const QString &header)
{
    QStringList lines = header.split(LineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (QString &line : lines) {
        if (line.startsWith(SubjectPrefix, Qt::CaseInsensitive))
            line = FilteredSubjectPrefix + line.mid(SubjectPrefix.size());
    }
    qsizetype at = std::max<qsizetype>(0, lines.size() - LinesAfterMarker);
    while (at > 0 && isContinuation(lines.at(at)))
        --at;
    lines.insert(at, FilteredMarkerLine);
    return lines.join(LineEnd) + LineEnd;
}

} // namespace desktop

/*
 * Scans raw header lines, up to the first empty one, for fields of one name, joining the
 * continuation lines that start with a blank or tab. rawFieldValue takes the first of these
 * values.
 */
#include "filter/RawHeaderFields.h"

namespace filter {

QList<QByteArray> rawFieldValues(const QList<QByteArray> &lines, QByteArrayView name)
{
    QList<QByteArray> values;
    for (qsizetype i = 0; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QByteArray &line = lines[i];
        // The name must be followed directly by ":", so "Message-ID :" does not match.
        if (line.size() <= name.size() || line.at(name.size()) != ':'
            || QByteArrayView(line).first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = line.mid(name.size() + 1).trimmed();
        while (i + 1 < lines.size() && (lines[i + 1].startsWith(' ') || lines[i + 1].startsWith('\t')))
            value += ' ' + lines[++i].trimmed();
        values.append(value.trimmed());
    }
    return values;
}

QByteArray rawFieldValue(const QList<QByteArray> &lines, QByteArrayView name)
{
    return rawFieldValues(lines, name).value(0);
}

} // namespace filter

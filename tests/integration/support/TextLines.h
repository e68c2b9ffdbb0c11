#pragma once

#include <QByteArray>
#include <QList>

// The lines of a text whose lines end in CR LF (or LF), without their line ends; a final
// line end opens no further line.
inline QList<QByteArray> textLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The lines of a whole text whose lines end in CR LF (or a bare LF), for every reader of
// such a text in memory: files, logs, messages, records. (A stream read piece by piece goes
// through net::LineSplitter instead.)
namespace text {

// The lines without their line ends; a final line end opens no further line, so an empty
// text has no lines and "a\r\n" has one. A CR that does not end a line stays in its line.
QList<QByteArray> lines(const QByteArray &text);
QStringList lines(const QString &text);

} // namespace text

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text lines the friends and black-list views copy, paste, export and import: one row a
// line, for the clipboard and for text files (UTF-8, as the lists hold any Unicode name).
namespace desktop {

// How large a file an import reads at most; a list of names is far smaller.
inline constexpr qint64 ImportFileMaxBytes = 16 * 1024 * 1024;

// A row's text line: the text of every field after the first (the id), joined with ", ".
QString gridRowLine(const QStringList &fieldTexts);
// The lines as one text, each followed by CR LF (the clipboard's text, a file's content).
QString gridRowsText(const QStringList &lines);
QByteArray gridRowsFile(const QStringList &lines);
// The lines of a pasted text or of a file's bytes (a byte-order mark in front is dropped); a
// final line break opens no further line, empty lines in between are lines.
QStringList importLines(const QString &text);
QStringList importLines(const QByteArray &fileBytes);
// The name an imported line gives: its text up to the first ",", without surrounding blanks.
QString importedName(const QString &line);

} // namespace desktop

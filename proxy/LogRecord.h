#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The pieces of one line of the proxy log, kept free of files and locks so that they can be
// checked on their own. Values outside the enumerators are allowed: they write no tag.
enum class LogKind : quint32 { None = 0, Warning = 1, Error = 2, Info = 4 };
enum class LogSource : quint32 { Smtp = 1, Pop3 = 2, Mpop = 4 };

// One argument of a log call: a text fills a "%s", an integer a "%d".
using LogArg = std::variant<QString, qint64>;
using LogArgs = std::vector<LogArg>;

// Index.dat holds one entry per record: position and length, each u32 little-endian.
constexpr qint64 LogIndexEntryBytes = 8;

struct LogIndexEntry {
    quint32 position = 0;
    quint32 length = 0;
};

// Splits a format into lines at CR LF, a lone CR and a lone LF. A line break ends a line,
// so a break at the very end does not add an empty line; an empty format is one empty line.
QStringList splitLogLines(const QString &format);

// Applies the arguments in order, each to the line as the earlier ones left it: a text
// replaces the first "%s", an integer the first "%d" (either letter case). An argument
// whose placeholder is missing changes nothing. A text that itself holds "%s" is not
// protected, so a later text argument may replace the placeholder it brought in.
QString substituteLogArgs(QString line, const LogArgs &args);

// "Tue, 5 Mar 2024 07:08:09 +0100": English names whatever the locale, the offset of the
// time's own zone.
QString internetDateTime(const QDateTime &time);

QString logKindTag(LogKind kind);
QString logSourceTag(LogSource source);

// The record without its line end.
QString formatLogRecord(const QDateTime &time, LogKind kind, quint64 threadId,
                        LogSource source, const QString &text);

// The kind of a record as formatLogRecord wrote it; none for a record without a kind tag.
std::optional<LogKind> logRecordKind(QStringView record);

QByteArray encodeLogIndexEntry(LogIndexEntry entry);
// `bytes` must hold at least LogIndexEntryBytes bytes.
LogIndexEntry decodeLogIndexEntry(const QByteArray &bytes);

/*
 * Builds and reads back the pieces of one proxy log record. formatLogRecord joins the bracketed
 * date stamp, the kind tag, the thread id, the source tag and the text, and logRecordKind finds
 * the kind tag again after the first "] ". splitLogLines and substituteLogArgs turn one format and
 * its arguments into the texts of several records. Index entries are two little-endian u32 values:
 * the position at byte 0 and the length at byte 4.
 */
#include "proxy/LogRecord.h"

#include <QtEndian>

#include <array>
#include <cstdlib>

namespace {

void replaceFirst(QString &line, QLatin1StringView placeholder, const QString &value)
{
    const qsizetype at = line.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at >= 0)
        line.replace(at, placeholder.size(), value);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList splitLogLines(const QString &format)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(format.mid(start, i - start));
        // A CR directly followed by LF is one break, so the LF is skipped. Without this, "a\r\nb"
        // would give "a", "", "b" instead of "a", "b".
        if (c == QLatin1Char('\r') && i + 1 < format.size() && format.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Keeps the text after the last break. For "a\nb" the loop appends "a" and sets start to 2,
    // which is less than 3, so "b" is appended here.
    if (start < format.size() || lines.isEmpty())
        lines.append(format.mid(start));
    return lines;
}

QString substituteLogArgs(QString line, const LogArgs &args)
{
    for (const LogArg &arg : args) {
        // A variant that does not hold a text holds a qint64, which is written in decimal.
        if (const QString *text = std::get_if<QString>(&arg))
            replaceFirst(line, QLatin1StringView("%s"), *text);
        else
            replaceFirst(line, QLatin1StringView("%d"), QString::number(std::get<qint64>(arg)));
    }
    return line;
}

QString internetDateTime(const QDateTime &time)
{
    // QDate counts Monday as day 1 and January as month 1, so both tables are indexed by the value
    // minus one.
    static constexpr std::array<const char *, 7> WeekDays = {"Mon", "Tue", "Wed", "Thu",
                                                             "Fri", "Sat", "Sun"};
    static constexpr std::array<const char *, 12> Months = {"Jan", "Feb", "Mar", "Apr",
                                                            "May", "Jun", "Jul", "Aug",
                                                            "Sep", "Oct", "Nov", "Dec"};
    const QDate date = time.date();
    const QTime clock = time.time();
    // offsetFromUtc is in seconds. For -5400 the offset is -90 minutes, and the absolute value of
    // 90 gives "-" then "01" and "30", so the stamp ends with "-0130".
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int absMinutes = std::abs(offsetMinutes);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1StringView(WeekDays.at(date.dayOfWeek() - 1)))
        .arg(date.day())
        .arg(QLatin1StringView(Months.at(date.month() - 1)))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(clock.hour()), twoDigits(clock.minute()), twoDigits(clock.second()),
             offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+"),
             twoDigits(absMinutes / 60), twoDigits(absMinutes % 60));
}

QString logKindTag(LogKind kind)
{
    // Each tag is padded to nine characters, the width of "[Warning]", so that the text after the
    // tags lines up from record to record.
    switch (kind) {
    case LogKind::None: return QStringLiteral("[None]   ");
    case LogKind::Warning: return QStringLiteral("[Warning]");
    case LogKind::Error: return QStringLiteral("[Error]  ");
    case LogKind::Info: return QStringLiteral("[Info]   ");
    }
    return {};
}

QString logSourceTag(LogSource source)
{
    switch (source) {
    case LogSource::Smtp: return QStringLiteral("[SMTP]   ");
    case LogSource::Pop3: return QStringLiteral("[POP3]   ");
    case LogSource::Mpop: return QStringLiteral("[MPOP]   ");
    }
    return {};
}

QString formatLogRecord(const QDateTime &time, LogKind kind, quint64 threadId,
                        LogSource source, const QString &text)
{
    return QLatin1Char('[') + internetDateTime(time) + QLatin1StringView("] ") + logKindTag(kind)
           + QLatin1Char('[') + QString::number(threadId) + QLatin1StringView("] ")
           + logSourceTag(source) + text;
}

std::optional<LogKind> logRecordKind(QStringView record)
{
    // The time stamp holds no "]", so its end is the first one.
    const qsizetype afterTime = record.indexOf(QLatin1StringView("] "));
    if (!record.startsWith(QLatin1Char('[')) || afterTime < 0)
        return std::nullopt;
    const QStringView rest = record.sliced(afterTime + 2);
    // The comparison includes the padding spaces, so a record matches a kind only if it has that
    // kind's full nine-character tag.
    for (LogKind kind : {LogKind::None, LogKind::Warning, LogKind::Error, LogKind::Info}) {
        if (rest.startsWith(logKindTag(kind)))
            return kind;
    }
    return std::nullopt;
}

QByteArray encodeLogIndexEntry(LogIndexEntry entry)
{
    // Leaving the bytes uninitialized is harmless here because the two four-byte writes fill all
    // eight.
    QByteArray bytes(LogIndexEntryBytes, Qt::Uninitialized);
    qToLittleEndian(entry.position, bytes.data());
    qToLittleEndian(entry.length, bytes.data() + 4);
    return bytes;
}

LogIndexEntry decodeLogIndexEntry(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() >= LogIndexEntryBytes);
    return {qFromLittleEndian<quint32>(bytes.constData()),
            qFromLittleEndian<quint32>(bytes.constData() + 4)};
}

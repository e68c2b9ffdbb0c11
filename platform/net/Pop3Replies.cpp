/*
 * Reads the numbers and words of POP3 answers into the structures of Pop3Replies.h. Answer text is
 * split into blank-separated words. Words of digits become numbers that stop at a bound instead of
 * overflowing, and message numbers outside 1 to the largest int read as none. addSizes gives sums
 * of sizes the same saturation.
 */
#include "platform/net/Pop3Replies.h"

#include <limits>

namespace net {

namespace {

// Splits on spaces and tabs only, and a run of blanks yields no empty word: " 1  20 " gives "1"
// and "20", and empty or all-blank text gives an empty list.
QList<QByteArrayView> words(QByteArrayView text)
{
    QList<QByteArrayView> result;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            result.append(text.sliced(start, i - start));
    }
    return result;
}

// Digits only (toLongLong alone would take a sign and surrounding blanks); a value beyond
// `max` is `max`, however many digits it has.
std::optional<qint64> readClamped(QByteArrayView word, qint64 max)
{
    if (word.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // The test is true exactly when value * 10 + digit would pass max. With max 2147483647,
        // value 214748364 and digit 8, (max - 8) / 10 is 214748363, so the value becomes max. Once
        // at max it stays there for every later digit.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

// A message number beyond an int names no message: it is not clamped onto another one.
std::optional<int> readMessageNumber(QByteArrayView word)
{
    // The bound is qint64's, not int's, so a huge number is not pulled down to the largest int and
    // accepted; it stays above that and is refused below.
    const std::optional<qint64> value = readClamped(word, std::numeric_limits<qint64>::max());
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

} // namespace

qint64 addSizes(qint64 a, qint64 b)
{
    // Comparing with max - b cannot overflow, because b is never negative.
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

Pop3StatusLine parsePop3StatusLine(QByteArrayView line)
{
    Pop3StatusLine status;
    qsizetype prefix = 0;
    if (line.startsWith("+OK")) {
        status.kind = Pop3StatusLine::Kind::Ok;
        prefix = 3;
    } else if (line.startsWith("-ERR")) {
        status.kind = Pop3StatusLine::Kind::Error;
        prefix = 4;
    } else {
        return status;
    }
    // The text keeps what follows the prefix, with blanks removed from both ends.
    status.text = line.sliced(prefix).trimmed().toByteArray();
    return status;
}

Pop3Stat parsePop3Stat(QByteArrayView text)
{
    const QList<QByteArrayView> parts = words(text);
    Pop3Stat stat;
    if (!parts.isEmpty())
        stat.count = readClamped(parts.at(0), MaxMessageCount).value_or(0);
    if (parts.size() > 1)
        stat.sizeBytes = readClamped(parts.at(1), std::numeric_limits<qint64>::max()).value_or(0);
    return stat;
}

std::optional<Pop3MessageSize> parsePop3MessageSize(QByteArrayView text)
{
    const QList<QByteArrayView> parts = words(text);
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<int> number = readMessageNumber(parts.at(0));
    // A size above MaxMessageSizeBytes reads as MaxMessageSizeBytes instead of failing.
    const std::optional<qint64> size = readClamped(parts.at(1), MaxMessageSizeBytes);
    if (!number || !size)
        return std::nullopt;
    return Pop3MessageSize{*number, *size};
}

std::optional<Pop3MessageUid> parsePop3MessageUid(QByteArrayView text)
{
    const QList<QByteArrayView> parts = words(text);
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<int> number = readMessageNumber(parts.at(0));
    if (!number)
        return std::nullopt;
    // The uid is the second word, and words() never yields an empty one, so the uid is never
    // empty; later words are ignored.
    return Pop3MessageUid{*number, parts.at(1).toByteArray()};
}

} // namespace net

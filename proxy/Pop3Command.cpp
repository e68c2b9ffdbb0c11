/*
 * Parses POP3 command lines: it splits off the command word, reads numeric arguments and hides
 * secrets before logging. Only the space character separates words, so a tab stays inside its
 * word. Case folding touches only a to z.
 */
#include "proxy/Pop3Command.h"

#include <QStringList>

#include <limits>

namespace proxy {

namespace {

const QChar Blank = QLatin1Char(' ');

QString asciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return text;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == Blank)
        ++begin;
    while (end > begin && text.at(end - 1) == Blank)
        --end;
    return text.mid(begin, end - begin);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int parseLeadingNumber(const QString &word)
{
    qsizetype at = 0;
    bool negative = false;
    // A sign with no digits after it reads as 0.
    if (at < word.size() && (word.at(at) == QLatin1Char('+') || word.at(at) == QLatin1Char('-'))) {
        negative = word.at(at) == QLatin1Char('-');
        ++at;
    }
    // The limit is one above INT_MAX so that "-2147483648" reaches INT_MIN exactly. Clamping at
    // each digit keeps value from overflowing: "99999999999" stops at 2147483648 and returns
    // 2147483647.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (; at < word.size() && isAsciiDigit(word.at(at)); ++at)
        value = qMin(limit, value * 10 + (word.at(at).unicode() - '0'));
    if (negative)
        return int(qMax(qint64(std::numeric_limits<int>::min()), -value));
    return int(qMin(qint64(std::numeric_limits<int>::max()), value));
}

} // namespace

Pop3CommandLine splitCommandLine(const QString &line)
{
    const qsizetype blank = line.indexOf(Blank);
    if (blank < 0)
        return {asciiUpper(line), QString()};
    // Only the first space splits the line. "USER\tbob x" gives the word "USER\tBOB" and the rest
    // "x".
    return {asciiUpper(line.left(blank)), trimBlanks(line.mid(blank + 1))};
}

int numericArgument(const QString &rest, int index)
{
    // SkipEmptyParts keeps runs of spaces from making empty words: in "1  20", index 1 is 20.
    const QStringList words = rest.split(Blank, Qt::SkipEmptyParts);
    if (index < 0 || index >= words.size())
        return 0;
    return parseLeadingNumber(words.at(index));
}

QString loggableCommandLine(const QString &line)
{
    static const QString SecretWords[] = {QStringLiteral("PASS"), QStringLiteral("AUTH")};
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    // At most four characters are compared, so any line starting with those letters is masked,
    // "passx" included. A shorter line simply fails to match.
    const QString word = asciiUpper(line.mid(start, 4));
    for (const QString &secret : SecretWords) {
        if (word == secret)
            return secret;
    }
    return line;
}

} // namespace proxy

#include "filter/FieldCutter.h"

#include <algorithm>

namespace filter {
namespace {

// What follows the field name in every built-in Fields row.
const QString FoldedLinesTail = QStringLiteral("(.*)(\\r\\n\\s+(.*))*");

// Characters that stand for themselves in a pattern without free spacing.
bool isPlainNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'-' || c == u'_' || c == u':' || c == u' ';
}

// "Name:" when the expression is "^Name:" and the folded-lines tail and the options give the
// built-in rows' reading; empty otherwise.
QString builtInLineStart(const QString &expression, const regex::Options &options)
{
    if (!options.multiLine || options.dotAll || !options.greedy || options.extended)
        return {};
    if (!expression.startsWith(u'^') || !expression.endsWith(FoldedLinesTail))
        return {};
    const QString name = expression.mid(1, expression.size() - 1 - FoldedLinesTail.size());
    if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isPlainNameCharacter))
        return {};
    return name;
}

// A quick test of a line's first character before the whole name is compared: an ASCII
// character that is not the name's first letter in either case cannot begin it (ignoring
// case, only non-ASCII characters such as the long s or the Kelvin sign can stand for an
// ASCII letter).
bool mayStartName(QChar c, QChar first, bool ignoreCase)
{
    if (c == first || c.unicode() >= 0x80)
        return ignoreCase || c == first;
    return ignoreCase && c.toLower() == first.toLower();
}

qsizetype endOfLine(const QString &text, qsizetype at)
{
    while (at < text.size() && !regex::isLineBreak(text.at(at).unicode()))
        ++at;
    return at;
}

// The end of the field that begins at the start of a line with the name ending at nameEnd:
// the rest of that line, then each CR LF followed by blanks and the rest of that line.
// The blanks after a CR LF may hold further line breaks ("\s" takes them).
qsizetype endOfField(const QString &text, qsizetype nameEnd)
{
    qsizetype end = endOfLine(text, nameEnd);
    while (end + 2 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n'
           && regex::isSpace(text.at(end + 2).unicode())) {
        end += 2;
        while (end < text.size() && regex::isSpace(text.at(end).unicode()))
            ++end;
        end = endOfLine(text, end);
    }
    return end;
}

} // namespace

FieldCutter::FieldCutter(const QString &expression, const QString &modifiers)
{
    const regex::Options options = regex::parseModifiers(modifiers);
    m_lineStart = builtInLineStart(expression, options);
    m_ignoreCase = options.ignoreCase;
    if (m_lineStart.isEmpty())
        m_pattern = regex::Pattern::cached(expression, options);
}

QString FieldCutter::cut(const QString &header) const
{
    if (m_pattern)
        return m_pattern->matchAll(header);
    const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString fields;
    qsizetype lineStart = 0;
    while (lineStart < header.size()) {
        qsizetype next = lineStart;
        if (mayStartName(header.at(lineStart), m_lineStart.front(), m_ignoreCase)
            && QStringView(header).sliced(lineStart).startsWith(m_lineStart, cs)) {
            next = endOfField(header, lineStart + m_lineStart.size());
            fields += QStringView(header).sliced(lineStart, next - lineStart);
        }
        next = endOfLine(header, next);
        lineStart = next + 1;
    }
    return fields;
}

QString cutField(const QString &header, const QString &expression, const QString &modifiers)
{
    return FieldCutter(expression, modifiers).cut(header);
}

} // namespace filter

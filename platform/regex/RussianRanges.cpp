/*
 * Rewrites a pattern so that a character class holding a range from at most а to at least я also
 * matches ё, and one spanning А to Я also Ё, letters that lie outside those runs of code points.
 * RangeRewriter copies the pattern left to right, passing escapes, quotes and comments through
 * whole so that a "[" in them never opens a class; at each real "[" a ClassScanner splits the
 * class into tokens, and literal, unescaped "-", literal forms a range. Letters go in front of
 * such a range, and every inserted character's output position is recorded for mapping error
 * offsets back.
 */
#include "platform/regex/RussianRanges.h"

#include <algorithm>

namespace regex::detail {
namespace {

constexpr char32_t SmallA = 0x0430;
constexpr char32_t SmallYa = 0x044F;
constexpr char32_t SmallYo = 0x0451;
constexpr char32_t CapitalA = 0x0410;
constexpr char32_t CapitalYa = 0x042F;
constexpr char32_t CapitalYo = 0x0401;
// Numbers in escapes saturate here instead of overflowing; it is above every code point.
constexpr char32_t BeyondUnicode = 0x110000;

// One element of a character class as PCRE2 sees it.
struct ClassToken {
    // Literal carries one code point and may end a range; Other cannot (a class escape, a POSIX
    // element, a property, a malformed escape); Close is the class's "]"; End means the pattern
    // ran out first.
    enum Kind { Literal, Other, Close, End };
    Kind kind = End;
    char32_t codePoint = 0;
    // A literal written as an escape or inside \Q..\E: a "-" written so never forms a range.
    bool escaped = false;
    qsizetype begin = 0;
    qsizetype end = 0;
};

char32_t codePointAt(const QString &text, qsizetype pos, qsizetype *length)
{
    const QChar c = text.at(pos);
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(pos + 1));
    }
    *length = 1;
    return c.unicode();
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    // value starts at base, so a non-digit fails the final test; example: "9" in base 8 gives 9,
    // not below 8, so -1, while "f" in base 16 gives 15.
    int value = base;
    if (u >= '0' && u <= '9')
        value = u - '0';
    else if (u >= 'a' && u <= 'f')
        value = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        value = u - 'A' + 10;
    return value < base ? value : -1;
}

bool isAsciiAlphaNumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\v': case u'\f': case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Walks the inside of one character class, starting after "[" or "[^".
class ClassScanner {
public:
    ClassScanner(const QString &pattern, qsizetype pos) : m_p(pattern), m_pos(pos) {}

    // The first element, where "]" stands for itself.
    ClassToken first()
    {
        if (m_pos < m_p.size() && m_p.at(m_pos) == u']')
            return literal(false);
        return next();
    }

    ClassToken next()
    {
        while (m_pos < m_p.size()) {
            const QChar c = m_p.at(m_pos);
            // Inside \Q..\E each character is a literal marked escaped, so a quoted "-" never
            // forms a range.
            if (m_inQuote) {
                if (startsAt(m_pos, u"\\E")) {
                    m_inQuote = false;
                    m_pos += 2;
                    continue;
                }
                return literal(true);
            }
            // Outside a quote \Q opens one and a stray \E is dropped; startsAt has already seen
            // both characters, so m_pos + 1 is in range.
            if (startsAt(m_pos, u"\\Q") || startsAt(m_pos, u"\\E")) {
                m_inQuote = m_p.at(m_pos + 1) == u'Q';
                m_pos += 2;
                continue;
            }
            if (c == u']')
                return token(ClassToken::Close, 0, m_pos + 1);
            if (c == u'\\')
                return escape();
            if (c == u'[') {
                const qsizetype posixEnd = posixClassEnd();
                if (posixEnd > 0)
                    return token(ClassToken::Other, 0, posixEnd);
            }
            return literal(false);
        }
        return token(ClassToken::End, 0, m_pos);
    }

private:
    bool startsAt(qsizetype pos, QStringView what) const
    {
        return QStringView(m_p).sliced(pos).startsWith(what);
    }

    ClassToken token(ClassToken::Kind kind, char32_t codePoint, qsizetype end, bool escaped = false)
    {
        ClassToken t{kind, codePoint, escaped, m_pos, end};
        m_pos = end;
        return t;
    }

    ClassToken literal(bool escaped)
    {
        qsizetype length = 1;
        const char32_t codePoint = codePointAt(m_p, m_pos, &length);
        return token(ClassToken::Literal, codePoint, m_pos + length, escaped);
    }

    // "[:name:]", "[.x.]" or "[=x=]" at m_pos: the position after it, or 0 when the "[" is
    // an ordinary character. The scan follows the engine's own rule.
    qsizetype posixClassEnd() const
    {
        if (m_pos + 1 >= m_p.size())
            return 0;
        const QChar terminator = m_p.at(m_pos + 1);
        if (terminator != u':' && terminator != u'.' && terminator != u'=')
            return 0;
        // Looks for the terminator right before "]"; an escaped "]" or "\" is stepped over, and a
        // bare "]" or a new "[" with the terminator means the "[" was ordinary. Example:
        // "[:alpha:]" returns the position after its last "]".
        for (qsizetype q = m_pos + 2; q < m_p.size(); ++q) {
            const QChar c = m_p.at(q);
            const QChar following = q + 1 < m_p.size() ? m_p.at(q + 1) : QChar();
            if (c == u'\\' && (following == u']' || following == u'\\'))
                ++q;
            else if ((c == u'[' && following == terminator) || c == u']')
                return 0;
            else if (c == terminator && following == u']')
                return q + 2;
        }
        return 0;
    }

    // Reads at most maxDigits digits from pos on.
    char32_t number(qsizetype &pos, int base, qsizetype maxDigits) const
    {
        char32_t value = 0;
        for (qsizetype n = 0; n < maxDigits && pos < m_p.size(); ++n, ++pos) {
            const int digit = digitValue(m_p.at(pos), base);
            if (digit < 0)
                break;
            // Saturating keeps a long digit run from wrapping to a small code point that would
            // pass as a range's lower end.
            value = std::min<char32_t>(value * base + digit, BeyondUnicode);
        }
        return value;
    }

    // "{digits}" at pos, after the given prefix inside the brace; false when malformed.
    bool bracedNumber(qsizetype &pos, int base, QStringView prefix, char32_t *value) const
    {
        // Needs "{", the prefix, at least one digit and "}": "\N{U+451}" yields 0x451 with pos
        // after the "}". A false return makes the escape Other, so it ends no range.
        if (!startsAt(pos, u"{") || !startsAt(pos + 1, prefix))
            return false;
        pos += 1 + prefix.size();
        const qsizetype digitsBegin = pos;
        *value = number(pos, base, m_p.size());
        if (pos == digitsBegin || !startsAt(pos, u"}"))
            return false;
        ++pos;
        return true;
    }

    ClassToken escape()
    {
        qsizetype pos = m_pos + 1;
        if (pos >= m_p.size())
            return token(ClassToken::Other, 0, pos);
        const QChar e = m_p.at(pos++);
        char32_t value = 0;
        bool isLiteral = true;
        switch (e.unicode()) {
        case u'x':
            if (startsAt(pos, u"{"))
                isLiteral = bracedNumber(pos, 16, u"", &value);
            else
                value = number(pos, 16, 2);
            break;
        case u'o': isLiteral = bracedNumber(pos, 8, u"", &value); break;
        case u'N': isLiteral = bracedNumber(pos, 16, u"U+", &value); break;
        case u'c':
            // \c takes one ASCII character, upper-cased and XORed with 0x40: "\ca" gives 0x01.
            isLiteral = pos < m_p.size() && m_p.at(pos).unicode() < 0x80;
            if (isLiteral)
                value = m_p.at(pos++).toUpper().unicode() ^ 0x40;
            break;
        case u'a': value = 0x07; break;
        case u'b': value = 0x08; break;
        case u'e': value = 0x1B; break;
        case u'f': value = 0x0C; break;
        case u'n': value = 0x0A; break;
        case u'r': value = 0x0D; break;
        case u't': value = 0x09; break;
        case u'p': case u'P':
            if (startsAt(pos, u"{")) {
                // A braced property runs to its "}" or, unclosed, to the end; an unbraced one
                // takes one character. Neither ends a range.
                const qsizetype close = m_p.indexOf(u'}', pos);
                pos = close < 0 ? m_p.size() : close + 1;
            } else if (pos < m_p.size()) {
                ++pos;
            }
            isLiteral = false;
            break;
        default:
            if (digitValue(e, 8) >= 0) {
                // --pos steps back to the first digit, which is part of the number: up to three
                // octal digits, so "\101" gives 0x41.
                value = number(--pos, 8, 3);
            } else if (e == u'8' || e == u'9' || !isAsciiAlphaNumeric(e)) {
                qsizetype length = 1;
                value = codePointAt(m_p, pos - 1, &length);
                pos += length - 1;
            } else {
                isLiteral = false; // \d, \w, \s, \h, \v and their negations
            }
        }
        return token(isLiteral ? ClassToken::Literal : ClassToken::Other, value, pos, true);
    }

    const QString &m_p;
    qsizetype m_pos;
    bool m_inQuote = false;
};

bool isRangeDash(const ClassToken &t)
{
    return t.kind == ClassToken::Literal && t.codePoint == u'-' && !t.escaped;
}

class RangeRewriter {
public:
    RangeRewriter(const QString &pattern, bool extended) : m_p(pattern), m_extended(extended) {}

    RewrittenPattern run()
    {
        m_out.text.reserve(m_p.size() + 4);
        // Escapes, "(?#" comments and, with extended syntax, "#" comments are copied whole, so a
        // "[" inside them never opens a class; an unclosed one runs to the end.
        while (m_pos < m_p.size()) {
            const QChar c = m_p.at(m_pos);
            if (c == u'\\')
                copyEscape();
            else if (c == u'[')
                rewriteClass();
            else if (QStringView(m_p).sliced(m_pos).startsWith(u"(?#"))
                copyTo(afterNext(u")", m_pos + 3));
            else if (m_extended && c == u'#')
                copyComment();
            else
                copyTo(m_pos + 1);
        }
        return std::move(m_out);
    }

private:
    struct Insertion {
        qsizetype at;
        QString text;
    };

    void copyTo(qsizetype end)
    {
        m_out.text += QStringView(m_p).sliced(m_pos, end - m_pos);
        m_pos = end;
    }

    qsizetype afterNext(QStringView terminator, qsizetype from) const
    {
        const qsizetype found = m_p.indexOf(terminator, from);
        return found < 0 ? m_p.size() : found + terminator.size();
    }

    void copyEscape()
    {
        // A \Q quote runs past the next \E or to the end; any other escape is two units, so "\["
        // stays an escaped bracket.
        if (QStringView(m_p).sliced(m_pos).startsWith(u"\\Q"))
            copyTo(afterNext(u"\\E", m_pos + 2));
        else
            copyTo(std::min(m_pos + 2, m_p.size()));
    }

    void copyComment()
    {
        qsizetype end = m_pos + 1;
        while (end < m_p.size() && !isLineBreak(m_p.at(end)))
            ++end;
        copyTo(end);
    }

    void rewriteClass()
    {
        qsizetype bodyBegin = m_pos + 1;
        if (bodyBegin < m_p.size() && m_p.at(bodyBegin) == u'^')
            ++bodyBegin;
        ClassScanner scanner(m_p, bodyBegin);
        QList<Insertion> insertions;
        bool smallDone = false;
        bool capitalDone = false;
        // Each pass looks at current and the token after it; a range consumes three tokens, and
        // Close or End ends the loop.
        ClassToken current = scanner.first();
        while (current.kind == ClassToken::Literal || current.kind == ClassToken::Other) {
            const ClassToken following = scanner.next();
            if (current.kind != ClassToken::Literal || !isRangeDash(following)) {
                current = following;
                continue;
            }
            const ClassToken upper = scanner.next();
            if (upper.kind == ClassToken::Literal) {
                QString letters;
                // Covering means a lower end at or below а and an upper end at or above я; each
                // letter is added once per class. Example: "[А-я]" covers both runs and becomes
                // "[ёЁА-я]".
                if (!smallDone && current.codePoint <= SmallA && upper.codePoint >= SmallYa) {
                    letters += QChar(SmallYo);
                    smallDone = true;
                }
                if (!capitalDone && current.codePoint <= CapitalA && upper.codePoint >= CapitalYa) {
                    letters += QChar(CapitalYo);
                    capitalDone = true;
                }
                // A "]" that opens the class stops being literal once something precedes it.
                if (!letters.isEmpty() && current.begin == bodyBegin && m_p.at(bodyBegin) == u']')
                    letters += u'\\';
                // With that backslash "[]-я]" becomes "[ё\]-я]", and "]" stays a member; the
                // letters sit before the range, not inside it.
                if (!letters.isEmpty())
                    insertions.append({current.begin, letters});
            }
            // A range whose upper end is Close or End stops the loop on it: "[a-]" keeps "-"
            // literal and closes normally.
            current = upper.kind == ClassToken::Literal || upper.kind == ClassToken::Other
                    ? scanner.next()
                    : upper;
        }
        // An unterminated class is left for the engine to reject.
        copyWith(insertions, current.kind == ClassToken::Close ? current.end : m_p.size());
    }

    void copyWith(const QList<Insertion> &insertions, qsizetype end)
    {
        // Insertions come in scan order, and each output index is recorded as its character is
        // appended, so insertedAt rises across all classes, which offsetInSource's binary search
        // needs.
        for (const Insertion &insertion : insertions) {
            copyTo(insertion.at);
            for (qsizetype i = 0; i < insertion.text.size(); ++i)
                m_out.insertedAt.append(m_out.text.size() + i);
            m_out.text += insertion.text;
        }
        copyTo(end);
    }

    const QString &m_p;
    const bool m_extended;
    qsizetype m_pos = 0;
    RewrittenPattern m_out;
};

} // namespace

RewrittenPattern addYoToRussianRanges(const QString &pattern, bool extended)
{
    return RangeRewriter(pattern, extended).run();
}

} // namespace regex::detail

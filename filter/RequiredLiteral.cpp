#include "filter/RequiredLiteral.h"

#include "filter/Filter.h"
#include "platform/regex/RegExpr.h"

namespace filter {
namespace {

const QString ContentPlaceholder = QStringLiteral("$&");

// Escapes after which nothing of the following text is taken into the escape: the class
// escapes, the assertions, the single control characters. Every other letter or digit may
// take arguments (\x41, \cA, \p{L}, \g1, \12...) and so could swallow the content's first
// characters; an escaped non-alphanumeric character is always the character itself.
bool isClosedEscape(QChar c)
{
    static const QString closed = QStringLiteral("dDwWsShHvVRXbBAzZGKtnrfae");
    return !c.isLetterOrNumber() || (c.unicode() < 0x80 && closed.contains(c));
}

// Escapes that stand for one character or one set inside a class. Every other letter or digit
// is refused there: \Q..\E quotes a "]" or "|", \x{..}, \p{..}, \N{..} and \o{..} take
// braces, and a reader that takes them for one character would see the class end elsewhere
// than the engine does.
bool isClosedClassEscape(QChar c)
{
    static const QString closed = QStringLiteral("dDwWsShHvVtnrfeab");
    return !c.isLetterOrNumber() || (c.unicode() < 0x80 && closed.contains(c));
}

// The POSIX class names the engine knows, as "[:name:]" or "[:^name:]" inside a class.
bool isPosixClassName(QStringView name)
{
    static const QStringList names{
        QStringLiteral("alnum"), QStringLiteral("alpha"), QStringLiteral("ascii"), QStringLiteral("blank"),
        QStringLiteral("cntrl"), QStringLiteral("digit"), QStringLiteral("graph"), QStringLiteral("lower"),
        QStringLiteral("print"), QStringLiteral("punct"), QStringLiteral("space"), QStringLiteral("upper"),
        QStringLiteral("word"), QStringLiteral("xdigit")};
    if (name.startsWith(u'^'))
        name = name.sliced(1);
    return names.contains(name);
}

bool isQuantifierStart(QChar c)
{
    return c == u'?' || c == u'*' || c == u'+' || c == u'{';
}

// Reads one side of the template (the text before or after "$&") as regular-expression
// syntax and answers whether it leaves the content a plain part of every match: no "|" at
// the top level, groups balanced within the side, no class, quote or escape left open at its
// end, no quote (\Q), no "{" left open, no group form other than (?: (?= (?! (?<= (?<!, no verb.
class SideReader {
public:
    explicit SideReader(const QString &text) : m_text(text) {}

    bool leavesContentPlain()
    {
        while (m_at < m_text.size()) {
            if (!readToken())
                return false;
        }
        return m_depth == 0 && m_openBrace < 0;
    }

private:
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }

    bool readToken()
    {
        const QChar c = m_text.at(m_at);
        if (c == u'\\')
            return readEscape();
        if (c == u'[')
            return readClass();
        if (c == u'(')
            return readGroupOpening();
        ++m_at;
        if (c == u')')
            return --m_depth >= 0;
        if (c == u'|')
            return m_depth > 0;
        if (c == u'{')
            m_openBrace = m_at;
        else if (c == u'}')
            m_openBrace = -1;
        return true;
    }

    bool readEscape()
    {
        const QChar next = at(m_at + 1);
        // \Q is refused too: the "r" rewrite of character classes does not know quotes.
        if (next.isNull() || !isClosedEscape(next))
            return false;
        m_at += 2;
        return true;
    }

    // A class ends at the first "]" that is not its first character, not escaped and not
    // the end of a POSIX class inside it. Where the engine could read it otherwise (a quote,
    // an escape with braces, "[:", "[." or "[=" that is not a POSIX class of a known name),
    // the side is refused: "[[:]|bar:]]" is the class "[[:]", an alternative and "bar:]]".
    bool readClass()
    {
        qsizetype i = m_at + 1;
        if (at(i) == u'^')
            ++i;
        if (at(i) == u']')
            ++i;
        while (i < m_text.size()) {
            const QChar c = m_text.at(i);
            if (c == u']') {
                m_at = i + 1;
                return true;
            }
            if (c == u'\\') {
                const QChar next = at(i + 1);
                if (next.isNull() || !isClosedClassEscape(next))
                    return false;
                i += 2;
            } else if (c == u'[' && (at(i + 1) == u':' || at(i + 1) == u'.' || at(i + 1) == u'=')) {
                const qsizetype end = posixClassEnd(i);
                if (end < 0)
                    return false;
                i = end;
            } else {
                ++i;
            }
        }
        return false;
    }

    // The position after "[:name:]" at `from`, or -1 when that is not a POSIX class.
    qsizetype posixClassEnd(qsizetype from) const
    {
        if (at(from + 1) != u':')
            return -1;
        const qsizetype close = m_text.indexOf(QLatin1String(":]"), from + 2);
        if (close < 0 || !isPosixClassName(QStringView(m_text).sliced(from + 2, close - from - 2)))
            return -1;
        return close + 2;
    }

    bool readGroupOpening()
    {
        qsizetype length = 1;
        if (at(m_at + 1) == u'*')
            return false;
        if (at(m_at + 1) == u'?') {
            const QChar kind = at(m_at + 2);
            const QChar after = at(m_at + 3);
            if (kind == u':' || kind == u'=' || kind == u'!')
                length = 3;
            else if (kind == u'<' && (after == u'=' || after == u'!'))
                length = 4;
            else
                return false;
        }
        m_at += length;
        ++m_depth;
        return true;
    }

    const QString &m_text;
    qsizetype m_at = 0;
    int m_depth = 0;
    qsizetype m_openBrace = -1;
};

bool compiles(const QString &expression, const regex::Options &options)
{
    try {
        regex::Pattern(expression, options);
        return true;
    } catch (const regex::Error &) {
        return false;
    }
}

} // namespace

std::optional<RequiredLiteral> requiredLiteralOf(const QString &ruleTemplate, bool ruleResult,
                                                 bool ruleFieldEnable, const QString &modifiers,
                                                 const QString &content)
{
    if (!ruleResult || !ruleFieldEnable || content.isEmpty())
        return std::nullopt;
    const qsizetype at = ruleTemplate.indexOf(ContentPlaceholder);
    if (at < 0)
        return std::nullopt;
    const std::optional<regex::Options> valid = regex::validModifiers(modifiers);
    // Free spacing drops the content's blanks and reads "#" as a comment.
    if (!valid || valid->extended)
        return std::nullopt;
    const regex::Options &options = *valid;
    const QString before = ruleTemplate.left(at);
    const QString after = ruleTemplate.mid(at + ContentPlaceholder.size());
    if (!after.isEmpty() && isQuantifierStart(after.front()))
        return std::nullopt;
    if (!SideReader(before).leavesContentPlain() || !SideReader(after).leavesContentPlain())
        return std::nullopt;
    if (!compiles(TFilter::BuildExpression(ruleTemplate, content), options))
        return std::nullopt;
    return RequiredLiteral{content, options.ignoreCase};
}

} // namespace filter

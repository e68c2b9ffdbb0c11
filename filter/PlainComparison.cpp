#include "filter/PlainComparison.h"

#include "platform/regex/RegExpr.h"

#include <QChar>

namespace filter {
namespace {

constexpr char32_t CyrillicCapitalA = 0x0410, CyrillicCapitalYa = 0x042F, CyrillicCapitalYo = 0x0401;
constexpr char32_t CyrillicSmallA = 0x0430, CyrillicSmallYa = 0x044F, CyrillicSmallYo = 0x0451;

bool isSpaceAt(QStringView text, qsizetype at)
{
    return regex::isSpace(text.at(at).unicode());
}

// The code point that begins at `at`, and how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype at, qsizetype &units)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    units = 1;
    return c.unicode();
}

} // namespace

std::optional<PlainComparison> PlainComparison::of(const QString &ruleTemplate, const QString &modifiers,
                                                   const QString &content)
{
    PlainComparison comparison;
    if (ruleTemplate == EqualsTemplate)
        comparison.m_kind = Kind::Equals;
    else if (ruleTemplate == UppercaseTemplate)
        comparison.m_kind = Kind::Uppercase;
    else
        return std::nullopt;
    const std::optional<regex::Options> options = regex::validModifiers(modifiers);
    // "^(.)*:" reaches every colon when "^" matches at each line start or "." crosses line
    // breaks; free spacing would drop the content's blanks.
    if (!options || options->extended || !(options->multiLine || options->dotAll))
        return std::nullopt;
    comparison.m_content = content;
    comparison.m_ignoreCase = options->ignoreCase;
    comparison.m_russianRanges = options->russianRanges;
    return comparison;
}

bool PlainComparison::matches(QStringView fieldText) const
{
    return m_kind == Kind::Equals ? equals(fieldText) : uppercase(fieldText);
}

// A colon, blanks, the content, blanks, the end. The content may begin or end with blanks
// itself, so where it starts is searched for: either before the blanks that end the text
// (at most its length of positions), or inside them, where the blanks before it begin right
// after the last other character, which must then be the colon.
bool PlainComparison::equals(QStringView text) const
{
    const qsizetype length = m_content.size();
    const qsizetype size = text.size();
    if (length > size)
        return false;
    const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype trailingBlanks = size;
    while (trailingBlanks > 0 && isSpaceAt(text, trailingBlanks - 1))
        --trailingBlanks;

    const qsizetype first = std::max<qsizetype>(0, trailingBlanks - length);
    const qsizetype last = std::min(trailingBlanks - 1, size - length);
    qsizetype blanksFrom = first; // where the blanks before position `at` begin
    while (blanksFrom > 0 && isSpaceAt(text, blanksFrom - 1))
        --blanksFrom;
    for (qsizetype at = first; at <= last; ++at) {
        if (at > first && !isSpaceAt(text, at - 1))
            blanksFrom = at;
        if (blanksFrom > 0 && text.at(blanksFrom - 1) == u':'
            && text.sliced(at, length).compare(m_content, cs) == 0)
            return true;
    }
    return trailingBlanks > 0 && text.at(trailingBlanks - 1) == u':'
        && text.sliced(trailingBlanks).indexOf(m_content, 0, cs) >= 0;
}

// Only the last colon can be followed by class members to the end: ":" is not one of them.
bool PlainComparison::uppercase(QStringView text) const
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0 || colon + 1 == text.size())
        return false;
    for (qsizetype at = colon + 1; at < text.size();) {
        qsizetype units = 1;
        if (!isUppercaseClassMember(codePointAt(text, at, units)))
            return false;
        at += units;
    }
    return true;
}

// "[A-Z\d\sА-Я]", with "r" also Ё, and with "i" every character whose case folding is in
// the class's small letters, as the engine's caseless classes take them (ſ for s, the Kelvin
// sign for k).
bool PlainComparison::isUppercaseClassMember(char32_t c) const
{
    if (regex::isSpace(c) || QChar::isDigit(c) || (c >= u'A' && c <= u'Z')
        || (c >= CyrillicCapitalA && c <= CyrillicCapitalYa) || (m_russianRanges && c == CyrillicCapitalYo))
        return true;
    if (!m_ignoreCase)
        return false;
    const char32_t folded = QChar::toCaseFolded(c);
    return (folded >= u'a' && folded <= u'z') || (folded >= CyrillicSmallA && folded <= CyrillicSmallYa)
        || (m_russianRanges && folded == CyrillicSmallYo);
}

} // namespace filter

#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// Perl-style regular expressions with the modifier strings the filter tables store
// ("mgi-r-s" and the like), on top of QRegularExpression (PCRE2).
//
// Modifier letters, each switching an option on; a "-" switches every letter after it off:
//   i  ignore case                               (default off)
//   r  a character-class range that covers а-я also takes ё, one that covers А-Я also Ё
//                                                (default on)
//   s  "." also matches a line break             (default on)
//   g  repetition is greedy; off makes it lazy   (default on)
//   m  "^" and "$" also match at line breaks     (default off)
//   x  extended syntax with free spacing         (default off)
// Line breaks are CR, LF, CR LF and the other Unicode line separators.
namespace regex {

struct Options {
    bool ignoreCase = false;
    bool russianRanges = true;
    bool dotAll = true;
    bool greedy = true;
    bool multiLine = false;
    bool extended = false;

    bool operator==(const Options &) const = default;
};

// Thrown for a pattern the engine rejects or a modifier string with an unknown letter.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a modifier string on top of the defaults. Letters may be upper or lower case;
// any other character throws Error.
Options parseModifiers(const QString &modifiers);
// The same, with nothing for a string that parseModifiers rejects.
std::optional<Options> validModifiers(const QString &modifiers);

// A compiled pattern. Cheap to copy (QRegularExpression is implicitly shared).
class Pattern {
public:
    // Compiles pattern with options; throws Error naming the engine's complaint.
    Pattern(const QString &pattern, const Options &options);

    // The same, but taken from (and kept in) a process-wide cache keyed by pattern and
    // options. Safe to call from several threads.
    static Pattern cached(const QString &pattern, const Options &options);
    static Pattern cached(const QString &pattern, const QString &modifiers);

    // The first match at or after offset (in UTF-16 units); an invalid match when none.
    QRegularExpressionMatch matchAt(const QString &text, qsizetype offset = 0) const;

    // Every match from left to right: each search starts where the previous match ended,
    // and one character further after an empty match. Calls visit(match) for each and
    // stops early when visit returns false. The engine checks the text for valid UTF-16
    // once, on the first search: checking it again at every match made the walk quadratic
    // in the length of the text.
    template <typename Visit>
    void forEachMatch(const QString &text, Visit visit) const;

    // The concatenation, without separators, of all whole matches.
    QString matchAll(const QString &text) const;
    // Appends group `group` of every match to out (0 is the whole match; a group that
    // took no part gives the empty text).
    void collectMatches(int group, const QString &text, QStringList &out) const;
    // The whole first match, or the empty text.
    QString firstMatch(const QString &text) const;
    bool matches(const QString &text) const { return matchAt(text).hasMatch(); }

    const QRegularExpression &compiled() const { return m_re; }

private:
    // matchAt for a text that an earlier search of this walk has found valid.
    QRegularExpressionMatch matchInCheckedText(const QString &text, qsizetype offset) const;

    QRegularExpression m_re;
};

// Convenience forms with the argument orders the filter code uses; all use the cache.
QString MatchAll(const QString &text, const QString &expression, const QString &modifiers);
void CollectMatches(int group, const QString &text, QStringList &out, const QString &modifiers,
                    const QString &expression);

// What the compiled patterns take for "\s" (with Unicode properties: every separator and
// the horizontal and vertical blanks) and for a line break ("." stops at it, "^" and "$"
// match beside it with "m"), for code that stands in for a fixed pattern.
bool isSpace(char32_t c);
// Inline: the field cutter asks it for every character of a header.
inline bool isLineBreak(char32_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Drops every cached pattern (tests and benchmarks).
void clearCache();
// Number of patterns in the cache.
qsizetype cacheSize();

template <typename Visit>
void Pattern::forEachMatch(const QString &text, Visit visit) const
{
    qsizetype offset = 0;
    while (offset <= text.size()) {
        QRegularExpressionMatch m = offset == 0 ? matchAt(text, 0) : matchInCheckedText(text, offset);
        if (!m.hasMatch() || !visit(m))
            return;
        qsizetype end = m.capturedEnd(0);
        if (m.capturedLength(0) == 0) {
            // One character further, never into the middle of a surrogate pair.
            if (end < text.size() && text.at(end).isHighSurrogate() && end + 1 < text.size()
                && text.at(end + 1).isLowSurrogate())
                end += 2;
            else
                end += 1;
        }
        offset = end;
    }
}

} // namespace regex

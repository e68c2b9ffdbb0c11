/*
 * Compiles Perl-style patterns on QRegularExpression: a Pattern optionally runs the text through
 * the Russian-range rewrite, prepends the line-break verb and maps Options to engine flags, and a
 * compile error is reported at an offset in the caller's own pattern. Pattern::cached and the free
 * MatchAll and CollectMatches share one process-wide table keyed by pattern and options, read and
 * filled under a mutex while compilation itself runs unlocked.
 */
#include "platform/regex/RegExpr.h"

#include "platform/regex/RussianRanges.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <optional>

namespace regex {
namespace {

// Makes every Unicode line break (CR, LF, CR LF, VT, FF, NEL, LS, PS) end a line for ".",
// "^", "$" and "\Z"; PCRE2 alone would only know LF, and header lines end in CR LF.
constexpr QStringView LineBreakVerb = u"(*ANY)";

// Filter tables hold at most some hundred expressions; a cache past this size is being fed
// generated patterns, and starting afresh is cheaper than tracking use.
constexpr qsizetype MaxCachedPatterns = 4096;

QRegularExpression::PatternOptions engineOptions(const Options &options)
{
    QRegularExpression::PatternOptions result = QRegularExpression::UseUnicodePropertiesOption;
    result.setFlag(QRegularExpression::CaseInsensitiveOption, options.ignoreCase);
    result.setFlag(QRegularExpression::DotMatchesEverythingOption, options.dotAll);
    // With greedy off the engine inverts greediness, so "*" is lazy and "*?" turns greedy.
    result.setFlag(QRegularExpression::InvertedGreedinessOption, !options.greedy);
    result.setFlag(QRegularExpression::MultilineOption, options.multiLine);
    result.setFlag(QRegularExpression::ExtendedPatternSyntaxOption, options.extended);
    return result;
}

// The engine's error offset counted in the pattern as the caller wrote it.
qsizetype offsetInSource(qsizetype engineOffset, const detail::RewrittenPattern &source)
{
    // The engine saw the verb in front, so its length comes off first, clamped at 0. insertedAt
    // holds, in ascending order as lower_bound needs, every rewritten position that carries an
    // inserted character, and those before the offset are subtracted. Example: "[а-я]" becomes
    // "[ёа-я]" with insertedAt {1}; engine offset 10 gives 4, one insertion precedes it, and the
    // caller sees 3, the "я".
    const qsizetype inRewritten = std::max<qsizetype>(engineOffset - LineBreakVerb.size(), 0);
    const auto inserted = std::lower_bound(source.insertedAt.cbegin(), source.insertedAt.cend(),
                                           inRewritten);
    return inRewritten - (inserted - source.insertedAt.cbegin());
}

Error compileError(const QString &pattern, const QRegularExpression &compiled,
                   const detail::RewrittenPattern &source)
{
    const qsizetype offset = offsetInSource(compiled.patternErrorOffset(), source);
    // The message quotes the caller's pattern, not the engine text, so the mapped offset points
    // into what it shows.
    return Error(QStringLiteral("invalid regular expression \"%1\": %2 at offset %3")
                         .arg(pattern, compiled.errorString(), QString::number(offset))
                         .toStdString());
}

uint optionBits(const Options &o)
{
    return uint(o.ignoreCase) | uint(o.russianRanges) << 1 | uint(o.dotAll) << 2
            | uint(o.greedy) << 3 | uint(o.multiLine) << 4 | uint(o.extended) << 5;
}

// Entries match only when the text and every option are equal; a modifier string is parsed first,
// so "gi" and "ig" share an entry.
struct CacheKey {
    QString pattern;
    Options options;

    bool operator==(const CacheKey &) const = default;
};

size_t qHash(const CacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.pattern, optionBits(key.options));
}

// Shared by the collector, worker and GUI threads; one mutex guards the table. Patterns are
// compiled outside the lock, so a slow compilation never holds up the other threads.
class PatternCache {
public:
    // Returns a copy that shares the compiled program, so it outlives the lock and any later
    // clear.
    std::optional<Pattern> find(const CacheKey &key)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_patterns.constFind(key);
        if (found == m_patterns.cend())
            return std::nullopt;
        return *found;
    }

    void insert(const CacheKey &key, const Pattern &pattern)
    {
        QMutexLocker lock(&m_mutex);
        // Reaching the cap drops the whole table rather than one entry; later lookups recompile
        // what they need.
        if (m_patterns.size() >= MaxCachedPatterns)
            m_patterns.clear();
        m_patterns.insert(key, pattern);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_patterns.clear();
    }

    qsizetype size()
    {
        QMutexLocker lock(&m_mutex);
        return m_patterns.size();
    }

private:
    QMutex m_mutex;
    QHash<CacheKey, Pattern> m_patterns;
};

PatternCache &patternCache()
{
    // A function-local static: the language guarantees one construction even when threads race to
    // the first call.
    static PatternCache cache;
    return cache;
}

bool *optionForLetter(Options &options, char16_t letter)
{
    switch (letter) {
    case u'i': return &options.ignoreCase;
    case u'r': return &options.russianRanges;
    case u's': return &options.dotAll;
    case u'g': return &options.greedy;
    case u'm': return &options.multiLine;
    case u'x': return &options.extended;
    default: return nullptr;
    }
}

} // namespace

Options parseModifiers(const QString &modifiers)
{
    Options options;
    // After a "-" every later letter switches its option off, and a further "-" changes nothing; a
    // repeated letter takes its last setting. Example: "mgi-r-s" turns m, g and i on and r and s
    // off, and leaves x at its default.
    bool switchOn = true;
    for (const QChar c : modifiers) {
        char16_t letter = c.unicode();
        if (letter >= u'A' && letter <= u'Z')
            letter += u'a' - u'A';
        if (letter == u'-') {
            switchOn = false;
            continue;
        }
        bool *option = optionForLetter(options, letter);
        if (!option)
            throw Error(QStringLiteral("unknown modifier \"%1\" in \"%2\"")
                                .arg(c, modifiers)
                                .toStdString());
        *option = switchOn;
    }
    return options;
}

std::optional<Options> validModifiers(const QString &modifiers)
{
    try {
        return parseModifiers(modifiers);
    } catch (const Error &) {
        return std::nullopt;
    }
}

Pattern::Pattern(const QString &pattern, const Options &options)
{
    // Without "r" nothing is inserted, so insertedAt stays empty and error offsets only lose the
    // verb's length.
    const detail::RewrittenPattern source = options.russianRanges
            ? detail::addYoToRussianRanges(pattern, options.extended)
            : detail::RewrittenPattern{pattern, {}};
    QString engineText = source.text;
    engineText.prepend(LineBreakVerb);
    m_re = QRegularExpression(engineText, engineOptions(options));
    // isValid() compiles now: copies of m_re then share a finished program and threads never
    // race to compile it on first use.
    if (!m_re.isValid())
        throw compileError(pattern, m_re, source);
}

Pattern Pattern::cached(const QString &pattern, const Options &options)
{
    CacheKey key{pattern, options};
    // On a miss the pattern compiles with no lock held; two threads missing one key each compile
    // it and the later insert replaces the earlier. A pattern that throws is never stored, so it
    // throws on every call.
    if (std::optional<Pattern> hit = patternCache().find(key))
        return *std::move(hit);
    Pattern compiled(pattern, options);
    patternCache().insert(key, compiled);
    return compiled;
}

Pattern Pattern::cached(const QString &pattern, const QString &modifiers)
{
    return cached(pattern, parseModifiers(modifiers));
}

QRegularExpressionMatch Pattern::matchAt(const QString &text, qsizetype offset) const
{
    // A negative offset would count from the end of the text.
    return m_re.match(text, std::max<qsizetype>(offset, 0));
}

QRegularExpressionMatch Pattern::matchInCheckedText(const QString &text, qsizetype offset) const
{
    return m_re.match(text, std::max<qsizetype>(offset, 0), QRegularExpression::NormalMatch,
                      QRegularExpression::DontCheckSubjectStringMatchOption);
}

QString Pattern::matchAll(const QString &text) const
{
    QString all;
    forEachMatch(text, [&all](const QRegularExpressionMatch &m) {
        all += m.capturedView(0);
        return true;
    });
    return all;
}

void Pattern::collectMatches(int group, const QString &text, QStringList &out) const
{
    forEachMatch(text, [group, &out](const QRegularExpressionMatch &m) {
        // captured gives the empty text both for a group that took no part and for a group number
        // the pattern lacks.
        out.append(m.captured(group));
        return true;
    });
}

QString Pattern::firstMatch(const QString &text) const
{
    return matchAt(text).captured(0);
}

QString MatchAll(const QString &text, const QString &expression, const QString &modifiers)
{
    // Modifiers are parsed before the lookup, so an unknown letter throws Error even for a pattern
    // already cached.
    return Pattern::cached(expression, modifiers).matchAll(text);
}

void CollectMatches(int group, const QString &text, QStringList &out, const QString &modifiers,
                    const QString &expression)
{
    Pattern::cached(expression, modifiers).collectMatches(group, text, out);
}

bool isSpace(char32_t c)
{
    switch (c) {
    // The listed code points answer before Qt's category lookup; the range test takes the run
    // 0x2000 to 0x200a, and the category test every other separator.
    case 0x09: case 0x20: case 0xa0: case 0x1680: case 0x180e: case 0x202f: case 0x205f:
    case 0x3000:
        return true;
    default:
        break;
    }
    if (isLineBreak(c) || (c >= 0x2000 && c <= 0x200a))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

void clearCache()
{
    patternCache().clear();
}

qsizetype cacheSize()
{
    return patternCache().size();
}

} // namespace regex

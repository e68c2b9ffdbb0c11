#pragma once

#include <QStringView>
#include <stdexcept>
#include <utility>
#include <vector>

namespace filter {

// How the automaton compares letters, the patterns and the text folded alike.
enum class CaseFolding {
    Exact,         // code points as they are
    Simple,        // Unicode simple case folding, as QString's case-insensitive comparison
    RegexCaseless, // coarser: every pair of letters that a case-insensitive regular expression
                   // takes for one another folds to the same code point
};

// Folds one code point as the mode says.
char32_t foldCase(char32_t c, CaseFolding folding);

// Finds every occurrence of a set of patterns in a text in one pass (Aho-Corasick). Add the
// patterns, build, then search as often as wanted; the searches change nothing.
class AhoCorasick {
public:
    explicit AhoCorasick(CaseFolding folding = CaseFolding::Exact) : m_folding(folding) {}

    // Returns the pattern's number: 0, 1, 2... in the order of adding; a pattern equal to
    // one added before (after folding) gets that one's number. Throws std::invalid_argument
    // for an empty pattern (it would occur everywhere) and std::logic_error after build().
    int addPattern(QStringView pattern);
    // Links the patterns for searching; adding is over.
    void build();

    int patternCount() const { return m_patternCount; }
    bool isEmpty() const { return m_patternCount == 0; }

    // Calls visit(patternNumber, end) for every occurrence, overlapping ones included, in the
    // order of their ends; end is the offset in text just after the occurrence. Throws
    // std::logic_error before build().
    template <typename Visit>
    void forEachMatch(QStringView text, Visit visit) const;

private:
    struct Node {
        std::vector<std::pair<char16_t, int>> edges; // sorted by unit
        int fail = 0;
        int pattern = -1;    // the pattern that ends here
        int outputLink = -1; // the nearest node on the fail chain where a pattern ends
    };

    int child(int node, char16_t unit) const;
    int addChild(int node, char16_t unit);
    int step(int node, char16_t unit) const;
    template <typename Emit>
    void forEachFoldedUnit(QStringView text, Emit emit) const;

    // Most units of a text leave the root at once; its moves on ASCII are looked up here.
    static constexpr char16_t RootTableSize = 0x80;

    CaseFolding m_folding;
    std::vector<Node> m_nodes{Node{}};
    std::vector<int> m_rootAscii;
    int m_patternCount = 0;
    bool m_built = false;
};

template <typename Emit>
void AhoCorasick::forEachFoldedUnit(QStringView text, Emit emit) const
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = text[i].unicode();
        qsizetype next = i + 1;
        if (QChar::isHighSurrogate(c) && next < size && text[next].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[next].unicode());
            ++next;
        }
        const char32_t folded = foldCase(c, m_folding);
        if (QChar::requiresSurrogates(folded)) {
            emit(QChar::highSurrogate(folded), qsizetype(-1));
            emit(QChar::lowSurrogate(folded), next);
        } else {
            emit(char16_t(folded), next);
        }
        i = next;
    }
}

template <typename Visit>
void AhoCorasick::forEachMatch(QStringView text, Visit visit) const
{
    if (!m_built)
        throw std::logic_error("AhoCorasick searched before build()");
    if (m_patternCount == 0)
        return;
    int node = 0;
    forEachFoldedUnit(text, [&](char16_t unit, qsizetype end) {
        node = step(node, unit);
        // A pattern ends only after the last unit of a code point (end >= 0).
        if (end < 0)
            return;
        for (int at = m_nodes[node].pattern >= 0 ? node : m_nodes[node].outputLink; at >= 0;
             at = m_nodes[at].outputLink)
            visit(m_nodes[at].pattern, end);
    });
}

} // namespace filter

#include "filter/AhoCorasick.h"

#include <QChar>
#include <algorithm>
#include <deque>

namespace filter {

char32_t foldCase(char32_t c, CaseFolding folding)
{
    if (folding == CaseFolding::Exact)
        return c;
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (folding == CaseFolding::Simple)
        return QChar::toCaseFolded(c);
    // A case-insensitive regular expression takes a letter for its upper and lower case and
    // for the other members of its case set (K, k and the Kelvin sign; s, S and the long s;
    // the three sigmas...). Going through the upper case, then the lower case, then the
    // folding brings each such set to one code point where simple folding alone would not
    // (the dotted capital I folds to itself, yet its lower case is i).
    return QChar::toCaseFolded(QChar::toLower(QChar::toUpper(c)));
}

int AhoCorasick::child(int node, char16_t unit) const
{
    const auto &edges = m_nodes[size_t(node)].edges;
    const auto found = std::lower_bound(edges.begin(), edges.end(), unit,
                                        [](const auto &edge, char16_t u) { return edge.first < u; });
    return found != edges.end() && found->first == unit ? found->second : -1;
}

int AhoCorasick::addChild(int node, char16_t unit)
{
    const int existing = child(node, unit);
    if (existing >= 0)
        return existing;
    const int created = int(m_nodes.size());
    m_nodes.emplace_back();
    auto &edges = m_nodes[size_t(node)].edges;
    const auto at = std::lower_bound(edges.begin(), edges.end(), unit,
                                     [](const auto &edge, char16_t u) { return edge.first < u; });
    edges.insert(at, {unit, created});
    return created;
}

int AhoCorasick::addPattern(QStringView pattern)
{
    if (m_built)
        throw std::logic_error("AhoCorasick: pattern added after build()");
    if (pattern.isEmpty())
        throw std::invalid_argument("AhoCorasick: an empty pattern occurs everywhere");
    int node = 0;
    forEachFoldedUnit(pattern, [&](char16_t unit, qsizetype) { node = addChild(node, unit); });
    Node &end = m_nodes[size_t(node)];
    if (end.pattern < 0)
        end.pattern = m_patternCount++;
    return end.pattern;
}

void AhoCorasick::build()
{
    // Breadth first, so that every node's fail target is linked before the node.
    std::deque<int> queue;
    for (const auto &[unit, next] : m_nodes[0].edges)
        queue.push_back(next);
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (const auto &[unit, next] : m_nodes[size_t(node)].edges) {
            int fail = m_nodes[size_t(node)].fail;
            while (fail > 0 && child(fail, unit) < 0)
                fail = m_nodes[size_t(fail)].fail;
            const int target = child(fail, unit);
            Node &linked = m_nodes[size_t(next)];
            linked.fail = target >= 0 && target != next ? target : 0;
            const Node &failNode = m_nodes[size_t(linked.fail)];
            linked.outputLink = failNode.pattern >= 0 ? linked.fail : failNode.outputLink;
            queue.push_back(next);
        }
    }
    m_rootAscii.assign(RootTableSize, 0);
    for (const auto &[unit, next] : m_nodes[0].edges)
        if (unit < RootTableSize)
            m_rootAscii[unit] = next;
    m_built = true;
}

int AhoCorasick::step(int node, char16_t unit) const
{
    for (;;) {
        if (node == 0 && unit < RootTableSize)
            return m_rootAscii[unit];
        const int next = child(node, unit);
        if (next >= 0)
            return next;
        if (node == 0)
            return 0;
        node = m_nodes[size_t(node)].fail;
    }
}

} // namespace filter

#include "RegexTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Cache, OneEntryPerPatternAndOptions)
{
    regex::clearCache();
    EXPECT_EQ(regex::MatchAll("a1b2", "\\d", ""), "12");
    EXPECT_EQ(regex::MatchAll("c3", "\\d", ""), "3");
    EXPECT_EQ(regex::cacheSize(), 1);
    // Same letters written differently: the same options, so the same entry.
    EXPECT_EQ(regex::MatchAll("A", "a", "I"), "A");
    EXPECT_EQ(regex::MatchAll("A", "a", "i"), "A");
    EXPECT_EQ(regex::cacheSize(), 2);
    // Options are part of the key: the case-sensitive form must not reuse the entry above.
    EXPECT_EQ(regex::MatchAll("A", "a", ""), "");
    EXPECT_EQ(regex::cacheSize(), 3);
    regex::clearCache();
    EXPECT_EQ(regex::cacheSize(), 0);
    EXPECT_EQ(regex::MatchAll("A", "a", "i"), "A");
}

TEST(Cache, StaysBounded)
{
    regex::clearCache();
    for (int i = 0; i < 5000; ++i)
        regex::Pattern::cached(QStringLiteral("n%1").arg(i), regex::Options{});
    EXPECT_GT(regex::cacheSize(), 0);
    EXPECT_LE(regex::cacheSize(), 4096);
    EXPECT_EQ(regex::MatchAll("n4999 n1", "n4999", ""), "n4999");
}

// Text "id0=0 id1=1 ... id49=49 ": each id's pattern has exactly one known match.
constexpr int PatternCount = 50;

QString idText()
{
    QString text;
    for (int id = 0; id < PatternCount; ++id)
        text += QStringLiteral("id%1=%1 ").arg(id);
    return text;
}

TEST(Cache, SeveralThreadsAtOnce)
{
    constexpr int ThreadCount = 6;
    constexpr int LookupsPerThread = 2000;
    regex::clearCache();
    const QString text = idText();
    std::atomic<int> wrong{0};
    std::atomic<bool> matching{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < LookupsPerThread; ++i) {
                const int id = (t * 7 + i) % PatternCount;
                const QString modifiers = i % 2 ? QStringLiteral("mgi-r-s") : QString();
                const QString expected = QStringLiteral("ID%1=%1").arg(id);
                const QString pattern = QStringLiteral("\\bID%1=\\d+").arg(id);
                const QString found = regex::MatchAll(text, pattern, modifiers);
                if (found != (i % 2 ? expected.toLower() : QString()))
                    ++wrong;
            }
        });
    }
    // Emptying the cache while the others look up must not disturb them.
    std::thread clearer([&] {
        while (matching)
            regex::clearCache();
    });
    for (std::thread &thread : threads)
        thread.join();
    matching = false;
    clearer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(regex::cacheSize(), 2 * PatternCount);
}

} // namespace

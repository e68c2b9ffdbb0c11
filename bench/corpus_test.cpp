// The header corpus must stay as varied as the benchmark claims: the kinds of headers a
// mailbox really gets, in lines that end with CR LF, in the sizes real headers have.
#include "bench/HeaderCorpus.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Sizes are QString lengths, that is UTF-16 code units, not bytes.
constexpr int CorpusSizeMin = 200;
constexpr qsizetype HeaderCharsMin = 250;
constexpr qsizetype HeaderCharsMax = 4500;

const QStringList &corpus()
{
    // Built once on first use and shared by every test here.
    static const QStringList headers = bench::headerCorpus();
    return headers;
}

bool hasLine(const QString &header, const QString &pattern)
{
    // MultilineOption lets ^ match after each line break, so "^Subject:" finds the field on any
    // line of the header, not only the first.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption)
        .match(header)
        .hasMatch();
}

// A named property with its test on raw header text and the least number of corpus headers that
// must have it.
struct Trait {
    const char *name;
    std::function<bool(const QString &)> holds;
    int headersMin; // at least this many corpus headers show it
};

const QList<Trait> &traits()
{
    // The patterns run on raw text: a folded subject is a Subject line followed by CR LF and
    // whitespace, the uppercase test allows only Latin or Cyrillic capitals, digits and spaces,
    // and the Received counts look for "Received: " anywhere in the header, not only at line
    // starts.
    static const QList<Trait> list{
        {"NoSubject", [](const QString &h) { return !hasLine(h, "^Subject:"); }, 5},
        {"EmptySubject", [](const QString &h) { return hasLine(h, "^Subject: \\r\\n"); }, 5},
        {"FoldedSubject", [](const QString &h) { return hasLine(h, "^Subject:.*\\r\\n\\s"); }, 10},
        {"UppercaseSubject",
         [](const QString &h) { return hasLine(h, "^Subject: [A-ZА-Я\\d ]+\\r\\n"); }, 5},
        {"EncodedWord", [](const QString &h) { return h.contains("=?UTF-8?B?"); }, 10},
        {"Latin1EncodedWord", [](const QString &h) { return h.contains("=?ISO-8859-1?Q?"); }, 5},
        {"CyrillicSubject", [](const QString &h) { return hasLine(h, "^Subject: .*[а-яА-Я]"); },
         10},
        {"GermanSubject", [](const QString &h) { return hasLine(h, "^Subject: .*[äöüßÜ]"); }, 5},
        {"QuotedDisplayName", [](const QString &h) { return hasLine(h, "^From: \""); }, 10},
        {"CyrillicDisplayName", [](const QString &h) { return hasLine(h, "^From: [а-яА-Я]"); }, 5},
        {"OneReceivedHop", [](const QString &h) { return h.count("Received: ") == 1; }, 10},
        {"SixReceivedHops", [](const QString &h) { return h.count("Received: ") == 6; }, 3},
        {"CcList", [](const QString &h) { return hasLine(h, "^Cc: .*,"); }, 5},
        {"NoMessageId", [](const QString &h) { return !hasLine(h, "^Message-ID:"); }, 10},
        {"ReplyTo", [](const QString &h) { return hasLine(h, "^Reply-To:"); }, 10},
        {"XSieve", [](const QString &h) { return hasLine(h, "^X-Sieve:"); }, 10},
        {"XMailer", [](const QString &h) { return hasLine(h, "^X-Mailer:"); }, 50},
    };
    return list;
}

TEST(HeaderCorpus, IsLargeAndTheSameOnEveryBuild)
{
    EXPECT_GE(corpus().size(), CorpusSizeMin);
    // A second call must yield a list equal to the cached one, so the builder gives the same
    // corpus on each call.
    EXPECT_EQ(bench::headerCorpus(), corpus());
}

TEST(HeaderCorpus, EveryHeaderIsWellFormedAndOfRealisticSize)
{
    for (qsizetype i = 0; i < corpus().size(); ++i) {
        const QString &header = corpus().at(i);
        EXPECT_GE(header.size(), HeaderCharsMin) << "header " << i;
        EXPECT_LE(header.size(), HeaderCharsMax) << "header " << i;
        EXPECT_TRUE(header.endsWith("\r\n")) << "header " << i;
        // Every LF must belong to a CR LF: for "a\r\nb\n" the counts are 2 and 1, so the bare LF
        // shows.
        EXPECT_EQ(header.count('\n'), header.count("\r\n")) << "bare line feed in header " << i;
        EXPECT_TRUE(hasLine(header, "^From: ")) << "header " << i;
    }
}

class CorpusTraitTest : public ::testing::TestWithParam<Trait> {};

TEST_P(CorpusTraitTest, EnoughHeadersShowIt)
{
    const Trait &trait = GetParam();
    // The predicate runs once per header, and the count is compared with that trait's minimum.
    const auto count = std::count_if(corpus().begin(), corpus().end(), trait.holds);
    EXPECT_GE(count, trait.headersMin);
}

// Each instance is named after its trait, e.g.
// HeaderCorpus/CorpusTraitTest.EnoughHeadersShowIt/XMailer, so a failure names the missing
// property.
INSTANTIATE_TEST_SUITE_P(HeaderCorpus, CorpusTraitTest, ::testing::ValuesIn(traits()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// The benchmark compares two classifiers that must agree, on a corpus and rule sets that
// must stay realistic: a fair share of headers caught, the rest walking every expression.
#include "bench/CorpusRun.h"
#include "bench/FilterWorkload.h"
#include "bench/HeaderCorpus.h"

#include <gtest/gtest.h>

namespace {

constexpr double CaughtShareMin = 0.20;
constexpr double CaughtShareMax = 0.60;
constexpr int ShownDisagreementsMax = 5;
// The literal classifier needs some seconds per header at 10,000 expressions; up to 1000
// it checks the whole corpus, above that every so many headers (bench_filter checks all).
constexpr int WholeCorpusUpTo = 1000;
constexpr int LargeSetHeaderStep = 8;

class AgreementTest : public ::testing::TestWithParam<int> {
protected:
    static const QStringList &corpus()
    {
        static const QStringList headers = bench::headerCorpus();
        return headers;
    }

    static QStringList everyNth(const QStringList &headers, int step)
    {
        QStringList picked;
        for (qsizetype i = 0; i < headers.size(); i += step)
            picked << headers.at(i);
        return picked;
    }
};

TEST_P(AgreementTest, EveryHeaderGetsTheSameVerdictFromBoth)
{
    bench::FilterWorkload workload(GetParam());
    filter::TFilter cached(workload.tables());
    const bench::LiteralClassifier literal(workload.tables());

    const QStringList checked = GetParam() <= WholeCorpusUpTo
        ? corpus() : everyNth(corpus(), LargeSetHeaderStep);
    const QList<bench::Classification> fromCached = bench::classifyAll(cached, checked);
    const QList<bench::Classification> fromLiteral
        = bench::classifyAllConcurrently(literal, checked);

    const QList<bench::Disagreement> found = bench::disagreements(fromCached, fromLiteral);
    for (int i = 0; i < found.size() && i < ShownDisagreementsMax; ++i) {
        const bench::Disagreement &d = found.at(i);
        ADD_FAILURE() << "header " << d.header
                      << "\n  cached:  " << qPrintable(bench::describe(d.cached))
                      << "\n  literal: " << qPrintable(bench::describe(d.literal)) << "\n"
                      << qPrintable(checked.at(d.header));
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " of " << checked.size() << " headers differ";

    const double share = bench::caughtShare(bench::classifyAll(cached, corpus()));
    EXPECT_GE(share, CaughtShareMin);
    EXPECT_LE(share, CaughtShareMax);
}

INSTANTIATE_TEST_SUITE_P(RuleSets, AgreementTest, ::testing::Values(10, 100, 1000, 10000),
                         [](const auto &info) {
                             return "Expressions" + std::to_string(info.param);
                         });

} // namespace

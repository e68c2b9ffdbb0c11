// Header classification throughput: the cached filter engine against the literal form that
// compiles every regular expression at each use, over a corpus of realistic headers and
// rule sets of 10, 100, 1000 and 10,000 expressions. Both must agree on every header first.
#include "bench/CorpusRun.h"
#include "bench/FilterWorkload.h"
#include "bench/HeaderCorpus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Each count gets its own workload and its own pair of engines, and is checked before its runs are
// registered.
constexpr int ExpressionCounts[] = {10, 100, 1000, 10000};
// cached headers per second over literal headers per second must reach 20.
constexpr double CachedOverLiteralTarget = 20;   // at 100 expressions
// headers per second at 100 expressions over those at 1000 must stay at or below 10.
constexpr double CostGrowthTarget = 10;          // cached, 1000 expressions over 100
constexpr double LargeSetGrowthTarget = 3;       // cached, 10,000 expressions over 10

// Both engines are built from workload->tables(); members are destroyed in reverse order (literal,
// cached, then workload), so the tables outlive both engines.
struct SizeSetup {
    int expressionCount = 0;
    std::unique_ptr<bench::FilterWorkload> workload;
    std::unique_ptr<filter::TFilter> cached;
    std::unique_ptr<bench::LiteralClassifier> literal;
};

// For example, runName("cached", 100) gives "cached/100", the name the reporter's rates are looked
// up under.
std::string runName(const char *engine, int expressionCount)
{
    return std::string(engine) + '/' + std::to_string(expressionCount);
}

// Mean number of expressions tested per header: up to and including the hit, or all.
double meanTested(const bench::LiteralClassifier &literal,
                  const QList<bench::Classification> &results)
{
    // Each expression id maps to its 1-based place in the literal engine's test order; a hit on
    // the third expression counts 3, and a miss counts the whole list.
    const QList<int> order = literal.expressionOrder();
    QHash<int, int> position;
    for (int i = 0; i < order.size(); ++i)
        position.insert(order.at(i), i + 1);
    double total = 0;
    for (const bench::Classification &result : results)
        total += result.exprId >= 0 ? position.value(result.exprId) : order.size();
    // An empty result list gives 0 instead of dividing by zero.
    return results.isEmpty() ? 0 : total / double(results.size());
}

void printDisagreements(const QList<bench::Disagreement> &found, const QStringList &corpus)
{
    // Only the first five disagreements are printed, each with its full header.
    constexpr int ShownMax = 5;
    for (int i = 0; i < found.size() && i < ShownMax; ++i) {
        const bench::Disagreement &d = found.at(i);
        std::fprintf(stderr, "header %d:\n  cached:  %s\n  literal: %s\n%s\n", d.header,
                     qPrintable(bench::describe(d.cached)), qPrintable(bench::describe(d.literal)),
                     qPrintable(corpus.at(d.header)));
    }
}

// Classifies the corpus with both engines; false (after saying why) when they differ.
bool verifyAgreement(SizeSetup &setup, const QStringList &corpus)
{
    std::fprintf(stderr, "checking agreement at %d expressions...\n", setup.expressionCount);
    const QList<bench::Classification> cached = bench::classifyAll(*setup.cached, corpus);
    const QList<bench::Classification> literal
        = bench::classifyAllConcurrently(*setup.literal, corpus);
    const QList<bench::Disagreement> found = bench::disagreements(cached, literal);
    if (!found.isEmpty()) {
        std::fprintf(stderr,
                     "ABORTED: the cached engine and the literal algorithm disagree on %lld of "
                     "%lld headers at %d expressions\n",
                     qlonglong(found.size()), qlonglong(corpus.size()), setup.expressionCount);
        printDisagreements(found, corpus);
        return false;
    }
    // The test order comes from the literal engine but the hits from the cached results, which
    // works only because the two agree at this point; caughtShare is a fraction, hence the times
    // 100.
    std::printf("%5d expressions: both agree on %lld headers; %.0f%% caught; %.1f expressions "
                "tested per header on average\n",
                setup.expressionCount, qlonglong(corpus.size()), 100 * bench::caughtShare(cached),
                meanTested(*setup.literal, cached));
    return true;
}

void registerRuns(SizeSetup &setup, const QStringList &corpus)
{
    // The lambdas keep raw pointers and a reference to the corpus; setups and the corpus live in
    // main until the benchmarks have run.
    filter::TFilter *cached = setup.cached.get();
    const bench::LiteralClassifier *literal = setup.literal.get();
    benchmark::RegisterBenchmark(runName("cached", setup.expressionCount).c_str(),
                                 [cached, &corpus](benchmark::State &state) {
                                     for (auto _ : state) {
                                         for (const QString &header : corpus)
                                             benchmark::DoNotOptimize(
                                                 cached->ClassifyHeader(header));
                                     }
                                     // Items are iterations times headers, so items_per_second is
                                     // headers per second, the figure the summary reads.
                                     state.SetItemsProcessed(state.iterations() * corpus.size());
                                 })
        ->Unit(benchmark::kMillisecond);
    // What a table change costs before the next classification: every program rebuilds the
    // caches and the prefilter then, and the desktop's receive run does at each start.
    benchmark::RegisterBenchmark(runName("rebuild", setup.expressionCount).c_str(),
                                 [cached](benchmark::State &state) {
                                     for (auto _ : state) {
                                         // Each iteration marks the cache stale and then refreshes
                                         // it, so the pair is timed; no items are counted, so
                                         // these runs give no rate to the summary.
                                         cached->setCacheStale();
                                         cached->RefreshCache();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(runName("literal", setup.expressionCount).c_str(),
                                 [literal, &corpus](benchmark::State &state) {
                                     for (auto _ : state) {
                                         for (const QString &header : corpus) {
                                             const bench::Classification result
                                                 = literal->classify(header);
                                             benchmark::DoNotOptimize(result);
                                         }
                                     }
                                     state.SetItemsProcessed(state.iterations() * corpus.size());
                                 })
        ->Unit(benchmark::kMillisecond);
}

// The console output, plus the headers-per-second figure of every run for the summary.
// Without colours: the output is mostly kept in files and logs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("items_per_second");
            // Only plain iteration runs without errors that carry the counter are kept; aggregate
            // rows and the rebuild runs are skipped.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred
                && rate != run.counters.end())
                m_rates[run.benchmark_name()] = rate->second.value;
        }
        // The runs still go to the console, so the table output is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when that run was filtered out.
    double rate(const char *engine, int expressionCount) const
    {
        const auto found = m_rates.find(runName(engine, expressionCount));
        return found == m_rates.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_rates;
};

void printSummary(const SummaryReporter &reporter)
{
    std::printf("\nheaders per second\nexpressions      cached     literal  cached/literal\n");
    for (const int count : ExpressionCounts) {
        const double cached = reporter.rate("cached", count);
        const double literal = reporter.rate("literal", count);
        // A size whose runs were all filtered out gets no summary row.
        if (cached <= 0 && literal <= 0)
            continue;
        std::printf("%11d %11.1f %11.1f %14.1fx\n", count, cached, literal,
                    literal > 0 ? cached / literal : 0.0);
    }
    const double cached100 = reporter.rate("cached", 100);
    const double literal100 = reporter.rate("literal", 100);
    const double cached1000 = reporter.rate("cached", 1000);
    if (cached100 > 0 && literal100 > 0) {
        const double ratio = cached100 / literal100;
        std::printf("cached vs literal at 100 expressions: %.1fx (target >= %.0fx): %s\n", ratio,
                    CachedOverLiteralTarget, ratio >= CachedOverLiteralTarget ? "met" : "MISSED");
    }
    if (cached100 > 0 && cached1000 > 0) {
        // Rates are per second, so this ratio is how many times more each header costs at 1000:
        // 50,000 against 10,000 headers/s gives 5.0x, which meets the target.
        const double growth = cached100 / cached1000;
        std::printf("cached cost at 1000 vs 100 expressions: %.1fx (target <= %.0fx): %s\n", growth,
                    CostGrowthTarget, growth <= CostGrowthTarget ? "met" : "MISSED");
    }
    const double cached10 = reporter.rate("cached", 10);
    const double cached10000 = reporter.rate("cached", 10000);
    if (cached10 > 0 && cached10000 > 0) {
        // The same reading, 10,000 expressions against 10; a verdict of FAIL here does not change
        // the exit code, which stays 0.
        const double growth = cached10 / cached10000;
        std::printf("cached cost at 10000 vs 10 expressions: %.2fx (target <= %.0fx): %s\n", growth,
                    LargeSetGrowthTarget, growth <= LargeSetGrowthTarget ? "PASS" : "FAIL");
    }
}

void printCorpusFacts(const QStringList &corpus)
{
    // smallest starts at the first header's size so qMin can only lower it; an empty corpus prints
    // zeros throughout.
    qsizetype smallest = corpus.isEmpty() ? 0 : corpus.first().size();
    qsizetype largest = 0;
    qsizetype total = 0;
    for (const QString &header : corpus) {
        smallest = qMin(smallest, header.size());
        largest = qMax(largest, header.size());
        total += header.size();
    }
    std::printf("corpus: %lld headers, %lld to %lld characters, %lld on average\n",
                qlonglong(corpus.size()), qlonglong(smallest), qlonglong(largest),
                qlonglong(corpus.isEmpty() ? 0 : total / corpus.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; anything left over is reported and the program
    // exits with 2.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    const QStringList corpus = bench::headerCorpus();
    printCorpusFacts(corpus);
    // Every size is built and verified before any benchmark runs, and setups lives to the end of
    // main, keeping alive the engines the registered runs point at.
    std::vector<SizeSetup> setups(std::size(ExpressionCounts));
    try {
        for (size_t i = 0; i < setups.size(); ++i) {
            SizeSetup &setup = setups[i];
            setup.expressionCount = ExpressionCounts[i];
            setup.workload = std::make_unique<bench::FilterWorkload>(setup.expressionCount);
            setup.cached = std::make_unique<filter::TFilter>(setup.workload->tables());
            setup.literal = std::make_unique<bench::LiteralClassifier>(setup.workload->tables());
            // A disagreement at any size ends the program with 1 before any timing is done.
            if (!verifyAgreement(setup, corpus))
                return 1;
            registerRuns(setup, corpus);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ABORTED: %s\n", error.what());
        return 1;
    }

    SummaryReporter reporter;
    // The reporter collects the rates while the runs go on, so the summary can only be printed
    // after they are all done.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}

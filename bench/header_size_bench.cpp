// Classification cost against the size of one header, from 16 KiB to 1 MiB (the largest
// header a server may send): a header of many short field lines (Received, To, Cc: every
// one a match of a Fields row, the case where every match used to check the whole rest of
// the text again, so that cost grew with the square of the size) and one with
// a Subject folded over most of it (every Subject rule reads a field of that size). The
// cost per KiB must stay about the same at every size.
#include "bench/CorpusRun.h"
#include "bench/FilterWorkload.h"
#include "bench/HeaderCorpus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int ExpressionCount = 100;
constexpr int HeaderKiBs[] = {16, 64, 256, 1024};
constexpr qsizetype CharsPerKiB = 1024;
constexpr double PerKiBGrowthTarget = 2; // cost per KiB at 1 MiB over the cost at 16 KiB

enum class Shape { ShortLines, FoldedSubject };

const QString ShortFieldLines[] = {QStringLiteral("Received: by a\r\n"), QStringLiteral("To: b@c.d\r\n"),
                                   QStringLiteral("Cc: e@f.g\r\n")};

const char *shapeName(Shape shape)
{
    return shape == Shape::ShortLines ? "lines" : "folded";
}

std::string runName(Shape shape, int kib)
{
    return std::string(shapeName(shape)) + '/' + std::to_string(kib);
}

// A corpus header that no category catches, so that every expression is walked.
QString uncaughtHeader(filter::TFilter &filter)
{
    for (const QString &header : bench::headerCorpus())
        if (filter.ClassifyHeader(header) < 0)
            return header;
    return bench::headerCorpus().first();
}

// The header grown to kib KiB: short lines before it, or a Subject folded over the rest.
QString grownHeader(const QString &header, Shape shape, int kib)
{
    const qsizetype size = kib * CharsPerKiB;
    QString grown;
    grown.reserve(size + 64);
    if (shape == Shape::FoldedSubject)
        grown += QStringLiteral("Subject: notes");
    int line = 0;
    while (grown.size() + header.size() < size) {
        if (shape == Shape::ShortLines)
            grown += ShortFieldLines[line++ % std::size(ShortFieldLines)];
        else
            grown += QStringLiteral("\r\n lorem ipsum dolor");
    }
    if (shape == Shape::FoldedSubject)
        grown += QStringLiteral("\r\n");
    return grown + header;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3; // ms to s
        ConsoleReporter::ReportRuns(runs);
    }

    // Microseconds per KiB of header; 0 when that run was filtered out.
    double microsPerKiB(Shape shape, int kib) const
    {
        const auto found = m_seconds.find(runName(shape, kib));
        return found == m_seconds.end() ? 0 : found->second * 1e6 / kib;
    }

private:
    std::map<std::string, double> m_seconds;
};

void printSummary(const SummaryReporter &reporter)
{
    std::printf("\nmicroseconds per KiB of header (%d expressions)\nshape   ", ExpressionCount);
    for (const int kib : HeaderKiBs)
        std::printf("%9d KiB", kib);
    std::printf("   1 MiB/16 KiB\n");
    for (const Shape shape : {Shape::ShortLines, Shape::FoldedSubject}) {
        std::printf("%-8s", shapeName(shape));
        for (const int kib : HeaderKiBs)
            std::printf("%13.2f", reporter.microsPerKiB(shape, kib));
        const double small = reporter.microsPerKiB(shape, HeaderKiBs[0]);
        const double large = reporter.microsPerKiB(shape, HeaderKiBs[std::size(HeaderKiBs) - 1]);
        if (small > 0 && large > 0)
            std::printf("%14.2fx (target <= %.0fx): %s", large / small, PerKiBGrowthTarget,
                        large / small <= PerKiBGrowthTarget ? "PASS" : "FAIL");
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    bench::FilterWorkload workload(ExpressionCount);
    filter::TFilter filter(workload.tables());
    const QString base = uncaughtHeader(filter);
    std::map<std::string, QString> headers;
    for (const Shape shape : {Shape::ShortLines, Shape::FoldedSubject}) {
        for (const int kib : HeaderKiBs) {
            const std::string name = runName(shape, kib);
            const QString &header = headers[name] = grownHeader(base, shape, kib);
            const bench::Classification verdict = bench::classifyCached(filter, header);
            if (filter.WorkLimitReached()) {
                std::fprintf(stderr, "ABORTED: %s: %s\n", name.c_str(), qPrintable(filter.WorkLimitNotice()));
                return 1;
            }
            std::printf("%-12s %8lld characters: %s\n", name.c_str(), qlonglong(header.size()),
                        qPrintable(bench::describe(verdict)));
            benchmark::RegisterBenchmark(name.c_str(), [&filter, &header](benchmark::State &state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(filter.ClassifyHeader(header));
                state.SetBytesProcessed(state.iterations() * header.size() * qsizetype(sizeof(QChar)));
            })->Unit(benchmark::kMillisecond);
        }
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}

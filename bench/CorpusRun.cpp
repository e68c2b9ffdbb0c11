/*
 * Runs a header corpus through either the cached filter or the literal classifier and compares
 * what they said. Each classify function returns one Classification per header in corpus order, so
 * results from different classifiers line up by index for disagreements. describe renders one
 * result as text, and caughtShare gives the fraction that hit an expression.
 */
#include "bench/CorpusRun.h"

#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <exception>

namespace bench {

Classification classifyCached(filter::TFilter &filter, const QString &header)
{
    // The filter keeps its verdict in its own state, and the four accessors are read right after
    // ClassifyHeader, so the same filter must not classify another header in between.
    filter.ClassifyHeader(header);
    return {filter.ActionId(), filter.CategoryId(), filter.ExprId(), filter.Reason()};
}

QList<Classification> classifyAll(filter::TFilter &filter, const QStringList &corpus)
{
    QList<Classification> results;
    results.reserve(corpus.size());
    for (const QString &header : corpus)
        results << classifyCached(filter, header);
    return results;
}

QList<Classification> classifyAll(const LiteralClassifier &literal, const QStringList &corpus)
{
    QList<Classification> results;
    results.reserve(corpus.size());
    for (const QString &header : corpus)
        results << literal.classify(header);
    return results;
}

QList<Classification> classifyAllConcurrently(const LiteralClassifier &literal,
                                              const QStringList &corpus)
{
    try {
        // blockingMapped returns the results in corpus order, the same order classifyAll gives,
        // even though headers are classified on several threads.
        return QtConcurrent::blockingMapped<QList<Classification>>(
            corpus, [&literal](const QString &header) { return literal.classify(header); });
    } catch (const QUnhandledException &wrapped) {
        // Hand on the classifier's own error, not Qt's wrapper of it.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

QList<Disagreement> disagreements(const QList<Classification> &cached,
                                  const QList<Classification> &literal)
{
    QList<Disagreement> out;
    // Lists of unequal length are walked to the end of the longer one, and value(i) supplies a
    // default Classification past the shorter end. For example, 3 cached against 2 literal results
    // compares entry 2 with a default.
    const qsizetype count = qMax(cached.size(), literal.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Classification c = cached.value(i);
        const Classification l = literal.value(i);
        if (!(c == l))
            out << Disagreement{int(i), c, l};
    }
    return out;
}

QString describe(const Classification &result)
{
    return QStringLiteral("action %1, category %2, expression %3, reason [%4]")
        .arg(QString::number(result.actionId), QString::number(result.categoryId),
             QString::number(result.exprId), result.reason);
}

double caughtShare(const QList<Classification> &results)
{
    if (results.isEmpty())
        return 0;
    // A hit is any exprId of 0 or more; exprIds 4, -1, 0 and 7 give 3 / 4 = 0.75.
    const auto caught = std::count_if(results.begin(), results.end(),
                                      [](const Classification &r) { return r.exprId >= 0; });
    return double(caught) / double(results.size());
}

} // namespace bench

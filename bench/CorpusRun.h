#pragma once

#include "bench/LiteralClassifier.h"
#include "filter/Filter.h"

#include <QList>
#include <QString>
#include <QStringList>

// Classifying a whole corpus with either classifier, and comparing what they said.
namespace bench {

Classification classifyCached(filter::TFilter &filter, const QString &header);
QList<Classification> classifyAll(filter::TFilter &filter, const QStringList &corpus);
QList<Classification> classifyAll(const LiteralClassifier &literal, const QStringList &corpus);
// The same on every core: the literal form is slow enough at 1000 expressions that checking
// a corpus one header at a time keeps a test waiting for long.
QList<Classification> classifyAllConcurrently(const LiteralClassifier &literal,
                                              const QStringList &corpus);

struct Disagreement {
    int header; // position in the corpus
    Classification cached;
    Classification literal;
};
QList<Disagreement> disagreements(const QList<Classification> &cached,
                                  const QList<Classification> &literal);

QString describe(const Classification &result);
// Share of results with a hit, 0 to 1.
double caughtShare(const QList<Classification> &results);

} // namespace bench

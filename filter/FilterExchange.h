#pragma once

#include "filter/Filter.h"

#include <QString>
#include <stdexcept>

// The filter exchange file: the line "Sorvex filters", then one line per expression with
// five fields separated by BEL: category name, Fields, rule id, case match ("-1"/"0") and
// content. An empty content is written as an empty fifth field followed by one more BEL,
// so that the line still has five fields for a reader that drops an empty last field.
namespace filter {

inline const QString ExchangeHeader = QStringLiteral("Sorvex filters");

struct ExchangeLine {
    QString category;
    QString fields;
    int idRule = 0;
    bool caseMatch = false;
    QString content;
};

// A line of the exchange file that cannot be read, or a file that cannot be opened or
// written. lineNumber() counts from 1 (the header line); 0 for file errors.
class ExchangeError : public std::runtime_error {
public:
    ExchangeError(int lineNumber, const QString &message);
    int lineNumber() const { return m_lineNumber; }

private:
    int m_lineNumber;
};

QString formatExchangeLine(const ExchangeLine &line);
// Throws ExchangeError with lineNumber for fewer than five fields, a rule id that is not an
// integer or a case value that is not a Boolean.
ExchangeLine parseExchangeLine(const QString &text, int lineNumber);

struct ImportResult {
    bool headerMatched = false;
    int categoriesAdded = 0;
    int expressionsAdded = 0;
};

// Writes every category's expressions, categories in table order. Throws ExchangeError
// when the file cannot be written.
void ExportFilters(TFilter &filter, const QString &path);

// Adds the file's expressions to the tables; a category is found by its exact name or
// appended with action "kill". A wrong header imports nothing. A bad line stops the import
// with ExchangeError naming its line; what was imported before it stays. The expression
// cache is marked stale in every case. When `dryRun` is true the file is only read and
// checked: nothing is changed.
ImportResult ImportFilters(TFilter &filter, const QString &path, bool dryRun = false);

} // namespace filter

// Lines of the filter exchange file: a line either reads into its five fields or is refused
// with its line number, and a line read and written again reads the same.
#include "filter/FilterExchange.h"
#include "fuzz/FuzzInput.h"

namespace {

bool sameLine(const filter::ExchangeLine &a, const filter::ExchangeLine &b)
{
    return a.category == b.category && a.fields == b.fields && a.idRule == b.idRule && a.caseMatch == b.caseMatch
           && a.content == b.content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    int number = 1;
    while (!input.rest().isEmpty()) {
        const QString text = QString::fromUtf8(input.takeLine());
        ++number;
        try {
            const filter::ExchangeLine line = filter::parseExchangeLine(text, number);
            const QString written = filter::formatExchangeLine(line);
            if (line.category.contains(QChar(7)) || line.fields.contains(QChar(7)) || line.content.contains(QChar(7)))
                continue; // a field that holds the separator cannot be written back as one
            fuzzing::check(sameLine(filter::parseExchangeLine(written, number), line),
                           "a line written back reads differently");
        } catch (const filter::ExchangeError &error) {
            fuzzing::check(error.lineNumber() == number, "an error names the wrong line");
        }
    }
    return 0;
}

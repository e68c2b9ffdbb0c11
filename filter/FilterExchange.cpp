/*
 * Writes the category and expression tables to a BEL-separated text exchange file and reads such
 * files back into them. ExportFilters pairs each category row with its expression rows and formats
 * each pair as an ExchangeLine. ImportFilters reads the whole file, checks the header line and
 * parses every later line, then finds or appends its category before appending the expression.
 * Failures are thrown as ExchangeError, with the file line for a bad line and 0 for a file that
 * cannot be read or written.
 */
#include "filter/FilterExchange.h"

#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"
#include "platform/text/TextLines.h"

#include <QSet>

namespace filter {

namespace {

const QChar Bel(0x07);
const QString CrLf = QStringLiteral("\r\n");

// Marks the cache stale however the import ends.
struct StaleOnExit {
    TFilter &filter;
    ~StaleOnExit() { filter.setCacheStale(); }
};

// Accepts "True" or "False" in any letter case, and otherwise any integer, where nonzero means
// true: "-1" gives true and "0" gives false. Text that is neither sets *ok to false and returns
// false.
bool parseBoolean(const QString &text, bool *ok)
{
    *ok = true;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const int number = text.toInt(ok);
    return *ok && number != 0;
}

// An exchange file holds a filter's categories and expressions, a few KiB to some MiB for
// the largest filters shared; 64 MiB is far beyond them.
constexpr qint64 MaxExchangeFileBytes = qint64(64) * 1024 * 1024;

QStringList readLines(const QString &path)
{
    const os::WholeFile file = os::readWholeFile(path, MaxExchangeFileBytes, os::Links::Follow);
    if (file.status == os::WholeFile::Status::Missing)
        throw ExchangeError(0, QStringLiteral("cannot open %1: it does not exist").arg(path));
    if (!file.read())
        throw ExchangeError(0, QStringLiteral("cannot open %1").arg(file.error(path)));
    QString text = QString::fromUtf8(file.bytes);
    // A leading byte-order mark is dropped so the first line can equal the header exactly.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text::lines(text);
}

QString cutToField(const table::Table &table, const QString &field, const QString &value)
{
    const int size = table.fields().at(table.field(field)).size;
    return size > 0 ? value.left(size) : value;
}

} // namespace

ExchangeError::ExchangeError(int lineNumber, const QString &message)
    : std::runtime_error((lineNumber > 0 ? QStringLiteral("line %1: %2").arg(lineNumber).arg(message) : message)
                             .toStdString()),
      m_lineNumber(lineNumber)
{
}

QString formatExchangeLine(const ExchangeLine &line)
{
    QString text = line.category + Bel + line.fields + Bel + QString::number(line.idRule) + Bel
                   + (line.caseMatch ? QStringLiteral("-1") : QStringLiteral("0")) + Bel + line.content;
    if (line.content.isEmpty())
        text += Bel;
    return text;
}

ExchangeLine parseExchangeLine(const QString &text, int lineNumber)
{
    QStringList parts = text.split(Bel);
    // Only a sixth or later part that is empty is dropped. "A\aF\a1\a0\a\a" splits into six parts,
    // loses the last one and keeps an empty content. A five-part line that ends in BEL keeps its
    // empty fifth part. Parts after the fifth are not read.
    if (parts.size() > 5 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.size() < 5)
        throw ExchangeError(lineNumber, QStringLiteral("fewer than five fields"));
    ExchangeLine line;
    line.category = parts[0];
    line.fields = parts[1];
    bool ok = false;
    line.idRule = parts[2].toInt(&ok);
    if (!ok)
        throw ExchangeError(lineNumber, QStringLiteral("rule id \"%1\" is not an integer").arg(parts[2]));
    line.caseMatch = parseBoolean(parts[3], &ok);
    if (!ok)
        throw ExchangeError(lineNumber, QStringLiteral("case value \"%1\" is not a Boolean").arg(parts[3]));
    line.content = parts[4];
    return line;
}

void ExportFilters(TFilter &filter, const QString &path)
{
    const table::Table &category = filter.tables().category;
    const table::Table &expr = filter.tables().expr;
    QString text = ExchangeHeader + CrLf;
    // Categories are walked in table order, and each one scans every expression row, comparing
    // idFilter with the category id as text. An expression whose idFilter names no category is
    // never written.
    for (int catRow = 0; catRow < category.rowCount(); ++catRow) {
        const QString id = category.text(catRow, QStringLiteral("id"));
        for (int row = 0; row < expr.rowCount(); ++row) {
            if (expr.text(row, QStringLiteral("idFilter")) != id)
                continue;
            ExchangeLine line{category.text(catRow, QStringLiteral("NameCategory")),
                              expr.text(row, QStringLiteral("Fields")),
                              int(expr.integer(row, QStringLiteral("idRule"))),
                              expr.boolean(row, QStringLiteral("CaseMatch")),
                              expr.text(row, QStringLiteral("Content"))};
            text += formatExchangeLine(line) + CrLf;
        }
    }
    QString error;
    if (!os::writeFileDurably(path, text.toUtf8(), &error))
        throw ExchangeError(0, QStringLiteral("cannot write %1: %2").arg(path, error));
}

ImportResult ImportFilters(TFilter &filter, const QString &path, bool dryRun)
{
    StaleOnExit stale{filter};
    const QStringList lines = readLines(path);
    ImportResult result;
    // A wrong or missing header returns at once with headerMatched false and zero counts, and no
    // table is touched.
    if (lines.value(0) != ExchangeHeader) // an empty file has no first line
        return result;
    result.headerMatched = true;

    FilterTables &tables = filter.tables();
    table::Table &category = tables.category;
    table::Table &expr = tables.expr;
    QSet<QString> plannedCategories; // names a dry run would append
    for (int i = 1; i < lines.size(); ++i) {
        const ExchangeLine line = parseExchangeLine(lines[i], i + 1);
        // The name is cut to the NameCategory field size before the lookup. The cut name is also
        // what gets appended below, so a name longer than the field finds the category an earlier
        // import made from it.
        const QString name = cutToField(category, QStringLiteral("NameCategory"), line.category);
        int catRow = category.findRow(QStringLiteral("NameCategory"), name);
        // A dry run counts a would-be-new category once, however many lines name it, and counts
        // each of those lines as one expression. The tables are left untouched.
        if (catRow < 0 && dryRun) {
            if (!plannedCategories.contains(name)) {
                plannedCategories.insert(name);
                ++result.categoriesAdded;
            }
            ++result.expressionsAdded;
            continue;
        }
        if (catRow < 0) {
            catRow = category.append({{QStringLiteral("NameCategory"), name},
                                      {QStringLiteral("idAction"), int(ActionKill)}});
            tables.post(category);
            ++result.categoriesAdded;
        }
        ++result.expressionsAdded;
        if (dryRun)
            continue;
        // idFilter links the expression to its category by id. Each append is posted, so in
        // Immediate mode the expression table is written once for every imported line.
        expr.append({{QStringLiteral("idFilter"), category.id(catRow)},
                     {QStringLiteral("Fields"), line.fields},
                     {QStringLiteral("idRule"), line.idRule},
                     {QStringLiteral("CaseMatch"), line.caseMatch},
                     {QStringLiteral("Content"), line.content}});
        tables.post(expr);
    }
    return result;
}

} // namespace filter

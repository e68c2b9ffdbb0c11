// The classification with its literal prefilter against the plain reference classifier,
// which compiles and applies every expression as written: for any rule template, content,
// field and header both must give the same verdict. A literal derived where none is
// required makes the prefilter skip an expression that hits, and shows here.
#include "bench/LiteralClassifier.h"
#include "filter/Filter.h"
#include "filter/FilterTables.h"
#include "fuzz/FuzzInput.h"

namespace {

// The caps keep each run short: template and content are cut to characters, the header to bytes.
constexpr qsizetype MaxTemplateChars = 80;
constexpr qsizetype MaxContentChars = 80;
constexpr qsizetype MaxHeaderBytes = 4096;
// Field numbers are drawn from 1 to this count.
constexpr int BuiltInFieldCount = 13;

// Indexed by (choice >> 2) % 10 when the input adds a rule of its own.
const char *const Modifiers[] = {"mgi-r-s", "mg-i-r-s", "mg-ir-s", "mgirs", "", "i", "s", "r", "x", "m-g"};

// Opened once per process in a scratch folder and kept for the process's whole life. Each input
// resets it through removeAddedRows.
filter::FilterTables &tables()
{
    static filter::FilterTables *opened = [] {
        auto *t = new filter::FilterTables(fuzzing::scratchPath(QStringLiteral("filters")), filter::Program::Desktop,
                                           filter::WriteMode::AtExit);
        QDir().mkpath(fuzzing::scratchPath(QStringLiteral("filters")));
        t->open();
        return t;
    }();
    return *opened;
}

// Returns the tables to their opened state: no categories, no expressions, and only the rules that
// were there before any input.
void removeAddedRows(filter::FilterTables &t)
{
    t.category.clear();
    t.expr.clear();
    // Static, so it is counted on the first call, before any input has appended a rule.
    static const int builtInRules = t.rules.rowCount();
    while (t.rules.rowCount() > builtInRules)
        t.rules.removeRow(t.rules.rowCount() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const quint8 fieldChoice = input.takeByte();
    // The first line is the rule template, the second the expression content, and the rest the
    // header.
    const QString ruleTemplate = QString::fromUtf8(input.takeLine()).left(MaxTemplateChars);
    const QString content = QString::fromUtf8(input.takeLine()).left(MaxContentChars);
    QString header = QString::fromUtf8(fuzzing::prefix(input.rest(), MaxHeaderBytes));
    // Bare LF and CRLF both end up as CRLF; for example, "a\nb\r\nc" becomes "a\r\nb\r\nc".
    header.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    filter::FilterTables &t = tables();
    removeAddedRows(t);
    qint64 ruleId;
    // Bit 0x80 adds a rule built from the input, and bit 0x40 sets its Result. For example, choice
    // 0x8C gives 140 >> 2 = 35, and 35 % 10 = 5 picks the "i" modifier.
    if (choice & 0x80) {
        const int row = t.rules.append({{QStringLiteral("Name"), QStringLiteral("Fuzzed rule")},
                                        {QStringLiteral("RegularExpr"), ruleTemplate},
                                        {QStringLiteral("Result"), bool(choice & 0x40)},
                                        {QStringLiteral("FieldEnable"), true},
                                        {QStringLiteral("Modifier"),
                                         QString::fromLatin1(Modifiers[(choice >> 2) % std::size(Modifiers)])}});
        ruleId = t.rules.id(row);
    } else {
        // Otherwise an existing rule is picked. rowCount is the built-in count here because added
        // rows were just removed.
        ruleId = t.rules.id((choice >> 2) % t.rules.rowCount());
    }
    const int category = t.category.append({{QStringLiteral("NameCategory"), QStringLiteral("Fuzzed")},
                                            {QStringLiteral("idAction"), filter::ActionKill}});
    // The first field is 1 + fieldChoice % 13. Bit 0x80 adds a second field from the high bits.
    // For example, 0x95 = 149 gives 149 % 13 = 6, so field 7; then 149 >> 4 = 9, so field 10; the
    // result is "7,10".
    QString fields = QString::number(1 + fieldChoice % BuiltInFieldCount);
    if (fieldChoice & 0x80)
        fields += QLatin1Char(',') + QString::number(1 + (fieldChoice >> 4) % BuiltInFieldCount);
    t.expr.append({{QStringLiteral("idFilter"), t.category.id(category)},
                   {QStringLiteral("idRule"), ruleId},
                   {QStringLiteral("Content"), content},
                   {QStringLiteral("CaseMatch"), bool(choice & 1)},
                   {QStringLiteral("Fields"), fields}});

    // The reference runs first, so that only a pattern both sides could compile is compared.
    bench::Classification reference;
    try {
        reference = bench::LiteralClassifier(t).classify(header);
    } catch (const filter::ExpressionError &) {
        return 0; // a pattern the regular-expression engine refuses: nothing to compare
    }
    // Built from the same tables, with the literal prefilter in front of the expressions.
    filter::TFilter cached(t);
    int action = -1;
    try {
        action = cached.ClassifyHeader(header);
    } catch (const filter::ExpressionError &) {
        // A refusal here is a failure, since the reference accepted the same pattern.
        fuzzing::fail("the prefiltered classification refused what the reference took");
    }
    // The action, the category and the expression that hit must all match the reference.
    fuzzing::check(action == reference.actionId && cached.CategoryId() == reference.categoryId
                       && cached.ExprId() == reference.exprId,
                   "the prefiltered classification and the reference disagree");
    return 0;
}

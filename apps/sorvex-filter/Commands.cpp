/*
 * Holds the table of sorvex-filter commands and builds the program description from it. Each entry
 * pairs a cli::Command, meaning its name, operand text, operand bounds, options and help text,
 * with the function that runs it. The table is built once and shared by program(), which hands the
 * parser the options, commands and generated notes, and by commandFunction(), which maps a parsed
 * command back to its function by name. The notes list the built-in actions, fields and rules, and
 * number the rules and fields for the exchange file.
 */
#include "apps/sorvex-filter/Commands.h"

#include "filter/FilterTables.h"

namespace filtertool {

namespace {

// Reads the "Name" value of each built-in row, in the order given.
QStringList builtInNames(const QList<QVariantMap> &rows)
{
    QStringList names;
    for (const QVariantMap &row : rows)
        names.append(row.value(QStringLiteral("Name")).toString());
    return names;
}

// The built-in rows are seeded in this order, so that each gets its position as its id.
QStringList numberedNames(const QList<QVariantMap> &rows)
{
    // The number is the position counted from 1, so the third name gets "3 " in front.
    QStringList names = builtInNames(rows);
    for (int i = 0; i < names.size(); ++i)
        names[i] = QStringLiteral("%1 %2").arg(i + 1).arg(names[i]);
    return names;
}

// A list of names joined by ", ", wrapped between names, the following lines indented.
QString wrapped(const QStringList &names, int indentChars)
{
    constexpr int LineChars = 92;
    QStringList lines{QString()};
    for (const QString &name : names) {
        QString &line = lines.last();
        // For example, with an indent of 11, a 75-character line and a 7-character name, 11 + 75 +
        // 2 + 7 = 95 exceeds 92. The line then ends with "," and the name starts a new line.
        if (!line.isEmpty() && indentChars + line.size() + 2 + name.size() > LineChars) {
            line += QLatin1Char(',');
            lines.append(name);
        } else {
            line += (line.isEmpty() ? QString() : QStringLiteral(", ")) + name;
        }
    }
    // The indent is added only at the joins, because the first line continues text that the caller
    // has already placed.
    return lines.join(QLatin1Char('\n') + QString(indentChars, QLatin1Char(' ')));
}

QString filterNotes()
{
    return QStringLiteral(
               "Filters: a category holds expressions and names an action. A message is removed by the\n"
               "first category with an expression that hits it (every action removes it); the friends\n"
               "list keeps a sender, the black list removes one, before any category is asked.\n"
               "An expression applies a RULE to one or more header FIELDS (names as the data folder's\n"
               "tables hold them, letter case aside; the built-in ones are):\n"
               "  actions: %1\n"
               "  fields:  %2\n"
               "  rules:   %3\n"
               "The rules Is blank, Is missing and Is uppercase take no CONTENT; the others need one.\n"
               "--case ignore (the default) matches letters whatever their case, --case exact only in\n"
               "the case given.\n"
               "\n"
               "Exchange file (import, export): UTF-8 text, lines ending in CR LF. The first line is\n"
               "exactly \"Sorvex filters\"; every further line is one expression, five fields separated\n"
               "by the character BEL (code 7): the category's name; the field ids joined by \",\" (ids\n"
               "count in the order of the fields above: 1,3 is From and Subject); the rule id (counted\n"
               "the same way: 1 is Contains); -1 when letter case is ignored, 0 when it must agree;\n"
               "the content. A line whose content is empty ends with one more BEL. Import finds a\n"
               "category by its exact name or adds it with the action kill; actions and hit counters\n"
               "do not travel, and importing a file twice adds its expressions twice.\n"
               "  rule ids:  %4\n"
               "  field ids: %5")
        .arg(wrapped(builtInNames(filter::builtInActions()), 11), wrapped(builtInNames(filter::builtInFields()), 11),
             wrapped(builtInNames(filter::builtInRules()), 11), wrapped(numberedNames(filter::builtInRules()), 13),
             wrapped(numberedNames(filter::builtInFields()), 13));
}

// In each entry, the two numbers after the operand text are the smallest and largest operand
// count. For example, "expressions add" takes 1 or 2 (a category and an optional content), and
// "expressions remove" takes exactly 2.
QList<ToolCommand> commandTable()
{
    const QString category = QStringLiteral("CATEGORY");
    // Command names of two words, such as "categories add", are matched as a whole by
    // commandFunction. All six friends and blacklist entries share runNameList.
    return {
        {{QStringLiteral("classify"), QStringLiteral("MESSAGE..."), 1, cli::Command::Unlimited,
          {QStringLiteral("count")}, {},
          QStringLiteral("decides for each message whether it is kept or removed; MESSAGE is a message\n"
                         "file, an mbox file or a maildir folder. Prints: source, kept/removed, action,\n"
                         "category, reason (tab-separated); \"skipped\" for a header copy that a process\n"
                         "run of this data folder mailed. --count adds the hits to the tables.")},
         runClassify},
        {{QStringLiteral("import"), QStringLiteral("FILE"), 1, 1, {}, {},
          QStringLiteral("adds the filters of an exchange file (below)")},
         runImport},
        {{QStringLiteral("export"), QStringLiteral("FILE"), 1, 1, {}, {},
          QStringLiteral("writes every category's expressions to an exchange file")},
         runExport},
        {{QStringLiteral("categories list"), {}, 0, 0, {}, {},
          QStringLiteral("one line per category (name, action, hits), then one indented line per\n"
                         "expression (number, fields, rule, case, content, hits)")},
         runCategoriesList},
        {{QStringLiteral("categories add"), QStringLiteral("NAME"), 1, 1, {QStringLiteral("action")}, {},
          QStringLiteral("adds a category; its action is kill unless named")},
         runCategoriesAdd},
        {{QStringLiteral("categories remove"), QStringLiteral("NAME"), 1, 1, {}, {},
          QStringLiteral("removes a category with its expressions")},
         runCategoriesRemove},
        {{QStringLiteral("expressions list"), category, 1, 1, {}, {},
          QStringLiteral("the category's expressions, numbered")},
         runExpressionsList},
        {{QStringLiteral("expressions add"), category + QStringLiteral(" [CONTENT]"), 1, 2,
          {QStringLiteral("fields"), QStringLiteral("rule"), QStringLiteral("case")},
          {QStringLiteral("fields"), QStringLiteral("rule")},
          QStringLiteral("adds an expression to the category, e.g.\n"
                         "expressions add Ads --fields Subject,From --rule \"Contains word\" offer")},
         runExpressionsAdd},
        {{QStringLiteral("expressions remove"), category + QStringLiteral(" NUMBER"), 2, 2, {}, {},
          QStringLiteral("removes the category's expression of that number (as listed)")},
         runExpressionsRemove},
        {{QStringLiteral("friends list"), {}, 0, 0, {}, {}, QStringLiteral("the friends list, one address a line")},
         runNameList},
        {{QStringLiteral("friends add"), QStringLiteral("ADDRESS"), 1, 1, {}, {},
          QStringLiteral("a sender whose mail is always kept (the whole address)")},
         runNameList},
        {{QStringLiteral("friends remove"), QStringLiteral("ADDRESS"), 1, 1, {}, {}, {}}, runNameList},
        {{QStringLiteral("blacklist list"), {}, 0, 0, {}, {}, QStringLiteral("the black list, one entry a line")},
         runNameList},
        {{QStringLiteral("blacklist add"), QStringLiteral("NAME"), 1, 1, {}, {},
          QStringLiteral("mail from a sender address that contains NAME is removed")},
         runNameList},
        {{QStringLiteral("blacklist remove"), QStringLiteral("NAME"), 1, 1, {}, {}, {}}, runNameList},
    };
}

const QList<ToolCommand> &commands()
{
    // The static is built on first use, so every later call returns the same list.
    static const QList<ToolCommand> table = commandTable();
    return table;
}

cli::Program makeProgram()
{
    cli::Program p;
    p.name = QStringLiteral("sorvex-filter");
    p.description = QStringLiteral("Uses and edits the filter tables, friends and black list of the data folder.");
    p.options = {
        cli::dataDirOption(),
        {QStringLiteral("count"), {}, {}},
        {QStringLiteral("action"), QStringLiteral("ACTION"), {}},
        {QStringLiteral("fields"), QStringLiteral("FIELD,..."), {}},
        {QStringLiteral("rule"), QStringLiteral("RULE"), {}},
        {QStringLiteral("case"), QStringLiteral("ignore|exact"), {}},
    };
    // Of the options listed, only the data folder is a program option; the others belong to
    // commands.
    p.programOptions = {cli::DataDirOption};
    for (const ToolCommand &entry : commands())
        p.commands.append(entry.command);
    p.notes = filterNotes();
    return p;
}

} // namespace

const cli::Program &program()
{
    // Built once on first use, like the command table, so it is built after the table too.
    static const cli::Program p = makeProgram();
    return p;
}

// Searches by the command's full name and returns nullptr when no entry matches.
CommandFunction commandFunction(const cli::Command &command)
{
    for (const ToolCommand &entry : commands())
        if (entry.command.name == command.name)
            return entry.run;
    return nullptr;
}

} // namespace filtertool

#include "filter/FilterTables.h"

#include <QDir>
#include <QFile>

namespace filter {

using table::Field;
using table::FieldType;

namespace {

Field autoInc(const QString &name = QStringLiteral("id"))
{
    return {name, FieldType::AutoInc, 0, false, {}, {}};
}
Field text(const QString &name, int size, const QString &label = {}, bool required = false)
{
    return {name, FieldType::String, size, required, {}, label};
}
Field integer(const QString &name, const QVariant &defaultValue = {}, const QString &label = {})
{
    return {name, FieldType::Integer, 0, false, defaultValue, label};
}
Field boolean(const QString &name, const QString &label = {})
{
    return {name, FieldType::Boolean, 0, false, false, label};
}

QVariantMap rule(const char *name, const QString &expr, bool result, bool fieldEnable,
                 const char *modifier)
{
    return {{QStringLiteral("Name"), QString::fromUtf8(name)},
            {QStringLiteral("RegularExpr"), expr},
            {QStringLiteral("Result"), result},
            {QStringLiteral("FieldEnable"), fieldEnable},
            {QStringLiteral("Modifier"), QString::fromUtf8(modifier)}};
}

QVariantMap headerField(const char *name, const char *expr)
{
    return {{QStringLiteral("Name"), QString::fromUtf8(name)},
            {QStringLiteral("RegularExpr"), QString::fromUtf8(expr)},
            {QStringLiteral("Modifier"), QStringLiteral("mgi-r-s")}};
}

void writeEmpty(table::Table &table, const QString &path)
{
    table::Table empty(table.name(), table.fields());
    empty.save(path);
}

} // namespace

QList<Field> categoryFields()
{
    return {autoInc(), text(QStringLiteral("NameCategory"), 100, QStringLiteral("Name category")),
            integer(QStringLiteral("idAction")), integer(QStringLiteral("Hits"), 0)};
}

QList<Field> exprFields()
{
    return {autoInc(),
            integer(QStringLiteral("idFilter")),
            integer(QStringLiteral("idRule")),
            text(QStringLiteral("Content"), 200),
            boolean(QStringLiteral("CaseMatch"), QStringLiteral("Case")),
            text(QStringLiteral("Fields"), 300),
            integer(QStringLiteral("Hits"), 0)};
}

QList<Field> actionFields()
{
    return {autoInc(), text(QStringLiteral("Name"), 100)};
}

QList<Field> rulesFields()
{
    return {autoInc(),
            text(QStringLiteral("Name"), 200),
            text(QStringLiteral("RegularExpr"), 200),
            boolean(QStringLiteral("Result")),
            boolean(QStringLiteral("FieldEnable")),
            text(QStringLiteral("Modifier"), 20)};
}

QList<Field> fieldsFields()
{
    return {autoInc(), text(QStringLiteral("Name"), 200), text(QStringLiteral("RegularExpr"), 200),
            text(QStringLiteral("Modifier"), 20)};
}

QList<Field> nameListFields()
{
    return {autoInc(), text(QStringLiteral("name"), 50, QStringLiteral("Name"))};
}

QList<QVariantMap> builtInActions()
{
    QList<QVariantMap> rows;
    for (const char *name : {"kill", "accept", "kill after error message",
                             "kill and send header of the message"})
        rows.append({{QStringLiteral("Name"), QString::fromUtf8(name)}});
    return rows;
}

QList<QVariantMap> builtInRules()
{
    // The Cyrillic capitals А-Я; the modifiers leave "r" off, so Ё is not among them.
    const QString upperCase = QStringLiteral("^(.)*:([A-Z\\d\\s") + QChar(0x0410) + QLatin1Char('-')
                              + QChar(0x042F) + QStringLiteral("])+\\Z");
    return {
        rule("Contains", QStringLiteral("$&"), true, true, "mgi-r-s"),
        rule("Contains word", QStringLiteral("\\W$&\\W"), true, true, "mg-i-r-s"),
        rule("Does not contain", QStringLiteral("$&"), false, true, "mg-i-r-s"),
        rule("Equals", QStringLiteral("^(.)*:(\\s)*$&(\\s)*\\Z"), true, true, "mg-i-r-s"),
        rule("Start with", QStringLiteral("\\W$&"), true, true, "mg-i-r-s"),
        rule("Does not start with", QStringLiteral("\\W$&"), false, true, "mg-i-r-s"),
        rule("End with", QStringLiteral("$&(\\W|$|\\s)"), true, true, "mg-i-r-s"),
        rule("Does not end with", QStringLiteral("$&(\\W|$|\\s)"), false, true, "mg-i-r-s"),
        rule("Is blank", QString(), false, true, "mg-i-r-s"),
        rule("Is missing", QString(), true, false, "mg-i-r-s"),
        rule("Is uppercase", upperCase, true, true, "mg-ir-s"),
    };
}

QList<QVariantMap> builtInFields()
{
    return {
        headerField("From", "^From:(.*)(\\r\\n\\s+(.*))*"),
        headerField("To", "^To: (.*)(\\r\\n\\s+(.*))*"),
        headerField("Subject", "^Subject:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Received", "^Received: (.*)(\\r\\n\\s+(.*))*"),
        headerField("Cc", "^Cc: (.*)(\\r\\n\\s+(.*))*"),
        headerField("Comments", "^Comment:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Errors-To", "^Errors-To:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Message-Id", "^Message-ID:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Reply-To", "^Reply-To:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Return-Path", "^Return-Path:(.*)(\\r\\n\\s+(.*))*"),
        headerField("Sender", "^Sender:(.*)(\\r\\n\\s+(.*))*"),
        headerField("X-Complain-To", "^X-Complain-To: (.*)(\\r\\n\\s+(.*))*"),
        // Like its neighbours: the field name at the start of a line.
        headerField("X-Sieve", "^X-Sieve:(.*)(\\r\\n\\s+(.*))*"),
    };
}

bool openTable(table::Table &table, const QString &path, const QList<QVariantMap> &seed)
{
    table.clear();
    if (table::CheckTableFile(table, path)) {
        try {
            table.load(path);
            return true;
        } catch (const table::FileError &) {
            // The field list fits but a value does not: treated like an unreadable file.
        }
    }
    if (QFile::exists(path)) {
        QFile::remove(path);
        writeEmpty(table, path);
    }
    table.clear();
    for (const QVariantMap &row : seed)
        table.append(row);
    return false;
}

FilterTables::FilterTables(const QString &dataDir, Program program, WriteMode writeMode)
    : category(QStringLiteral("Category"), categoryFields()),
      expr(QStringLiteral("Expression"), exprFields()),
      action(QStringLiteral("Action"), actionFields()),
      rules(QStringLiteral("Rules"), rulesFields()),
      fields(QStringLiteral("Fields"), fieldsFields()),
      friends(QStringLiteral("Friends"), nameListFields()),
      blackList(QStringLiteral("BlackList"), nameListFields()),
      m_dataDir(dataDir),
      m_program(program),
      m_writeMode(writeMode)
{
}

void FilterTables::openNameList(table::Table &table)
{
    if (m_program == Program::Proxy) {
        openTable(table, pathOf(table));
        return;
    }
    table.clear();
    const QString path = pathOf(table);
    if (QFile::exists(path))
        table.load(path);
}

void FilterTables::open()
{
    openNameList(friends);
    openNameList(blackList);
    openTable(action, pathOf(action), builtInActions());
    openTable(category, pathOf(category));
    openTable(rules, pathOf(rules), builtInRules());
    openTable(fields, pathOf(fields), builtInFields());
    openTable(expr, pathOf(expr));
}

void FilterTables::post(table::Table &table)
{
    if (m_writeMode == WriteMode::Immediate)
        save(table);
}

void FilterTables::save(table::Table &table)
{
    table.save(pathOf(table));
}

void FilterTables::saveModified()
{
    for (table::Table *table : {&category, &expr, &action, &rules, &fields, &friends, &blackList})
        if (table->isModified())
            save(*table);
}

QString FilterTables::pathOf(const table::Table &table) const
{
    const QString *file = nullptr;
    if (&table == &category)
        file = &CategoryFile;
    else if (&table == &expr)
        file = &ExprFile;
    else if (&table == &action)
        file = &ActionFile;
    else if (&table == &rules)
        file = &RulesFile;
    else if (&table == &fields)
        file = &FieldsFile;
    else if (&table == &friends)
        file = &FriendsFile;
    else
        file = &BlackListFile;
    return QDir(m_dataDir).filePath(*file);
}

} // namespace filter

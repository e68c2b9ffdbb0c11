#include "apps/common/CommandLine.h"
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/ToolError.h"

namespace filtertool {

namespace {

const QString NameField = QStringLiteral("name");

// What tells the friends list and the black list apart. A friend is a whole sender address
// and is found ignoring letter case, as the verdict finds it; a black-list entry is a
// fragment matched as typed.
struct NameList {
    QString command;
    QString shownName; // in the confirmation: "the friends list"
    table::Table filter::FilterTables::*table;
    Qt::CaseSensitivity matching;
    bool wholeAddresses;
};

// A bare address as a From header's sender address is compared with: one "@" between a
// local part and a domain, and nothing a display name or a list of addresses would add.
bool isWholeAddress(const QString &name)
{
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != name.lastIndexOf(QLatin1Char('@')) || at == name.size() - 1)
        return false;
    const QString domain = name.mid(at + 1);
    if (domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.')) ||
        domain.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("<>()[],;:\\\"").contains(c))
            return false;
    return true;
}

int nameSizeChars()
{
    for (const table::Field &field : filter::nameListFields())
        if (field.name == NameField)
            return field.size;
    return 0;
}

// Only what is added must be a whole address: a friend stored before this check stays removable.
QString checkedName(const NameList &list, const QString &given, bool added)
{
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw cli::UsageError(QStringLiteral("%1: the name is empty").arg(list.command));
    const int sizeChars = nameSizeChars();
    if (sizeChars > 0 && name.size() > sizeChars)
        throw cli::UsageError(
            QStringLiteral("%1: the name is longer than %2 characters").arg(list.command).arg(sizeChars));
    if (added && list.wholeAddresses && !isWholeAddress(name))
        throw cli::UsageError(
            QStringLiteral("%1: \"%2\" is not a whole address like name@example.org").arg(list.command, name));
    return name;
}

void printNames(const table::Table &table, QTextStream &out)
{
    for (int row = 0; row < table.rowCount(); ++row)
        out << table.text(row, NameField) << '\n';
}

void changeList(const NameList &list, const QString &action, CommandContext &context)
{
    const bool added = action == QLatin1String("add");
    const QString name = checkedName(list, context.invocation.operands.first(), added);
    FilterSession session(context.invocation);
    // Read again under the file's lock, so that an entry the desktop client or the proxy
    // added since the session opened is kept.
    session.tables().edit(session.tables().*list.table, [&](table::Table &table) {
        const int row = table.findRow(NameField, name, 0, list.matching);
        if (added) {
            if (row >= 0)
                throw ToolError(QStringLiteral("%1: %2 is already in the list").arg(list.command, name));
            table.append({{NameField, name}});
        } else {
            if (row < 0)
                throw ToolError(QStringLiteral("%1: %2 is not in the list").arg(list.command, name));
            table.removeRow(row);
        }
    });
    session.save();
    if (added)
        context.out << "added " << name << " to " << list.shownName << '\n';
    else
        context.out << "removed " << name << " from " << list.shownName << '\n';
}

} // namespace

void runNameList(CommandContext &context)
{
    static const NameList friends{QStringLiteral("friends"), QStringLiteral("the friends list"),
                                  &filter::FilterTables::friends, Qt::CaseInsensitive, true};
    static const NameList blackList{QStringLiteral("blacklist"), QStringLiteral("the black list"),
                                    &filter::FilterTables::blackList, Qt::CaseSensitive, false};
    const QStringList words = context.invocation.command->name.split(QLatin1Char(' '));
    const NameList &list = words.value(0) == friends.command ? friends : blackList;
    if (words.value(1) != QLatin1String("list")) {
        changeList(list, words.value(1), context);
        return;
    }
    FilterSession session(context.invocation);
    printNames(session.tables().*list.table, context.out);
}

} // namespace filtertool

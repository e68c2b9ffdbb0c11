/*
 * Defines the field lists and built-in seed rows of the seven filter tables, and keeps each table
 * in step with its file in the data folder. Each table has a TableState holding its file name,
 * seed rows, the file stamp last read or written, an edited flag and, in AtExit mode, hit
 * increments by row id. The constructor's connections set edited on any row change except a change
 * of Hits alone. That flag decides whether reloadChanged, mergeHitsLocked and saveModified may
 * read the file over the rows in memory. Writes go through writeLocked, mergeHitsLocked or
 * table::editFile, each under the file's lock.
 */
#include "filter/FilterTables.h"

#include "filter/PlainComparison.h"
#include "platform/os/SetAside.h"
#include "platform/table/SharedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <utility>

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

QVariantMap headerField(const char *name, const QString &expr)
{
    return {{QStringLiteral("Name"), QString::fromUtf8(name)},
            {QStringLiteral("RegularExpr"), expr},
            {QStringLiteral("Modifier"), QStringLiteral("mgi-r-s")}};
}

// Loads the file when CheckTableFile accepts it; the table is unchanged otherwise.
bool loadIfFits(table::Table &table, const QString &path)
{
    if (!table::CheckTableFile(table, path))
        return false;
    table.load(path);
    return true;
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
    // Position sets the id, starting at 1, so this order must match ActionIds: "kill" is
    // ActionKill, "accept" is ActionAccept, and so on.
    for (const char *name : {"kill", "accept", "kill after error message",
                             "kill and send header of the message"})
        rows.append({{QStringLiteral("Name"), QString::fromUtf8(name)}});
    return rows;
}

QList<QVariantMap> builtInRules()
{
    // Rule ids follow this order from 1, and Expression rows name their rule by idRule. Inserting
    // or moving an entry therefore changes which rule existing expressions and exchange files
    // refer to.
    return {
        rule("Contains", QStringLiteral("$&"), true, true, "mgi-r-s"),
        rule("Contains word", QStringLiteral("\\W$&\\W"), true, true, "mg-i-r-s"),
        rule("Does not contain", QStringLiteral("$&"), false, true, "mg-i-r-s"),
        rule("Equals", EqualsTemplate, true, true, "mg-i-r-s"),
        rule("Start with", QStringLiteral("\\W$&"), true, true, "mg-i-r-s"),
        rule("Does not start with", QStringLiteral("\\W$&"), false, true, "mg-i-r-s"),
        rule("End with", QStringLiteral("$&(\\W|$|\\s)"), true, true, "mg-i-r-s"),
        rule("Does not end with", QStringLiteral("$&(\\W|$|\\s)"), false, true, "mg-i-r-s"),
        rule("Is blank", QString(), false, true, "mg-i-r-s"),
        rule("Is missing", QString(), true, false, "mg-i-r-s"),
        rule("Is uppercase", UppercaseTemplate, true, true, "mg-ir-s"),
    };
}

QList<QVariantMap> builtInFields()
{
    return {
        headerField("From", FromFieldExpression),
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
    // Opening order: friends and black list first, then Action, Category, Rules, Fields,
    // Expression.
    m_states = {
        {&friends, FriendsFile, {}, {}, false, {}},   {&blackList, BlackListFile, {}, {}, false, {}},
        {&action, ActionFile, builtInActions(), {}, false, {}}, {&category, CategoryFile, {}, {}, false, {}},
        {&rules, RulesFile, builtInRules(), {}, false, {}},     {&fields, FieldsFile, builtInFields(), {}, false, {}},
        {&expr, ExprFile, {}, {}, false, {}},
    };
    // Each lambda captures the index into m_states, so entries must keep their places after
    // construction. copyRowsFrom pairs the tables of two objects by the same index.
    for (qsizetype i = 0; i < m_states.size(); ++i) {
        table::Table *t = m_states[i].table;
        // For a table with a Hits field, a change of that field alone leaves edited false. Counted
        // hits therefore neither block reloadChanged nor force a whole-table write in AtExit mode.
        const int hitsField = t->fieldIndex(QStringLiteral("Hits"));
        // Direct, like TFilter's: the flag is set on the thread that changes the table.
        auto edited = [this, i] { m_states[i].edited = true; };
        QObject::connect(t, &table::Table::rowInserted, t, edited, Qt::DirectConnection);
        QObject::connect(t, &table::Table::rowRemoved, t, edited, Qt::DirectConnection);
        QObject::connect(t, &table::Table::valueChanged, t, [this, i, hitsField](int, int field) {
            if (field != hitsField)
                m_states[i].edited = true;
        }, Qt::DirectConnection);
    }
}

FilterTables::TableState &FilterTables::state(const table::Table &table)
{
    for (TableState &s : m_states)
        if (s.table == &table)
            return s;
    throw std::logic_error("not a filter table");
}

const FilterTables::TableState &FilterTables::state(const table::Table &table) const
{
    return const_cast<FilterTables *>(this)->state(table);
}

QString FilterTables::pathOf(const table::Table &table) const
{
    return pathOf(state(table));
}

os::FileStamp FilterTables::stampOf(const TableState &s) const
{
    return os::FileStamp::of(pathOf(s));
}

QString FilterTables::pathOf(const TableState &s) const
{
    return QDir(m_dataDir).filePath(s.file);
}

void FilterTables::openOne(TableState &s)
{
    // On the desktop the name lists skip the field-list check and seeding. An existing file is
    // loaded as it is, and a missing one gives an empty table without creating a file.
    const bool nameList = s.table == &friends || s.table == &blackList;
    if (nameList && m_program == Program::Desktop) {
        const QString path = pathOf(s);
        if (QFile::exists(path))
            s.table->load(path);
        else
            s.table->recreate();
    } else {
        openChecked(s);
    }
    // The stamp and flag are set after loading, so the rows just read count as matching the file
    // and as unedited.
    s.stamp = stampOf(s);
    s.edited = false;
}

// The rows in memory stay as they were until the file has loaded or has been replaced, so a
// failure while the proxy re-reads leaves it filtering with the rows it had.
void FilterTables::openChecked(TableState &s)
{
    const QString path = pathOf(s);
    if (loadIfFits(*s.table, path))
        return;
    // With no seed and no file there is nothing to write. The table starts empty and the file
    // stays missing, as for Category and Expression, and for the name lists outside the desktop.
    if (s.seed.isEmpty() && !QFileInfo::exists(path)) {
        s.table->recreate();
        return;
    }
    // The file is checked again under the lock, because the other program may have written a
    // fitting file in the meantime.
    table::FileLock lock(path, m_lockWaitMs);
    if (loadIfFits(*s.table, path))
        return;
    // Only an existing file is set aside, and only then is a notice given. For example, a
    // Rules.dat with another field list is renamed, the eleven built-in rules are appended with
    // ids 1 to 11 and saved, and the notice names the kept file.
    const QString keptAs = QFileInfo::exists(path) ? setAsideLocked(s) : QString();
    s.table->recreate();
    for (const QVariantMap &row : s.seed)
        s.table->append(row);
    s.table->save(path);
    if (!keptAs.isEmpty())
        notify(QStringLiteral("%1 does not hold the %2 table: it is kept as %3 and replaced by %4")
                   .arg(s.file, s.table->name(), QDir::toNativeSeparators(keptAs),
                        s.seed.isEmpty() ? QStringLiteral("an empty table") : QStringLiteral("the built-in rows")));
}

// Returns the name the file is kept under.
QString FilterTables::setAsideLocked(const TableState &s)
{
    const QString path = pathOf(s);
    QString error;
    const QString keptAs = os::setAside(path, &error);
    // An empty name means os::setAside failed. The throw comes before recreate, so the table in
    // memory keeps the rows it had.
    if (keptAs.isEmpty())
        throw table::FileError(QStringLiteral("%1 does not hold the %2 table and cannot be set aside: %3")
                                   .arg(QDir::toNativeSeparators(path), s.table->name(), error)
                                   .toStdString());
    return keptAs;
}

void FilterTables::notify(const QString &notice)
{
    if (m_noticeHandler)
        m_noticeHandler(notice);
    else
        m_heldNotices.append(notice);
}

void FilterTables::setNoticeHandler(NoticeHandler handler)
{
    m_noticeHandler = std::move(handler);
    if (!m_noticeHandler)
        return;
    // std::exchange empties the queue before the handler runs, so each held notice is handed over
    // exactly once. Setting an empty handler leaves the notices queued.
    for (const QString &notice : std::exchange(m_heldNotices, {}))
        m_noticeHandler(notice);
}

void FilterTables::open()
{
    for (TableState &s : m_states) {
        openOne(s);
        // Increments counted before a reopen are dropped, because the rows now come from the file
        // as it is.
        s.pendingHits.clear();
    }
}

void FilterTables::openNameLists()
{
    for (TableState &s : m_states) {
        if (s.table == &friends || s.table == &blackList) {
            openOne(s);
            s.pendingHits.clear();
        }
    }
}

void FilterTables::post(table::Table &table)
{
    // In AtExit mode nothing is written here. The change stays in memory, already marked edited by
    // the signals, until saveModified.
    if (m_writeMode == WriteMode::Immediate)
        save(table);
}

void FilterTables::addHit(table::Table &table, qint64 id, int rowHint)
{
    // The hint is used only when it is in range and still holds that id; otherwise the row is
    // looked up by id. An id that is no longer present counts nothing.
    const int row = rowHint >= 0 && rowHint < table.rowCount() && table.id(rowHint) == id
        ? rowHint : table.rowOfId(id);
    if (row < 0)
        return;
    const QString hits = QStringLiteral("Hits");
    table.setValue(row, hits, table.integer(row, hits) + 1);
    if (m_writeMode == WriteMode::Immediate)
        save(table);
    else
        ++state(table).pendingHits[id];
}

void FilterTables::copyRowsFrom(const FilterTables &other)
{
    for (qsizetype i = 0; i < m_states.size(); ++i) {
        // The stamps are copied too, so a later merge compares the file with what the other object
        // last saw of it. Pending hits are not copied.
        m_states[i].table->copyRowsFrom(*other.m_states[i].table);
        m_states[i].stamp = other.m_states[i].stamp;
    }
}

bool FilterTables::hasPendingHits() const
{
    for (const TableState &s : m_states)
        if (!s.pendingHits.isEmpty())
            return true;
    return false;
}

void FilterTables::writeLocked(TableState &s)
{
    const QString path = pathOf(s);
    table::FileLock lock(path, m_lockWaitMs);
    s.table->save(path);
    s.stamp = stampOf(s);
    s.edited = false;
    s.pendingHits.clear();
}

void FilterTables::mergeHitsLocked(TableState &s)
{
    const QString path = pathOf(s);
    table::FileLock lock(path, m_lockWaitMs);
    // When this side has edits, or the file is unchanged since the stamp, the rows in memory are
    // written as they stand, and they already include the hits.
    if (!s.edited && stampOf(s) != s.stamp) {
        // The other program wrote the file: its rows win, our hits are added to those it still
        // holds. A file that no longer holds the table (removed, replaced) takes none and is
        // left as it is: our rows are not written over it.
        if (!table::CheckTableFile(*s.table, path)) {
            s.pendingHits.clear();
            return;
        }
        // For example, 2 hits counted here on id 7 and a file written elsewhere with Hits 10
        // reload as 10, become 12 after the increment, and 12 is written.
        s.table->load(path);
        addPendingHits(s);
    }
    s.table->save(path);
    s.stamp = stampOf(s);
    s.edited = false;
    s.pendingHits.clear();
}

void FilterTables::saveHitCounters()
{
    for (TableState &s : m_states)
        if (!s.pendingHits.isEmpty())
            mergeHitsLocked(s);
}

QStringList FilterTables::reloadChanged()
{
    QStringList reloaded;
    for (TableState &s : m_states) {
        // Edited tables are skipped because reading the file would drop their edits. A table whose
        // stamp is unchanged needs no reading.
        if (s.edited || stampOf(s) == s.stamp)
            continue;
        openOne(s);
        // Pending increments are applied to the fresh rows but kept, so saveHitCounters still
        // writes them to the file later.
        addPendingHits(s);
        reloaded.append(s.table->name());
    }
    return reloaded;
}

// Hits counted here and not yet written stay counted in rows read again from the file.
void FilterTables::addPendingHits(TableState &s)
{
    const QString hits = QStringLiteral("Hits");
    for (auto it = s.pendingHits.cbegin(); it != s.pendingHits.cend(); ++it) {
        const int row = s.table->rowOfId(it.key());
        if (row >= 0)
            s.table->setValue(row, hits, s.table->integer(row, hits) + it.value());
    }
}

void FilterTables::edit(table::Table &table, const std::function<void(table::Table &)> &change)
{
    TableState &s = state(table);
    if (s.edited)
        throw std::logic_error("the table holds edits not yet written, which reading the file again would drop");
    // The guard runs on every exit from edit, including a throw from editFile or change, and takes
    // the file's stamp as it is at that moment.
    const auto written = qScopeGuard([this, &s] {
        s.stamp = stampOf(s);
        s.edited = false;
    });
    table::editFile(table, pathOf(s), [this, &s, &change](table::Table &rows) {
        // The rows have just been read from the file, so unwritten increments are added again
        // before change runs, and the written file carries them.
        addPendingHits(s);
        change(rows);
    }, m_lockWaitMs);
    s.pendingHits.clear();
}

void FilterTables::save(table::Table &table)
{
    writeLocked(state(table));
}

void FilterTables::saveModified()
{
    for (TableState &s : m_states) {
        // Pending hits go through the merge, which also writes rows edited here. Otherwise a
        // modified table is written in Immediate mode, and in AtExit mode only when it is edited,
        // never for hit counts alone.
        if (m_writeMode == WriteMode::AtExit && !s.pendingHits.isEmpty()) {
            mergeHitsLocked(s);
        } else if (s.table->isModified() && (m_writeMode == WriteMode::Immediate || s.edited)) {
            writeLocked(s);
        }
    }
}

} // namespace filter

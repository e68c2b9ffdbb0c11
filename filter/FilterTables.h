#pragma once

#include "platform/os/FileStamp.h"
#include "platform/table/Table.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

// The seven filter tables, their files in the data folder, the built-in rows and the
// opening rules: a file whose field list differs from the table's, or whose rows do not
// load, is set aside and replaced by an empty table; the Action, Rules and Fields tables are
// then seeded. A file that cannot be read (permission, I/O) is an error and stays as it is.
namespace filter {

inline const QString CategoryFile = QStringLiteral("filters.dat");
inline const QString ExprFile = QStringLiteral("expr.dat");
inline const QString ActionFile = QStringLiteral("Action.dat");
inline const QString RulesFile = QStringLiteral("Rules.dat");
inline const QString FieldsFile = QStringLiteral("Fields.dat");
inline const QString FriendsFile = QStringLiteral("friends.dat");
inline const QString BlackListFile = QStringLiteral("blacklist.dat");

// The From field's first line and its folded lines: the built-in Fields row "From", and the
// text the proxy's friends and black-list checks look at.
inline const QString FromFieldExpression = QStringLiteral("^From:(.*)(\\r\\n\\s+(.*))*");

// Ids of the built-in action rows.
enum ActionIds { ActionKill = 1, ActionAccept = 2, ActionKillAfterError = 3, ActionKillSendHeader = 4 };

// How posted rows reach the files: the desktop writes a table after every posted change,
// the proxy (and the command-line tool) only when it ends, through saveModified().
enum class WriteMode { Immediate, AtExit };

// Which program opens the tables; it decides the opening order and how the friends and
// black-list files are treated.
enum class Program { Desktop, Proxy };

QList<table::Field> categoryFields();
QList<table::Field> exprFields();
QList<table::Field> actionFields();
QList<table::Field> rulesFields();
QList<table::Field> fieldsFields();
QList<table::Field> nameListFields(); // friends and black list

// Built-in rows in seeding order (the first gets id 1).
QList<QVariantMap> builtInActions();
QList<QVariantMap> builtInRules();
QList<QVariantMap> builtInFields();

// The filter tables of one program.
//
// Opening a table (at open() and when reloadChanged() finds its file changed): the file is
// loaded when CheckTableFile accepts it. Otherwise, under the file's lock and after checking
// once more (the other program may have mended it meanwhile), a file of another structure is
// set aside (os::setAside, told as a notice) and the table starts empty with ids from 1: the
// Action, Rules and Fields tables get their built-in rows, and the table is written at once,
// so the built-in rows reach the file whatever the program does next. A missing Category,
// Expression, friends or black-list file stays missing until the table is written. A file
// that exists but cannot be read throws table::ReadError and is left alone.
//
// Both programs read and write these files. Every write happens under an os::FileWriteLock
// beside the file ("<file>.lock"), so the two never write at once, and each table remembers
// the modification time and size of its file as it last read or wrote it:
// - reloadChanged() re-reads every table whose file changed on disk since then;
// - hits counted in AtExit mode are kept as increments by row id, and saveHitCounters()
//   re-reads the file under the lock, adds the increments and writes it, so edits made
//   meanwhile by the other program survive (a file that no longer holds the table takes no
//   hits and is not written);
// - saveModified() in AtExit mode writes a table whose rows were edited here (not only
//   counted) as a whole;
// - edit() reads a file again under its lock before it changes and writes the table, so an
//   edit of one program never overwrites what another wrote since (the friends and black
//   list, which the desktop, the proxy and sorvex-filter all change).
class FilterTables {
public:
    // How long a write waits for the other program's lock before it gives up.
    static constexpr int DefaultLockWaitMs = 10000;

    FilterTables(const QString &dataDir, Program program, WriteMode writeMode);

    using NoticeHandler = std::function<void(const QString &notice)>;

    // Opens the tables in the program's order (see above). The desktop reads the friends and
    // black-list files only when they exist, without the field-list check, and throws
    // table::FileError when one cannot be read (its rows are kept on disk untouched). Throws
    // table::FileError when a file cannot be set aside or the replacement cannot be written.
    void open();
    // Opens only the friends and black list, as the desktop's data module does before the
    // filter module opens the others (open() then reads them once more).
    void openNameLists();

    // Where the notices go that the user should read (a file set aside, with its new name).
    // Notices given before a handler is set are kept and handed to it when it is.
    void setNoticeHandler(NoticeHandler handler);

    // Makes a posted change of `table` durable as the write mode says.
    void post(table::Table &table);
    // Adds one hit to the row with that id of the category or expression table. rowHint:
    // where the row was last seen; taken when it still holds the id, which saves the search.
    void addHit(table::Table &table, qint64 id, int rowHint = -1);
    bool hasPendingHits() const;
    // Writes the pending hit increments into the category and expression files (see above).
    void saveHitCounters();
    // Re-reads the tables whose files changed on disk; returns their names.
    QStringList reloadChanged();
    // Writes every table whose rows changed since it was loaded or written (see above).
    void saveModified();
    // Writes one table now, under the file lock. Throws table::FileError.
    void save(table::Table &table);
    // Changes a table the way that keeps the other program's edits: under the file lock the
    // rows are read again from the file, `change` is applied and the table is written
    // (table::editFile; hits counted and not yet written stay counted and are written too).
    // Every change of the friends and black list goes this way in every program. Throws
    // std::logic_error when the table holds edits not yet written (AtExit mode), which the
    // new reading would drop; table::FileError as editFile; whatever `change` throws, and
    // then nothing is written.
    void edit(table::Table &table, const std::function<void(table::Table &)> &change);
    QString pathOf(const table::Table &table) const;
    // Takes a copy of every table of another program's tables (opened or not), with what
    // they know of their files, for a run on another thread that classifies with its own
    // TFilter: in AtExit mode it counts its hits, and saveHitCounters adds them to the
    // files as they are then.
    void copyRowsFrom(const FilterTables &other);

    void setLockWaitMs(int ms) { m_lockWaitMs = ms; }

    const QString &dataDir() const { return m_dataDir; }
    Program program() const { return m_program; }
    WriteMode writeMode() const { return m_writeMode; }

    table::Table category;
    table::Table expr;
    table::Table action;
    table::Table rules;
    table::Table fields;
    table::Table friends;
    table::Table blackList;

private:
    struct TableState {
        table::Table *table;
        QString file;
        QList<QVariantMap> seed;
        os::FileStamp stamp;
        bool edited = false;             // rows added, removed or changed beyond Hits
        QHash<qint64, qint64> pendingHits; // AtExit mode: increments not yet written
    };

    TableState &state(const table::Table &table);
    const TableState &state(const table::Table &table) const;
    os::FileStamp stampOf(const TableState &state) const;
    QString pathOf(const TableState &state) const;
    void openOne(TableState &state);
    void openChecked(TableState &state);
    QString setAsideLocked(const TableState &state);
    void notify(const QString &notice);
    void writeLocked(TableState &state);
    void addPendingHits(TableState &state);
    void mergeHitsLocked(TableState &state);

    QString m_dataDir;
    Program m_program;
    WriteMode m_writeMode;
    int m_lockWaitMs = DefaultLockWaitMs;
    QList<TableState> m_states;
    NoticeHandler m_noticeHandler;
    QStringList m_heldNotices; // given before a handler was set
};

} // namespace filter

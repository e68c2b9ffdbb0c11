#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

// Typed in-memory tables, loaded from and saved to one file each.
//
// A table has fields in a fixed order, each with a type, a size (characters, for String),
// a required flag and a default. An AutoInc field is assigned by the table on append: the
// first row of an empty table gets 1, later rows one more than the highest id ever given
// (the counter is stored with the file, so ids of deleted rows are not reused).
// Rows stay in insertion order; orderedRows() gives other orders without moving them.
//
// File format (UTF-8 JSON, one row per line so that the file stays readable):
//   {"table":"Rules","fields":[{"name":"id","type":"autoinc"},...],"nextId":12,"rows":[
//   [1,"Contains","$&",true,true,"mgi-r-s"],
//   ...
//   ]}
// The field list is self-describing: CheckTableFile compares it with the table's own.
namespace table {

enum class FieldType { AutoInc, Integer, String, Memo, Boolean, DateTime, Float };

struct Field {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          // maximum characters of a String field; 0 for other types
    bool required = false;
    QVariant defaultValue; // given to a new row that names no value for this field
    QString label;         // column title in views; the name when empty
};

// One key of an order: a field, ascending unless descending. Null values come first in an
// ascending order, last in a descending one; ties keep insertion order either way.
struct SortKey {
    QString field;
    bool descending = false;
};

// The fields as ascending keys.
QList<SortKey> ascending(const QStringList &fields);

// A named order of a table's rows, as the views switch between them by name ("from_desc").
struct Index {
    QString name;
    QList<SortKey> keys;
};

// A file that cannot be read, parsed, or that does not fit the table.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that exists but cannot be opened or read (permission, I/O): a fault of the file
// system, never a sign that the file holds something else.
class ReadError : public FileError {
public:
    using FileError::FileError;
};

// A value that the table refuses (required field left empty, read-only field written,
// value not convertible to the field's type, unknown field).
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Table : public QObject {
    Q_OBJECT
public:
    Table(const QString &name, const QList<Field> &fields, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    const QList<Field> &fields() const { return m_fields; }
    QStringList fieldNames() const;
    // Fields that later versions of the program added to the table: a file written before
    // them, which lacks them, still holds this table (its rows take their defaults) and
    // gains them at its next save.
    void setFieldsAddedLater(const QStringList &names) { m_fieldsAddedLater = names; }
    const QStringList &fieldsAddedLater() const { return m_fieldsAddedLater; }
    // Field position by name, ignoring letter case; -1 when there is none.
    int fieldIndex(const QString &name) const;
    // The same, throwing ValueError for an unknown name.
    int field(const QString &name) const;

    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const { return value(row, this->field(field)); }
    // The value as a view shows it: integers in decimal, booleans "True"/"False",
    // date-times in ISO form, a null value as the empty text.
    QString text(int row, const QString &field) const;
    qint64 integer(int row, const QString &field) const;
    bool boolean(int row, const QString &field) const;

    // Converts the value to the field's type and cuts a String to its size. Writing an
    // AutoInc field throws ValueError.
    void setValue(int row, int field, const QVariant &value);
    void setValue(int row, const QString &field, const QVariant &value)
    {
        setValue(row, this->field(field), value);
    }

    // Sets several fields of a row at once. Every value is converted and checked first, so a
    // refused value (ValueError, as setValue) leaves the whole row as it was.
    void setValues(int row, const QVariantMap &values);

    // Appends a row from field-name/value pairs (names ignore case); fields not named get
    // their default; the AutoInc field gets the next id. A required field left empty
    // throws ValueError and nothing is appended. Returns the new row's position.
    int append(const QVariantMap &values = {});
    void removeRow(int row);
    // Removes every row; the id counter goes on, so ids other tables may still hold are
    // never given to new rows.
    void clear();
    // Removes every row and starts the ids at 1 again, as in a newly created table.
    void recreate();
    // Replaces the rows and the id counter with a copy of another table's, as if the same
    // file had been loaded (a copy another thread may work on). Throws ValueError when the
    // field names differ.
    void copyRowsFrom(const Table &other);

    // The AutoInc field's value of a row (the table's first AutoInc field); -1 without one.
    qint64 id(int row) const;
    // Position of the row with that id, or -1.
    int rowOfId(qint64 id) const;
    // First row at or after `from` whose field equals value (text comparison as shown by
    // text(); caseSensitive decides letter case); -1 when none.
    int findRow(const QString &field, const QString &value, int from = 0,
                Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // Row positions ordered by the given fields, ascending, ties in insertion order.
    QList<int> orderedRows(const QStringList &fields) const;
    QList<int> orderedRows(const QList<SortKey> &keys) const;

    // Named indexes: orders kept by name (letter case ignored). addIndex throws ValueError
    // for a name in use or a field the table lacks. The current index, none at first (the
    // insertion order), is the order indexedRows() gives.
    void addIndex(const Index &index);
    const QList<Index> &indexes() const { return m_indexes; }
    QStringList indexNames() const;
    // Throws ValueError for a name no index has.
    const Index &index(const QString &name) const;
    void setCurrentIndex(const QString &name);
    // The name as the index was added; empty when none is current.
    QString currentIndex() const { return m_currentIndex; }
    QList<int> indexedRows() const;

    qint64 nextId() const { return m_nextId; }
    // The next appended row gets at least this id: ids that something outside the table
    // still names (rows of another table) are never handed out again.
    void raiseNextId(qint64 atLeast);

    // True when rows were appended, changed or removed since the last load(), save() or
    // setModified(false).
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Replaces the rows with the file's. Fields are matched by name; throws ReadError when
    // the file cannot be read (missing, unreadable, a symbolic link, beyond the size cap of
    // table files), FileError when it cannot be parsed or a stored value does not
    // fit its field's type; the table is unchanged then. Stored strings are loaded as they are, even when
    // longer than the field's size.
    void load(const QString &path);
    // Writes the whole table atomically (write beside, then rename). Throws FileError.
    void save(const QString &path);

Q_SIGNALS:
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void valueChanged(int row, int field);
    void aboutToReset();
    void reset();
    void currentIndexChanged(const QString &name);

private:
    QVariant convert(int field, const QVariant &value) const;
    // The value converted for a field that may be written; ValueError otherwise.
    QVariant checked(int field, const QVariant &value) const;
    int autoIncField() const;

    QString m_name;
    QList<Field> m_fields;
    QStringList m_fieldsAddedLater;
    QList<QList<QVariant>> m_rows;
    QList<Index> m_indexes;
    QString m_currentIndex;
    qint64 m_nextId = 1;
    bool m_modified = false;
};

// The field names stored in a table file, in order; throws ReadError when the file cannot
// be read, FileError when it cannot be parsed.
QStringList readFieldNames(const QString &path);

// True when the file exists and holds exactly the table's field names in the table's
// order, less any of its fields added later that the file lacks (types and sizes are not
// compared), and rows that load. Throws ReadError when the
// file exists but cannot be read: that says nothing about what it holds.
bool CheckTableFile(const Table &table, const QString &path);

} // namespace table

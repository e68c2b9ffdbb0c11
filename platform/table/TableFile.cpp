/*
 * Reads a Table from its JSON file, writes it back, and tells whether a file fits a table. Loading
 * parses the whole document, maps each stored field name to a table field, builds every row from
 * defaults plus stored values and settles the ids before the table is touched. Only then are the
 * rows swapped in, between aboutToReset and reset, so a thrown FileError or ReadError leaves the
 * table as it was. Saving builds the text by hand, a head and then one compact row array per line.
 * CheckTableFile compares field names, then tries a full load into a scratch table.
 */
#include "platform/table/FieldValue.h"
#include "platform/table/Table.h"
#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace table {

namespace {

// Far above any table this system keeps: a black list of a million imported addresses
// takes about 60 MiB. A bigger file is damaged or not ours, and it is an error rather than
// a table to set aside: parsing it would cost several times its size in memory.
constexpr qint64 MaxTableFileBytes = qint64(256) * 1024 * 1024;

// Every thrown message starts with the path in the platform's own separators, then the reason.
QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileError(describe(path, reason).toStdString());
}

[[noreturn]] void failReading(const QString &path, const QString &reason)
{
    throw ReadError(describe(path, reason).toStdString());
}

// A file that cannot be read, is a symbolic link or is beyond the cap is a ReadError: the
// file stays as it is, never set aside as one of another structure.
QByteArray readBounded(const QString &path)
{
    // A missing file is reported in its own words and any other failure with the reader's reason,
    // both as ReadError, so neither is taken for a file of another shape.
    os::WholeFile file = os::readWholeFile(path, MaxTableFileBytes);
    if (file.status == os::WholeFile::Status::Missing)
        failReading(path, QStringLiteral("the file does not exist"));
    if (!file.read())
        failReading(path, file.reason);
    return std::move(file.bytes);
}

QJsonObject readDocument(const QString &path)
{
    const QByteArray bytes = readBounded(path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The message carries Qt's parse error and the byte offset where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        fail(path, QStringLiteral("not a table file (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        fail(path, QStringLiteral("not a table file"));
    return document.object();
}

QStringList fieldNamesOf(const QJsonObject &document, const QString &path)
{
    const QJsonValue fields = document.value(QLatin1String("fields"));
    if (!fields.isArray())
        fail(path, QStringLiteral("no field list"));
    QStringList names;
    for (const QJsonValue &field : fields.toArray()) {
        // A descriptor that is not an object yields an empty object and fails here too; fields are
        // counted from 1, so a nameless third descriptor reports field 3.
        const QJsonValue name = field.toObject().value(QLatin1String("name"));
        if (!name.isString() || name.toString().isEmpty())
            fail(path, QStringLiteral("field %1 has no name").arg(names.size() + 1));
        names.append(name.toString());
    }
    return names;
}

// For each column of the file, the table field it fills, or -1 for a field the table lacks.
QList<int> columnFields(const Table &table, const QStringList &fileNames, const QString &path)
{
    QList<int> columns;
    QSet<int> seen;
    for (const QString &name : fileNames) {
        // fieldIndex ignores letter case, so "Id" and "id" stored side by side fill the same field
        // and fail; columns the table lacks all map to -1 and may repeat freely.
        const int index = table.fieldIndex(name);
        if (index >= 0 && seen.contains(index))
            fail(path, QStringLiteral("field %1 is stored twice").arg(name));
        seen.insert(index);
        columns.append(index);
    }
    return columns;
}

qint64 storedNextId(const QJsonObject &document, const QString &path)
{
    const QJsonValue stored = document.value(QLatin1String("nextId"));
    // A file without a counter starts at 1; settleIds still raises it above every stored id.
    if (stored.isUndefined())
        return 1;
    const std::optional<qint64> nextId = jsonInteger(stored);
    // The bound is one past kLargestId so that a table whose highest id is kLargestId still loads.
    if (!nextId || *nextId < 1 || *nextId > kLargestId + 1)
        fail(path, QStringLiteral("the id counter is out of range"));
    return *nextId;
}

QList<QVariant> rowFromJson(const QList<Field> &fields, const QJsonValue &json, const QList<int> &columns,
                            const QString &path, qsizetype rowNumber)
{
    const QJsonArray values = json.toArray();
    // toArray gives an empty array for a non-array, so the isArray test is still needed when no
    // fields are stored; each row must hold exactly one value per stored field.
    if (!json.isArray() || values.size() != columns.size())
        fail(path, QStringLiteral("row %1 does not hold %2 values").arg(rowNumber).arg(columns.size()));
    QList<QVariant> row;
    // Starting from the defaults gives fields the file lacks their default; columns mapped to -1
    // are skipped, so values of fields the table does not have are dropped.
    for (const Field &field : fields)
        row.append(field.defaultValue);
    for (qsizetype column = 0; column < columns.size(); ++column) {
        const int index = columns[column];
        if (index < 0)
            continue;
        const std::optional<QVariant> value = fieldValueFromJson(fields[index].type, values[column]);
        if (!value)
            fail(path, QStringLiteral("row %1: the value of %2 is not of type %3")
                           .arg(rowNumber)
                           .arg(fields[index].name, fieldTypeName(fields[index].type)));
        row[index] = *value;
    }
    return row;
}

// Checks the stored ids and gives ids to rows of a file that has no id field.
qint64 settleIds(QList<QList<QVariant>> &rows, int idField, bool idsStored, qint64 nextId, const QString &path)
{
    QSet<qint64> seen;
    for (QList<QVariant> &row : rows) {
        // Without an id column the rows are numbered from the counter in file order: counter 1 and
        // three rows give ids 1, 2, 3 and return 4.
        if (!idsStored) {
            if (nextId > kLargestId)
                fail(path, QStringLiteral("too many rows"));
            row[idField] = QVariant(qlonglong(nextId++));
            continue;
        }
        const qint64 id = row[idField].toLongLong();
        if (id < 1 || id > kLargestId)
            fail(path, QStringLiteral("id %1 is out of range").arg(id));
        if (seen.contains(id))
            fail(path, QStringLiteral("id %1 is stored twice").arg(id));
        seen.insert(id);
        // The counter only rises: stored counter 5 with a row id 9 returns 10, while counter 12
        // with highest id 9 stays 12, so ids of deleted rows are not given again.
        nextId = std::max(nextId, id + 1);
    }
    return nextId;
}

QByteArray jsonText(const QString &text)
{
    // Serializing a one-element array and cutting off the brackets yields the name as a quoted,
    // escaped JSON string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray fileHead(const QString &name, const QList<Field> &fields, qint64 nextId)
{
    QJsonArray descriptors;
    for (const Field &field : fields) {
        QJsonObject descriptor{{QLatin1String("name"), field.name},
                               {QLatin1String("type"), fieldTypeName(field.type)}};
        if (field.size != 0)
            descriptor.insert(QLatin1String("size"), field.size);
        descriptors.append(descriptor);
    }
    // The row list is left open after a newline; save appends the rows and closes it.
    return "{\"table\":" + jsonText(name) + ",\"fields\":"
        + QJsonDocument(descriptors).toJson(QJsonDocument::Compact) + ",\"nextId\":"
        + QByteArray::number(nextId) + ",\"rows\":[\n";
}

} // namespace

void Table::load(const QString &path)
{
    const QJsonObject document = readDocument(path);
    const QList<int> columns = columnFields(*this, fieldNamesOf(document, path), path);
    const QJsonValue storedRows = document.value(QLatin1String("rows"));
    if (!storedRows.isArray())
        fail(path, QStringLiteral("no row list"));
    qint64 nextId = storedNextId(document, path);

    QList<QList<QVariant>> rows;
    const QJsonArray rowArray = storedRows.toArray();
    for (qsizetype i = 0; i < rowArray.size(); ++i)
        rows.append(rowFromJson(m_fields, rowArray[i], columns, path, i + 1));
    const int idField = autoIncField();
    if (idField >= 0)
        nextId = settleIds(rows, idField, columns.contains(idField), nextId, path);

    // Nothing has changed before this point; the signal pair lets models such as TableModel reset
    // around the swap.
    Q_EMIT aboutToReset();
    m_rows = std::move(rows);
    m_nextId = nextId;
    m_modified = false;
    Q_EMIT reset();
}

void Table::save(const QString &path)
{
    // The counter is written with the rows, so ids of deleted rows stay used after the next load.
    QByteArray bytes = fileHead(m_name, m_fields, m_nextId);
    for (int row = 0; row < rowCount(); ++row) {
        QJsonArray values;
        for (int field = 0; field < m_fields.size(); ++field)
            values.append(fieldValueToJson(m_fields[field].type, m_rows[row][field]));
        bytes += QJsonDocument(values).toJson(QJsonDocument::Compact);
        // A comma separates rows but none follows the last, keeping one row per line and the JSON
        // valid.
        bytes += row + 1 < rowCount() ? ",\n" : "\n";
    }
    bytes += "]}\n";
    QString error;
    // When writing fails, fail throws and the modified flag stays set.
    if (!os::writeFileDurably(path, bytes, &error))
        fail(path, error);
    m_modified = false;
}

QStringList readFieldNames(const QString &path)
{
    return fieldNamesOf(readDocument(path), path);
}

bool CheckTableFile(const Table &table, const QString &path)
{
    // A missing file is only a mismatch here, whereas readFieldNames would throw ReadError for it.
    if (!QFileInfo::exists(path))
        return false;
    try {
        const QStringList stored = readFieldNames(path);
        QStringList expected = table.fieldNames();
        // With fields id, name, note and note added later, a file holding id, name passes, while
        // one holding id, note, name fails on order.
        expected.removeIf([&](const QString &name) {
            return table.fieldsAddedLater().contains(name) && !stored.contains(name);
        });
        // Unlike the matching in load, this comparison is exact, letter case included.
        if (stored != expected)
            return false;
        // The names fit; the rows must load too, or the caller would be left with a file
        // that passed the check and still cannot be read.
        Table scratch(table.name(), table.fields());
        scratch.load(path);
        return true;
    } catch (const ReadError &) {
        throw;
    } catch (const FileError &) {
        return false;
    }
}

} // namespace table

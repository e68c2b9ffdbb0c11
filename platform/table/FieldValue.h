#pragma once

#include "platform/table/Table.h"

#include <QJsonValue>
#include <optional>

// One field value in the forms a table meets it: as callers hand it in, as the file stores
// it, as a view shows it. A null value is an invalid QVariant; otherwise Integer and
// AutoInc hold qint64, String and Memo QString, Boolean bool, DateTime QDateTime and
// Float double, so that comparisons never mix representations.
namespace table {

// Ids stay exactly representable as doubles, so any JSON reader gets them right.
inline constexpr qint64 kLargestId = qint64(1) << 53;

// The value converted to the field's type, a String cut to its size. Throws ValueError
// with `what` naming the field when the value does not convert.
QVariant toFieldValue(const Field &field, const QVariant &value, const QString &what);

// True for a null value and for empty text; a required field may hold neither.
bool isEmptyValue(const QVariant &value);

// The stored form; nullopt when the JSON value does not fit the type.
std::optional<QVariant> fieldValueFromJson(FieldType type, const QJsonValue &json);
QJsonValue fieldValueToJson(FieldType type, const QVariant &value);

// The text a view shows: see Table::text().
QString fieldValueText(FieldType type, const QVariant &value);

// Negative, zero or positive as a sorts before, with or after b; null first.
int compareFieldValues(FieldType type, const QVariant &a, const QVariant &b);

QString fieldTypeName(FieldType type);

// A whole JSON number that fits in qint64; nullopt for anything else.
std::optional<qint64> jsonInteger(const QJsonValue &json);

} // namespace table

/*
 * Converts field values between the forms a table meets: values handed in by callers, JSON as
 * stored in the file, display text, and a three-way order for sorting. toFieldValue routes each
 * field type through a private parser (toInteger, toBoolean, toDateTime, toFloat, or the text cut)
 * and throws ValueError through refuse, whose message quotes at most 40 characters of the rejected
 * value. The JSON-writing, text and comparison functions expect a value already in its canonical
 * type and read it back with plain QVariant getters. Date-times are held in local time in memory
 * and written with their UTC offset.
 */
#include "platform/table/FieldValue.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace table {

namespace {

constexpr int kQuotedValueChars = 40;

QString quoted(const QVariant &value)
{
    // A value with no text form, a list for example, gives empty text; its type name is shown
    // instead so the message still says what was passed.
    const QString text = value.toString();
    if (text.isEmpty() && !value.canConvert<QString>())
        return QString::fromLatin1(value.typeName());
    // Example: a 50-character text shows its first 40 characters followed by an ellipsis inside
    // the quotes.
    if (text.size() > kQuotedValueChars)
        return u'"' + text.left(kQuotedValueChars) + QStringLiteral("...\"");
    return u'"' + text + u'"';
}

[[noreturn]] void refuse(const QString &what, const QVariant &value, const char *expected)
{
    const QString message = QStringLiteral("%1: %2 is not %3")
                                .arg(what, quoted(value), QString::fromLatin1(expected));
    throw ValueError(message.toStdString());
}

bool isIntegral(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isText(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

std::optional<qint64> toInteger(const QVariant &value)
{
    bool ok = false;
    if (isIntegral(value)) {
        // Unsigned 64-bit values above the qint64 maximum would wrap in toLongLong, so they are
        // refused first.
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
            const quint64 unsignedValue = value.toULongLong();
            if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
        }
        return value.toLongLong();
    }
    if (isFloating(value)) {
        // 2^63 is the first double outside qint64; smaller magnitudes convert exactly.
        constexpr double kInt64LimitAsDouble = 9223372036854775808.0;
        const double number = value.toDouble();
        // Whole finite numbers in [-2^63, 2^63) pass: 3.0 gives 3, while 3.5, NaN and 1e19 are
        // refused.
        if (!std::isfinite(number) || number != std::trunc(number) || number >= kInt64LimitAsDouble
            || number < -kInt64LimitAsDouble)
            return std::nullopt;
        return qint64(number);
    }
    if (isText(value)) {
        // Base 10 only, surrounding spaces ignored: " 42 " gives 42, while "4.0" and "0x10" are
        // refused.
        const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return number;
    }
    return std::nullopt;
}

std::optional<bool> toBoolean(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (isIntegral(value)) {
        // Only 0 and 1 map to booleans; 2 is refused rather than read as true.
        const qint64 number = value.toLongLong();
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        // The words in any case and the digits 1 and 0, after trimming; other text such as "yes"
        // is refused.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == u'1')
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == u'0')
            return false;
    }
    return std::nullopt;
}

std::optional<QDateTime> toDateTime(const QVariant &value)
{
    QDateTime dateTime;
    if (value.metaType().id() == QMetaType::QDateTime)
        dateTime = value.toDateTime();
    else if (value.metaType().id() == QMetaType::QDate)
        dateTime = value.toDate().startOfDay();
    else if (isText(value))
        dateTime = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    // Every accepted value is converted to local time, so values from different sources compare
    // alike.
    return dateTime.toLocalTime();
}

std::optional<double> toFloat(const QVariant &value)
{
    bool ok = false;
    double number = 0;
    if (isFloating(value) || isIntegral(value)) {
        // Integers become doubles here; the finiteness check below also refuses infinities and NaN
        // from text, so a Float holds only finite numbers.
        number = value.toDouble();
        ok = true;
    } else if (isText(value)) {
        number = value.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A cut never splits a surrogate pair: half a character is not text.
QString cutToSize(QString text, int sizeChars)
{
    // A size of zero or less means no cut.
    if (sizeChars <= 0 || text.size() <= sizeChars)
        return text;
    qsizetype end = sizeChars;
    // Example: size 3 and "ab" followed by one emoji (four UTF-16 units): unit 3 is the high
    // surrogate, so end drops to 2 and "ab" remains.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

bool isBlankText(const QVariant &value)
{
    // Whitespace-only text counts as blank, which the typed fields treat as null.
    return isText(value) && value.toString().trimmed().isEmpty();
}

// Stored with its UTC offset so that a file read in another time zone means the same instant.
QString isoText(const QDateTime &dateTime)
{
    // Re-expressing the time at its own offset makes the ISO text end in that offset, such as
    // +02:00 for a local time two hours ahead of UTC, instead of a bare local time.
    return dateTime.toOffsetFromUtc(dateTime.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

template<typename T>
int threeWay(const T &a, const T &b)
{
    // Built on < alone; for booleans false sorts first, which makes null sort first when
    // compareFieldValues passes validity flags.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QVariant toFieldValue(const Field &field, const QVariant &value, const QString &what)
{
    // An invalid or null QVariant is a null field value for every type; whether null is allowed is
    // checked by the table.
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        // Blank text stands for null in every non-text type.
        if (isBlankText(value))
            return {};
        if (const auto number = toInteger(value))
            return QVariant(qlonglong(*number));
        refuse(what, value, "an integer");
    case FieldType::Boolean:
        if (isBlankText(value))
            return {};
        if (const auto flag = toBoolean(value))
            return QVariant(*flag);
        refuse(what, value, "a boolean");
    case FieldType::DateTime:
        if (isBlankText(value))
            return {};
        if (const auto dateTime = toDateTime(value))
            return QVariant(*dateTime);
        refuse(what, value, "a date and time");
    case FieldType::Float:
        if (isBlankText(value))
            return {};
        if (const auto number = toFloat(value))
            return QVariant(*number);
        refuse(what, value, "a number");
    case FieldType::String:
    case FieldType::Memo:
        // A QStringList can convert to QString, so it is refused by type; blank text stays as text
        // here rather than becoming null.
        if (!value.canConvert<QString>() || value.metaType().id() == QMetaType::QStringList)
            refuse(what, value, "text");
        // Only String is cut, to field.size UTF-16 units; Memo keeps its full length.
        return QVariant(field.type == FieldType::String ? cutToSize(value.toString(), field.size)
                                                        : value.toString());
    }
    // Reached only for a FieldType value outside the listed ones.
    refuse(what, value, "of a known type");
}

bool isEmptyValue(const QVariant &value)
{
    // Only a QString counts as empty text; " " is not empty here, and 0 or false are values.
    return !value.isValid() || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
}

std::optional<QVariant> fieldValueFromJson(FieldType type, const QJsonValue &json)
{
    // JSON null is a null value for every type but AutoInc, whose stored rows must hold a number.
    if (json.isNull())
        return type == FieldType::AutoInc ? std::nullopt : std::optional<QVariant>(QVariant());
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        if (const auto number = jsonInteger(json))
            return QVariant(qlonglong(*number));
        return std::nullopt;
    case FieldType::String:
    case FieldType::Memo:
        return json.isString() ? std::optional<QVariant>(json.toString()) : std::nullopt;
    case FieldType::Boolean:
        return json.isBool() ? std::optional<QVariant>(json.toBool()) : std::nullopt;
    case FieldType::DateTime: {
        if (!json.isString())
            return std::nullopt;
        const QDateTime dateTime = QDateTime::fromString(json.toString(), Qt::ISODateWithMs);
        // The same ISO parse as for text input, converted to local time.
        return dateTime.isValid() ? std::optional<QVariant>(dateTime.toLocalTime()) : std::nullopt;
    }
    case FieldType::Float:
        // Whole JSON numbers are doubles too, so 3 reads as 3.0.
        return json.isDouble() ? std::optional<QVariant>(json.toDouble()) : std::nullopt;
    }
    return std::nullopt;
}

QJsonValue fieldValueToJson(FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QJsonValue(qint64(value.toLongLong()));
    case FieldType::String:
    case FieldType::Memo:
        return QJsonValue(value.toString());
    case FieldType::Boolean:
        return QJsonValue(value.toBool());
    case FieldType::DateTime:
        // Written with its UTC offset by isoText, a form fieldValueFromJson reads back.
        return QJsonValue(isoText(value.toDateTime()));
    case FieldType::Float:
        return QJsonValue(value.toDouble());
    }
    return QJsonValue(QJsonValue::Null);
}

QString fieldValueText(FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Boolean:
        // Booleans show as True and False, which is also what findRow matches against.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        // Shown to the second; milliseconds are dropped in the display text only.
        return value.toDateTime().toString(Qt::ISODate);
    case FieldType::Float:
        // The shortest text that reads back as the same double: 0.1 shows as 0.1, and 1e21 as
        // 1e+21.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::String:
    case FieldType::Memo:
        return value.toString();
    }
    return {};
}

int compareFieldValues(FieldType type, const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return threeWay(a.isValid(), b.isValid());
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return threeWay(a.toLongLong(), b.toLongLong());
    case FieldType::Boolean:
        return threeWay(a.toBool(), b.toBool());
    case FieldType::DateTime:
        return threeWay(a.toDateTime(), b.toDateTime());
    case FieldType::Float:
        return threeWay(a.toDouble(), b.toDouble());
    case FieldType::String:
    case FieldType::Memo:
        // Case-sensitive comparison of UTF-16 code units, not a locale collation.
        return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    }
    return 0;
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc:
        return QStringLiteral("autoinc");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::String:
        return QStringLiteral("string");
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::DateTime:
        return QStringLiteral("datetime");
    case FieldType::Float:
        return QStringLiteral("float");
    }
    return {};
}

std::optional<qint64> jsonInteger(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::nullopt;
    // toInteger() answers its fallback for fractions and numbers outside qint64; two
    // different fallbacks tell that apart from a stored 0 or 1.
    const qint64 withZero = json.toInteger(0);
    // For 2.5 the two calls answer 0 and 1, so it is refused; for 7 both answer 7.
    if (withZero != json.toInteger(1))
        return std::nullopt;
    return withZero;
}

} // namespace table

/*
 * Builds the field and index lists of the desktop's tables: identities, accounts and the two
 * in-memory boxes. Small helpers fill table::Field aggregates in the order name, type, size,
 * required, default and label, so each table reads one field per line. boxFields and boxIndexes
 * take a Box and add what only the DelBox has: an idaction that defaults to 0 under the label
 * "Action", a trailing "Prichina" field, and sort indexes over both. Every sortable box field gets
 * a pair of single-field indexes, one ascending and one descending.
 */
#include "desktop/mail/DesktopTables.h"

namespace desktop {

using table::Field;
using table::FieldType;

namespace {

// An auto-increment key with size 0, not required and no default, since the table assigns its
// values; the name defaults to "id".
Field autoInc(const QString &name = QStringLiteral("id"), const QString &label = {})
{
    return {name, FieldType::AutoInc, 0, false, {}, label};
}
// A string field of the given size with no default value.
Field text(const QString &name, int size, bool required = false, const QString &label = {})
{
    return {name, FieldType::String, size, required, {}, label};
}
// A field whose type takes no size (integer, memo, date, boolean), so the size slot stays 0.
Field typed(const QString &name, FieldType type, bool required = false, const QVariant &defaultValue = {},
            const QString &label = {})
{
    return {name, type, 0, required, defaultValue, label};
}
// Never required and defaults to false, so a new row starts with the flag cleared.
Field flag(const QString &name, const QString &label = {})
{
    return typed(name, FieldType::Boolean, false, false, label);
}

// One field in one direction: single("from_desc", "from", true) sorts by from, descending.
table::Index single(const QString &name, const QString &field, bool descending = false)
{
    return {name, {{field, descending}}};
}

} // namespace

// Only username has a size limit and a label; default, startmailclient and AutoLogin are flags
// that start false.
QList<Field> identityFields()
{
    return {
        autoInc(),
        text(QStringLiteral("username"), 100, false, QStringLiteral("User name")),
        typed(QStringLiteral("password"), FieldType::Memo),
        flag(QStringLiteral("default"), QStringLiteral("Default")),
        text(QStringLiteral("mailclient"), 200),
        flag(QStringLiteral("startmailclient")),
        flag(QStringLiteral("AutoLogin")),
    };
}

// One ascending single-field index each over id, default and AutoLogin, in that order.
QList<table::Index> identityIndexes()
{
    return {single(QStringLiteral("id"), QStringLiteral("id")),
            single(QStringLiteral("default"), QStringLiteral("default")),
            single(QStringLiteral("autologin"), QStringLiteral("AutoLogin"))};
}

// Required fields with a default (port, proto, authtype, security, authmethod, smtp_security)
// start filled on a new row, while description, login and email are required with none, so a post
// must give them. The fields that need both a size and a default are written as plain aggregates,
// because text() takes no default.
QList<Field> accountFields()
{
    return {
        autoInc(),
        typed(QStringLiteral("identity"), FieldType::Integer),
        text(QStringLiteral("description"), 100, true, QStringLiteral("Description")),
        text(QStringLiteral("host"), 50),
        typed(QStringLiteral("port"), FieldType::Integer, true, DefaultPort),
        {QStringLiteral("proto"), FieldType::String, 4, true, ProtoPop3, {}},
        text(QStringLiteral("login"), 50, true),
        typed(QStringLiteral("password"), FieldType::Memo),
        {QStringLiteral("authtype"), FieldType::String, 5, true, AuthTypeLogin, {}},
        flag(QStringLiteral("storepasword")),
        text(QStringLiteral("smtp_host"), 50),
        typed(QStringLiteral("smtp_host_port"), FieldType::Integer, false, DefaultSmtpPort),
        text(QStringLiteral("email"), 100, true),
        {QStringLiteral("security"), FieldType::String, 8, true, DefaultSecurity, {}},
        text(QStringLiteral("fingerprint"), FingerprintChars),
        {QStringLiteral("authmethod"), FieldType::String, 8, true, AuthMethodPassword, {}},
        text(QStringLiteral("oauth2provider"), 50),
        {QStringLiteral("smtp_security"), FieldType::String, 8, true, DefaultSecurity, {}},
        text(QStringLiteral("smtp_fingerprint"), FingerprintChars),
    };
}

// Must stay equal to the last six names of accountFields, in the same order.
QStringList accountFieldsAddedLater()
{
    return {QStringLiteral("security"),       QStringLiteral("fingerprint"),   QStringLiteral("authmethod"),
            QStringLiteral("oauth2provider"), QStringLiteral("smtp_security"), QStringLiteral("smtp_fingerprint")};
}

QList<table::Index> accountIndexes()
{
    return {single(QStringLiteral("ID"), QStringLiteral("ID")),
            single(QStringLiteral("identity"), QStringLiteral("identity"))};
}

// In the InBox the id is labelled "#" like the Selected flag; in the DelBox it has no label.
// idaction gets a default of 0 and the label "Action" only in the DelBox.
QList<Field> boxFields(Box box)
{
    const bool delBox = box == Box::DelBox;
    QList<Field> fields{
        autoInc(QStringLiteral("id"), delBox ? QString() : QStringLiteral("#")),
        flag(QStringLiteral("Selected"), QStringLiteral("#")),
        flag(QStringLiteral("attachment"), QStringLiteral("@")),
        typed(QStringLiteral("idaction"), FieldType::Integer, false, delBox ? QVariant(0) : QVariant(),
              delBox ? QStringLiteral("Action") : QString()),
        text(QStringLiteral("from"), 100, false, QStringLiteral("From")),
        text(QStringLiteral("to"), 100, false, QStringLiteral("To")),
        text(QStringLiteral("subject"), 100, false, QStringLiteral("Subject")),
        typed(QStringLiteral("size"), FieldType::Integer, false, {}, QStringLiteral("Size")),
        typed(QStringLiteral("date"), FieldType::DateTime, false, {}, QStringLiteral("Date")),
        text(QStringLiteral("organization"), 100, false, QStringLiteral("Organization")),
        typed(QStringLiteral("header"), FieldType::Memo),
        typed(QStringLiteral("idaccount"), FieldType::Integer),
        typed(QStringLiteral("messagenum"), FieldType::Integer),
        // Which message the row describes, whatever number it has later (memo fields: a cut
        // id would name no message).
        typed(QStringLiteral("uidl"), FieldType::Memo),
        typed(QStringLiteral("messageid"), FieldType::Memo),
    };
    // Only the DelBox has this field, and it comes after every shared field.
    if (delBox)
        fields.append(text(QStringLiteral("Prichina"), 100, false, QStringLiteral("Reason")));
    return fields;
}

// Each listed field yields "<field>_asc" and then "<field>_desc", with id first, so "id_asc" is
// the first index. The InBox's 9 fields give 18 indexes plus idaccount, 19 in all; the DelBox adds
// Prichina and idaction for 23.
QList<table::Index> boxIndexes(Box box)
{
    QStringList sorted{QStringLiteral("id"),   QStringLiteral("attachment"),   QStringLiteral("from"),
                       QStringLiteral("to"),   QStringLiteral("subject"),      QStringLiteral("size"),
                       QStringLiteral("date"), QStringLiteral("organization"), QStringLiteral("Selected")};
    if (box == Box::DelBox)
        sorted << QStringLiteral("Prichina") << QStringLiteral("idaction");
    QList<table::Index> indexes;
    for (const QString &field : sorted) {
        indexes.append(single(field + QStringLiteral("_asc"), field));
        indexes.append(single(field + QStringLiteral("_desc"), field, true));
    }
    // idaccount is no sort column: it has one ascending index, named without a suffix.
    indexes.append(single(QStringLiteral("idaccount"), QStringLiteral("idaccount")));
    return indexes;
}

} // namespace desktop

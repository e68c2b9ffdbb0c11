/*
 * Holds the desktop program's tables and its login state: the identity and account tables on disk,
 * the InBox and DelBox in memory, and the filter name lists. It also tracks which identity is
 * logged in and which is current. open loads the settings and tables, empties the boxes and
 * converts old stored passwords; reloadChanged later rereads only files whose stamp moved.
 * Identity and account changes go through table::editFile with the table's file, and name-list
 * changes go through the filter tables. Notices raised before a handler exists are held and
 * delivered once one is set.
 */
#include "desktop/mail/DataModule.h"

#include "desktop/mail/StoredPasswords.h"
#include "i18n/Translator.h"
#include "platform/os/SetAside.h"
#include "platform/secrets/Secrets.h"
#include "platform/table/SharedFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <utility>

namespace desktop {

namespace {

const QString PasswordField = QStringLiteral("password");
const QString NameField = QStringLiteral("name");
const QString DefaultField = QStringLiteral("default");
const QString AutoLoginField = QStringLiteral("AutoLogin");
const QString IdentityField = QStringLiteral("identity");

table::Table &withIndexes(table::Table &table, const QList<table::Index> &indexes, const QString &current)
{
    for (const table::Index &index : indexes)
        table.addIndex(index);
    table.setCurrentIndex(current);
    return table;
}

// Text that is not a number converts to 0 and is checked as such; the message quotes the value as
// it was given.
void checkPort(const QVariant &value, const QString &field)
{
    const qint64 port = value.toLongLong();
    if (port < LowestPort || port > HighestPort)
        throw table::ValueError(QStringLiteral("%1 must be a port from %2 to %3, not %4")
                                    .arg(field)
                                    .arg(LowestPort)
                                    .arg(HighestPort)
                                    .arg(value.toString())
                                    .toStdString());
}

} // namespace

// cdsFriends and cdsBlackList are initialised from the filter tables' name lists; accounts are
// ordered by identity and both boxes by ascending id.
TDM::TDM(const QString &dataDir, QObject *parent)
    : QObject(parent),
      m_dataDir(dataDir),
      m_filterTables(dataDir, filter::Program::Desktop, filter::WriteMode::Immediate),
      cdsIdentities(QStringLiteral("Identities"), identityFields(), this),
      cdsAccounts(QStringLiteral("Accounts"), accountFields(), this),
      cdsInBox(QStringLiteral("InBox"), boxFields(Box::InBox), this),
      cdsDelBox(QStringLiteral("DelBox"), boxFields(Box::DelBox), this),
      cdsFriends(m_filterTables.friends),
      cdsBlackList(m_filterTables.blackList)
{
    setObjectName(QStringLiteral("DM"));
    withIndexes(cdsIdentities, identityIndexes(), QStringLiteral("id"));
    withIndexes(cdsAccounts, accountIndexes(), QStringLiteral("identity"));
    cdsAccounts.setFieldsAddedLater(accountFieldsAddedLater());
    withIndexes(cdsInBox, boxIndexes(Box::InBox), QStringLiteral("id_asc"));
    withIndexes(cdsDelBox, boxIndexes(Box::DelBox), QStringLiteral("id_asc"));
}

void TDM::setNoticeHandler(filter::FilterTables::NoticeHandler handler)
{
    m_noticeHandler = std::move(handler);
    m_filterTables.setNoticeHandler(m_noticeHandler);
    if (!m_noticeHandler)
        return;
    // std::exchange empties the held list before delivery, so the notices go out once, in the
    // order they came. Setting an empty handler delivers nothing, and later notices are held
    // again.
    for (const QString &notice : std::exchange(m_heldNotices, {}))
        m_noticeHandler(notice);
}

void TDM::notify(const QString &notice)
{
    if (m_noticeHandler)
        m_noticeHandler(notice);
    else
        m_heldNotices.append(notice);
}

QString TDM::pathOf(const QString &file) const
{
    return QDir(m_dataDir).filePath(file);
}

void TDM::open()
{
    QStringList warnings;
    // Settings warnings go through notify, so they wait if no handler is set yet.
    m_settings = MiscSettings::load(m_dataDir, &warnings);
    for (const QString &warning : warnings)
        notify(warning);
    m_filterTables.openNameLists();
    openTable(cdsIdentities, IdentitiesFile);
    openTable(cdsAccounts, AccountsFile);
    // The boxes live only in memory and start empty on each open; password migration runs last
    // because it reads the loaded tables.
    emptyBoxes();
    migratePasswords();
}

void TDM::saveTimerSettings(int minutes, int hours, bool enabled)
{
    // Out-of-range minutes and hours are clamped, not refused, before the timer settings are
    // written.
    m_settings.minutes = MiscSettings::clampMinutes(minutes);
    m_settings.hours = MiscSettings::clampHours(hours);
    m_settings.enabled = enabled;
    m_settings.saveTimer(m_dataDir);
}

// A file of another structure is kept under a name with the time, never deleted; a file
// that cannot be read is an error and stays as it is.
void TDM::reloadChanged()
{
    m_filterTables.reloadChanged();
    reloadTable(cdsIdentities, IdentitiesFile);
    reloadTable(cdsAccounts, AccountsFile);
}

void TDM::reloadTable(table::Table &table, const QString &file)
{
    // The file is read again only when its stamp differs from the one recorded at its last open.
    if (os::FileStamp::of(pathOf(file)) == m_stamps.value(file))
        return;
    openTable(table, file);
}

void TDM::openTable(table::Table &table, const QString &file)
{
    const QString path = pathOf(file);
    // The stamp is recorded before the check, so a later reload compares against this state even
    // when the file is then set aside.
    m_stamps.insert(file, os::FileStamp::of(path));
    if (table::CheckTableFile(table, path)) {
        table.load(path);
        return;
    }
    // The table is emptied first; a missing file simply leaves it empty.
    table.recreate();
    if (!QFileInfo::exists(path))
        return;
    // Under the file's lock the check runs again, and only a file still failing it is set aside.
    // When setting aside fails, FileError is thrown and the file stays as it is.
    table::FileLock lock(path);
    if (table::CheckTableFile(table, path)) { // another run mended it meanwhile
        table.load(path);
        return;
    }
    QString error;
    const QString keptAs = os::setAside(path, &error);
    if (keptAs.isEmpty())
        throw table::FileError(QStringLiteral("%1 does not hold the %2 table and cannot be set aside: %3")
                                   .arg(QDir::toNativeSeparators(path), table.name(), error)
                                   .toStdString());
    notify(QStringLiteral("%1 does not hold the %2 table: it is kept as %3 and the table starts empty")
               .arg(file, table.name(), QDir::toNativeSeparators(keptAs)));
}

void TDM::migratePasswords()
{
    // One entry per table: the field passed with the stored text to legacyPassword, the test for a
    // stored password needing no change, and the function that stores a converted one.
    struct Migration {
        table::Table &table;
        QString file;
        QString keyField;
        bool (*isSafe)(const QString &stored);
        QString (*stored)(const QString &password);
    };
    const Migration migrations[] = {
        {cdsIdentities, IdentitiesFile, QStringLiteral("username"), isIdentityPasswordSafe, storedIdentityPassword},
        {cdsAccounts, AccountsFile, QStringLiteral("login"), isAccountPasswordSafe, storedAccountPassword},
    };
    for (const Migration &m : migrations) {
        const auto unsafeRow = [&m](const table::Table &t, int from) {
            for (int row = from; row < t.rowCount(); ++row)
                if (!m.isSafe(t.text(row, PasswordField)))
                    return row;
            return -1;
        };
        // A table whose passwords all pass is not opened for editing, so its file is not
        // rewritten.
        if (unsafeRow(m.table, 0) < 0)
            continue;
        table::editFile(m.table, pathOf(m.file), [&](table::Table &t) {
            // The scan runs again on the table editFile hands over and resumes after each
            // converted row: with rows 1 and 3 failing, row 1 is converted, then row 3, then the
            // scan returns -1.
            for (int row = unsafeRow(t, 0); row >= 0; row = unsafeRow(t, row + 1)) {
                const QString password = legacyPassword(t.text(row, PasswordField), t.text(row, m.keyField));
                t.setValue(row, PasswordField, m.stored(password));
            }
        });
    }
}

int TDM::findIdentity(const QString &username) const
{
    // The username is matched without regard to case, starting at row 0; the result is a row, or
    // what findRow gives when nothing matches.
    return cdsIdentities.findRow(QStringLiteral("username"), username, 0, Qt::CaseInsensitive);
}

qint64 TDM::addIdentity(const QString &username, const QString &password)
{
    const QString stored = storedIdentityPassword(password);
    // the accounts as the file has them now: another run may have added some
    reloadTable(cdsAccounts, AccountsFile);
    // The highest identity id any account names, removed identities included. raiseNextId keeps
    // the new identity's id above it, so accounts left by an identity that no longer exists do not
    // fall to the new one. Accounts naming identities 2 and 7 make the next id at least 8.
    qint64 highestNamed = 0;
    for (int row = 0; row < cdsAccounts.rowCount(); ++row)
        highestNamed = std::max(highestNamed, cdsAccounts.integer(row, IdentityField));
    qint64 id = NewRow;
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [&](table::Table &t) {
        t.raiseNextId(highestNamed + 1);
        const int row = t.append({{QStringLiteral("username"), username},
                                  {PasswordField, stored},
                                  {QStringLiteral("default"), t.isEmpty()}});
        id = t.id(row);
    });
    return id;
}

void TDM::setIdentityPassword(qint64 id, const QString &password)
{
    const QString stored = storedIdentityPassword(password);
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [&](table::Table &t) {
        const int row = t.rowOfId(id);
        if (row < 0)
            throw table::ValueError(QStringLiteral("there is no identity %1").arg(id).toStdString());
        t.setValue(row, PasswordField, stored);
    });
}

bool TDM::checkIdentityPassword(int row, const QString &typed) const
{
    return checkStoredIdentityPassword(cdsIdentities.text(row, PasswordField), typed);
}

int TDM::autoLoginRow() const
{
    for (int row = 0; row < cdsIdentities.rowCount(); ++row)
        if (cdsIdentities.boolean(row, AutoLoginField))
            return row;
    return -1;
}

void TDM::setDefaultIdentity(qint64 id)
{
    // An unknown id throws before any row changes; otherwise exactly the matching row is default
    // afterwards.
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [id](table::Table &t) {
        if (t.rowOfId(id) < 0)
            throw table::ValueError(QStringLiteral("there is no identity %1").arg(id).toStdString());
        for (int row = 0; row < t.rowCount(); ++row)
            t.setValue(row, DefaultField, t.id(row) == id);
    });
}

void TDM::setAutoLogin(qint64 id, bool on)
{
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [id, on](table::Table &t) {
        if (t.rowOfId(id) < 0)
            throw table::ValueError(QStringLiteral("there is no identity %1").arg(id).toStdString());
        // Turning it on clears it on every other row, so at most one identity logs in
        // automatically; turning it off touches only that row.
        for (int row = 0; row < t.rowCount(); ++row)
            if (t.id(row) == id)
                t.setValue(row, AutoLoginField, on);
            else if (on)
                t.setValue(row, AutoLoginField, false);
    });
}

void TDM::setIdentityMailClient(qint64 id, const QVariantMap &values)
{
    // Keys are checked before the file is edited, so one wrong key changes nothing.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != QLatin1String("mailclient") && it.key() != QLatin1String("startmailclient"))
            throw table::ValueError(QStringLiteral("%1 is no mail client setting").arg(it.key()).toStdString());
    }
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [&](table::Table &t) {
        const int row = t.rowOfId(id);
        if (row < 0)
            throw table::ValueError(QStringLiteral("there is no identity %1").arg(id).toStdString());
        t.setValues(row, values);
    });
}

void TDM::removeIdentity(qint64 id)
{
    // Accounts go before the identity, walking from the last row so removeRow does not shift rows
    // still to be visited.
    table::editFile(cdsAccounts, pathOf(AccountsFile), [id](table::Table &t) {
        for (int row = t.rowCount() - 1; row >= 0; --row)
            if (t.integer(row, QStringLiteral("identity")) == id)
                t.removeRow(row);
    });
    table::editFile(cdsIdentities, pathOf(IdentitiesFile), [id](table::Table &t) {
        if (const int row = t.rowOfId(id); row >= 0)
            t.removeRow(row);
    });
    // Clearing the current identity emits currentIdentityChanged. Clearing the logged one empties
    // the boxes, since their rows came from its accounts.
    if (m_currentIdentity == id)
        setCurrentIdentity(-1);
    if (m_loggedIdentity == id) {
        m_loggedIdentity = -1;
        emptyBoxes();
    }
}

void TDM::logIn(qint64 id)
{
    // The boxes are emptied because they hold the previous identity's messages; setCurrentIdentity
    // emits only if the identity changes.
    m_loggedIdentity = id;
    emptyBoxes();
    setCurrentIdentity(id);
}

bool TDM::isAccountOf(int accountRow, qint64 identity) const
{
    const QVariant owner = cdsAccounts.value(accountRow, IdentityField);
    // A negative identity, as when nobody is logged in, owns no account, nor does an owner that is
    // missing from the row.
    return identity >= 0 && owner.isValid() && owner.toLongLong() == identity;
}

int TDM::loggedAccountRow(qint64 accountId) const
{
    const int row = cdsAccounts.rowOfId(accountId);
    return row >= 0 && isAccountOf(row, m_loggedIdentity) ? row : -1;
}

QList<int> TDM::loggedAccountRows() const
{
    QList<int> rows;
    for (int row : cdsAccounts.indexedRows())
        if (isAccountOf(row, m_loggedIdentity))
            rows.append(row);
    return rows;
}

QList<int> TDM::orphanedAccountRows() const
{
    QList<int> rows;
    for (int row : cdsAccounts.indexedRows()) {
        const QVariant owner = cdsAccounts.value(row, IdentityField);
        // An account is orphaned when it names no identity or names one with no row in the
        // identities table.
        if (!owner.isValid() || cdsIdentities.rowOfId(owner.toLongLong()) < 0)
            rows.append(row);
    }
    return rows;
}

QString TDM::orphanedAccountList() const
{
    QStringList descriptions;
    for (int row : orphanedAccountRows())
        descriptions.append(QLatin1Char('"') + cdsAccounts.text(row, QStringLiteral("description")) + QLatin1Char('"'));
    return descriptions.join(QStringLiteral(", "));
}

int TDM::removeOrphanedAccounts()
{
    // The identities are reread first, so one added by another run is not taken for missing.
    reloadTable(cdsIdentities, IdentitiesFile);
    int removed = 0;
    table::editFile(cdsAccounts, pathOf(AccountsFile), [&](table::Table &t) {
        removed = 0;
        for (int row = t.rowCount() - 1; row >= 0; --row) {
            const QVariant owner = t.value(row, IdentityField);
            if (!owner.isValid() || cdsIdentities.rowOfId(owner.toLongLong()) < 0) {
                t.removeRow(row);
                ++removed;
            }
        }
    });
    return removed;
}

void TDM::setCurrentIdentity(qint64 id)
{
    // Setting the same identity again emits nothing.
    if (id == m_currentIdentity)
        return;
    m_currentIdentity = id;
    Q_EMIT currentIdentityChanged(id);
}

bool TDM::isCurrentAccount(int accountRow) const
{
    return isAccountOf(accountRow, m_currentIdentity);
}

QList<int> TDM::currentAccountRows() const
{
    QList<int> rows;
    for (int row : cdsAccounts.indexedRows())
        if (isCurrentAccount(row))
            rows.append(row);
    return rows;
}

void TDM::rememberMoves(Box to, const QList<qint64> &ids)
{
    const table::Table &box = to == Box::DelBox ? cdsDelBox : cdsInBox;
    for (const qint64 id : ids) {
        // Ids no longer in the target box are skipped. Each move is kept under the logged identity
        // and the row's own account, and BoxMoves drops rows with neither UIDL nor Message-ID.
        const int row = box.rowOfId(id);
        if (row < 0)
            continue;
        m_boxMoves.remember(m_loggedIdentity, box.integer(row, QStringLiteral("idaccount")),
                            box.text(row, QStringLiteral("uidl")), box.text(row, QStringLiteral("messageid")),
                            box.integer(row, QStringLiteral("size")), to);
    }
}

QString TDM::movedFromInBoxReason() const
{
    const QString english = QStringLiteral("Moved from InBox");
    // Without a translator the English text is used.
    return m_translator ? m_translator->Translate(QStringLiteral("svxInBox.MovedFrom"), english) : english;
}

QString TDM::newAccountName() const
{
    if (!m_translator)
        return DefaultNewAccountName;
    return m_translator->Translate(QStringLiteral("NewAccountName"), DefaultNewAccountName);
}

void TDM::checkAccount(QVariantMap &values, const QString &proto) const
{
    // The protocol must be known. For webmail, host is always overwritten with the settings'
    // domain, whatever the caller gave.
    if (!Protocols.contains(proto))
        throw table::ValueError(
            QStringLiteral("proto must be one of %1, not %2").arg(Protocols.join(QStringLiteral(", ")), proto).toStdString());
    if (proto == ProtoWebMail)
        values.insert(QStringLiteral("host"), m_settings.webMailDomain);
    // A port field is checked only when it is present and not empty, so an empty value is accepted
    // as it is.
    for (const QString &field : {QStringLiteral("port"), QStringLiteral("smtp_host_port")}) {
        const QVariant port = values.value(field);
        if (values.contains(field) && !port.toString().isEmpty())
            checkPort(port, field);
    }
}

qint64 TDM::postAccount(qint64 id, const QVariantMap &values, const std::optional<QString> &password)
{
    QVariantMap changes = values;
    // A new account without an identity gets the current one; when none is current (-1) or the
    // value is below 1, it is refused. A missing description gets the translated default name.
    if (id == NewRow) {
        if (!changes.contains(QStringLiteral("identity")))
            changes.insert(QStringLiteral("identity"), m_currentIdentity);
        if (changes.value(QStringLiteral("identity")).toLongLong() < 1)
            throw table::ValueError("a new account needs an identity");
        if (!changes.contains(QStringLiteral("description")))
            changes.insert(QStringLiteral("description"), newAccountName());
    }
    // With no password given, the stored one is left as it is.
    if (password)
        changes.insert(PasswordField, storedAccountPassword(*password));
    qint64 posted = id;
    table::editFile(cdsAccounts, pathOf(AccountsFile), [&](table::Table &t) {
        const int row = id == NewRow ? -1 : t.rowOfId(id);
        if (id != NewRow && row < 0)
            throw table::ValueError(QStringLiteral("there is no account %1").arg(id).toStdString());
        const QString protoField = QStringLiteral("proto");
        // The protocol checked is the one being set, else the field default for a new row, else
        // the row's stored one. Changing only the port of an existing row therefore checks it
        // against that row's protocol.
        const QString proto = changes.contains(protoField) ? changes.value(protoField).toString()
                              : row < 0                    ? t.fields()[t.field(protoField)].defaultValue.toString()
                                                           : t.text(row, protoField);
        checkAccount(changes, proto);
        if (row < 0)
            posted = t.id(t.append(changes));
        else
            t.setValues(row, changes);
    });
    return posted;
}

void TDM::removeAccount(qint64 id)
{
    table::editFile(cdsAccounts, pathOf(AccountsFile), [id](table::Table &t) {
        if (const int row = t.rowOfId(id); row >= 0)
            t.removeRow(row);
    });
}

QString TDM::accountPassword(int row) const
{
    try {
        // A secrets failure becomes a PasswordError naming the account by its description, so the
        // user knows which password to set again.
        return accountPasswordOf(cdsAccounts.text(row, PasswordField), cdsAccounts.text(row, QStringLiteral("login")));
    } catch (const secrets::SecretError &error) {
        throw PasswordError(QStringLiteral("the password of account %1 cannot be read; set it again (%2)")
                                .arg(cdsAccounts.text(row, QStringLiteral("description")), QString::fromUtf8(error.what()))
                                .toStdString());
    }
}

std::optional<Refusal> TDM::postName(table::Table &list, qint64 id, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A blank name is refused before any edit; an id that is neither NewRow nor found leaves the
    // list unchanged.
    if (trimmed.isEmpty())
        return blankNameRefusal(list);
    m_filterTables.edit(list, [&](table::Table &t) {
        if (id == NewRow)
            t.append({{NameField, trimmed}});
        else if (const int row = t.rowOfId(id); row >= 0)
            t.setValue(row, NameField, trimmed);
    });
    return std::nullopt;
}

std::optional<Refusal> TDM::appendNames(table::Table &list, const QStringList &names, qsizetype &stored)
{
    stored = 0;
    qsizetype kept = 0;
    // Only the names before the first blank one are stored. For {"a", " b ", "", "c"}, kept is 2:
    // "a" and "b" are appended, "c" is not, and the refusal is returned with stored at 2.
    while (kept < names.size() && !names[kept].trimmed().isEmpty())
        ++kept;
    if (kept > 0) {
        m_filterTables.edit(list, [&](table::Table &t) {
            for (qsizetype i = 0; i < kept; ++i)
                t.append({{NameField, names[i].trimmed()}});
        });
        stored = kept;
    }
    if (kept < names.size())
        return blankNameRefusal(list);
    return std::nullopt;
}

Refusal TDM::blankNameRefusal(const table::Table &list) const
{
    // The list is told apart by address: any list other than cdsFriends gets the blacklist's
    // question key.
    const QString key = &list == &cdsFriends ? QStringLiteral("FriendsFrame.EmptyQuestion")
                                             : QStringLiteral("BlackListFrame.EmptyQuestion");
    return Refusal{key, QStringLiteral("Please enter value!")};
}

void TDM::removeName(table::Table &list, qint64 id)
{
    m_filterTables.edit(list, [id](table::Table &t) {
        if (const int row = t.rowOfId(id); row >= 0)
            t.removeRow(row);
    });
}

void TDM::emptyBoxes()
{
    cdsInBox.recreate();
    cdsDelBox.recreate();
}

} // namespace desktop

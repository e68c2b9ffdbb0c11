#pragma once

#include "desktop/mail/BoxMoves.h"
#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/MiscSettings.h"
#include "filter/FilterTables.h"
#include "platform/os/FileStamp.h"
#include "platform/table/Table.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace i18n {
class TTranslator;
}

namespace desktop {

// A change the data module refuses for a reason the user is to read. The caller shows the
// text of `key` in the current language, `text` in English: a message box in the windows,
// one line on the command line.
struct Refusal {
    QString key;
    QString text;
};

// What the user reads when accounts belong to no identity (orphanedAccountRows), in English
// (the windows look it up under "DM.OrphanedAccounts"); <%accounts> is filled with their
// descriptions.
inline const QString OrphanedAccountsText =
    QStringLiteral("The accounts <%accounts> belong to no identity: identities.dat was lost or set aside. Nobody "
                   "sees or uses them until identities.dat is restored (from the copy kept beside it in the data "
                   "folder) or they are removed with \"sorvex account remove-orphaned\".");

// An account password that cannot be read back (its key file lost or replaced): the account
// cannot log in until its password is set again. The message names the account.
class PasswordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// TDM, the desktop's data module: the identities, the accounts of the current identity, the
// InBox and DelBox of the last receive run, the friends and black list, and "misc.ini".
//
// The identities and accounts tables are written after every post, the friends and black
// list likewise through the filter engine (filter::FilterTables::edit, shared with the proxy
// and sorvex-filter). Every post is a read-change-write under the file's lock
// (table::editFile): another run of the program (the command line while the windows are
// open) never loses its rows, and rows are therefore named by id, not position, since a
// post may read the table again. Files are written durably, with the data folder's private
// modes. Posts throw table::ValueError for a value the table refuses (nothing is written
// then), table::FileError when a file cannot be read or written, secrets::SecretError when a
// password cannot be hashed or protected.
//
// Used on one thread (the GUI thread of the program).
class TDM : public QObject {
    Q_OBJECT

    // First, so that they exist before the tables that refer to them.
    QString m_dataDir;
    filter::FilterTables m_filterTables;

public:
    // The id that asks a post for a new row.
    static constexpr qint64 NewRow = 0;

    explicit TDM(const QString &dataDir, QObject *parent = nullptr);

    // The texts of new rows in the current language; without one they are English.
    void setTranslator(const i18n::TTranslator *translator) { m_translator = translator; }
    // Where notices go that the user should read: a table file set aside, a bad value in
    // misc.ini. Notices given before a handler is set are kept for it.
    void setNoticeHandler(filter::FilterTables::NoticeHandler handler);

    // Opening the tables: reads misc.ini, the friends and black list, the identities and the
    // accounts (a missing file leaves its table empty, one of another structure is set aside
    // and the table starts empty), empties the boxes, and turns every stored password of an
    // old form into the new one (StoredPasswords.h), writing the table when it changed.
    void open();

    // Reads again the identities, the accounts and the friends and black list whose files
    // another program (the command line, the proxy, sorvex-filter) changed since they were
    // read here, as open() reads them. Rows are named by id, so the current identity stays.
    void reloadChanged();

    const QString &dataDir() const { return m_dataDir; }
    const MiscSettings &settings() const { return m_settings; }
    // The automatic runs' settings: keeps them (each value brought into its range) and writes
    // the timer keys of misc.ini. Throws std::runtime_error when the file cannot be written;
    // the values are kept all the same.
    void saveTimerSettings(int minutes, int hours, bool enabled);
    // The filter tables of the program; open() opens only their friends and black list, the
    // filter module opens the rest.
    filter::FilterTables &filterTables() { return m_filterTables; }

    table::Table cdsIdentities;
    table::Table cdsAccounts;
    table::Table cdsInBox;
    table::Table cdsDelBox;
    table::Table &cdsFriends;
    table::Table &cdsBlackList;

    // The row of the identity of that name, ignoring letter case; -1 when there is none.
    int findIdentity(const QString &username) const;
    // Appends and posts an identity; the first one becomes the default. An empty password
    // is no password. Returns its id, which no account names yet: an identities file lost
    // or set aside never hands its accounts (and their stored passwords) to a new identity.
    qint64 addIdentity(const QString &username, const QString &password);
    void setIdentityPassword(qint64 id, const QString &password);
    // Whether typed is the password of the identity at that row. Every login asks this.
    bool checkIdentityPassword(int row, const QString &typed) const;
    // The first identity, in table order, that logs in at start without a dialog; -1 for none.
    int autoLoginRow() const;
    // Makes the identity the one the identities dialog preselects; no other one stays it.
    void setDefaultIdentity(qint64 id);
    // Sets or clears the identity's AutoLogin; setting it clears it on every other identity.
    void setAutoLogin(qint64 id, bool on);
    // Posts the identity's mail client settings: `mailclient` (text) and `startmailclient`
    // (bool); only these fields are taken (ValueError for another one).
    void setIdentityMailClient(qint64 id, const QVariantMap &values);
    // Removes the identity with its accounts (their stored passwords go with them).
    void removeIdentity(qint64 id);

    // The identity logged in (the windows' login, the command line's --identity); -1 before
    // the first login. Only its accounts serve a run, a body retrieval, an account test or a
    // header copy: the runs' snapshots take accounts through loggedAccountRow alone.
    qint64 loggedIdentity() const { return m_loggedIdentity; }
    // Logs the identity in, and makes it the current one. The boxes held the mail of the
    // identity logged in before: they are emptied.
    void logIn(qint64 id);
    // The row of the account with that id when it belongs to the logged-in identity; -1 when
    // it is gone or another identity's.
    int loggedAccountRow(qint64 accountId) const;
    // The logged-in identity's account rows, in the table's current index order.
    QList<int> loggedAccountRows() const;
    // The accounts that name no identity (their identity was removed from, or lost with,
    // identities.dat): shown to nobody and used by no run. removeOrphanedAccounts removes
    // them with their stored passwords and returns how many.
    QList<int> orphanedAccountRows() const;
    int removeOrphanedAccounts();
    // Their descriptions, quoted and joined by commas, for OrphanedAccountsText.
    QString orphanedAccountList() const;

    // The identity whose accounts cdsAccounts shows as its detail; -1 for none.
    qint64 currentIdentity() const { return m_currentIdentity; }
    void setCurrentIdentity(qint64 id);
    // Whether an account row belongs to the current identity (a view's row filter).
    bool isCurrentAccount(int accountRow) const;
    // Whether an account row belongs to that identity.
    bool isAccountOf(int accountRow, qint64 identity) const;
    // The current identity's account rows, in the table's current index order.
    QList<int> currentAccountRows() const;

    // The description a new account gets: "NewAccountName", "<New account>" in English.
    QString newAccountName() const;
    // Posts an account: NewRow appends one with the defaults (port 110, "POP3", "Login",
    // SMTP port 25, newAccountName()) for the current identity unless `values` name an
    // identity; another id changes that row. The ports must be 1 to 65535 and proto one of
    // Protocols; a web-mail account's host becomes the settings' web-mail domain. With a
    // password (plain text), it is stored protected. Returns the account's id.
    qint64 postAccount(qint64 id, const QVariantMap &values, const std::optional<QString> &password = {});
    void removeAccount(qint64 id);
    // The password of the account at that row. Throws PasswordError when it cannot be read:
    // never an empty password in its place.
    QString accountPassword(int row) const;

    // Posts a name to cdsFriends or cdsBlackList: NewRow appends, another id changes that
    // row (gone meanwhile: nothing happens). The name is trimmed; a blank one is refused
    // and nothing is written.
    std::optional<Refusal> postName(table::Table &list, qint64 id, const QString &name);
    // Appends names to cdsFriends or cdsBlackList in their order, in one write under the
    // file's lock. The first blank name is refused: the names before it are stored, the rest
    // are not. `stored` tells how many were.
    std::optional<Refusal> appendNames(table::Table &list, const QStringList &names, qsizetype &stored);
    void removeName(table::Table &list, qint64 id);

    // Empties the InBox and the DelBox; their ids start at 1 again.
    void emptyBoxes();

    // The moves the user made between the boxes, which the receive runs keep.
    BoxMoves &boxMoves() { return m_boxMoves; }
    // The user moved the rows of these ids into `to` (cdsInBox or cdsDelBox): the logged-in
    // identity's next receive runs file their messages there too.
    void rememberMoves(Box to, const QList<qint64> &ids);
    // The reason a row the user moved into the DelBox shows, in the current language.
    QString movedFromInBoxReason() const;

Q_SIGNALS:
    void currentIdentityChanged(qint64 id);

private:
    QString pathOf(const QString &file) const;
    Refusal blankNameRefusal(const table::Table &list) const;
    void openTable(table::Table &table, const QString &file);
    void reloadTable(table::Table &table, const QString &file);
    void migratePasswords();
    void notify(const QString &notice);
    void checkAccount(QVariantMap &values, const QString &proto) const;

    MiscSettings m_settings;
    const i18n::TTranslator *m_translator = nullptr; // outlives the module
    filter::FilterTables::NoticeHandler m_noticeHandler;
    QStringList m_heldNotices; // given before a handler was set
    qint64 m_currentIdentity = -1;
    qint64 m_loggedIdentity = -1;
    BoxMoves m_boxMoves;
    QHash<QString, os::FileStamp> m_stamps; // of the table files as last read here
};

} // namespace desktop

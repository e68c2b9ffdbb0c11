/*
 * Implements the command-line setup of local mailboxes and their remote POP3 entries on the data
 * folder's users list. A static table pairs each cli::Command with a handler; runUserCommand picks
 * the row whose name matches the invocation, loads a ProxyData and passes the handler a Context of
 * references. Each changing handler checks its operand and options, refusing with UsageError or
 * std::runtime_error, before it touches the list; it then edits the list, calls saveUsers and
 * prints one report line built before the save, since saving may replace the user objects it
 * holds.
 */
#include "apps/postwick/UserCommands.h"

#include "apps/postwick/EntryOptions.h"
#include "apps/postwick/EntrySignIn.h"
#include "apps/postwick/NewFolder.h"
#include "apps/common/PasswordInput.h"
#include "platform/tlsmemory/TlsMemory.h"
#include "proxy/ProxyData.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace postwick {

namespace {

using cli::UsageError;
using proxy::ProxyData;
using proxy::TLocalUser;

// The standard POP3 port, used when --port is not given to entries add or entries reset-tls.
constexpr int DefaultRemotePort = 110;
// The highest TCP port number; checkedPort accepts 1 up to this.
constexpr int MaxPort = 65535;

// Bundles what each handler needs; it holds only references, valid for the one handler call that
// runUserCommand makes while its ProxyData is alive.
struct Context {
    const cli::Invocation &inv;
    ProxyData &data;
    QTextStream &in;
    QTextStream &out;
};

// Raises std::runtime_error rather than cli::UsageError: main reports the first with ExitFailure
// and the second with ExitUsage, so this is for a request that is well formed but refused by the
// data.
[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// A mailbox name is the login at the local POP3 server and, by default, a folder name.
QString checkedMailBoxName(const QString &given)
{
    // Surrounding blanks are dropped, so "  ann " becomes "ann" and a name of only blanks counts
    // as empty.
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw UsageError(QStringLiteral("the mailbox name is empty"));
    // Rejecting ".", ".." and both separators keeps the name to a single path level when it
    // becomes the default folder name.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        throw UsageError(QStringLiteral("the mailbox name \"%1\" contains invalid characters").arg(name));
    // Each character is checked by its Unicode category, so tabs and line breaks are refused as
    // well.
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            throw UsageError(QStringLiteral("the mailbox name contains a control character"));
    return name;
}

TLocalUser &existingUser(ProxyData &data, const QString &name)
{
    // Returns a reference into the loaded list; it stays usable only until the list is changed or
    // saved.
    TLocalUser *user = data.users.FindUser(name);
    if (!user)
        refuse(QStringLiteral("no mailbox %1 (postwick users list shows them)").arg(name.trimmed()));
    return *user;
}

void usersList(Context &c)
{
    // Tab-separated columns, with a singular or plural word after the count, e.g. 1 entry, 3
    // entries.
    for (int i = 0; i < c.data.users.Count(); ++i) {
        const TLocalUser *user = c.data.users.Items(i);
        c.out << user->MailBoxName() << '\t' << user->FullName << '\t' << user->MailBox->Path() << '\t'
              << user->Entries.Count() << (user->Entries.Count() == 1 ? " entry" : " entries") << '\n';
    }
}

void usersAdd(Context &c)
{
    // Every check, including the password prompt, runs before the folder is created or the list
    // changes.
    const QString name = checkedMailBoxName(c.inv.operands[0]);
    if (c.data.users.FindUser(name))
        refuse(QStringLiteral("mailbox %1 is already in use").arg(name));
    // A relative --folder, or the default, is resolved against the data folder rather than the
    // working directory and then cleaned: with data folder /d, mail/../ann becomes /d/ann; an
    // absolute path stays as given.
    QString folder = c.inv.value(QStringLiteral("folder"), c.data.defaultMailFolder(name));
    folder = QDir::cleanPath(QDir(c.data.dataDir()).absoluteFilePath(folder));
    // A missing folder is fine, as it is made below; only an existing path that is not a folder is
    // refused.
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        refuse(QStringLiteral("%1 is not a folder").arg(folder));
    // --no-password stores an empty password; otherwise the password is read from `in`.
    const QString password = c.inv.has(QStringLiteral("no-password"))
        ? QString()
        : cli::readNewPassword(c.in, QStringLiteral("the password of mailbox %1").arg(name));

    // Made before the user is added: if Add or saveUsers throws, its destructor removes the levels
    // it created.
    NewFolder mailFolder(folder);
    TLocalUser *user = c.data.users.Add();
    user->FullName = c.inv.value(QStringLiteral("full-name"));
    user->SetMailBoxName(name);
    user->SetMailBoxPassword(password);
    user->MailBox->SetPath(folder);
    const QString report = QStringLiteral("added mailbox %1 in %2").arg(name, user->MailBox->Path());
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    // Only after a successful save are the new folder levels kept.
    mailFolder.keep();
    c.out << report << '\n';
}

void usersRemove(Context &c)
{
    // Name and folder are copied first, since `user` is not read after the removal.
    const TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    const QString name = user.MailBoxName();
    const QString folder = user.MailBox->Path();
    // The list removes by index, so the index is found by comparing addresses with the user
    // existingUser returned.
    for (int i = 0; i < c.data.users.Count(); ++i) {
        if (c.data.users.Items(i) == &user) {
            c.data.users.Remove(i);
            break;
        }
    }
    // The mailbox folder is not touched: only the list entry goes.
    c.data.saveUsers();
    c.out << "removed mailbox " << name << "; its folder " << folder << " stays\n";
}

int checkedPort(const QString &text)
{
    // toInt fails on empty or non-numeric text, and the range check then refuses 0 and anything
    // above 65535: "995" passes, while "70000" and "pop" throw.
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > MaxPort)
        throw UsageError(QStringLiteral("--port must be a number from 1 to %1, not \"%2\"").arg(MaxPort).arg(text));
    return port;
}

void checkConnection(const ProxyData &data, const QString &connection)
{
    // The error lists every known connection name, separated by commas, so a valid one can be
    // picked.
    if (!data.connections.FindByName(connection))
        refuse(QStringLiteral("no connection %1; the proxy knows: %2")
                   .arg(connection, data.connections.names().join(QStringLiteral(", "))));
}

bool sameRemoteAccount(const proxy::TAccount &entry, const QString &server, const QString &login)
{
    // Server names compare without regard to case, logins exactly: Mail.Host matches mail.host,
    // but login Ann does not match ann.
    return entry.ServerName.compare(server, Qt::CaseInsensitive) == 0 && entry.LoginName == login;
}

// One remote account is collected once: an exact duplicate (the same server, port and login),
// in any mailbox, would fetch the same messages twice. `except` is the entry being changed.
void refuseSecondEntry(const ProxyData &data, const QString &server, int port, const QString &login,
                       const proxy::TAccount *except = nullptr)
{
    // Every entry of every mailbox is scanned, so a duplicate is refused even in another mailbox;
    // the port must match too, so the same login on another port is allowed.
    for (int u = 0; u < data.users.Count(); ++u) {
        const TLocalUser *user = data.users.Items(u);
        for (int i = 0; i < user->Entries.Count(); ++i) {
            const proxy::TAccount *entry = user->Entries.Items(i);
            // `except` is compared by address, letting an edited entry keep its own server, port
            // and login.
            if (entry != except && entry->ServerPort == port && sameRemoteAccount(*entry, server, login))
                refuse(QStringLiteral("mailbox %1 collects %2 at %3:%4 already")
                           .arg(user->MailBoxName(), login, server)
                           .arg(port));
        }
    }
}

QString checkedServer(const QString &given, const QString &option)
{
    // `option` only names the option in the message, so --server and --new-server share this
    // check.
    const QString server = given.trimmed();
    if (server.isEmpty())
        throw UsageError(QStringLiteral("--%1 is blank").arg(option));
    return server;
}

// The entry of the mailbox that --server and --login name.
int namedEntry(const TLocalUser &user, const Context &c)
{
    // The server is trimmed but the login is taken as given; the port plays no part in the match.
    const QString server = checkedServer(c.inv.value(QStringLiteral("server")), QStringLiteral("server"));
    const QString login = c.inv.value(QStringLiteral("login"));
    // Stays -1 when nothing matches; a second match refuses the command rather than picking one of
    // them.
    int found = -1;
    for (int i = 0; i < user.Entries.Count(); ++i) {
        if (!sameRemoteAccount(*user.Entries.Items(i), server, login))
            continue;
        if (found >= 0)
            refuse(QStringLiteral("mailbox %1 has several entries of %2 at %3: mend them in the window")
                       .arg(user.MailBoxName(), login, server));
        found = i;
    }
    if (found < 0)
        refuse(QStringLiteral("mailbox %1 has no entry of %2 at %3 (postwick entries list %1 shows them)")
                   .arg(user.MailBoxName(), login, server));
    return found;
}

QString entryName(const proxy::TAccount &entry)
{
    // Used only in the report lines: a pop3 scheme, then login@server:port.
    return QStringLiteral("pop3://%1@%2:%3").arg(entry.LoginName, entry.ServerName).arg(entry.ServerPort);
}

void entriesAdd(Context &c)
{
    TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    // The server is checked here as checkedServer would; the login may be empty.
    const QString server = c.inv.value(QStringLiteral("server")).trimmed();
    const QString login = c.inv.value(QStringLiteral("login"));
    if (server.isEmpty())
        throw UsageError(QStringLiteral("--server is blank"));
    // The default is passed as text so that it goes through the same check as a given port.
    const int port = checkedPort(c.inv.value(QStringLiteral("port"), QString::number(DefaultRemotePort)));
    // Duplicates are refused before any prompt, so no password is typed for an entry that would be
    // refused.
    refuseSecondEntry(c.data, server, port, login);
    // Like the account editor's "Add": the first connection unless one is named.
    QString connection = c.inv.value(QStringLiteral("connection"));
    // With no connections loaded, the name from TConnections::lanName() is used instead of the
    // first.
    if (connection.isEmpty())
        connection = c.data.connections.Count() > 0 ? c.data.connections.Items(0)->Name
                                                    : collections::TConnections::lanName();
    else
        checkConnection(c.data, connection);
    // A scratch account that only gathers the security and login settings from the options; just
    // those four fields are copied to the new entry.
    proxy::TAccount settings;
    applyConnectionOptions(c.inv, c.data.dataDir(), settings);
    // An OAuth2 entry logs in with a token: there is no password to ask for.
    const QString password = usesOAuth2(settings)
        ? QString()
        : cli::readNewPassword(c.in, QStringLiteral("the password of %1 at %2").arg(login, server));

    // Nothing is added until every check and the prompt are done; fields not set here keep
    // whatever Entries.Add() leaves in them.
    proxy::TAccount *entry = user.Entries.Add();
    entry->ServerName = server;
    entry->ServerPort = port;
    entry->LoginName = login;
    entry->LoginPassword = password;
    entry->ConnectionName = connection;
    entry->Security = settings.Security;
    entry->Fingerprint = settings.Fingerprint;
    entry->AuthMethod = settings.AuthMethod;
    entry->OAuth2Provider = settings.OAuth2Provider;
    const QString report = QStringLiteral("added %1 to mailbox %2").arg(entryName(*entry), user.MailBoxName());
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    c.out << report << '\n';
}

void entriesRemove(Context &c)
{
    TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    const int index = namedEntry(user, c);
    // The report is built while the entry still exists, before Remove drops it.
    const QString report =
        QStringLiteral("removed %1 from mailbox %2").arg(entryName(*user.Entries.Items(index)), user.MailBoxName());
    user.Entries.Remove(index);
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    c.out << report << '\n';
}

// Changes what the options give and keeps the rest; the entry's messages already collected
// stay in the mailbox.
void entriesEdit(Context &c)
{
    TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    // Every field is assigned from locals further down, so the checks in between still read the
    // entry's old values.
    proxy::TAccount &entry = *user.Entries.Items(namedEntry(user, c));
    const QString newServer = c.inv.has(QStringLiteral("new-server"))
        ? checkedServer(c.inv.value(QStringLiteral("new-server")), QStringLiteral("new-server"))
        : entry.ServerName;
    const QString newLogin = c.inv.value(QStringLiteral("new-login"), entry.LoginName);
    // Each part keeps its old value unless its option is given.
    const int port = c.inv.has(QStringLiteral("port")) ? checkedPort(c.inv.value(QStringLiteral("port")))
                                                        : entry.ServerPort;
    const QString connection = c.inv.value(QStringLiteral("connection"), entry.ConnectionName);
    // Only a changed connection is checked, so an entry whose connection is no longer known can
    // still be edited without naming one.
    if (connection != entry.ConnectionName)
        checkConnection(c.data, connection);
    // The entry itself is excluded, so keeping its server, port and login is not taken for a
    // duplicate.
    refuseSecondEntry(c.data, newServer, port, newLogin, &entry);
    // Starting from the entry's own settings lets applyConnectionOptions change only what the
    // options give.
    proxy::TAccount settings;
    settings.Security = entry.Security;
    settings.Fingerprint = entry.Fingerprint;
    settings.AuthMethod = entry.AuthMethod;
    settings.OAuth2Provider = entry.OAuth2Provider;
    applyConnectionOptions(c.inv, c.data.dataDir(), settings);
    // A password is asked for when it is to change, or when the entry stops using OAuth2.
    const bool askPassword =
        !usesOAuth2(settings) && (c.inv.has(QStringLiteral("new-password")) || usesOAuth2(entry));
    // Checked before any prompt, so --new-password with an OAuth2 result fails without reading a
    // password.
    if (c.inv.has(QStringLiteral("new-password")) && usesOAuth2(settings))
        throw UsageError(QStringLiteral("--new-password goes with a password login, not OAuth2"));
    const QString password = askPassword
        ? cli::readNewPassword(c.in, QStringLiteral("the password of %1 at %2").arg(newLogin, newServer))
        : entry.LoginPassword;

    entry.ServerName = newServer;
    entry.LoginName = newLogin;
    entry.ServerPort = port;
    entry.ConnectionName = connection;
    // An OAuth2 entry keeps no password and a password entry no provider, so a switch either way
    // clears the field no longer used.
    entry.LoginPassword = usesOAuth2(settings) ? QString() : password;
    entry.Security = settings.Security;
    entry.Fingerprint = settings.Fingerprint;
    entry.AuthMethod = settings.AuthMethod;
    entry.OAuth2Provider = usesOAuth2(settings) ? settings.OAuth2Provider : QString();
    const QString report = QStringLiteral("changed the entry of mailbox %1: %2").arg(user.MailBoxName(), entryName(entry));
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    c.out << report << '\n';
}

void entriesList(Context &c)
{
    const TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    for (int i = 0; i < user.Entries.Count(); ++i) {
        const proxy::TAccount *entry = user.Entries.Items(i);
        // Tab-separated, one line per entry; the last two columns come from securityColumn and
        // loginColumn.
        c.out << entry->ServerName << '\t' << entry->ServerPort << '\t' << entry->LoginName << '\t'
              << entry->ConnectionName << '\t' << (entry->Enabled ? "enabled" : "disabled") << '\t'
              << securityColumn(*entry) << '\t' << loginColumn(*entry) << '\n';
    }
}

void entriesSignIn(Context &c)
{
    const TLocalUser &user = existingUser(c.data, c.inv.operands[0]);
    // Server and login are passed untrimmed and unchecked, leaving their checks to signInEntry;
    // this command does not save the users list.
    signInEntry(c.data.dataDir(), user, c.inv.value(QStringLiteral("server")), c.inv.value(QStringLiteral("login")),
                c.out);
}

// Forgets that a server gave TLS, so that "auto" logs in to it without TLS again (the
// server really stopped offering it).
void entriesResetTls(Context &c)
{
    // Works on the remembered TLS record of a server, not on a mailbox, so the command takes no
    // operand.
    const QString server = c.inv.value(QStringLiteral("server")).trimmed();
    if (server.isEmpty())
        throw UsageError(QStringLiteral("--server is blank"));
    const int port = checkedPort(c.inv.value(QStringLiteral("port"), QString::number(DefaultRemotePort)));
    // E.g. server mail.host without --port is named mail.host:110 in both messages.
    const QString named = QStringLiteral("%1:%2").arg(server).arg(port);
    // The cast keeps the value, as checkedPort allows only 1 to 65535; the two branches tell
    // whether the server had been remembered.
    if (tlsmemory::forget(c.data.dataDir(), server, quint16(port)))
        c.out << "forgot that " << named << " gave TLS: automatic security logs in without it again\n";
    else
        c.out << named << " is not remembered as giving TLS\n";
}

using Handler = void (*)(Context &);

// One row of the dispatch table: the command's description for the parser and help, and the
// handler runUserCommand calls for it.
struct UserCommand {
    cli::Command command;
    Handler run;
};

const QList<UserCommand> &commandTable()
{
    // Built once, on the first call, and shared by userCommands and runUserCommand, so the names
    // parsed and the names dispatched come from the same rows.
    static const QList<UserCommand> table = {
        {{QStringLiteral("users list"), {}, 0, 0, {}, {},
          QStringLiteral("one line per mailbox: name, full name, folder, number of remote entries")},
         usersList},
        {{QStringLiteral("users add"), QStringLiteral("MAILBOX"), 1, 1,
          {QStringLiteral("full-name"), QStringLiteral("folder"), QStringLiteral("no-password")}, {},
          QStringLiteral("adds a local mailbox; a mail client logs in to the proxy with its name and\n"
                         "password; its messages go to DIR (default: MailDB/MAILBOX/ in the data folder)")},
         usersAdd},
        {{QStringLiteral("users remove"), QStringLiteral("MAILBOX"), 1, 1, {}, {},
          QStringLiteral("removes a mailbox from the list; its folder and messages stay on disk")},
         usersRemove},
        {{QStringLiteral("entries add"), QStringLiteral("MAILBOX"), 1, 1,
          QStringList{QStringLiteral("server"), QStringLiteral("login"), QStringLiteral("port"),
                      QStringLiteral("connection")}
              + connectionOptionNames(),
          {QStringLiteral("server"), QStringLiteral("login")},
          QStringLiteral("adds a remote POP3 account whose mail the proxy collects into MAILBOX\n"
                         "(port 110 unless given; the first network connection unless named;\n"
                         "security auto and a password login unless given)")},
         entriesAdd},
        {{QStringLiteral("entries remove"), QStringLiteral("MAILBOX"), 1, 1,
          {QStringLiteral("server"), QStringLiteral("login")}, {QStringLiteral("server"), QStringLiteral("login")},
          QStringLiteral("removes the remote account of MAILBOX at that server with that login; what\n"
                         "it collected stays in the mailbox")},
         entriesRemove},
        {{QStringLiteral("entries edit"), QStringLiteral("MAILBOX"), 1, 1,
          QStringList{QStringLiteral("server"), QStringLiteral("login"), QStringLiteral("new-server"),
                      QStringLiteral("new-login"), QStringLiteral("new-password"), QStringLiteral("port"),
                      QStringLiteral("connection")}
              + connectionOptionNames(),
          {QStringLiteral("server"), QStringLiteral("login")},
          QStringLiteral("changes the remote account of MAILBOX that --server and --login name: the\n"
                         "options of entries add say what changes (--new-server, --new-login for those;\n"
                         "--new-password asks for a new password); the rest stays")},
         entriesEdit},
        {{QStringLiteral("entries list"), QStringLiteral("MAILBOX"), 1, 1, {}, {},
          QStringLiteral("one line per remote account: server, port, login, connection, enabled,\n"
                         "security (\"pinned\" when a certificate is trusted by its fingerprint), login method")},
         entriesList},
        {{QStringLiteral("entries signin"), QStringLiteral("MAILBOX"), 1, 1,
          {QStringLiteral("server"), QStringLiteral("login")}, {QStringLiteral("server")},
          QStringLiteral("signs an OAuth2 entry of MAILBOX in at its provider in the browser and keeps\n"
                         "the tokens (--login picks the entry when the server has several)")},
         entriesSignIn},
        {{QStringLiteral("entries reset-tls"), {}, 0, 0, {QStringLiteral("server"), QStringLiteral("port")},
          {QStringLiteral("server")},
          QStringLiteral("forgets that the server (--port 110 unless given) gave TLS before: automatic\n"
                         "security then logs in to it without TLS again. Until then a server that gave\n"
                         "TLS once and offers none is refused, as the connection may be under attack\n"
                         "(shared with sorvex)")},
         entriesResetTls},
    };
    return table;
}

} // namespace

// Options without a value name, no-password and new-password, are flags; connectionOptions() adds
// the options whose names entries add and edit take through connectionOptionNames().
QList<cli::Option> userCommandOptions()
{
    return QList<cli::Option>{
        {QStringLiteral("full-name"), QStringLiteral("NAME"), {}},
        {QStringLiteral("folder"), QStringLiteral("DIR"), {}},
        {QStringLiteral("no-password"), {},
         QStringLiteral("users add: a mailbox without a password (only mail clients that\n"
                        "can send an empty one log in to it)")},
        {QStringLiteral("server"), QStringLiteral("HOST"), {}},
        {QStringLiteral("login"), QStringLiteral("NAME"), {}},
        {QStringLiteral("port"), QStringLiteral("N"), {}},
        {QStringLiteral("connection"), QStringLiteral("NAME"), {}},
        {QStringLiteral("new-server"), QStringLiteral("HOST"), {}},
        {QStringLiteral("new-login"), QStringLiteral("NAME"), {}},
        {QStringLiteral("new-password"), {}, QStringLiteral("entries edit: asks for the entry's new password")},
    } + connectionOptions();
}

QList<cli::Command> userCommands()
{
    QList<cli::Command> commands;
    // Keeps the table's order.
    for (const UserCommand &entry : commandTable())
        commands.append(entry.command);
    return commands;
}

void runUserCommand(const cli::Invocation &invocation, const QString &dataDir, QTextStream &in, QTextStream &out,
                    QTextStream &err)
{
    for (const UserCommand &entry : commandTable()) {
        if (entry.command.name != invocation.command->name)
            continue;
        // The data is loaded fresh for each command and lives only while its handler runs.
        ProxyData data(dataDir);
        // Set before load so notices raised while loading reach err; each is flushed at once so it
        // appears before later output.
        data.setNoticeHandler([&err](const QString &notice) {
            err << "postwick: " << notice << '\n';
            err.flush();
        });
        data.load();
        Context context{invocation, data, in, out};
        entry.run(context);
        return;
    }
    // Reached only when a command with no row in the table was passed in.
    throw UsageError(QStringLiteral("unknown command \"%1\" (try --help)").arg(invocation.command->name));
}

} // namespace postwick

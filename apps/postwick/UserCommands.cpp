#include "apps/postwick/UserCommands.h"

#include "proxy/ProxyData.h"

#include <QDir>
#include <QFileInfo>

namespace postwick {

namespace {

using proxy::ProxyData;
using proxy::TLocalUser;

struct Context {
    const Invocation &inv;
    ProxyData &data;
    QTextStream &in;
    QTextStream &out;
};

QString option(const Invocation &inv, const char *name, const QString &fallback = {})
{
    return inv.options.value(QString::fromLatin1(name), fallback);
}

void expectOperands(const Invocation &inv, int count, const QString &usage)
{
    if (inv.words.size() != count)
        throw UsageError(QStringLiteral("usage: postwick %1").arg(usage));
}

void allowOnly(const Invocation &inv, const QStringList &allowed)
{
    for (auto it = inv.options.cbegin(); it != inv.options.cend(); ++it)
        if (!allowed.contains(it.key()))
            throw UsageError(QStringLiteral("%1 %2 takes no option --%3").arg(inv.words.value(0), inv.words.value(1), it.key()));
}

QString readPassword(QTextStream &in)
{
    QString line = in.readLine();
    return line.isNull() ? QString() : line;
}

// A mailbox name is the login at the local POP3 server and, by default, a folder name.
void checkMailBoxName(const QString &name)
{
    if (name.isEmpty())
        throw UsageError(QStringLiteral("the mailbox name is empty"));
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        throw UsageError(QStringLiteral("the mailbox name \"%1\" contains invalid characters").arg(name));
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            throw UsageError(QStringLiteral("the mailbox name contains a control character"));
}

TLocalUser &existingUser(ProxyData &data, const QString &name)
{
    TLocalUser *user = data.users.FindUser(name);
    if (!user)
        throw UsageError(QStringLiteral("no mailbox %1").arg(name.trimmed()));
    return *user;
}

void usersList(Context &c)
{
    expectOperands(c.inv, 2, QStringLiteral("users list"));
    allowOnly(c.inv, {});
    for (int i = 0; i < c.data.users.Count(); ++i) {
        const TLocalUser *user = c.data.users.Items(i);
        c.out << user->MailBoxName() << '\t' << user->FullName << '\t' << user->MailBox->Path() << '\t'
              << user->Entries.Count() << (user->Entries.Count() == 1 ? " entry" : " entries") << '\n';
    }
}

void usersAdd(Context &c)
{
    expectOperands(c.inv, 3, QStringLiteral("users add MAILBOX [--full-name NAME] [--folder DIR]"));
    allowOnly(c.inv, {QStringLiteral("full-name"), QStringLiteral("folder")});
    const QString name = c.inv.words[2].trimmed();
    checkMailBoxName(name);
    if (c.data.users.FindUser(name))
        throw UsageError(QStringLiteral("mailbox %1 is already in use").arg(name));
    QString folder = option(c.inv, "folder", c.data.defaultMailFolder(name));
    folder = QDir::cleanPath(QDir(c.data.dataDir()).absoluteFilePath(folder));
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        throw UsageError(QStringLiteral("%1 is not a folder").arg(folder));
    const QString password = readPassword(c.in);
    if (!QDir().mkpath(folder))
        throw UsageError(QStringLiteral("cannot create the folder %1").arg(folder));

    TLocalUser *user = c.data.users.Add();
    user->FullName = option(c.inv, "full-name");
    user->SetMailBoxName(name);
    user->SetMailBoxPassword(password);
    user->MailBox->SetPath(folder);
    const QString report = QStringLiteral("added mailbox %1 in %2").arg(name, user->MailBox->Path());
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    c.out << report << '\n';
}

void usersRemove(Context &c)
{
    expectOperands(c.inv, 3, QStringLiteral("users remove MAILBOX"));
    allowOnly(c.inv, {});
    const TLocalUser &user = existingUser(c.data, c.inv.words[2]);
    const QString folder = user.MailBox->Path();
    for (int i = 0; i < c.data.users.Count(); ++i) {
        if (c.data.users.Items(i) == &user) {
            c.data.users.Remove(i);
            break;
        }
    }
    c.data.saveUsers();
    c.out << "removed mailbox " << c.inv.words[2].trimmed() << "; its folder " << folder << " stays\n";
}

QString connectionNames(const collections::TConnections &connections)
{
    QStringList names;
    for (int i = 0; i < connections.Count(); ++i)
        names.append(connections.Items(i)->Name);
    return names.join(QStringLiteral(", "));
}

void entriesAdd(Context &c)
{
    expectOperands(c.inv, 3,
                   QStringLiteral("entries add MAILBOX --server HOST [--port N] --login NAME [--connection NAME]"));
    allowOnly(c.inv, {QStringLiteral("server"), QStringLiteral("port"), QStringLiteral("login"),
                      QStringLiteral("connection")});
    TLocalUser &user = existingUser(c.data, c.inv.words[2]);
    const QString server = option(c.inv, "server").trimmed();
    const QString login = option(c.inv, "login");
    if (server.isEmpty())
        throw UsageError(QStringLiteral("--server is required"));
    if (login.isEmpty())
        throw UsageError(QStringLiteral("--login is required"));
    bool ok = false;
    const int port = option(c.inv, "port", QStringLiteral("110")).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw UsageError(QStringLiteral("--port must be a number from 1 to 65535"));
    // Like the account editor's "Add": the first connection unless one is named.
    QString connection = option(c.inv, "connection");
    if (connection.isEmpty()) {
        connection = c.data.connections.Count() > 0 ? c.data.connections.Items(0)->Name
                                                    : collections::TConnections::lanName();
    } else if (!c.data.connections.FindByName(connection)) {
        throw UsageError(QStringLiteral("no connection %1; the proxy knows: %2")
                             .arg(connection, connectionNames(c.data.connections)));
    }
    const QString password = readPassword(c.in);

    proxy::TAccount *entry = user.Entries.Add();
    entry->ServerName = server;
    entry->ServerPort = port;
    entry->LoginName = login;
    entry->LoginPassword = password;
    entry->ConnectionName = connection;
    const QString report =
        QStringLiteral("added pop3://%1@%2:%3 to mailbox %4").arg(login, server).arg(port).arg(user.MailBoxName());
    c.data.saveUsers(); // may replace the list's users: `user` is not used after it
    c.out << report << '\n';
}

void entriesList(Context &c)
{
    expectOperands(c.inv, 3, QStringLiteral("entries list MAILBOX"));
    allowOnly(c.inv, {});
    const TLocalUser &user = existingUser(c.data, c.inv.words[2]);
    for (int i = 0; i < user.Entries.Count(); ++i) {
        const proxy::TAccount *entry = user.Entries.Items(i);
        c.out << entry->ServerName << '\t' << entry->ServerPort << '\t' << entry->LoginName << '\t'
              << entry->ConnectionName << '\t' << (entry->Enabled ? "enabled" : "disabled") << '\n';
    }
}

} // namespace

QStringList userCommandOptions()
{
    return {QStringLiteral("full-name"), QStringLiteral("folder"), QStringLiteral("server"),
            QStringLiteral("port"), QStringLiteral("login"), QStringLiteral("connection")};
}

void runUserCommand(const Invocation &inv, const QString &dataDir, QTextStream &in, QTextStream &out)
{
    using Handler = void (*)(Context &);
    struct Command {
        const char *group;
        const char *verb;
        Handler run;
    };
    static const Command commands[] = {
        {"users", "list", usersList},      {"users", "add", usersAdd},     {"users", "remove", usersRemove},
        {"entries", "add", entriesAdd},    {"entries", "list", entriesList},
    };
    for (const Command &command : commands) {
        if (inv.words.value(0) != QLatin1String(command.group) || inv.words.value(1) != QLatin1String(command.verb))
            continue;
        ProxyData data(dataDir);
        data.load();
        Context context{inv, data, in, out};
        command.run(context);
        return;
    }
    throw UsageError(QStringLiteral("unknown command \"%1\" (try --help)").arg(inv.words.join(QLatin1Char(' '))));
}

} // namespace postwick

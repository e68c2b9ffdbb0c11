/*
 * Implements the sorvex account commands: adding, listing, testing and OAuth2 sign-in of an
 * identity's mail accounts, removing accounts of no identity, and forgetting a server's remembered
 * TLS. Most commands open a DataSession and work through its TDM, finding the identity row from
 * the --identity option. accountAdd checks every option value against field sizes and port bounds
 * before the session opens. accountOptions and accountCommands describe the options and pair each
 * command name with the function that runs it.
 */
#include "apps/common/BrowserSignIn.h"
#include "apps/common/PasswordInput.h"
#include "apps/common/ProgramDataFolder.h"
#include "apps/sorvex/AccountConnection.h"
#include "apps/sorvex/Commands.h"
#include "apps/sorvex/DataSession.h"
#include "desktop/mail/AccountTest.h"
#include "desktop/mail/AccountToken.h"
#include "desktop/mail/SmtpOutgoingMail.h"
#include "desktop/mail/StoredPasswords.h"
#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthError.h"
#include "platform/os/MailClients.h"
#include "platform/tlsmemory/TlsMemory.h"
#include "platform/ui/UrlOpener.h"


#include <optional>
#include <stdexcept>

namespace sorvexapp {

namespace {

const QString IdentityOption = QStringLiteral("identity");

// The option's text, or the default port when the option is absent, must parse as a base-10
// integer from desktop::LowestPort to desktop::HighestPort. Anything else is a usage error that
// quotes the text.
int checkedPort(const CommandContext &c, const QString &option, int defaultPort)
{
    const QString text = c.invocation.value(option, QString::number(defaultPort));
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    if (!ok || port < desktop::LowestPort || port > desktop::HighestPort)
        throw cli::UsageError(QStringLiteral("--%1 must be a number from %2 to %3, not \"%4\"")
                                  .arg(option)
                                  .arg(desktop::LowestPort)
                                  .arg(desktop::HighestPort)
                                  .arg(text));
    return port;
}

// The match ignores case but returns the spelling in desktop::Protocols, so "pop3" is stored as
// that list writes it; desktop::ProtoPop3 is used when --proto is absent.
QString checkedProto(const CommandContext &c)
{
    const QString given = c.invocation.value(QStringLiteral("proto"), desktop::ProtoPop3);
    for (const QString &proto : desktop::Protocols)
        if (proto.compare(given, Qt::CaseInsensitive) == 0)
            return proto;
    throw cli::UsageError(
        QStringLiteral("--proto takes %1, not \"%2\"").arg(desktop::Protocols.join(QStringLiteral(", ")), given));
}

// An option's value checked against the size of the accounts table's field.
QString checkedOption(const CommandContext &c, const QString &option, const QString &field)
{
    // The field's size in characters is the limit, and "--option" is passed as the name for any
    // error checkedText raises.
    return checkedText(c.invocation.value(option), QStringLiteral("--") + option,
                       fieldChars(desktop::accountFields(), field));
}

QString hostAndPort(const table::Table &accounts, int row, const QString &host, const QString &port)
{
    // Joins the two fields' texts as host:port, for example "mail.example.org:995".
    return accounts.text(row, host) + QLatin1Char(':') + accounts.text(row, port);
}

// The exact duplicate of an account of the identity (the same kind, host, port and login)
// would read the same mail twice: refused. A description given twice is allowed, but the
// windows would show two tabs of one name: said on stderr.
void checkNotTwice(CommandContext &c, const desktop::TDM &dm, const QVariantMap &values)
{
    const table::Table &accounts = dm.cdsAccounts;
    const qint64 identity = values.value(QStringLiteral("identity")).toLongLong();
    const auto same = [&](int row, const char *field) {
        return accounts.text(row, QLatin1String(field))
                   .compare(values.value(QLatin1String(field)).toString(), Qt::CaseInsensitive)
            == 0;
    };
    // Only indexed rows are searched, and a row whose identity field is invalid or belongs to
    // another identity is skipped.
    for (int row : accounts.indexedRows()) {
        const QVariant owner = accounts.value(row, QStringLiteral("identity"));
        if (!owner.isValid() || owner.toLongLong() != identity)
            continue;
        const QString login = values.value(QStringLiteral("login")).toString();
        // Kind, host and port are compared ignoring case, but the login must match exactly, so the
        // same login in other letter case is not a duplicate.
        if (same(row, "proto") && same(row, "host") && same(row, "port")
            && accounts.text(row, QStringLiteral("login")) == login)
            throw std::runtime_error(QStringLiteral("the identity has an account for %1 at %2 already: \"%3\"")
                                         .arg(login, values.value(QStringLiteral("host")).toString(),
                                              accounts.text(row, QStringLiteral("description")))
                                         .toStdString());
        // An exact duplicate has already thrown, so this warns only for another account with the
        // same description. The loop goes on, giving one warning line for each such account.
        if (accounts.text(row, QStringLiteral("description")) == values.value(QStringLiteral("description")).toString())
            c.err << "sorvex: warning: the identity has another account \"" << accounts.text(row, QStringLiteral("description"))
                  << "\"\n";
    }
}

void accountAdd(CommandContext &c)
{
    const QString smtpHostOption = QStringLiteral("smtp-host");
    // All values are checked before the data folder is opened, so a bad option fails without
    // touching the tables. The SMTP port goes under the field smtp_host_port.
    QVariantMap values{
        {QStringLiteral("description"), checkedOption(c, QStringLiteral("description"), QStringLiteral("description"))},
        {QStringLiteral("host"), checkedOption(c, QStringLiteral("host"), QStringLiteral("host"))},
        {QStringLiteral("port"), checkedPort(c, QStringLiteral("port"), desktop::DefaultPort)},
        {QStringLiteral("proto"), checkedProto(c)},
        {QStringLiteral("login"), checkedOption(c, QStringLiteral("login"), QStringLiteral("login"))},
        {QStringLiteral("email"), checkedOption(c, QStringLiteral("email"), QStringLiteral("email"))},
        {QStringLiteral("smtp_host_port"), checkedPort(c, QStringLiteral("smtp-port"), desktop::DefaultSmtpPort)},
    };
    // Without --smtp-host, the values hold no smtp_host key at all.
    if (c.invocation.has(smtpHostOption))
        values.insert(QStringLiteral("smtp_host"), checkedOption(c, smtpHostOption, QStringLiteral("smtp_host")));
    // The connection values are merged in after the checked fields; inserting a map replaces any
    // key both maps hold.
    values.insert(connectionValues(c.invocation, cli::dataFolder(c.invocation)));
    const QString identity = c.invocation.value(IdentityOption).trimmed();

    DataSession session(c);
    desktop::TDM &dm = session.dm();
    const int identityRow = session.identityRow(identity);
    // The account stores the identity's id, which checkNotTwice compares with each existing
    // account's identity field.
    values.insert(QStringLiteral("identity"), dm.cdsIdentities.id(identityRow));
    checkNotTwice(c, dm, values);
    const QString what = QStringLiteral("the password of %1 at %2")
                             .arg(values.value(QStringLiteral("login")).toString(),
                                  values.value(QStringLiteral("host")).toString());
    // An OAuth2 login leaves the password as nullopt, meaning no password at all, unlike an empty
    // password typed at the prompt.
    std::optional<QString> password;
    // An OAuth2 login has no password: its tokens come from "account signin".
    if (!usesOAuth2(values))
        password = cli::readNewPassword(c.in, what, cli::EmptyPassword::Allowed);
    // The length is checked only after reading, and a password that is too long is a usage error
    // naming the account.
    if (password && password->size() > desktop::AccountPasswordChars)
        throw cli::UsageError(
            QStringLiteral("%1 is longer than %2 characters").arg(what).arg(desktop::AccountPasswordChars));
    // NewRow makes postAccount add a row. The returned id then finds that row, so the confirmation
    // shows the values as stored.
    const qint64 id = dm.postAccount(desktop::TDM::NewRow, values, password);
    const int row = dm.cdsAccounts.rowOfId(id);
    c.out << "added account " << dm.cdsAccounts.text(row, QStringLiteral("description")) << " ("
          << dm.cdsAccounts.text(row, QStringLiteral("proto")) << ' ' << dm.cdsAccounts.text(row, QStringLiteral("login"))
          << '@' << hostAndPort(dm.cdsAccounts, row, QStringLiteral("host"), QStringLiteral("port"))
          << ") to identity " << dm.cdsIdentities.text(identityRow, QStringLiteral("username")) << '\n';
}

QString passwordState(desktop::TDM &dm, int row)
{
    // An empty password field means no password is stored. Otherwise the password is read only to
    // learn whether it can be read, and its value is never printed.
    if (dm.cdsAccounts.text(row, QStringLiteral("password")).isEmpty())
        return QStringLiteral("no password");
    try {
        dm.accountPassword(row);
        return QStringLiteral("password");
    } catch (const desktop::PasswordError &) {
        return QStringLiteral("password unreadable");
    }
}

void accountList(CommandContext &c)
{
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    const table::Table &accounts = dm.cdsAccounts;
    // setCurrentIdentity must come first, because currentAccountRows lists the rows of the current
    // identity.
    dm.setCurrentIdentity(dm.cdsIdentities.id(session.identityRow(c.invocation.value(IdentityOption).trimmed())));
    for (int row : dm.currentAccountRows()) {
        QStringList columns{accounts.text(row, QStringLiteral("description")),
                            accounts.text(row, QStringLiteral("proto")),
                            hostAndPort(accounts, row, QStringLiteral("host"), QStringLiteral("port")),
                            accounts.text(row, QStringLiteral("login")),
                            accounts.text(row, QStringLiteral("email")),
                            hostAndPort(accounts, row, QStringLiteral("smtp_host"), QStringLiteral("smtp_host_port")),
                            passwordState(dm, row)};
        // The connection columns follow the seven fixed ones, all tab-separated, one line per
        // account.
        columns += connectionColumns(accounts, row);
        c.out << columns.join(QLatin1Char('\t')) << '\n';
    }
}

// The row, among the identity's account rows, of the account that --description names; a
// usage error when it has none.
int namedAccountRow(const CommandContext &c, const desktop::TDM &dm, const QList<int> &identityRows)
{
    const QString description = c.invocation.value(QStringLiteral("description")).trimmed();
    int accountRow = -1;
    // Every row is checked, so when two accounts share the description, the last one in
    // identityRows is chosen.
    for (int row : identityRows) {
        if (dm.cdsAccounts.text(row, QStringLiteral("description")) == description)
            accountRow = row;
    }
    if (accountRow < 0)
        throw std::runtime_error(QStringLiteral("the identity has no account \"%1\"").arg(description).toStdString());
    return accountRow;
}

// The account test of the identity's account of that description: prints the test's text;
// exit 1 unless both servers answered.
void accountTest(CommandContext &c)
{
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    // The identity logs in first (its password read when it has one): an account's stored
    // password serves only the identity that owns it.
    session.logIn(c.invocation.value(IdentityOption).trimmed(), c.in);
    // The account is looked up among the logged-in identity's rows, which exist only after logIn.
    const int accountRow = namedAccountRow(c, dm, dm.loggedAccountRows());
    // A running system mail client, when one is found, stops the test before any server is
    // contacted, and its name goes into the message.
    if (const std::optional<QString> client = os::CheckMailClientClosed(os::systemMailClientSources()))
        throw std::runtime_error(QStringLiteral("Please close %1 email client before using this program")
                                     .arg(*client)
                                     .toStdString());
    desktop::SmtpOutgoingMail mail(desktop::AccountTestSmtpTimeoutMs);
    const desktop::AccountTestResult result =
        desktop::testAccount(desktop::readMailAccount(dm, accountRow), mail, desktop::accountTestTexts(nullptr));
    // The test's text holds the mailbox line and the SMTP line, separated by CR LF. Each is
    // printed on its own line, followed by a tab and the problem when there is one. value() gives
    // empty text for a missing line.
    const QStringList lines = result.text.split(QStringLiteral("\r\n"));
    c.out << lines.value(0);
    if (!result.mailboxProblem.isEmpty())
        c.out << '\t' << result.mailboxProblem;
    c.out << '\n' << lines.value(1);
    if (!result.smtpProblem.isEmpty())
        c.out << '\t' << result.smtpProblem;
    c.out << '\n';
    // Flushed so the two result lines are out before the exception ends the command.
    c.out.flush();
    if (!result.mailboxAnswered || !result.smtpAnswered)
        throw std::runtime_error("the account test failed");
}

// The browser sign-in of an OAuth2 account: its tokens are stored in the data folder for the
// runs to log in with. Exit 1 when the sign-in fails.
void accountSignIn(CommandContext &c)
{
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    const table::Table &accounts = dm.cdsAccounts;
    dm.setCurrentIdentity(dm.cdsIdentities.id(session.identityRow(c.invocation.value(IdentityOption).trimmed())));
    const int row = namedAccountRow(c, dm, dm.currentAccountRows());
    const QString description = accounts.text(row, QStringLiteral("description"));
    // Only an OAuth2 account can sign in, and a password account is refused before any provider is
    // looked up.
    if (accounts.text(row, QStringLiteral("authmethod")) != desktop::AuthMethodOAuth2)
        throw std::runtime_error(
            QStringLiteral("the account \"%1\" logs in with a password, not OAuth2").arg(description).toStdString());
    const QString dataFolder = cli::dataFolder(c.invocation);
    QString whyNot;
    const std::optional<oauth::Provider> provider =
        desktop::signInProvider(dataFolder, accounts.text(row, QStringLiteral("oauth2provider")), whyNot);
    // When no provider is returned, signInProvider's reason becomes the text of the usage error.
    if (!provider)
        throw cli::UsageError(whyNot);
    const QString login = accounts.text(row, QStringLiteral("login"));
    // The command-line opener writes to err, where the help text says the address appears, and
    // openerInUse keeps it in use while the sign-in runs.
    cli::CommandLineUrlOpener opener(c.err);
    const ui::UrlOpenerOverride openerInUse(opener);
    oauth::AuthorizationOptions options;
    // The login goes to the provider as a login hint, so the sign-in page can offer that account.
    options.loginHint = login;
    try {
        oauth::signIn(dataFolder, *provider, login, oauth::DefaultAuthorizationTimeoutMs, options);
    } catch (const oauth::OAuthError &error) {
        throw std::runtime_error(QStringLiteral("sign-in at %1 failed: %2").arg(provider->name, error.message()).toStdString());
    }
    c.out << "signed in " << login << " at " << provider->name << " for account " << description << '\n';
}

// Removes the accounts whose identity is gone (identities.dat lost or set aside), with their
// stored passwords.
void accountRemoveOrphaned(CommandContext &c)
{
    DataSession session(c);
    const int removed = session.dm().removeOrphanedAccounts();
    // The singular is used only for exactly one: "0 accounts", "1 account", "2 accounts".
    c.out << "removed " << removed << (removed == 1 ? " account" : " accounts") << " of no identity\n";
}

// Forgets that a server gave TLS, so that "auto" logs in to it without TLS again (the
// server really stopped offering it).
void accountResetTls(CommandContext &c)
{
    const QString host = checkedText(c.invocation.value(QStringLiteral("host")), QStringLiteral("--host"),
                                     fieldChars(desktop::accountFields(), QStringLiteral("host")));
    const int port = checkedPort(c, QStringLiteral("port"), desktop::DefaultPort);
    const QString server = QStringLiteral("%1:%2").arg(host).arg(port);
    // checkedPort has bounded the port, so the quint16 cast keeps its value. forget's result tells
    // whether the server was remembered as giving TLS.
    if (tlsmemory::forget(cli::dataFolder(c.invocation), host, quint16(port)))
        c.out << "forgot that " << server << " gave TLS: automatic security logs in without it again\n";
    else
        c.out << server << " is not remembered as giving TLS\n";
}

} // namespace

QList<cli::Option> accountOptions()
{
    // Each option has a name and a placeholder for the help text; the connection options follow.
    const QList<cli::Option> options{
        {IdentityOption, QStringLiteral("NAME"), {}},
        {QStringLiteral("description"), QStringLiteral("TEXT"), {}},
        {QStringLiteral("host"), QStringLiteral("HOST"), {}},
        {QStringLiteral("port"), QStringLiteral("N"), {}},
        {QStringLiteral("login"), QStringLiteral("NAME"), {}},
        {QStringLiteral("email"), QStringLiteral("ADDRESS"), {}},
        {QStringLiteral("smtp-host"), QStringLiteral("HOST"), {}},
        {QStringLiteral("smtp-port"), QStringLiteral("N"), {}},
        {QStringLiteral("proto"), QStringLiteral("POP3"), {}},
    };
    return options + connectionOptions();
}

QList<SorvexCommand> accountCommands()
{
    // account add accepts these options plus the connection options. Its required list leaves out
    // port, the SMTP options and proto, which fall back to defaults.
    const QStringList addOptions = QStringList{IdentityOption,
                                               QStringLiteral("description"),
                                               QStringLiteral("host"),
                                               QStringLiteral("port"),
                                               QStringLiteral("login"),
                                               QStringLiteral("email"),
                                               QStringLiteral("smtp-host"),
                                               QStringLiteral("smtp-port"),
                                               QStringLiteral("proto")}
                                   + connectionOptionNames();
    // Each entry pairs a command's description (its name, the options it accepts, those it
    // requires and its help text) with the function that runs it.
    return {
        {{QStringLiteral("account add"), {}, 0, 0, addOptions,
          {IdentityOption, QStringLiteral("description"), QStringLiteral("host"), QStringLiteral("login"),
           QStringLiteral("email")},
          QStringLiteral("adds a mail account to the identity; its password (may be empty) is asked\n"
                         "for, at most 49 characters. Ports 110 and 25 unless given; --proto POP3\n"
                         "(IMAP, AOL: kept for later; an AOL account's host is [webmail] domain of\n"
                         "misc.ini). --security and --smtp-security: none, starttls, tls or auto\n"
                         "(default: TLS on 995/465, else STARTTLS when offered); --fingerprint and\n"
                         "--smtp-fingerprint pin the server's certificate by its SHA-256 (64 hex\n"
                         "digits, colons allowed). --auth oauth2 with --oauth2-provider NAME (a\n"
                         "provider of oauth2.ini with a ClientId) asks no password: sign in with\n"
                         "account signin")},
         accountAdd},
        {{QStringLiteral("account list"), {}, 0, 0, {IdentityOption}, {IdentityOption},
          QStringLiteral("one line per account of the identity: description, proto, host:port, login,\n"
                         "e-mail, SMTP host:port, password or no password (never the password itself),\n"
                         "security (\"pinned\" with a pinned certificate), SMTP security, login method\n"
                         "(password, or oauth2 and its provider)")},
         accountList},
        {{QStringLiteral("account test"), {}, 0, 0, {IdentityOption, QStringLiteral("description")},
          {IdentityOption, QStringLiteral("description")},
          QStringLiteral("logs in to the account's mailbox server and greets its SMTP server, changing\n"
                         "nothing; prints one line for each (with the reason when it failed); exit 1\n"
                         "unless both answered")},
         accountTest},
        {{QStringLiteral("account signin"), {}, 0, 0, {IdentityOption, QStringLiteral("description")},
          {IdentityOption, QStringLiteral("description")},
          QStringLiteral("signs the OAuth2 account in at its provider in the browser (the address to\n"
                         "open is printed on standard error) and stores its tokens for the runs;\n"
                         "exit 1 when the sign-in fails or times out")},
         accountSignIn},
        {{QStringLiteral("account remove-orphaned"), {}, 0, 0, {}, {},
          QStringLiteral("removes, with their stored passwords, the accounts that belong to no identity\n"
                         "(their identity was lost with identities.dat); restoring identities.dat\n"
                         "instead gives them back to their identities")},
         accountRemoveOrphaned},
        {{QStringLiteral("account reset-tls"), {}, 0, 0, {QStringLiteral("host"), QStringLiteral("port")},
          {QStringLiteral("host")},
          QStringLiteral("forgets that the server (--port 110 unless given) gave TLS before: automatic\n"
                         "security then logs in to it without TLS again. Until then a server that gave\n"
                         "TLS once and offers none is refused, as the connection may be under attack\n"
                         "(shared with postwick)")},
         accountResetTls},
    };
}

} // namespace sorvexapp

/*
 * Sets up and runs a test Dovecot inside a temporary folder. It resolves which system users the
 * services run as and which user owns the mail. It writes a passwd-file of users and one maildir
 * per user. Then it writes dovecot.conf with freshly probed loopback ports, starts dovecot in the
 * foreground, and waits for the POP3 greeting (and the IMAP one). A start that fails because a
 * port was taken in the meantime is retried with new ports, three attempts in all. The Maildir
 * objects, keyed by user name, back the message accessors.
 */
#include "DovecotServer.h"

#include "ServerSupport.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Total start attempts, each with freshly probed ports.
constexpr int MaxStartAttempts = 3;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The reference points into getpwnam's static storage, which the next getpwnam or getpwuid call
// overwrites. currentIdentity therefore uses only the last result, nobody's, and copies its ids at
// once.
const passwd &requireUser(const char *name)
{
    const passwd *user = ::getpwnam(name);
    if (!user)
        fail(QStringLiteral("the system user \"%1\" is missing; Dovecot's package creates dovecot and "
                            "dovenull, and a test server run as root keeps its mail as nobody")
                 .arg(QLatin1String(name)));
    return *user;
}

// The files the server is set up with must be readable by Dovecot's own users, also in a
// test that made the process's new files private (os::makeNewFilesPrivate, as the programs
// do): for the life of this guard new files get the usual modes.
class UsualFileModes {
public:
    // umask returns the previous mask, which is saved for the destructor. The new mask clears only
    // the group and other write bits: a file created with 0666 gets 0644, and a folder created
    // with 0777 gets 0755.
    UsualFileModes() : m_saved(::umask(S_IWGRP | S_IWOTH)) {}
    ~UsualFileModes() { ::umask(m_saved); }
    UsualFileModes(const UsualFileModes &) = delete;
    UsualFileModes &operator=(const UsualFileModes &) = delete;

private:
    mode_t m_saved;
};

} // namespace

// Who the Dovecot processes run as, and who owns the mail.
struct DovecotServer::Identity {
    // These three go into default_internal_user, default_internal_group and default_login_user;
    // mailOwner gives mail_uid and mail_gid.
    QString internalUser;
    QString internalGroup;
    QString loginUser;
    FileOwner mailOwner;
    bool handsOverFiles = false;  // root: files written by the test go to the mail owner
};

// As root: Dovecot's own unprivileged users run the services (its login processes refuse
// to run as root) and "nobody" owns the mail (Dovecot serves no mail as root).
// Otherwise: everything runs as the current user.
DovecotServer::Identity DovecotServer::currentIdentity()
{
    // Tests the effective uid, because that uid decides what the started dovecot runs as.
    if (::geteuid() == 0) {
        requireUser("dovecot");
        requireUser("dovenull");
        const passwd &nobody = requireUser("nobody");
        return {QStringLiteral("dovecot"), QStringLiteral("dovecot"), QStringLiteral("dovenull"),
                {nobody.pw_uid, nobody.pw_gid}, true};
    }
    // Either lookup returns null when the id has no entry in the user or group database.
    const passwd *self = ::getpwuid(::geteuid());
    const group *selfGroup = ::getgrgid(::getegid());
    if (!self || !selfGroup)
        fail(QStringLiteral("the current user or group has no name"));
    const QString user = QString::fromLocal8Bit(self->pw_name);
    // As a normal user, the same user is both the internal user and the login user.
    return {user, QString::fromLocal8Bit(selfGroup->gr_name), user, {::geteuid(), ::getegid()}, false};
}

namespace {

void checkUser(const MailUser &user)
{
    static const QString forbiddenInName = QStringLiteral(":/ \t\r\n");
    static const QString forbiddenInPassword = QStringLiteral(":\r\n");
    // An empty name is refused as well.
    const bool badName = user.name.isEmpty() || user.name.startsWith(QLatin1Char('.'))
        || std::any_of(user.name.begin(), user.name.end(), [](QChar c) { return forbiddenInName.contains(c); });
    const bool badPassword
        = std::any_of(user.password.begin(), user.password.end(), [](QChar c) { return forbiddenInPassword.contains(c); });
    if (badName || badPassword)
        throw std::invalid_argument(
            QStringLiteral("the test user \"%1\" cannot go into a passwd-file user database").arg(user.name).toStdString());
}

// The login service of a protocol on the given port, its TLS twin on tlsPort (0: off).
// Login processes run unchrooted: a normal user cannot chroot.
QString inetService(const QString &protocol, quint16 port, quint16 tlsPort = 0)
{
    // The TLS listener is always written; with tlsPort 0, its port line reads "port = 0".
    // inetService("pop3", 11000) gives a pop3 listener on 11000 and a pop3s listener on 0.
    return QStringLiteral("service %1-login {\n"
                          "  chroot =\n"
                          "  inet_listener %1 {\n"
                          "    address = %2\n"
                          "    port = %3\n"
                          "  }\n"
                          "  inet_listener %1s {\n"
                          "    address = %2\n"
                          "    port = %4\n"
                          "  }\n"
                          "}")
        .arg(protocol, LoopbackHost)
        .arg(port)
        .arg(tlsPort);
}

// One template serves the const and non-const maildir() overloads. It returns the stored Maildir
// by reference and throws std::invalid_argument for an unknown user.
template<typename Maildirs>
auto &findMaildir(Maildirs &maildirs, const QString &user)
{
    const auto found = maildirs.find(user);
    if (found == maildirs.end())
        throw std::invalid_argument(QStringLiteral("the test server has no user \"%1\"").arg(user).toStdString());
    return *found;
}

} // namespace

DovecotServer::DovecotServer(const Options &options)
{
    // A missing dovecot binary fails before any folder is made.
    const QString dovecot = requireProgram(QStringLiteral("dovecot"));
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir.errorString()));
    // Checked because the folder path is written unquoted into dovecot.conf.
    if (m_dir.path().contains(QLatin1Char(' ')))
        fail(QStringLiteral("the temporary folder %1 holds a blank, which Dovecot's configuration cannot take; "
                            "set TMPDIR").arg(m_dir.path()));
    const Identity identity = currentIdentity();
    // The guard lasts until the constructor returns, so it covers the users file, the maildirs and
    // every attempt's dovecot.conf.
    const UsualFileModes usualModes;
    if (identity.handsOverFiles) {
        // Dovecot's own users read the users file and the sockets below this folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    // checkUser runs for each user before the file is written, so a bad user throws before the
    // file or any maildir exists.
    writeUsers(options.users);
    for (const MailUser &user : options.users) {
        // mail/<name> matches mail_location "maildir:<dir>/mail/%u" in the config. As root, the
        // folder is handed to nobody, which is mail_uid there.
        Maildir mail(path(QStringLiteral("mail/") + user.name),
                     identity.handsOverFiles ? std::optional<FileOwner>(identity.mailOwner) : std::nullopt);
        mail.create();
        m_maildirs.insert(user.name, mail);
    }
    for (int attempt = 1; attempt <= MaxStartAttempts; ++attempt) {
        if (startOnFreePorts(dovecot, identity, options))
            return;
        // Both stderr and dovecot.log are searched, because the bind error can land in either.
        const QString report = QString::fromLocal8Bit(m_process.standardError()) + log();
        // Another process took a port between our probe and Dovecot's bind: try others.
        if (!report.contains(QStringLiteral("Address already in use")) || attempt == MaxStartAttempts)
            fail(QStringLiteral("Dovecot did not start (%1, %2 ms allowed):\n%3")
                     .arg(m_process.exitDescription())
                     .arg(options.startTimeoutMsecs)
                     .arg(report));
    }
}

DovecotServer::~DovecotServer()
{
    stop();
}

QString DovecotServer::host() const
{
    return LoopbackHost;
}

QString DovecotServer::addMessage(const QString &user, const QByteArray &bytes)
{
    return maildir(user).add(bytes);
}

int DovecotServer::messageCount(const QString &user) const
{
    return maildir(user).count();
}

QList<QByteArray> DovecotServer::messages(const QString &user) const
{
    return maildir(user).messages();
}

QString DovecotServer::maildirPath(const QString &user) const
{
    return maildir(user).path();
}

QString DovecotServer::log() const
{
    QFile file(path(QStringLiteral("dovecot.log")));
    // A missing log file gives an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void DovecotServer::stop()
{
    m_process.stop();
}

void DovecotServer::writeUsers(const QList<MailUser> &users)
{
    QByteArray lines;
    // alice with "wonder land" gives the line "alice:{PLAIN}wonder land::::::".
    for (const MailUser &user : users) {
        checkUser(user);
        // No uid, gid or home: mail_uid, mail_gid and mail_location of the configuration
        // apply (a passwd-file entry may not name uid 0).
        lines += user.name.toUtf8() + ":{PLAIN}" + user.password.toUtf8() + "::::::\n";
    }
    QFile file(path(QStringLiteral("users")));
    // A short write is treated as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

void DovecotServer::writeConfig(const Identity &identity, const Options &options) const
{
    const bool imap = options.imap;
    const QString dir = m_dir.path();
    // Every path lies under the temporary folder, so each server has its own sockets, state, log
    // and mail.
    QStringList lines = {
        QStringLiteral("# Throw-away configuration of a test server."),
        QStringLiteral("base_dir = %1/run").arg(dir),
        QStringLiteral("state_dir = %1/state").arg(dir),
        QStringLiteral("log_path = %1/dovecot.log").arg(dir),
        QStringLiteral("protocols = %1").arg(imap ? QStringLiteral("pop3 imap") : QStringLiteral("pop3")),
        QStringLiteral("listen = %1").arg(LoopbackHost),
        QStringLiteral("disable_plaintext_auth = no"),
        QStringLiteral("auth_mechanisms = plain login%1").arg(options.apop ? QStringLiteral(" apop") : QString()),
        QStringLiteral("# User names as given: the default would lower-case them."),
        QStringLiteral("auth_username_format = %u"),
        QStringLiteral("# Tests try wrong passwords on purpose and need not wait after them."),
        QStringLiteral("auth_failure_delay = 0"),
        QStringLiteral("first_valid_uid = 0"),
        QStringLiteral("first_valid_gid = 0"),
        QStringLiteral("default_internal_user = %1").arg(identity.internalUser),
        QStringLiteral("default_internal_group = %1").arg(identity.internalGroup),
        QStringLiteral("default_login_user = %1").arg(identity.loginUser),
        QStringLiteral("mail_uid = %1").arg(identity.mailOwner.uid),
        QStringLiteral("mail_gid = %1").arg(identity.mailOwner.gid),
        QStringLiteral("mail_location = maildir:%1/mail/%u").arg(dir),
        QStringLiteral("passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/users\n}").arg(dir),
        QStringLiteral("userdb {\n  driver = passwd-file\n  args = username_format=%u %1/users\n}").arg(dir),
        QStringLiteral("service anvil {\n  chroot =\n}"),
        inetService(QStringLiteral("pop3"), m_pop3Port, m_pop3sPort),
    };
    // With no certificate, TLS is off, and m_pop3sPort stays 0 in the pop3 service.
    if (options.tlsCertificateFile.isEmpty()) {
        lines.append(QStringLiteral("ssl = no"));
    } else {
        lines.append({QStringLiteral("ssl = yes"), QStringLiteral("ssl_cert = <%1").arg(options.tlsCertificateFile),
                      QStringLiteral("ssl_key = <%1").arg(options.tlsKeyFile)});
    }
    if (imap)
        lines.append(inetService(QStringLiteral("imap"), m_imapPort));
    // Lines are joined with newlines, plus a final newline after the last one.
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    QFile file(path(QStringLiteral("dovecot.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

bool DovecotServer::startOnFreePorts(const QString &dovecot, const Identity &identity, const Options &options)
{
    // Each port is redrawn until it is nonzero and differs from those already picked, because the
    // probe can return the same port twice when nothing was bound in between.
    m_pop3Port = freeLoopbackPort();
    // Reset on every attempt so that imapPort() and pop3sPort() read 0 when the feature is off.
    m_imapPort = 0;
    while (options.imap && (m_imapPort == 0 || m_imapPort == m_pop3Port))
        m_imapPort = freeLoopbackPort();
    m_pop3sPort = 0;
    while (!options.tlsCertificateFile.isEmpty() && (m_pop3sPort == 0 || m_pop3sPort == m_pop3Port || m_pop3sPort == m_imapPort))
        m_pop3sPort = freeLoopbackPort();
    writeConfig(identity, options);
    // -F keeps dovecot in the foreground, so m_process tracks the master process itself; -c names
    // this folder's config.
    m_process.start(dovecot, {QStringLiteral("-F"), QStringLiteral("-c"), path(QStringLiteral("dovecot.conf"))});
    // Lets waitForGreeting give up as soon as dovecot exits instead of waiting for the timeout.
    const auto running = [this] { return m_process.isRunning(); };
    // IMAP is checked only after POP3 has greeted; each port gets the full timeout of its own.
    if (waitForGreeting(m_pop3Port, "+OK", options.startTimeoutMsecs, running)
        && (!options.imap || waitForGreeting(m_imapPort, "* OK", options.startTimeoutMsecs, running)))
        return true;
    // Stopped so that the next attempt starts a fresh master process with the rewritten config.
    m_process.stop();
    return false;
}

Maildir &DovecotServer::maildir(const QString &user)
{
    return findMaildir(m_maildirs, user);
}

const Maildir &DovecotServer::maildir(const QString &user) const
{
    return findMaildir(m_maildirs, user);
}

QString DovecotServer::path(const QString &name) const
{
    // Every file of the server resolves below the temporary folder.
    return m_dir.filePath(name);
}

} // namespace testsupport

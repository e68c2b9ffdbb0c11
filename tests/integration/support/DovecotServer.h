#pragma once

#include "Maildir.h"
#include "ScopedProcess.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

struct MailUser {
    QString name;
    QString password;
};

// A throw-away Dovecot serving POP3 (and IMAP when asked) on free loopback ports, with
// plain-text USER/PASS logins (and APOP when asked, TLS when given a certificate) for the given users and one maildir
// per user, all inside a temporary folder that goes with the server. Runs as the current user; as root the
// Dovecot processes take the unprivileged users Dovecot's package creates and the mail
// belongs to "nobody", because Dovecot serves no mail as root.
//
// The constructor returns once the POP3 port (and the IMAP port) greets; it throws
// std::runtime_error with Dovecot's own messages when Dovecot is missing or does not
// start. The destructor stops it.
class DovecotServer {
public:
    struct Options {
        QList<MailUser> users;
        bool imap = false;
        // APOP logins too: the POP3 greeting then carries a time stamp.
        bool apop = false;
        // TLS with this certificate and key (PEM files; empty: no TLS): STLS on the POP3 port
        // and a POP3S port for implicit TLS. Plain-text logins stay allowed without TLS.
        QString tlsCertificateFile = {};
        QString tlsKeyFile = {};
        int startTimeoutMsecs = 20000;
    };

    explicit DovecotServer(const Options &options);
    ~DovecotServer();

    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    QString host() const;
    quint16 pop3Port() const { return m_pop3Port; }
    // 0 without IMAP.
    quint16 imapPort() const { return m_imapPort; }
    // Implicit TLS; 0 without TLS.
    quint16 pop3sPort() const { return m_pop3sPort; }

    // Delivers a message to the user's maildir exactly as given; returns the file's path.
    // Throws std::invalid_argument for a user the server was not given.
    QString addMessage(const QString &user, const QByteArray &bytes);
    int messageCount(const QString &user) const;
    // The stored messages in delivery order, as Dovecot keeps them on disk.
    QList<QByteArray> messages(const QString &user) const;

    QString maildirPath(const QString &user) const;
    // Dovecot's log so far: for failure messages.
    QString log() const;
    void stop();

private:
    struct Identity;
    static Identity currentIdentity();

    void writeUsers(const QList<MailUser> &users);
    void writeConfig(const Identity &identity, const Options &options) const;
    bool startOnFreePorts(const QString &dovecot, const Identity &identity, const Options &options);
    Maildir &maildir(const QString &user);
    const Maildir &maildir(const QString &user) const;
    QString path(const QString &name) const;

    QTemporaryDir m_dir;
    QMap<QString, Maildir> m_maildirs;
    ScopedProcess m_process;
    quint16 m_pop3Port = 0;
    quint16 m_imapPort = 0;
    quint16 m_pop3sPort = 0;
};

} // namespace testsupport

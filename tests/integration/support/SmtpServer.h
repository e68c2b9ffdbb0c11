#pragma once

#include "ScopedProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace testsupport {

// A throw-away SMTP server: Python's aiosmtpd (its Controller, in a script) on a free loopback port,
// with a handler that keeps every message it accepts exactly as it arrived (the bytes after
// DATA with the dot-stuffing undone, line ends as sent) beside its envelope, and refuses the
// recipients it is told to refuse. A message is kept before the server answers its ".", so
// once the client has the answer, messages() shows it.
//
// The constructor returns once the port greets; it throws std::runtime_error with the
// server's own messages when Python or aiosmtpd is missing or the server does not start.
// The destructor stops it.
class SmtpServer {
public:
    struct Options {
        // Addresses answered "550 user unknown" at RCPT.
        QStringList refusedRecipients;
        // STARTTLS with this certificate and key (PEM files; empty: no TLS).
        QString tlsCertificateFile = {};
        QString tlsKeyFile = {};
        // Mail only after STARTTLS (aiosmtpd's require_starttls).
        bool requireStartTls = false;
        // AUTH PLAIN and LOGIN for these logins (none: no AUTH offered); offered only after
        // STARTTLS when the server has TLS.
        QList<std::pair<QString, QString>> logins = {};
        int startTimeoutMsecs = 20000;
    };

    struct Message {
        QString sender;
        QStringList recipients;
        QByteArray content;
        // The login the client authenticated with; empty without AUTH.
        QString login;
    };

    explicit SmtpServer(const Options &options);
    ~SmtpServer();

    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    QString host() const;
    quint16 port() const { return m_port; }
    // The messages accepted so far, in the order they arrived.
    QList<Message> messages() const;
    // The mechanism of every AUTH the server was sent, in order.
    QStringList authAttempts() const;
    // The server's output so far: for failure messages.
    QString log() const;
    void stop();

private:
    QString path(const QString &name) const;
    bool startOnFreePort(const QString &python, const Options &options);

    QTemporaryDir m_dir;
    ScopedProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport

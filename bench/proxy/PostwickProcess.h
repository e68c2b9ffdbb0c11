#pragma once

#include "integration/support/ScopedProcess.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace bench {

// `postwick --headless` on a throw-away data folder and a free loopback port, set up
// through the program's own commands. Stopped (SIGTERM) when destroyed.
class PostwickProcess {
public:
    // Throws std::runtime_error when the program or its data folder cannot be prepared.
    explicit PostwickProcess(const QString &program);

    // `postwick users add`; returns the mailbox folder.
    QString addUser(const QString &name, const QString &password);
    // `postwick entries add`: a remote POP3 account collected into the mailbox.
    void addEntry(const QString &mailbox, const QString &server, quint16 port, const QString &login,
                  const QString &password);
    // Writes a message as a mailbox file: CR LF line ends, lines beginning with "." stuffed.
    static void writeMessageFile(const QString &folder, int number, const QByteArray &message);

    // Starts the proxy with these vazudid.ini values (section -> key -> value) besides the
    // POP3 binding, and waits for its greeting. Throws std::runtime_error when it does not
    // come up.
    void start(const QMap<QString, QMap<QString, QString>> &settings);
    // Starts it the same way but returns at once, without waiting for the greeting.
    void launch(const QMap<QString, QMap<QString, QString>> &settings);
    void stop();
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString logPath() const;

private:
    QByteArray runCommand(const QStringList &arguments, const QByteArray &input);
    void writeSettings(QMap<QString, QMap<QString, QString>> settings) const;

    QString m_program;
    QTemporaryDir m_dataDir;
    testsupport::ScopedProcess m_process;
    quint16 m_port = 0;
};

// Follows a growing log file from its start: lines appended since the last call.
class LogFollower {
public:
    explicit LogFollower(const QString &path) : m_path(path) {}
    // Waits (polling every millisecond) until a line containing `text` has been appended;
    // false after timeoutMsecs.
    bool waitFor(const QByteArray &text, int timeoutMsecs);

private:
    QString m_path;
    qint64 m_offset = 0;
    QByteArray m_partial;
};

} // namespace bench

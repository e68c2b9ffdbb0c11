#pragma once

#include "platform/net/LineTransport.h"
#include "proxy/Pop3ServerSettings.h"

#include <QString>
#include <QStringList>

namespace proxy {

// The proxy's settings file "vazudid.ini" in the data folder.
struct ProxySettings {
    static constexpr const char *FileName = "vazudid.ini";

    QString interface = QStringLiteral("127.0.0.1"); // [POP3] Interface
    int port = DefaultPop3Port;                       // [POP3] Port
    int intervalMinutes = 1;                          // [MultiPOP] Interval
    int processQueue = 5;                             // [SMTP] Process Queue (kept, unused)

    // Limits of the local POP3 server that a machine on a network needs.
    int idleTimeoutSeconds = 600;  // [POP3] IdleTimeout; RFC 1939 asks for at least 10 minutes
    int maxLineBytes = 512;        // [POP3] MaxLineLength
    int maxConnections = 64;       // [POP3] MaxConnections
    // How long a login or the collector waits for a mailbox that the other one holds.
    int lockWaitSeconds = 60;      // [POP3] LockTimeout
    // STLS: PEM files, a relative path taken from the data folder; both empty: no STLS.
    QString certificateFile;       // [POP3] CertificateFile
    QString keyFile;               // [POP3] KeyFile
    int requireTls = 0;            // [POP3] RequireTLS: 1 refuses USER and PASS before STLS
    // How long a remote POP3 server may keep the collector waiting for a reply.
    int remoteTimeoutSeconds = 120; // [MultiPOP] Timeout
    // Remote entries collected at once, how long one entry's connection may last in all, and
    // how many spool files a window of messages keeps open at once.
    int concurrentEntries = 3;         // [MultiPOP] Concurrent
    int entryDeadlineSeconds = 1800;   // [MultiPOP] EntryDeadline
    int openSpoolFiles = 64;           // [MultiPOP] OpenSpoolFiles
    // How long it may take over its greeting, and over one answer in all (however steadily
    // its bytes come).
    int greetingTimeoutSeconds = net::ConnectionSettings::DefaultGreetingTimeoutMsecs / 1000; // [MultiPOP] GreetingTimeout
    int answerDeadlineSeconds = net::ConnectionSettings::DefaultAnswerDeadlineMsecs / 1000;   // [MultiPOP] AnswerDeadline

    // The log is rotated when log.txt would grow past this size; so many old logs are kept.
    int logMaxSizeMB = 10;         // [Logs] MaxSizeMB
    int logKeptFiles = 3;          // [Logs] KeptFiles

    // Reads the file of the data folder; missing keys keep their defaults. A value that is
    // not a number, out of its range, or not an IP address (Interface) keeps its default
    // too, and a warning naming the key, the value and the range is added to `warnings`.
    static ProxySettings load(const QString &dataDir, QStringList *warnings = nullptr);
    // Writes the options-dialog values back (Interface, Port, Interval, Process Queue).
    void save(const QString &dataDir) const;
};

} // namespace proxy

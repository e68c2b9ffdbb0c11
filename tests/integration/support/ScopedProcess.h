#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A child process (a test server) that cannot outlive its test: it is stopped when this
// object goes, even when the test failed half-way. Its standard output and error go to
// files, so they can be read at any time without an event loop.
class ScopedProcess {
public:
    ScopedProcess();
    ~ScopedProcess();

    ScopedProcess(const ScopedProcess &) = delete;
    ScopedProcess &operator=(const ScopedProcess &) = delete;

    // Throws std::runtime_error with the program's name when it cannot be started. Runs in
    // workingFolder when one is given, in the test's own otherwise.
    void start(const QString &program, const QStringList &arguments, const QString &workingFolder = {});
    bool isRunning();
    // SIGTERM, then waits up to graceMsecs for the process to end, then kills it.
    void stop(int graceMsecs = DefaultGraceMsecs);

    qint64 processId() const;
    QByteArray standardOutput() const;
    QByteArray standardError() const;
    // "exited with code N", "ended by a signal" or "running": for failure messages.
    QString exitDescription();

    static constexpr int DefaultGraceMsecs = 10000;

private:
    QTemporaryDir m_outputDir;
    std::unique_ptr<QProcess> m_process;
};

} // namespace testsupport

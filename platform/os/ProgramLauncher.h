#pragma once

#include <QString>
#include <QStringList>

namespace os {

// Starts programs that run on their own: the caller neither waits for them nor keeps a
// handle. The program uses programLauncher(), so that tests can see what would have started.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program (found in PATH unless given with a folder) with the arguments as
    // they are, in this process's environment and working folder. False, with the reason in
    // *error when given, when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments, QString *error) = 0;
};

// The launcher in use: the system's unless a ProgramLauncherOverride is alive.
ProgramLauncher &programLauncher();

// Puts replacement in place of the launcher for the life of the guard (tests).
class ProgramLauncherOverride {
public:
    explicit ProgramLauncherOverride(ProgramLauncher &replacement);
    ~ProgramLauncherOverride();
    ProgramLauncherOverride(const ProgramLauncherOverride &) = delete;
    ProgramLauncherOverride &operator=(const ProgramLauncherOverride &) = delete;

private:
    ProgramLauncher *m_previous;
};

} // namespace os

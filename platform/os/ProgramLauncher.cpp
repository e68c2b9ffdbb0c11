/*
 * Starts detached programs through the system launcher unless an override guard has installed
 * another one.
 */
#include "platform/os/ProgramLauncher.h"

#include <QProcess>

namespace os {

namespace {

class SystemProgramLauncher : public ProgramLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override
    {
        // The QProcess only carries program and arguments; the detached program keeps running
        // after this object is gone.
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    }
};

// Null while no override is alive; nested overrides each restore the one before them when they
// end.
ProgramLauncher *installedLauncher = nullptr;

} // namespace

ProgramLauncher &programLauncher()
{
    if (installedLauncher)
        return *installedLauncher;
    static SystemProgramLauncher system;
    return system;
}

ProgramLauncherOverride::ProgramLauncherOverride(ProgramLauncher &replacement) : m_previous(installedLauncher)
{
    installedLauncher = &replacement;
}

ProgramLauncherOverride::~ProgramLauncherOverride()
{
    installedLauncher = m_previous;
}

} // namespace os

/*
 * Prints the sign-in address to the command's stream, then tries to start xdg-open on it detached,
 * noting why if that fails; it returns true either way.
 */
#include "apps/common/BrowserSignIn.h"

#include "platform/os/ProgramLauncher.h"

#include <QUrl>

namespace cli {

bool CommandLineUrlOpener::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    m_out << "Open this address in your browser to sign in:\n" << address << '\n';
    QString why;
    if (!os::programLauncher().startDetached(QStringLiteral("xdg-open"), {address}, &why))
        m_out << "(no browser started: " << why << ")\n";
    m_out.flush();
    return true;
}

} // namespace cli

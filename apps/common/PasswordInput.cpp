/*
 * Reads passwords without echo from a terminal, or as the first line of a stream otherwise, and
 * throws std::runtime_error with the caller's name for the password.
 */
#include "apps/common/PasswordInput.h"

#include "platform/os/Terminal.h"

#include <stdexcept>

namespace cli {

namespace {

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QString readNewPassword(QTextStream &in, const QString &what, EmptyPassword empty)
{
    const bool refuseEmpty = empty == EmptyPassword::Refused;
    if (!os::standardInputIsTerminal()) {
        // Input that is not a terminal is read only once and has no second entry to compare.
        const QString line = in.readLine();
        // Blankness is judged on the trimmed text, but the line is returned untrimmed.
        if (refuseEmpty && line.trimmed().isEmpty())
            refuse(QStringLiteral("%1 is empty: give it on the first line of standard input").arg(what));
        return line;
    }
    const QString password = os::readHiddenLine(capitalized(what) + QStringLiteral(": "));
    if (refuseEmpty && password.trimmed().isEmpty())
        refuse(QStringLiteral("%1 is empty; nothing was changed").arg(what));
    // The second entry is compared exactly, so a difference in blanks counts as a mismatch.
    if (os::readHiddenLine(QStringLiteral("Once more: ")) != password)
        refuse(QStringLiteral("the two entries of %1 differ; nothing was changed").arg(what));
    return password;
}

QString readPassword(QTextStream &in, const QString &what)
{
    if (!os::standardInputIsTerminal())
        return in.readLine();
    return os::readHiddenLine(capitalized(what) + QStringLiteral(": "));
}

} // namespace cli

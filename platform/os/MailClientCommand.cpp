/*
 * Turns a mail-client setting into a program start without a shell. bracketedCommand cuts out the
 * command and splitCommandWords expands and splits it. The launcher then starts the first word
 * detached, with the rest as arguments.
 */
#include "platform/os/MailClientCommand.h"

namespace os {

namespace {

MailClientStart failed(const QString &reason)
{
    return {MailClientStart::Outcome::Failed, reason};
}

// Characters, not UTF-16 units: a character beyond the first plane counts once.
qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one ends a pair already counted. Example: "a" plus
        // one emoji is three UTF-16 units but two characters.
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++count;
    }
    return count;
}

} // namespace

std::optional<QString> bracketedCommand(QStringView mailClient)
{
    const qsizetype open = mailClient.indexOf(u'[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = mailClient.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    // Example: "Mail [mail -compose]" gives "mail -compose"; "[]" gives an empty string, not none.
    return mailClient.sliced(open + 1, close - open - 1).toString();
}

MailClientStart startMailClient(QStringView mailClient, ProgramLauncher &launcher, const EnvironmentLookup &lookup)
{
    const std::optional<QString> command = bracketedCommand(mailClient);
    if (!command)
        return {};
    const CommandWords words = splitCommandWords(*command, lookup);
    // The checks run in this order, so a command that cannot be split reports that, not its
    // length.
    if (!words.error.isEmpty())
        return failed(words.error);
    if (characterCount(words.expanded) > MailClientCommandMaxChars)
        return failed(QStringLiteral("the command is longer than %1 characters").arg(MailClientCommandMaxChars));
    if (words.words.isEmpty())
        return failed(QStringLiteral("the command is empty"));
    QString error;
    if (!launcher.startDetached(words.words.first(), words.words.mid(1), &error))
        return failed(QStringLiteral("cannot start %1: %2").arg(words.words.first(), error));
    return {MailClientStart::Outcome::Started, {}};
}

} // namespace os

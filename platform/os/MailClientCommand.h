#pragma once

#include "platform/os/CommandWords.h"
#include "platform/os/ProgramLauncher.h"

#include <QString>
#include <QStringView>

#include <optional>

// Starting the user's mail client from an identity's mail-client setting: a name followed by
// the command in square brackets, as ListMailClients writes it.
namespace os {

// The longest command, in characters once its references are expanded, that is started; a
// longer one is refused whole rather than cut.
inline constexpr qsizetype MailClientCommandMaxChars = 259;

// The text between the first "[" and the first "]" after it; none without such a pair.
std::optional<QString> bracketedCommand(QStringView mailClient);

struct MailClientStart {
    enum class Outcome {
        NoCommand,  // the setting holds no bracketed command: nothing was done
        Started,
        Failed,     // nothing was started; reason says why
    };
    Outcome outcome = Outcome::NoCommand;
    QString reason;
};

// Takes the bracketed command, expands and splits it (splitCommandWords) and starts it
// detached, without a shell. Fails without starting anything when the expanded command is
// longer than MailClientCommandMaxChars, cannot be split or holds no word, and when the
// launcher cannot start it.
MailClientStart startMailClient(QStringView mailClient, ProgramLauncher &launcher = programLauncher(),
                                const EnvironmentLookup &lookup = systemEnvironmentValue);

} // namespace os

#include "desktop/ui/Pictures.h"

#include <QString>

namespace desktop {

namespace {

struct PictureSource {
    const char *themeName; // nullptr: always the bundled one
    const char *bundled;   // the resource path
};

// The work-area modes all use the bundled set: the naming has nothing fitting for an InBox or
// filters, and five icons side by side in one list should come from one hand. The check
// boxes, the action markers and the program's own icon have no theme names either.
PictureSource sourceOf(Picture which)
{
    switch (which) {
    case Picture::ReceiveMail:
        return {"mail-send-receive", ":/pictures/receive-mail.svg"};
    case Picture::ProcessMail:
        return {"mail-mark-junk", ":/pictures/process-mail.svg"};
    case Picture::ProcessRun:
        return {"system-run", ":/pictures/process-run.svg"};
    case Picture::Settings:
        return {"preferences-system", ":/pictures/settings.svg"};
    case Picture::ModeInBox:
        return {nullptr, ":/pictures/mode-inbox.svg"};
    case Picture::ModeDelBox:
        return {nullptr, ":/pictures/mode-delbox.svg"};
    case Picture::ModeFilters:
        return {nullptr, ":/pictures/mode-filters.svg"};
    case Picture::ModeFriends:
        return {nullptr, ":/pictures/mode-friends.svg"};
    case Picture::ModeBlackList:
        return {nullptr, ":/pictures/mode-blacklist.svg"};
    case Picture::Program:
        return {nullptr, ":/pictures/program.svg"};
    case Picture::Ticked:
        return {nullptr, ":/pictures/ticked.svg"};
    case Picture::Unticked:
        return {nullptr, ":/pictures/unticked.svg"};
    case Picture::Attachment:
        return {"mail-attachment", ":/pictures/attachment.svg"};
    case Picture::ActionErrorMessage:
        return {nullptr, ":/pictures/action-error-message.svg"};
    case Picture::ActionHeaderCopy:
        return {nullptr, ":/pictures/action-header-copy.svg"};
    }
    return {nullptr, ""};
}

} // namespace

QIcon picture(Picture which)
{
    const PictureSource source = sourceOf(which);
    const QIcon bundled(QString::fromLatin1(source.bundled));
    if (!source.themeName)
        return bundled;
    return QIcon::fromTheme(QString::fromLatin1(source.themeName), bundled);
}

} // namespace desktop

#pragma once

#include <QString>

namespace ui {

// Copies the help pages built into the program under resourceFolder (":/help/postwick")
// into targetFolder, which is created when missing. A page that differs is replaced (the
// pages belong to the program, not to the user); other files in the folder stay. Throws
// std::runtime_error naming the folder or page that cannot be written.
void installHelpPages(const QString &resourceFolder, const QString &targetFolder);

enum class HelpOpening {
    Opened,
    Missing,  // no such page
    NoBrowser // the page is there, but no program could be asked to show it
};

// Opens a help page (a local HTML file) in the user's browser through urlOpener(). The
// caller tells the user what went wrong, naming the page.
HelpOpening openHelpPage(const QString &pagePath);

} // namespace ui

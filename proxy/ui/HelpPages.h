#pragma once

#include <QString>

namespace proxy {

// The folder of the data folder that holds the proxy's help pages; the stand-in for a help
// file, so a translation may name another folder (key frmMain.HelpFileName).
inline constexpr const char *HelpFolderName = "PW_Hilfe";

// Copies the help pages built into the program into HelpFolderName of the data folder,
// replacing pages that differ (they belong to the program, not to the user). Throws
// std::runtime_error naming a page that cannot be written.
void installHelpPages(const QString &dataFolder);

} // namespace proxy

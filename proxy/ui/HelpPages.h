#pragma once

#include <QString>

namespace proxy {

// The folder of the data folder that holds the proxy's help pages; the stand-in for a help
// file, so a translation may name another folder (key frmMain.HelpFileName).
inline constexpr const char *HelpFolderName = "PW_Hilfe";

// Copies the help pages built into the program (help/postwick) into HelpFolderName of the
// data folder (ui::installHelpPages).
void installHelpPages(const QString &dataFolder);

} // namespace proxy

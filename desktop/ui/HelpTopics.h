#pragma once

#include <QString>

namespace i18n {
class TTranslator;
}

namespace desktop {

// The folder of the data folder that holds the help pages, one HTML page per topic; the
// stand-in for a help file, so a translation may name another folder (key
// SorvexWindow.HelpFileName).
inline constexpr const char *HelpFolderName = "Hilfe";

// The topics the program opens: the manual ("&Contents") and the identities dialog's page.
inline constexpr const char *ManualTopic = "Bedienungsanleitung";
inline constexpr const char *StartTopic = "Start";

// Copies the help pages built into the program (help/sorvex) into HelpFolderName of the data
// folder, at start (ui::installHelpPages).
void installHelpPages(const QString &dataDir);

// Opens the page "<topic>.html" of the help folder in the user's browser. A missing page,
// or a browser that does not start, is an error box naming the page.
void showHelpTopic(const i18n::TTranslator &translator, const QString &dataDir, const QString &topic);

} // namespace desktop

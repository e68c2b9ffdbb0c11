#pragma once

#include "i18n/Language.h"

namespace i18n {

// Qt's own texts (the buttons of message boxes, the menus of text fields, the file dialogs)
// in the language of the program's texts, from the translation files of Qt the system has
// (Debian: qt6-translations-l10n); English, or a language Qt has no file for, leaves Qt's
// built-in English. Does nothing before the application object exists.
void useQtTranslations(TLanguage language);

} // namespace i18n

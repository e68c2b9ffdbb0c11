#pragma once

#include <QString>

class QWidget;

namespace i18n {
class TTranslator;
}

namespace desktop {

// The error box of the identity dialogs, owned by the dialog: a translated text under the
// caption "Error".
void showIdentityError(QWidget *dialog, const i18n::TTranslator &translator, const QString &text);

// The box that answers a wrong identity password.
void showInvalidPassword(QWidget *dialog, const i18n::TTranslator &translator);

} // namespace desktop

/*
 * Shows the identity dialogs' two error boxes, each with an Error icon and only an Ok button,
 * their captions and texts looked up in the given translator.
 */
#include "desktop/ui/IdentityTexts.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

namespace desktop {

void showIdentityError(QWidget *dialog, const i18n::TTranslator &translator, const QString &text)
{
    // Only the caption is translated here; the text arrives already translated.
    ui::dialogs().message(dialog, translator.Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                          text, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

void showInvalidPassword(QWidget *dialog, const i18n::TTranslator &translator)
{
    ui::dialogs().message(dialog,
                          translator.Translate(QStringLiteral("InvalidPassword"), QStringLiteral("Invalid password")),
                          translator.Translate(QStringLiteral("PleaseEnterValidPassword"),
                                               QStringLiteral("Please enter valid identity password")),
                          ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

} // namespace desktop

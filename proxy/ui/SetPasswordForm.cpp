/*
 * Shows the two masked password fields with OK and Cancel. OK accepts the dialog only when both
 * texts match. The translator, created with the dialog as its parent, supplies the mismatch
 * message.
 */
#include "proxy/ui/SetPasswordForm.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ui/FormLayout.h"
#include "proxy/ui/ProgramIcon.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace proxy {

TSetPasswordForm::TSetPasswordForm(const QString &dataFolder, QWidget *parent)
    : QDialog(parent), m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("SetPasswordForm"));
    setWindowTitle(QStringLiteral("Set password"));
    m_password = maskedEdit(this, "edtPassword");
    m_confirm = maskedEdit(this, "edtConfirm");

    auto *fields = new QFormLayout;
    fields->addRow(namedLabel(this, "lblPassword", QStringLiteral("Password")), m_password);
    fields->addRow(namedLabel(this, "lblConfirm", QStringLiteral("Confirm")), m_confirm);

    QPushButton *ok = namedButton(this, "btnOK", QStringLiteral("OK"));
    QPushButton *cancel = namedButton(this, "btnCancel", QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TSetPasswordForm::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({ok, cancel}));
    setMinimumWidth(320);
    // Called after every named label and button exists, so the translator can reach all of them.
    m_translator->formLoaded();
}

QString TSetPasswordForm::password() const
{
    return m_password->text();
}

void TSetPasswordForm::btnOKClick()
{
    // A plain QString comparison: letter case and spaces count, and two empty fields are equal, so
    // an empty password is accepted.
    if (m_password->text() != m_confirm->text()) {
        ui::dialogs().message(this, ProgramTitle,
                              m_translator->Translate(QStringLiteral("SetPasswordForm.PasswordsDiffer"),
                                                      QStringLiteral("The two passwords differ. Type the same "
                                                                     "password in both fields.")),
                              ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        // Focus returns to the confirmation field with its text selected, so retyping replaces it;
        // the first field keeps what was typed.
        m_confirm->setFocus();
        m_confirm->selectAll();
        return;
    }
    accept();
}

} // namespace proxy

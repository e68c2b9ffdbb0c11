/*
 * A dialog that checks an identity's present password and stores a new one, or removes it, through
 * the data module. The constructor builds three password fields, a "No password" tick that empties
 * and locks the two new fields, and OK and Cancel. showEvent resets everything on every showing.
 * btnOKClick runs its checks in a fixed order, stopping at the first failure with an error box and
 * the focus on the field at fault, and accepts only after the data module stored the password.
 * retranslate sets the two labels the caption walk does not reach.
 */
#include "desktop/ui/ChangePasswordForm.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/IdentityTexts.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/FormLayout.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace desktop {

// The translator is a child of the dialog and reads from the data module's data directory.
TfrmChangePassword::TfrmChangePassword(TDM &dm, qint64 identity, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_identity(identity), m_translator(new i18n::TTranslator(dm.dataDir(), this))
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Change password"));
    m_oldPassword = ui::asteriskEdit(this, "edtOldPassword");
    m_password = ui::asteriskEdit(this, "edtPassword1");
    m_repeat = ui::asteriskEdit(this, "edtPassword2");
    // looked up under their own keys (retranslate), not by the caption walk
    m_passwordLabel = new QLabel(QStringLiteral("Password:"), this);
    m_repeatLabel = new QLabel(QStringLiteral("Repeat password:"), this);

    // Removing the password is a choice of its own: blank new fields alone are refused.
    m_noPassword = new QCheckBox(QStringLiteral("No password"), this);
    m_noPassword->setObjectName(QStringLiteral("chkNoPassword"));
    // Ticking clears the new fields, so text typed before the tick can never be stored; unticking
    // enables them again, empty.
    connect(m_noPassword, &QCheckBox::toggled, this, [this](bool none) {
        for (QLineEdit *field : {m_password, m_repeat}) {
            field->setEnabled(!none);
            if (none)
                field->clear();
        }
    });

    auto *fields = new QFormLayout;
    fields->addRow(ui::namedLabel(this, "lblOldPassword", QStringLiteral("Present password:")), m_oldPassword);
    fields->addRow(m_passwordLabel, m_password);
    fields->addRow(m_repeatLabel, m_repeat);
    // An empty label puts the tick in the field column, under the password fields.
    fields->addRow(QString(), m_noPassword);

    QPushButton *ok = ui::namedButton(this, "btnOK", QStringLiteral("OK"));
    QPushButton *cancel = ui::namedButton(this, "btnCancel", QStringLiteral("Cancel"));
    // As the default button, OK answers Enter in any field.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmChangePassword::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(ui::buttonRow({ok, cancel}));
    setMinimumWidth(340);

    // retranslate runs on every language change, looking up the two labels under their own keys.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TfrmChangePassword::retranslate);
    m_translator->formLoaded();
}

void TfrmChangePassword::showEvent(QShowEvent *event)
{
    m_oldPassword->clear();
    // Unticking before clearing enables the new fields again if a previous showing left the tick
    // on.
    m_noPassword->setChecked(false);
    m_password->clear();
    m_repeat->clear();
    m_oldPassword->setFocus();
    QDialog::showEvent(event);
}

void TfrmChangePassword::btnOKClick()
{
    // An identity that has no row any more is reported as a wrong password; the short-circuit
    // keeps checkIdentityPassword from being called with row -1.
    const int row = m_dm.cdsIdentities.rowOfId(m_identity);
    if (row < 0 || !m_dm.checkIdentityPassword(row, m_oldPassword->text())) {
        showInvalidPassword(this, *m_translator);
        m_oldPassword->setFocus();
        m_oldPassword->selectAll();
        return;
    }
    // Blankness is judged on the trimmed text, so "   " is refused, yet the text stored below is
    // the untrimmed one.
    if (!m_noPassword->isChecked() && m_password->text().trimmed().isEmpty()) {
        showIdentityError(this, *m_translator,
                          m_translator->Translate(QStringLiteral("frmChangePassword.BlankPassword"),
                                                  QStringLiteral("The new password is empty. To remove the password, "
                                                                 "tick \"No password\".")));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    // With the tick both fields are empty, so this comparison always passes then.
    if (m_password->text() != m_repeat->text()) {
        showIdentityError(this, *m_translator,
                          m_translator->Translate(QStringLiteral("PasswordsDiffer"),
                                                  QStringLiteral("Passwords do not match")));
        m_repeat->setFocus();
        m_repeat->selectAll();
        return;
    }
    // A null string is what asks the data module to remove the password.
    const QString password = m_noPassword->isChecked() ? QString() : m_password->text();
    // On failure the error box names the cause and the dialog stays open with the typed fields
    // unchanged.
    try {
        m_dm.setIdentityPassword(m_identity, password);
    } catch (const std::exception &error) {
        showIdentityError(this, *m_translator,
                          i18n::fillPlaceholder(m_translator->Translate(QStringLiteral("frmChangePassword.NotStored"),
                                                                        QStringLiteral("The password could not be "
                                                                                       "stored: <%error>")),
                                                QStringLiteral("error"), QString::fromLocal8Bit(error.what())));
        return;
    }
    // Reached only after setIdentityPassword returned without throwing.
    accept();
}

void TfrmChangePassword::retranslate()
{
    // The label's present text is the fallback, so a key the translator lacks keeps the current
    // caption.
    m_passwordLabel->setText(
        m_translator->Translate(QStringLiteral("frmChangePassword.Password1"), m_passwordLabel->text()));
    m_repeatLabel->setText(m_translator->Translate(QStringLiteral("frmChangePassword.Password2"), m_repeatLabel->text()));
}

} // namespace desktop

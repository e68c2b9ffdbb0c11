/*
 * Builds the new-identity dialog from named edits, labels and buttons, and checks what the user
 * typed when OK is clicked. The first failing check shows an error box, puts the focus on the
 * field to correct and keeps the dialog open. Each showing starts with empty fields.
 */
#include "desktop/ui/PasswordDlg.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/IdentityTexts.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormLayout.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desktop {

TPasswordDlg::TPasswordDlg(const TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_translator(new i18n::TTranslator(dm.dataDir(), this))
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    m_name = ui::namedEdit(this, "edtName");
    m_password = ui::asteriskEdit(this, "edtPassword");
    m_repeat = ui::asteriskEdit(this, "edtRepeat");

    auto *fields = new QFormLayout;
    fields->addRow(ui::namedLabel(this, "lblName", QStringLiteral("Name:")), m_name);
    fields->addRow(ui::namedLabel(this, "lblPassword", QStringLiteral("Password:")), m_password);
    fields->addRow(ui::namedLabel(this, "lblRepeat", QStringLiteral("Repeat password:")), m_repeat);

    QPushButton *ok = ui::namedButton(this, "btnOK", QStringLiteral("OK"));
    QPushButton *cancel = ui::namedButton(this, "btnCancel", QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TPasswordDlg::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(ui::buttonRow({ok, cancel}));
    setMinimumWidth(340);
    // Called last, once every named widget of the form exists.
    m_translator->formLoaded();
}

QString TPasswordDlg::name() const
{
    return m_name->text();
}

QString TPasswordDlg::password() const
{
    return m_password->text();
}

void TPasswordDlg::showEvent(QShowEvent *event)
{
    // All three fields are cleared on each showing, so a reused dialog never offers the previous
    // name or password.
    m_name->clear();
    m_password->clear();
    m_repeat->clear();
    m_name->setFocus();
    QDialog::showEvent(event);
}

void TPasswordDlg::btnOKClick()
{
    // The checks run in order and stop at the first failure: a blank name, then a name already
    // taken, then passwords that differ.
    if (m_name->text().trimmed().isEmpty())
        return refuse(m_name, m_translator->Translate(QStringLiteral("PasswordDlg.NameEmpty"),
                                                      QStringLiteral("User name is empty")));
    // A non-negative row from findIdentity means an identity of this name exists already.
    if (m_dm.findIdentity(m_name->text()) >= 0)
        return refuse(m_name, m_translator->Translate(QStringLiteral("PasswordDlg.NameTaken"),
                                                      QStringLiteral("There is an identity of this name already")));
    // The passwords are compared exactly, so ones that differ only in letter case are refused. An
    // empty password typed twice passes.
    if (m_password->text() != m_repeat->text())
        return refuse(m_repeat,
                      m_translator->Translate(QStringLiteral("PasswordsDiffer"), QStringLiteral("Passwords do not match")));
    accept();
}

void TPasswordDlg::refuse(QLineEdit *field, const QString &text)
{
    showIdentityError(this, *m_translator, text);
    field->setFocus();
    // Selecting the text lets the user type over it at once.
    field->selectAll();
}

} // namespace desktop

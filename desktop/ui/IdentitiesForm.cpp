/*
 * Asks which identity to log in as and checks its password. Each time it is shown it refills the
 * combo box from cdsIdentities with the default identity preselected, clears the password and
 * resets the failure count. Continue accepts once the data module confirms the password, and
 * rejects after AnsweredFailures wrong answers. New identity runs the shared password dialog,
 * stores the identity through the data module, selects it and accepts. identity() gives the caller
 * the chosen id; the form's own translator is a child of it.
 */
#include "desktop/ui/IdentitiesForm.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/HelpTopics.h"
#include "desktop/ui/IdentityTexts.h"
#include "desktop/ui/PasswordDlg.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/FormLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

namespace desktop {

namespace {

const QString UserName = QStringLiteral("username");

const QString InfoText = QStringLiteral("When you start this program for the first time, please create a new "
                                        "identity first. You choose its name and password yourself.");

constexpr int InfoLines = 4;

} // namespace

TIdentitiesForm::TIdentitiesForm(TDM &dm, TPasswordDlg &newIdentity, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_newIdentity(newIdentity), m_translator(new i18n::TTranslator(dm.dataDir(), this))
{
    setObjectName(QStringLiteral("IdentitiesForm"));
    setWindowTitle(QStringLiteral("Choose your identity"));

    m_info = new QPlainTextEdit(InfoText, this);
    m_info->setObjectName(QStringLiteral("InfoMem"));
    m_info->setReadOnly(true);
    m_info->setFocusPolicy(Qt::NoFocus);
    // The height holds InfoLines lines of text plus the frame and the document margin on both
    // sides, so the text fits without scrolling.
    m_info->setFixedHeight(m_info->fontMetrics().lineSpacing() * InfoLines + 2 * m_info->frameWidth() +
                           int(m_info->document()->documentMargin() * 2));

    m_identities = new QComboBox(this);
    m_identities->setObjectName(QStringLiteral("cbIdentity"));
    m_password = ui::asteriskEdit(this, "edtPassword");

    auto *fields = new QFormLayout;
    fields->addRow(ui::namedLabel(this, "lblIdentity", QStringLiteral("Identity")), m_identities);
    fields->addRow(ui::namedLabel(this, "lblPassword", QStringLiteral("Password")), m_password);

    QPushButton *newIdentityButton = ui::namedButton(this, "btnNewIdentity", QStringLiteral("New identity"));
    m_continue = ui::namedButton(this, "btnContinue", QStringLiteral("Continue"));
    QPushButton *exit = ui::namedButton(this, "btnExit", QStringLiteral("E&xit"));
    m_continue->setDefault(true);
    // Stays off until fillIdentities selects a row.
    m_continue->setEnabled(false);
    connect(newIdentityButton, &QPushButton::clicked, this, &TIdentitiesForm::btnNewIdentityClick);
    connect(m_continue, &QPushButton::clicked, this, &TIdentitiesForm::btnContinueClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_identities, &QComboBox::currentIndexChanged, this, &TIdentitiesForm::identityChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addLayout(fields);
    layout->addLayout(ui::buttonRow({newIdentityButton, m_continue, exit}));
    setMinimumWidth(460);

    // the help key opens the page about this window
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this,
            [this] { showHelpTopic(*m_translator, m_dm.dataDir(), QString::fromLatin1(StartTopic)); });

    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TIdentitiesForm::retranslate);
    m_translator->formLoaded();
}

qint64 TIdentitiesForm::identity() const
{
    const QVariant id = m_identities->currentData();
    // -1 when no item is current, as with an empty list or no default identity.
    return id.isValid() ? id.toLongLong() : -1;
}

void TIdentitiesForm::showEvent(QShowEvent *event)
{
    // Refilled on every showing so identities added or deleted since the last one appear.
    fillIdentities();
    m_password->clear();
    m_password->setFocus();
    // Wrong answers are counted per showing.
    m_failures = 0;
    QDialog::showEvent(event);
}

void TIdentitiesForm::fillIdentities()
{
    // Blocked so that the clearing and each add do not call identityChanged; it is called once at
    // the end instead.
    const QSignalBlocker quiet(m_identities);
    m_identities->clear();
    int chosen = -1;
    for (int row : m_dm.cdsIdentities.indexedRows()) {
        if (m_dm.cdsIdentities.boolean(row, QStringLiteral("default")))
            chosen = m_identities->count(); // the last default one wins
        m_identities->addItem(m_dm.cdsIdentities.text(row, UserName), m_dm.cdsIdentities.id(row));
    }
    // With no default, -1 leaves nothing selected, and Continue stays off.
    m_identities->setCurrentIndex(chosen);
    // the text asks for a first identity: once there is one it has said its piece
    m_info->setVisible(m_identities->count() == 0);
    identityChanged();
}

void TIdentitiesForm::identityChanged()
{
    m_continue->setEnabled(m_identities->currentIndex() >= 0);
}

void TIdentitiesForm::btnContinueClick()
{
    const int row = m_dm.cdsIdentities.rowOfId(identity());
    if (row >= 0 && m_dm.checkIdentityPassword(row, m_password->text()))
        return accept();
    // With AnsweredFailures at 3, the first three wrong passwords each show a box and the fourth
    // rejects the dialog.
    if (m_failures >= AnsweredFailures)
        return reject();
    showInvalidPassword(this, *m_translator);
    ++m_failures;
    m_password->setFocus();
    m_password->selectAll();
}

void TIdentitiesForm::btnNewIdentityClick()
{
    if (m_newIdentity.exec() != QDialog::Accepted)
        return;
    // a password of blanks only is no password
    const QString password = m_newIdentity.password().trimmed().isEmpty() ? QString() : m_newIdentity.password();
    qint64 id = -1;
    try {
        // A failure to store is thrown, and its text goes into the error box.
        id = m_dm.addIdentity(m_newIdentity.name(), password);
    } catch (const std::exception &error) {
        showIdentityError(this, *m_translator,
                          i18n::fillPlaceholder(m_translator->Translate(QStringLiteral("IdentitiesForm.NotAdded"),
                                                                        QStringLiteral("The identity could not be "
                                                                                       "stored: <%error>")),
                                                QStringLiteral("error"), QString::fromLocal8Bit(error.what())));
        return;
    }
    fillIdentities();
    // Refilling would select the default identity, so the new one is chosen by its id to make
    // identity() return it.
    m_identities->setCurrentIndex(m_identities->findData(id));
    accept();
}

void TIdentitiesForm::retranslate()
{
    // The text shown serves as the fallback when the key has no translation.
    m_info->setPlainText(m_translator->Translate(QStringLiteral("IdentitiesForm.InfoMem"), m_info->toPlainText()));
}

} // namespace desktop

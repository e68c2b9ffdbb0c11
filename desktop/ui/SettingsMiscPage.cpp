/*
 * Builds the Misc page and posts its choices. The mail client list and the start check box write
 * the current identity's fields at once. The language list switches the translator it shares with
 * the dialog, and Enabled switches the timer through DataModuleActions. The hours and minutes wait
 * in their spinners until the dialog reads them on closing. The dialog refills the mail clients
 * whenever this page is shown and the languages at each showing. Errors thrown by posting or by
 * the language change are reported in a message box.
 */
#include "desktop/ui/SettingsMiscPage.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/RetrievalStatusForm.h" // completes RunController.h
#include "desktop/ui/RunController.h"
#include "i18n/Translator.h"
#include "platform/os/MailClients.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace desktop {

namespace {

// The names of fields in the identities table, used both to read them in fillMailClients and to
// post them.
const QString MailClientField = QStringLiteral("mailclient");
const QString StartMailClientField = QStringLiteral("startmailclient");

// A spinner whose number is read-only text: only its arrows change it.
QSpinBox *periodSpinner(QWidget *parent, const char *name, int lowest, int highest, int step, int value)
{
    // The spin box is parented to the group box, so it is laid out and destroyed with it.
    auto *spinner = new QSpinBox(parent);
    spinner->setObjectName(QLatin1String(name));
    spinner->setRange(lowest, highest);
    spinner->setSingleStep(step);
    spinner->setValue(value);
    // findChild finds the spin box's inner line edit; making it read-only stops typing, while the
    // arrows still step within the range set above.
    if (auto *text = spinner->findChild<QLineEdit *>())
        text->setReadOnly(true);
    return spinner;
}

QCheckBox *namedCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

SettingsMiscPage::SettingsMiscPage(TDM &dm, DataModuleActions &actions, RunController &runs,
                                   i18n::TTranslator &translator, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_translator(translator), m_mailClients(runs.mailClientSources()),
      m_mailClient(new QComboBox(this)), m_language(new QComboBox(this)),
      m_close(ui::namedButton(this, "btnClose3", QStringLiteral("Close")))
{
    setObjectName(QStringLiteral("tsMisc"));
    m_mailClient->setObjectName(QStringLiteral("cbMailClient"));
    m_language->setObjectName(QStringLiteral("cbLanguage"));
    m_startMailClient = namedCheckBox(this, "chkStartMailClient", QStringLiteral("Start mail client after mail processing"));
    QPushButton *runNow = ui::namedButton(this, "btnRunNow", QStringLiteral("Run now"));

    auto *mailClient = new QGridLayout;
    mailClient->addWidget(ui::namedLabel(this, "lblMailClient", QStringLiteral("Default mail client")), 0, 0);
    mailClient->addWidget(m_mailClient, 0, 1);
    mailClient->addWidget(runNow, 0, 2);
    mailClient->addWidget(m_startMailClient, 1, 1, 1, 2);
    mailClient->addWidget(ui::namedLabel(this, "lblLanguage", QStringLiteral("Current language")), 2, 0);
    mailClient->addWidget(m_language, 2, 1);
    mailClient->setColumnStretch(1, 1);

    // The fields take the stored settings only here, at construction; later showings keep whatever
    // the spinners and the box hold.
    const MiscSettings &timer = dm.settings();
    auto *autoProcess = new QGroupBox(QStringLiteral("Auto process mail"), this);
    autoProcess->setObjectName(QStringLiteral("gbAutoProcess"));
    m_hours = periodSpinner(autoProcess, "udHours", MiscSettings::LowestHours, MiscSettings::HighestHours, 1, timer.hours);
    // Minutes step by MinutesStep within MiscSettings' bounds; hours step by one.
    m_minutes = periodSpinner(autoProcess, "udMinuts", MiscSettings::LowestMinutes, MiscSettings::HighestMinutes,
                              MiscSettings::MinutesStep, timer.minutes);
    m_enabled = namedCheckBox(autoProcess, "chkEnabled", QStringLiteral("Enabled"));
    m_enabled->setChecked(timer.enabled);
    auto *period = new QHBoxLayout(autoProcess);
    period->addWidget(ui::namedLabel(autoProcess, "lblEvery", QStringLiteral("Every")));
    period->addWidget(m_hours);
    period->addWidget(ui::namedLabel(autoProcess, "lblHours", QStringLiteral("hours")));
    period->addWidget(m_minutes);
    period->addWidget(ui::namedLabel(autoProcess, "lblMinuts", QStringLiteral("minuts")));
    period->addSpacing(20);
    period->addWidget(m_enabled);
    period->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(mailClient);
    layout->addWidget(autoProcess);
    layout->addStretch();
    layout->addLayout(ui::buttonRow({m_close}));

    // activated fires only on the user's choice, not when fillMailClients sets the index, so
    // refilling the list never posts anything.
    connect(m_mailClient, &QComboBox::activated, this,
            [this](int index) { postMailClient(MailClientField, m_mailClient->itemText(index)); });
    // clicked is not emitted by setChecked, so the state fillMailClients shows is not posted back.
    connect(m_startMailClient, &QCheckBox::clicked, this,
            [this](bool checked) { postMailClient(StartMailClientField, checked); });
    // Run now goes straight to the run controller and does not depend on the chosen item or on any
    // setting posted from this page.
    connect(runNow, &QPushButton::clicked, &runs, &RunController::startMailClient);
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        try {
            // The item's text is turned back into a language; a failure to store the choice throws
            // and is reported below.
            m_translator.ChangeLanguage(i18n::TTranslator::LanguageByName(m_language->itemText(index)));
        } catch (const std::exception &e) { // language.ini cannot be written
            ui::dialogs().message(this, m_translator.Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                                  QString::fromUtf8(e.what()), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        }
    });
    // The timer is switched at once with the new checked state; the period is only stored on
    // closing.
    connect(m_enabled, &QCheckBox::clicked, &actions, &DataModuleActions::switchTimer);
}

int SettingsMiscPage::identityRow() const
{
    // Negative when the current identity is not in the identities table.
    return m_dm.cdsIdentities.rowOfId(m_dm.currentIdentity());
}

void SettingsMiscPage::postMailClient(const QString &field, const QVariant &value)
{
    // With no identity row nothing is posted; fillMailClients has disabled both controls in that
    // case.
    if (identityRow() < 0)
        return;
    try {
        // Posts one field as a one-entry map of field name to value, a string for the client and a
        // bool for the start box.
        m_dm.setIdentityMailClient(m_dm.currentIdentity(), {{field, value}});
    } catch (const std::exception &e) {
        ui::dialogs().message(this, m_translator.Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                              QString::fromUtf8(e.what()), ui::MessageIcon::Error, ui::MessageButtons::Ok);
    }
}

void SettingsMiscPage::fillMailClients()
{
    const int row = identityRow();
    // The chosen client stays empty when there is no identity row.
    const QString chosen = row < 0 ? QString() : m_dm.cdsIdentities.text(row, MailClientField);
    m_mailClient->clear();
    m_mailClient->addItems(os::ListMailClients(m_mailClients));
    int index = 0;
    // The last matching item wins, and no match keeps item 0. With items A, B and C, a stored B
    // picks index 1, while an empty or unknown name shows A without posting it.
    for (int i = 0; i < m_mailClient->count(); ++i) {
        if (m_mailClient->itemText(i) == chosen)
            index = i;
    }
    // With no mail client installed the list has no current item.
    m_mailClient->setCurrentIndex(m_mailClient->count() ? index : -1);
    // With no identity the box is unchecked, and both controls are disabled.
    m_startMailClient->setChecked(row >= 0 && m_dm.cdsIdentities.boolean(row, StartMailClientField));
    m_mailClient->setEnabled(row >= 0);
    m_startMailClient->setEnabled(row >= 0);
}

// English is the built-in language: always offered, with or without a file.
void SettingsMiscPage::fillLanguages()
{
    QStringList languages;
    // ListLanguages fills the list passed to it with the languages that have a file.
    m_translator.ListLanguages(languages);
    const QString english = i18n::TTranslator::LanguageName(i18n::TLanguage::English);
    if (!languages.contains(english))
        languages.append(english);
    // Sorting after the append puts English in its alphabetical place.
    languages.sort();
    m_language->clear();
    m_language->addItems(languages);
    // If the current language's name is not in the list, indexOf gives -1 and no item is shown as
    // current.
    m_language->setCurrentIndex(int(languages.indexOf(i18n::TTranslator::LanguageName(m_translator.language()))));
}

int SettingsMiscPage::hours() const
{
    return m_hours->value();
}

int SettingsMiscPage::minutes() const
{
    return m_minutes->value();
}

bool SettingsMiscPage::isTimerEnabled() const
{
    return m_enabled->isChecked();
}

} // namespace desktop

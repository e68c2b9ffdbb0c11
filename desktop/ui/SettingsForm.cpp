/*
 * Builds the settings dialog from its three pages, which share one translator owned by the dialog,
 * and sends every closing through closingSteps, which can keep the dialog open. Each showing runs
 * three steps in order: it refills the language list, treats the current page as newly shown, and
 * then prepares the accounts page. Because of that order, the accounts shown belong to the
 * identity made current just before. Leaving the Identities page for another page makes the
 * logged-in identity current again.
 */
#include "desktop/ui/SettingsForm.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/Pictures.h"
#include "desktop/ui/SettingsAccountsPage.h"
#include "desktop/ui/SettingsIdentitiesPage.h"
#include "desktop/ui/SettingsMiscPage.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace desktop {

namespace {

constexpr QSize FirstSize(640, 400);

} // namespace

TSettingsForm::TSettingsForm(TDM &dm, DataModuleActions &actions, RunController &runs, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_actions(actions), m_translator(new i18n::TTranslator(dm.dataDir(), this)),
      m_pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Velto Sorvex Settings"));
    setWindowIcon(picture(Picture::Settings));
    m_identities = new SettingsIdentitiesPage(dm, actions);
    m_accounts = new SettingsAccountsPage(dm, actions, *m_translator);
    m_misc = new SettingsMiscPage(dm, actions, runs, *m_translator);
    m_pages->setObjectName(QStringLiteral("pcSettings"));
    m_pages->addTab(m_identities, QStringLiteral("Identities"));
    m_pages->addTab(m_accounts, QStringLiteral("Accounts"));
    m_pages->addTab(m_misc, QStringLiteral("Misc"));
    // Only the constructor chooses the page; later showings open on whichever page was last left
    // open.
    m_pages->setCurrentIndex(AccountsPage);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    resize(FirstSize);

    // Each page's Close accepts the dialog, and accept ends in done and so in closingSteps.
    for (QPushButton *close : {m_identities->closeButton(), m_accounts->closeButton(), m_misc->closeButton()})
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pages, &QTabWidget::currentChanged, this, &TSettingsForm::pageShown);
    m_translator->formLoaded();
}

void TSettingsForm::showEvent(QShowEvent *event)
{
    m_misc->fillLanguages();
    // Treating the restored page as newly shown refills the mail clients when the dialog reopens
    // on Misc.
    pageShown(m_pages->currentIndex());
    m_accounts->prepare();
    QDialog::showEvent(event);
}

// The identities page chooses among all identities; the other pages are the logged-in one's.
void TSettingsForm::pageShown(int page)
{
    if (page == IdentitiesPage)
        return;
    showLoggedIdentity();
    if (page == MiscPage)
        m_misc->fillMailClients();
}

void TSettingsForm::showLoggedIdentity()
{
    const qint64 logged = m_actions.loggedIdentityId();
    // A negative id, or an id no longer in the identities table, leaves whatever identity the
    // Identities page made current.
    if (logged >= 0 && m_dm.cdsIdentities.rowOfId(logged) >= 0)
        m_dm.setCurrentIdentity(logged);
}

void TSettingsForm::done(int result)
{
    // The window's own close button and Escape also arrive here, through reject; returning without
    // QDialog::done keeps the dialog open.
    if (!closingSteps())
        return;
    QDialog::done(result);
}

bool TSettingsForm::closingSteps()
{
    // The Identities page may have left another identity current, so the logged-in one is restored
    // before its account is posted.
    showLoggedIdentity();
    // A failed post returns before the timer is saved or armed, so the period fields also wait for
    // the next closing.
    if (!m_actions.applyAccount())
        return false;
    try {
        m_dm.saveTimerSettings(m_misc->minutes(), m_misc->hours(), m_misc->isTimerEnabled());
    } catch (const std::exception &e) {
        // the timer still follows the dialog; misc.ini keeps its earlier values
        ui::dialogs().message(this, m_translator->Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                              QString::fromUtf8(e.what()), ui::MessageIcon::Error, ui::MessageButtons::Ok);
    }
    // Runs whether or not the save threw, so the running timer follows the dialog's fields either
    // way.
    m_actions.armTimer();
    return true;
}

} // namespace desktop

#pragma once

#include <QDialog>

class QTabWidget;

namespace i18n {
class TTranslator;
}

namespace desktop {

class DataModuleActions;
class RunController;
class SettingsAccountsPage;
class SettingsIdentitiesPage;
class SettingsMiscPage;
class TDM;

// The settings dialog "Velto Sorvex Settings" of the logged-in identity: the pages
// "Identities", "Accounts" and "Misc". Made once with the main window and shown modally by
// the data module's CustomizeActionBars; it keeps its page, lists and timer fields from one
// showing to the next (the first showing opens "Accounts").
//
// Closing it, by any of its "Close" buttons or the window's own, posts what waits for the
// account shown (the typed password stored protected), writes the timer to misc.ini and
// starts, stops or re-times the automatic runs. When the account cannot be posted the
// dialog says why and stays open.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    TSettingsForm(TDM &dm, DataModuleActions &actions, RunController &runs, QWidget *parent = nullptr);

    enum Page { IdentitiesPage, AccountsPage, MiscPage };
    QTabWidget *pages() const { return m_pages; }
    SettingsAccountsPage *accountsPage() const { return m_accounts; }
    SettingsMiscPage *miscPage() const { return m_misc; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool closingSteps();
    void pageShown(int page);
    void showLoggedIdentity();

    TDM &m_dm;
    DataModuleActions &m_actions;
    i18n::TTranslator *m_translator;
    QTabWidget *m_pages;
    SettingsIdentitiesPage *m_identities;
    SettingsAccountsPage *m_accounts;
    SettingsMiscPage *m_misc;
};

} // namespace desktop

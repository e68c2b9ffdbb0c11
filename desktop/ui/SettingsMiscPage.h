#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace os {
class MailClientSources;
}

namespace i18n {
class TTranslator;
}

namespace desktop {

class DataModuleActions;
class RunController;
class TDM;

// The settings dialog's page "Misc": the identity's mail client and whether it starts after
// mail processing, "Run now", the language of the program, and the period and "Enabled" of
// the automatic runs. The mail client settings are posted as they are chosen; a language
// chosen changes the language of every window at once; the period is the dialog's to store
// when it closes, while "Enabled" switches the timer at once.
class SettingsMiscPage : public QWidget {
    Q_OBJECT
public:
    SettingsMiscPage(TDM &dm, DataModuleActions &actions, RunController &runs, i18n::TTranslator &translator,
                     QWidget *parent = nullptr);

    // The page is shown: the mail clients installed now, the identity's one chosen.
    void fillMailClients();
    // The dialog is shown: the languages with a language file and the built-in English.
    void fillLanguages();

    int hours() const;
    int minutes() const;
    bool isTimerEnabled() const;
    QPushButton *closeButton() const { return m_close; }

private:
    int identityRow() const;
    void postMailClient(const QString &field, const QVariant &value);

    TDM &m_dm;
    i18n::TTranslator &m_translator;
    const os::MailClientSources &m_mailClients;
    QComboBox *m_mailClient;
    QCheckBox *m_startMailClient;
    QComboBox *m_language;
    QSpinBox *m_hours;
    QSpinBox *m_minutes;
    QCheckBox *m_enabled;
    QPushButton *m_close;
};

} // namespace desktop

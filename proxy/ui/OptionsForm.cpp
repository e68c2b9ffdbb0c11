/*
 * Builds the options dialog, fills it from the stored proxy settings and hands the edited values
 * to the runtime. The constructor lays out three named groups (bindings, timers, language) and
 * then calls loadSettings, which reads the settings and fills the language list. A language picked
 * in the combo box goes straight to the dialog's own translator, whose language-changed signal
 * re-runs retranslate to refill the default-port note. The Ok button reloads the stored settings,
 * overwrites the interface, port and interval from the fields, closes the dialog and only then
 * applies them. Any std::exception from the runtime is shown in a message box.
 */
#include "proxy/ui/OptionsForm.h"

#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/FormLayout.h"
#include "proxy/ui/ProgramIcon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace proxy {

namespace {

// Gives the group box an object name as well as a title, so that it can be found by that name like
// the named labels and buttons.
QGroupBox *namedGroup(QWidget *parent, const char *name, const QString &title)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

} // namespace

// The translator is parented to the dialog, so it is deleted with it; it reads its language data
// from the same folder the settings come from.
TfrmOptions::TfrmOptions(ProxyRuntime &runtime, const QString &dataFolder, QWidget *parent)
    : QDialog(parent), m_runtime(runtime), m_dataFolder(dataFolder),
      m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options setup"));

    QGroupBox *bindings = namedGroup(this, "gbBindings", QStringLiteral("Bindings"));
    m_interface = namedEdit(bindings, "edtInterface");
    m_port = portBox(bindings, "sePort");
    // unnamed: its text is set by code, with the default port filled in
    m_defaultPort = new QLabel(bindings);
    m_defaultPort->setWordWrap(true);
    auto *bindingsLayout = new QGridLayout(bindings);
    QLabel *interfaceLabel = namedLabel(bindings, "lblInterface", QStringLiteral("Interface"));
    QLabel *portLabel = namedLabel(bindings, "lblPort", QStringLiteral("Port"));
    interfaceLabel->setBuddy(m_interface);
    portLabel->setBuddy(m_port);
    bindingsLayout->addWidget(interfaceLabel, 0, 0);
    bindingsLayout->addWidget(m_interface, 0, 1);
    bindingsLayout->addWidget(portLabel, 0, 2);
    bindingsLayout->addWidget(m_port, 0, 3);
    // The default-port note spans all four columns of the second row, so its wrapped text is as
    // wide as the interface and port fields together.
    bindingsLayout->addWidget(m_defaultPort, 1, 0, 1, 4);
    bindingsLayout->setColumnStretch(1, 1);

    QGroupBox *timers = namedGroup(this, "gbTimers", QStringLiteral("Timers"));
    m_interval = new QSpinBox(timers);
    m_interval->setObjectName(QStringLiteral("seInterval"));
    // The upper bound is only the starting maximum: loadSettings raises it when the stored
    // interval is longer.
    m_interval->setRange(0, MaxIntervalMinutes);
    QLabel *fetchLabel = namedLabel(timers, "lblFetchEvery", QStringLiteral("Fetch Mail Every:"));
    fetchLabel->setBuddy(m_interval);
    auto *timersLayout = new QHBoxLayout(timers);
    timersLayout->addWidget(fetchLabel);
    timersLayout->addWidget(m_interval);
    timersLayout->addWidget(namedLabel(timers, "lblMinutes", QStringLiteral("minute(s)")));
    timersLayout->addStretch();

    QGroupBox *language = namedGroup(this, "gbLanguage", QStringLiteral("Select language"));
    m_language = new QComboBox(language);
    m_language->setObjectName(QStringLiteral("cbLanguage"));
    // The language is changed as soon as an entry is activated, not when Ok is pressed, so Cancel
    // does not undo it.
    connect(m_language, &QComboBox::textActivated, this, &TfrmOptions::languageChosen);
    auto *languageLayout = new QHBoxLayout(language);
    languageLayout->addWidget(m_language, 1);

    QPushButton *ok = namedButton(this, "btnOk", QStringLiteral("&Ok"));
    QPushButton *cancel = namedButton(this, "btnCancel", QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmOptions::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bindings);
    layout->addWidget(timers);
    layout->addWidget(language);
    layout->addLayout(buttonRow({ok, cancel}));
    setMinimumWidth(400);
    loadSettings();
    // Connected before formLoaded is called, so the note is filled if that call emits the
    // language-changed signal.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TfrmOptions::retranslate);
    m_translator->formLoaded();
}

void TfrmOptions::retranslate()
{
    // The number shown comes from a default-constructed ProxySettings, so the note names the
    // built-in port, not the one in the field. For example, with a default of 110 the placeholder
    // <%port> becomes "110".
    const QString text = m_translator->Translate(
        QStringLiteral("frmOptions.DefaultPort"),
        QStringLiteral("The default port is <%port>. On Linux, ports below 1024 need root privileges."));
    m_defaultPort->setText(i18n::fillPlaceholder(text, QStringLiteral("port"), QString::number(ProxySettings().port)));
}

void TfrmOptions::loadSettings()
{
    const ProxySettings settings = ProxySettings::load(m_dataFolder);
    m_interface->setText(settings.interface);
    m_port->setValue(settings.port);
    // A stored interval above the field's range would otherwise be clipped by setValue. For
    // example, 2000 minutes raises the maximum to 2000 and is shown as it is, while 60 leaves the
    // maximum at 1440.
    m_interval->setMaximum(std::max(MaxIntervalMinutes, settings.intervalMinutes));
    m_interval->setValue(settings.intervalMinutes);
    fillLanguages();
}

void TfrmOptions::fillLanguages()
{
    QStringList names;
    m_translator->ListLanguages(names);
    // the built-in English needs no file, and the language in use is offered even when its
    // file is gone: the list never shows an empty choice nor locks the user into a language
    const QString current = i18n::TTranslator::LanguageName(m_translator->language());
    // Each of the two names is appended only when absent, so English is never listed twice, even
    // when it is also the current language.
    for (const QString &name : {i18n::TTranslator::LanguageName(i18n::TLanguage::English), current}) {
        if (!names.contains(name))
            names.append(name);
    }
    names.sort();
    m_language->clear();
    m_language->addItems(names);
    // The current name was appended above if missing, so indexOf finds it and the combo box never
    // starts with no selection.
    m_language->setCurrentIndex(names.indexOf(current));
}

void TfrmOptions::languageChosen(const QString &name)
{
    m_translator->ChangeLanguage(i18n::TTranslator::LanguageByName(name));
}

// Starting from the stored settings keeps any value this dialog has no field for; only the three
// edited ones are replaced.
void TfrmOptions::btnOkClick()
{
    // the values are taken in the order of the dialog; a spin box holds a number always
    ProxySettings settings = ProxySettings::load(m_dataFolder);
    settings.interface = m_interface->text();
    settings.port = m_port->value();
    settings.intervalMinutes = m_interval->value();
    // The dialog is closed before the runtime applies the values, so an error is reported over the
    // parent window rather than over a hidden dialog.
    accept();
    try {
        m_runtime.applySettings(settings);
    } catch (const std::exception &e) {
        ui::dialogs().message(parentWidget(), ProgramTitle, QString::fromStdString(e.what()), ui::MessageIcon::Error,
                              ui::MessageButtons::Ok);
    }
}

} // namespace proxy

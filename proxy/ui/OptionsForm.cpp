#include "proxy/ui/OptionsForm.h"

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

#include <exception>

namespace proxy {

namespace {

QSpinBox *namedSpinBox(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    return box;
}

QGroupBox *namedGroup(QWidget *parent, const char *name, const QString &title)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

} // namespace

TfrmOptions::TfrmOptions(ProxyRuntime &runtime, const QString &dataFolder, QWidget *parent)
    : QDialog(parent), m_runtime(runtime), m_dataFolder(dataFolder),
      m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options setup"));

    QGroupBox *bindings = namedGroup(this, "gbBindings", QStringLiteral("Bindings"));
    m_interface = namedEdit(bindings, "edtInterface");
    m_port = namedSpinBox(bindings, "sePort", 1, MaxPort);
    auto *bindingsLayout = new QGridLayout(bindings);
    QLabel *interfaceLabel = namedLabel(bindings, "lblInterface", QStringLiteral("Interface"));
    QLabel *portLabel = namedLabel(bindings, "lblPort", QStringLiteral("Port"));
    interfaceLabel->setBuddy(m_interface);
    portLabel->setBuddy(m_port);
    bindingsLayout->addWidget(interfaceLabel, 0, 0);
    bindingsLayout->addWidget(m_interface, 0, 1);
    bindingsLayout->addWidget(portLabel, 0, 2);
    bindingsLayout->addWidget(m_port, 0, 3);
    bindingsLayout->setColumnStretch(1, 1);

    QGroupBox *timers = namedGroup(this, "gbTimers", QStringLiteral("Timers"));
    m_interval = namedSpinBox(timers, "seInterval", 0, MaxIntervalMinutes);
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
    m_translator->formLoaded();
}

void TfrmOptions::loadSettings()
{
    const ProxySettings settings = ProxySettings::load(m_dataFolder);
    m_interface->setText(settings.interface);
    m_port->setValue(settings.port);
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
    for (const QString &name : {i18n::TTranslator::LanguageName(i18n::TLanguage::English), current}) {
        if (!names.contains(name))
            names.append(name);
    }
    names.sort();
    m_language->clear();
    m_language->addItems(names);
    m_language->setCurrentIndex(names.indexOf(current));
}

void TfrmOptions::languageChosen(const QString &name)
{
    m_translator->ChangeLanguage(i18n::TTranslator::LanguageByName(name));
}

void TfrmOptions::btnOkClick()
{
    // the values are taken in the order of the dialog; a spin box holds a number always
    ProxySettings settings = ProxySettings::load(m_dataFolder);
    settings.interface = m_interface->text();
    settings.port = m_port->value();
    settings.intervalMinutes = m_interval->value();
    accept();
    try {
        m_runtime.applySettings(settings);
    } catch (const std::exception &e) {
        ui::dialogs().message(parentWidget(), ProgramTitle, QString::fromStdString(e.what()), ui::MessageIcon::Error,
                              ui::MessageButtons::Ok);
    }
}

} // namespace proxy

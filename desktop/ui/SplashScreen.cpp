/*
 * Builds the borderless splash window: a small white logo at the top left, a white band holding
 * the large black logo in its centre, the licence text beneath, and a hidden "OK" button. The
 * translator created here reads its texts from the data folder and is owned by the window. Its
 * language-change signal drives retranslate, which refills the licence label. showAbout builds a
 * window of its own, switches it to the About form and runs it modally.
 */
#include "desktop/ui/SplashScreen.h"

#include "i18n/Translator.h"
#include "platform/ui/FormLayout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace desktop {

namespace {

// A logo drawn as a name in large letters; the names of the maker and the product are
// never translated.
QLabel *logo(QWidget *parent, const QString &name, int pointSize, const QString &style)
{
    auto *label = new QLabel(name, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(style);
    return label;
}

} // namespace

TSplashScreen::TSplashScreen(const QString &dataFolder, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowTitle(QStringLiteral("About Velto Sorvex"));
    setFixedSize(WidthPixels, HeightPixels);
    // By object name: a type selector would need the namespace spelled "desktop--TSplashScreen".
    setStyleSheet(QStringLiteral("#SplashScreen { background: black; }"));
    // Lets the window paint its own background from the style sheet above.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::BusyCursor);

    QLabel *maker = logo(this, QStringLiteral("Velto"), 14, QStringLiteral("color: white;"));
    // Black letters are legible here only because the band behind them is painted white; the
    // maker's white letters sit on the black window.
    QLabel *product = logo(this, QStringLiteral("Sorvex"), 28, QStringLiteral("color: black;"));
    product->setAlignment(Qt::AlignCenter);
    auto *band = new QWidget(this);
    band->setAttribute(Qt::WA_StyledBackground);
    band->setStyleSheet(QStringLiteral("background: white;"));
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->addWidget(product);

    m_license = new QLabel(this);
    m_license->setObjectName(QStringLiteral("lblLicense"));
    m_license->setWordWrap(true);
    m_license->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_license->setStyleSheet(QStringLiteral("color: white;"));

    m_ok = ui::namedButton(this, "btnOK", QStringLiteral("OK"));
    m_ok->setDefault(true);
    // At start the splash has no button. makeAbout is the only place that shows it.
    m_ok->hide();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(maker, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(band);
    layout->addWidget(m_license, 1);
    layout->addLayout(ui::buttonRow({m_ok}));

    // The size is fixed, so rect() is already final and the window can be centred on the primary
    // screen's free area. With no primary screen, the window keeps its position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Connected before formLoaded, so that any language change it announces reaches retranslate.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TSplashScreen::retranslate);
    m_translator->formLoaded();
}

void TSplashScreen::showAbout(const QString &dataFolder, QWidget *parent)
{
    // The window lives on the stack, so it and its translator are destroyed once exec returns.
    TSplashScreen about(dataFolder, parent);
    about.makeAbout();
    about.exec();
}

void TSplashScreen::makeAbout()
{
    m_ok->show();
    // Drops the busy pointer set in the constructor.
    unsetCursor();
}

void TSplashScreen::retranslate()
{
    // The licence is looked up under the key "License" with an empty default.
    m_license->setText(m_translator->Translate(QStringLiteral("License"), QString()));
}

} // namespace desktop

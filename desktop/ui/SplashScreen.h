#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace i18n {
class TTranslator;
}

namespace desktop {

// The program's splash window: borderless, black, kept above the other windows, with the
// maker's and the product's names and the licence text of the language in use. At start it
// shows the busy pointer and no button; as the About window ("&About...") it shows "OK".
class TSplashScreen : public QDialog {
    Q_OBJECT
public:
    static constexpr int WidthPixels = 483;
    static constexpr int HeightPixels = 330;

    TSplashScreen(const QString &dataFolder, QWidget *parent);

    // Shows a new splash window as the About window, modally, until "OK" closes it.
    static void showAbout(const QString &dataFolder, QWidget *parent);

    // Turns this window into the About window: "OK" visible, the normal pointer.
    void makeAbout();

private:
    void retranslate();

    i18n::TTranslator *m_translator;
    QLabel *m_license;
    QPushButton *m_ok;
};

} // namespace desktop

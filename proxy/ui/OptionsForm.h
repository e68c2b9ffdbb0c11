#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace i18n {
class TTranslator;
}

namespace proxy {

class ProxyRuntime;

// The options dialog: the local POP3 server's interface and port, the collector's interval
// and the language. A language chosen here applies at once, whatever button closes the
// dialog. "&Ok" writes the values to vazudid.ini, rebinds the server when its interface or
// port changed and gives the collector its interval; a server that cannot listen is
// reported, and the values stay saved.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    // The interval field offers up to a day. A longer interval written into vazudid.ini by
    // hand is shown as it is and kept, never cut down to what the field offers.
    static constexpr int MaxIntervalMinutes = 24 * 60;

    TfrmOptions(ProxyRuntime &runtime, const QString &dataFolder, QWidget *parent);

    // Fills the dialog from vazudid.ini and the language list; done before each showing.
    void loadSettings();

    void btnOkClick();

private:
    void fillLanguages();
    void languageChosen(const QString &name);
    void retranslate();

    ProxyRuntime &m_runtime;
    QString m_dataFolder;
    i18n::TTranslator *m_translator;
    QLineEdit *m_interface;
    QSpinBox *m_port;
    QLabel *m_defaultPort;
    QSpinBox *m_interval;
    QComboBox *m_language;
};

} // namespace proxy

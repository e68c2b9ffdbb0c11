#pragma once

#include <QDialog>

class QLineEdit;

namespace i18n {
class TTranslator;
}

namespace proxy {

// Asks for a password twice (both fields masked). OK closes the dialog only when the two
// texts are equal, letter case and blanks included; otherwise a message says that they
// differ and the dialog stays open with the confirmation selected.
class TSetPasswordForm : public QDialog {
    Q_OBJECT
public:
    TSetPasswordForm(const QString &dataFolder, QWidget *parent);

    // The password typed, once the dialog was accepted.
    QString password() const;

private:
    void btnOKClick();

    i18n::TTranslator *m_translator;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
};

} // namespace proxy

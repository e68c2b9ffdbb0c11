#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace i18n {
class TTranslator;
}

namespace desktop {

class TDM;

// "Change password" of one identity: its present password and the new one typed twice. OK
// stores the new password (none when it is blank) once the present one is right and the two
// new ones are equal (compared exactly); otherwise an error box says why and the dialog
// stays open. Every showing starts with empty fields.
class TfrmChangePassword : public QDialog {
    Q_OBJECT
public:
    TfrmChangePassword(TDM &dm, qint64 identity, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();
    void retranslate();

    TDM &m_dm;
    qint64 m_identity;
    i18n::TTranslator *m_translator;
    QLineEdit *m_oldPassword;
    QLineEdit *m_password;
    QLineEdit *m_repeat;
    QLabel *m_passwordLabel;
    QLabel *m_repeatLabel;
};

} // namespace desktop

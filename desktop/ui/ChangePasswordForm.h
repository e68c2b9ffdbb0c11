#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace i18n {
class TTranslator;
}

namespace desktop {

class TDM;

// "Change password" of one identity: its present password and the new one typed twice, or
// the tick "No password". OK stores the new password once the present one is right and the
// two new ones are equal (compared exactly), or removes the password when "No password" is
// ticked; a new password that is blank (empty or blanks only) without the tick is refused.
// Otherwise an error box says why and the dialog stays open. Every showing starts with empty
// fields and no tick.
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
    QCheckBox *m_noPassword;
    QLabel *m_passwordLabel;
    QLabel *m_repeatLabel;
};

} // namespace desktop

#pragma once

#include <QDialog>

class QLineEdit;

namespace i18n {
class TTranslator;
}

namespace desktop {

class TDM;

// The new-identity dialog: a name and a password typed twice. OK closes it only for a name
// no identity has yet (letter case ignored) and two equal passwords (compared exactly);
// otherwise an error box says why and the dialog stays open. Every showing starts with
// empty fields. The caller reads name() and password() and adds the identity.
class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    TPasswordDlg(const TDM &dm, QWidget *parent);

    QString name() const;
    QString password() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();
    void refuse(QLineEdit *field, const QString &text);

    const TDM &m_dm;
    i18n::TTranslator *m_translator;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_repeat;
};

} // namespace desktop

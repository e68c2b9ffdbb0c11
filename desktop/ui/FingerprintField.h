#pragma once

#include <QLineEdit>
#include <QString>

namespace desktop {

// A read-only field for a certificate's SHA-256 in colon form (95 characters), wider than
// the settings dialog: the middle is elided so that both ends, which users compare, stay in
// view, and the whole fingerprint is the tooltip. text() is what is shown.
class FingerprintField : public QLineEdit {
    Q_OBJECT
public:
    explicit FingerprintField(QWidget *parent);

    void setFingerprint(const QString &fingerprint);
    QString fingerprint() const { return m_fingerprint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showElided();

    QString m_fingerprint;
};

} // namespace desktop

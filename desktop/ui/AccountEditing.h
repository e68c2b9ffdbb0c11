#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace desktop {

class TDM;

// The account the settings dialog shows and what was typed into it but not posted yet. The
// data module posts whole changes of a row (TDM::postAccount), so the typed values wait here
// until "Apply", the choice of another account or the closing of the dialog posts them. A
// typed password waits only here, in memory, and is stored protected when it is posted; the
// stored one is never shown nor read back for the dialog.
//
// Used on the GUI thread; the data module outlives it.
class AccountEditing : public QObject {
    Q_OBJECT
public:
    // The account shown when there is none.
    static constexpr qint64 NoAccount = -1;

    explicit AccountEditing(TDM &dm, QObject *parent = nullptr);

    // The account shown: its id, TDM::NewRow for an added one not posted yet, or NoAccount.
    qint64 account() const { return m_account; }
    // Shows a stored account (or NoAccount), dropping what waits for the one shown before:
    // the caller posts that first.
    void show(qint64 id);
    // Shows a new account of the current identity with the defaults of a new row (port
    // 110, "POP3", "Login", the new-account description), posted at the next apply().
    void addNew();

    // Something waits to be posted: a new account, a changed field or a typed password.
    bool isEditing() const;
    // The field as shown: the typed value, else the stored one (a new account's default).
    QVariant value(const QString &field) const;
    void setValue(const QString &field, const QVariant &value);
    // A typed password; one of blanks only is ignored, as it was never typed.
    void typePassword(const QString &text);
    // Whether the field, or the password, waits to be posted: the page marks it.
    bool isChanged(const QString &field) const { return m_changes.contains(field); }
    bool isPasswordTyped() const { return m_typedPassword.has_value(); }
    // Whether a password is stored or was typed.
    bool hasPassword() const;
    // Nothing of the account's servers and login is filled in yet: host, login, password,
    // SMTP server and e-mail are all empty. Only then may its kind (POP3, web mail) change.
    bool isBlank() const;

    // Posts what waits, the typed password stored protected; the account stays shown (a
    // new one under its id from now on). Nothing to post: nothing happens. Throws what
    // TDM::postAccount throws, and what waited keeps waiting then.
    void apply();

Q_SIGNALS:
    // The account shown, or whether something waits for it, changed.
    void changed();
    // A field was set (typed or chosen).
    void valueChanged(const QString &field);

private:
    int row() const;
    void forgetGoneAccount();

    TDM &m_dm;
    qint64 m_account = NoAccount;
    QVariantMap m_changes;
    std::optional<QString> m_typedPassword;
};

} // namespace desktop

#pragma once

#include "platform/table/Table.h"

#include <QString>
#include <QStringList>

// The desktop client's own tables: their fields, indexes and files. The friends and black
// list are the filter engine's (filter::nameListFields, filter/FilterTables.h).
namespace desktop {

inline const QString IdentitiesFile = QStringLiteral("identities.dat");
inline const QString AccountsFile = QStringLiteral("accounts.dat");

// The kinds of account the `proto` field holds.
inline const QString ProtoPop3 = QStringLiteral("POP3");
inline const QString ProtoImap = QStringLiteral("IMAP");
inline const QString ProtoWebMail = QStringLiteral("AOL");
inline const QStringList Protocols = {ProtoPop3, ProtoImap, ProtoWebMail};

inline constexpr int DefaultPort = 110;
inline constexpr int DefaultSmtpPort = 25;
inline constexpr int LowestPort = 1;
inline constexpr int HighestPort = 65535;
inline const QString AuthTypeLogin = QStringLiteral("Login");
// The security of a connection ("auto", "none", "starttls", "tls": net::securityModeText)
// and how an account logs in ("password", "oauth2").
inline const QString DefaultSecurity = QStringLiteral("auto");
inline const QString AuthMethodPassword = QStringLiteral("password");
inline const QString AuthMethodOAuth2 = QStringLiteral("oauth2");
inline const QStringList AuthMethods = {AuthMethodPassword, AuthMethodOAuth2};
// A SHA-256 fingerprint as hex with colons between the bytes.
inline constexpr int FingerprintChars = 95;
inline const QString DefaultNewAccountName = QStringLiteral("<New account>");

// The password fields hold the protected form (an Argon2id hash, an encrypted text), which
// is longer than the password, so they are memo fields. What limits the password is the size
// the field has always had, 20 and 50 characters, less the one the marker byte of the
// scrambled form takes: a longer password is cut to this many characters.
inline constexpr int IdentityPasswordChars = 19;
inline constexpr int AccountPasswordChars = 49;

// Table cdsIdentities: id, username, password, default, mailclient, startmailclient,
// AutoLogin; indexes "id" (current), "default", "autologin".
QList<table::Field> identityFields();
QList<table::Index> identityIndexes();

// Table cdsAccounts: id, identity, description, host, port, proto, login, password,
// authtype, storepasword, smtp_host, smtp_host_port, email, and the connection settings
// added later (accountFieldsAddedLater): security, fingerprint, authmethod,
// oauth2provider, smtp_security, smtp_fingerprint; indexes "ID" and "identity" (current:
// the accounts of one identity together).
QList<table::Field> accountFields();
QStringList accountFieldsAddedLater();
QList<table::Index> accountIndexes();

// Tables cdsInBox and cdsDelBox, in memory only. Indexes "id_asc" (current) and, for every
// field the views sort by, "<field>_asc" and "<field>_desc"; "idaccount".
enum class Box { InBox, DelBox };
QList<table::Field> boxFields(Box box);
QList<table::Index> boxIndexes(Box box);

} // namespace desktop

#pragma once

#include "apps/common/CommandLine.h"
#include "platform/table/Table.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The connection settings of "account add": security, pinned certificates, login method.
namespace sorvexapp {

// The options, for the command's description.
QList<cli::Option> connectionOptions();
QStringList connectionOptionNames();

// The accounts table's values for the given options, checked: a mode none of
// none|starttls|tls|auto, a fingerprint that is not 64 hex digits, an unknown login method,
// an OAuth2 login without a provider or with one that has no client id in the data folder's
// oauth2.ini throw cli::UsageError. Fingerprints are stored as lowercase hex.
QVariantMap connectionValues(const cli::Invocation &invocation, const QString &dataFolder);

// Whether the account logs in with OAuth2 (no password then).
bool usesOAuth2(const QVariantMap &values);

// For "account list": the mailbox's and the SMTP server's security ("tls", "starttls pinned")
// and the login ("password", "oauth2 Google").
QStringList connectionColumns(const table::Table &accounts, int row);

} // namespace sorvexapp

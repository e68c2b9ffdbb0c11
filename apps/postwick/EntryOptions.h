#pragma once

#include "apps/common/CommandLine.h"
#include "proxy/Accounts.h"

#include <QList>
#include <QString>

namespace postwick {

// The options of "entries add" that say how the proxy connects to a remote server and logs
// in there: --security, --fingerprint, --auth, --oauth2-provider.
QList<cli::Option> connectionOptions();
QStringList connectionOptionNames();

// Checks those options and puts them into the entry. Throws cli::UsageError for a value that
// is no such setting, std::runtime_error for an OAuth2 provider that oauth2.ini of the data
// folder does not have or that has no client id.
void applyConnectionOptions(const cli::Invocation &invocation, const QString &dataDir, proxy::TAccount &entry);

bool usesOAuth2(const proxy::TAccount &entry);

// "tls", "auto pinned", and "password" or "oauth2 Google", as "entries list" shows them.
QString securityColumn(const proxy::TAccount &entry);
QString loginColumn(const proxy::TAccount &entry);

} // namespace postwick

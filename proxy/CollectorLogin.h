#pragma once

#include "platform/net/Pop3Client.h"
#include "proxy/CollectorEntry.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace proxy {

// The access token an OAuth2 entry logs in with: the stored one or a renewed one, from the
// provider of dataFolder's oauth2.ini the entry names. Fetched before the server is
// connected to, so that the server does not wait while the provider is asked. Blocks; the
// stop request cuts a renewal short. Throws std::runtime_error with a text for the log that
// says what to do when the user has to sign in again; never the token.
QByteArray collectorAccessToken(const CollectorEntry &entry, const QString &dataFolder,
                                const std::function<bool()> &stopRequested);

// Logs in on a connected client: AUTH PLAIN where the server offers it and USER/PASS
// otherwise for a password entry, AUTH XOAUTH2 with the token for an OAuth2 entry. With
// automatic security on a port without implicit TLS, the server is first checked against
// dataFolder's record of servers that gave TLS (platform/tlsmemory): one that gave it before
// and offers none now is refused before anything of the login is sent (std::runtime_error
// saying the connection may be under attack and how to reset it); one that gives it is
// remembered.
void logInEntry(net::Pop3Client &client, const CollectorEntry &entry, const QByteArray &accessToken,
                const QString &dataFolder);

} // namespace proxy

#pragma once

#include "platform/oauth/Provider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace desktop {

// Where an OAuth2 account's token comes from: the provider's section of oauth2.ini in the
// data folder and the tokens stored there by the sign-in.
struct TokenSource {
    QString dataFolder;
    QString provider;
    QString login;
};

// The provider of that name (letter case ignored) in the data folder's oauth2.ini or the
// presets, when it has a client id to sign in with; none otherwise, whyNot saying which.
std::optional<oauth::Provider> signInProvider(const QString &dataFolder, const QString &name, QString &whyNot);
// The names of the providers the data folder knows, the presets included, in file order.
QStringList providerNames(const QString &dataFolder);

// A token getter for a session's XOAUTH2 login: asks oauth::accessToken (renewing the token
// when it runs out) each time a login needs one, with the run's stop request. Throws
// std::runtime_error with the text for the login entry: the provider unknown or without a
// client id, the token not to be had, or "sign in again" naming how.
std::function<QByteArray()> accessTokenGetter(const TokenSource &source, std::function<bool()> stopRequest);

} // namespace desktop

#include "desktop/mail/AccountToken.h"

#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/ProviderSettings.h"

#include <stdexcept>

namespace desktop {

namespace {

QString tokenFailure(const TokenSource &source, const oauth::OAuthError &error)
{
    if (error.kind() == oauth::OAuthError::Kind::ReauthorizationNeeded) {
        return QStringLiteral("OAuth2 sign-in for %1 at %2 is needed again: sign in with "
                              "\"sorvex account signin\" or \"Sign in...\" in the settings dialog (%3)")
            .arg(source.login, source.provider, error.message());
    }
    return QStringLiteral("no OAuth2 token from %1: %2").arg(source.provider, error.message());
}

QByteArray fetchToken(const TokenSource &source, const std::function<bool()> &stopRequest)
{
    QString whyNot;
    const std::optional<oauth::Provider> provider = signInProvider(source.dataFolder, source.provider, whyNot);
    if (!provider)
        throw std::runtime_error(whyNot.toStdString());
    oauth::AccessTokenOptions options;
    options.stopRequested = stopRequest;
    try {
        return oauth::accessToken(source.dataFolder, *provider, source.login, options).toUtf8();
    } catch (const oauth::OAuthError &error) {
        throw std::runtime_error(tokenFailure(source, error).toStdString());
    }
}

} // namespace

std::optional<oauth::Provider> signInProvider(const QString &dataFolder, const QString &name, QString &whyNot)
{
    const QList<oauth::Provider> providers = oauth::providerSettings::load(dataFolder);
    const oauth::Provider *provider = oauth::providerSettings::find(providers, name.trimmed());
    const QString file = QLatin1String(oauth::providerSettings::FileName);
    if (!provider) {
        whyNot = QStringLiteral("the OAuth2 provider \"%1\" is not in %2 (known: %3)")
                     .arg(name, file, providerNames(dataFolder).join(QStringLiteral(", ")));
        return std::nullopt;
    }
    if (provider->clientId.isEmpty()) {
        whyNot = QStringLiteral("the OAuth2 provider %1 has no ClientId in %2").arg(provider->name, file);
        return std::nullopt;
    }
    return *provider;
}

QStringList providerNames(const QString &dataFolder)
{
    QStringList names;
    for (const oauth::Provider &provider : oauth::providerSettings::load(dataFolder))
        names.append(provider.name);
    return names;
}

std::function<QByteArray()> accessTokenGetter(const TokenSource &source, std::function<bool()> stopRequest)
{
    return [source, stopRequest = std::move(stopRequest)] { return fetchToken(source, stopRequest); };
}

} // namespace desktop

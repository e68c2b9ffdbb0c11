/*
 * Signs one OAuth2 entry of a local mailbox in through the browser. The entry is chosen by server
 * and optional login, and its provider is looked up in the data folder's oauth2.ini. oauth::signIn
 * then runs while a CommandLineUrlOpener on `out`, held by a ui::UrlOpenerOverride, lives until
 * the function returns. Failures become std::runtime_error, except an ambiguous choice of entry,
 * which is a UsageError.
 */
#include "apps/postwick/EntrySignIn.h"

#include "apps/common/BrowserSignIn.h"
#include "apps/common/CommandLine.h"
#include "apps/postwick/EntryOptions.h"
#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/ProviderSettings.h"
#include "platform/ui/UrlOpener.h"

#include <QUrl>

#include <stdexcept>

namespace postwick {

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

const proxy::TAccount &chosenEntry(const proxy::TLocalUser &user, const QString &server, const QString &login)
{
    QList<const proxy::TAccount *> matches;
    for (int i = 0; i < user.Entries.Count(); ++i) {
        const proxy::TAccount *entry = user.Entries.Items(i);
        // The server is trimmed and compared without regard to case. The login must match exactly,
        // and only when one is given.
        if (entry->ServerName.compare(server.trimmed(), Qt::CaseInsensitive) == 0
            && (login.isEmpty() || entry->LoginName == login))
            matches.append(entry);
    }
    if (matches.isEmpty())
        refuse(QStringLiteral("mailbox %1 has no entry at %2%3 (postwick entries list %1 shows them)")
                   .arg(user.MailBoxName(), server.trimmed(),
                        login.isEmpty() ? QString() : QStringLiteral(" for %1").arg(login)));
    // Two entries at one server without --login end here with their count. This is a command-line
    // fault, since naming a login resolves it.
    if (matches.size() > 1)
        throw cli::UsageError(QStringLiteral("mailbox %1 has %2 entries at %3: name one with --login")
                                  .arg(user.MailBoxName()).arg(matches.size()).arg(server.trimmed()));
    // Checked only once a single entry is left, so the message can name that entry.
    if (!usesOAuth2(*matches.first()))
        refuse(QStringLiteral("the entry %1@%2 logs in with a password, not OAuth2")
                   .arg(matches.first()->LoginName, matches.first()->ServerName));
    return *matches.first();
}

} // namespace

void signInEntry(const QString &dataDir, const proxy::TLocalUser &user, const QString &server, const QString &login,
                 QTextStream &out)
{
    const proxy::TAccount &entry = chosenEntry(user, server, login);
    const QList<oauth::Provider> providers = oauth::providerSettings::load(dataDir);
    const oauth::Provider *provider = oauth::providerSettings::find(providers, entry.OAuth2Provider);
    if (!provider)
        refuse(QStringLiteral("no OAuth2 provider %1 in %2")
                   .arg(entry.OAuth2Provider, QLatin1String(oauth::providerSettings::FileName)));
    cli::CommandLineUrlOpener opener(out);
    const ui::UrlOpenerOverride opening(opener);
    oauth::AuthorizationOptions options;
    // The entry's login name is passed as the login hint for the provider.
    options.loginHint = entry.LoginName;
    try {
        oauth::signIn(dataDir, *provider, entry.LoginName, oauth::DefaultAuthorizationTimeoutMs, options);
    } catch (const oauth::OAuthError &e) {
        refuse(QStringLiteral("sign-in at %1 failed: %2").arg(provider->name, e.message()));
    }
    out << "signed in " << entry.LoginName << " at " << provider->name << "; the proxy logs in to "
        << entry.ServerName << " with its tokens\n";
}

} // namespace postwick

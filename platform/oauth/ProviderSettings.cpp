/*
 * Loads and saves the OAuth provider list in oauth2.ini. load() starts from the presets and reads
 * each section over the preset of the same name (matched case-insensitively) or over an empty
 * provider, keeping a new provider only with two allowed endpoints. SectionReader checks key by
 * key and, when a value fails, keeps the current one with a warning. save() writes seven keys for
 * each provider, the secret through secrets::protect, and find() uses the same name match as
 * load().
 */
#include "platform/oauth/ProviderSettings.h"

#include "platform/ini/IniFile.h"
#include "platform/secrets/Secrets.h"

#include <QDir>

#include <algorithm>

namespace oauth::providerSettings {

namespace {

const QString AuthorizationUrlKey = QStringLiteral("AuthorizationUrl");
const QString TokenUrlKey = QStringLiteral("TokenUrl");
const QString ClientIdKey = QStringLiteral("ClientId");
const QString ClientSecretKey = QStringLiteral("ClientSecret");
const QString ScopesKey = QStringLiteral("Scopes");
const QString RedirectPortKey = QStringLiteral("RedirectPort");
const QString ParametersKey = QStringLiteral("AuthorizationParameters");

// Ports below 1024 need privileges, and a program that has them should not listen for a
// browser's redirect.
constexpr int LowestRedirectPort = 1024;
// A longer client id is refused and the current one kept.
constexpr qsizetype MaxClientIdChars = 512;

QString settingsPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QString::fromLatin1(FileName));
}

// Reads one provider's section over `provider` (its preset or an empty one).
class SectionReader {
public:
    SectionReader(const IniFile &ini, const QString &section, QStringList *warnings)
        : m_ini(ini), m_section(section), m_warnings(warnings)
    {
    }

    // Each reader leaves its field as it is when the key is absent, so a section overrides only
    // the keys it names.
    void read(Provider &provider) const
    {
        readUrl(AuthorizationUrlKey, provider.authorizationUrl);
        readUrl(TokenUrlKey, provider.tokenUrl);
        readClientId(provider.clientId);
        readSecret(provider.clientSecret);
        readScopes(provider.scopes);
        readPort(provider.redirectPort);
        readParameters(provider.authorizationParameters);
    }

private:
    bool has(const QString &key) const { return m_ini.contains(m_section, key); }
    QString text(const QString &key) const { return m_ini.value(m_section, key); }

    // For example "oauth2.ini: [X] RedirectPort =80 is not 0 or a number from 1024 to 65535; 0 is
    // used"; an empty used value reads as "nothing".
    void warn(const QString &key, const QString &problem, const QString &used) const
    {
        // A null list means the caller takes no warnings.
        if (m_warnings)
            m_warnings->append(QStringLiteral("%1: [%2] %3 %4; %5 is used")
                                   .arg(QString::fromLatin1(FileName), m_section, key, problem,
                                        used.isEmpty() ? QStringLiteral("nothing") : used));
    }

    void readUrl(const QString &key, QUrl &url) const
    {
        if (!has(key))
            return;
        // StrictMode turns a malformed address into an invalid URL, which isAllowedEndpoint then
        // rejects, instead of repairing it.
        const QUrl read(text(key), QUrl::StrictMode);
        if (isAllowedEndpoint(read))
            url = read;
        else
            warn(key, QStringLiteral("is not an HTTPS address"), url.toString());
    }

    void readClientId(QString &clientId) const
    {
        if (!has(ClientIdKey))
            return;
        const QString read = text(ClientIdKey);
        // An empty value is accepted and clears the id, leaving the provider unusable until one is
        // given.
        if (read.isEmpty() || (read.size() <= MaxClientIdChars && isPrintableAsciiWord(read)))
            clientId = read;
        else
            warn(ClientIdKey, QStringLiteral("is not up to %1 printable characters without blanks").arg(MaxClientIdChars),
                 clientId);
    }

    void readSecret(QString &secret) const
    {
        if (!has(ClientSecretKey))
            return;
        try {
            // The file holds the protected form; a value that fails to decrypt leaves the secret
            // empty rather than keeping the previous one.
            secret = secrets::unprotect(text(ClientSecretKey));
        } catch (const secrets::SecretError &e) {
            secret.clear();
            warn(ClientSecretKey, QStringLiteral("cannot be decrypted (%1)").arg(QString::fromUtf8(e.what())), {});
        }
    }

    void readScopes(QStringList &scopes) const
    {
        if (!has(ScopesKey))
            return;
        // Repeated blanks are skipped, so "a  b" gives two scopes; an all-blank value gives none
        // and is refused.
        const QStringList read = text(ScopesKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!read.isEmpty() && std::all_of(read.begin(), read.end(), isScopeToken))
            scopes = read;
        else
            warn(ScopesKey, QStringLiteral("is not a list of scopes"), scopes.join(QLatin1Char(' ')));
    }

    void readPort(quint16 &port) const
    {
        if (!has(RedirectPortKey))
            return;
        bool isNumber = false;
        // toInt fails on text such as "80x" or an empty value; 1023 is refused, while 0 (any free
        // port) and 1024 pass.
        const int read = text(RedirectPortKey).toInt(&isNumber, 10);
        if (isNumber && (read == 0 || (read >= LowestRedirectPort && read <= 65535)))
            port = quint16(read);
        else
            warn(RedirectPortKey, QStringLiteral("=%1 is not 0 or a number from %2 to 65535").arg(text(RedirectPortKey)).arg(LowestRedirectPort),
                 QString::number(port));
    }

    void readParameters(QUrlQuery &parameters) const
    {
        if (!has(ParametersKey))
            return;
        // An empty value gives no items, passes the check below and clears the parameters.
        const QUrlQuery read(text(ParametersKey));
        const auto items = read.queryItems();
        const bool valid = std::all_of(items.begin(), items.end(), [](const auto &item) {
            // Only names are checked; values stay as written and the flow encodes them when it
            // sends them.
            return isPrintableAsciiWord(item.first) && !isReservedAuthorizationParameter(item.first);
        });
        if (valid)
            parameters = read;
        else
            warn(ParametersKey, QStringLiteral("is not a query of parameters the flow leaves to the provider"),
                 parameters.toString());
    }

    const IniFile &m_ini;
    QString m_section;
    QStringList *m_warnings;
};

qsizetype indexOf(const QList<Provider> &providers, const QString &name)
{
    for (qsizetype i = 0; i < providers.size(); ++i) {
        // Case-insensitive, so a section [google] changes the preset named Google.
        if (providers[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QList<Provider> load(const QString &dataFolder, QStringList *warnings)
{
    const IniFile ini(settingsPath(dataFolder));
    QList<Provider> providers = providerPresets();
    for (const QString &section : ini.sections()) {
        // An empty section name is skipped: it can name no provider.
        if (section.isEmpty())
            continue;
        const qsizetype preset = indexOf(providers, section);
        if (preset >= 0) {
            // The preset keeps its own name, whatever the case of the section's.
            SectionReader(ini, section, warnings).read(providers[preset]);
            continue;
        }
        Provider own;
        own.name = section;
        SectionReader(ini, section, warnings).read(own);
        // Checked after reading, so a provider of its own needs both URLs in its section; the
        // empty defaults never pass.
        if (isAllowedEndpoint(own.authorizationUrl) && isAllowedEndpoint(own.tokenUrl))
            providers.append(own);
        else if (warnings)
            warnings->append(QStringLiteral("%1: [%2] is left out: it needs an HTTPS %3 and %4")
                                 .arg(QString::fromLatin1(FileName), section, AuthorizationUrlKey, TokenUrlKey));
    }
    return providers;
}

void save(const QString &dataFolder, const QList<Provider> &providers)
{
    IniFile ini(settingsPath(dataFolder));
    for (const Provider &provider : providers) {
        ini.setValue(provider.name, AuthorizationUrlKey, provider.authorizationUrl.toString());
        ini.setValue(provider.name, TokenUrlKey, provider.tokenUrl.toString());
        ini.setValue(provider.name, ClientIdKey, provider.clientId);
        ini.setValue(provider.name, ClientSecretKey, secrets::protect(provider.clientSecret));
        ini.setValue(provider.name, ScopesKey, provider.scopes.join(QLatin1Char(' ')));
        // Written as a number, which readPort reads back with toInt.
        ini.setValue(provider.name, RedirectPortKey, int(provider.redirectPort));
        ini.setValue(provider.name, ParametersKey, provider.authorizationParameters.toString());
    }
    ini.save();
}

const Provider *find(const QList<Provider> &providers, const QString &name)
{
    const qsizetype index = indexOf(providers, name);
    // Points into providers, so it is valid only while that list lives unchanged.
    return index < 0 ? nullptr : &providers[index];
}

} // namespace oauth::providerSettings

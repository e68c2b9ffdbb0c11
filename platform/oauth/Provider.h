#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace oauth {

// An OAuth 2 provider a mail login is authorized at. The client id and secret are the ones
// the user registered with the provider; nothing of the kind is compiled in.
struct Provider {
    QString name;               // the section in oauth2.ini and the first half of a token key
    QUrl authorizationUrl;      // opened in the browser
    QUrl tokenUrl;              // code and refresh-token grants
    QString clientId;
    QString clientSecret;       // plain in memory, protected in the settings file; may be empty
    QStringList scopes;
    quint16 redirectPort = 0;   // loopback port of the redirect; 0 = any free port
    // Further parameters of the authorization request a provider needs (Google asks for
    // access_type=offline before it issues a refresh token).
    QUrlQuery authorizationParameters;
};

// Google and Microsoft with empty client ids, for the user to fill in.
QList<Provider> providerPresets();

// Whether tokens may be sent to the endpoint: HTTPS, or plain HTTP to the loopback host
// (where the traffic never leaves the machine).
bool isAllowedEndpoint(const QUrl &url);
// Whether the text is an RFC 6749 scope token (printable ASCII without blank, '"' or '\').
bool isScopeToken(const QString &text);
// Whether the text is printable ASCII without blanks, as client ids and tokens are.
bool isPrintableAsciiWord(const QString &text);
// Parameters the flow sets itself, which authorizationParameters must not replace.
bool isReservedAuthorizationParameter(const QString &key);

// Throws OAuthError (NotConfigured) naming what is missing before a flow or a refresh
// would send anything.
void requireUsable(const Provider &provider);

} // namespace oauth

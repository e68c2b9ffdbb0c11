/*
 * Records each address the flow opens, takes the PKCE parameters out of it when asked to, and
 * follows it with a GET whose reply is deleted once finished.
 */
#include "BrowserFake.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

bool BrowserFake::openUrl(const QUrl &url)
{
    m_opened.append(url);
    QUrl followed = url;
    // WithoutPkce drops both challenge parameters, so the server sees a flow without PKCE while
    // the program still sends its verifier at the exchange.
    if (m_address == Address::WithoutPkce) {
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("code_challenge"));
        query.removeAllQueryItems(QStringLiteral("code_challenge_method"));
        followed.setQuery(query);
    }
    QNetworkReply *reply = m_network.get(QNetworkRequest(followed));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}

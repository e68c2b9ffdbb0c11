#pragma once

#include "ScopedProcess.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

// A throw-away OAuth 2 authorization server (authorization_server.py beside this file, on
// Python's http.server) on a free loopback port: /authorize answers the browser with a
// redirect to its redirect_uri carrying a code and the state (or error=access_denied, or
// another state), /token grants codes (checking client_id, redirect_uri and the PKCE
// verifier against the S256 challenge) and refresh tokens it issued. setMode() changes
// what it does from the next request on; requests() shows what it was sent.
//
// The constructor returns once the server listens; it throws std::runtime_error with the
// server's messages when it does not start. The destructor stops it.
class AuthorizationServer {
public:
    struct Request {
        QString path;
        QMap<QString, QString> params;
    };

    AuthorizationServer();
    ~AuthorizationServer();

    AuthorizationServer(const AuthorizationServer &) = delete;
    AuthorizationServer &operator=(const AuthorizationServer &) = delete;

    quint16 port() const { return m_port; }
    QUrl url(const QString &path) const;
    // Keys: authorize ("grant", "deny", "wrong_state"), token and refresh ("grant",
    // "invalid_grant", "hang", "raw"), expires_in, raw_status, raw_content_type, raw_body.
    void setMode(const QJsonObject &mode);
    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    QString log() const;

private:
    bool startOnFreePort(const QString &python);

    QTemporaryDir m_dir;
    ScopedProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The client's side of the SASL logins the mail clients speak (PLAIN of RFC 4616, LOGIN, and
// XOAUTH2 with an OAuth 2.0 access token), apart from the protocol that carries them: POP3's
// AUTH (RFC 5034, challenges after "+ ") and SMTP's AUTH (RFC 4954, challenges after "334 ").
// Pure: the challenges come from the server and are not trusted. The lines it makes hold the
// password or token in base64, so they are sent, never shown.
namespace net {

// The initial responses, before base64: "\0user\0password" and the XOAUTH2 client response.
QByteArray saslPlainResponse(const QString &user, const QString &password);
QByteArray xoauth2Response(const QString &user, const QByteArray &accessToken);

// The "status" (and "scope", when given) of the base64 JSON error an XOAUTH2 server sends as
// its challenge when it refuses the token, as a text for an error message ("status 401");
// none when the challenge is not such an error. The server's texts in it are peerText.
std::optional<QString> xoauth2ErrorText(QByteArrayView challengeBase64);

class SaslLogin {
public:
    enum class Mechanism { Plain, Login, XOAuth2 };

    static SaslLogin plain(const QString &user, const QString &password);
    static SaslLogin login(const QString &user, const QString &password);
    static SaslLogin xoauth2(const QString &user, const QByteArray &accessToken);

    Mechanism mechanism() const { return m_mechanism; }
    QByteArray mechanismName() const;

    // "AUTH <mechanism>", with the initial response when the line stays within
    // maxCommandBytes; otherwise the response waits for the server's first challenge.
    QByteArray commandLine(qsizetype maxCommandBytes);
    // The line answering a challenge (its base64 text): the next response, or, once there is
    // none, "*" to cancel (an empty line for XOAUTH2, which is how its error is acknowledged).
    QByteArray answer(QByteArrayView challengeBase64);
    // What the server said when it refused: the XOAUTH2 error of the challenge answered with
    // an empty line; empty otherwise.
    const QString &serverError() const { return m_serverError; }

private:
    SaslLogin(Mechanism mechanism, QList<QByteArray> responses, bool hasInitialResponse);

    Mechanism m_mechanism;
    QList<QByteArray> m_responses;  // still to send, before base64
    bool m_hasInitialResponse;
    QString m_serverError;
};

} // namespace net

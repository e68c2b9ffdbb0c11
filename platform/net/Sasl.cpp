/*
 * Builds the client's SASL lines from a queue of responses made once per login: the AUTH command,
 * with the first response inline when it fits, then one base64 answer per challenge, in order.
 * Once the queue is empty, PLAIN and LOGIN cancel with "*". XOAUTH2 instead reads the server's
 * JSON error from the challenge, keeps it for serverError(), and answers with an empty line.
 */
#include "platform/net/Sasl.h"

#include "platform/net/PeerText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace net {

namespace {

// A challenge is a few hundred bytes; a bigger one is not worth decoding.
constexpr qsizetype MaxChallengeBytes = 4096;
// A status is an HTTP code; more of one is not worth showing.
constexpr qsizetype MaxStatusChars = 40;

QByteArray mechanismNameOf(SaslLogin::Mechanism mechanism)
{
    switch (mechanism) {
    case SaslLogin::Mechanism::Plain:
        return "PLAIN";
    case SaslLogin::Mechanism::Login:
        return "LOGIN";
    case SaslLogin::Mechanism::XOAuth2:
        return "XOAUTH2";
    }
    // Reached only for a value outside the enumeration, which gives an empty name.
    return {};
}

} // namespace

QByteArray saslPlainResponse(const QString &user, const QString &password)
{
    // The authorization identity is left empty, so the bytes are NUL, user, NUL, password.
    return '\0' + user.toUtf8() + '\0' + password.toUtf8();
}

QByteArray xoauth2Response(const QString &user, const QByteArray &accessToken)
{
    // The literal is split after "\x01" because "\x01auth" would be read as the single hex escape
    // \x01a.
    return "user=" + user.toUtf8() + "\x01" "auth=Bearer " + accessToken + "\x01\x01";
}

std::optional<QString> xoauth2ErrorText(QByteArrayView challengeBase64)
{
    // The size is checked before decoding, so an oversized challenge costs nothing.
    if (challengeBase64.size() > MaxChallengeBytes)
        return std::nullopt;
    const auto decoded
        = QByteArray::fromBase64Encoding(challengeBase64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Invalid JSON gives a null document, whose object() is empty, so the isObject check below
    // rejects it whatever the lookup returned.
    const QJsonDocument json = QJsonDocument::fromJson(*decoded);
    const QJsonValue status = json.object().value(QStringLiteral("status"));
    if (!json.isObject() || !(status.isString() || status.isDouble()))
        return std::nullopt;
    QString text = QStringLiteral("status %1").arg(status.isString() ? peerText(status.toString(), MaxStatusChars)
                                                                      : QString::number(status.toInt()));
    const QJsonValue scope = json.object().value(QStringLiteral("scope"));
    if (scope.isString())
        text += QStringLiteral(", scope %1").arg(peerText(scope.toString()));
    return text;
}

SaslLogin::SaslLogin(Mechanism mechanism, QList<QByteArray> responses, bool hasInitialResponse)
    : m_mechanism(mechanism)
    , m_responses(std::move(responses))
    , m_hasInitialResponse(hasInitialResponse)
{
}

SaslLogin SaslLogin::plain(const QString &user, const QString &password)
{
    return {Mechanism::Plain, {saslPlainResponse(user, password)}, true};
}

SaslLogin SaslLogin::login(const QString &user, const QString &password)
{
    // LOGIN has no initial response: the first challenge gets the user name and the second gets
    // the password.
    return {Mechanism::Login, {user.toUtf8(), password.toUtf8()}, false};
}

SaslLogin SaslLogin::xoauth2(const QString &user, const QByteArray &accessToken)
{
    return {Mechanism::XOAuth2, {xoauth2Response(user, accessToken)}, true};
}

QByteArray SaslLogin::mechanismName() const
{
    return mechanismNameOf(m_mechanism);
}

QByteArray SaslLogin::commandLine(qsizetype maxCommandBytes)
{
    const QByteArray command = "AUTH " + mechanismName();
    if (!m_hasInitialResponse || m_responses.isEmpty())
        return command;
    // An empty initial response is sent as "=" (RFC 4954, RFC 5034).
    const QByteArray initial = m_responses.first().isEmpty() ? QByteArray("=") : m_responses.first().toBase64();
    // If "AUTH PLAIN", a space and the base64 response pass maxCommandBytes, the response stays
    // queued and answers the server's first challenge.
    if (command.size() + 1 + initial.size() > maxCommandBytes)
        return command;
    // Removed only when sent inline, so answer() does not send it again.
    m_responses.removeFirst();
    return command + ' ' + initial;
}

QByteArray SaslLogin::answer(QByteArrayView challengeBase64)
{
    if (!m_responses.isEmpty())
        return m_responses.takeFirst().toBase64();
    if (m_mechanism != Mechanism::XOAuth2)
        return "*";
    // With no response left, the XOAUTH2 challenge is the server's error. Its text is kept, or a
    // fallback when it is not one, and the empty line acknowledges it.
    m_serverError = xoauth2ErrorText(challengeBase64).value_or(QStringLiteral("no error status given"));
    return {};
}

} // namespace net

// A token endpoint's answer: either a refusal or tokens within their documented bounds.
#include "fuzz/FuzzInput.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/TokenReply.h"

#include <QDateTime>
#include <QTimeZone>

// Takes one input: its first byte picks the reply status and the grant, and the remaining bytes
// are the reply body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    // An odd byte gives 200. An even byte gives 400 plus choice % 5, so a status from 400 to 404;
    // for example, 6 gives 401.
    const int status = (choice & 1) ? 200 : 400 + choice % 5;
    const auto grant = (choice & 2) ? oauth::Grant::RefreshToken : oauth::Grant::AuthorizationCode;
    // A fixed clock, so the expiry checks give the same result on every run of the same input.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    try {
        // A refusal arrives as OAuthError and ends the input unchecked. Any token set that is
        // returned must pass every check below.
        const oauth::TokenSet tokens = oauth::parseTokenReply(status, input.rest().toByteArray(), grant, now);
        fuzzing::check(!tokens.accessToken.isEmpty() && tokens.accessToken.size() <= oauth::MaxTokenChars,
                       "an access token out of bounds");
        fuzzing::check(tokens.refreshToken.size() <= oauth::MaxTokenChars, "a refresh token out of bounds");
        // An empty refresh token has no characters, so it passes the character check.
        for (const QString *token : {&tokens.accessToken, &tokens.refreshToken})
            for (const QChar c : *token)
                fuzzing::check(c.unicode() > 0x20 && c.unicode() < 0x7f, "a token character outside printable ASCII");
        fuzzing::check(tokens.expiresAt > now && now.secsTo(tokens.expiresAt) <= oauth::MaxExpiresInSeconds,
                       "a lifetime out of bounds");
        // Only a code grant must bring a refresh token. A refresh grant may leave it empty.
        fuzzing::check(grant == oauth::Grant::RefreshToken || !tokens.refreshToken.isEmpty(),
                       "a code grant without a refresh token");
    } catch (const oauth::OAuthError &) {
    }
    return 0;
}

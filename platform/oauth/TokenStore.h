#pragma once

#include "platform/oauth/TokenReply.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

namespace oauth {

// Whose tokens: a provider of oauth2.ini and the login of a mail account there (both
// matched without regard to letter case).
struct TokenKey {
    QString provider;
    QString login;
};

// The tokens of "oauth2-tokens.dat" in the data folder, which the desktop program, the
// proxy and the commands share. Every token is kept in the protected form of
// platform/secrets; the access token too, so that the programs use one access token until
// it expires instead of each renewing its own. The file is a JSON object
//   {"format": "sorvex-oauth2-tokens", "version": 1, "entries": [{"provider", "login",
//    "refreshToken", "accessToken", "expiresAt" (ISO 8601, UTC)}]}
// written durably under its FileWriteLock, read again before each change, so that two
// programs never lose each other's entries.
class TokenStore {
public:
    static constexpr const char *FileName = "oauth2-tokens.dat";
    static constexpr qsizetype MaxFileBytes = 4 * 1024 * 1024;

    explicit TokenStore(const QString &dataFolder);

    QString path() const { return m_path; }

    // The tokens stored for key (decrypted), or nothing. Throws OAuthError: Storage when the
    // file cannot be read or a token does not decrypt; ReauthorizationNeeded when the file
    // is damaged (the next save sets it aside).
    std::optional<TokenSet> find(const TokenKey &key) const;

    // Stores the tokens for key; a set without refresh token keeps the stored one. A file of
    // the wrong structure is set aside first. Throws OAuthError (Storage).
    void save(const TokenKey &key, const TokenSet &tokens);
    // Forgets key's tokens (signing out). Throws OAuthError (Storage).
    void remove(const TokenKey &key);

private:
    QJsonArray readEntries() const;
    void edit(const std::function<void(QJsonArray &)> &change);

    QString m_path;
};

} // namespace oauth

#pragma once

#include <QString>
#include <stdexcept>

// Passwords at rest. A protected password is encrypted (libsodium secretbox) under a key
// kept for the current user in $XDG_CONFIG_HOME/sorvex/secret.key (normally
// ~/.config/sorvex/secret.key), created with mode 0600 on first use, and written as
//   "sorvex-protected:1:" + base64(nonce + ciphertext)
// so that a reader tells it from a password stored in the clear. Reading accepts both.
namespace secrets {

inline const QString ProtectedPrefix = QStringLiteral("sorvex-protected:1:");

// The key cannot be created or read, or a protected text does not decrypt under it.
class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the text is in the protected form.
bool isProtected(const QString &stored);

// The protected form of a password (an empty password stays empty). Makes the key file
// when there is none.
QString protect(const QString &plain);

// The password of a stored text: protected texts are decrypted, any other text is taken as
// the password itself. Throws SecretError for a protected text that does not decrypt, and
// when the key file is missing: reading never makes a key.
QString unprotect(const QString &stored);

// Passwords that only need checking (a login) are kept as an Argon2id hash
// (crypto_pwhash_str with the interactive limits), "$argon2id$v=19$m=...", never decrypted.
// hashPassword throws SecretError when the hash cannot be made (out of memory).
QString hashPassword(const QString &plain);
// True when the text has the form of such a hash.
bool isPasswordHash(const QString &stored);
// True when typed is the password the hash was made of; false for a text that is no hash.
bool verifyPassword(const QString &hash, const QString &typed);

// Keyed digests (HMAC-SHA-512-256, crypto_auth) under a key of its own in `keyPath` (32
// random bytes, made with mode 0600 like the password key), so that only this installation
// can make a digest that verifies. keyedDigest makes the key file when there is none and
// throws SecretError when it cannot be made or read; the digest is 64 hex digits.
// verifyKeyedDigest never makes a key: a missing or unreadable key verifies nothing.
QByteArray keyedDigest(const QString &keyPath, QByteArrayView text);
bool verifyKeyedDigest(const QString &keyPath, QByteArrayView text, QByteArrayView hexDigest);

// The key file in use; setKeyFile redirects it (tests, or a program option). An empty path
// returns to the default location.
QString keyFile();
void setKeyFile(const QString &path);

} // namespace secrets

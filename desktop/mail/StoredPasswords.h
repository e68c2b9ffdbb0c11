#pragma once

#include <QChar>
#include <QString>

// The password forms of the desktop's tables.
//
// Earlier versions kept a password in the clear or scrambled with ScramblePassword: the
// marker 0x03 put before a clear text that is about to be scrambled, 0x04 before the
// scrambled characters. Neither is safe, so the tables now keep an identity password as an
// Argon2id hash (it is only ever checked) and an account password encrypted through
// platform/secrets (the runs need it back). Opening the tables turns the old forms into the
// new ones; ScramblePassword stays so that they can be read.
namespace desktop {

inline constexpr QChar ClearMarker = QChar(0x03);
inline constexpr QChar ScrambledMarker = QChar(0x04);

enum class ScrambleMode { Scramble, Unscramble };

// Scrambles a text marked with 0x03 into 0x04 and the scrambled characters, or unscrambles
// such a text (without its marker). An empty or blank value, and a value without the
// mode's marker, is returned unchanged, so a clear text unscrambles to itself.
//
// The key byte is the sum, modulo 256, of the key text's UTF-16 code units (its bytes, for
// the single-byte texts earlier versions kept); every character after the marker is XORed
// with it, except a character equal to the key byte, which stays (so no character becomes
// NUL). XOR with a byte changes only the low byte of a code unit, so a character outside
// Latin-1 stays a valid one and the rule is its own inverse.
QString ScramblePassword(const QString &value, const QString &key, ScrambleMode mode);

// The password an old stored form holds: scrambled (0x04) is unscrambled with the key, a
// marked clear text (0x03) loses its marker, anything else is the password itself.
QString legacyPassword(const QString &stored, const QString &key);

// True when the stored identity password is already in the new form (a hash, or empty).
bool isIdentityPasswordSafe(const QString &stored);
// The stored form of an identity password: empty stays empty (no password), anything else
// is cut to IdentityPasswordChars and hashed. Throws secrets::SecretError.
QString storedIdentityPassword(const QString &password);
// Whether typed is the identity's password: an empty stored password takes only an empty
// one; otherwise typed, cut as a new password is, must match the hash. A stored text in an
// old form takes nothing (opening the tables replaces such texts).
bool checkStoredIdentityPassword(const QString &stored, const QString &typed);

// True when the stored account password is already in the new form (protected, or empty).
bool isAccountPasswordSafe(const QString &stored);
// The stored form of an account password: empty stays empty, anything else is cut to
// AccountPasswordChars and protected. Throws secrets::SecretError.
QString storedAccountPassword(const QString &password);
// The account's password: a protected text decrypted, an old form read with the login as
// key. Throws secrets::SecretError when a protected text does not decrypt.
QString accountPasswordOf(const QString &stored, const QString &login);

} // namespace desktop

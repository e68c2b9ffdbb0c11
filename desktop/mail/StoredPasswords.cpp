/*
 * Converts passwords between the desktop tables' stored forms: the marker-based scramble and its
 * reading, identity passwords as hashes through platform/secrets, and account passwords protected
 * through platform/secrets, with the scrambled and marked forms read as a fallback.
 */
#include "desktop/mail/StoredPasswords.h"

#include "desktop/mail/DesktopTables.h"
#include "platform/secrets/Secrets.h"

namespace desktop {

namespace {

char16_t keyByte(const QString &key)
{
    // Example: key "ab" gives 97 + 98 = 195, so the key byte is 195; unsigned addition wraps,
    // which leaves the sum modulo 256 unchanged.
    unsigned sum = 0;
    for (QChar c : key)
        sum += c.unicode();
    return char16_t(sum % 256);
}

} // namespace

QString ScramblePassword(const QString &value, const QString &key, ScrambleMode mode)
{
    if (value.trimmed().isEmpty())
        return value;
    // Scrambling needs the clear marker and unscrambling the scrambled one; a value starting with
    // anything else comes back unchanged.
    const QChar marker = mode == ScrambleMode::Scramble ? ClearMarker : ScrambledMarker;
    if (value.front() != marker)
        return value;
    const char16_t k = keyByte(key);
    // Scrambling starts the result with the scrambled marker; unscrambling starts it empty, and
    // both skip value's first character, its marker.
    QString result = mode == ScrambleMode::Scramble ? QString(ScrambledMarker) : QString();
    for (QChar c : QStringView(value).mid(1))
        result += c.unicode() == k ? c : QChar(char16_t(c.unicode() ^ k));
    return result;
}

QString legacyPassword(const QString &stored, const QString &key)
{
    if (stored.startsWith(ScrambledMarker))
        return ScramblePassword(stored, key, ScrambleMode::Unscramble);
    if (stored.startsWith(ClearMarker))
        return stored.mid(1);
    return stored;
}

bool isIdentityPasswordSafe(const QString &stored)
{
    return stored.isEmpty() || secrets::isPasswordHash(stored);
}

QString storedIdentityPassword(const QString &password)
{
    // The text is cut before hashing, as the check cuts a typed password, so a longer typed text
    // still matches.
    return password.isEmpty() ? QString() : secrets::hashPassword(password.left(IdentityPasswordChars));
}

bool checkStoredIdentityPassword(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    return secrets::verifyPassword(stored, typed.left(IdentityPasswordChars));
}

bool isAccountPasswordSafe(const QString &stored)
{
    return stored.isEmpty() || secrets::isProtected(stored);
}

QString storedAccountPassword(const QString &password)
{
    // An empty password goes to secrets::protect as well; the header states empty stays empty.
    return secrets::protect(password.left(AccountPasswordChars));
}

QString accountPasswordOf(const QString &stored, const QString &login)
{
    // A text not in the protected form is read as an old form with the login as key.
    return secrets::isProtected(stored) ? secrets::unprotect(stored) : legacyPassword(stored, login);
}

} // namespace desktop

/*
 * Encrypts and decrypts stored passwords with libsodium secretbox under a per-user key file, makes
 * and checks keyed digests under a separate key file, and hashes login passwords with Argon2id.
 * The password key goes through currentKey, which holds the shared KeyCache mutex while it
 * resolves the path, creates the file only when protecting and none exists, and reads it once into
 * the cache. setKeyFile swaps the path and wipes the cached key, so the next call reads the new
 * file. The digest functions read their key file on every call and never touch the cache. Errors
 * are thrown as SecretError through fail.
 */
#include "platform/secrets/Secrets.h"

#include "platform/os/NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

namespace secrets {

namespace {

// Libsodium's secretbox sizes: a 32-byte key, a 24-byte nonce and a 16-byte authentication tag,
// which comes before the ciphertext in the sealed buffer.
constexpr qsizetype KeyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype NonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype MacBytes = crypto_secretbox_MACBYTES;
// The digest key is made and read like the password key.
static_assert(crypto_auth_KEYBYTES == crypto_secretbox_KEYBYTES);

// The key is read once per key file and kept; every thread goes through the one mutex.
struct KeyCache {
    // Guards both fields; keyFileLocked and forgetKey expect the caller to hold it already.
    QMutex mutex;
    // Empty means the default location under the user's generic config folder.
    QString overridePath;
    // Empty until the first protect or unprotect reads the key file; wiped and cleared whenever
    // the path is changed.
    QByteArray key;
};

KeyCache &keyCache()
{
    static KeyCache cache;
    return cache;
}

[[noreturn]] void fail(const QString &text)
{
    throw SecretError(text.toStdString());
}

void ensureSodium()
{
    // A function-local static is initialised once even when threads race to it.
    static const int result = sodium_init();
    // sodium_init answers 0 on first success, 1 when already initialised and -1 on failure, so
    // only a negative result is an error; the cached result makes a failed start fail every later
    // call too.
    if (result < 0)
        fail(QStringLiteral("the encryption library cannot be initialised"));
}

QString defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/sorvex/secret.key");
}

QString keyFileLocked(const KeyCache &cache)
{
    return cache.overridePath.isEmpty() ? defaultKeyFile() : cache.overridePath;
}

void forgetKey(KeyCache &cache)
{
    // The bytes are overwritten before the buffer is released so the key does not linger in freed
    // memory; an empty key has nothing to wipe.
    if (!cache.key.isEmpty())
        sodium_memzero(cache.key.data(), size_t(cache.key.size()));
    cache.key.clear();
}

// Writes a fresh key beside the key file, then links it into place without replacing
// anything: when another process created the key first, its key stays and is used.
void createKeyFile(const QString &path)
{
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("cannot create the folder of the key file %1").arg(path));

    QByteArray key(KeyBytes, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // Eight random bytes give a 16-hex-digit suffix, so creators in different processes write to
    // distinct temporary names beside the key file.
    QByteArray suffix(8, '\0');
    randombytes_buf(suffix.data(), size_t(suffix.size()));
    const QString fresh = path + QLatin1Char('.') + QString::fromLatin1(suffix.toHex()) + QStringLiteral(".new");

    QSaveFile file(fresh);
    // Owner-only permissions are set before any key byte is written, and the && chain stops at the
    // first failed step, so QSaveFile commits only when every step succeeded.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(key) == key.size() && file.flush() && file.commit();
    // The reason is taken before wiping so the message can report it; the local key copy is wiped
    // whether or not writing succeeded.
    const QString reason = file.errorString();
    sodium_memzero(key.data(), size_t(key.size()));
    if (!written)
        fail(QStringLiteral("cannot create the key file %1: %2").arg(path, reason));
    QString why;
    const os::RenameOutcome placed = os::renameWithoutReplacing(fresh, path, &why);
    // Any outcome other than Renamed leaves the fresh file unused, so it is removed; an outcome
    // that is neither Renamed nor Failed raises no error, and the caller then reads whatever key
    // sits at the path.
    if (placed != os::RenameOutcome::Renamed)
        QFile::remove(fresh);
    if (placed == os::RenameOutcome::Failed)
        fail(QStringLiteral("cannot create the key file %1: %2").arg(path, why));
}

QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString()));
    // Asking for one byte more than a key exposes a longer file: a 33-byte file yields 33 bytes
    // and is refused, as is any shorter one.
    QByteArray key = file.read(KeyBytes + 1);
    if (key.size() != KeyBytes) {
        // The partial read is wiped before the error is thrown.
        sodium_memzero(key.data(), size_t(key.size()));
        fail(QStringLiteral("the key file %1 does not hold a key of %2 bytes").arg(path).arg(KeyBytes));
    }
    return key;
}

enum class MissingKey { Create, Fail };

// The key and the file it came from. Only protecting makes a missing key: a key made while
// reading would stand in for the lost one, and every password protected with the lost key
// would then look merely damaged.
std::pair<QByteArray, QString> currentKey(MissingKey missing)
{
    ensureSodium();
    KeyCache &cache = keyCache();
    // The lock spans the existence check, creation and read, so threads of this process create and
    // read a given key file at most once.
    QMutexLocker locker(&cache.mutex);
    const QString path = keyFileLocked(cache);
    if (cache.key.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            if (missing == MissingKey::Fail)
                fail(QStringLiteral("the key file %1 is missing, so a protected password cannot be read").arg(path));
            createKeyFile(path);
        }
        // After creating, the file is read rather than the fresh key kept, because another process
        // may have placed its own key first.
        cache.key = readKeyFile(path);
    }
    return {cache.key, path};
}

} // namespace

bool isProtected(const QString &stored)
{
    return stored.startsWith(ProtectedPrefix);
}

QString protect(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    const auto [key, path] = currentKey(MissingKey::Create);
    QByteArray message = plain.toUtf8();
    // Layout is nonce, then tag, then ciphertext: a 5-byte password takes 24 + 16 + 5 = 45 bytes,
    // which base64 turns into 60 characters after the prefix.
    QByteArray sealed(NonceBytes + MacBytes + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh random nonce per call means protecting the same password twice gives different
    // texts.
    randombytes_buf(nonce, NonceBytes);
    crypto_secretbox_easy(nonce + NonceBytes, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    // Only the UTF-8 copy is wiped; the QString argument belongs to the caller.
    sodium_memzero(message.data(), size_t(message.size()));
    return ProtectedPrefix + QString::fromLatin1(sealed.toBase64());
}

QString unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    // Decoding aborts on any character outside base64, and anything shorter than nonce plus tag is
    // refused before the key is looked up, so such a text is reported as damaged even when the key
    // file is missing.
    const auto decoded = QByteArray::fromBase64Encoding(stored.sliced(ProtectedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    if (!decoded || sealed.size() < NonceBytes + MacBytes)
        fail(QStringLiteral("a protected password is damaged"));
    const auto [key, path] = currentKey(MissingKey::Fail);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray message(sealed.size() - NonceBytes - MacBytes, '\0');
    // The length passed covers tag and ciphertext; a wrong key or any altered byte makes
    // verification fail, and then no plaintext is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), nonce + NonceBytes,
                                   quint64(sealed.size() - NonceBytes), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        fail(QStringLiteral("a protected password does not decrypt with the key file %1").arg(path));
    // The decrypted bytes are wiped once the QString holds its own UTF-16 conversion.
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

QByteArray keyedDigest(const QString &keyPath, QByteArrayView text)
{
    ensureSodium();
    // Unlike currentKey, the digest key is neither cached nor guarded by the mutex: each call
    // checks, possibly creates, and reads the file named by keyPath.
    if (!QFileInfo::exists(keyPath))
        createKeyFile(keyPath);
    QByteArray key = readKeyFile(keyPath);
    unsigned char digest[crypto_auth_BYTES];
    crypto_auth(digest, reinterpret_cast<const unsigned char *>(text.data()), quint64(text.size()),
                reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

bool verifyKeyedDigest(const QString &keyPath, QByteArrayView text, QByteArrayView hexDigest)
{
    ensureSodium();
    const QByteArray digest = QByteArray::fromHex(hexDigest.toByteArray());
    // Three checks: exactly 64 characters, 32 decoded bytes, and a hex round trip equal to the
    // lowercased input, which refuses stray non-hex characters that fromHex would skip; upper-case
    // digits pass.
    if (hexDigest.size() != 2 * crypto_auth_BYTES || digest.size() != crypto_auth_BYTES
        || digest.toHex() != hexDigest.toByteArray().toLower())
        return false;
    QByteArray key;
    // A missing or malformed key file becomes a false answer instead of an error, and no key is
    // created.
    try {
        key = readKeyFile(keyPath);
    } catch (const SecretError &) {
        return false;
    }
    // crypto_auth_verify compares the digests in constant time.
    const bool genuine = crypto_auth_verify(reinterpret_cast<const unsigned char *>(digest.constData()),
                                            reinterpret_cast<const unsigned char *>(text.data()),
                                            quint64(text.size()), reinterpret_cast<const unsigned char *>(key.constData()))
                         == 0;
    sodium_memzero(key.data(), size_t(key.size()));
    return genuine;
}

QString keyFile()
{
    KeyCache &cache = keyCache();
    QMutexLocker locker(&cache.mutex);
    return keyFileLocked(cache);
}

void setKeyFile(const QString &path)
{
    KeyCache &cache = keyCache();
    QMutexLocker locker(&cache.mutex);
    cache.overridePath = path;
    forgetKey(cache);
}

QString hashPassword(const QString &plain)
{
    ensureSodium();
    QByteArray password = plain.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated string that fits in crypto_pwhash_STRBYTES bytes,
    // so fromLatin1 stops at the terminator.
    char hash[crypto_pwhash_STRBYTES];
    const int result = crypto_pwhash_str(hash, password.constData(), quint64(password.size()),
                                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(password.data(), size_t(password.size()));
    if (result != 0)
        fail(QStringLiteral("a password hash cannot be made (not enough memory)"));
    return QString::fromLatin1(hash);
}

bool isPasswordHash(const QString &stored)
{
    // The length bound keeps the text shorter than the library's string buffer, leaving room for
    // the terminator.
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX))
           && stored.size() < crypto_pwhash_STRBYTES;
}

bool verifyPassword(const QString &hash, const QString &typed)
{
    if (!isPasswordHash(hash))
        return false;
    ensureSodium();
    // The hash text is ASCII, so the Latin-1 conversion keeps it byte for byte.
    const QByteArray stored = hash.toLatin1();
    QByteArray password = typed.toUtf8();
    const bool same = crypto_pwhash_str_verify(stored.constData(), password.constData(), quint64(password.size())) == 0;
    sodium_memzero(password.data(), size_t(password.size()));
    return same;
}

} // namespace secrets

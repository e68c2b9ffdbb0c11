/*
 * Keeps each provider-and-login pair's tokens in one JSON file shared by several programs. find
 * reads the file without the lock and decrypts the matching entry. save and remove go through
 * edit, which takes the write lock, reads the file again, changes the entries and writes the whole
 * file back. A file of the wrong format, version or entries is the private WrongStructure: find
 * answers it with ReauthorizationNeeded, and edit sets the file aside and starts from no entries.
 */
#include "platform/oauth/TokenStore.h"

#include "platform/oauth/OAuthError.h"
#include "platform/os/DurableFile.h"
#include "platform/os/FileWriteLock.h"
#include "platform/os/SetAside.h"
#include "platform/os/WholeFile.h"
#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace oauth {

namespace {

const QString Format = QStringLiteral("sorvex-oauth2-tokens");
constexpr int Version = 1;
const QString ProviderField = QStringLiteral("provider");
const QString LoginField = QStringLiteral("login");
const QString RefreshField = QStringLiteral("refreshToken");
const QString AccessField = QStringLiteral("accessToken");
const QString ExpiresField = QStringLiteral("expiresAt");

// The file has a structure this code does not know (damaged, or a later version).
struct WrongStructure {};

[[noreturn]] void storageError(const QString &path, const QString &reason)
{
    throw OAuthError(OAuthError::Kind::Storage, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// An entry needs all five fields as text; one missing field makes the whole file of the wrong
// structure.
bool isEntry(const QJsonValue &value)
{
    const QJsonObject entry = value.toObject();
    return value.isObject() && entry.value(ProviderField).isString() && entry.value(LoginField).isString()
        && entry.value(RefreshField).isString() && entry.value(AccessField).isString()
        && entry.value(ExpiresField).isString();
}

QJsonArray entriesOf(const QByteArray &bytes)
{
    // A body that is no JSON gives a null document, which fails isObject below; a missing version
    // reads as 0 and fails too.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject top = document.object();
    const QJsonArray entries = top.value(QStringLiteral("entries")).toArray();
    if (!document.isObject() || top.value(QStringLiteral("format")).toString() != Format
        || top.value(QStringLiteral("version")).toInt() != Version || !top.value(QStringLiteral("entries")).isArray()
        || !std::all_of(entries.begin(), entries.end(), isEntry))
        throw WrongStructure{};
    return entries;
}

QByteArray fileOf(const QJsonArray &entries)
{
    const QJsonObject top{{QStringLiteral("format"), Format}, {QStringLiteral("version"), Version},
                          {QStringLiteral("entries"), entries}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool matches(const QJsonObject &entry, const TokenKey &key)
{
    // Case-insensitive on both parts, so a key differing only in letter case finds the same entry.
    return entry.value(ProviderField).toString().compare(key.provider, Qt::CaseInsensitive) == 0
        && entry.value(LoginField).toString().compare(key.login, Qt::CaseInsensitive) == 0;
}

qsizetype indexOf(const QJsonArray &entries, const TokenKey &key)
{
    // The first match wins; save appends only when this finds nothing, so a file written here
    // keeps one entry per key.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (matches(entries[i].toObject(), key))
            return i;
    }
    return -1;
}

} // namespace

TokenStore::TokenStore(const QString &dataFolder) : m_path(QDir(dataFolder).filePath(QString::fromLatin1(FileName)))
{
}

QJsonArray TokenStore::readEntries() const
{
    const os::WholeFile file = os::readWholeFile(m_path, MaxFileBytes);
    switch (file.status) {
    case os::WholeFile::Status::Read:
        return entriesOf(file.bytes);
    // No file yet is an empty store, not an error.
    case os::WholeFile::Status::Missing:
        return {};
    // An oversized file counts as damaged, so the next edit sets it aside instead of failing on
    // every save.
    case os::WholeFile::Status::TooLarge:
        throw WrongStructure{};
    case os::WholeFile::Status::SymbolicLink:
    case os::WholeFile::Status::Unreadable:
        break;
    }
    // Reached only for a link in place of the file or a read failure, with the reader's reason.
    storageError(m_path, file.reason);
}

std::optional<TokenSet> TokenStore::find(const TokenKey &key) const
{
    QJsonArray entries;
    try {
        entries = readEntries();
    } catch (const WrongStructure &) {
        // The stored sign-in is lost; the next save sets the file aside and starts it afresh.
        throw OAuthError(OAuthError::Kind::ReauthorizationNeeded,
                         QStringLiteral("%1 is damaged; sign in again.").arg(QDir::toNativeSeparators(m_path)));
    }
    const qsizetype index = indexOf(entries, key);
    if (index < 0)
        return std::nullopt;
    const QJsonObject entry = entries[index].toObject();
    try {
        TokenSet tokens;
        tokens.refreshToken = secrets::unprotect(entry.value(RefreshField).toString());
        tokens.accessToken = secrets::unprotect(entry.value(AccessField).toString());
        tokens.expiresAt = QDateTime::fromString(entry.value(ExpiresField).toString(), Qt::ISODate);
        return tokens;
    } catch (const secrets::SecretError &e) {
        storageError(m_path, QString::fromUtf8(e.what()));
    }
}

void TokenStore::save(const TokenKey &key, const TokenSet &tokens)
{
    edit([&](QJsonArray &entries) {
        const qsizetype index = indexOf(entries, key);
        QJsonObject entry = index < 0 ? QJsonObject{{ProviderField, key.provider}, {LoginField, key.login}}
                                      : entries[index].toObject();
        // A new entry always gets a refresh field, even an empty one, because isEntry rejects a
        // file whose entry lacks it; an existing entry keeps its stored refresh token when the
        // reply brought none.
        if (!tokens.refreshToken.isEmpty() || index < 0)
            entry.insert(RefreshField, secrets::protect(tokens.refreshToken));
        entry.insert(AccessField, secrets::protect(tokens.accessToken));
        entry.insert(ExpiresField, tokens.expiresAt.toUTC().toString(Qt::ISODateWithMs));
        if (index < 0)
            entries.append(entry);
        else
            entries[index] = entry;
    });
}

void TokenStore::remove(const TokenKey &key)
{
    edit([&](QJsonArray &entries) {
        const qsizetype index = indexOf(entries, key);
        if (index >= 0)
            entries.removeAt(index);
    });
}

void TokenStore::edit(const std::function<void(QJsonArray &)> &change)
{
    os::FileWriteLock lock(m_path);
    // A lock held elsewhere ends the edit as Storage before anything is read or written.
    if (!lock.tryLock())
        storageError(m_path, QStringLiteral("another program holds the file's lock"));
    QJsonArray entries;
    try {
        // Read under the lock, so entries another program wrote since this one last read are kept.
        entries = readEntries();
    } catch (const WrongStructure &) {
        QString error;
        // An empty path from setAside means the damaged file is still in place; otherwise the
        // change starts from no entries.
        if (os::setAside(m_path, &error).isEmpty())
            storageError(m_path, QStringLiteral("damaged, and cannot be set aside: %1").arg(error));
    }
    try {
        // A SecretError from protect leaves the file as it was, since the write below is never
        // reached.
        change(entries);
    } catch (const secrets::SecretError &e) {
        storageError(m_path, QString::fromUtf8(e.what()));
    }
    QString error;
    if (!os::writeFileDurably(m_path, fileOf(entries), &error))
        storageError(m_path, error);
}

} // namespace oauth

/*
 * Writes and checks the digest field of header copies: a keyed digest over the Message-ID under
 * the data folder's key file. Writing and verifying both digest the same prefixed text, so a
 * digest made here verifies only against that exact Message-ID.
 */
#include "desktop/mail/FilteredMarker.h"

#include "desktop/mail/ReceivedHeader.h"
#include "platform/secrets/Secrets.h"

namespace desktop {

namespace {

// Keeps the digests of these copies apart from anything else a key of this kind may sign.
QByteArray digestedText(const QByteArray &messageId)
{
    return QByteArrayLiteral("sorvex filtered header copy\n") + messageId;
}

} // namespace

QString markerKeyFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/marker.key");
}

QString markerDigestLine(const QString &dataFolder, const QByteArray &messageId)
{
    const QByteArray digest = secrets::keyedDigest(markerKeyFile(dataFolder), digestedText(messageId));
    return QString::fromLatin1(DigestFieldName + ": " + digest);
}

bool hasGenuineDigest(const QList<QByteArray> &rawHeaderLines, const QString &dataFolder)
{
    const QByteArray messageId = rawFieldValue(rawHeaderLines, "Message-ID");
    const QByteArray digest = rawFieldValue(rawHeaderLines, DigestFieldName);
    // An empty data folder is refused here, before markerKeyFile would turn it into the path
    // "/marker.key".
    if (messageId.isEmpty() || digest.isEmpty() || dataFolder.isEmpty())
        return false;
    return secrets::verifyKeyedDigest(markerKeyFile(dataFolder), digestedText(messageId), digest);
}

} // namespace desktop

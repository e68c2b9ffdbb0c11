/*
 * Signs a message's raw Message-ID under the data folder's key file and checks header copies for
 * that signature. markerDigestLine builds the digest field to write into a copy.
 * isGenuineFilteredCopy needs both the textual marker among the decoded lines and a digest field
 * among the raw lines that verifies over the same Message-ID. The caller must therefore pass each
 * header in both forms.
 */
#include "filter/FilteredMarker.h"

#include "filter/RawHeaderFields.h"
#include "platform/secrets/Secrets.h"

#include <algorithm>

namespace filter {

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

bool isFilteredCopy(const QStringList &decodedLines)
{
    for (const QString &line : decodedLines) {
        if (!line.startsWith(QLatin1String("X-Sorvex"), Qt::CaseInsensitive))
            continue;
        // A digest field also passes the prefix test, but its value is the digest, so only a value
        // of exactly "Filtered" counts.
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0 && QStringView(line).mid(colon + 1).trimmed() == QLatin1String("Filtered"))
            return true;
    }
    return false;
}

bool hasGenuineDigest(const QList<QByteArray> &rawHeaderLines, const QString &dataFolder)
{
    const QByteArray messageId = rawFieldValue(rawHeaderLines, "Message-ID");
    // An empty data folder would make the key path "/marker.key", so it is refused before any key
    // file is looked up.
    if (messageId.isEmpty() || dataFolder.isEmpty())
        return false;
    // The removed message may have carried a digest field of its own, above the copy's.
    const QList<QByteArray> digests = rawFieldValues(rawHeaderLines, DigestFieldName);
    // Stops at the first digest that verifies; an empty list gives false.
    return std::any_of(digests.cbegin(), digests.cend(), [&](const QByteArray &digest) {
        return secrets::verifyKeyedDigest(markerKeyFile(dataFolder), digestedText(messageId), digest);
    });
}

bool isGenuineFilteredCopy(const QStringList &decodedLines, const QList<QByteArray> &rawHeaderLines,
                           const QString &dataFolder)
{
    return isFilteredCopy(decodedLines) && hasGenuineDigest(rawHeaderLines, dataFolder);
}

} // namespace filter

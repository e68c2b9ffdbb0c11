#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The marker of the header copies the desktop's process run mails to an account's owner,
// and the digest that makes one genuine. The receive run and `sorvex-filter classify` skip a
// message only when both are there and the digest verifies: anyone can write
// "X-Sorvex: Filtered" into a message, nobody without the data folder's key can write a
// digest that verifies.
namespace filter {

inline const QString FilteredMarkerLine = QStringLiteral("X-Sorvex: Filtered");

// The field of the digest: a keyed digest (secrets::keyedDigest) over the copy's Message-ID
// under the data folder's key.
inline const QByteArray DigestFieldName = QByteArrayLiteral("X-Sorvex-Digest");

// The data folder's key file of the digests.
QString markerKeyFile(const QString &dataFolder);

// "X-Sorvex-Digest: " and the digest over messageId (the raw Message-ID value). Makes the
// key when there is none; throws secrets::SecretError when it cannot be made or read.
QString markerDigestLine(const QString &dataFolder, const QByteArray &messageId);

// A decoded line whose name begins with "X-Sorvex" (letter case ignored) and whose value,
// trimmed, is exactly "Filtered". Alone it proves nothing (isGenuineFilteredCopy).
bool isFilteredCopy(const QStringList &decodedLines);

// Whether raw header lines carry a digest field that verifies over their (first) Message-ID
// under the data folder's key; other digest fields beside it do not matter. False without a
// Message-ID, a digest field or a key: a missing key is never made here.
bool hasGenuineDigest(const QList<QByteArray> &rawHeaderLines, const QString &dataFolder);

// One of this installation's own copies: the marker among the decoded lines and a digest
// that verifies among the raw ones.
bool isGenuineFilteredCopy(const QStringList &decodedLines, const QList<QByteArray> &rawHeaderLines,
                           const QString &dataFolder);

} // namespace filter

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace desktop {

// The field that proves a header copy was mailed by this installation's process run: a
// keyed digest (secrets::keyedDigest) over the copy's Message-ID, under a key kept in the
// data folder. Anyone can write "X-Sorvex: Filtered" into a message; nobody without the key
// can write a digest that verifies.
inline const QByteArray DigestFieldName = QByteArrayLiteral("X-Sorvex-Digest");

// The data folder's key file of the digests.
QString markerKeyFile(const QString &dataFolder);

// "X-Sorvex-Digest: " and the digest over messageId (the raw Message-ID value). Makes the
// key when there is none; throws secrets::SecretError when it cannot be made or read.
QString markerDigestLine(const QString &dataFolder, const QByteArray &messageId);

// Whether raw header lines carry a digest field that verifies over their (first) Message-ID
// under the data folder's key; other digest fields beside it do not matter. False without a
// Message-ID, a digest field or a key.
bool hasGenuineDigest(const QList<QByteArray> &rawHeaderLines, const QString &dataFolder);

} // namespace desktop

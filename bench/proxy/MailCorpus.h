#pragma once

#include <QByteArray>
#include <QList>

namespace bench {

inline constexpr int SmallestMessageBytes = 2 * 1024;
inline constexpr int LargestMessageBytes = 200 * 1024;

// Mail as a remote server holds it: headers of a typical message, CR LF line ends, not
// dot-stuffed. Sizes spread evenly on a log scale between the bounds, so most messages
// are small and some are large; messages above about 24 KB carry a base64 attachment the
// way real large mail does, the others are plain text with quoted lines, a signature and
// lines that begin with "." (which the POP3 transfer must stuff). The same count and seed
// give the same messages on every machine.
QList<QByteArray> mailCorpus(int count, quint64 seed, int smallestBytes = SmallestMessageBytes,
                             int largestBytes = LargestMessageBytes);


} // namespace bench

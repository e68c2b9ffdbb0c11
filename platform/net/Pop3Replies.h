#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <limits>
#include <optional>

// Pure readers of POP3 answers. Numbers the server sends are checked, never trusted.
namespace net {

struct Pop3StatusLine {
    enum class Kind { Ok, Error, Unknown };
    Kind kind = Kind::Unknown;
    QByteArray text;  // after "+OK" or "-ERR" and the blanks that follow
};

struct Pop3Stat {
    qint64 count = 0;
    qint64 sizeBytes = 0;
    friend bool operator==(const Pop3Stat &, const Pop3Stat &) = default;
};

// One line of a LIST answer: message number and size.
struct Pop3MessageSize {
    int number = 0;
    qint64 sizeBytes = 0;
    friend bool operator==(const Pop3MessageSize &, const Pop3MessageSize &) = default;
};

// One line of a UIDL answer: message number and unique id.
struct Pop3MessageUid {
    int number = 0;
    QByteArray uid;
    friend bool operator==(const Pop3MessageUid &, const Pop3MessageUid &) = default;
};

// A message count a server announces is clamped to this: message numbers are ints.
inline constexpr qint64 MaxMessageCount = std::numeric_limits<int>::max();
// A message size a server announces (LIST) is clamped to this, far beyond any message a
// mailbox holds; sums of sizes go through addSizes.
inline constexpr qint64 MaxMessageSizeBytes = qint64(1) << 40;

// a + b for sizes (neither negative), at most the largest qint64 instead of overflowing.
qint64 addSizes(qint64 a, qint64 b);

// A status line begins "+OK" or "-ERR"; anything else is Unknown.
Pop3StatusLine parsePop3StatusLine(QByteArrayView line);

// The text of a positive STAT answer, "count size"; a number that cannot be read (missing,
// negative, not a number) counts as 0, a larger one than its type holds is clamped (the
// count to MaxMessageCount, the size to the largest qint64).
Pop3Stat parsePop3Stat(QByteArrayView text);

// "number size" (a LIST line, or the text of "+OK" to LIST n); none unless both numbers
// read, the number is at least 1 and the size not negative. A size beyond
// MaxMessageSizeBytes is clamped to it. Text after them is ignored.
std::optional<Pop3MessageSize> parsePop3MessageSize(QByteArrayView text);

// "number uid" (a UIDL line or the text of "+OK" to UIDL n); none unless the number reads
// and is at least 1 and the uid is not empty.
std::optional<Pop3MessageUid> parsePop3MessageUid(QByteArrayView text);

} // namespace net

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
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

// A status line begins "+OK" or "-ERR"; anything else is Unknown.
Pop3StatusLine parsePop3StatusLine(QByteArrayView line);

// The text of a positive STAT answer, "count size"; a number that cannot be read (missing,
// negative, not a number, too large) counts as 0.
Pop3Stat parsePop3Stat(QByteArrayView text);

// "number size" (a LIST line, or the text of "+OK" to LIST n); none unless both numbers
// read, the number is at least 1 and the size not negative. Text after them is ignored.
std::optional<Pop3MessageSize> parsePop3MessageSize(QByteArrayView text);

// "number uid" (a UIDL line or the text of "+OK" to UIDL n); none unless the number reads
// and is at least 1 and the uid is not empty.
std::optional<Pop3MessageUid> parsePop3MessageUid(QByteArrayView text);

} // namespace net

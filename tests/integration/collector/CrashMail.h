#pragma once

// The mail of the crash tests: numbered messages that carry their number in the
// Message-ID, so that copies and losses can be counted whatever the file names.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace crashmail {

inline constexpr int RejectedEvery = 5; // every fifth message comes from a black-listed sender
inline constexpr int LargeEvery = 25;   // and every 25th is large, to widen the windows of a run

inline QByteArray messageId(const QByteArray &message)
{
    static const QRegularExpression id(QStringLiteral("^Message-ID: <([^>]+)>"),
                                       QRegularExpression::MultilineOption);
    return id.match(QString::fromLatin1(message)).captured(1).toLatin1();
}

inline bool isRejected(int number)
{
    return number % RejectedEvery == 0;
}

inline QByteArray makeMessage(int number)
{
    QByteArray bytes = "From: "
        + QByteArray(isRejected(number) ? "Spam <spammer@example.com>" : "Bob <bob@example.net>")
        + "\nMessage-ID: <" + QByteArray::number(number) + "@crash.test>\nSubject: message "
        + QByteArray::number(number) + "\n\n";
    const int lines = number % LargeEvery == 0 ? 2000 : 3 + number % 7;
    for (int line = 0; line < lines; ++line)
        bytes += (line % 4 == 1 ? "." : "") + QByteArray("line ") + QByteArray::number(line) + " of the body\n";
    return bytes;
}

} // namespace crashmail

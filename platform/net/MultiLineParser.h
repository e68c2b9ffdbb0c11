#pragma once

#include "platform/net/LineSplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

namespace net {

// Whole answers are kept in memory as lines; beyond this a server is taken as hostile
// rather than as sending a message.
inline constexpr qsizetype DefaultMaxAnswerBytes = qsizetype(512) * 1024 * 1024;

// What happens to the byte-stuffing of a multi-line answer (a line that begins with "." is
// sent with one more "." in front).
enum class DotStuffing {
    Keep,    // lines exactly as received, stuffed lines with their extra "." (for storing)
    Remove,  // the leading "." of a line that starts with "." removed (for reading)
};

// The body of a POP3 multi-line answer (after its status line): lines up to a line that is
// exactly ".", which ends the answer and is not kept. Pure: bytes are fed as they arrive;
// feeding stops taking lines at the terminating line, and bytes after it are not part of
// the answer.
class MultiLineParser {
public:
    enum class Status { NeedMoreData, Done, Malformed };

    explicit MultiLineParser(DotStuffing dotStuffing, qsizetype maxLineBytes = DefaultMaxLineBytes,
                             qsizetype maxAnswerBytes = DefaultMaxAnswerBytes);

    Status feed(QByteArrayView bytes);
    // No more bytes will come (the connection ended): an answer without its terminating
    // line is malformed.
    Status finish();

    Status status() const { return m_status; }
    // Why the answer is malformed; empty otherwise.
    QString error() const { return m_error; }
    // The lines taken so far, without line ends: all of them once Done.
    const QList<QByteArray> &lines() const { return m_lines; }
    QList<QByteArray> takeLines() { return std::move(m_lines); }

private:
    void takeLine(QByteArray line);
    Status fail(const QString &error);

    DotStuffing m_dotStuffing;
    qsizetype m_maxAnswerBytes;
    qsizetype m_answerBytes = 0;
    LineSplitter m_splitter;
    QList<QByteArray> m_lines;
    Status m_status = Status::NeedMoreData;
    QString m_error;
};

} // namespace net

#pragma once

#include <QByteArray>

namespace proxy {

// Cuts the bytes a POP3 client sends into lines: a line ends at LF, and one CR before the
// LF is dropped. It only ever looks at bytes already fed, so it never blocks, and it tells
// "need more data" apart from a whole line and from a line longer than the limit. An
// overlong line is dropped as it arrives, up to its LF, so the buffer stays near the limit
// whatever the client sends.
class Pop3LineAssembler {
public:
    enum class Result { NeedMore, Line, Overlong };

    // maxLineBytes counts the line without its CR LF.
    explicit Pop3LineAssembler(int maxLineBytes);

    void feed(const QByteArray &bytes);
    // The next whole line into `line` (Line), or the news that an overlong line has ended
    // (Overlong), or NeedMore when the bytes fed so far hold neither.
    Result next(QByteArray &line);
    // Forgets every byte fed and not yet taken as a line; how many there were. What a client
    // sent before a TLS handshake must not be read as commands after it.
    qsizetype discardBuffered();

private:
    int m_maxLineBytes;
    QByteArray m_buffer;
    bool m_discarding = false;
};

} // namespace proxy

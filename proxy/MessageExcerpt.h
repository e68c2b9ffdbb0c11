#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace proxy {

// What a RETR or TOP reply sends of a message file, decided piece by piece as the file is
// read, so that the file is read once, front to back, and no further than the reply needs.
// A line ends only at CR LF; a lone CR or LF belongs to its line. The file holds the message
// dot-stuffed (as the remote server sent it): a line that begins with "." carries one dot
// that the client takes off again.
//
// TOP: the header lines, the empty line that ends them and the first `bodyLines` body
// lines; all of a file without an empty line.
//
// A client that splits lines at every LF (Python's poplib does, and drops a CR that begins
// a line) would take a "." after a lone LF, or after a lone CR there, for the end of the
// message, and what follows for the answer to its next command: a message could put
// replies into the user's mail client. The reply therefore adds a dot there too, as at a
// line start, and to a line's stuffing dot that a lone LF follows; a client that splits at
// CR LF alone sees that one dot more, in these rare cases only. The message's size stays its own (the dots added are not counted).
class MessageExcerpt {
public:
    // Every byte of the file: RETR, and the measuring of a message's size.
    static constexpr int WholeMessage = -1;

    // bodyLines: WholeMessage, or the body lines of TOP (0 or more).
    explicit MessageExcerpt(int bodyLines);

    // How many leading bytes of the next piece of the file the reply sends; fewer than the
    // piece holds once the excerpt is complete. `reply`, when given, gets those bytes
    // appended as the reply sends them (with the dots added for LF-splitting clients).
    qsizetype take(QByteArrayView piece, QByteArray *reply = nullptr);
    // Nothing more of the file belongs to the reply.
    bool complete() const { return m_complete; }
    // What follows the bytes taken: CR LF when their last line has none, then "." CR LF.
    QByteArray ending() const;
    // The size of the message in the bytes taken, as other POP3 servers report it: its line
    // ends included, the stuffed dots not (nor what ending() adds).
    qint64 unstuffedBytes() const;

private:
    void endLine();

    int m_bodyLinesLeft;
    bool m_wholeMessage;
    bool m_inBody = false;
    bool m_complete = false;
    // Whether a "." here would begin a line for a client that splits at every LF.
    bool dotBeginsLfLine() const;

    bool m_afterCr = false;
    bool m_afterLoneLf = false;
    bool m_heldDot = false; // a line's stuffing dot not sent yet: the next byte decides how
    int m_bytesSinceLf = 0; // since the last LF of any kind, counted up to 2
    qint64 m_lineBytes = 0; // of the line being read, a CR before its end included
    qint64 m_takenBytes = 0;
    qint64 m_stuffedDots = 0;
};

} // namespace proxy

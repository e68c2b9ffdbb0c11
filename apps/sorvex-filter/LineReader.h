#pragma once

#include <QByteArray>
#include <QIODevice>

namespace filtertool {

// Reads a device line by line with a bound on the memory one line may take: a longer line
// is cut to the bound and the rest of it is skipped, so a file without line breaks (or a
// binary file) never grows a buffer beyond it.
class LineReader {
public:
    LineReader(QIODevice &device, qint64 maxLineBytes);

    // The next line without its line end (LF or CR LF); false at the end of the device.
    bool next(QByteArray &line);

private:
    void skipRestOfLine();

    QIODevice &m_device;
    qint64 m_maxLineBytes;
};

} // namespace filtertool

#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable GoogleTest output for Qt strings and byte arrays (instead of byte dumps); line
// ends and other control bytes are shown escaped, so that a missing CR stands out.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"';
    for (char c : bytes) {
        switch (c) {
        case '\r': *out << "\\r"; break;
        case '\n': *out << "\\n"; break;
        case '\t': *out << "\\t"; break;
        case '"': *out << "\\\""; break;
        case '\\': *out << "\\\\"; break;
        default:
            if (uchar(c) < 0x20 || uchar(c) == 0x7f)
                *out << "\\x" << QByteArray(1, c).toHex().constData();
            else
                *out << c;
        }
    }
    *out << '"';
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    PrintTo(text.toUtf8(), out);
}

#include "platform/net/PeerText.h"

namespace net {

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

bool turnsDirection(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F
           || c == 0x061C;
}

bool isControl(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return turnsDirection(c.unicode());
    }
}

} // namespace

QString peerText(const QString &text, qsizetype maxChars)
{
    const bool cut = text.size() > maxChars;
    QString shown = cut ? text.first(maxChars) : text;
    // A surrogate pair cut in two would leave half a character.
    if (cut && !shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    for (QChar &c : shown) {
        if (isControl(c))
            c = QChar(ReplacementCharacter);
    }
    return cut ? shown + QStringLiteral("...") : shown;
}

QString peerText(QByteArrayView bytes, qsizetype maxChars)
{
    // Enough bytes for maxChars characters of up to four bytes, and a few more to tell a cut.
    return peerText(QString::fromUtf8(bytes.first(qMin(bytes.size(), 4 * maxChars + 4))), maxChars);
}

} // namespace net

/*
 * Converts list rows to text lines and back. Writing drops the id field and ends every line with
 * CR LF; reading drops a leading byte-order mark before splitting, and a line's name is its text
 * before the first comma.
 */
#include "desktop/ui/GridRows.h"

#include "platform/text/TextLines.h"

namespace desktop {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
constexpr QChar ByteOrderMark(0xFEFF);

} // namespace

QString gridRowLine(const QStringList &fieldTexts)
{
    // For fields {"7", "Ann", "x"} the line is "Ann, x"; a row with only the id gives an empty
    // line.
    return fieldTexts.mid(1).join(QStringLiteral(", "));
}

QString gridRowsText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + LineEnd;
    return text;
}

QByteArray gridRowsFile(const QStringList &lines)
{
    return gridRowsText(lines).toUtf8();
}

QStringList importLines(const QString &text)
{
    return text::lines(text.startsWith(ByteOrderMark) ? text.mid(1) : text);
}

QStringList importLines(const QByteArray &fileBytes)
{
    return importLines(QString::fromUtf8(fileBytes));
}

QString importedName(const QString &line)
{
    // "  Ann , x" gives "Ann"; a line without a comma gives the whole line, trimmed.
    return line.section(QLatin1Char(','), 0, 0).trimmed();
}

} // namespace desktop

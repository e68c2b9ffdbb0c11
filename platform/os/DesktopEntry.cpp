/*
 * Reads the "Desktop Entry" group of a desktop file and reduces its Exec line. parseDesktopEntry
 * walks the text line by line and hands the first value of each key to take. take undoes escapes
 * with unescaped, splits lists with listValue and reads flags with boolValue. isMailClient judges
 * the filled entry, and withoutFieldCodes and programName turn an Exec line into a command and its
 * program's base name. No function keeps state.
 */
#include "platform/os/DesktopEntry.h"

namespace os {

namespace {

const QLatin1String DesktopEntryGroup("[Desktop Entry]");

// Undoes the escapes of a string value; an unknown escape keeps its backslash.
QString unescaped(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's': text += u' '; break;
        case u'n': text += u'\n'; break;
        case u't': text += u'\t'; break;
        case u'r': text += u'\r'; break;
        case u'\\': text += u'\\'; break;
        // An unknown escape such as backslash-x keeps both characters.
        default: text += c; text += next; break;
        }
    }
    return text;
}

QStringList listValue(QStringView value)
{
    QStringList items;
    // Example: "Email; Office;;" gives ["Email", "Office"]: blanks around items go and empty items
    // are dropped.
    for (QStringView item : value.split(u';')) {
        item = item.trimmed();
        if (!item.isEmpty())
            items.append(item.toString());
    }
    return items;
}

bool boolValue(QStringView value)
{
    // Only "true", in any case, counts; "1", "yes" and everything else read as false.
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void take(DesktopEntry &entry, QStringView key, QStringView value)
{
    if (key == u"Type")
        entry.type = unescaped(value);
    else if (key == u"Name")
        entry.name = unescaped(value);
    else if (key == u"Exec")
        entry.exec = unescaped(value);
    else if (key == u"TryExec")
        entry.tryExec = unescaped(value);
    else if (key == u"Categories")
        entry.categories = listValue(value);
    else if (key == u"MimeType")
        entry.mimeTypes = listValue(value);
    else if (key == u"Hidden")
        entry.hidden = boolValue(value);
    else if (key == u"NoDisplay")
        entry.noDisplay = boolValue(value);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(QByteArrayView text)
{
    const QString content = QString::fromUtf8(text);
    DesktopEntry entry;
    bool inGroup = false;
    bool groupSeen = false;
    QStringList keysSeen;
    // Trimming also drops the "\r" of a CRLF line and any indentation.
    for (QStringView line : QStringView(content).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group headed exactly "[Desktop Entry]" is read. Any other header ends
            // it, a repeated one included, and because groupSeen stays true it never starts again.
            inGroup = line == DesktopEntryGroup && !groupSeen;
            groupSeen = groupSeen || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines outside the group are skipped, and so are lines with no key before "=" (no "=", or
        // "=" first).
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed().toString();
        // The first value of a key wins; a repeat is skipped before take, so it cannot overwrite
        // that value.
        if (keysSeen.contains(key))
            continue;
        keysSeen.append(key);
        take(entry, key, line.sliced(equals + 1).trimmed());
    }
    // A group whose Name is missing or empty gives none, just like a file without the group.
    if (!groupSeen || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

bool isMailClient(const DesktopEntry &entry)
{
    // Type must be exactly "Application"; a missing Type is empty and so refused.
    if (entry.type != QLatin1String("Application") || entry.hidden || entry.noDisplay)
        return false;
    return entry.categories.contains(QLatin1String("Email"))
        || entry.mimeTypes.contains(QLatin1String("x-scheme-handler/mailto"));
}

QString withoutFieldCodes(QStringView exec)
{
    QString command;
    command.reserve(exec.size());
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c != u'%' || i + 1 == exec.size()) {
            command += c;
            continue;
        }
        if (exec.at(++i) == u'%') {
            command += u'%';
            continue;
        }
        // i now points at the code's letter, so i - 2 is the character before the "%". The code
        // stands alone when blanks or the ends of the string surround it.
        const bool wordOfItsOwn = (i + 1 == exec.size() || isBlank(exec.at(i + 1)))
            && (i < 2 || isBlank(exec.at(i - 2)));
        // Example: "mail %U" has built "mail " when %U is reached; the blank is chopped and the
        // result is "mail". "mail --to=%u" keeps "mail --to=".
        if (wordOfItsOwn && !command.isEmpty() && isBlank(command.back()))
            command.chop(1);
    }
    return command.trimmed();
}

QString programName(QStringView command)
{
    command = command.trimmed();
    QString word;
    if (command.startsWith(u'"')) {
        for (qsizetype i = 1; i < command.size() && command.at(i) != u'"'; ++i) {
            // A backslash takes the next character literally, so \" does not end the word.
            if (command.at(i) == u'\\' && i + 1 < command.size())
                ++i;
            word += command.at(i);
        }
    } else {
        for (qsizetype i = 0; i < command.size() && !isBlank(command.at(i)); ++i)
            word += command.at(i);
    }
    // lastIndexOf gives -1 without a "/", so mid(0) keeps the whole word. "/usr/bin/mail -x" gives
    // "mail".
    return word.mid(word.lastIndexOf(u'/') + 1);
}

} // namespace os

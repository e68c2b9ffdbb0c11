#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Pure readers of desktop entries (the ".desktop" files by which Linux desktops list
// installed programs) and of their Exec command lines.
namespace os {

// What of a desktop entry's "Desktop Entry" group the mail-client list needs. String values
// have their escapes (\s \n \t \r \\) undone; lists are split at ";" with empty items left out.
struct DesktopEntry {
    QString type;
    QString name;
    QString exec;
    QString tryExec;
    QStringList categories;
    QStringList mimeTypes;
    bool hidden = false;
    bool noDisplay = false;
};

// The entry in the text of a desktop file (UTF-8). None unless the file has a
// "[Desktop Entry]" group with a Name. Keys are case-sensitive; a localised key ("Name[de]")
// is not its plain key; of a key given twice the first counts.
std::optional<DesktopEntry> parseDesktopEntry(QByteArrayView text);

// Whether the entry is an application shown to users that reads mail: Categories holds
// "Email" or MimeType holds "x-scheme-handler/mailto". Hidden and NoDisplay entries are not.
bool isMailClient(const DesktopEntry &entry);

// The command without its field codes: "%%" becomes "%", every other "%" and the letter
// after it go, and so does the blank before a code that stood as a word of its own.
// Trimmed.
QString withoutFieldCodes(QStringView exec);

// The base name of the command's first word (a word in double quotes may hold blanks and
// the escapes \" \` \$ \\). Empty for an empty command.
QString programName(QStringView command);

} // namespace os

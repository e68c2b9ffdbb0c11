/*
 * Reads, edits and writes INI text while keeping every line as read, so comments, blank lines and
 * layout survive a rewrite. load fills a list of sections, the first nameless for lines before any
 * header, with key and raw value split out of entry lines. Lookups match section and key names
 * regardless of case and take the first match. setValue edits a line in place or inserts one, and
 * save serialises the lines with the file's line ending through os::writeFileDurably.
 */
#include "platform/ini/IniFile.h"
#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

bool isQuoteChar(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isEnclosedInQuotes(const QString &text)
{
    // Both ends must be the same quote character: 'a' counts, while a lone quote or mismatched
    // ends do not.
    return text.size() >= 2 && isQuoteChar(text.front()) && text.back() == text.front();
}

bool isCommentLine(const QString &trimmedLine)
{
    return trimmedLine.startsWith(u';') || trimmedLine.startsWith(u'#');
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A value that reading would change (trim, unquote) goes out in quotes, so that it comes
// back as it was given; a line break would end the line early, so it becomes a blank.
QString encodeValue(const QString &value)
{
    QString oneLine = value;
    // The pair is replaced first so "a\r\nb" becomes "a b" with one blank rather than two.
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    oneLine.replace(u'\r', u' ');
    oneLine.replace(u'\n', u' ');
    // A value with a leading blank, such as " x", or one already in quotes, such as 'q', is
    // wrapped in double quotes, so cleanValue strips only that outer pair and returns it as given.
    if (oneLine != oneLine.trimmed() || isEnclosedInQuotes(oneLine))
        return u'"' + oneLine + u'"';
    return oneLine;
}

void checkNames(const QString &section, const QString &key)
{
    // Each rejected key would read back differently: parse splits at the first '=', trims the key,
    // and takes a line starting with '[' as a header and one starting with ';' or '#' as a
    // comment.
    if (key.isEmpty() || key != key.trimmed() || key.contains(u'=') || hasLineBreak(key)
        || key.startsWith(u'[') || isCommentLine(key))
        throw std::invalid_argument("INI key cannot be written: \"" + key.toStdString() + '"');
    // A ']' would end the section name early when read back, and parse trims surrounding blanks
    // away.
    if (section != section.trimmed() || section.contains(u']') || hasLineBreak(section))
        throw std::invalid_argument("INI section cannot be written: \"" + section.toStdString() + '"');
}

std::optional<bool> parseBool(const QString &text)
{
    // Case-insensitive, so "TRUE" and "Yes" are true; anything else, such as "2" or an empty
    // string, gives no value and thus the caller's default.
    for (const auto *word : {"1", "true", "yes"}) {
        if (sameName(text, QLatin1String(word)))
            return true;
    }
    for (const auto *word : {"0", "false", "no"}) {
        if (sameName(text, QLatin1String(word)))
            return false;
    }
    return std::nullopt;
}

} // namespace

IniFile::IniFile(const QString &path, qint64 maxBytes)
{
    load(path, maxBytes);
}

bool IniFile::load(const QString &path, qint64 maxBytes)
{
    m_path = path;
    // Resets before reading, so a missing or unreadable file leaves an empty document still bound
    // to path that save can write there.
    m_sections = {Section{}};
    m_crlfLineEnds = false;
    const os::WholeFile file = os::readWholeFile(path, maxBytes);
    switch (file.status) {
    case os::WholeFile::Status::Read:
        parse(file.bytes);
        return true;
    // Missing and unreadable files report false; a too large file or a symbolic link falls through
    // to the throw below.
    case os::WholeFile::Status::Missing:
    case os::WholeFile::Status::Unreadable:
        return false;
    case os::WholeFile::Status::TooLarge:
    case os::WholeFile::Status::SymbolicLink:
        break;
    }
    throw std::runtime_error(file.error(path).toStdString());
}

void IniFile::parse(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes); // drops a leading byte order mark
    const qsizetype firstLineFeed = text.indexOf(u'\n');
    // The first line decides the style for the whole file: "a\r\nb\n" is saved back with CRLF
    // everywhere. A line feed at position 0 has no character before it and means LF.
    m_crlfLineEnds = firstLineFeed > 0 && text.at(firstLineFeed - 1) == u'\r';

    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line, or an empty file
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            // A found ']' makes a header, and text after it is ignored, so "[Config] ; note" names
            // "Config". A '[' line without ']' stays a plain line of the current section.
            if (close > 0)
                m_sections.append(Section{trimmed.mid(1, close - 1).trimmed(), line, {}});
            else
                m_sections.last().lines.append(Line{line, {}, {}, false});
            continue;
        }
        Line entry{line, {}, {}, false};
        const qsizetype equals = line.indexOf(u'=');
        // The key is the trimmed text before the first '='; the value stays raw and is cleaned
        // only when read. "=x" has an empty key and stays a plain line.
        if (equals >= 0 && !isCommentLine(trimmed)) {
            entry.key = line.left(equals).trimmed();
            entry.value = line.mid(equals + 1);
            entry.isEntry = !entry.key.isEmpty();
        }
        m_sections.last().lines.append(entry);
    }
}

QByteArray IniFile::serialise() const
{
    const QString lineEnd = m_crlfLineEnds ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Section &section : m_sections) {
        // The nameless first section has no header, so its lines come out first; every line, the
        // last included, gets a line end.
        if (!section.header.isEmpty())
            text += section.header + lineEnd;
        for (const Line &line : section.lines)
            text += line.text + lineEnd;
    }
    return text.toUtf8();
}

void IniFile::save() const
{
    QString reason = QStringLiteral("no file name");
    if (m_path.isEmpty() || !os::writeFileDurably(m_path, serialise(), &reason)) {
        throw std::runtime_error(QStringLiteral("Cannot write the INI file \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(m_path), reason)
                                     .toStdString());
    }
}

void IniFile::saveAs(const QString &path)
{
    m_path = path;
    save();
}

bool IniFile::exists() const
{
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

QString IniFile::cleanValue(const QString &raw)
{
    QString value = raw.trimmed();
    if (isEnclosedInQuotes(value))
        value = value.mid(1, value.size() - 2);
    // When the last kept character would be a high surrogate, the value is cut one shorter, to
    // MaxValueChars - 1 characters.
    if (value.size() > MaxValueChars) {
        // never keep half of a surrogate pair
        const bool splitsPair = value.at(MaxValueChars - 1).isHighSurrogate();
        value.truncate(splitsPair ? MaxValueChars - 1 : MaxValueChars);
    }
    return value;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Line *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    for (const Line &line : found->lines) {
        if (line.isEntry && sameName(line.key, key))
            return &line;
    }
    return nullptr;
}

IniFile::Line *IniFile::findEntry(const QString &section, const QString &key)
{
    return const_cast<Line *>(std::as_const(*this).findEntry(section, key));
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *entry = findEntry(section, key);
    // The default applies only when the key is absent; "Key=" gives an empty string.
    return entry ? cleanValue(entry->value) : defaultValue;
}

int IniFile::intValue(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int number = value(section, key).toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool defaultValue) const
{
    return parseBool(value(section, key)).value_or(defaultValue);
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    checkNames(section, key);
    const QString written = encodeValue(value);
    if (Line *entry = findEntry(section, key)) {
        // keep the key's spelling and the blanks around "=" as read
        qsizetype valueStart = entry->text.indexOf(u'=') + 1;
        while (valueStart < entry->text.size() && entry->text.at(valueStart).isSpace())
            ++valueStart;
        entry->text = entry->text.left(valueStart) + written;
        entry->value = written;
        return;
    }
    // Keeps a nameless first section in place, so a new named section never lands at index 0,
    // which sections() skips.
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    Section *target = findSection(section);
    if (!target) {
        m_sections.append(Section{section, u'[' + section + u']', {}});
        target = &m_sections.last();
    }
    qsizetype at = target->lines.size();
    while (at > 0 && target->lines.at(at - 1).text.trimmed().isEmpty())
        --at; // before the blank lines that separate it from the next section
    target->lines.insert(at, Line{key + u'=' + written, key, written, true});
}

void IniFile::setValue(const QString &section, const QString &key, int value)
{
    setValue(section, key, QString::number(value));
}

void IniFile::setValue(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    if (Section *found = findSection(section)) {
        // Drops every entry of that key, but only in the first section of that name.
        found->lines.removeIf(
            [&key](const Line &line) { return line.isEntry && sameName(line.key, key); });
    }
}

void IniFile::removeSection(const QString &section)
{
    // Walks backwards so removeAt does not shift sections still to be visited; every later section
    // of that name is removed whole.
    for (qsizetype i = m_sections.size() - 1; i >= 0; --i) {
        if (!sameName(m_sections.at(i).name, section))
            continue;
        if (i == 0) // the lines before any header: keep their comments
            m_sections[0].lines.removeIf([](const Line &line) { return line.isEntry; });
        else
            m_sections.removeAt(i);
    }
}

QStringList IniFile::sections() const
{
    QStringList names;
    QSet<QString> seen;
    // Starts at 1 to skip the nameless section; names are deduplicated by case folding, keeping
    // the first spelling met.
    for (qsizetype i = 1; i < m_sections.size(); ++i) {
        const QString &name = m_sections.at(i).name;
        if (!seen.contains(name.toCaseFolded())) {
            seen.insert(name.toCaseFolded());
            names.append(name);
        }
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    QSet<QString> seen;
    // Only the first section of that name is listed, each key once in its first spelling.
    if (const Section *found = findSection(section)) {
        for (const Line &line : found->lines) {
            if (line.isEntry && !seen.contains(line.key.toCaseFolded())) {
                seen.insert(line.key.toCaseFolded());
                names.append(line.key);
            }
        }
    }
    return names;
}

#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// An INI file read and written with the rules the system's INI files follow:
// - section and key names match without regard to letter case;
// - a value is the text after the first "=", without surrounding blanks, and a pair of
//   quotation marks (single or double) enclosing the whole value is removed;
// - a value is cut after 2047 characters;
// - lines that are not "[section]" or "key=value" are kept but otherwise ignored; so are
//   lines starting with ";" or "#", and a line starting with "[" that has no "]";
// - when a section or a key appears twice, the first one counts and the later one is kept
//   on writing but never read.
// Files are UTF-8 (a byte order mark is skipped) with CR LF or LF line ends. Writing keeps
// the order, the comments, the letter case and the line ends of what was read, changes
// values in place and appends new keys to the end of their section, new sections to the
// end of the file. A value that would not read back the same (surrounding blanks, enclosing
// quotes) is written in double quotes; line breaks inside a value are written as blanks.
class IniFile {
public:
    static constexpr qsizetype MaxValueChars = 2047;
    // A settings file holds a few dozen short lines; one of a MiB is damaged or not ours,
    // and reading it whole would cost many times its size in memory at every start.
    static constexpr qint64 MaxFileBytes = qint64(1) * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(const QString &path, qint64 maxBytes = MaxFileBytes);

    // Reads path; a missing or unreadable file gives an empty file (no error), as a
    // missing INI file means "all defaults". Returns whether the file existed and was read.
    // Throws std::runtime_error naming the file for one larger than maxBytes and for a
    // symbolic link at path (a data file is never read through one), which are not read.
    bool load(const QString &path, qint64 maxBytes = MaxFileBytes);
    // Writes atomically to the path of load() or the constructor. Throws std::runtime_error
    // with the file name when the file cannot be written.
    void save() const;
    void saveAs(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;

    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int intValue(const QString &section, const QString &key, int defaultValue) const;
    bool boolValue(const QString &section, const QString &key, bool defaultValue) const;
    bool contains(const QString &section, const QString &key) const;

    // Throws std::invalid_argument for names that could not be read back: a key that is
    // empty, has surrounding blanks, holds "=" or a line break or starts with "[", ";" or
    // "#"; a section name that has surrounding blanks or holds "]" or a line break.
    void setValue(const QString &section, const QString &key, const QString &value);
    void setValue(const QString &section, const QString &key, int value);
    void setValue(const QString &section, const QString &key, bool value);
    // Removes every entry of the key in the section that counts.
    void removeKey(const QString &section, const QString &key);
    // Removes every section of that name, so that no later duplicate comes to light.
    void removeSection(const QString &section);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    struct Line {
        QString text;     // the line as it is written back (as read, or rebuilt by setValue)
        QString key;      // set for key=value lines
        QString value;    // the value as read, before trimming, for key=value lines
        bool isEntry = false;
    };
    struct Section {
        QString name;
        QString header;   // the "[name]" line as read; empty for the lines before any header
        QList<Line> lines;
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    Line *findEntry(const QString &section, const QString &key);
    const Line *findEntry(const QString &section, const QString &key) const;
    void parse(const QByteArray &bytes);
    QByteArray serialise() const;
    static QString cleanValue(const QString &raw);

    QString m_path;
    QList<Section> m_sections; // the first section has an empty name: lines before any header
    bool m_crlfLineEnds = false; // the file read had CR LF line ends
};

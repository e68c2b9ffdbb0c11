#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// An INI file read and written with the rules the system's INI files follow:
// - section and key names match without regard to letter case;
// - a value is the text after the first "=", without surrounding blanks, and a pair of
//   quotation marks (single or double) enclosing the whole value is removed;
// - a value is cut after 2047 characters;
// - lines that are not "[section]" or "key=value" are kept but otherwise ignored.
// Files are UTF-8. Writing keeps the order, the comments and the letter case of what was
// read, changes values in place and appends new keys to their section.
class IniFile {
public:
    static constexpr qsizetype MaxValueChars = 2047;

    IniFile() = default;
    explicit IniFile(const QString &path);

    // Reads path; a missing or unreadable file gives an empty file (no error), as a
    // missing INI file means "all defaults". Returns whether the file existed and was read.
    bool load(const QString &path);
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

    void setValue(const QString &section, const QString &key, const QString &value);
    void setValue(const QString &section, const QString &key, int value);
    void setValue(const QString &section, const QString &key, bool value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    struct Line {
        QString text;     // the raw line for comments and blank lines
        QString key;      // set for key=value lines
        QString value;    // the value as read, before trimming, for key=value lines
        bool isEntry = false;
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static QString cleanValue(const QString &raw);

    QString m_path;
    QList<Section> m_sections; // the first section has an empty name: lines before any header
};

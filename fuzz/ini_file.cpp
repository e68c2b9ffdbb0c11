// INI and language files as every program reads them: any bytes load, values keep their
// documented bounds, and a file written back reads back the same values.
#include "fuzz/FuzzInput.h"
#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const QString path = fuzzing::writeScratchFile(QStringLiteral("fuzz.ini"), input.rest());

    IniFile ini;
    ini.load(path);
    struct Entry {
        QString section, key, value;
    };
    QList<Entry> entries;
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            const QString value = ini.value(section, key);
            fuzzing::check(value.size() <= IniFile::MaxValueChars, "a value beyond its length");
            (void)ini.intValue(section, key, 7);
            (void)ini.boolValue(section, key, true);
            entries.append({section, key, value});
        }
    }

    // A change in place, then the whole file written and read again.
    if (!entries.isEmpty()) {
        Entry &changed = entries[qsizetype(choice) % entries.size()];
        changed.value = QStringLiteral(" \"quoted\" = value ");
        try {
            ini.setValue(changed.section, changed.key, changed.value);
        } catch (const std::invalid_argument &) {
            return 0; // a name read from the file that cannot be written back
        }
    }
    const QString copy = fuzzing::scratchPath(QStringLiteral("fuzz-copy.ini"));
    ini.saveAs(copy);
    IniFile reread(copy);
    for (const Entry &entry : entries)
        fuzzing::check(reread.value(entry.section, entry.key) == entry.value, "a value changed on its way through a file");
    return 0;
}

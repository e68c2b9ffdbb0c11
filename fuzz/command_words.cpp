// The mail-client command line split into words without a shell: any text gives words or an
// error, and a word never comes from nowhere.
#include "fuzz/FuzzInput.h"
#include "platform/os/CommandWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const QString value = QString::fromUtf8(input.takeLine());
    const QString command = QString::fromUtf8(input.rest());
    const os::CommandWords split
        = os::splitCommandWords(command, [&value](const QString &name) {
              return name == QLatin1String("HOME") ? value : QString();
          });
    for (const QString &word : split.words)
        fuzzing::check(word.size() <= split.expanded.size(), "a word longer than the expanded command");
    return 0;
}

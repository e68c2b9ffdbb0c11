// Desktop entries of installed programs and their Exec lines, read when the mail-client
// list is made.
#include "fuzz/FuzzInput.h"
#include "platform/os/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const QByteArrayView text = input.rest();
    if (const auto entry = os::parseDesktopEntry(text)) {
        fuzzing::check(!entry->name.isEmpty(), "an entry without a name");
        (void)os::isMailClient(*entry);
        const QString command = os::withoutFieldCodes(entry->exec);
        (void)os::programName(command);
    }
    const QString line = QString::fromUtf8(fuzzing::prefix(text, 1024));
    (void)os::programName(os::withoutFieldCodes(line));
    return 0;
}

// The mailbox's size cache, which two programs may write at once or a crash may cut: any
// text reads into entries, and an entry written back reads the same.
#include "fuzz/FuzzInput.h"
#include "proxy/MailBoxSizes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const proxy::MessageSizes sizes = proxy::MailBoxSizes::parse(input.rest());
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        const QByteArray line = proxy::MailBoxSizes::line(it.key(), it.value());
        const proxy::MessageSizes again = proxy::MailBoxSizes::parse(line);
        fuzzing::check(again.size() == 1 && again.value(it.key()) == it.value(),
                       "an entry written back reads differently");
    }
    return 0;
}

/*
 * Adds the group and others bits to the process's umask, keeping the user's.
 */
#include "platform/os/PrivateFiles.h"

#include <sys/stat.h>

namespace os {

void makeNewFilesPrivate()
{
    const mode_t current = ::umask(0);
    ::umask(current | S_IRWXG | S_IRWXO);
}

} // namespace os

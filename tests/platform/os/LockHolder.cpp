// Takes the named lock given on the command line, says "locked" on stdout and holds the lock
// until its standard input ends or it is killed. Started by the named-lock tests as the
// other process.
#include "platform/os/NamedLock.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: os_lock_holder LOCKFILE\n");
        return 2;
    }
    os::NamedLock lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock(10000))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

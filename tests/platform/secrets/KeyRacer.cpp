// Protects a password with the key file named on the command line and prints the result.
// Started many times at once by the key file tests, all racing to create the same key.
#include "platform/secrets/Secrets.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: secrets_key_racer KEYFILE PASSWORD\n");
        return 2;
    }
    try {
        secrets::setKeyFile(QString::fromLocal8Bit(argv[1]));
        std::printf("%s\n", secrets::protect(QString::fromLocal8Bit(argv[2])).toUtf8().constData());
        return 0;
    } catch (const secrets::SecretError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

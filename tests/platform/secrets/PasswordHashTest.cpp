/*
 * Checks password hashing: hashPassword gives an Argon2id text with its own salt, and
 * verifyPassword accepts only the exact password. Texts that are not such hashes are rejected,
 * including an Argon2i text and a protected secret.
 */
#include "platform/secrets/Secrets.h"

#include <gtest/gtest.h>

namespace {

// A hash checks the password it was made of and nothing else, needs no key file, and shows
// nothing of the password.
TEST(PasswordHash, ChecksOnlyThePasswordItWasMadeOf)
{
    const QString password = QStringLiteral("Grüße 123");
    const QString hash = secrets::hashPassword(password);
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(secrets::isPasswordHash(hash));
    EXPECT_FALSE(hash.contains(QLatin1String("Grüße")));
    EXPECT_NE(secrets::hashPassword(password), hash) << "each hash has its own salt";

    struct Case {
        const char *name;
        QString typed;
        bool accepted;
    };
    // A change in letter case, one character more or less, and an empty entry must all be refused.
    const Case cases[] = {
        {"the password", password, true},
        {"other letter case", QStringLiteral("grüße 123"), false},
        {"one character short", QStringLiteral("Grüße 12"), false},
        {"one character more", QStringLiteral("Grüße 1234"), false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(secrets::verifyPassword(hash, c.typed), c.accepted);
    }
}

TEST(PasswordHash, TextsThatAreNoHashAcceptNothing)
{
    for (const QString &stored : {QString(), QStringLiteral("secret"), QStringLiteral("$argon2i$v=19$x"),
                                  secrets::ProtectedPrefix + QStringLiteral("AAAA")}) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_FALSE(secrets::isPasswordHash(stored));
        // A non-hash verifies nothing, not even the stored text itself or an empty entry.
        EXPECT_FALSE(secrets::verifyPassword(stored, stored));
        EXPECT_FALSE(secrets::verifyPassword(stored, QString()));
    }
}

} // namespace

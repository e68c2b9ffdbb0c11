/*
 * Checks the stored-password helpers against fixed stored forms. ScramblePassword is tried in both
 * modes, and a scramble-then-unscramble round trip is also read back through legacyPassword.
 * legacyPassword is checked on each stored form, and the identity-password hash is checked on its
 * cut-off length and its empty case. Every table is run in a loop under SCOPED_TRACE with the
 * row's name, so a failure names its row. Expected scrambled forms are built with xored, so each
 * row reads as a marker followed by the characters XORed with the key byte.
 */
#include "desktop/mail/StoredPasswords.h"

#include <gtest/gtest.h>

namespace {

using desktop::ScrambleMode;
using desktop::ScramblePassword;

// A value is scrambled only when it starts with this marker. Scramble puts Scrambled in its place,
// and Unscramble takes a value only when it starts with Scrambled, dropping that marker.
const QString Clear(desktop::ClearMarker);
const QString Scrambled(desktop::ScrambledMarker);

// The key "ann" sums to 97 + 110 + 110 = 317, so its key byte is 61, the character "=".
const QString Ann = QStringLiteral("ann");

// XORs each UTF-16 code unit with key, so a character outside the BMP is changed as two units.
// With a key byte below 256, only the low byte of a unit changes; for example 'a' (97) ^ 61 gives
// 92.
QString xored(const QString &text, char16_t key)
{
    QString result;
    for (QChar c : text)
        result += QChar(char16_t(c.unicode() ^ key));
    return result;
}

TEST(ScramblePassword, KeepsTheFormsEarlierVersionsWrote)
{
    struct Case {
        const char *name;
        QString value;
        QString key;
        ScrambleMode mode;
        QString expected;
    };
    const Case cases[] = {
        {"empty stays empty", QString(), Ann, ScrambleMode::Scramble, QString()},
        {"empty unscrambles to empty", QString(), Ann, ScrambleMode::Unscramble, QString()},
        {"blanks stay as they are", QStringLiteral("   "), Ann, ScrambleMode::Scramble, QStringLiteral("   ")},
        {"blanks after a marker are no blank value", Clear + QStringLiteral("  "), Ann, ScrambleMode::Scramble,
         Scrambled + xored(QStringLiteral("  "), 61)},
        {"scrambling needs the 0x03 marker", QStringLiteral("secret"), Ann, ScrambleMode::Scramble,
         QStringLiteral("secret")},
        {"a clear text unscrambles to itself", QStringLiteral("secret"), Ann, ScrambleMode::Unscramble,
         QStringLiteral("secret")},
        {"unscrambling needs the 0x04 marker", Clear + QStringLiteral("secret"), Ann, ScrambleMode::Unscramble,
         Clear + QStringLiteral("secret")},
        {"marker replaced, every other character XORed with the key byte", Clear + QStringLiteral("abc"), Ann,
         ScrambleMode::Scramble, Scrambled + xored(QStringLiteral("abc"), 61)},
        {"unscrambling drops the marker", Scrambled + xored(QStringLiteral("abc"), 61), Ann,
         ScrambleMode::Unscramble, QStringLiteral("abc")},
        {"a character equal to the key byte stays", Clear + QStringLiteral("a=b"), Ann, ScrambleMode::Scramble,
         Scrambled + QChar(char16_t('a' ^ 61)) + QLatin1Char('=') + QChar(char16_t('b' ^ 61))},
        {"the marker alone is the empty password", Scrambled, Ann, ScrambleMode::Unscramble, QString()},
        {"an empty key is the key byte 0: nothing changes but the marker", Clear + QStringLiteral("abc"), QString(),
         ScrambleMode::Scramble, Scrambled + QStringLiteral("abc")},
        {"the key sums modulo 256", Clear + QStringLiteral("a"), QStringLiteral("\u00ff\u0002"),
         ScrambleMode::Scramble, Scrambled + QChar(char16_t('a' ^ 1))},
        {"a character beyond Latin-1 changes in its low byte only", Clear + QStringLiteral("\u0416"), Ann,
         ScrambleMode::Scramble, Scrambled + QChar(char16_t(0x0416 ^ 61))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScramblePassword(c.value, c.key, c.mode), c.expected);
    }
}

// For every key, including the empty one with key byte 0, and every password, including "====="
// whose characters equal the key byte of "ann", both ScramblePassword and legacyPassword must
// return the password unchanged.
TEST(ScramblePassword, UnscramblingGivesBackEveryPasswordWithoutNul)
{
    const QString passwords[] = {
        QStringLiteral("p"),   QStringLiteral("=====") /* all equal to the key byte of "ann" */,
        QStringLiteral("Grüße, Привет 😀"), QString(QChar(0x7f)) + QChar(0xff) + QChar(0x01),
    };
    for (const QString &key : {Ann, QStringLiteral("x"), QStringLiteral("Пётр"), QString()}) {
        for (const QString &password : passwords) {
            SCOPED_TRACE((key + QLatin1Char('/') + password).toStdString());
            const QString stored = ScramblePassword(Clear + password, key, ScrambleMode::Scramble);
            EXPECT_TRUE(stored.startsWith(Scrambled));
            // The size is counted in UTF-16 units, so the emoji counts as two, and the marker swap
            // adds exactly one unit.
            EXPECT_EQ(stored.size(), password.size() + 1);
            EXPECT_EQ(ScramblePassword(stored, key, ScrambleMode::Unscramble), password);
            EXPECT_EQ(desktop::legacyPassword(stored, key), password);
        }
    }
}

TEST(LegacyPassword, ReadsEveryOldForm)
{
    struct Case {
        const char *name;
        QString stored;
        QString expected;
    };
    const Case cases[] = {
        {"clear text", QStringLiteral("secret"), QStringLiteral("secret")},
        {"marked clear text", Clear + QStringLiteral("secret"), QStringLiteral("secret")},
        {"scrambled", Scrambled + xored(QStringLiteral("secret"), 61), QStringLiteral("secret")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop::legacyPassword(c.stored, Ann), c.expected);
    }
}

// As the cases show, only the first 19 characters count: the 20 characters typed and their first
// 19 are both accepted, while 18 characters are rejected.
TEST(IdentityPassword, HashedCutAndChecked)
{
    const QString nineteen = QStringLiteral("abcdefghijklmnopqrs");
    const QString stored = desktop::storedIdentityPassword(nineteen + QStringLiteral("t"));
    EXPECT_FALSE(stored.contains(nineteen));
    EXPECT_TRUE(desktop::isIdentityPasswordSafe(stored));
    struct Case {
        const char *name;
        QString typed;
        bool accepted;
    };
    const Case cases[] = {
        {"the 19 characters kept", nineteen, true},
        {"the 20 characters typed when it was set", nineteen + QStringLiteral("t"), true},
        {"18 characters", nineteen.left(18), false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop::checkStoredIdentityPassword(stored, c.typed), c.accepted);
    }

    // An empty stored value means no password is set, and only an empty typed text matches it.
    EXPECT_EQ(desktop::storedIdentityPassword(QString()), QString()) << "no password stays no password";
    EXPECT_TRUE(desktop::checkStoredIdentityPassword(QString(), QString()));
    EXPECT_FALSE(desktop::checkStoredIdentityPassword(QString(), QStringLiteral("x")));
    // A stored text that is not a hash is neither seen as safe nor accepted, even when the typed
    // text equals it.
    EXPECT_FALSE(desktop::isIdentityPasswordSafe(QStringLiteral("secret")));
    EXPECT_FALSE(desktop::checkStoredIdentityPassword(QStringLiteral("secret"), QStringLiteral("secret")))
        << "a clear text is never taken as the hash";
}

} // namespace

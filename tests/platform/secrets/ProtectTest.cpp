/*
 * Tests the function pair that turns a password into a stored, prefixed form and back, using a key
 * file that KeyFileFixture points at afresh for each test. The checks cover several kinds of
 * password text, the empty password, texts that only resemble the stored form, damaged stored
 * texts, and opening with the wrong key. Every error case goes through secretErrorOf, which fails
 * the test unless a SecretError is thrown, and then checks that the message leaves out the
 * password.
 */
#include "SecretsTestSupport.h"

#include <ostream>

namespace secrets::testing {
namespace {

using ProtectTest = KeyFileFixture;

struct RoundTripCase {
    const char *name;
    QString plain;
};

// GoogleTest calls this overload to print a parameter in failure output and test listings, so a
// case shows as its name rather than a dump of its bytes.
void PrintTo(const RoundTripCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each value passed to INSTANTIATE_TEST_SUITE_P below runs this suite once, on a fixture with a
// fresh key file.
class ProtectRoundTripTest : public KeyFileFixture, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ProtectRoundTripTest, StoredFormHidesAndReturnsThePassword)
{
    const QString &plain = GetParam().plain;
    // protect must mark its output so isProtected recognises it, keep the password text out of it,
    // and let unprotect recover the text exactly.
    const QString stored = protect(plain);

    EXPECT_TRUE(isProtected(stored));
    EXPECT_TRUE(stored.startsWith(ProtectedPrefix));
    // A very short password turns up in any base64 text by chance.
    if (plain.size() >= 6) {
        EXPECT_FALSE(stored.contains(plain));
    }
    EXPECT_EQ(unprotect(stored), plain);
}

// The last lambda turns each case's name into the test's name, so these names must stay letters
// and digits only, as GoogleTest requires. "LooksProtectedItself" begins with the prefix, so
// protect must not pass such text through as if it were already stored.
INSTANTIATE_TEST_SUITE_P(Passwords, ProtectRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Ascii", QStringLiteral("secret")},
        RoundTripCase{"Unicode", QStringLiteral("пароль Äß€ \U0001F511")},
        RoundTripCase{"InnerAndOuterBlanks", QStringLiteral("  two words  ")},
        RoundTripCase{"SingleCharacter", QStringLiteral("x")},
        RoundTripCase{"Long", QString(1000, QLatin1Char('k'))},
        RoundTripCase{"LooksProtectedItself", ProtectedPrefix + QStringLiteral("AAAA")}),
    [](const auto &info) { return std::string(info.param.name); });

// The empty password maps to the empty text in both directions instead of being wrapped in the
// prefix.
TEST_F(ProtectTest, EmptyPasswordStaysEmpty)
{
    EXPECT_EQ(protect(QString()), QString());
    EXPECT_EQ(unprotect(QString()), QString());
}

// The stored form must differ between calls on the same text, yet both forms must still open to
// that text.
TEST_F(ProtectTest, TwoProtectionsOfOnePasswordDiffer)
{
    const QString first = protect(QStringLiteral("secret"));
    const QString second = protect(QStringLiteral("secret"));

    EXPECT_NE(first, second);
    EXPECT_EQ(unprotect(first), QStringLiteral("secret"));
    EXPECT_EQ(unprotect(second), QStringLiteral("secret"));
}

// Each text differs from the stored form by a single detail, such as a digit, letter case, a
// leading blank or a missing part after the last colon. isProtected must reject all of them, and
// unprotect must return them unchanged instead of throwing.
TEST_F(ProtectTest, TextsNotInTheProtectedFormAreThePasswordItself)
{
    const QString plainTexts[] = {
        QStringLiteral("secret"),
        QStringLiteral("sorvex-protected:0:AAAA"),
        QStringLiteral("SORVEX-PROTECTED:1:AAAA"),
        QStringLiteral(" sorvex-protected:1:AAAA"),
        QStringLiteral("sorvex-protected:1"),
    };
    for (const QString &text : plainTexts) {
        // Names the failing text in the report, because the loop checks several texts in one test.
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(isProtected(text));
        EXPECT_EQ(unprotect(text), text);
    }
}

// Damages a protected text in one way.
struct DamageCase {
    const char *name;
    QString (*damage)(const QString &stored);
};

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

// Always changes the character at position: an 'A' becomes 'B' and anything else becomes 'A'.
// position must lie inside stored.
QString flipCharacter(const QString &stored, qsizetype position)
{
    QString damaged = stored;
    damaged[position] = damaged[position] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    return damaged;
}

// One fixed password, so that every error message can be searched for its text.
const QString thePassword = QStringLiteral("Tr0ub4dor&3");

class DamagedTextTest : public KeyFileFixture, public ::testing::WithParamInterface<DamageCase> {};

// Each damage must make unprotect throw a SecretError with a non-empty message that never contains
// the password.
TEST_P(DamagedTextTest, ThrowsWithoutShowingThePassword)
{
    const QString damaged = GetParam().damage(protect(thePassword));

    const std::string message = secretErrorOf([&] { unprotect(damaged); });

    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find(thePassword.toStdString()), std::string::npos) << message;
}

// The damage cases change a character just after the prefix, change one 8 characters from the end,
// drop 4 characters, replace the last 4 characters with 8, put text that is not base64 after the
// prefix, leave too few bytes after it, leave the prefix alone, or append a non-Latin letter.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedTextTest,
    ::testing::Values(
        DamageCase{"NonceChanged", [](const QString &s) { return flipCharacter(s, ProtectedPrefix.size() + 2); }},
        DamageCase{"CiphertextChanged", [](const QString &s) { return flipCharacter(s, s.size() - 8); }},
        DamageCase{"CutShort", [](const QString &s) { return s.chopped(4); }},
        DamageCase{"BytesAppended", [](const QString &s) { return s.chopped(4) + QStringLiteral("AAAAAAAA"); }},
        DamageCase{"NotBase64", [](const QString &) { return ProtectedPrefix + QStringLiteral("!!not base64!!"); }},
        DamageCase{"ShorterThanNonceAndTag", [](const QString &) { return ProtectedPrefix + QStringLiteral("AAAA"); }},
        DamageCase{"PrefixAlone", [](const QString &) { return ProtectedPrefix; }},
        DamageCase{"NonLatinAfterPrefix", [](const QString &s) { return s + QStringLiteral("Ж"); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A stored text made under one key must fail under another. The error must name the other key
// file's path, and the first key must still open the text afterwards.
TEST_F(ProtectTest, AnotherKeyCannotOpenItNorLeaksIt)
{
    const QString stored = protect(thePassword);
    // Switches to a key file in a different folder of the same temporary directory, so unprotect
    // now reads a different key.
    setKeyFile(keyPath(QStringLiteral("other/secret.key")));

    const std::string message = secretErrorOf([&] { unprotect(stored); });

    EXPECT_NE(message.find(keyPath(QStringLiteral("other/secret.key")).toStdString()), std::string::npos) << message;
    EXPECT_EQ(message.find(thePassword.toStdString()), std::string::npos) << message;
    // Switching back to the fixture's path shows the failed attempt did not damage the stored text
    // or the first key.
    setKeyFile(keyPath());
    EXPECT_EQ(unprotect(stored), thePassword);
}

} // namespace
} // namespace secrets::testing

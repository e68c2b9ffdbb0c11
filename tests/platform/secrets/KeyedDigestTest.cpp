/*
 * Tests keyedDigest and verifyKeyedDigest, which take their key file path on each call. The first
 * digest creates an owner-only 32-byte key without making the password key. The same text gives
 * the same 64-character hex digest, and verification accepts only that digest under that key.
 */
#include "SecretsTestSupport.h"

#include <functional>

namespace secrets::testing {
namespace {

class KeyedDigestTest : public KeyFileFixture {
protected:
    QString digestKey() const { return keyPath(QStringLiteral("data/marker.key")); }
};

TEST_F(KeyedDigestTest, FirstDigestMakesAnOwnerOnlyKeyOfItsOwn)
{
    const QByteArray digest = keyedDigest(digestKey(), "<id@example.org>");
    EXPECT_EQ(digest.size(), 64);
    const QFileInfo key(digestKey());
    ASSERT_TRUE(key.isFile());
    EXPECT_EQ(key.size(), 32);
    // Only the owner's and the current user's read and write bits may be set.
    EXPECT_EQ(key.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                    | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(keyPath())) << "the password key is not made for a digest";
    EXPECT_EQ(keyedDigest(digestKey(), "<id@example.org>"), digest) << "the key is kept";
}

struct VerifyCase {
    const char *name;
    QByteArray text;
    std::function<QByteArray(const QByteArray &digest)> digestGiven;
    bool genuine;
};

void PrintTo(const VerifyCase &c, std::ostream *out)
{
    *out << c.name;
}

// Hex is accepted in either letter case, and any other change fails. OneDigitChanged writes 0 over
// the first character, or 1 when it already is 0, so the digest always differs.
const VerifyCase verifyCases[] = {
    {"Genuine", "<id@example.org>", [](const QByteArray &d) { return d; }, true},
    {"UpperCaseHex", "<id@example.org>", [](const QByteArray &d) { return d.toUpper(); }, true},
    {"OtherText", "<other@example.org>", [](const QByteArray &d) { return d; }, false},
    {"OneDigitChanged", "<id@example.org>",
     [](const QByteArray &d) { return QByteArray(d).replace(0, 1, d.startsWith('0') ? "1" : "0"); }, false},
    {"Shortened", "<id@example.org>", [](const QByteArray &d) { return d.left(63); }, false},
    {"NoHex", "<id@example.org>", [](const QByteArray &d) { return QByteArray(d.size(), 'z'); }, false},
    {"Empty", "<id@example.org>", [](const QByteArray &) { return QByteArray(); }, false},
};

class KeyedDigestVerifyTest : public KeyedDigestTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(KeyedDigestVerifyTest, VerifiesOnlyItsOwnDigestOfTheSameText)
{
    const QByteArray digest = keyedDigest(digestKey(), "<id@example.org>");
    EXPECT_EQ(verifyKeyedDigest(digestKey(), GetParam().text, GetParam().digestGiven(digest)), GetParam().genuine);
}

INSTANTIATE_TEST_SUITE_P(Digests, KeyedDigestVerifyTest, ::testing::ValuesIn(verifyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyedDigestTest, AnotherKeyOrNoKeyVerifiesNothingAndVerifyingMakesNoKey)
{
    const QByteArray digest = keyedDigest(digestKey(), "<id@example.org>");
    const QString other = keyPath(QStringLiteral("other/marker.key"));
    // Creates a second key, so the first digest is checked under a different key.
    keyedDigest(other, "warm-up");
    EXPECT_FALSE(verifyKeyedDigest(other, "<id@example.org>", digest));
    const QString missing = keyPath(QStringLiteral("missing/marker.key"));
    EXPECT_FALSE(verifyKeyedDigest(missing, "<id@example.org>", digest));
    // Verifying with a missing key returns false and does not create the key.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A key file of the wrong size also just fails verification, with no exception.
    writeBytes(missing, "short");
    EXPECT_FALSE(verifyKeyedDigest(missing, "<id@example.org>", digest));
}

} // namespace
} // namespace secrets::testing

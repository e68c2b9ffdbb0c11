/*
 * Checks the PKCE helpers: challengeOf must map a known verifier to its known challenge, and
 * makeVerifier must give a new text on each call, 43 to 128 characters of letters, digits, '-' and
 * '_'.
 */
#include "platform/oauth/Pkce.h"

#include <gtest/gtest.h>

namespace {

using namespace oauth;

// The example of RFC 7636 appendix B.
TEST(PkceTest, ChallengeIsTheRfcExample)
{
    EXPECT_EQ(pkce::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PkceTest, VerifiersAreNewUnreservedTextsOfTheAllowedLength)
{
    const QByteArray first = pkce::makeVerifier();
    EXPECT_NE(first, pkce::makeVerifier());
    EXPECT_GE(first.size(), 43);
    EXPECT_LE(first.size(), 128);
    for (const char c : first)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

} // namespace

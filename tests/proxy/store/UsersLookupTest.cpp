/*
 * Checks name lookup, password checks and removal on a TLocalUsers list that the fixture fills
 * with five users in a fixed order. Each parameterised case gives a login, a password and the list
 * positions that FindUser and Authenticate should return. indexOf turns the returned pointer back
 * into a position, so a failure prints as a number and a null answer as -1. Per the cases, names
 * match after blanks and tabs are trimmed and with the case of ASCII letters ignored, while
 * passwords must match exactly.
 */
#include "StoreTestSupport.h"

#include <ostream>

namespace proxy::testing {
namespace {

// The users list of these tests, in order.
struct UserRow {
    const char *name;
    const char *password;
};

// The order matters: "ALICE" at 4 equals "alice" at 0 once case is ignored, so the NameInOtherCase
// case expects 0, and carol's empty password serves the empty-password cases.
const UserRow userRows[] = {
    {"alice", "secret"},
    {"Bob", "Pass Word"},
    {"Ärger", "x"},
    {"carol", ""},
    {"ALICE", "second"},
};

class UsersLookupFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        for (const UserRow &row : userRows) {
            TLocalUser *user = users.Add();
            user->SetMailBoxName(QString::fromUtf8(row.name));
            user->SetMailBoxPassword(QString::fromUtf8(row.password));
        }
    }

    // The position of the user in the list, or -1 for none.
    int indexOf(const TLocalUser *user) const
    {
        // A null result from a lookup equals no stored item, since each item was dereferenced when
        // it was added, so it yields -1.
        for (int i = 0; i < users.Count(); ++i) {
            if (users.Items(i) == user)
                return i;
        }
        return -1;
    }

    TLocalUsers users;
};

struct LookupCase {
    const char *name;
    const char *login;
    const char *password;
    int found;         // FindUser's answer, -1 for none
    int authenticated; // Authenticate's answer, -1 for none
};

void PrintTo(const LookupCase &c, std::ostream *out)
{
    *out << c.name;
}

class UsersLookupTest : public UsersLookupFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(UsersLookupTest, FindsAndAuthenticates)
{
    const LookupCase &c = GetParam();
    const QString login = QString::fromUtf8(c.login);
    const QString password = QString::fromUtf8(c.password);

    EXPECT_EQ(indexOf(users.FindUser(login)), c.found);
    EXPECT_EQ(indexOf(users.Authenticate(login, password)), c.authenticated);
}

INSTANTIATE_TEST_SUITE_P(Users, UsersLookupTest,
    ::testing::Values(
        LookupCase{"ExactNameAndPassword", "alice", "secret", 0, 0},
        LookupCase{"BlanksAroundTheName", " Alice ", "secret", 0, 0},
        LookupCase{"TabAroundTheName", "\tbob\t", "Pass Word", 1, 1},
        LookupCase{"NameInOtherCaseFindsTheFirst", "ALICE", "second", 0, -1},
        LookupCase{"PasswordInOtherCase", "alice", "Secret", 0, -1},
        LookupCase{"PasswordWithBlanksIsNotTrimmed", "alice", " secret", 0, -1},
        LookupCase{"PasswordPrefix", "alice", "secre", 0, -1},
        LookupCase{"NonAsciiLetterCaseCounts", "ärger", "x", -1, -1},
        LookupCase{"NonAsciiExact", "Ärger", "x", 2, 2},
        LookupCase{"EmptyPasswordMatchesEmpty", "carol", "", 3, 3},
        LookupCase{"EmptyPasswordGivenForNonEmpty", "alice", "", 0, -1},
        LookupCase{"UnknownName", "mallory", "secret", -1, -1},
        LookupCase{"NamePrefix", "ali", "secret", -1, -1},
        LookupCase{"EmptyName", "", "", -1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

using UsersRemoveTest = UsersLookupFixture;

TEST_F(UsersRemoveTest, RemovedUserIsGoneAndItsMailBoxLivesOnWhileShared)
{
    users.Items(1)->MailBox->SetPath(QStringLiteral("/m/bob"));
    const std::shared_ptr<TMailBox> session = users.Items(1)->MailBox;

    // Bob sits at 1. Afterwards carol moves from 3 to 2 and the valid indices are 0 to 3. The
    // copied shared_ptr keeps bob's mailbox alive with its path, which reads back with a trailing
    // slash.
    users.Remove(1);

    EXPECT_EQ(users.Count(), 4);
    EXPECT_EQ(users.FindUser(QStringLiteral("bob")), nullptr);
    EXPECT_EQ(indexOf(users.FindUser(QStringLiteral("carol"))), 2);
    EXPECT_EQ(session->Path(), QStringLiteral("/m/bob/"));
    EXPECT_THROW(users.Remove(4), std::out_of_range);
    EXPECT_THROW(users.Remove(-1), std::out_of_range);
}

} // namespace
} // namespace proxy::testing

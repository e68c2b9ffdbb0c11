/*
 * Checks which protocol names CreateSession turns into a POP3 session. Only "POP3" exactly and the
 * empty name give one; lower case, a trailing blank and other protocols give null. A session that
 * is made starts at localhost, port "pop3", a timeout of 300000 and a stat count of 0.
 */
#include "desktop/mail/session/CreateSession.h"

#include <gtest/gtest.h>

namespace {

struct ProtoCase {
    const char *name;
    QString proto;
    bool givesSession;
};

void PrintTo(const ProtoCase &c, std::ostream *out)
{
    *out << c.name;
}

const ProtoCase protoCases[] = {
    {"Pop3", QStringLiteral("POP3"), true},
    {"Empty", QString(), true},
    {"LowerCase", QStringLiteral("pop3"), false},
    {"Blank", QStringLiteral("POP3 "), false},
    {"ImapNotYet", QStringLiteral("IMAP"), false},
    {"WebMailNotYet", QStringLiteral("AOL"), false},
    {"Other", QStringLiteral("SMTP"), false},
};

class CreateSessionTest : public ::testing::TestWithParam<ProtoCase> {};

TEST_P(CreateSessionTest, SessionOnlyForPop3)
{
    const std::unique_ptr<desktop::TPOP3Send> session = desktop::CreateSession(GetParam().proto);
    EXPECT_EQ(session != nullptr, GetParam().givesSession);
    if (session) {
        EXPECT_EQ(session->Host, QStringLiteral("localhost"));
        EXPECT_EQ(session->Port, QStringLiteral("pop3"));
        EXPECT_EQ(session->Timeout, 300000);
        EXPECT_EQ(session->StatCount(), 0);
    }
}

// The test name comes from each case's name, so a name may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CreateSessionTest, ::testing::ValuesIn(protoCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

/*
 * Drives a POP3 session, built by the desktop's session factory, against a real Dovecot started
 * for each test, and checks the answers to login, STAT, LIST, TOP, RETR, DELE and logout along
 * with the decoding of what was fetched. Each test calls start() first to launch the server with
 * or without APOP; session() then builds a session aimed at that server. Sessions are locals of
 * the test body, so they end before the fixture's server is destroyed.
 */
#include "desktop/mail/session/CreateSession.h"
#include "platform/mime/MimeHeader.h"
#include "platform/mime/TMessaging.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

using desktop::TPOP3Send;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString AlicePassword = QStringLiteral("wonder land");

// The encoded-word Subject tests header decoding. The body line beginning with a dot tests POP3
// dot-stuffing: the expected TextBody below shows it back with a single dot.
const QByteArray Plain = "From: Bob <bob@example.org>\r\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n.Punkt am Anfang\r\n";
// Covers an encoded From, a quoted-printable text part with a soft line break, and a base64 binary
// part; only the text part is expected back as TextBody.
const QByteArray Multipart =
    "From: =?KOI8-R?B?8NLJ18XUIM3J0g==?= <p@example.ru>\r\nSubject: report\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "=CF=F0=E8=E2=E5=F2 =\r\n=EC=E8=F0\r\n"
    "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b1--\r\n";
// Plain ASCII. It fills the mailbox here and is the only message in the APOP test.
const QByteArray Third = "From: carol@example.net\r\nSubject: three\r\n\r\n3\r\n";

class SessionDovecotTest : public ::testing::Test {
protected:
    // Must run before session(), which dereferences m_server. With apop set, the server offers
    // APOP, so its greeting carries a time stamp.
    void start(bool apop)
    {
        // Alice is the only user; a blank in the password passes DovecotServer's passwd-file
        // check.
        DovecotServer::Options options{{{Alice, AlicePassword}}};
        options.apop = apop;
        m_server = std::make_unique<DovecotServer>(options);
    }

    // A session for Alice's account, set up as the desktop runs set it up.
    std::unique_ptr<TPOP3Send> session(int authType, const QString &password = AlicePassword) const
    {
        std::unique_ptr<TPOP3Send> session = desktop::CreateSession(QStringLiteral("POP3"));
        session->Host = m_server->host();
        session->Port = QString::number(m_server->pop3Port());
        session->Username = Alice;
        session->Password = password;
        session->AuthType = authType;
        session->Timeout = 10000;
        return session;
    }

    std::unique_ptr<DovecotServer> m_server;
};

// The deletion check comes after the inner block so that the session has logged out, and thereby
// committed DELE, before the maildir is read.
TEST_F(SessionDovecotTest, ReceiveStepsThenDeletion)
{
    start(false);
    for (const QByteArray &message : {Plain, Multipart, Third})
        m_server->addMessage(Alice, message);
    {
        const std::unique_ptr<TPOP3Send> pop3 = session(1);
        ASSERT_TRUE(pop3->Login()) << pop3->ResultString().toStdString();
        ASSERT_TRUE(pop3->Stat());
        EXPECT_EQ(pop3->StatCount(), 3);
        // The expected size is the sum of the byte sizes exactly as delivered to the maildir.
        EXPECT_EQ(pop3->StatSize(), Plain.size() + Multipart.size() + Third.size());
        // List(0) asks for the whole listing; FullResult then holds one "number size" line per
        // message, in order.
        ASSERT_TRUE(pop3->List(0));
        EXPECT_EQ(pop3->FullResult(), (QList<QByteArray>{"1 " + QByteArray::number(Plain.size()),
                                                          "2 " + QByteArray::number(Multipart.size()),
                                                          "3 " + QByteArray::number(Third.size())}));

        mime::TMessaging message;
        // A TOP with 0 body lines returns only the header; the trailing empty QString in the
        // expected list is the blank line ending the header.
        ASSERT_TRUE(pop3->Top(1, 0));
        message.setLines(pop3->FullResult());
        EXPECT_EQ(message.DecodedHeader(),
                  (QStringList{QStringLiteral("From: Bob <bob@example.org>"), QStringLiteral(u"Subject: Grüße aus Köln"),
                               QStringLiteral("Content-Type: text/plain; charset=utf-8"), QString()}));
        ASSERT_TRUE(pop3->Top(2, 0));
        message.setLines(pop3->FullResult());
        EXPECT_EQ(mime::headerValue(message.DecodedHeader(), QStringLiteral("From")),
                  QStringLiteral(u"Привет мир <p@example.ru>"));

        ASSERT_TRUE(pop3->Retr(1));
        message.setLines(pop3->FullResult());
        EXPECT_EQ(message.TextBody(), QStringLiteral(u"Hallo\n.Punkt am Anfang\n"));
        ASSERT_TRUE(pop3->Retr(2));
        message.setLines(pop3->FullResult());
        EXPECT_EQ(message.TextBody(), QStringLiteral(u"Привет мир"));

        // Only three messages exist. Top fails, and ResultString keeps Dovecot's -ERR line
        // verbatim.
        EXPECT_FALSE(pop3->Top(4, 0));
        EXPECT_EQ(pop3->ResultString(), QStringLiteral("-ERR There's no message 4."));
        // DELE only marks message 1; Dovecot removes it at Logout.
        ASSERT_TRUE(pop3->Dele(1));
        pop3->Logout();
        EXPECT_EQ(pop3->ResultString().left(3), QStringLiteral("+OK"));
    }
    // Messages 2 and 3 remain, in delivery order.
    EXPECT_EQ(m_server->messages(Alice), (QList<QByteArray>{Multipart, Third}));
}

// The server config sets auth_failure_delay = 0, so this failure answers at once.
TEST_F(SessionDovecotTest, WrongPasswordFailsTheLoginWithDovecotsAnswer)
{
    start(false);
    const std::unique_ptr<TPOP3Send> pop3 = session(1, QStringLiteral("wonder"));
    EXPECT_FALSE(pop3->Login());
    EXPECT_EQ(pop3->ResultString(), QStringLiteral("-ERR [AUTH] Authentication failed."));
    pop3->Logout();
}

TEST_F(SessionDovecotTest, ApopLogin)
{
    start(true);
    m_server->addMessage(Alice, Third);
    // Both auth types must log in against a server offering APOP; the log check below proves each
    // login used APOP.
    for (int authType : {0, 2}) {
        const std::unique_ptr<TPOP3Send> pop3 = session(authType);
        ASSERT_TRUE(pop3->Login()) << authType << ": " << pop3->ResultString().toStdString();
        ASSERT_TRUE(pop3->Stat());
        EXPECT_EQ(pop3->StatCount(), 1);
        pop3->Logout();
    }
    // Dovecot logs each login with its method, through its log process: wait for both lines.
    QDeadlineTimer deadline(5000);
    // Dovecot's log process writes asynchronously, so the file is polled for up to 5 s before the
    // count is asserted.
    while (m_server->log().count(QStringLiteral("method=APOP")) < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(m_server->log().count(QStringLiteral("method=APOP")), 2) << m_server->log().toStdString();

    // Same wrong password as above, now over APOP; Dovecot answers with the same text.
    const std::unique_ptr<TPOP3Send> wrong = session(2, QStringLiteral("wonder"));
    EXPECT_FALSE(wrong->Login());
    EXPECT_EQ(wrong->ResultString(), QStringLiteral("-ERR [AUTH] Authentication failed."));
}

// Without APOP on the server, the refusal text is the session's own, not a -ERR line from Dovecot.
TEST_F(SessionDovecotTest, ApopOnlyRefusedWhenTheServerOffersNone)
{
    start(false);
    const std::unique_ptr<TPOP3Send> pop3 = session(2);
    EXPECT_FALSE(pop3->Login());
    EXPECT_EQ(pop3->ResultString(), QStringLiteral("the server offers no APOP login"));
}

} // namespace

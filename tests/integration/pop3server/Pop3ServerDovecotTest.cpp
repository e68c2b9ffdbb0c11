// What the proxy's POP3 server says of a message it collected, beside what Dovecot says of
// it: the same sizes (the message's own, not its dot-stuffed file's) and the same lines.
#include "proxy/pop3/Pop3TestSupport.h"

#include "integration/support/DovecotServer.h"
#include "platform/net/Pop3Client.h"

using testsupport::DovecotServer;

namespace proxy::testing {
namespace {

const QString RemoteLogin = QStringLiteral("dana.remote");
const QString Password = QStringLiteral("pass word");

// As delivered into Dovecot's maildir.
const QList<QByteArray> deliveredMails = {
    "From: Bob <bob@example.net>\nSubject: minutes\n\n.first dot line\n..two dots\n.\nend\n",
    "From: ann@example.net\nSubject: plain\n\nno dot at all\n",
    "From: ann@example.net\nSubject: lone CR\n\nbefore\rafter\n.\r\n",
    "From: ann@example.net\nSubject: big\n\n" + QByteArray(".dotted line of a long body\n").repeated(5000),
    // Dovecot counts this message without the line end it sends after its last line; what
    // the proxy stored has that line end, and counts it.
    "From: ann@example.net\nSubject: x\n\nno line end",
};
constexpr qsizetype LastWithoutLineEnd = 4;
constexpr qint64 LineEndBytes = 2;

QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

class Pop3ServerDovecotTest : public Pop3ServerFixture {
protected:
    void SetUp() override
    {
        Pop3ServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        dovecot = std::make_unique<DovecotServer>(DovecotServer::Options{{{RemoteLogin, Password}}});
        for (const QByteArray &mail : deliveredMails)
            dovecot->addMessage(RemoteLogin, mail);
    }

    // What the server at the port answers to STAT, LIST and RETR (stuffing taken off).
    struct Answers {
        net::Pop3Stat stat;
        QList<net::Pop3MessageSize> sizes;
        QList<QByteArray> messages;
    };
    static Answers answersOf(const QString &host, quint16 port, const QString &login)
    {
        net::Pop3Client client;
        client.connectToServer(host, port);
        client.login(login, Password);
        Answers answers{client.stat(), client.list(), {}};
        for (const net::Pop3MessageSize &listed : answers.sizes)
            answers.messages.append(joined(client.retr(listed.number, net::DotStuffing::Remove)));
        client.quit();
        return answers;
    }

    // Each message as the collector stores it: RETR's lines as received (stuffing kept),
    // each with CR LF, written to a spool and adopted in the server's order.
    void collectInto(TMailBox &box) const
    {
        net::Pop3Client client;
        client.connectToServer(dovecot->host(), dovecot->pop3Port());
        client.login(RemoteLogin, Password);
        const QList<net::Pop3MessageSize> listed = client.list();
        const QStringList names = box.FreeNames(int(listed.size()));
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const QString spool = box.SpoolPath();
            QFile file(spool);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(joined(client.retr(listed[i].number, net::DotStuffing::Keep)));
            file.close();
            box.AdoptAs(spool, names[i]);
        }
        client.quit();
    }

    std::unique_ptr<DovecotServer> dovecot;
};

TEST_F(Pop3ServerDovecotTest, SizesAndMessagesAreDovecots)
{
    TLocalUser *dana = addUser(QStringLiteral("dana"), Password, {});
    collectInto(*dana->MailBox);

    const Answers remote = answersOf(dovecot->host(), dovecot->pop3Port(), RemoteLogin);
    const Answers local = answersOf(QStringLiteral("127.0.0.1"), port(), QStringLiteral("dana"));

    ASSERT_EQ(remote.sizes.size(), deliveredMails.size());
    QList<net::Pop3MessageSize> expectedSizes = remote.sizes;
    expectedSizes[LastWithoutLineEnd].sizeBytes += LineEndBytes;
    EXPECT_EQ(local.sizes, expectedSizes);
    EXPECT_EQ(local.stat.count, remote.stat.count);
    EXPECT_EQ(local.stat.sizeBytes, remote.stat.sizeBytes + LineEndBytes);
    EXPECT_EQ(local.messages, remote.messages);
    for (qsizetype i = 0; i < local.messages.size(); ++i)
        EXPECT_EQ(local.sizes[i].sizeBytes, local.messages[i].size()) << "what a client receives, message " << i + 1;
}

} // namespace
} // namespace proxy::testing

/*
 * Tests fetching the whole of one stored message from its POP3 server and showing it.
 * retrievedBodyText turns the retrieved lines into the shown text. takeBodyRequest reads the row
 * and its account from the data module, and BodyRetrieval(request).run() talks to a ScriptedServer
 * that plays a fixed transcript. applyRetrievedBody then writes a successful result into the row's
 * header field. Each server test expects finish() to give an empty list.
 */
#include "ReceiveTestSupport.h"

#include "ScriptedServer.h"
#include "desktop/mail/BodyRetrieval.h"
#include "integration/support/QtPrinters.h"

using desktop::Box;
using nettest::ScriptedServer;
using receivetest::loggedIn;
using receivetest::Quit;
using receivetest::uidl;

namespace bodytest {

// Every scripted server listens on the loopback address; only the port differs between tests.
const QString Host = QStringLiteral("127.0.0.1");

struct TextCase {
    const char *name;
    QList<QByteArray> lines;
    QString text;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

// The shown text keeps the whole header, with encoded words decoded and folded lines kept,
// followed by the text body only. A multipart message shows its text/plain part, decoded from
// quoted-printable in its charset, and leaves the other parts out. A message with no text part
// shows the header and the blank line alone, and each line of a plain body ends in CRLF.
const TextCase textCases[] = {
    {"PlainMessage",
     {"From: a@b", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?=", "", "line one", "line two"},
     QStringLiteral(u"From: a@b\r\nSubject: Привет\r\n\r\nline one\r\nline two\r\n")},
    {"MultipartShowsItsTextPartDecoded",
     {"From: a@b", "Content-Type: multipart/mixed;", " boundary=\"b1\"", "", "--b1",
      "Content-Type: text/plain; charset=iso-8859-1", "Content-Transfer-Encoding: quoted-printable", "",
      "Gr=FC=DFe", "--b1", "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64", "",
      "AAEC", "--b1--"},
     QStringLiteral(u"From: a@b\r\nContent-Type: multipart/mixed;\r\n boundary=\"b1\"\r\n\r\nGrüße")}, // the line end before a boundary is the boundary's
    {"WithoutATextPartTheBodyIsEmpty",
     {"From: a@b", "Content-Type: image/png", "", "iVBO"},
     QStringLiteral("From: a@b\r\nContent-Type: image/png\r\n\r\n")},
};

class RetrievedBodyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RetrievedBodyTextTest, ShowsTheHeaderThenTheTextBody)
{
    EXPECT_EQ(desktop::retrievedBodyText(GetParam().lines), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Messages, RetrievedBodyTextTest, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.name); });

class BodyRetrievalTest : public receivetest::ReceiveFixture {
protected:
    // A row whose message had the unique id "uid" and the number.
    qint64 addRow(table::Table &box, qint64 account, int number)
    {
        // The uid is "uid" followed by the number, and the header holds a single line; the failure
        // tests check that this line is still all the row holds.
        return box.id(box.append({{QStringLiteral("idaccount"), account},
                                  {QStringLiteral("messagenum"), number},
                                  {QStringLiteral("uidl"), QStringLiteral("uid%1").arg(number)},
                                  {QStringLiteral("header"), QStringLiteral("From: a@b\r\n")}}));
    }

    // Fetches the body of the row and applies the result as the program does.
    desktop::BodyResult retrieve(Box box, qint64 rowId)
    {
        desktop::BodyRequest request = desktop::takeBodyRequest(*dm, box, rowId);
        // The timeout is cut so that a transcript that goes wrong fails the test within seconds
        // instead of hanging.
        request.timeoutMs = 10000;
        const desktop::BodyResult result = desktop::BodyRetrieval(request).run();
        // applyRetrievedBody is called for failures too; the failure tests rely on it leaving the
        // row as it was.
        desktop::applyRetrievedBody(*dm, request, result);
        return result;
    }
};

TEST_F(BodyRetrievalTest, DelBoxRowIsFetchedFromItsOwnAccount)
{
    // The row's uid is found at number 2 of the listing, so RETR 2 is sent although the row says
    // number 3. The line "S: .." is dot-stuffed and is kept as a single "." in the stored text.
    ScriptedServer home(loggedIn("home") + uidl({1, 2})
                        + QList<QByteArray>{"C: RETR 2", "S: +OK", "S: From: a@b", "S: Subject: hi", "S: ", "S: Hello",
                                            "S: ..", "S: ."}
                        + Quit);
    // The Work account points at port 1, where nothing listens, so the test passes only if the
    // request uses the DelBox row's own account, Home.
    const qint64 work = addAccount(QStringLiteral("Work"), Host, 1, QStringLiteral("ann"), QStringLiteral("pw"));
    const qint64 homeId = addAccount(QStringLiteral("Home"), Host, home.port(), QStringLiteral("home"), QStringLiteral("pw"));
    addRow(dm->cdsInBox, work, 1);
    const qint64 row = addRow(dm->cdsDelBox, homeId, 3);
    // Message 1 went since the receive run: the row's message is number 2 now.
    dm->cdsDelBox.setValue(dm->cdsDelBox.rowOfId(row), QStringLiteral("uidl"), QStringLiteral("uid2"));

    const desktop::BodyResult result = retrieve(Box::DelBox, row);
    EXPECT_EQ(home.finish(), QStringList());
    ASSERT_TRUE(result.ok) << result.failure.toStdString();
    EXPECT_EQ(dm->cdsDelBox.text(0, "header"), "From: a@b\r\nSubject: hi\r\n\r\nHello\r\n.\r\n");
    // The InBox row of the other account keeps its one header line.
    EXPECT_EQ(dm->cdsInBox.text(0, "header"), "From: a@b\r\n");
}

// A failed login or fetch leaves the row as it was and says why.
struct FailureCase {
    const char *name;
    QList<QByteArray> transcript;
    QString failure;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each transcript fails at a different step: the login, the RETR answer, a connection closed in
// the middle of the message, the listing, and a connection closed during the listing. The expected
// text only has to appear somewhere in the failure, ignoring letter case.
const FailureCase failureCases[] = {
    {"LoginRefused",
     {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS pw", "S: -ERR [AUTH] Authentication failed."},
     "Authentication failed"},
    {"FetchRefused", loggedIn("ann") + uidl({1}) + QList<QByteArray>{"C: RETR 1", "S: -ERR no such message"} + Quit,
     "no such message"},
    {"FetchBrokenOff", loggedIn("ann") + uidl({1}) + QList<QByteArray>{"C: RETR 1", "S: +OK", "S: From: x@y", "CLOSE"},
     "closed"},
    // Another client deleted the message since the receive run: nothing is fetched, since
    // number 1 names another message now.
    {"MessageGoneFetchesNothing", loggedIn("ann") + uidl({1}, {7}) + Quit, "no longer holds this message"},
    {"ListingBrokenOff", loggedIn("ann") + QList<QByteArray>{"C: UIDL", "S: +OK", "CLOSE"}, "closed"},
};

// Uses the fixture with its data module and accounts, and adds the parameter from failureCases.
class BodyFailureTest : public BodyRetrievalTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BodyFailureTest, LeavesTheRowUnchanged)
{
    ScriptedServer server(GetParam().transcript);
    const qint64 work = addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    const qint64 row = addRow(dm->cdsInBox, work, 1);

    const desktop::BodyResult result = retrieve(Box::InBox, row);
    EXPECT_EQ(server.finish(), QStringList());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failure.contains(GetParam().failure, Qt::CaseInsensitive)) << result.failure.toStdString();
    // The header is unchanged: nothing of a failed or partial fetch is written.
    EXPECT_EQ(dm->cdsInBox.text(0, "header"), "From: a@b\r\n");
}

INSTANTIATE_TEST_SUITE_P(Fetches, BodyFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A message beyond the cap is not kept; the failure says why. (The server ends after its
// answer, so it does not matter whether the reader stopped at the cap or read on.)
TEST_F(BodyRetrievalTest, MessageBeyondTheCapFailsWithWhy)
{
    // A body line of 100 bytes after the header lines puts the answer to RETR over the 200-byte
    // cap set below.
    ScriptedServer server(loggedIn("ann") + uidl({1})
                          + QList<QByteArray>{"C: RETR 1", "S: +OK", "S: From: a@b", "S: Subject: long", "S: ",
                                              "S: " + QByteArray(100, 'x'), "S: .", "CLOSE"});
    const qint64 work = addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    const qint64 row = addRow(dm->cdsInBox, work, 1);
    desktop::BodyRequest request = desktop::takeBodyRequest(*dm, Box::InBox, row);
    request.timeoutMs = 10000;
    // Room for the listing's one line (each kept line counts its bytes and an overhead), not
    // for the message.
    request.maxMessageBytes = 200;

    const desktop::BodyResult result = desktop::BodyRetrieval(request).run();
    desktop::applyRetrievedBody(*dm, request, result);
    EXPECT_EQ(server.finish(), QStringList());
    EXPECT_FALSE(result.ok);
    // The failure names the command and the cap in bytes.
    EXPECT_EQ(result.failure, "the server's answer to RETR is larger than 200 bytes, the most this program takes of it");
    EXPECT_EQ(dm->cdsInBox.text(0, "header"), "From: a@b\r\n");
}

TEST_F(BodyRetrievalTest, RowWhoseAccountIsGoneIsNotFetched)
{
    // The account is removed after its row is stored, so the row names an account id that no
    // longer exists.
    const qint64 gone = addAccount(QStringLiteral("Gone"), Host, 1, QStringLiteral("ann"), QStringLiteral("pw"));
    const qint64 row = addRow(dm->cdsInBox, gone, 1);
    dm->removeAccount(gone);
    const desktop::BodyResult result = retrieve(Box::InBox, row);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, "the account of this message no longer exists");
    EXPECT_EQ(dm->cdsInBox.text(0, "header"), "From: a@b\r\n");
}

} // namespace bodytest

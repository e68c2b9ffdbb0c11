/*
 * Drives the POP3 server fixture through scripted client and server exchanges, checking every
 * reply line, the mailbox locks afterwards, and which of alice's message files survive. A
 * parameterised gtest suite runs each Transcript once per Mode, and Mode decides how client lines
 * reach the server: one write per line, one write per byte, or all client lines sent before any
 * reply is read. SetUp records the listing order of alice's three message files and their unique
 * ids, and expand uses them to turn placeholders in expected replies into concrete text. After the
 * script, run checks how the connection ended and which files remain.
 */
#include "Pop3TestSupport.h"

#include "proxy/MailBox.h"

#include <QRegularExpression>

#include <cctype>
#include <tuple>
#include <vector>

namespace proxy::testing {
namespace {

// ServerCloses means the script ends with the server dropping the connection, after QUIT or a
// wrong password, so run expects that close with nothing unread. With ClientCloses, the test hangs
// up itself.
enum class End { ServerCloses, ClientCloses };

// A scripted session after the greeting: "C: " lines are sent by the client, "S: " lines
// are the server's replies in order. In replies, {size} and {total} stand for a message's
// size and alice's total, {tag:n} and {uid:n} for the tag and unique id of alice's message
// n, and a reply of only {msg:n} for every line of message n.
struct Transcript {
    // Used in the failure trace and, with non-alphanumerics turned into underscores, as the gtest
    // parameter name. Two names that differ only in punctuation or spaces would therefore collide.
    const char *name;
    std::vector<const char *> steps;
    End end;
    // alice's messages, by number, whose files are left afterwards.
    std::vector<int> kept = {1, 2, 3};
};

// The four steps of a successful login as alice, replies included, so that scripts given to
// afterLogin start in the transaction state.
const char *const LoginAlice[] = {"C: USER alice", "S: +OK Please enter password", "C: PASS Tr0ub4dor",
                                  "S: +OK alice has 3 messages ({total}b)"};

// The steps with alice's login in front.
std::vector<const char *> afterLogin(std::vector<const char *> steps)
{
    // The steps arrive by value, so the login is prepended to a copy and the caller's literal list
    // is left alone.
    steps.insert(steps.begin(), std::begin(LoginAlice), std::end(LoginAlice));
    return steps;
}

const std::vector<Transcript> &transcripts()
{
    // Built on first call and returned by reference, so the suite instantiation can size its Range
    // from it and testName and the test body can index the same vector.
    static const std::vector<Transcript> cases = {
        {"quit before login", {"C: QUIT", "S: +OK Dozi Vuvizo signed off"}, End::ServerCloses},
        {"quit waiting for the password",
         {"C: USER alice", "S: +OK Please enter password", "C: QUIT", "S: +OK Dozi Vuvizo signed off"},
         End::ServerCloses},
        {"empty line and leading blank",
         {"C: ", "S: -ERR Unknown command", "C:  USER alice", "S: -ERR Unknown command", "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"lower-case words",
         {"C: user alice", "S: +OK Please enter password", "C: pass Tr0ub4dor",
          "S: +OK alice has 3 messages ({total}b)", "C: stat", "S: +OK 3 {total}"},
         End::ClientCloses},
        {"word that only begins with a command",
         {"C: USERX alice", "S: -ERR Unknown command", "C: TOPS", "S: -ERR Unknown command", "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"commands the server does not offer",
         {"C: APOP alice 0123", "S: -ERR Unknown command", "C: STLS", "S: -ERR Unknown command", "C: NOOP",
          "S: +OK"},
         End::ClientCloses},
        {"capabilities before and after login",
         {"C: CAPA", "S: +OK Capability list follows", "S: USER", "S: TOP", "S: UIDL", "S: PIPELINING", "S: .",
          "C: USER alice", "S: +OK Please enter password", "C: capa", "S: +OK Capability list follows", "S: USER",
          "S: TOP", "S: UIDL", "S: PIPELINING", "S: ."},
         End::ClientCloses},
        {"letter that upper-cases into a command word",
         {"C: u\xC5\xBF" "er alice", "S: -ERR Unknown command"}, End::ClientCloses},
        {"USER twice",
         {"C: USER nobody", "S: +OK Please enter password", "C: USER alice", "S: -ERR Unknown command",
          "C: PASS Tr0ub4dor", "S: -ERR [AUTH] Incorrect password.", "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"transaction commands before login",
         {"C: STAT", "S: -ERR Unknown command", "C: LIST", "S: -ERR Unknown command", "C: RETR 1",
          "S: -ERR Unknown command", "C: PASS Tr0ub4dor", "S: -ERR Unknown command", "C: RSET",
          "S: -ERR Unknown command", "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"empty password with an empty rest",
         {"C: USER bob", "S: +OK Please enter password", "C: PASS", "S: +OK bob has 0 messages (0b)"},
         End::ClientCloses},
        {"empty password with blanks after PASS",
         {"C: USER bob", "S: +OK Please enter password", "C: PASS   ", "S: +OK bob has 0 messages (0b)"},
         End::ClientCloses},
        {"user name trimmed and matched ignoring case",
         {"C: USER   ALICE  ", "S: +OK Please enter password", "C: PASS Tr0ub4dor",
          "S: +OK alice has 3 messages ({total}b)"},
         End::ClientCloses},
        {"unknown user stays waiting for the password",
         {"C: USER nobody", "S: +OK Please enter password", "C: PASS x", "S: -ERR [AUTH] Incorrect password.",
          "C: PASS y", "S: -ERR [AUTH] Incorrect password.", "C: USER alice", "S: -ERR Unknown command",
          "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"empty user name",
         {"C: USER", "S: +OK Please enter password", "C: PASS", "S: -ERR [AUTH] Incorrect password.",
          "C: NOOP", "S: +OK"},
         End::ClientCloses},
        {"wrong password signs off",
         {"C: USER alice", "S: +OK Please enter password", "C: PASS tr0ub4dor",
          "S: -ERR [AUTH] Incorrect password.", "S: +OK Dozi Vuvizo signed off"},
         End::ServerCloses},
        {"login commands after login", afterLogin({"C: USER alice", "S: -ERR Unknown command", "C: PASS x",
                                                   "S: -ERR Unknown command", "C: NOOP", "S: +OK"}),
         End::ClientCloses},
        {"empty mailbox listings",
         {"C: USER bob", "S: +OK Please enter password", "C: PASS", "S: +OK bob has 0 messages (0b)", "C: STAT",
          "S: +OK 0 0", "C: LIST", "S: +OK 0 0", "S: .", "C: UIDL", "S: +OK 0 0", "S: .", "C: LIST 1",
          "S: -ERR Index out of bounds", "C: RETR 1", "S: -ERR Index out of bounds"},
         End::ClientCloses},
        {"LIST", afterLogin({"C: LIST", "S: +OK 3 {total}", "S: 1 {size}", "S: 2 {size}", "S: 3 {size}", "S: .",
                             "C: LIST 0", "S: +OK 3 {total}", "S: 1 {size}", "S: 2 {size}", "S: 3 {size}", "S: .",
                             "C: LIST abc", "S: +OK 3 {total}", "S: 1 {size}", "S: 2 {size}", "S: 3 {size}",
                             "S: .", "C: LIST 2", "S: +OK 2 {size}", "C: LIST 2abc", "S: +OK 2 {size}",
                             "C: LIST 3", "S: +OK 3 {size}", "C: LIST 4", "S: -ERR Index out of bounds",
                             "C: LIST -1", "S: -ERR Index out of bounds"}),
         End::ClientCloses},
        {"UIDL", afterLogin({"C: UIDL", "S: +OK 3 {total}", "S: 1 {uid:1}", "S: 2 {uid:2}", "S: 3 {uid:3}", "S: .",
                             "C: UIDL 3", "S: +OK 3 {uid:3}", "C: UIDL 4", "S: -ERR Index out of bounds",
                             "C: UIDL -2", "S: -ERR Index out of bounds"}),
         End::ClientCloses},
        {"out of bounds", afterLogin({"C: RETR 0", "S: -ERR Index out of bounds", "C: DELE 0",
                                      "S: -ERR Index out of bounds", "C: RETR 4", "S: -ERR Index out of bounds",
                                      "C: RETR", "S: -ERR Index out of bounds", "C: DELE -1",
                                      "S: -ERR Index out of bounds", "C: TOP 0 1", "S: -ERR Index out of bounds",
                                      "C: TOP 4 0", "S: -ERR Index out of bounds",
                                      "C: RETR 99999999999999999999", "S: -ERR Index out of bounds"}),
         End::ClientCloses},
        {"RETR", afterLogin({"C: RETR 2", "S: +OK {size} octets", "S: {msg:2}", "S: .", "C: retr 1",
                             "S: +OK {size} octets", "S: {msg:1}", "S: .", "C: NOOP", "S: +OK"}),
         End::ClientCloses},
        {"TOP", afterLogin({"C: TOP 1 0", "S: +OK sending TOP", "S: From: sender@example.org",
                            "S: Subject: Message {tag:1}", "S: ", "S: .", "C: TOP 3 1", "S: +OK sending TOP",
                            "S: From: sender@example.org", "S: Subject: Message {tag:3}", "S: ",
                            "S: Body of {tag:3}, line 1", "S: .", "C: TOP 2 -5", "S: +OK sending TOP",
                            "S: From: sender@example.org", "S: Subject: Message {tag:2}", "S: ", "S: .",
                            "C: TOP 2", "S: +OK sending TOP", "S: From: sender@example.org",
                            "S: Subject: Message {tag:2}", "S: ", "S: .", "C: TOP 2 99999999999",
                            "S: +OK sending TOP", "S: {msg:2}", "S: ."}),
         End::ClientCloses},
        {"DELE then QUIT deletes", afterLogin({"C: DELE 2", "S: +OK Message 2 has been deleted", "C: QUIT",
                                               "S: +OK Dozi Vuvizo signed off"}),
         End::ServerCloses, {1, 3}},
        {"DELE then STAT keeps the mark",
         afterLogin({"C: DELE 2", "S: +OK Message 2 has been deleted", "C: STAT", "S: +OK 3 {total}", "C: QUIT",
                     "S: +OK Dozi Vuvizo signed off"}),
         End::ServerCloses, {1, 3}},
        {"DELE then LIST keeps the mark",
         afterLogin({"C: DELE 1", "S: +OK Message 1 has been deleted", "C: LIST 3", "S: +OK 3 {size}", "C: QUIT",
                     "S: +OK Dozi Vuvizo signed off"}),
         End::ServerCloses, {2, 3}},
        {"DELE then RSET keeps", afterLogin({"C: DELE 2", "S: +OK Message 2 has been deleted", "C: RSET",
                                             "S: +OK RSET", "C: QUIT", "S: +OK Dozi Vuvizo signed off"}),
         End::ServerCloses},
        {"marked messages stay readable",
         afterLogin({"C: DELE 1", "S: +OK Message 1 has been deleted", "C: DELE 1",
                     "S: +OK Message 1 has been deleted", "C: RETR 1", "S: +OK {size} octets", "S: {msg:1}",
                     "S: .", "C: DELE 3", "S: +OK Message 3 has been deleted", "C: QUIT",
                     "S: +OK Dozi Vuvizo signed off"}),
         End::ServerCloses, {2}},
        {"client closing in the transaction keeps every file",
         afterLogin({"C: DELE 1", "S: +OK Message 1 has been deleted", "C: DELE 2",
                     "S: +OK Message 2 has been deleted"}),
         End::ClientCloses},
    };
    return cases;
}

// Chooses how client lines are written: each line in one write, each byte in its own write, or
// every client line of the script in a single write before any reply is read.
enum class Mode { LineByLine, ByteByByte, AllAtOnce };

std::string modeName(Mode mode)
{
    switch (mode) {
    case Mode::LineByLine:
        return "line by line";
    case Mode::ByteByByte:
        return "byte by byte";
    case Mode::AllAtOnce:
        return "all at once";
    }
    // Reached only for a value outside the enumeration, since each enumerator returns inside the
    // switch.
    return {};
}

// The parameter is an index into transcripts() paired with a Mode.
class Pop3TranscriptTest : public Pop3ServerFixture, public ::testing::WithParamInterface<std::tuple<size_t, Mode>> {
protected:
    void SetUp() override
    {
        Pop3ServerFixture::SetUp();
        // The placeholders assume exactly three messages for alice, so a different count stops the
        // test here rather than producing confusing reply mismatches.
        order = listingOrder(QStringLiteral("alice"));
        ASSERT_EQ(order.size(), 3);
        // A separate TMailBox scanned over alice's folder supplies the unique ids that {uid:n}
        // stands for, taken by 1-based message number in listing order.
        TMailBox listing;
        listing.SetPath(mailBoxFolder(QStringLiteral("alice")));
        listing.Scan();
        for (int n = 1; n <= 3; ++n)
            uids.append(listing.MessageUid(n));
    }

    // The file name of message n is mf<ten digits>.msg, the digits being the tag's place.
    QChar tagOf(int n) const { return QChar('A' + order.at(n - 1).mid(2, 10).toInt() - 1); }

    // Returns a list because a whole-line {msg:n} stands for every line of message n. Any other
    // line has its placeholders replaced textually and yields one expected reply. For example, if
    // messageSize() were 120, "+OK 3 {total}" would become "+OK 3 360".
    QStringList expand(const QString &expected) const
    {
        // The pattern matches only a line that is exactly {msg:n} with a single digit, so the
        // placeholder embedded in other text is not expanded.
        static const QRegularExpression whole(QStringLiteral(R"(^\{msg:(\d)\}$)"));
        if (const auto match = whole.match(expected); match.hasMatch())
            return messageLines(tagOf(match.captured(1).toInt()));
        QString line = expected;
        line.replace(QStringLiteral("{size}"), QString::number(messageSize()));
        line.replace(QStringLiteral("{total}"), QString::number(3 * messageSize()));
        // Only messages 1 to 3 have tag and uid placeholders replaced; any other number would stay
        // literally in the expected line.
        for (int n = 1; n <= 3; ++n) {
            line.replace(QStringLiteral("{tag:%1}").arg(n), QString(tagOf(n)));
            line.replace(QStringLiteral("{uid:%1}").arg(n), uids.at(n - 1));
        }
        return {line};
    }

    void run(const Transcript &transcript, Mode mode)
    {
        // Labels every failure below with the script name and the delivery mode.
        SCOPED_TRACE(std::string(transcript.name) + ", " + modeName(mode));
        Pop3TestClient client;
        ASSERT_TRUE(client.connectTo(port()));
        // The greeting is consumed first, so the first scripted reply is compared with the answer
        // to the first command.
        ASSERT_EQ(client.reply(), ServerGreeting);
        // In AllAtOnce mode the server receives every command before the test reads anything, so
        // it must queue pipelined commands. The loop below then only reads replies.
        if (mode == Mode::AllAtOnce)
            client.sendRaw(allClientLines(transcript));
        for (size_t i = 0; i < transcript.steps.size(); ++i) {
            const QString step = QString::fromUtf8(transcript.steps[i]);
            // In the other modes each client line is sent when its step is reached, so the replies
            // read next answer exactly that command.
            if (step.startsWith(QLatin1String("C: ")) && mode != Mode::AllAtOnce)
                client.sendLine(step.mid(3).toUtf8(), mode == Mode::ByteByByte ? Pop3TestClient::Delivery::ByteByByte
                                                                               : Pop3TestClient::Delivery::LineByLine);
            if (step.startsWith(QLatin1String("S: "))) {
                // One S step can expand to several reply lines, and each is read and compared in
                // turn; the step index in the message locates the failing step.
                for (const QString &expected : expand(step.mid(3)))
                    ASSERT_EQ(client.reply(), expected) << "step " << i;
            }
        }
        if (transcript.end == End::ServerCloses) {
            QByteArray unread;
            // The server must close on its own within the reply timeout, and anything it sent
            // beyond the scripted replies ends up in unread, which must be empty.
            EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs, &unread));
            EXPECT_EQ(unread, QByteArray());
        } else {
            client.close();
        }
        // The lock and file checks run only after the server has logged the disconnect, so they
        // see the state the session left behind.
        ASSERT_TRUE(waitForDisconnectLogged());
        // Both mailboxes are checked whichever user logged in, so a session must not leave any
        // lock held.
        EXPECT_FALSE(alice->MailBox->IsLocked()) << "the session kept the lock";
        EXPECT_FALSE(bob->MailBox->IsLocked()) << "the session kept the lock";
        QStringList kept;
        // kept holds listing positions; order maps each to its file name, and the result is sorted
        // before the comparison with messageFiles.
        for (int n : transcript.kept)
            kept.append(order.at(n - 1));
        kept.sort();
        EXPECT_EQ(messageFiles(QStringLiteral("alice")), kept);
    }

    // Strips the "C: " prefix from each client step and ends it with CR LF, so "C: USER alice"
    // becomes "USER alice\r\n" and "C: " alone becomes an empty line "\r\n".
    static QByteArray allClientLines(const Transcript &transcript)
    {
        QByteArray bytes;
        for (const char *step : transcript.steps) {
            if (QByteArray(step).startsWith("C: "))
                bytes += QByteArray(step + 3) + "\r\n";
        }
        return bytes;
    }

    // File names of alice's messages in listing order, so message n is at index n - 1.
    QStringList order;
    // Unique ids in the same order as order.
    QStringList uids;
};

TEST_P(Pop3TranscriptTest, ServesTheScriptedSession)
{
    const auto [index, mode] = GetParam();
    run(transcripts().at(index), mode);
}

// gtest parameter names may contain only letters, digits and underscores, so every other character
// becomes '_'. For example, "quit before login, line by line" becomes
// "quit_before_login__line_by_line".
std::string testName(const ::testing::TestParamInfo<Pop3TranscriptTest::ParamType> &info)
{
    std::string name = transcripts().at(std::get<0>(info.param)).name + (", " + modeName(std::get<1>(info.param)));
    for (char &c : name) {
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// Combine yields every pair of transcript index and mode, giving three tests per transcript.
INSTANTIATE_TEST_SUITE_P(Scripts, Pop3TranscriptTest,
                         ::testing::Combine(::testing::Range<size_t>(0, transcripts().size()),
                                            ::testing::Values(Mode::LineByLine, Mode::ByteByByte, Mode::AllAtOnce)),
                         testName);

} // namespace
} // namespace proxy::testing

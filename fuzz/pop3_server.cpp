// The proxy's POP3 server dialogue with a client that sends anything: lines cut by the
// server's line assembler, answered by one session on a mailbox of three messages.
#include "fuzz/FuzzInput.h"
#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/MailBox.h"
#include "proxy/Pop3LineAssembler.h"
#include "proxy/Pop3ServerSettings.h"
#include "proxy/Pop3Session.h"

namespace {

// Keeps every byte the session sends, so the replies can be checked afterwards. It refuses TLS by
// throwing and never asks the session to stop.
class RecordingLink : public proxy::Pop3Link {
public:
    void send(const QByteArray &bytes) override { sent += bytes; }
    void flush() override {}
    proxy::Pop3TlsStart startTls() override { throw proxy::Pop3LinkError("no TLS here"); }
    bool stopRequested() const override { return false; }
    QByteArray sent;
};

// A fixture built once per process: a scratch folder, a logger writing there, two users and the
// server settings.
struct Server {
    Server()
        : folder(fuzzing::scratchPath(QStringLiteral("data"))), logger((QDir().mkpath(folder), folder))
    {
        mailBox = QDir(folder).filePath(QStringLiteral("MailDB/alice"));
        QDir().mkpath(mailBox);
        proxy::TLocalUser *alice = users.Add();
        alice->SetMailBoxName(QStringLiteral("alice"));
        alice->SetMailBoxPassword(QStringLiteral("Tr0ub4dor"));
        alice->MailBox->SetPath(mailBox);
        // The second user gets only a name, with no password and no mailbox path.
        proxy::TLocalUser *bob = users.Add();
        bob->SetMailBoxName(QStringLiteral("bob"));
        settings.mailBoxLockWaitMs = 0;
    }

    // The three messages, put back where a QUIT of the last input deleted them.
    void restoreMessages() const
    {
        static const char *const bodies[] = {
            "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n.line\r\n",
            "From: b@example.org\r\nSubject: two\r\n\r\n",
            "Subject: three\r\n\r\n..\r\n.\r\nend\r\n"};
        for (int i = 0; i < 3; ++i) {
            // Names are "mf" plus the number padded to ten digits; for example, i = 0 gives
            // mf0000000001.msg.
            QFile file(QStringLiteral("%1/mf%2.msg").arg(mailBox).arg(i + 1, 10, 10, QLatin1Char('0')));
            // Only missing files are written again; a message still present keeps its bytes.
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.write(bodies[i]);
        }
    }

    QString folder;
    QString mailBox;
    TLogger logger;
    proxy::TLocalUsers users;
    proxy::Pop3ServerSettings settings;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the users and folder outlive each input. The messages are restored because a
    // previous QUIT may have deleted them.
    static Server server;
    server.restoreMessages();
    fuzzing::FuzzInput input(data, size);
    const quint8 pattern = input.takeByte();

    RecordingLink link;
    proxy::Pop3Session session(server.users, server.logger, link, server.settings);
    session.greet();
    proxy::Pop3LineAssembler assembler(server.settings.maxLineBytes);
    // The pattern decides where the rest is cut, so lines cross piece boundaries in varied ways.
    fuzzing::feedInPieces(input.rest(), pattern, [&](QByteArrayView piece) {
        assembler.feed(piece.toByteArray());
        QByteArray line;
        for (;;) {
            // Once the session has finished, for example after QUIT, the remaining bytes are
            // ignored.
            if (session.finished())
                return;
            const proxy::Pop3LineAssembler::Result result = assembler.next(line);
            // A partial line stays in the assembler until the next piece completes it.
            if (result == proxy::Pop3LineAssembler::Result::NeedMore)
                return;
            fuzzing::check(line.size() <= server.settings.maxLineBytes, "a line beyond the limit was taken");
            try {
                if (result == proxy::Pop3LineAssembler::Result::Overlong)
                    session.rejectOverlongLine();
                else
                    session.handleLine(line);
            } catch (const proxy::MailBoxError &) {
                // Leaves only this piece; later pieces are still fed to the assembler.
                return;
            }
        }
    });
    // The greeting guarantees at least one reply, and the last bytes sent must close a line with
    // CRLF.
    fuzzing::check(link.sent.endsWith("\r\n"), "a reply without its line end");
    return 0;
}

// The memory postwick's POP3 server needs to serve one large message: a message file of
// `--mb` MB (default 600) in a mailbox of `postwick --headless`; the process's peak resident
// size (VmHWM of /proc) after the login (whose listing measures the file once), after TOP 1 0
// and after RETR 1 read to its end. A reply read from the file in pieces adds little; one
// read whole adds the message's size.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/PostwickProcess.h"
#include "bench/proxy/ProcessMemory.h"
#include "platform/net/Pop3Client.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace bench;

constexpr qint64 BytesPerMegabyte = 1024 * 1024;
const QString User = QStringLiteral("big");
const QString Password = QStringLiteral("big-pass");
const QByteArray Header = "From: Bob <bob@example.net>\r\nTo: big@example.org\r\nSubject: large\r\n\r\n";

// A message file of about `megabytes` MB: the header, then text lines of 76 characters,
// every tenth one dot-stuffed. Written piece by piece.
qint64 writeLargeMessage(const QString &folder, int megabytes)
{
    QFile file(QDir(folder).filePath(QStringLiteral("mf1000000000.msg")));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + file.fileName()).toStdString());
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += (i % 10 == 0 ? ".." : "") + QByteArray(76, 'x') + "\r\n";
    file.write(Header);
    while (file.size() < megabytes * BytesPerMegabyte)
        file.write(block);
    return file.size();
}

int run(const QStringList &arguments)
{
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const int megabytes = countArgument(arguments, QStringLiteral("--mb"), 600);
    PostwickProcess postwick(program);
    const qint64 fileBytes = writeLargeMessage(postwick.addUser(User, Password), megabytes);
    postwick.start({{QStringLiteral("MultiPOP"), {{QStringLiteral("Interval"), QStringLiteral("10000")}}}});
    const qint64 startKb = peakResidentKb(postwick.processId());

    net::Pop3Client client;
    client.connectToServer(QStringLiteral("127.0.0.1"), postwick.port());
    client.login(User, Password);
    const qint64 listedBytes = client.list(1);
    const qint64 loginKb = peakResidentKb(postwick.processId());
    const QList<QByteArray> top = client.top(1, 0, net::DotStuffing::Remove);
    const qint64 topKb = peakResidentKb(postwick.processId());
    qint64 received = 0;
    client.retr(1, net::DotStuffing::Remove, [&received](QByteArrayView piece) { received += piece.size(); });
    const qint64 retrKb = peakResidentKb(postwick.processId());
    client.quit();
    postwick.stop();

    std::printf("One message file of %.1f MB served by postwick (listed as %lld bytes): peak resident %.1f MB at "
                "start, %.1f MB after the login, %.1f MB after TOP 1 0 (%lld header lines), %.1f MB after RETR 1 "
                "(%.1f MB received)\n",
                double(fileBytes) / BytesPerMegabyte, static_cast<long long>(listedBytes), startKb / 1024.0,
                loginKb / 1024.0, topKb / 1024.0, static_cast<long long>(top.size()), retrKb / 1024.0,
                double(received) / BytesPerMegabyte);
    // The listing counts the message without its stuffed dots, and RETR delivers that many.
    const bool whole = listedBytes < fileBytes && received == listedBytes && top.size() == 4;
    return whole ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runComparison(argc, argv, "bench_proxy_serve_memory", run);
}

// The memory postwick's collector needs for one large message: one message of many
// megabytes in Dovecot, collected by `postwick --headless`; the process's peak resident
// size (VmHWM of /proc) is read when the collection begins and when it is complete. A
// message streamed to disk adds little; one held in memory adds its size.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/CollectionRun.h"
#include "bench/proxy/ProcessMemory.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

using namespace bench;

constexpr int RunTimeoutMsecs = 10 * 60 * 1000;
constexpr qint64 BytesPerMegabyte = 1024 * 1024;
const QString RemoteUser = QStringLiteral("remote");
const QString RemotePassword = QStringLiteral("remote-pass");

// A plain message of about `megabytes` MB: text lines of 76 characters.
QByteArray largeMessage(int megabytes)
{
    const QByteArray line = QByteArray(76, 'x') + '\n';
    QByteArray message = "From: Bob <bob@example.net>\nTo: alice@example.org\nSubject: large\n\n";
    message.reserve(megabytes * BytesPerMegabyte + line.size());
    while (message.size() < megabytes * BytesPerMegabyte)
        message += line;
    return message;
}

int run(const QStringList &arguments)
{
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const int megabytes = countArgument(arguments, QStringLiteral("--mb"), 100);
    testsupport::DovecotServer dovecot({{{RemoteUser, RemotePassword}}});
    dovecot.addMessage(RemoteUser, largeMessage(megabytes));

    CollectionRun collection(program, dovecot.pop3Port(), RemoteUser, RemotePassword);
    collection.start(RunTimeoutMsecs);
    const qint64 idleKb = peakResidentKb(collection.process().processId());
    collection.waitUntilComplete(RunTimeoutMsecs);
    const qint64 peakKb = peakResidentKb(collection.process().processId());
    collection.process().stop();

    qint64 storedBytes = 0;
    for (const QFileInfo &file : QDir(collection.folder()).entryInfoList({QStringLiteral("*.msg")}, QDir::Files))
        storedBytes += file.size();
    std::printf("One message of %d MB collected by postwick: peak resident %.1f MB before the collection, "
                "%.1f MB after it (%+.1f MB); %.1f MB stored, %d left on the server\n",
                megabytes, idleKb / 1024.0, peakKb / 1024.0, (peakKb - idleKb) / 1024.0,
                double(storedBytes) / BytesPerMegabyte, dovecot.messageCount(RemoteUser));
    return storedBytes >= megabytes * BytesPerMegabyte && dovecot.messageCount(RemoteUser) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runComparison(argc, argv, "bench_proxy_collect_memory", run);
}

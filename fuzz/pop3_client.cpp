// The POP3 client and its pipeline against a server that says anything: every answer is
// read within its caps, every failure is an error the callers handle, and no command the
// client sends carries a line break.
#include "fuzz/FuzzInput.h"
#include "fuzz/ServerBytesTransport.h"
#include "platform/net/Pop3Client.h"
#include "platform/net/Pop3Pipeline.h"
#include "platform/net/Pop3Replies.h"

#include <algorithm>

namespace {

// A server's text reaches error texts, the log and the windows only through the one
// filter that replaces control characters.
bool showable(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

template <typename Step>
void attempt(Step step)
{
    try {
        step();
    } catch (const net::NetError &error) {
        fuzzing::check(showable(error.text()), "an error text holds a control character");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();

    // The pure readers on the first line too, as a listing line or status text.
    const QByteArrayView first = fuzzing::prefix(input.rest(), 256);
    (void)net::parsePop3StatusLine(first);
    const net::Pop3Stat stat = net::parsePop3Stat(first);
    fuzzing::check(stat.count >= 0 && stat.sizeBytes >= 0, "a negative STAT figure");
    if (const auto entry = net::parsePop3MessageSize(first))
        fuzzing::check(entry->number >= 1 && entry->sizeBytes >= 0, "a listing entry out of range");
    if (const auto entry = net::parsePop3MessageUid(first))
        fuzzing::check(entry->number >= 1 && !entry->uid.isEmpty(), "a uid entry out of range");

    auto transport = std::make_unique<fuzzing::ServerBytesTransport>(input.rest());
    const fuzzing::ServerBytesTransport *server = transport.get();
    net::Pop3Settings settings;
    settings.maxAnswerBytes = 4096;
    settings.security = (choice & 1) ? net::Security::Auto : net::Security::None;
    net::Pop3Client client(std::move(transport), settings);

    attempt([&] { client.connectToServer(QStringLiteral("127.0.0.1"), 110); });
    if (choice & 2)
        attempt([&] { client.apop(QStringLiteral("ann"), QStringLiteral("secret")); });
    else
        attempt([&] { client.passwordLogin(QStringLiteral("ann"), QStringLiteral("secret")); });
    attempt([&] { (void)client.capa(); });
    attempt([&] { (void)client.stat(); });
    attempt([&] { (void)client.list(); });
    attempt([&] { (void)client.uidl(); });
    attempt([&] { (void)client.top(1, 0, net::DotStuffing::Remove); });

    net::Pop3Pipeline pipeline(client, choice & 4);
    QByteArray streamed;
    const QList<net::Pop3PipelineCommand> batch{
        net::Pop3PipelineCommand::top(1, 0), net::Pop3PipelineCommand::top(2, 0),
        net::Pop3PipelineCommand::retr(3, 100, net::DotStuffing::Keep,
                                       [&streamed](QByteArrayView piece) { streamed += piece; }),
        net::Pop3PipelineCommand::dele(1)};
    int answers = 0;
    attempt([&] {
        const net::Pop3PipelineResult result = pipeline.run(batch, [&](const net::Pop3PipelineAnswer &answer) {
            fuzzing::check(answer.index == answers, "answers out of the commands' order");
            ++answers;
        });
        fuzzing::check(result.answered == answers && result.answered <= result.sent
                           && result.sent <= batch.size(),
                       "the batch's counts do not add up");
    });
    attempt([&] { client.quit(); });

    for (const QByteArray &line : server->sent().split('\n'))
        fuzzing::check(!line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'), "a command holds a line break");
    return 0;
}

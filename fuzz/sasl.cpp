// The SASL client's answers to a server's challenges, and the XOAUTH2 error reader.
#include "fuzz/FuzzInput.h"
#include "platform/net/Sasl.h"

// The first byte picks the mechanism by choice % 3 and sets the argument given to commandLine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const QString user = QStringLiteral("ann@example.org");
    const QString password = QStringLiteral("s3cret \"pass\"");
    net::SaslLogin login = choice % 3 == 0 ? net::SaslLogin::plain(user, password)
                           : choice % 3 == 1 ? net::SaslLogin::login(user, password)
                                             : net::SaslLogin::xoauth2(user, QByteArrayLiteral("ya29.token"));
    // For example, choice 7 passes 14 and picks LOGIN, since 7 % 3 is 1.
    const QByteArray command = login.commandLine(qsizetype(choice) * 2);
    fuzzing::check(!command.contains('\r') && !command.contains('\n'), "a command line holds a line break");
    // Up to four challenges, one input line each. Every answer must stay on one line.
    for (int round = 0; round < 4; ++round) {
        const QByteArrayView challenge = input.takeLine();
        const QByteArray answer = login.answer(challenge);
        fuzzing::check(!answer.contains('\r') && !answer.contains('\n'), "an answer holds a line break");
        // Every challenge also goes through the XOAUTH2 error reader, whatever the mechanism.
        if (const auto text = net::xoauth2ErrorText(challenge)) {
            for (const QChar c : *text)
                fuzzing::check(c.category() != QChar::Other_Control, "a server's error text keeps a control character");
        }
    }
    (void)login.serverError();
    return 0;
}

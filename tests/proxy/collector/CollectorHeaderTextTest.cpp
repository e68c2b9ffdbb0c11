// The collector filters the header decoded as the desktop decodes it: encoded words and
// undeclared 8-bit text give the filters the same text in both programs.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

using namespace collectortest;

namespace {

struct HeaderCase {
    const char *name;
    QByteArray message;
    bool dropped;
};

void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

const HeaderCase headerCases[] = {
    // The category "Lottery" looks for "lottery" in the subject.
    {"EncodedSubjectCaughtByCategory",
     "From: luck@example.biz\r\nSubject: =?UTF-8?B?" + QByteArray("You won the lottery").toBase64() + "?=\r\n\r\nbody\r\n",
     true},
    // The black list holds "Müller".
    {"RawLatin1DisplayNameBlackListed", "From: J\xFCrgen M\xFCller <jm@example.net>\r\nSubject: hi\r\n\r\nbody\r\n", true},
    {"EncodedDisplayNameBlackListed",
     "From: =?ISO-8859-1?Q?J=FCrgen_M=FCller?= <jm@example.net>\r\nSubject: hi\r\n\r\nbody\r\n", true},
    {"RawUtf8DisplayNameBlackListed", "From: J\xC3\xBCrgen M\xC3\xBCller <jm@example.net>\r\nSubject: hi\r\n\r\nbody\r\n",
     true},
    {"RawLatin1OtherNameKept", "From: J\xFCrgen Schmidt <js@example.net>\r\nSubject: hi\r\n\r\nbody\r\n", false},
};

class CollectorHeaderText : public CollectorFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(CollectorHeaderText, FiltersTheDecodedHeader)
{
    const HeaderCase &c = GetParam();
    tables->blackList.append({{QStringLiteral("name"), QStringLiteral(u"Müller")}});
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(c.message);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_EQ(stored(alice), c.dropped ? QList<QByteArray>() : QList<QByteArray>{c.message});
    EXPECT_EQ(server.commandsAfterLogin().contains("RETR 1"), !c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Headers, CollectorHeaderText, ::testing::ValuesIn(headerCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// A users.mfd that ends part-way through a user keeps what it holds: the proxy saves the
// list again at exit, so whatever the load leaves out is gone for good.
#include "StoreTestSupport.h"

#include "proxy/ProxyData.h"

namespace proxy::testing {
namespace {

QByteArray annaRecord()
{
    return stored("anna") + stored("anna-pw") + stored("/m/anna/") + int32Bytes(0) + stored("Anna");
}

// Bob's record up to the end, and the length of each part of it, so a case can cut it.
QByteArray bobRecord()
{
    return stored("bob") + stored("bob-pw") + stored("/m/bob/") + int32Bytes(1) + stored("LAN") + QByteArray(1, '\0')
           + stored("b@example.com") + stored("remote-pw") + stored("pop.example.com") + int32Bytes(995)
           + QByteArray(1, '\1') + stored("Bob");
}

struct CutCase {
    const char *name;
    QByteArray cutBefore; // bob's record ends just before this text
    int extraBytes;       // bytes of it that are still there
    QString shown;        // the users as the list holds them
    bool bobPasswordUnreadable;
};

void PrintTo(const CutCase &c, std::ostream *out)
{
    *out << c.name;
}

// user: mailbox, password, folder, [entries: login/password@server:port on|off], full name
QString show(const TLocalUsers &users)
{
    QStringList shown;
    for (int u = 0; u < users.Count(); ++u) {
        const TLocalUser &user = *users.Items(u);
        QStringList entries;
        for (int e = 0; e < user.Entries.Count(); ++e) {
            const TAccount &entry = *user.Entries.Items(e);
            entries << QStringLiteral("%1/%2@%3:%4 %5")
                           .arg(entry.LoginName, entry.LoginPassword, entry.ServerName)
                           .arg(entry.ServerPort)
                           .arg(entry.Enabled ? "on" : "off");
        }
        shown << QStringLiteral("%1,%2,%3,[%4],%5")
                     .arg(user.MailBoxName(), user.MailBoxPassword(), user.MailBox->Path(), entries.join(u' '),
                          user.FullName);
    }
    return shown.join(u'|');
}

const QString Anna = QStringLiteral("anna,anna-pw,/m/anna/,[],Anna");

const CutCase cutCases[] = {
    {"InTheLastField", "Bob", 2, Anna + "|bob,bob-pw,/m/bob/,[b@example.com/remote-pw@pop.example.com:995 on],", false},
    // An entry's fields after the cut read as zero: the port and the switch are off.
    {"InsideAnEntry", "pop.example.com", 9, Anna + "|bob,bob-pw,/m/bob/,[b@example.com/remote-pw@:0 off],", false},
    {"BeforeTheEntryPassword", "remote-pw", 0, Anna + "|bob,bob-pw,/m/bob/,[b@example.com/@:0 off],", false},
    // A password the file ended before is not the empty password: nobody logs in with it.
    {"InTheUserPassword", "bob-pw", 3, Anna + "|bob,,,[],", true},
    // Of a name cut short nothing is read, so there is no user.
    {"InTheName", "bob", 1, Anna, false},
};

class UsersFileCutShort : public StoreFixture, public ::testing::WithParamInterface<CutCase> {};

TEST_P(UsersFileCutShort, KeepsEveryUserAndEntryAsFarAsRead)
{
    const CutCase &c = GetParam();
    const QByteArray bob = bobRecord();
    // The field's length (four bytes) and extraBytes of its text remain.
    const qsizetype fieldStart = bob.indexOf(c.cutBefore) - 4;
    ASSERT_GE(fieldStart, 0);
    const QString file = path(QStringLiteral("users.mfd"));
    writeBytes(file, int32Bytes(2) + annaRecord() + bob.first(fieldStart + (c.extraBytes > 0 ? 4 + c.extraBytes : 0)));

    TLocalUsers users;
    users.LoadFromFile(file);
    EXPECT_EQ(show(users), c.shown);
    // Saved and read again, the list stays as it was read.
    users.SaveToFile(file);
    TLocalUsers reloaded;
    reloaded.LoadFromFile(file);
    EXPECT_EQ(show(reloaded), c.shown);

    for (const TLocalUsers *list : {&users, &reloaded}) {
        const TLocalUser *bobUser = list->FindUser(QStringLiteral("bob"));
        if (!bobUser)
            continue;
        EXPECT_EQ(bobUser->PasswordUnreadable(), c.bobPasswordUnreadable);
        EXPECT_EQ(list->Authenticate(QStringLiteral("bob"), QString()), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, UsersFileCutShort, ::testing::ValuesIn(cutCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct OtherFileCase {
    const char *file;
    QByteArray bytes;
    const char *told;
};

void PrintTo(const OtherFileCase &c, std::ostream *out)
{
    *out << c.file;
}

const QByteArray entryRecord = stored("LAN") + QByteArray(1, '\0') + stored("b@example.com") + stored("remote-pw")
                               + stored("pop.example.com") + int32Bytes(110) + QByteArray(1, '\1');

const OtherFileCase otherFileCases[] = {
    {"accounts.mfd", int32Bytes(2) + entryRecord + entryRecord.first(5),
     "1 of the 2 entries it names read whole (b@example.com@pop.example.com), entry 2 not read"},
    {"netconn.mfd", int32Bytes(3) + stored("LAN") + QByteArray(16, '\0') + stored("ISDN") + QByteArray(3, '\0'),
     "1 of the 3 connections it names read whole (LAN), connection 2 read in part (ISDN), connection 3 not read"},
};

class OtherCollectionFileDamaged : public StoreFixture, public ::testing::WithParamInterface<OtherFileCase> {};

// The global accounts list and the connection list follow the rule of the users list.
TEST_P(OtherCollectionFileDamaged, IsSetAsideAndTold)
{
    const OtherFileCase &c = GetParam();
    writeBytes(path(QString::fromLatin1(c.file)), c.bytes);
    ProxyData data(dir.path());
    QStringList notices;
    data.setNoticeHandler([&notices](const QString &notice) { notices << notice; });
    data.load();
    const QStringList kept = QDir(dir.path()).entryList({QString::fromLatin1(c.file) + QStringLiteral(".*.bad")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(dir.filePath(kept[0])), c.bytes);
    EXPECT_EQ(notices, QStringList{QStringLiteral("%1 does not read to its end: %2. It is kept as %3; the next save "
                                                  "writes only what was read.")
                                       .arg(QString::fromLatin1(c.file), QString::fromUtf8(c.told),
                                            dir.filePath(kept[0]))});
}

INSTANTIATE_TEST_SUITE_P(Files, OtherCollectionFileDamaged, ::testing::ValuesIn(otherFileCases),
                         [](const auto &info) {
                             return QString::fromLatin1(info.param.file).section('.', 0, 0).toStdString();
                         });

} // namespace
} // namespace proxy::testing

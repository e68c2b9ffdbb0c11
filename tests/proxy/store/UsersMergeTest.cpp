/*
 * Runs two ProxyData instances on one data folder, standing for the running proxy and a users
 * command, and checks that a save merges what the other wrote since its load instead of
 * overwriting it. SetUp writes alice and carol through a third instance, then both instances load
 * that file, so each test starts from the same shared state. usersOnDisk reads the file back
 * through a fresh instance, and describe flattens a list into "name:full name:password" strings in
 * list order. Further tests cover reloadUsersIfChanged, a save waiting on another program's file
 * lock, and a file cut short by another program, which is set aside as a .bad copy with a notice.
 */
#include "StoreTestSupport.h"

#include "platform/os/FileWriteLock.h"
#include "proxy/ProxyData.h"


#include <chrono>
#include <future>
#include <memory>

namespace proxy::testing {
namespace {

// Two programs on one data folder: the running proxy and a `postwick users ...` command.
class UsersMergeTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ProxyData seed(dir.path());
        addUser(seed, QStringLiteral("alice"), QStringLiteral("Alice"));
        addUser(seed, QStringLiteral("carol"), QStringLiteral("Carol"));
        seed.saveUsers();
        proxy.load();
        command.load();
    }

    // Passwords derive from the name, e.g. "bob" gets "bob-pw", so each expected string follows
    // from the name alone.
    static void addUser(ProxyData &data, const QString &name, const QString &fullName)
    {
        TLocalUser *user = data.users.Add();
        user->SetMailBoxName(name);
        user->SetMailBoxPassword(name + QStringLiteral("-pw"));
        user->FullName = fullName;
        user->MailBox->SetPath(data.defaultMailFolder(name));
    }

    static void removeUser(ProxyData &data, const QString &name)
    {
        for (int i = 0; i < data.users.Count(); ++i)
            if (data.users.Items(i)->MailBoxName() == name)
                data.users.Remove(i);
    }

    // "name:full name:password" of every user as a fresh reader of the file sees them.
    QStringList usersOnDisk() const
    {
        // A fresh instance, so the result shows only what the file holds and not the in-memory
        // lists of proxy or command.
        ProxyData reader(dir.path());
        reader.load();
        return describe(reader);
    }

    static QStringList describe(const ProxyData &data)
    {
        QStringList users;
        for (int i = 0; i < data.users.Count(); ++i) {
            const TLocalUser *user = data.users.Items(i);
            users.append(user->MailBoxName() + QLatin1Char(':') + user->FullName + QLatin1Char(':')
                         + user->MailBoxPassword());
        }
        return users;
    }

    ProxyData proxy{dir.path()};
    ProxyData command{dir.path()};
};

// proxy loaded before bob existed and saves after command did. The expected file still keeps bob,
// after the users proxy already had, and proxy's own list takes him in too.
TEST_F(UsersMergeTest, UserAddedByAnotherProgramSurvivesTheEditorsOk)
{
    addUser(command, QStringLiteral("bob"), QStringLiteral("Bob"));
    command.saveUsers();

    proxy.users.FindUser(QStringLiteral("alice"))->FullName = QStringLiteral("Alice Edited");
    proxy.saveUsers();

    const QStringList expected = {QStringLiteral("alice:Alice Edited:alice-pw"), QStringLiteral("carol:Carol:carol-pw"),
                                  QStringLiteral("bob:Bob:bob-pw")};
    EXPECT_EQ(usersOnDisk(), expected);
    EXPECT_EQ(describe(proxy), expected) << "the proxy's own list holds the merge too";
}

// here and there edit two instances loaded from the same seed. there saves first and here second,
// so here's save is the one that meets changes it never loaded.
struct MergeCase {
    const char *name;
    void (*here)(ProxyData &);
    void (*there)(ProxyData &);
    QStringList expected;
};

TEST_F(UsersMergeTest, EachProgramsChangesSurviveTheOthers)
{
    // Per the expectations, a user that here left untouched follows the file, so there's removal
    // of alice and there's edit of carol survive here's later save. A user changed on both sides
    // takes here's values, because here saves last.
    const MergeCase cases[] = {
        {"removed here, added there",
         [](ProxyData &d) { removeUser(d, QStringLiteral("carol")); },
         [](ProxyData &d) { addUser(d, QStringLiteral("bob"), QStringLiteral("Bob")); },
         {"alice:Alice:alice-pw", "bob:Bob:bob-pw"}},
        {"removed there, other user changed here",
         [](ProxyData &d) { d.users.FindUser(QStringLiteral("carol"))->SetMailBoxPassword(QStringLiteral("new")); },
         [](ProxyData &d) { removeUser(d, QStringLiteral("alice")); },
         {"carol:Carol:new"}},
        {"added on both sides",
         [](ProxyData &d) { addUser(d, QStringLiteral("dave"), QStringLiteral("Dave")); },
         [](ProxyData &d) { addUser(d, QStringLiteral("bob"), QStringLiteral("Bob")); },
         {"alice:Alice:alice-pw", "carol:Carol:carol-pw", "bob:Bob:bob-pw", "dave:Dave:dave-pw"}},
        {"one user changed on both sides: the later save wins for it",
         [](ProxyData &d) { d.users.FindUser(QStringLiteral("alice"))->FullName = QStringLiteral("Here"); },
         [](ProxyData &d) {
             d.users.FindUser(QStringLiteral("alice"))->FullName = QStringLiteral("There");
             d.users.FindUser(QStringLiteral("carol"))->FullName = QStringLiteral("Carol There");
         },
         {"alice:Here:alice-pw", "carol:Carol There:carol-pw"}},
        {"nothing changed here", [](ProxyData &) {},
         [](ProxyData &d) { removeUser(d, QStringLiteral("carol")); }, {"alice:Alice:alice-pw"}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading before Clear makes the clear a removal of the users the last case left, so the
        // file is reset to alice and carol rather than merged with them.
        ProxyData seed(dir.path());
        seed.load();
        seed.users.Clear();
        addUser(seed, QStringLiteral("alice"), QStringLiteral("Alice"));
        addUser(seed, QStringLiteral("carol"), QStringLiteral("Carol"));
        seed.saveUsers();
        ProxyData here(dir.path());
        ProxyData there(dir.path());
        here.load();
        there.load();

        c.here(here);
        c.there(there);
        there.saveUsers();
        here.saveUsers();

        EXPECT_EQ(usersOnDisk(), c.expected);
    }
}

TEST_F(UsersMergeTest, ReloadTakesTheOtherProgramsChangesAndKeepsUnsavedOnes)
{
    addUser(command, QStringLiteral("bob"), QStringLiteral("Bob"));
    command.saveUsers();
    proxy.users.FindUser(QStringLiteral("carol"))->FullName = QStringLiteral("Carol Unsaved");

    ASSERT_TRUE(proxy.reloadUsersIfChanged());

    EXPECT_EQ(describe(proxy), (QStringList{"alice:Alice:alice-pw", "carol:Carol Unsaved:carol-pw", "bob:Bob:bob-pw"}));
    proxy.saveUsers();
    EXPECT_EQ(usersOnDisk(), describe(proxy));
}

// A save waits while another program holds the file's lock, then merges what it wrote.
TEST_F(UsersMergeTest, SaveWaitsForTheOtherProgramsLock)
{
    const QString file = path(QString::fromLatin1(ProxyData::UsersFile));
    auto held = std::make_unique<os::FileWriteLock>(file);
    ASSERT_TRUE(held->tryLock(0));
    addUser(command, QStringLiteral("bob"), QStringLiteral("Bob"));
    // SaveToFile writes straight to the file, standing for the other program writing while it
    // holds the lock.
    command.users.SaveToFile(file); // written by the holder of the lock

    proxy.users.FindUser(QStringLiteral("alice"))->FullName = QStringLiteral("Alice Edited");
    // The save runs on another thread. 300 ms later it must still be waiting, and the file still
    // shows command's write without proxy's edit.
    std::future<void> saver = std::async(std::launch::async, [&] { proxy.saveUsers(); });
    EXPECT_EQ(saver.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the save must wait for the lock";
    EXPECT_EQ(usersOnDisk(), (QStringList{"alice:Alice:alice-pw", "carol:Carol:carol-pw", "bob:Bob:bob-pw"}));

    // Destroying the lock releases it. The 10 s bound stops a stuck save from hanging the test,
    // and get() rethrows anything the save threw.
    held.reset();
    ASSERT_EQ(saver.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    saver.get();
    EXPECT_EQ(usersOnDisk(), (QStringList{"alice:Alice Edited:alice-pw", "carol:Carol:carol-pw", "bob:Bob:bob-pw"}));
}

struct DamagedMeanwhileCase {
    const char *name;
    void (*meet)(ProxyData &proxy); // how the running proxy comes upon the damaged file
};

void PrintTo(const DamagedMeanwhileCase &c, std::ostream *out)
{
    *out << c.name;
}

class UsersDamagedMeanwhile : public UsersMergeTest, public ::testing::WithParamInterface<DamagedMeanwhileCase> {};

// Another program left users.mfd cut short inside carol's record. What the file no longer
// gives is no user removed by that program: the proxy keeps carol, sets the file aside and
// says what it could not read.
TEST_P(UsersDamagedMeanwhile, KeepsEveryUserAndSetsTheFileAside)
{
    addUser(command, QStringLiteral("bob"), QStringLiteral("Bob"));
    command.saveUsers();
    const QString file = path(QString::fromLatin1(ProxyData::UsersFile));
    const QByteArray whole = readBytes(file);
    // Keeps the file up to six bytes past where carol's stored form begins, so alice's record is
    // whole and carol's is cut.
    const QByteArray damaged = whole.first(whole.indexOf(stored("carol")) + 6);
    writeBytes(file, damaged);

    QStringList notices;
    proxy.setNoticeHandler([&notices](const QString &notice) { notices << notice; });
    // OnReload meets the damage in reloadUsersIfChanged; OnSave leaves it to the save below.
    GetParam().meet(proxy);
    proxy.saveUsers();

    // carol comes from proxy's own list, since the file no longer gives her whole. bob, whom proxy
    // never loaded and the file cuts off, is not written.
    EXPECT_EQ(usersOnDisk(), (QStringList{"alice:Alice:alice-pw", "carol:Carol:carol-pw"}));
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("users.mfd.*.bad")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(dir.filePath(kept[0])), damaged);
    // The file named three users: alice read whole, while carol and bob (users 2 to 3) were not
    // read.
    EXPECT_EQ(notices, QStringList{QStringLiteral("users.mfd does not read to its end: 1 of the 3 users it names read "
                                                  "whole (alice), users 2 to 3 not read. It is kept as %1; the next "
                                                  "save writes only what was read.")
                                       .arg(dir.filePath(kept[0]))});
}

const DamagedMeanwhileCase damagedMeanwhileCases[] = {
    {"OnReload", [](ProxyData &proxy) { ASSERT_TRUE(proxy.reloadUsersIfChanged()); }},
    {"OnSave", [](ProxyData &) {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UsersDamagedMeanwhile, ::testing::ValuesIn(damagedMeanwhileCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace proxy::testing

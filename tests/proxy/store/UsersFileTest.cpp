/*
 * Tests how TLocalUsers saves and loads users.mfd. In the file, counts are little-endian int32,
 * strings are UTF-8 with an int32 length, and flags are single bytes. Passwords are written in the
 * protected form of the secrets layer, and a plain one in an older file is protected by the next
 * save. If the key is lost, a password loads empty and unreadable but keeps its stored form and
 * blocks login. Entries with connection settings carry extra fields, and a failed save keeps the
 * old file. StoreFixture points the secrets layer at a key file in the temporary folder.
 */
#include "StoreTestSupport.h"

#include <QList>
#include <ostream>

namespace proxy::testing {
namespace {

// One remote account entry, as the test fills it into a TAccount.
struct EntryFields {
    QString connection;
    QString login;
    QString password;
    QString server;
    qint32 port;
    bool enabled;
};

// storedFolder is the folder as both the file and the loaded Path() hold it: a trailing slash is
// added where missing, so "/m/dave" becomes "/m/dave/", while an empty folder stays empty.
struct UserCase {
    const char *name;
    QString mailBoxName;
    QString password;
    QString folder;
    QString fullName;
    QList<EntryFields> entries;
    QString storedFolder; // the folder as the file holds it
};

void PrintTo(const UserCase &c, std::ostream *out)
{
    *out << c.name;
}

// The non-ASCII full name and password check UTF-8 storage. EmptyPasswordsAndFields checks that
// empty passwords are written as empty strings, not protected.
const UserCase userCases[] = {
    {"NoEntries", QStringLiteral("alice"), QStringLiteral("s3cret-pw"), QStringLiteral("/var/mail/MailDB/alice"),
     QStringLiteral("Alice Ärger"), {}, QStringLiteral("/var/mail/MailDB/alice/")},
    {"OneEntry", QStringLiteral("bob"), QStringLiteral("b0b-local-pw"), QStringLiteral("/m/bob/"), QStringLiteral("Bob"),
     {{QStringLiteral("LAN"), QStringLiteral("bob@example.com"), QStringLiteral("r3mote-pw"),
       QStringLiteral("pop.example.com"), 995, false}},
     QStringLiteral("/m/bob/")},
    {"EmptyPasswordsAndFields", QStringLiteral("carol"), QString(), QString(), QString(),
     {{QString(), QString(), QString(), QString(), 110, true}}, QString()},
    {"TwoEntries", QStringLiteral("dave"), QStringLiteral("pässwörd"), QStringLiteral("/m/dave"), QStringLiteral("Dave"),
     {{QStringLiteral("LAN"), QStringLiteral("d1"), QStringLiteral("first-remote"), QStringLiteral("a.example"), 110, true},
      {QStringLiteral("ISDN"), QStringLiteral("d2"), QStringLiteral("second-remote"), QStringLiteral("b.example"), 1110, false}},
     QStringLiteral("/m/dave/")},
};

// Builds one user with its entries in the order given, which is the order the file must hold them.
void fill(TLocalUser &user, const UserCase &c)
{
    user.SetMailBoxName(c.mailBoxName);
    user.SetMailBoxPassword(c.password);
    user.MailBox->SetPath(c.folder);
    user.FullName = c.fullName;
    for (const EntryFields &fields : c.entries) {
        TAccount *entry = user.Entries.Add();
        entry->ConnectionName = fields.connection;
        entry->LoginName = fields.login;
        entry->LoginPassword = fields.password;
        entry->ServerName = fields.server;
        entry->ServerPort = fields.port;
        entry->Enabled = fields.enabled;
    }
}

// An empty password is an empty string; any other is protected and opens to the password.
void expectStoredPassword(const QByteArray &field, const QString &password)
{
    // An empty password must be stored empty, since there is nothing to protect.
    if (password.isEmpty()) {
        EXPECT_TRUE(field.isEmpty());
        return;
    }
    const QString text = QString::fromUtf8(field);
    // Protected with the fixture's key, so unprotect must give the original back.
    EXPECT_TRUE(secrets::isProtected(text)) << field.toStdString();
    EXPECT_EQ(secrets::unprotect(text), password);
}

class UsersFileLayoutTest : public StoreFixture, public ::testing::WithParamInterface<UserCase> {};

TEST_P(UsersFileLayoutTest, FileHoldsTheFieldsInOrderWithProtectedPasswords)
{
    const UserCase &c = GetParam();
    TLocalUsers users;
    // Add returns the new user, filled in place before the save.
    fill(*users.Add(), c);
    users.SaveToFile(path(QStringLiteral("users.mfd")));

    const QByteArray bytes = readBytes(path(QStringLiteral("users.mfd")));
    // FieldCursor reads in save order, so any field out of place shifts every later read and fails
    // it.
    FieldCursor file(bytes);
    EXPECT_EQ(file.int32(), 1);
    EXPECT_EQ(file.string(), c.mailBoxName.toUtf8());
    expectStoredPassword(file.string(), c.password);
    EXPECT_EQ(file.string(), c.storedFolder.toUtf8());
    EXPECT_EQ(file.int32(), c.entries.size());
    for (const EntryFields &fields : c.entries) {
        EXPECT_EQ(file.string(), fields.connection.toUtf8());
        // A new entry's reserved byte is written as 0.
        EXPECT_EQ(file.byte(), 0);
        EXPECT_EQ(file.string(), fields.login.toUtf8());
        expectStoredPassword(file.string(), fields.password);
        EXPECT_EQ(file.string(), fields.server.toUtf8());
        EXPECT_EQ(file.int32(), fields.port);
        EXPECT_EQ(file.byte(), fields.enabled ? 1 : 0);
        if (!fields.password.isEmpty()) {
            // The plain password must appear nowhere in the file, not just not in its own field.
            EXPECT_FALSE(bytes.contains(fields.password.toUtf8()));
        }
    }
    EXPECT_EQ(file.string(), c.fullName.toUtf8());
    // Nothing follows the full name, so entries without connection settings add no bytes.
    EXPECT_TRUE(file.atEnd());
    if (!c.password.isEmpty()) {
        EXPECT_FALSE(bytes.contains(c.password.toUtf8()));
    }
}

TEST_P(UsersFileLayoutTest, LoadGivesBackWhatWasSaved)
{
    const UserCase &c = GetParam();
    TLocalUsers saved;
    fill(*saved.Add(), c);
    saved.SaveToFile(path(QStringLiteral("users.mfd")));

    TLocalUsers loaded;
    loaded.LoadFromFile(path(QStringLiteral("users.mfd")));

    ASSERT_EQ(loaded.Count(), 1);
    const TLocalUser *user = loaded.Items(0);
    EXPECT_EQ(user->MailBoxName(), c.mailBoxName);
    EXPECT_EQ(user->MailBoxPassword(), c.password);
    // The folder comes back with the slash that the save added.
    EXPECT_EQ(user->MailBox->Path(), c.storedFolder);
    EXPECT_EQ(user->FullName, c.fullName);
    // The key has not changed, so every protected password opens.
    EXPECT_FALSE(user->PasswordUnreadable());
    ASSERT_EQ(user->Entries.Count(), c.entries.size());
    for (int i = 0; i < user->Entries.Count(); ++i) {
        const TAccount *entry = user->Entries.Items(i);
        const EntryFields &fields = c.entries[i];
        EXPECT_EQ(entry->ConnectionName, fields.connection);
        EXPECT_EQ(entry->LoginName, fields.login);
        EXPECT_EQ(entry->LoginPassword, fields.password);
        EXPECT_EQ(entry->ServerName, fields.server);
        EXPECT_EQ(entry->ServerPort, fields.port);
        EXPECT_EQ(entry->Enabled, fields.enabled);
        EXPECT_FALSE(entry->PasswordUnreadable());
    }
}

INSTANTIATE_TEST_SUITE_P(Users, UsersFileLayoutTest, ::testing::ValuesIn(userCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One user with one entry whose reserved byte is 7, the passwords as given.
QByteArray carolFile(const QByteArray &userPassword, const QByteArray &entryPassword,
                     const QByteArray &name = " carol ", const QByteArray &folder = "/m/carol")
{
    // The reserved byte 7 shows whether a save writes it back as read. The default name " carol "
    // and folder "/m/carol" are expected to load as "carol" and "/m/carol/".
    return int32Bytes(1) + stored(name) + stored(userPassword) + stored(folder) + int32Bytes(1)
           + stored("LAN") + QByteArray(1, '\7') + stored("c@example.com") + stored(entryPassword)
           + stored("pop.example.com") + int32Bytes(110) + QByteArray(1, '\1') + stored("Carol");
}

using UsersFileTest = StoreFixture;

TEST_F(UsersFileTest, PlainPasswordsLoadAndAreProtectedByTheNextSave)
{
    const QString file = path(QStringLiteral("users.mfd"));
    // Passwords stored plain, not in protected form, as an older file would hold them.
    writeBytes(file, carolFile("plain-local", "plain-remote"));

    TLocalUsers users;
    users.LoadFromFile(file);
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users.Items(0)->MailBoxName(), QStringLiteral("carol"));
    EXPECT_EQ(users.Items(0)->MailBoxPassword(), QStringLiteral("plain-local"));
    EXPECT_EQ(users.Items(0)->MailBox->Path(), QStringLiteral("/m/carol/"));
    ASSERT_EQ(users.Items(0)->Entries.Count(), 1);
    EXPECT_EQ(users.Items(0)->Entries.Items(0)->LoginPassword, QStringLiteral("plain-remote"));
    users.SaveToFile(file);

    const QByteArray bytes = readBytes(file);
    EXPECT_FALSE(bytes.contains("plain-local"));
    EXPECT_FALSE(bytes.contains("plain-remote"));
    // The reserved byte read from the file survives the save.
    EXPECT_TRUE(bytes.contains(QByteArray("LAN") + '\7')) << "the reserved byte is written back as read";
    TLocalUsers reloaded;
    reloaded.LoadFromFile(file);
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.Items(0)->MailBoxPassword(), QStringLiteral("plain-local"));
    EXPECT_EQ(reloaded.Items(0)->Entries.Items(0)->LoginPassword, QStringLiteral("plain-remote"));
}

TEST_F(UsersFileTest, PasswordsOfALostKeyLoadEmptyAndKeepTheirStoredForm)
{
    const QString file = path(QStringLiteral("users.mfd"));
    // Protected with the fixture's key, which the next step switches away from.
    const QByteArray local = secrets::protect(QStringLiteral("local")).toUtf8();
    const QByteArray remote = secrets::protect(QStringLiteral("remote")).toUtf8();
    writeBytes(file, carolFile(local, remote, "carol", "/m/carol/"));
    // The new key path does not exist, so the stored passwords can no longer be opened.
    secrets::setKeyFile(path(QStringLiteral("new-key/secret.key")));

    TLocalUsers users;
    users.LoadFromFile(file);
    ASSERT_EQ(users.Count(), 1);
    const TLocalUser *carol = users.Items(0);
    EXPECT_TRUE(carol->PasswordUnreadable());
    EXPECT_EQ(carol->MailBoxPassword(), QString());
    EXPECT_EQ(carol->FullName, QStringLiteral("Carol"));
    ASSERT_EQ(carol->Entries.Count(), 1);
    EXPECT_TRUE(carol->Entries.Items(0)->PasswordUnreadable());
    EXPECT_EQ(carol->Entries.Items(0)->LoginPassword, QString());
    // Fields after an unreadable password still load, so its stored length is skipped correctly.
    EXPECT_EQ(carol->Entries.Items(0)->ServerName, QStringLiteral("pop.example.com"));

    users.SaveToFile(file);
    // Name and folder were given already normalised, so a save that keeps the unreadable
    // passwords' stored forms writes the file back byte for byte.
    EXPECT_EQ(readBytes(file), carolFile(local, remote, "carol", "/m/carol/"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("new-key/secret.key")))) << "a lost key is not replaced";
}

// Entries with connection settings of their own carry them after their fields; entries
// without keep the layout earlier versions read, so such a file reads as it did.
TEST_F(UsersFileTest, ConnectionSettingsFollowAnEntryOnlyWhenItHasThem)
{
    const QString file = path(QStringLiteral("users.mfd"));
    writeBytes(file, carolFile("local", "remote"));
    TLocalUsers users;
    users.LoadFromFile(file);
    ASSERT_EQ(users.Count(), 1);
    TLocalUser &carol = *users.Items(0);
    // An entry without connection settings loads with the defaults "auto" and "password".
    EXPECT_EQ(carol.Entries.Items(0)->Security, QStringLiteral("auto"));
    EXPECT_EQ(carol.Entries.Items(0)->AuthMethod, QStringLiteral("password"));
    EXPECT_FALSE(carol.Entries.Items(0)->HasConnectionSettings());

    // The new entry has settings of its own, so its record gets the extra fields.
    TAccount *secured = carol.Entries.Add();
    secured->ServerName = QStringLiteral("pop.example.net");
    secured->ServerPort = 995;
    secured->Security = QStringLiteral("tls");
    secured->Fingerprint = QStringLiteral("ab:cd");
    secured->AuthMethod = QStringLiteral("oauth2");
    secured->OAuth2Provider = QStringLiteral("Google");
    users.SaveToFile(file);
    EXPECT_TRUE(readBytes(file).contains(QByteArray("LAN") + '\7')) << "a plain entry keeps its reserved byte";

    TLocalUsers reloaded;
    reloaded.LoadFromFile(file);
    ASSERT_EQ(reloaded.Count(), 1);
    const TLocalUser &again = *reloaded.Items(0);
    ASSERT_EQ(again.Entries.Count(), 2);
    // The entry without settings keeps both its layout and its reserved byte 7, while the new one
    // has reserved 0.
    EXPECT_EQ(again.Entries.Items(0)->Reserved, 7);
    EXPECT_EQ(again.Entries.Items(0)->Security, QStringLiteral("auto"));
    const TAccount &back = *again.Entries.Items(1);
    EXPECT_EQ(back.ServerName, QStringLiteral("pop.example.net"));
    EXPECT_EQ(back.Reserved, 0);
    EXPECT_EQ(back.Security, QStringLiteral("tls"));
    EXPECT_EQ(back.Fingerprint, QStringLiteral("ab:cd"));
    EXPECT_EQ(back.AuthMethod, QStringLiteral("oauth2"));
    EXPECT_EQ(back.OAuth2Provider, QStringLiteral("Google"));
    // The full name comes after the extended entry, so reading it right shows the extra fields
    // were consumed exactly.
    EXPECT_EQ(again.FullName, QStringLiteral("Carol")) << "the user's fields after the entries still line up";
}

// An unreadable password loads empty; it must never let the empty PASS in.
TEST_F(UsersFileTest, UserWithAnUnreadablePasswordCannotLogInUntilOneIsSet)
{
    const QString file = path(QStringLiteral("users.mfd"));
    writeBytes(file, carolFile(secrets::protect(QStringLiteral("local")).toUtf8(), QByteArray(), "carol"));
    secrets::setKeyFile(path(QStringLiteral("new-key/secret.key")));
    TLocalUsers users;
    users.LoadFromFile(file);
    ASSERT_EQ(users.Count(), 1);
    // The problem text names the key file that is now expected, so the user can tell which key is
    // missing.
    EXPECT_NE(users.Items(0)->PasswordProblem().indexOf(QStringLiteral("new-key/secret.key")), -1)
        << users.Items(0)->PasswordProblem().toStdString();

    // The empty password, the old one and a lone space are all refused while the password is
    // unreadable.
    for (const QString &attempt : {QString(), QStringLiteral("local"), QStringLiteral(" ")})
        EXPECT_EQ(users.Authenticate(QStringLiteral("carol"), attempt), nullptr) << attempt.toStdString();
    // The user is still found; only authentication is refused.
    EXPECT_EQ(users.FindUser(QStringLiteral("carol")), users.Items(0));

    // Setting a password, even an empty one, ends the unreadable state.
    users.Items(0)->SetMailBoxPassword(QString());
    EXPECT_EQ(users.Authenticate(QStringLiteral("carol"), QString()), users.Items(0))
        << "a password set again, even an empty one, is the password";
}

TEST_F(UsersFileTest, NewPasswordReplacesTheUnreadableOne)
{
    const QString file = path(QStringLiteral("users.mfd"));
    writeBytes(file, carolFile(secrets::protect(QStringLiteral("local")).toUtf8(), QByteArray()));
    secrets::setKeyFile(path(QStringLiteral("new-key/secret.key")));
    TLocalUsers users;
    users.LoadFromFile(file);
    ASSERT_EQ(users.Count(), 1);

    // Protected with the new key, so after the save and reload it reads and the user is readable
    // again.
    users.Items(0)->SetMailBoxPassword(QStringLiteral("fresh"));
    users.SaveToFile(file);

    TLocalUsers reloaded;
    reloaded.LoadFromFile(file);
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.Items(0)->MailBoxPassword(), QStringLiteral("fresh"));
    EXPECT_FALSE(reloaded.Items(0)->PasswordUnreadable());
}

TEST_F(UsersFileTest, SavingWithoutAUsableKeyThrowsAndKeepsTheFile)
{
    const QString file = path(QStringLiteral("users.mfd"));
    const QByteArray original = carolFile("plain-local", "plain-remote");
    writeBytes(file, original);
    TLocalUsers users;
    users.LoadFromFile(file);
    // A key file of five bytes, which the test expects the secrets layer to refuse when
    // protecting.
    writeBytes(path(QStringLiteral("short.key")), QByteArray(5, 'k'));
    secrets::setKeyFile(path(QStringLiteral("short.key")));

    // The plain passwords must be protected on save; with no usable key the save throws and leaves
    // the old file byte for byte as it was.
    EXPECT_THROW(users.SaveToFile(file), secrets::SecretError);
    EXPECT_EQ(readBytes(file), original);
}

} // namespace
} // namespace proxy::testing

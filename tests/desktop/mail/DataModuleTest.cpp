/*
 * Tests the desktop data module TDM on a data folder of its own: identities, their POP3 accounts,
 * the in and deleted boxes, and the friends and black lists. Each test builds TDM through the
 * fixture's reopen(), which drops the module and opens a fresh one on the same files, so whatever
 * a test sees after reopen came from disk. Several tests open a second TDM or a FilterTables on
 * the same folder. These check that rows written by another program are kept, and that refused
 * posts change neither the table nor its file.
 */
#include "DataModuleFixture.h"

#include "desktop/mail/StoredPasswords.h"
#include "platform/table/SharedFile.h"

#include <QFileInfo>

namespace {

using desktop::TDM;
using desktoptest::DataModuleTest;

// Values for a new account row; the e-mail is the login at example.org. Fields left out take their
// defaults, as the first test checks.
QVariantMap account(qint64 identity, const QString &description, const QString &login)
{
    return {{QStringLiteral("identity"), identity},
            {QStringLiteral("description"), description},
            {QStringLiteral("host"), QStringLiteral("pop.example.org")},
            {QStringLiteral("login"), login},
            {QStringLiteral("email"), login + QStringLiteral("@example.org")}};
}

TEST_F(DataModuleTest, TablesComeBackTypedFromTheirFiles)
{
    TDM &first = reopen();
    // The first identity added becomes the default; bob gets no password.
    const qint64 ann = first.addIdentity(QStringLiteral("ann"), QStringLiteral("ann's pw"));
    const qint64 bob = first.addIdentity(QStringLiteral("bob"), QString());
    first.postAccount(TDM::NewRow, account(ann, QStringLiteral("Work"), QStringLiteral("ann.lee")),
                      QStringLiteral("remote pw"));

    TDM &dm = reopen();
    ASSERT_EQ(dm.cdsIdentities.rowCount(), 2);
    // Looking up "ANN" finds ann, so identity names match regardless of letter case.
    const int annRow = dm.findIdentity(QStringLiteral("ANN"));
    ASSERT_GE(annRow, 0);
    EXPECT_EQ(dm.cdsIdentities.id(annRow), ann);
    EXPECT_EQ(dm.cdsIdentities.value(annRow, QStringLiteral("default")), QVariant(true)) << "the first is the default";
    EXPECT_EQ(dm.cdsIdentities.value(dm.findIdentity(QStringLiteral("bob")), QStringLiteral("default")),
              QVariant(false));
    EXPECT_TRUE(dm.checkIdentityPassword(annRow, QStringLiteral("ann's pw")));
    // One changed letter fails, so the check compares the whole password, case included.
    EXPECT_FALSE(dm.checkIdentityPassword(annRow, QStringLiteral("ann's pW")));
    EXPECT_TRUE(dm.checkIdentityPassword(dm.findIdentity(QStringLiteral("bob")), QString())) << "no password";
    EXPECT_NE(bob, ann);

    ASSERT_EQ(dm.cdsAccounts.rowCount(), 1);
    struct Expect {
        const char *field;
        QVariant value;
    };
    // These are the defaults a new account gets for the fields account() leaves out: port 110,
    // POP3, Login, SMTP port 25, and no stored password. Integers come back as qlonglong.
    const Expect expected[] = {
        {"identity", QVariant(qlonglong(ann))}, {"port", QVariant(qlonglong(110))},
        {"proto", QStringLiteral("POP3")},       {"authtype", QStringLiteral("Login")},
        {"smtp_host_port", QVariant(qlonglong(25))}, {"storepasword", QVariant(false)},
        {"login", QStringLiteral("ann.lee")},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.field);
        EXPECT_EQ(dm.cdsAccounts.value(0, QString::fromLatin1(e.field)), e.value);
    }
    // accountPassword gives the password back in the clear, although the file holds it in another
    // form, as the checks below show.
    EXPECT_EQ(dm.accountPassword(0), QStringLiteral("remote pw"));

    for (const QString &file : {QStringLiteral("identities.dat"), QStringLiteral("accounts.dat")}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = read(file);
        // The whole passwords: a short piece like "pw" turns up in base64 text by chance.
        EXPECT_FALSE(bytes.contains("ann's pw")) << "no password in the clear";
        EXPECT_FALSE(bytes.contains("remote pw")) << "no password in the clear";
        // Any group or other permission bit fails the check; only the owner's bits may be set.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFileInfo(path(file)).permissions() & others, QFile::Permissions()) << "private to the user";
    }
}

TEST_F(DataModuleTest, AccountsAreTheDetailOfTheCurrentIdentity)
{
    TDM &dm = reopen();
    const qint64 ann = dm.addIdentity(QStringLiteral("ann"), QString());
    const qint64 bob = dm.addIdentity(QStringLiteral("bob"), QString());
    dm.postAccount(TDM::NewRow, account(bob, QStringLiteral("Bob 1"), QStringLiteral("b1")));
    dm.postAccount(TDM::NewRow, account(ann, QStringLiteral("Ann 1"), QStringLiteral("a1")));
    dm.postAccount(TDM::NewRow, account(bob, QStringLiteral("Bob 2"), QStringLiteral("b2")));

    // Lists the descriptions of the rows currentAccountRows gives, in the order it gives them,
    // which here is the order the rows were added.
    const auto descriptions = [&dm] {
        QStringList shown;
        for (int row : dm.currentAccountRows())
            shown.append(dm.cdsAccounts.text(row, QStringLiteral("description")));
        return shown;
    };
    EXPECT_TRUE(descriptions().isEmpty()) << "no identity is current";
    // With no identity current, a new account without an identity value is refused with
    // table::ValueError.
    EXPECT_THROW(dm.postAccount(TDM::NewRow, {{QStringLiteral("login"), QStringLiteral("x")}}), table::ValueError)
        << "a new account needs its identity";

    dm.setCurrentIdentity(bob);
    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Bob 1"), QStringLiteral("Bob 2")}));
    dm.setCurrentIdentity(ann);
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("Ann 1")});

    // A new row of the detail gets the current identity and the defaults.
    const qint64 id = dm.postAccount(TDM::NewRow, {{QStringLiteral("login"), QStringLiteral("a2")},
                                                  {QStringLiteral("email"), QStringLiteral("a2@example.org")}});
    // A new account with no description shows "<New account>".
    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Ann 1"), QStringLiteral("<New account>")}));
    const int row = dm.cdsAccounts.rowOfId(id);
    EXPECT_EQ(dm.cdsAccounts.integer(row, QStringLiteral("identity")), ann);
    // With no password argument, the password field stays empty and accountPassword gives an empty
    // text, not an error.
    EXPECT_EQ(dm.cdsAccounts.text(row, QStringLiteral("password")), QString()) << "no password given";
    EXPECT_EQ(dm.accountPassword(row), QString());
}

TEST_F(DataModuleTest, DefaultAndAutoLoginBelongToOneIdentityAtATime)
{
    TDM &dm = reopen();
    const qint64 ann = dm.addIdentity(QStringLiteral("ann"), QString());
    const qint64 bob = dm.addIdentity(QStringLiteral("bob"), QString());
    const qint64 cy = dm.addIdentity(QStringLiteral("cy"), QString());
    const auto holders = [](TDM &m, const QString &field) {
        QStringList names;
        for (int row = 0; row < m.cdsIdentities.rowCount(); ++row)
            if (m.cdsIdentities.boolean(row, field))
                names.append(m.cdsIdentities.text(row, QStringLiteral("username")));
        return names;
    };
    // Only the first identity added is the default.
    EXPECT_EQ(holders(dm, QStringLiteral("default")), QStringList{QStringLiteral("ann")}) << "the first one added";
    EXPECT_EQ(dm.autoLoginRow(), -1);

    // Setting the default or the auto-login moves the flag and the earlier holder loses it, so
    // each flag sits on one row at most.
    dm.setDefaultIdentity(cy);
    dm.setAutoLogin(bob, true);
    dm.setAutoLogin(ann, true);
    EXPECT_EQ(holders(dm, QStringLiteral("default")), QStringList{QStringLiteral("cy")});
    EXPECT_EQ(holders(dm, QStringLiteral("AutoLogin")), QStringList{QStringLiteral("ann")});

    // The flags are stored: a fresh module reads them back from the file.
    TDM &again = reopen();
    EXPECT_EQ(holders(again, QStringLiteral("default")), QStringList{QStringLiteral("cy")});
    ASSERT_EQ(again.autoLoginRow(), again.cdsIdentities.rowOfId(ann)) << "the next start logs in as ann";
    again.setAutoLogin(ann, false);
    EXPECT_EQ(again.autoLoginRow(), -1);
    // An id with no row is refused with ValueError and leaves the default where it was.
    EXPECT_THROW(again.setDefaultIdentity(99), table::ValueError);
    EXPECT_EQ(holders(again, QStringLiteral("default")), QStringList{QStringLiteral("cy")}) << "refused: unchanged";
}

TEST_F(DataModuleTest, ChangesOfAnotherProgramAreReadAgainOnRequest)
{
    TDM &dm = reopen();
    const qint64 ann = dm.addIdentity(QStringLiteral("ann"), QString());
    dm.setCurrentIdentity(ann);
    // A second module on the same folder stands for the command-line program. Its posts reach the
    // files, but the first module sees nothing of them until reloadChanged.
    TDM commandLine(dataDir());
    commandLine.open();
    commandLine.postAccount(TDM::NewRow, account(ann, QStringLiteral("Added meanwhile"), QStringLiteral("a1")));
    commandLine.postName(commandLine.cdsBlackList, TDM::NewRow, QStringLiteral("spam.example"));
    EXPECT_TRUE(dm.currentAccountRows().isEmpty());

    dm.reloadChanged();
    ASSERT_EQ(dm.currentAccountRows().size(), 1) << "the current identity stays";
    EXPECT_EQ(dm.cdsAccounts.text(dm.currentAccountRows().first(), QStringLiteral("description")),
              QStringLiteral("Added meanwhile"));
    ASSERT_EQ(dm.cdsBlackList.rowCount(), 1);
    EXPECT_EQ(dm.cdsBlackList.text(0, QStringLiteral("name")), QStringLiteral("spam.example"));
}

TEST_F(DataModuleTest, RemovingAnIdentityRemovesItsAccounts)
{
    TDM &dm = reopen();
    const qint64 ann = dm.addIdentity(QStringLiteral("ann"), QString());
    const qint64 bob = dm.addIdentity(QStringLiteral("bob"), QString());
    dm.postAccount(TDM::NewRow, account(ann, QStringLiteral("Ann 1"), QStringLiteral("a1")), QStringLiteral("secret"));
    dm.postAccount(TDM::NewRow, account(bob, QStringLiteral("Bob 1"), QStringLiteral("b1")));
    dm.setCurrentIdentity(ann);

    // Removing the current identity sets the current identity to -1, and its accounts leave the
    // files along with it.
    dm.removeIdentity(ann);
    EXPECT_EQ(dm.currentIdentity(), -1);
    TDM &again = reopen();
    ASSERT_EQ(again.cdsIdentities.rowCount(), 1);
    EXPECT_EQ(again.cdsIdentities.text(0, QStringLiteral("username")), QStringLiteral("bob"));
    ASSERT_EQ(again.cdsAccounts.rowCount(), 1);
    EXPECT_EQ(again.cdsAccounts.text(0, QStringLiteral("description")), QStringLiteral("Bob 1"));
}

TEST_F(DataModuleTest, AccountPostsCheckTheirValuesAndChangeNothingWhenRefused)
{
    // misc.ini sets the web-mail domain that an AOL account takes as its host below.
    write(QStringLiteral("misc.ini"), "[webmail]\ndomain=webmail.example.net\n");
    TDM &dm = reopen();
    const qint64 ann = dm.addIdentity(QStringLiteral("ann"), QString());
    const qint64 id = dm.postAccount(TDM::NewRow, account(ann, QStringLiteral("Work"), QStringLiteral("a")));
    // The file's bytes before the refused posts; each refused post must leave them as they are.
    const QByteArray before = read(QStringLiteral("accounts.dat"));

    struct Case {
        const char *name;
        QVariantMap changes;
    };
    // Each case breaks one rule of an account row. Ports must be numbers from 1 to 65535, proto
    // must be a known name in its exact letter case, and the login and e-mail must not be empty. A
    // post with several changes is refused whole when one change is bad, even if the others are
    // good.
    const Case refused[] = {
        {"port 0", {{QStringLiteral("port"), 0}}},
        {"port above 65535", {{QStringLiteral("port"), 65536}}},
        {"SMTP port negative", {{QStringLiteral("smtp_host_port"), -25}}},
        {"unknown proto", {{QStringLiteral("proto"), QStringLiteral("SMTP")}}},
        {"proto in small letters", {{QStringLiteral("proto"), QStringLiteral("pop3")}}},
        {"required login emptied", {{QStringLiteral("login"), QString()}}},
        {"good host with an empty e-mail", {{QStringLiteral("host"), QStringLiteral("b")}, {QStringLiteral("email"), QString()}}},
        {"port no number", {{QStringLiteral("port"), QStringLiteral("pop")}}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(dm.postAccount(id, c.changes), table::ValueError);
        EXPECT_EQ(read(QStringLiteral("accounts.dat")), before);
        EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("host")), QStringLiteral("pop.example.org"));
        EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("email")), QStringLiteral("a@example.org"));
    }

    // Switching proto to AOL replaces the host with the web-mail domain from misc.ini.
    dm.postAccount(id, {{QStringLiteral("proto"), QStringLiteral("AOL")}});
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("host")), QStringLiteral("webmail.example.net"))
        << "a web-mail account's host is the setting";
    dm.postAccount(id, {{QStringLiteral("host"), QStringLiteral("elsewhere.org")}});
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("host")), QStringLiteral("webmail.example.net"))
        << "also when only the host is posted";
    // The host that was set is written to the file, not only held in memory.
    EXPECT_EQ(reopen().cdsAccounts.text(0, QStringLiteral("host")), QStringLiteral("webmail.example.net"));
}

TEST_F(DataModuleTest, BoxesHaveEveryNamedIndex)
{
    TDM &dm = reopen();
    // Each of these fields has an ascending and a descending index in both boxes. The deleted box
    // adds Prichina and idaction, and both boxes end with the idaccount index.
    const QStringList shared{"id", "attachment", "from", "to", "subject", "size", "date", "organization", "Selected"};
    for (table::Table *box : {&dm.cdsInBox, &dm.cdsDelBox}) {
        SCOPED_TRACE(box->name().toStdString());
        QStringList sorted = shared;
        if (box == &dm.cdsDelBox)
            sorted << "Prichina" << "idaction";
        QStringList expected;
        for (const QString &field : sorted)
            expected << field + QStringLiteral("_asc") << field + QStringLiteral("_desc");
        expected << QStringLiteral("idaccount");
        EXPECT_EQ(box->indexNames(), expected);
        EXPECT_EQ(box->currentIndex(), QStringLiteral("id_asc"));
    }
    // Prichina is the last field of the deleted box, and the in box has no such field.
    EXPECT_EQ(dm.cdsDelBox.fieldIndex(QStringLiteral("Prichina")), dm.cdsDelBox.fields().size() - 1);
    EXPECT_EQ(dm.cdsInBox.fieldIndex(QStringLiteral("Prichina")), -1);
    // idaction defaults to 0.
    EXPECT_EQ(dm.cdsDelBox.fields()[dm.cdsDelBox.field(QStringLiteral("idaction"))].defaultValue, QVariant(qlonglong(0)));

    struct Row {
        const char *from;
        int size;
        const char *reason;
    };
    // The rows are added in the order b, c, a, so id order differs from every other order checked.
    for (const Row &r : {Row{"b@x", 300, "spam"}, Row{"c@x", 100, "ads"}, Row{"a@x", 200, "spam"}})
        dm.cdsDelBox.append({{QStringLiteral("from"), QString::fromLatin1(r.from)},
                             {QStringLiteral("size"), r.size},
                             {QStringLiteral("Prichina"), QString::fromLatin1(r.reason)}});
    const auto fromsIn = [&dm](const QString &index) {
        dm.cdsDelBox.setCurrentIndex(index);
        QStringList froms;
        for (int row : dm.cdsDelBox.indexedRows())
            froms.append(dm.cdsDelBox.text(row, QStringLiteral("from")));
        return froms.join(QLatin1Char(' '));
    };
    EXPECT_EQ(fromsIn(QStringLiteral("id_desc")), QStringLiteral("a@x c@x b@x"));
    EXPECT_EQ(fromsIn(QStringLiteral("from_asc")), QStringLiteral("a@x b@x c@x"));
    EXPECT_EQ(fromsIn(QStringLiteral("size_desc")), QStringLiteral("b@x a@x c@x"));
    // b@x and a@x tie on "spam", so they keep the order they were added in, b@x first, even in the
    // descending index.
    EXPECT_EQ(fromsIn(QStringLiteral("Prichina_desc")), QStringLiteral("b@x a@x c@x")) << "ties in arrival order";

    // emptyBoxes clears the rows and resets the id counter, and the InBox file is gone from disk
    // afterwards.
    dm.emptyBoxes();
    EXPECT_TRUE(dm.cdsDelBox.isEmpty());
    EXPECT_EQ(dm.cdsDelBox.id(dm.cdsDelBox.append()), 1) << "a new run counts from 1 again";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("InBox.dat"))));
}

TEST_F(DataModuleTest, BlankNamesAreRefusedAndNothingIsWritten)
{
    TDM &dm = reopen();
    struct Case {
        const char *name;
        table::Table *list;
        QString key;
    };
    const Case cases[] = {
        {"friends", &dm.cdsFriends, QStringLiteral("FriendsFrame.EmptyQuestion")},
        {"black list", &dm.cdsBlackList, QStringLiteral("BlackListFrame.EmptyQuestion")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list's file name, taken from the filter tables, so the check below can confirm that
        // a refused post writes nothing.
        const QString file = QFileInfo(dm.filterTables().pathOf(*c.list)).fileName();
        // An empty text and a text of only spaces and tabs count as blank alike.
        for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t \t")}) {
            const std::optional<desktop::Refusal> refusal = dm.postName(*c.list, TDM::NewRow, blank);
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->key, c.key);
            EXPECT_EQ(refusal->text, QStringLiteral("Please enter value!"));
        }
        EXPECT_FALSE(QFileInfo::exists(path(file))) << "nothing was written";

        // A name with spaces around it is stored trimmed; an empty optional means the post was
        // accepted.
        EXPECT_FALSE(dm.postName(*c.list, TDM::NewRow, QStringLiteral("  spam@example.org ")).has_value());
        ASSERT_EQ(c.list->rowCount(), 1);
        EXPECT_EQ(c.list->text(0, QStringLiteral("name")), QStringLiteral("spam@example.org")) << "trimmed";
        const qint64 id = c.list->id(0);
        // A blank name posted over an existing row is refused too, and the row stays as it was.
        EXPECT_TRUE(dm.postName(*c.list, id, QStringLiteral(" ")).has_value());
        EXPECT_EQ(c.list->text(0, QStringLiteral("name")), QStringLiteral("spam@example.org")) << "the row stays";
        EXPECT_TRUE(read(file).contains("spam@example.org"));
    }
}

// The friends list as the proxy or sorvex-filter sees it: their own FilterTables object on
// the same files, changing them while the desktop's data module is open.
TEST_F(DataModuleTest, FriendsEditedByAnotherProgramMeanwhileAreKept)
{
    TDM &dm = reopen();
    // A FilterTables object on the same folder stands in for the other program; its changes go
    // through edit().
    filter::FilterTables other(dataDir(), filter::Program::Desktop, filter::WriteMode::AtExit);
    other.open();

    EXPECT_FALSE(dm.postName(dm.cdsFriends, TDM::NewRow, QStringLiteral("a@x")).has_value());
    other.edit(other.friends, [](table::Table &t) { t.append({{QStringLiteral("name"), QStringLiteral("b@x")}}); });
    EXPECT_FALSE(dm.postName(dm.cdsFriends, TDM::NewRow, QStringLiteral("c@x")).has_value());
    const qint64 bId = dm.cdsFriends.id(dm.cdsFriends.findRow(QStringLiteral("name"), QStringLiteral("b@x")));
    other.edit(other.friends, [](table::Table &t) { t.append({{QStringLiteral("name"), QStringLiteral("d@x")}}); });
    // b@x, which came from the other program, is removed here by its id after d@x came in
    // meanwhile. The module keeps a@x, c@x and d@x, which it had not read before.
    dm.removeName(dm.cdsFriends, bId);

    const auto names = [](const table::Table &t) {
        QStringList shown;
        for (int row = 0; row < t.rowCount(); ++row)
            shown.append(t.text(row, QStringLiteral("name")));
        return shown.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(dm.cdsFriends), QStringLiteral("a@x c@x d@x"));
    // A reader opened afresh sees the same list in the file.
    filter::FilterTables reader(dataDir(), filter::Program::Proxy, filter::WriteMode::AtExit);
    reader.open();
    EXPECT_EQ(names(reader.friends), QStringLiteral("a@x c@x d@x"));
    other.edit(other.friends, [](table::Table &) {});
    EXPECT_EQ(names(other.friends), QStringLiteral("a@x c@x d@x"));
    // A row appended straight to the table, outside edit(), makes the next edit throw
    // std::logic_error.
    EXPECT_THROW(other.friends.append({{QStringLiteral("name"), QStringLiteral("e@x")}});
                 other.edit(other.friends, [](table::Table &) {}), std::logic_error)
        << "an edit not yet written would be dropped by reading the file again";
}

// An import's names: one write, up to the first blank name.
TEST_F(DataModuleTest, AppendedNamesStopAtTheFirstBlankOne)
{
    TDM &dm = reopen();
    struct Case {
        const char *name;
        QStringList names;
        qsizetype stored;
        bool refused;
    };
    // Each case appends to the black list. stored counts the names written before the first blank
    // one, and a blank name gives a refusal. The list is never emptied between cases, so expected
    // grows by the trimmed names of each case, and the file is checked through a fresh reader.
    const Case cases[] = {
        {"AllStored", {" a@x ", "b@x"}, 2, false},
        {"BlankThird", {"c@x", "d@x", " ", "e@x"}, 2, true},
        {"BlankFirst", {"", "f@x"}, 0, true},
        {"None", {}, 0, false},
    };
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so that a call which never sets stored shows as a mismatch.
        qsizetype stored = -1;
        const std::optional<desktop::Refusal> refusal = dm.appendNames(dm.cdsBlackList, c.names, stored);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(refusal->key, QStringLiteral("BlackListFrame.EmptyQuestion"));
        }
        for (qsizetype i = 0; i < c.stored; ++i)
            expected.append(c.names[i].trimmed());
        filter::FilterTables reader(dataDir(), filter::Program::Proxy, filter::WriteMode::AtExit);
        reader.open();
        QStringList names;
        for (int row = 0; row < reader.blackList.rowCount(); ++row)
            names.append(reader.blackList.text(row, QStringLiteral("name")));
        EXPECT_EQ(names, expected) << "in the file";
    }
}

TEST_F(DataModuleTest, OldPasswordFormsAreTurnedIntoSafeOnesAtOpening)
{
    // ScramblePassword is given the password with ClearMarker in front and the user name.
    const QString clear(desktop::ClearMarker);
    const QString scrambled = desktop::ScramblePassword(clear + QStringLiteral("scrambled pw"), QStringLiteral("ann"),
                                                        desktop::ScrambleMode::Scramble);
    struct Identity {
        const char *name;
        QString stored;
        QString password; // what the identity logs in with afterwards
    };
    // The five stored forms a file may hold: scrambled, plain, marked plain, empty, and a plain
    // text of 20 characters. Of the last one, only the first 19 characters stay the password.
    const Identity identities[] = {
        {"ann", scrambled, QStringLiteral("scrambled pw")},
        {"bob", QStringLiteral("clear pw"), QStringLiteral("clear pw")},
        {"cy", clear + QStringLiteral("marked pw"), QStringLiteral("marked pw")},
        {"dee", QString(), QString()},
        {"eve", QStringLiteral("twenty characters!!!"), QStringLiteral("twenty characters!!")},
    };
    // A bare table with the same fields writes the old file, so it holds the old forms as they
    // are.
    table::Table old(QStringLiteral("Identities"), desktop::identityFields());
    for (const Identity &i : identities)
        old.append({{QStringLiteral("username"), QString::fromLatin1(i.name)}, {QStringLiteral("password"), i.stored}});
    old.save(path(QStringLiteral("identities.dat")));
    table::Table oldAccounts(QStringLiteral("Accounts"), desktop::accountFields());
    const QString accountScrambled = desktop::ScramblePassword(clear + QStringLiteral("remote"), QStringLiteral("a.lee"),
                                                               desktop::ScrambleMode::Scramble);
    oldAccounts.append({{QStringLiteral("identity"), 1}, {QStringLiteral("description"), QStringLiteral("Scrambled")},
                        {QStringLiteral("login"), QStringLiteral("a.lee")}, {QStringLiteral("email"), QStringLiteral("a@x")},
                        {QStringLiteral("password"), accountScrambled}});
    oldAccounts.append({{QStringLiteral("identity"), 1}, {QStringLiteral("description"), QStringLiteral("Clear")},
                        {QStringLiteral("login"), QStringLiteral("b")}, {QStringLiteral("email"), QStringLiteral("b@x")},
                        {QStringLiteral("password"), QStringLiteral("clear remote")}});
    oldAccounts.save(path(QStringLiteral("accounts.dat")));

    TDM &dm = reopen();
    for (const Identity &i : identities) {
        SCOPED_TRACE(i.name);
        const int row = dm.findIdentity(QString::fromLatin1(i.name));
        const QString stored = dm.cdsIdentities.text(row, QStringLiteral("password"));
        EXPECT_EQ(stored.isEmpty(), i.password.isEmpty());
        // After opening, every non-empty identity password is held as an argon2id hash.
        EXPECT_TRUE(stored.isEmpty() || stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
        EXPECT_TRUE(dm.checkIdentityPassword(row, i.password));
        EXPECT_FALSE(dm.checkIdentityPassword(row, QStringLiteral("wrong")));
    }
    // The scrambled account password, scrambled with its login a.lee, comes out as "remote".
    EXPECT_EQ(dm.accountPassword(0), QStringLiteral("remote"));
    EXPECT_EQ(dm.accountPassword(1), QStringLiteral("clear remote"));
    // The clear account password is now in protected form.
    EXPECT_TRUE(secrets::isProtected(dm.cdsAccounts.text(1, QStringLiteral("password"))));
    // The whole passwords: two letters of one turn up in the encoded texts by chance.
    QStringList passwords{QStringLiteral("remote"), QStringLiteral("clear remote")};
    for (const Identity &i : identities)
        if (!i.password.isEmpty())
            passwords.append(i.password);
    for (const QString &file : {QStringLiteral("identities.dat"), QStringLiteral("accounts.dat")}) {
        const QByteArray bytes = read(file);
        for (const QString &password : passwords)
            EXPECT_FALSE(bytes.contains(password.toUtf8())) << password.toStdString() << " in " << bytes.toStdString();
        EXPECT_FALSE(bytes.contains("\\u0004")) << "a scrambled form left in " << bytes.toStdString();
    }
    const QByteArray migrated = read(QStringLiteral("identities.dat"));
    reopen();
    // Opening again leaves the migrated file unchanged byte for byte.
    EXPECT_EQ(read(QStringLiteral("identities.dat")), migrated) << "safe forms are left as they are";
}

TEST_F(DataModuleTest, AnAccountPasswordThatDoesNotDecryptIsReportedAndKept)
{
    TDM &first = reopen();
    const qint64 ann = first.addIdentity(QStringLiteral("ann"), QString());
    first.postAccount(TDM::NewRow, account(ann, QStringLiteral("Work"), QStringLiteral("a")), QStringLiteral("pw"));
    const QString stored = first.cdsAccounts.text(0, QStringLiteral("password"));

    secrets::setKeyFile(temp.filePath(QStringLiteral("other/secret.key"))); // the key is lost
    TDM &dm = reopen();
    try {
        // A password that does not decrypt with the current key throws PasswordError, which names
        // the account by its description.
        dm.accountPassword(0);
        FAIL() << "an unreadable password was read";
    } catch (const desktop::PasswordError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("account Work"))) << error.what();
    }
    // A post that does not touch the password keeps the stored text, which cannot be read now.
    dm.postAccount(dm.cdsAccounts.id(0), {{QStringLiteral("description"), QStringLiteral("Office")}});
    EXPECT_EQ(reopen().cdsAccounts.text(0, QStringLiteral("password")), stored)
        << "never replaced by an empty password";
}

TEST_F(DataModuleTest, AFileOfAnotherStructureIsSetAsideNotLost)
{
    // This is a valid table file, but it is named x and has one field, so it is not the Identities
    // table.
    write(QStringLiteral("identities.dat"), "{\"table\":\"x\",\"fields\":[{\"name\":\"id\",\"type\":\"autoinc\"}],\"rows\":[]}");
    TDM &dm = reopen();
    EXPECT_TRUE(dm.cdsIdentities.isEmpty());
    // One notice arrives through the fixture's handler, and the table opens empty.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QLatin1String("identities.dat does not hold the Identities table"))) << notices[0].toStdString();
    const QStringList kept = QDir(dataDir()).entryList({QStringLiteral("identities*")}, QDir::Files);
    // Before anything new is written, exactly one identities* file is in the folder: the odd file
    // was not deleted.
    EXPECT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    dm.addIdentity(QStringLiteral("ann"), QString());
    // Writing afterwards works, and the new file reads back with one identity.
    EXPECT_EQ(reopen().cdsIdentities.rowCount(), 1);
}

// An accounts file of the version before the connection settings keeps its accounts: they
// take the default security and log in with their password.
TEST_F(DataModuleTest, AccountsFileWithoutConnectionSettingsKeepsItsAccounts)
{
    // An accounts table without the fields added later stands for the older file.
    QList<table::Field> older = desktop::accountFields();
    older.removeIf([](const table::Field &f) { return desktop::accountFieldsAddedLater().contains(f.name); });
    table::Table oldAccounts(QStringLiteral("Accounts"), older);
    oldAccounts.append({{QStringLiteral("identity"), 1}, {QStringLiteral("description"), QStringLiteral("Work")},
                        {QStringLiteral("host"), QStringLiteral("pop.example.org")}, {QStringLiteral("port"), 995},
                        {QStringLiteral("login"), QStringLiteral("ann")}, {QStringLiteral("email"), QStringLiteral("a@x")}});
    oldAccounts.save(path(QStringLiteral("accounts.dat")));

    TDM &dm = reopen();
    // No notice is given: a file that lacks only the later fields is not set aside.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(dm.cdsAccounts.rowCount(), 1);
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("host")), QStringLiteral("pop.example.org"));
    // The missing fields read as their defaults: auto security for POP3 and SMTP, and password
    // login.
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("security")), QStringLiteral("auto"));
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("smtp_security")), QStringLiteral("auto"));
    EXPECT_EQ(dm.cdsAccounts.text(0, QStringLiteral("authmethod")), QStringLiteral("password"));
    // The file is not set aside: still one accounts* file.
    EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("accounts*")}, QDir::Files).size(), 1);
}

TEST_F(DataModuleTest, AnotherRunsRowsSurviveAPost)
{
    TDM &dm = reopen();
    dm.addIdentity(QStringLiteral("ann"), QString());
    desktop::TDM second(dataDir());
    second.open();
    // bob is added by a second module after the first module last read the file.
    second.addIdentity(QStringLiteral("bob"), QString());
    // Posting cy reads bob in as well, so the first module holds all three rows and the file keeps
    // all three.
    dm.addIdentity(QStringLiteral("cy"), QString());
    EXPECT_EQ(dm.cdsIdentities.rowCount(), 3);
    EXPECT_GE(dm.findIdentity(QStringLiteral("bob")), 0);
    EXPECT_EQ(reopen().cdsIdentities.rowCount(), 3);
}

} // namespace

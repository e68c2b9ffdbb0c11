#include "DataModuleFixture.h"

#include "desktop/mail/BodyRetrieval.h"
#include "desktop/mail/ProcessRun.h"
#include "desktop/mail/ReceiveRun.h"

#include <QDir>

// Which identity's accounts the data module hands to the runs, and what becomes of accounts
// whose identity is lost with identities.dat.
namespace {

using desktop::TDM;
using desktoptest::DataModuleTest;

class IdentityOwnershipTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        reopen();
        dm->filterTables().open();
        ann = dm->addIdentity(QStringLiteral("ann"), QStringLiteral("ann's pw"));
        bob = dm->addIdentity(QStringLiteral("bob"), QString());
        annsAccount = addAccount(ann, QStringLiteral("Ann's mail"));
        bobsAccount = addAccount(bob, QStringLiteral("Bob's mail"));
    }

    qint64 addAccount(qint64 identity, const QString &description)
    {
        return dm->postAccount(TDM::NewRow,
                               {{QStringLiteral("identity"), identity},
                                {QStringLiteral("description"), description},
                                {QStringLiteral("host"), QStringLiteral("pop.example.org")},
                                {QStringLiteral("login"), description.left(3)},
                                {QStringLiteral("email"), QStringLiteral("x@example.org")}},
                               QStringLiteral("stored pw"));
    }

    int appendRow(table::Table &box, qint64 account)
    {
        return box.append({{QStringLiteral("idaccount"), account}, {QStringLiteral("messagenum"), 1},
                           {QStringLiteral("idaction"), 1}});
    }

    static QList<qint64> ids(const QList<desktop::MailAccount> &accounts)
    {
        QList<qint64> result;
        for (const desktop::MailAccount &account : accounts)
            result.append(account.id);
        return result;
    }

    qint64 ann = 0;
    qint64 bob = 0;
    qint64 annsAccount = 0;
    qint64 bobsAccount = 0;
};

TEST_F(IdentityOwnershipTest, EverySnapshotTakesOnlyTheLoggedInIdentitysAccounts)
{
    EXPECT_TRUE(desktop::takeReceiveSnapshot(*dm, nullptr).accounts.isEmpty()) << "nobody logged in";
    dm->logIn(ann);
    appendRow(dm->cdsInBox, annsAccount);
    // The settings dialog makes another identity current: the runs stay ann's.
    dm->setCurrentIdentity(bob);
    EXPECT_EQ(ids(desktop::takeReceiveSnapshot(*dm, nullptr).accounts), QList<qint64>{annsAccount});

    // Rows naming bob's account (left behind, or put there by mistake) reach no server of his.
    appendRow(dm->cdsDelBox, bobsAccount);
    appendRow(dm->cdsDelBox, annsAccount);
    const int bobsRow = appendRow(dm->cdsInBox, bobsAccount);
    const desktop::ProcessSnapshot process =
        desktop::takeProcessSnapshot(*dm, nullptr, desktop::ProcessAction::ProcessMail);
    EXPECT_EQ(process.rows.size(), 2) << "the row stays, with its failure";
    EXPECT_EQ(ids(process.accounts), QList<qint64>{annsAccount});
    EXPECT_THROW(desktop::takeBodyRequest(*dm, desktop::Box::InBox, dm->cdsInBox.id(bobsRow)), std::invalid_argument);
    const desktop::BodyRequest own = desktop::takeBodyRequest(*dm, desktop::Box::InBox, dm->cdsInBox.id(0));
    ASSERT_TRUE(own.account.has_value());
    EXPECT_EQ(own.account->id, annsAccount);
    EXPECT_EQ(dm->loggedAccountRow(bobsAccount), -1);

    // Every login empties the boxes: they held the mail of the identity before.
    dm->logIn(bob);
    EXPECT_TRUE(dm->cdsInBox.isEmpty());
    EXPECT_TRUE(dm->cdsDelBox.isEmpty());
    EXPECT_EQ(dm->currentIdentity(), bob);
    EXPECT_EQ(ids(desktop::takeReceiveSnapshot(*dm, nullptr).accounts), QList<qint64>{bobsAccount});

    // Removing the logged-in identity logs it out.
    appendRow(dm->cdsInBox, bobsAccount);
    dm->removeIdentity(bob);
    EXPECT_EQ(dm->loggedIdentity(), -1);
    EXPECT_TRUE(dm->cdsInBox.isEmpty());
}

TEST_F(IdentityOwnershipTest, ADamagedIdentitiesFileHandsNoAccountToANewIdentity)
{
    const QByteArray backup = read(QStringLiteral("identities.dat"));
    write(QStringLiteral("identities.dat"), "not a table\n");
    reopen();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("identities.dat does not hold the Identities table"))) << notices[0].toStdString();
    EXPECT_TRUE(dm->cdsIdentities.isEmpty());
    EXPECT_EQ(dm->orphanedAccountList(), QStringLiteral("\"Ann's mail\", \"Bob's mail\""));

    // The first new identity would have been id 1, ann's: it gets an id no account names.
    const qint64 eve = dm->addIdentity(QStringLiteral("eve"), QString());
    EXPECT_GT(eve, bob);
    dm->logIn(eve);
    EXPECT_TRUE(dm->loggedAccountRows().isEmpty());
    EXPECT_TRUE(desktop::takeReceiveSnapshot(*dm, nullptr).accounts.isEmpty());
    reopen();
    EXPECT_GT(dm->addIdentity(QStringLiteral("fay"), QString()), eve) << "kept in the file";
    EXPECT_EQ(dm->orphanedAccountRows().size(), 2);

    // Restoring the file (the user's copy) gives the accounts back to their identities.
    EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("identities.dat.*.bad")}, QDir::Files).size(), 1)
        << "the damaged file is kept";
    write(QStringLiteral("identities.dat"), backup);
    EXPECT_TRUE(reopen().orphanedAccountList().isEmpty());

    // Removed, they are gone with their stored passwords.
    dm->removeIdentity(bob);
    EXPECT_EQ(dm->orphanedAccountRows().size(), 0) << "removing an identity removes its accounts";
    dm->postAccount(TDM::NewRow, {{QStringLiteral("identity"), 99},
                                  {QStringLiteral("description"), QStringLiteral("Lost")},
                                  {QStringLiteral("login"), QStringLiteral("l")},
                                  {QStringLiteral("email"), QStringLiteral("l@example.org")}});
    EXPECT_EQ(dm->removeOrphanedAccounts(), 1);
    ASSERT_EQ(reopen().cdsAccounts.rowCount(), 1);
    EXPECT_EQ(dm->cdsAccounts.integer(0, QStringLiteral("identity")), ann);
}

} // namespace

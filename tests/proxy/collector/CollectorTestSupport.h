#pragma once

#include "collections/Connections.h"
#include "filter/Filter.h"
#include "filter/FilterTables.h"
#include "filter/ProxyFilter.h"
#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/MailCollector.h"

#include "integration/support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace collectortest {

inline const QString RemoteLogin = QStringLiteral("alice.remote");
inline const QString RemotePassword = QStringLiteral("s3cret pass");

// Messages as a server sends them after RETR (lines beginning with "." stuffed).
inline const QByteArray Ham = "From: Bob <bob@example.net>\r\nTo: alice@example.org\r\nSubject: minutes\r\n"
                              "\r\nFirst line\r\n..line that began with a dot\r\n..\r\nlast line\r\n\r\n";
inline const QByteArray Ham2 = "From: carol@example.net\r\nSubject: Re: minutes\r\n  folded on\r\n\r\nThanks.\r\n";
inline const QByteArray Spam = "From: Cheap <spammer@example.com>\r\nSubject: pills\r\n\r\nBuy now\r\n";
inline const QByteArray Lottery = "From: luck@example.biz\r\nSubject: You won the LOTTERY\r\n\r\nClaim it\r\n";

// A phonebook that lists one dial-up entry besides the local network.
class OneEntryPhonebook : public os::Phonebook {
public:
    int listEntries(int, QStringList &names) override
    {
        names = {QStringLiteral("Office Dial-up")};
        return 0;
    }
    int hangUp(quint32) override { return 0; }
};

// A category that kills what its one expression (rule by name, case ignored) catches,
// posted as the tables' write mode says.
void addKillCategory(filter::FilterTables &tables, const QString &name, const QString &rule, const QString &fields,
                     const QString &content);

// The collector's log lines as "Kind: text", in order; other sources are left out.
QStringList collectorLog(const QString &dataFolder);

// Checks the log line by line: "%PORT%" in an expected line stands for the port, and an
// expected line ending in "*" matches every line that begins with the rest.
void expectLog(const QStringList &actual, QStringList expected, quint16 port);

QList<QByteArray> sorted(QList<QByteArray> list);

// A data folder with the proxy's filters (black list "spammer@example.com", friend
// "pal@example.com", category "Lottery" killing subjects that contain "lottery"), the
// connection list (LAN and "Office Dial-up"), a logger, the users list and the settings.
class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A user with a mailbox folder MailDB/<name> that exists.
    proxy::TLocalUser &addUser(const QString &mailBoxName);
    // An entry for RemoteLogin at 127.0.0.1:port over plain text (security "none").
    proxy::TAccount &addEntry(proxy::TLocalUser &user, quint16 port, const QString &password = RemotePassword,
                              const QString &connection = QStringLiteral("LAN"));
    QString folderOf(const proxy::TLocalUser &user) const;
    // The files of the user's mailbox, sorted.
    QList<QByteArray> stored(const proxy::TLocalUser &user) const;
    // Makes every expression fail in the engine, as a rule edited outside the program would.
    void breakFilters();
    // A category of the proxy's tables that kills what its one expression catches.
    void addCategory(const QString &name, const QString &rule, const QString &fields, const QString &content)
    {
        addKillCategory(*tables, name, rule, fields, content);
    }

    std::unique_ptr<proxy::TMailCollector> makeCollector();
    void runOnce() { makeCollector()->runOnce(); }
    QStringList log() const { return collectorLog(dir.path()); }
    QString dataDir() const { return dir.path(); }

    QTemporaryDir dir;
    OneEntryPhonebook phonebook;
    collections::TConnections connections{collections::TCoollection::Layout::Headerless, phonebook};
    std::unique_ptr<filter::FilterTables> tables;
    std::unique_ptr<filter::TFilter> filterObject;
    std::unique_ptr<filter::ProxyFilter> proxyFilter;
    std::unique_ptr<TLogger> logger;
    proxy::TLocalUsers users;
    proxy::CollectorSettings settings;
};

} // namespace collectortest

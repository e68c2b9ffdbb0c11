/*
 * Sets up what the mail-collector tests share: a temporary data folder whose filter tables are
 * first written as the desktop client writes them and then reopened as the proxy, plus the filter,
 * proxy filter, logger, connection list and settings a TMailCollector is built from. Tests add
 * users and entries, run a collector made from that state, then read back the mailbox files and
 * the collector's log lines. SetUp has to run before the other members, since they use the tables,
 * filter and logger it creates.
 */
#include "CollectorTestSupport.h"

#include "proxy/MailBox.h"
#include "platform/text/TextLines.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace collectortest {

QStringList collectorLog(const QString &dataFolder)
{
    QFile file(TLogger::logFilePath(dataFolder));
    // A log that is missing or can't be opened gives an empty list, so a test that expects lines
    // fails at the comparison rather than here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps only records tagged [MPOP] and followed by three spaces; capture 1 is the word in the
    // second bracket, capture 2 the rest, so "[...] [Info] [12] [MPOP]   Connected" becomes "Info:
    // Connected".
    static const QRegularExpression record(QStringLiteral(R"(^\[[^\]]+\] \[(\w+)\]\s*\[\d+\] \[MPOP\]   (.*)$)"));
    QStringList lines;
    for (const QString &line : text::lines(QString::fromUtf8(file.readAll()))) {
        const QRegularExpressionMatch match = record.match(line);
        if (match.hasMatch())
            lines.append(match.captured(1) + QStringLiteral(": ") + match.captured(2));
    }
    return lines;
}

void expectLog(const QStringList &actual, QStringList expected, quint16 port)
{
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QString &line = expected[i];
        // The port is put in first, so a wildcard prefix may contain it.
        line.replace(QStringLiteral("%PORT%"), QString::number(port));
        if (line.endsWith(QLatin1Char('*')) && i < actual.size() && actual[i].startsWith(line.chopped(1)))
            line = actual[i];
    }
    EXPECT_EQ(actual, expected);
}

void addKillCategory(filter::FilterTables &tables, const QString &name, const QString &rule, const QString &fields,
                     const QString &content)
{
    const int category = tables.category.append(
        {{QStringLiteral("NameCategory"), name}, {QStringLiteral("idAction"), filter::ActionKill}});
    // The category is posted before the expression that refers to it by id is added.
    tables.post(tables.category);
    const int ruleRow = tables.rules.findRow(QStringLiteral("Name"), rule);
    // When no rule has this name, the assertion returns from the function and no expression is
    // added.
    ASSERT_GE(ruleRow, 0) << rule.toStdString();
    tables.expr.append({{QStringLiteral("idFilter"), tables.category.id(category)},
                        {QStringLiteral("idRule"), tables.rules.id(ruleRow)},
                        {QStringLiteral("Fields"), fields},
                        {QStringLiteral("Content"), content},
                        {QStringLiteral("CaseMatch"), QStringLiteral("True")}}); // ignore case
    tables.post(tables.expr);
}

QList<QByteArray> sorted(QList<QByteArray> list)
{
    // Sorting makes the comparison independent of directory order and of the order messages were
    // collected in.
    std::sort(list.begin(), list.end());
    return list;
}

void CollectorFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    {
        // Written as the desktop client writes them; the proxy then opens the files.
        filter::FilterTables desktop(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        desktop.open();
        desktop.blackList.append({{QStringLiteral("name"), QStringLiteral("spammer@example.com")}});
        desktop.friends.append({{QStringLiteral("name"), QStringLiteral("pal@example.com")}});
        addKillCategory(desktop, QStringLiteral("Lottery"), QStringLiteral("Contains"), QStringLiteral("3"),
                        QStringLiteral("lottery"));
        desktop.saveModified();
    }
    tables = std::make_unique<filter::FilterTables>(dataDir(), filter::Program::Proxy, filter::WriteMode::AtExit);
    tables->open();
    filterObject = std::make_unique<filter::TFilter>(*tables);
    proxyFilter = std::make_unique<filter::ProxyFilter>(*tables, *filterObject);
    logger = std::make_unique<TLogger>(dataDir());
    // The list holds the LAN and the phonebook's one dial-up entry.
    connections.Refresh(collections::TConnections::ProxyPhonebookEntries);
    // Short waits keep tests of silent servers and locked mailboxes brief.
    settings.remoteTimeoutMs = 1500;
    settings.mailBoxLockWaitMs = 100;
    // One entry at a time, so that the log of a run is in the order of its entries; the
    // tests of entries collected at once ask for more.
    settings.concurrentEntries = 1;
    // The collector's state lives inside the temporary folder, so each test starts without it.
    settings.stateDir = QDir(dataDir()).filePath(QStringLiteral("Collector"));
}

proxy::TLocalUser &CollectorFixture::addUser(const QString &mailBoxName)
{
    proxy::TLocalUser &user = *users.Add();
    user.SetMailBoxName(mailBoxName);
    const QString folder = QDir(dataDir()).filePath(QStringLiteral("MailDB/") + mailBoxName);
    // EXPECT rather than ASSERT, so the user is still returned when the folder can't be made.
    EXPECT_TRUE(QDir().mkpath(folder));
    user.MailBox->SetPath(folder);
    return user;
}

proxy::TAccount &CollectorFixture::addEntry(proxy::TLocalUser &user, quint16 port, const QString &password,
                                            const QString &connection)
{
    proxy::TAccount &entry = *user.Entries.Add();
    entry.ConnectionName = connection;
    entry.ServerName = QStringLiteral("127.0.0.1");
    entry.ServerPort = port;
    entry.LoginName = RemoteLogin;
    entry.LoginPassword = password;
    // The servers of these tests speak plain text; the tests of secure connections say so.
    entry.Security = QStringLiteral("none");
    return entry;
}

QString CollectorFixture::folderOf(const proxy::TLocalUser &user) const
{
    return user.MailBox->Path();
}

QList<QByteArray> CollectorFixture::stored(const proxy::TLocalUser &user) const
{
    QList<QByteArray> messages;
    const QDir folder(folderOf(user));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        // Files the mailbox keeps for itself are not messages.
        if (proxy::TMailBox::IsOwnFile(name))
            continue;
        QFile file(folder.filePath(name));
        // An unreadable file still counts as one message, so the number of stored messages stays
        // right.
        messages.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return sorted(messages);
}

void CollectorFixture::breakFilters()
{
    for (int row = 0; row < tables->rules.rowCount(); ++row)
        tables->rules.setValue(row, QStringLiteral("RegularExpr"), QStringLiteral("($&"));
    filterObject->setCacheStale();
}

std::unique_ptr<proxy::TMailCollector> CollectorFixture::makeCollector()
{
    return std::make_unique<proxy::TMailCollector>(users, connections, *proxyFilter, *logger, settings);
}

} // namespace collectortest

#pragma once

#include "desktop/mail/DataModuleFixture.h"
#include "desktop/mail/RecordingRunListener.h"
#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/ReceiveRun.h"
#include "filter/FilterTables.h"
#include "platform/os/MailClients.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <functional>
#include <new>
#include <optional>

// The receive run's tests: a listener that writes down every report, and a data module with
// an identity whose accounts the tests point at their servers.
namespace receivetest {

// Where the run looks for mail clients: a folder of desktop entries and a list of running
// programs, both the test's own (none by default). Out of memory, the first question a run
// asks on its thread throws std::bad_alloc.
class FakeMailClients final : public os::MailClientSources {
public:
    QStringList applicationFolders() const override
    {
        if (outOfMemory)
            throw std::bad_alloc();
        return folders;
    }
    QStringList runningPrograms() const override { return running; }

    QStringList folders;
    QStringList running;
    bool outOfMemory = false;
};

// A row as one line: box, message number, size, from, subject, action and reason.
inline QString rowLine(const desktop::ReceivedRow &row)
{
    return QStringLiteral("%1 #%2 %3b from %4 | %5 | action %6%7")
        .arg(row.box == desktop::Box::InBox ? QStringLiteral("InBox") : QStringLiteral("DelBox"))
        .arg(row.messageNumber)
        .arg(row.size)
        .arg(row.from, row.subject)
        .arg(row.actionId)
        .arg(row.reason.isEmpty() ? QString() : QStringLiteral(" | ") + row.reason);
}

// Every report as one line, in order (runtest::RecordingRunListener), rows as rowLine. The
// rows are kept as well.
class RecordingListener : public runtest::RecordingRunListener<desktop::ReceiveListener> {
public:
    void boxesEmptied() override
    {
        note(QStringLiteral("boxes emptied"));
        if (data)
            data->boxesEmptied();
    }
    void accountDescription(const QString &description) override { note(QStringLiteral("account ") + description); }
    void accountCounts(int messages, qint64 size) override
    {
        note(QStringLiteral("messages %1, %2 bytes").arg(messages).arg(size));
    }
    void progressMaximum(int maximum) override { note(QStringLiteral("progress maximum %1").arg(maximum)); }
    void progressStep() override { note(QStringLiteral("progress step")); }
    void rowAppended(const desktop::ReceivedRow &row) override
    {
        rows.append(row);
        note(rowLine(row));
        if (data)
            data->rowAppended(row);
    }
    void accountRead(qint64 accountId) override
    {
        if (data)
            data->accountRead(accountId);
    }
    void filterHit(qint64 categoryId, qint64 exprId) override
    {
        note(QStringLiteral("hit category %1 expression %2").arg(categoryId).arg(exprId));
    }
    void filterHitsSaved() override
    {
        note(QStringLiteral("filter hits saved"));
        if (data)
            data->filterHitsSaved();
    }

    QList<desktop::ReceivedRow> rows;
    // When set, the data reports also go to the data module, as in the program.
    desktop::ReceiveDataAdapter *data = nullptr;
};

// A session of another mail client (USER/PASS in plain text) on the mailbox at host:port,
// not yet logged in.
inline std::unique_ptr<desktop::TPOP3Send> otherClient(const QString &host, quint16 port, const QString &user,
                                                       const QString &password)
{
    auto session = std::make_unique<desktop::TPOP3Send>();
    session->Host = host;
    session->Port = QString::number(port);
    session->Username = user;
    session->Password = password;
    session->AuthType = 1;
    return session;
}

// A POP3 conversation up to a successful USER/PASS login of `login` with the password "pw".
inline QList<QByteArray> loggedIn(const QByteArray &login)
{
    return {"S: +OK ready", "C: USER " + login, "S: +OK", "C: PASS pw", "S: +OK logged in"};
}

inline const QList<QByteArray> Quit{"C: QUIT", "S: +OK bye"};

// The answer to TOP n 0: the header lines, the empty line after them, the end.
inline QList<QByteArray> top(int number, const QList<QByteArray> &header = {"From: spam@example.net", "Subject: buy"})
{
    QList<QByteArray> steps{"C: TOP " + QByteArray::number(number) + " 0", "S: +OK"};
    for (const QByteArray &line : header)
        steps.append("S: " + line);
    steps << "S: " << "S: .";
    return steps;
}

// The server's UIDL listing of the message numbers given, in order: number N has the id
// "uidN", or "uid" and the number at the same place in `ids` when there is one.
inline QList<QByteArray> uidl(const QList<int> &numbers, const QList<int> &ids = {})
{
    QList<QByteArray> steps{"C: UIDL", "S: +OK"};
    for (qsizetype i = 0; i < numbers.size(); ++i)
        steps.append("S: " + QByteArray::number(numbers[i]) + " uid" + QByteArray::number(ids.value(i, numbers[i])));
    steps.append("S: .");
    return steps;
}
// The CAPA a session asks before its first batch, answered with PIPELINING: the batch's
// commands then go out ahead of their answers (the transcript reads them as they come).
inline const QList<QByteArray> CapaPipelining{"C: CAPA", "S: +OK", "S: PIPELINING", "S: ."};

// The reports of one account that logs in, has no messages and logs out.
inline QStringList emptyAccountReports(const QString &description, const QString &login, const QString &host)
{
    const QString loginEntry = QStringLiteral("Login %1@%2").arg(login, host);
    return {QStringLiteral("account ") + description,
            QStringLiteral("+ ") + loginEntry,
            QStringLiteral("= %1 Ok").arg(loginEntry),
            QStringLiteral("+ Status Information"),
            QStringLiteral("progress maximum 0"),
            QStringLiteral("= Status Information Ok"),
            QStringLiteral("messages 0, 0 bytes"),
            QStringLiteral("+ Message Size Listing"),
            QStringLiteral("= Message Size Listing Ok"),
            QStringLiteral("+ Logout"),
            QStringLiteral("+ ")};
}

// A data module with the identity "ann" (no password) logged in and the filter tables open.
class ReceiveFixture : public desktoptest::DataModuleTest {
protected:
    void SetUp() override
    {
        desktoptest::DataModuleTest::SetUp();
        reopen();
        dm->filterTables().open();
        dm->logIn(dm->addIdentity(QStringLiteral("ann"), QString()));
    }

    // Plain POP3 (security "none"): the scripted transcripts have no CAPA and STLS.
    qint64 addAccount(const QString &description, const QString &host, quint16 port, const QString &login,
                      const QString &password, const QString &proto = QStringLiteral("POP3"))
    {
        return dm->postAccount(desktop::TDM::NewRow,
                               {{QStringLiteral("description"), description},
                                {QStringLiteral("security"), QStringLiteral("none")},
                                {QStringLiteral("host"), host},
                                {QStringLiteral("port"), port},
                                {QStringLiteral("proto"), proto},
                                {QStringLiteral("login"), login},
                                {QStringLiteral("email"), login + QStringLiteral("@example.org")}},
                               password);
    }

    // A category with one expression; returns the category's id.
    qint64 addCategory(const QString &name, int action, const QString &fields, int rule, const QString &content)
    {
        filter::FilterTables &t = dm->filterTables();
        const qint64 category = t.category.id(
            t.category.append({{QStringLiteral("NameCategory"), name}, {QStringLiteral("idAction"), action}}));
        t.post(t.category);
        t.expr.append({{QStringLiteral("idFilter"), category},
                       {QStringLiteral("idRule"), rule},
                       {QStringLiteral("Fields"), fields},
                       {QStringLiteral("Content"), content},
                       {QStringLiteral("CaseMatch"), false}});
        t.post(t.expr);
        return category;
    }

    void addName(table::Table &list, const QString &name) { ASSERT_FALSE(dm->postName(list, desktop::TDM::NewRow, name)); }

    // Runs a receive run of the logged-in identity, its reports going to `listener`; every
    // wait for a server may take waitMs.
    desktop::ReceiveRun::Outcome receive(RecordingListener &listener, int waitMs = 10000)
    {
        desktop::ReceiveSnapshot snapshot = desktop::takeReceiveSnapshot(*dm, nullptr);
        snapshot.timeoutMs = waitMs;
        snapshot.pipelining = pipelining;
        snapshot.workLimitChars = workLimitChars;
        run = std::make_unique<desktop::ReceiveRun>(std::move(snapshot), listener, mailClients);
        return run->run();
    }

    // A mail client "Fake Mail" is registered and running.
    void pretendMailClientRuns()
    {
        const QString folder = temp.filePath(QStringLiteral("applications"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile entry(folder + QStringLiteral("/mailer.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=/opt/fake/fakemail %u\nCategories=Email;\n");
        entry.close();
        mailClients.folders = {folder};
        mailClients.running = {QStringLiteral("bash"), QStringLiteral("FAKEMAIL")};
    }

    FakeMailClients mailClients;
    bool pipelining = true;  // whether the run's sessions may pipeline
    std::optional<qint64> workLimitChars; // set: the matching work one header may take
    std::unique_ptr<desktop::ReceiveRun> run;
};

// Built-in ids the tests use: the Fields rows From (1) and Subject (3), the rules Contains
// (1), Contains word (2) and Does not contain (3).
enum BuiltIn { FieldFrom = 1, FieldSubject = 3, RuleContains = 1, RuleContainsWord = 2, RuleDoesNotContain = 3 };

} // namespace receivetest

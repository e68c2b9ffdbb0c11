#pragma once

#include "ReceiveTestSupport.h"

#include "desktop/mail/OutgoingMail.h"
#include "desktop/mail/ProcessDataAdapter.h"
#include "desktop/mail/ProcessRun.h"
#include "integration/support/QtPrinters.h"

#include <QSet>

#include <optional>

// The process run's tests: a listener that writes down every report, an SMTP side that
// writes down every step, and a data module whose DelBox the tests fill.
namespace processtest {

// Every report as one line, in order (runtest::RecordingRunListener); "deleted row N" for a
// row whose message was deleted.
class RecordingListener : public runtest::RecordingRunListener<desktop::ProcessListener> {
public:
    void rowDeleted(qint64 rowId) override
    {
        note(QStringLiteral("deleted row %1").arg(rowId));
        if (data)
            data->rowDeleted(rowId);
    }

    desktop::ProcessDataAdapter *data = nullptr;
};

// An SMTP side that accepts everything except connections to the hosts in `unreachable`;
// it writes down every step as one line.
class FakeOutgoingMail : public desktop::OutgoingMail {
public:
    class Connection : public desktop::OutgoingConnection {
    public:
        Connection(FakeOutgoingMail &mail, QString host) : m_mail(mail), m_host(std::move(host)) {}
        desktop::MailReply send(const QString &sender, const QStringList &recipients, const QString &text) override
        {
            m_mail.steps.append(QStringLiteral("send via %1 from %2 to %3").arg(m_host, sender, recipients.join(u',')));
            m_mail.texts.append(text);
            return {true, QStringLiteral("250 queued")};
        }
        void quit() override { m_mail.steps.append(QStringLiteral("quit ") + m_host); }

    private:
        FakeOutgoingMail &m_mail;
        QString m_host;
    };

    std::unique_ptr<desktop::OutgoingConnection> connect(const desktop::SmtpServer &server, const StopRequest &,
                                                         desktop::MailReply &reply) override
    {
        const QString &host = server.host;
        steps.append(QStringLiteral("connect %1:%2").arg(host).arg(server.port));
        if (unreachable.contains(host)) {
            reply = {false, QStringLiteral("%1 unreachable").arg(host)};
            return nullptr;
        }
        return std::make_unique<Connection>(*this, host);
    }

    QSet<QString> unreachable;
    QStringList steps;
    QStringList texts; // the texts sent, in order
};

// Writes down the mail clients it is asked to start.
class RecordingStarter : public desktop::MailClientStarter {
public:
    void startMailClient(const QString &mailClient) override { started.append(mailClient); }
    QStringList started;
};

// The receive run's data module with DelBox rows and the SMTP side of the tests.
class ProcessFixture : public receivetest::ReceiveFixture {
protected:
    // A DelBox row whose message had the unique id "uid" and its number; returns its id.
    qint64 addDelBoxRow(qint64 account, int messageNumber, int action,
                        const QString &from = QStringLiteral("Spam <spam@example.net>"))
    {
        table::Table &box = dm->cdsDelBox;
        return box.id(box.append({{QStringLiteral("idaccount"), account},
                                  {QStringLiteral("messagenum"), messageNumber},
                                  {QStringLiteral("uidl"), QStringLiteral("uid%1").arg(messageNumber)},
                                  {QStringLiteral("idaction"), action},
                                  {QStringLiteral("from"), from},
                                  {QStringLiteral("header"), QStringLiteral("From: spam@example.net\r\n")}}));
    }

    // The DelBox's rows as "account #number", in id order.
    QStringList delBoxRows() const
    {
        QStringList rows;
        const table::Table &box = dm->cdsDelBox;
        for (int row : box.orderedRows(QStringList{QStringLiteral("id")}))
            rows.append(QStringLiteral("%1 #%2").arg(box.integer(row, "idaccount")).arg(box.integer(row, "messagenum")));
        return rows;
    }

    // Runs a process run over the DelBox as it is, its reports going to `listener` (and to
    // the data module through the adapter).
    desktop::ProcessRun::Outcome process(RecordingListener &listener,
                                         desktop::ProcessAction action = desktop::ProcessAction::ProcessMail,
                                         int waitMs = 10000)
    {
        desktop::ProcessSnapshot snapshot = desktop::takeProcessSnapshot(*dm, nullptr, action);
        snapshot.timeoutMs = waitMs;
        data.emplace(*dm);
        listener.data = &*data;
        const auto failureText = [this](const desktop::DeliveryFailure &failure) {
            failures.append(failure);
            return QStringLiteral("Delivery to %1 failed\r\n").arg(failure.senderAddress);
        };
        processRun = std::make_unique<desktop::ProcessRun>(
            std::move(snapshot), listener,
            desktop::ProcessServices{mailClients, realMail ? *realMail : mail, failureText, &starter});
        return processRun->run();
    }

    FakeOutgoingMail mail;
    desktop::OutgoingMail *realMail = nullptr; // set: used in place of the fake
    RecordingStarter starter;
    QList<desktop::DeliveryFailure> failures;
    std::unique_ptr<desktop::ProcessRun> processRun;

private:
    std::optional<desktop::ProcessDataAdapter> data;
};

} // namespace processtest

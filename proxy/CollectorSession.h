#pragma once

#include "platform/net/Pop3Client.h"
#include "proxy/CollectorRecord.h"
#include "proxy/MailCollector.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace proxy {

// One remote entry of one local user, fetched over one POP3 connection: every message the
// filters accept is stored in the user's mailbox, every stored or rejected message is
// deleted on the server, and QUIT commits the deletions. Every step is logged; an error
// that ends the connection is logged too and leaves the server without QUIT, so that it
// deletes nothing. Runs on the thread that calls collect().
class CollectorSession {
public:
    CollectorSession(TLocalUser &user, const TAccount &entry, filter::ProxyFilter &filter, TLogger &logger,
                     const CollectorSettings &settings);

    // Never throws: the entry's errors end up in the log.
    void collect();

private:
    void connectAndLogIn();
    int messageCount();
    void readUids(int count);
    void collectMessage(int number);
    QString readHeader(int number);
    std::optional<QList<QByteArray>> retrieve(int number);
    bool store(int number, const QList<QByteArray> &lines);
    void remember(const QByteArray &uid);
    void deleteMessage(int number);
    void forgetDeleted(int count);

    void info(const LogArgs &args, const QString &format);
    void warn(const LogArgs &args, const QString &format);
    void error(const LogArgs &args, const QString &format);

    TLocalUser &m_user;
    const TAccount &m_entry;
    filter::ProxyFilter &m_filter;
    TLogger &m_logger;
    CollectorSettings m_settings;
    net::Pop3Client m_client;
    CollectorRecord m_record;

    // Filled when the server answers UIDL: message number to id, for the ids it gives one
    // message only (an id shared by two messages cannot tell them apart).
    QHash<int, QByteArray> m_uids;
    QSet<QByteArray> m_listedUids;
    // Ids the record held when the connection began: stored by an earlier connection.
    QSet<QByteArray> m_storedEarlier;
    QSet<QByteArray> m_deletedUids;
    bool m_recordInUse = false;
};

} // namespace proxy

#pragma once

#include "proxy/CollectorSession.h"
#include "proxy/MessageSpool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// What the files of CollectorSession share, and nothing else uses.
namespace proxy {

// One message of a window and what became of it so far; its log lines wait in `log`.
struct CollectorSession::Message {
    enum class Fate {
        StoredEarlier,  // an earlier connection stored it: delete it
        Rejected,       // the filters dropped it: delete it
        Fetch,          // to be fetched and stored
        Fetched,        // whole in its spool file
        Stored,         // in the mailbox, on disk: delete it
        Stays,          // not stored: it stays on the server
    };

    int number = 0;
    QByteArray uid;
    Fate fate = Fate::Fetch;
    std::optional<QString> header;
    QString dropReason;
    std::unique_ptr<MessageSpool> spool;
    QStringList log;
};

namespace collector {

inline QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace collector

} // namespace proxy

#pragma once

#include "desktop/mail/DataModule.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bench {

// A desktop data module in a temporary folder with one identity, eight filter categories as
// a user keeps them and one POP3 account at a loopback port, for timing receive runs over it
// as `sorvex run` does (rows appended to the boxes through the data adapter).
class ReceiveBench {
public:
    ReceiveBench(const QString &host, quint16 port, const QString &user, const QString &password);
    ~ReceiveBench();

    // One receive run; its time in milliseconds. Throws std::runtime_error when a step
    // failed or the boxes do not hold one row per message.
    qint64 runOnce(int expectedMessages, bool pipelining);
    int delBoxRows() const { return int(m_dm->cdsDelBox.rowCount()); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<desktop::TDM> m_dm;
};

} // namespace bench

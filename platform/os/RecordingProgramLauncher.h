#pragma once

#include "platform/os/ProgramLauncher.h"

#include <QList>

namespace os {

// A stand-in for tests: records every start and answers with `succeeds`.
class RecordingProgramLauncher : public ProgramLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
        friend bool operator==(const Start &, const Start &) = default;
    };

    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override;

    QList<Start> started;
    bool succeeds = true;
};

} // namespace os

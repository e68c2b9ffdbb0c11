#pragma once

#include "platform/ui/UrlOpener.h"

#include <QTextStream>

namespace cli {

// The address of a browser sign-in, for a command: printed, for a user without a browser at
// hand or on another machine, and handed to the desktop's browser through xdg-open, since a
// command runs without a window system of its own.
class CommandLineUrlOpener final : public ui::UrlOpener {
public:
    explicit CommandLineUrlOpener(QTextStream &out) : m_out(out) {}
    bool openUrl(const QUrl &url) override;

private:
    QTextStream &m_out;
};

} // namespace cli

#pragma once

#include "desktop/mail/OutgoingMail.h"
#include "platform/os/ProgramLauncher.h"

#include <QString>

#include <functional>

namespace i18n {
class TTranslator;
}

namespace desktop {

// Starts the identity's mail client from its `mailclient` setting (the command between the
// first "[" and the next "]"; a setting without one starts nothing and says nothing). A start
// that fails is handed to `report` with the error box's caption and text, looked up in the
// user's language, and the reason for a log.
class MailClientLauncher final : public MailClientStarter {
public:
    using FailureReport = std::function<void(const QString &caption, const QString &text, const QString &reason)>;

    explicit MailClientLauncher(FailureReport report, const i18n::TTranslator *translator = nullptr,
                                os::ProgramLauncher &launcher = os::programLauncher());

    void startMailClient(const QString &mailClient) override;

private:
    FailureReport m_report;
    const i18n::TTranslator *m_translator;
    os::ProgramLauncher &m_launcher;
};

} // namespace desktop

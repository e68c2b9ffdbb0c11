/*
 * Starts a mail client through os::startMailClient and, only when the start reports Failed, hands
 * the failure report a caption, a text and the start's reason. The caption and text are translated
 * when a translator was given.
 */
#include "desktop/mail/MailClientLauncher.h"

#include "i18n/Translator.h"
#include "platform/os/MailClientCommand.h"

namespace desktop {

MailClientLauncher::MailClientLauncher(FailureReport report, const i18n::TTranslator *translator,
                                       os::ProgramLauncher &launcher)
    : m_report(std::move(report)), m_translator(translator), m_launcher(launcher)
{
}

void MailClientLauncher::startMailClient(const QString &mailClient)
{
    const os::MailClientStart start = os::startMailClient(mailClient, m_launcher);
    // Any outcome other than Failed reports nothing.
    if (start.outcome != os::MailClientStart::Outcome::Failed)
        return;
    QString caption = QStringLiteral("Error");
    QString text = QStringLiteral("Error running mail client");
    // Without a translator the English texts stand; with one, each lookup is given the English
    // text as its second argument.
    if (m_translator) {
        caption = m_translator->Translate(QStringLiteral("Error"), caption);
        text = m_translator->Translate(QStringLiteral("Error_running_mail_client"), text);
    }
    m_report(caption, text, start.reason);
}

} // namespace desktop

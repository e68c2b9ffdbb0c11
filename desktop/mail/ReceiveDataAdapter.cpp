#include "desktop/mail/ReceiveDataAdapter.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

void ReceiveDataAdapter::boxesEmptied()
{
    m_dm.emptyBoxes();
}

void ReceiveDataAdapter::rowAppended(const ReceivedRow &row)
{
    QVariantMap values{
        {QStringLiteral("size"), row.size},
        {QStringLiteral("from"), row.from},
        {QStringLiteral("attachment"), row.attachment},
        {QStringLiteral("subject"), row.subject},
        {QStringLiteral("to"), row.to},
        {QStringLiteral("date"), row.date.isValid() ? QVariant(row.date) : QVariant()},
        {QStringLiteral("organization"), row.organization},
        {QStringLiteral("idaccount"), row.accountId},
        {QStringLiteral("messagenum"), row.messageNumber},
        {QStringLiteral("uidl"), row.uidl},
        {QStringLiteral("messageid"), row.messageId},
        {QStringLiteral("header"), row.header},
        {QStringLiteral("idaction"), row.actionId},
    };
    if (row.box == Box::DelBox)
        values.insert(QStringLiteral("Prichina"), row.reason);
    (row.box == Box::DelBox ? m_dm.cdsDelBox : m_dm.cdsInBox).append(values);
}

void ReceiveDataAdapter::filterHitsSaved()
{
    m_dm.filterTables().reloadChanged();
}

} // namespace desktop

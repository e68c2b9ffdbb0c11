/*
 * Turns a receive run's reports into data module changes: emptying both boxes, appending each
 * received row to the InBox or DelBox, recording an account as fully read, and reloading changed
 * filter tables.
 */
#include "desktop/mail/ReceiveDataAdapter.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

void ReceiveDataAdapter::boxesEmptied()
{
    m_dm.emptyBoxes();
    m_dm.boxMoves().runStarted();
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
    // A move the user recorded for this message (matched by identity, account, UIDL, Message-ID
    // and size) overrides the filter's box; with none, the row's own box stands.
    const Box box =
        m_dm.boxMoves().boxOf(m_dm.loggedIdentity(), row.accountId, row.uidl, row.messageId, row.size).value_or(row.box);
    // The filter's reason is kept only when the filter itself chose the DelBox; a user's move gets
    // the module's moved-from-InBox reason.
    if (box == Box::DelBox)
        values.insert(QStringLiteral("Prichina"), box == row.box ? row.reason : m_dm.movedFromInBoxReason());
    (box == Box::DelBox ? m_dm.cdsDelBox : m_dm.cdsInBox).append(values);
}

void ReceiveDataAdapter::accountRead(qint64 accountId)
{
    m_dm.boxMoves().accountRead(m_dm.loggedIdentity(), accountId);
}

void ReceiveDataAdapter::filterHitsSaved()
{
    m_dm.filterTables().reloadChanged();
}

} // namespace desktop

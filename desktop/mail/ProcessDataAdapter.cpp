/*
 * Removes a deleted message's row from the DelBox by its id.
 */
#include "desktop/mail/ProcessDataAdapter.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

void ProcessDataAdapter::rowDeleted(qint64 rowId)
{
    const int row = m_dm.cdsDelBox.rowOfId(rowId);
    // An id no longer in the table changes nothing.
    if (row >= 0)
        m_dm.cdsDelBox.removeRow(row);
}

} // namespace desktop

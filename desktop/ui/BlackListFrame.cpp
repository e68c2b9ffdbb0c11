/*
 * Sets up a NameListFrame for the black list: its object name, the data module's cdsBlackList
 * table, the grid name and the menu order.
 */
#include "desktop/ui/BlackListFrame.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

TBlackListFrame::TBlackListFrame(TDM &dm, NameListActions actions, QWidget *parent)
    : NameListFrame(QStringLiteral("BlackListFrame"), dm, dm.cdsBlackList, QStringLiteral("grdBlackList"),
                    std::move(actions), MenuOrder::ExportBeforeImport, parent)
{
}

} // namespace desktop

#pragma once

#include "desktop/mail/ReceiveListener.h"

namespace desktop {

class TDM;

// Applies what a receive run reports to the data module, on the module's thread: the boxes
// emptied at the start, the rows appended (their texts cut to the fields' sizes), the filter
// files read again once the run has added its hits to them (the run writes them, never the
// module's copy of the tables), the user's moves kept (TDM::boxMoves). The windows and the command line take the run's reports
// through it.
class ReceiveDataAdapter {
public:
    explicit ReceiveDataAdapter(TDM &dm) : m_dm(dm) {}

    void boxesEmptied();
    // A message the user moved goes into the box the user put it in (a row moved into the
    // DelBox with the reason that says so), whatever the filter said.
    void rowAppended(const ReceivedRow &row);
    void accountRead(qint64 accountId);
    // Throws table::ReadError when a changed filter file cannot be read (the module keeps
    // the rows it had).
    void filterHitsSaved();

private:
    TDM &m_dm;
};

} // namespace desktop

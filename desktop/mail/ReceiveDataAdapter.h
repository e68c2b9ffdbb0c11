#pragma once

#include "desktop/mail/ReceiveListener.h"

namespace desktop {

class TDM;

// Applies what a receive run reports to the data module, on the module's thread: the boxes
// emptied at the start, the rows appended (their texts cut to the fields' sizes), the hits
// of the filter categories counted in the filter tables (written at once, as every post of
// the desktop). The windows and the command line take the run's reports through it.
class ReceiveDataAdapter {
public:
    explicit ReceiveDataAdapter(TDM &dm) : m_dm(dm) {}

    void boxesEmptied();
    void rowAppended(const ReceivedRow &row);
    void filterHit(qint64 categoryId, qint64 exprId);

private:
    TDM &m_dm;
};

} // namespace desktop

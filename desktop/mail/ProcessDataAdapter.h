#pragma once

#include <QtGlobal>

namespace desktop {

class TDM;

// Applies what a process run reports to the data module, on the module's thread: a row
// whose message was deleted on its server leaves the DelBox (named by id, since the view
// may have been sorted meanwhile). The windows and the command line go through it.
class ProcessDataAdapter {
public:
    explicit ProcessDataAdapter(TDM &dm) : m_dm(dm) {}

    void rowDeleted(qint64 rowId);

private:
    TDM &m_dm;
};

} // namespace desktop

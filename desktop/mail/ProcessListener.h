#pragma once

#include "desktop/mail/RunListener.h"

namespace desktop {

// Where a process run reports its steps, besides the log (RunListener). runStarted: the
// DelBox view's selected-row count is 0 and the status window shows; runEnded: the status
// window hides.
class ProcessListener : public RunListener {
public:
    // The message of the DelBox row with this id was deleted on its server: the row goes.
    virtual void rowDeleted([[maybe_unused]] qint64 rowId) {}
};

} // namespace desktop

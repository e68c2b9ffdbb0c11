#pragma once

#include <QtGlobal>

namespace bench {

// The peak resident size so far of a process, in KiB (VmHWM of its /proc status file).
// Throws std::runtime_error when it cannot be read.
qint64 peakResidentKb(qint64 pid);

} // namespace bench

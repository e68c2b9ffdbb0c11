#pragma once

#include <QString>

class QFileDevice;

namespace os {

// Whether the file open in `device` is still the one named `path`: false once the file was
// renamed away or deleted and another took its name (a rotated log), or none did.
bool isFileAt(const QFileDevice &device, const QString &path);

} // namespace os

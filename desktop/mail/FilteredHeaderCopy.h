#pragma once

#include <QString>

namespace desktop {

// The marker line of a header copy; the receive run skips every message that carries it.
inline const QString FilteredMarkerLine = QStringLiteral("X-Sorvex: Filtered");

// The header copy that a process run mails to the owner of an account for a removed
// message: the lines of the stored header text (each followed by CR LF), with
// FilteredMarkerLine in front of the last two lines (first when there are fewer) and every
// line that begins with "Subject:" (any letter case) turned into "Subject: Filtered:"
// followed by what came after its first 8 characters. The marker never goes between a field
// and its folded continuation: it moves up to the start of that field, so the field keeps
// its continuation lines and the marker stays a field of its own.
QString filteredHeaderCopy(const QString &header);

} // namespace desktop

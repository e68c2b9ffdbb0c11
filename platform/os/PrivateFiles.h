#pragma once

namespace os {

// From this call on, every file and folder the process creates is private to the user
// (files 0600, folders 0700), whoever creates it: the data folder, mail, tables, logs,
// collections and keys alike, and files written beside others to be renamed over them.
// Called first thing by every program; a stricter setting of the user's stays.
void makeNewFilesPrivate();

} // namespace os

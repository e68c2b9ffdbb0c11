#pragma once

#include <QString>
#include <QStringList>

namespace postwick {

// A folder a command creates for what it adds (a new mailbox's message folder). The levels
// that did not exist are made at once and removed again, deepest first, when the command
// ends before keep(): a command that fails half-way leaves no empty folders behind. A level
// that is no longer empty stays. Throws std::runtime_error when the folder cannot be made.
class NewFolder {
public:
    explicit NewFolder(const QString &path);
    ~NewFolder();
    NewFolder(const NewFolder &) = delete;
    NewFolder &operator=(const NewFolder &) = delete;

    void keep() { m_created.clear(); }

private:
    QStringList m_created; // deepest first
};

} // namespace postwick

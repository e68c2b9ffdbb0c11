/*
 * Creates a folder and remembers each level that was missing, so the destructor can remove them
 * unless keep() is called.
 */
#include "apps/postwick/NewFolder.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace postwick {

NewFolder::NewFolder(const QString &path)
{
    // Walks upward until a level exists: for /a/b/c with only /a present it records /a/b/c, then
    // /a/b.
    for (QString level = QDir::cleanPath(QDir().absoluteFilePath(path)); !QFileInfo::exists(level);
         level = QFileInfo(level).path())
        m_created.append(level);
    if (!QDir().mkpath(path)) {
        const QStringList levels = m_created;
        m_created.clear();
        for (const QString &level : levels)
            QDir().rmdir(level);
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(path).toStdString());
    }
}

NewFolder::~NewFolder()
{
    for (const QString &level : m_created)
        QDir().rmdir(level);
}

} // namespace postwick

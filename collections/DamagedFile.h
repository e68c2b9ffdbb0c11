#pragma once

#include "collections/Coollection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace collections {

// A collection file's bytes; none when it is missing. Throws CollectionFileError naming the
// file when it cannot be read, is a symbolic link or is larger than TCoollection::MaxFileBytes.
std::optional<QByteArray> readCollectionFile(const QString &path);

// Moves a collection file that did not read to its end out of the way, under a name with
// the time beside it (os::setAside), and answers that name. Throws CollectionFileError when
// it cannot be moved: the caller must then write nothing over it.
QString setAsideDamaged(const QString &path);

// What the items of a collection are called in a notice: "user" and "users".
struct ItemNouns {
    QString one;
    QString many;
};

// One line for the log and the console about a file that did not read to its end: how many
// items it names, which were read (by name, in file order, `namesRead` holding one per item
// read), which one in part, which were not read, and where the file is kept.
QString damageNotice(const QString &fileName, const LoadReport &report, const QStringList &namesRead,
                     const ItemNouns &nouns);

} // namespace collections

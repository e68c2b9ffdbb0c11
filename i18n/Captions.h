#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace i18n {

// Looks up the text of a key, giving defaultText when there is none.
using TextLookup = std::function<QString(const QString &key, const QString &defaultText)>;

// The name an object contributes to translation keys: its objectName, except the "qt_"
// names Qt gives the parts it builds itself (the page stack of a tab widget, the viewport
// of a scroll area), which count as no name so that keys follow the objects a form names.
QString keyName(const QObject *object);

// The key prefix of an object: the parent's prefix, "." and its name (the name alone under
// an empty prefix); an object without a name passes the parent's prefix on.
QString keyPrefix(const QString &parentPrefix, const QObject *object);

// The objects the application owns, where every caption walk starts: the windows (a
// dialog with a parent window too, so that it is translated under its own name) and the
// objects parented to the application, such as data modules.
QObjectList applicationObjects();

// Translates what the user sees of one named object, under its key prefix: its caption
// (key prefix + ".Caption"; empty captions and "-" separators are left alone), the columns
// of a list view and a grid (".Column[i]") and the items of a list view (".Item[i]").
// The current text is the default, so a missing key changes nothing. Unnamed objects and
// the object's children are left alone.
void translateCaptions(QObject *object, const QString &prefix, const TextLookup &lookup);

} // namespace i18n

#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace i18n {

// Looks up the text of a key, giving defaultText when there is none.
using TextLookup = std::function<QString(const QString &key, const QString &defaultText)>;

// The name an object contributes to translation keys: its objectName, except the "qt_"
// names Qt gives the parts it builds itself (the page stack of a tab widget, the label of a
// message box), which count as no name.
QString keyName(const QObject *object);

// The key prefix of an object: its owner's prefix, "." and its name (the name alone under
// an empty prefix); an object without a name passes its owner's prefix on.
QString keyPrefix(const QString &ownerPrefix, const QObject *object);

// Whether an object owns the objects below it, so that their keys start with its prefix:
// a form, a data module and a frame (a form shown inside another one) each carry their
// own translator. Any other container, named or not (a group box, a tab widget and its
// pages, a menu), adds nothing to the keys of what it holds: "frmOptions.lblPort", not
// "frmOptions.gbBindings.lblPort".
bool ownsComponents(const QObject *object);

// A window of its own: a main window or a dialog, even one with a parent window. The walk
// starts at each of them under its own name and does not enter them from their parent.
bool isFormWindow(const QObject *object);

// The objects the application owns, where every caption walk starts: the windows (a
// dialog with a parent window too) and the objects parented to the application, such as
// data modules.
QObjectList applicationObjects();

// Called for every object the walk visits, with its key prefix and the prefix older
// language files knew it by (the same outside frames); returns whether the walk goes on to
// the objects below it.
using ComponentVisitor =
    std::function<bool(QObject *object, const QString &prefix, const QString &fallbackPrefix)>;

// Visits form and everything below it except other forms' windows, each object with its
// key prefix. form owns what lies below it (as the start of a walk it is always a form);
// below it, the key of an object is built from the names of its owners and its own name.
// A frame inside the form keys what it holds by its own name ("svxInBox.grdInBox"), as its
// own translator does; its fallback prefix is the one built through the form
// ("SorvexWindow.svxInBox.grdInBox"), which language files written before used.
void walkComponents(QObject *form, const QString &ownerPrefix, const ComponentVisitor &visit);

// Translates what the user sees of one named object, under its key prefix: its caption
// (key prefix + ".Caption"; empty captions and "-" separators are left alone), the columns
// of a list view and a grid (".Column[i]") and the items of a list view (".Item[i]").
// The default is the built-in text: the text the code gave (the first one met, or a later
// one the code set), not one a translation put there, so that a missing key, and a language
// without a file such as English, shows the built-in text. Unnamed objects and the object's
// children are left alone.
void translateCaptions(QObject *object, const QString &prefix, const TextLookup &lookup);

} // namespace i18n

#include "i18n/Captions.h"

#include "i18n/Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

namespace i18n {

namespace {

const QString captionPart = QStringLiteral("Caption");
const QString menuSeparatorCaption = QStringLiteral("-");

// What the user reads on an object, and how to change it.
struct Caption {
    QString text;
    std::function<void(const QString &)> set;
};

// The tab widget showing page as one of its tabs: Qt keeps the pages in a stack of its own
// between the tab widget and the page.
QTabWidget *tabWidgetShowing(QWidget *page)
{
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

std::optional<Caption> widgetCaption(QWidget *widget)
{
    if (auto *menu = qobject_cast<QMenu *>(widget))
        return Caption{menu->title(), [menu](const QString &text) { menu->setTitle(text); }};
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return Caption{button->text(), [button](const QString &text) { button->setText(text); }};
    if (auto *label = qobject_cast<QLabel *>(widget))
        return Caption{label->text(), [label](const QString &text) { label->setText(text); }};
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return Caption{box->title(), [box](const QString &text) { box->setTitle(text); }};
    if (QTabWidget *tabs = tabWidgetShowing(widget)) {
        return Caption{tabs->tabText(tabs->indexOf(widget)), [tabs, widget](const QString &text) {
                           tabs->setTabText(tabs->indexOf(widget), text);
                       }};
    }
    if (widget->isWindow()) {
        return Caption{widget->windowTitle(),
                       [widget](const QString &text) { widget->setWindowTitle(text); }};
    }
    return std::nullopt;
}

std::optional<Caption> captionOf(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object))
        return Caption{action->text(), [action](const QString &text) { action->setText(text); }};
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widgetCaption(widget);
    return std::nullopt;
}

QString indexedPart(const char *part, int index)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(part)).arg(index);
}

// The built-in text of one text of an object (its caption, a column title, an item), which
// every language's text is looked up with, so that a language without a file (English)
// shows the built-in texts again. The object remembers it beside the text the translator
// last gave: a text that differs from that one was set by the code (or is met for the first
// time) and is the built-in text from then on.
class RememberedText {
public:
    RememberedText(QObject *holder, const QString &part)
        : m_holder(holder), m_builtInName("i18nBuiltIn." + part.toUtf8()), m_shownName("i18nShown." + part.toUtf8())
    {
    }

    QString builtIn(const QString &current) const
    {
        const QVariant shown = m_holder->property(m_shownName.constData());
        if (!shown.isValid() || shown.toString() != current) {
            m_holder->setProperty(m_builtInName.constData(), current);
            return current;
        }
        return m_holder->property(m_builtInName.constData()).toString();
    }

    void shown(const QString &text) const { m_holder->setProperty(m_shownName.constData(), text); }

private:
    QObject *m_holder;
    QByteArray m_builtInName;
    QByteArray m_shownName;
};

// Translates one text under prefix + "." + part: looks up its built-in text and gives the
// result to `set` when it differs from what shows. An empty built-in text and a menu
// separator's "-" stay as they are.
void translateText(QObject *holder, const QString &prefix, const QString &part, const QString &current,
                   const std::function<void(const QString &)> &set, const TextLookup &lookup)
{
    const RememberedText remembered(holder, part);
    const QString builtIn = remembered.builtIn(current);
    if (builtIn.isEmpty() || builtIn == menuSeparatorCaption)
        return;
    const QString translated = lookup(prefix + u'.' + part, builtIn);
    if (translated != current)
        set(translated);
    remembered.shown(translated);
}

void translateCaption(QObject *object, const QString &prefix, const TextLookup &lookup)
{
    if (const std::optional<Caption> caption = captionOf(object))
        translateText(object, prefix, captionPart, caption->text, caption->set, lookup);
}

void translateListView(QTreeWidget *view, const QString &prefix, const TextLookup &lookup)
{
    QTreeWidgetItem *header = view->headerItem();
    for (int column = 0; header && column < view->columnCount(); ++column) {
        translateText(view, prefix, indexedPart("Column", column), header->text(column),
                      [header, column](const QString &text) { header->setText(column, text); }, lookup);
    }
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = view->topLevelItem(row);
        translateText(view, prefix, indexedPart("Item", row), item->text(0),
                      [item](const QString &text) { item->setText(0, text); }, lookup);
    }
}

void translateListView(QListWidget *view, const QString &prefix, const TextLookup &lookup)
{
    for (int row = 0; row < view->count(); ++row) {
        QListWidgetItem *item = view->item(row);
        translateText(view, prefix, indexedPart("Item", row), item->text(),
                      [item](const QString &text) { item->setText(text); }, lookup);
    }
}

void translateGrid(QObject *view, QAbstractItemModel *model, const QString &prefix, const TextLookup &lookup)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        translateText(view, prefix, indexedPart("Column", column), model->headerData(column, Qt::Horizontal).toString(),
                      [model, column](const QString &text) { model->setHeaderData(column, Qt::Horizontal, text); },
                      lookup);
    }
}

void translateColumnsAndItems(QObject *object, const QString &prefix, const TextLookup &lookup)
{
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        translateListView(tree, prefix, lookup);
        return;
    }
    if (auto *list = qobject_cast<QListWidget *>(object)) {
        translateListView(list, prefix, lookup);
        return;
    }
    QAbstractItemModel *model = nullptr;
    if (auto *table = qobject_cast<QTableView *>(object))
        model = table->model();
    else if (auto *tree = qobject_cast<QTreeView *>(object))
        model = tree->model();
    if (model)
        translateGrid(object, model, prefix, lookup);
}

} // namespace

QString keyName(const QObject *object)
{
    const QString name = object->objectName();
    return name.startsWith(QLatin1String("qt_")) ? QString() : name;
}

QString keyPrefix(const QString &ownerPrefix, const QObject *object)
{
    const QString name = keyName(object);
    if (name.isEmpty())
        return ownerPrefix;
    return ownerPrefix.isEmpty() ? name : ownerPrefix + u'.' + name;
}

bool ownsComponents(const QObject *object)
{
    return object->findChild<TTranslator *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

bool isFormWindow(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

QObjectList applicationObjects()
{
    QObjectList objects;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->parent() || isFormWindow(window))
            objects.append(window);
    }
    if (QCoreApplication *application = QCoreApplication::instance()) {
        for (QObject *child : application->children()) {
            if (!objects.contains(child))
                objects.append(child);
        }
    }
    return objects;
}

namespace {

// Handlers a visit sets off (OnLanguageChanged) may rebuild parts of a form while the walk
// goes on, so the objects still to visit are held by guarded pointers.
QList<QPointer<QObject>> guardedChildren(const QObject *object)
{
    const QObjectList &children = object->children();
    return {children.cbegin(), children.cend()};
}

// The prefixes of one object: the key it is translated under and the one older language
// files knew it by.
struct Prefixes {
    QString key;
    QString fallback;
};

void walkOwned(QObject *object, const Prefixes &owner, const ComponentVisitor &visit)
{
    if (isFormWindow(object))
        return;
    const bool frame = ownsComponents(object);
    const Prefixes prefixes{keyPrefix(frame ? QString() : owner.key, object), keyPrefix(owner.fallback, object)};
    if (!visit(object, prefixes.key, prefixes.fallback))
        return;
    const Prefixes &childOwner = frame ? prefixes : owner;
    for (const QPointer<QObject> &child : guardedChildren(object)) {
        if (child)
            walkOwned(child, childOwner, visit);
    }
}

// The prefix an object had when keys were built through all its owners: a frame's walk of
// its own falls back to the keys the walk of the form showing it used to give.
QString prefixThroughOwners(const QObject *object)
{
    if (isFormWindow(object))
        return keyName(object);
    for (const QObject *owner = object->parent(); owner; owner = owner->parent()) {
        if (isFormWindow(owner) || ownsComponents(owner))
            return keyPrefix(prefixThroughOwners(owner), object);
    }
    return keyName(object);
}

} // namespace

void walkComponents(QObject *form, const QString &ownerPrefix, const ComponentVisitor &visit)
{
    const QString prefix = keyPrefix(ownerPrefix, form);
    const Prefixes prefixes{prefix, ownerPrefix.isEmpty() ? prefixThroughOwners(form) : prefix};
    if (!visit(form, prefixes.key, prefixes.fallback))
        return;
    for (const QPointer<QObject> &child : guardedChildren(form)) {
        if (child)
            walkOwned(child, prefixes, visit);
    }
}

void translateCaptions(QObject *object, const QString &prefix, const TextLookup &lookup)
{
    if (keyName(object).isEmpty())
        return;
    translateCaption(object, prefix, lookup);
    translateColumnsAndItems(object, prefix, lookup);
}

} // namespace i18n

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

const QString captionKeySuffix = QStringLiteral(".Caption");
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

QString indexedKey(const QString &prefix, const char *part, int index)
{
    return QStringLiteral("%1.%2[%3]").arg(prefix, QLatin1String(part)).arg(index);
}

void translateCaption(QObject *object, const QString &prefix, const TextLookup &lookup)
{
    const std::optional<Caption> caption = captionOf(object);
    if (!caption || caption->text.isEmpty() || caption->text == menuSeparatorCaption)
        return;
    const QString translated = lookup(prefix + captionKeySuffix, caption->text);
    if (translated != caption->text)
        caption->set(translated);
}

void translateListView(QTreeWidget *view, const QString &prefix, const TextLookup &lookup)
{
    QTreeWidgetItem *header = view->headerItem();
    for (int column = 0; header && column < view->columnCount(); ++column)
        header->setText(column, lookup(indexedKey(prefix, "Column", column), header->text(column)));
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = view->topLevelItem(row);
        item->setText(0, lookup(indexedKey(prefix, "Item", row), item->text(0)));
    }
}

void translateListView(QListWidget *view, const QString &prefix, const TextLookup &lookup)
{
    for (int row = 0; row < view->count(); ++row) {
        QListWidgetItem *item = view->item(row);
        item->setText(lookup(indexedKey(prefix, "Item", row), item->text()));
    }
}

void translateGrid(QAbstractItemModel *model, const QString &prefix, const TextLookup &lookup)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        const QString translated = lookup(indexedKey(prefix, "Column", column), title);
        if (translated != title)
            model->setHeaderData(column, Qt::Horizontal, translated);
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
        translateGrid(model, prefix, lookup);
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

void walkOwned(QObject *object, const QString &ownerPrefix, const ComponentVisitor &visit)
{
    if (isFormWindow(object))
        return;
    const QString prefix = keyPrefix(ownerPrefix, object);
    if (!visit(object, prefix))
        return;
    const QString childOwnerPrefix = ownsComponents(object) ? prefix : ownerPrefix;
    for (const QPointer<QObject> &child : guardedChildren(object)) {
        if (child)
            walkOwned(child, childOwnerPrefix, visit);
    }
}

} // namespace

void walkComponents(QObject *form, const QString &ownerPrefix, const ComponentVisitor &visit)
{
    const QString prefix = keyPrefix(ownerPrefix, form);
    if (!visit(form, prefix))
        return;
    for (const QPointer<QObject> &child : guardedChildren(form)) {
        if (child)
            walkOwned(child, prefix, visit);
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

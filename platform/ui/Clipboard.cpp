/*
 * Routes clipboard text to the system clipboard or to a test's replacement held in one pointer;
 * each override guard saves the previous pointer and restores it on destruction, so nested guards
 * unwind in reverse order.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

namespace {

class SystemClipboard : public Clipboard {
public:
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

Clipboard *installedClipboard = nullptr;

} // namespace

Clipboard &clipboard()
{
    if (installedClipboard)
        return *installedClipboard;
    static SystemClipboard system;
    return system;
}

ClipboardOverride::ClipboardOverride(Clipboard &replacement) : m_previous(installedClipboard)
{
    installedClipboard = &replacement;
}

ClipboardOverride::~ClipboardOverride()
{
    installedClipboard = m_previous;
}

} // namespace ui

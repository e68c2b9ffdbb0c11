#include "platform/ui/Dialogs.h"

#include "platform/ui/WidgetDialogs.h"

namespace ui {

namespace {

Dialogs *installedDialogs = nullptr;

} // namespace

Dialogs &dialogs()
{
    if (installedDialogs)
        return *installedDialogs;
    static WidgetDialogs real;
    return real;
}

DialogsOverride::DialogsOverride(Dialogs &replacement) : m_previous(installedDialogs)
{
    installedDialogs = &replacement;
}

DialogsOverride::~DialogsOverride()
{
    installedDialogs = m_previous;
}

} // namespace ui

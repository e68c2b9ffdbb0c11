/*
 * Holds the program title and the installed dialogs pointer; dialogs() returns the override when
 * one is set, otherwise one WidgetDialogs built on first use.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/WidgetDialogs.h"

#include <QCoreApplication>

namespace ui {

namespace {

Dialogs *installedDialogs = nullptr;
QString programTitle;

} // namespace

void setApplicationTitle(const QString &title)
{
    programTitle = title;
}

QString applicationTitle()
{
    // A title that is empty, including one never set, falls back to the application name.
    return programTitle.isEmpty() ? QCoreApplication::applicationName() : programTitle;
}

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

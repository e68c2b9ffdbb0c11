#include "platform/ui/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

void BusyPointer::set()
{
    if (m_set)
        return;
    // The busy pointer, not the waiting one: the windows still take the mouse ("Stop").
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_set = true;
}

void BusyPointer::release()
{
    if (!m_set)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_set = false;
}

} // namespace ui

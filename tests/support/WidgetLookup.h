#pragma once

#include <QApplication>
#include <QObject>
#include <QTest>

#include <stdexcept>
#include <string>

namespace testsupport {

// Waits until every event posted so far has been handled, deferred deletions included: a
// window that does something "next" (a queued call, a single-shot timer of 0) has done it.
inline bool handlePostedEvents()
{
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, 5000);
}

// The named child of a window; a missing one fails the test (as an exception, so that no
// test goes on with a null pointer).
template <class Widget>
Widget *child(const QObject *window, const char *name)
{
    auto *found = window->findChild<Widget *>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("no child ") + name + " of " + window->objectName().toStdString());
    return found;
}

} // namespace testsupport

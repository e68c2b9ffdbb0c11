/*
 * Returns the opener a test installed, or else a process-wide one backed by QDesktopServices and
 * created on first use; each override guard restores the opener it replaced when destroyed.
 */
#include "platform/ui/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {

namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener *installedOpener = nullptr;

} // namespace

UrlOpener &urlOpener()
{
    if (installedOpener)
        return *installedOpener;
    static DesktopUrlOpener desktop;
    return desktop;
}

UrlOpenerOverride::UrlOpenerOverride(UrlOpener &replacement) : m_previous(installedOpener)
{
    installedOpener = &replacement;
}

UrlOpenerOverride::~UrlOpenerOverride()
{
    installedOpener = m_previous;
}

} // namespace ui

/*
 * Builds the proxy's port spin boxes, limited to 1 through 65535.
 */
#include "proxy/ui/FormLayout.h"

#include <QSpinBox>

namespace proxy {

QSpinBox *portBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(LowestPort, HighestPort);
    return box;
}

} // namespace proxy

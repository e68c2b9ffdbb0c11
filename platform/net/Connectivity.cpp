/*
 * Maps Qt's network-information reachability onto the three-state Reachability.
 */
#include "platform/net/Connectivity.h"

#include <QNetworkInformation>

namespace net {

Reachability internetReachability()
{
    // No backend that reports reachability could be loaded, so the system cannot tell.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return Reachability::Unknown;
    switch (QNetworkInformation::instance()->reachability()) {
    case QNetworkInformation::Reachability::Online:
        return Reachability::Online;
    case QNetworkInformation::Reachability::Disconnected:
    // Local and Site mean a network without Internet access, so they count as offline.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return Reachability::Offline;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Reachability::Unknown;
}

} // namespace net

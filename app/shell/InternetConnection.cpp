/*
 * Reports whether the system's network information says the internet is reachable, loading a
 * reachability backend the first time one is needed.
 */
#include "shell/InternetConnection.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace varnolt {

bool isInternetConnected() {
    if (!QCoreApplication::instance()) return false;
    // Once loaded, the backend's instance is reused by later calls.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    return QNetworkInformation::instance()->reachability() ==
           QNetworkInformation::Reachability::Online;
}

}  // namespace varnolt

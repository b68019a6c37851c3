// InternetConnection: whether the system reports a working connection to the internet, asked
// before the home screen offers its online pages.
#pragma once

namespace varnolt {

// False without an application object or when the system offers no reachability information.
bool isInternetConnected();

}  // namespace varnolt

#pragma once

namespace net {

// Whether the system says it is connected to the Internet. Asks the system's network
// information (on Linux NetworkManager) and sends nothing; Unknown where the system cannot
// tell (no network service, or one Qt cannot ask).
enum class Reachability { Online, Offline, Unknown };

Reachability internetReachability();

} // namespace net

// Connect/C: the library connecting to a fresh instance of a running service, as its
// recoveries do: look-up, interface check, death link.
#pragma once

#include <host/device.h>

#include "session.h"

namespace bench {

// The connection of one client (ao, druvo or motion).
void registerConnection(Session& session, host::device::Service service);

}  // namespace bench

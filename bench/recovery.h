// Recovery/C/N/Q: a death with N records: the death is delivered to the library, which
// reconnects to the new instance and registers the records again; Q = 1 with logging filtered
// out.
#pragma once

#include <host/device.h>

#include "session.h"

namespace bench {

// The series of one client (ao, druvo or motion), by records, captured and quiet.
void registerRecoveries(Session& session, host::device::Service service);

}  // namespace bench

#pragma once

namespace vok {

// A client's death handler, handed to its wrapper's Connect. Called on the binder thread that
// delivers the service's death; it destroys the wrapper that calls it.
using HalDiedCallback = void (*)();

}  // namespace vok

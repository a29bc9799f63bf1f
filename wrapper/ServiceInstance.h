// The service-manager name of an interface's one instance.
#pragma once

#include <string>

namespace vok {

template <typename Aidl>
std::string InstanceOf() {
    return std::string(Aidl::descriptor) + "/default";
}

}  // namespace vok

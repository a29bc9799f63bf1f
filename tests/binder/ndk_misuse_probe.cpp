// Compiled by compile_probe.cmake, once as it is (it must compile) and once with each PROBE_*
// macro (each must not): uses of the ndk:: header library that the real headers refuse.
#include <android/binder_auto_utils.h>
#include <android/binder_interface_utils.h>

#include <memory>

namespace {

class Plain : public ndk::SharedRefBase {};

}  // namespace

int main() {
    std::shared_ptr<Plain> made = ndk::SharedRefBase::make<Plain>();
    ndk::ScopedAParcel parcel;
    AParcel* kept = parcel.release();
    (void)kept;
#if defined(PROBE_MAKE_SHARED)
    // A second owner besides the one the object's first ref() makes.
    std::shared_ptr<Plain> shared = std::make_shared<Plain>();
#elif defined(PROBE_MAKE_UNIQUE)
    std::unique_ptr<Plain> unique = std::make_unique<Plain>();
#elif defined(PROBE_NEW)
    // Only make() creates one, so that its first owner is the one ref() makes.
    Plain* raw = new Plain;
    (void)raw;
#elif defined(PROBE_DISCARDED_RELEASE)
    // Leaks what the resource held.
    parcel.release();
#endif
    return made == nullptr ? 1 : 0;
}

// The ndk:: header library as the real headers have it: SpAIBinder copies where it seems to move,
// resources are destroyed whatever they hold, and SharedRefBase adopts itself once.
#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/binder_interface_utils.h>
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_service.h"

namespace {

using binder_test::plainClass;

template <typename T, typename = void>
struct HasRelease : std::false_type {};
template <typename T>
struct HasRelease<T, std::void_t<decltype(std::declval<T&>().release())>> : std::true_type {};

static_assert(!HasRelease<ndk::SpAIBinder>::value, "SpAIBinder has no release()");

// Without move operations, std::move copies: both hold a reference afterwards.
TEST(NdkUtilsTest, SpAIBinderMovesByCopying) {
    ndk::SpAIBinder first(AIBinder_new(plainClass(), nullptr));
    const int32_t alone = AIBinder_debugGetRefCount(first.get());
    ndk::SpAIBinder second(std::move(first));
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(AIBinder_debugGetRefCount(second.get()), alone + 1);
    ndk::SpAIBinder third;
    third = std::move(second);
    EXPECT_EQ(second.get(), third.get());
    EXPECT_EQ(AIBinder_debugGetRefCount(third.get()), alone + 2);
}

TEST(NdkUtilsTest, SpAIBindersAreOrderedByPointer) {
    ndk::SpAIBinder a(AIBinder_new(plainClass(), nullptr));
    ndk::SpAIBinder b(AIBinder_new(plainClass(), nullptr));
    const bool less = a.get() < b.get();
    EXPECT_EQ(a < b, less);
    EXPECT_EQ(a > b, !less);
    EXPECT_EQ(a <= b, less);
    EXPECT_EQ(a >= b, !less);
    EXPECT_TRUE(a <= a && a >= a && a == a && a != b);
}

std::vector<int> gDestroyed;
void recordDestroy(int handle) {
    gDestroyed.push_back(handle);
}
using Resource = ndk::impl::ScopedAResource<int, recordDestroy, -1>;

// The destroyer runs on every set, the default included; a move into itself destroys the
// resource and leaves the default.
TEST(NdkUtilsTest, ScopedResourcesDestroyWhateverTheyHold) {
    gDestroyed.clear();
    {
        Resource resource;
        resource.set(5);
        EXPECT_EQ(gDestroyed, std::vector<int>{-1});
        Resource& alias = resource;
        resource = std::move(alias);
        EXPECT_EQ(resource.get(), -1);
        EXPECT_EQ(gDestroyed, (std::vector<int>{-1, 5}));
        resource.set(6);
        Resource moved(std::move(resource));
        EXPECT_EQ(resource.get(), -1);
        EXPECT_EQ(moved.get(), 6);
        EXPECT_EQ(moved.release(), 6);
    }
    // Both ends destroy what they hold: the default, twice.
    EXPECT_EQ(gDestroyed, (std::vector<int>{-1, 5, -1, -1, -1}));
}

class Plain : public ndk::SharedRefBase {};

// make() adopts the object at its first ref(); every later ref() shares that one ownership.
// (new, which would show the first ref() alone, is private as on a device.)
TEST(NdkUtilsTest, RefAdoptsTheObjectOnce) {
    std::shared_ptr<Plain> made = ndk::SharedRefBase::make<Plain>();
    std::shared_ptr<ndk::SharedRefBase> first = made->ref();
    std::shared_ptr<Plain> second = made->ref<Plain>();
    EXPECT_EQ(first.get(), made.get());
    EXPECT_EQ(second.get(), made.get());
    EXPECT_EQ(made.use_count(), 3);
}

// Once its last owner has let go, ref() is empty: nothing adopts the object a second time.
class WatchesItsEnd : public ndk::SharedRefBase {
  public:
    explicit WatchesItsEnd(bool* refWasEmpty) : refWasEmpty(refWasEmpty) {}
    ~WatchesItsEnd() override { *refWasEmpty = ref() == nullptr; }

  private:
    bool* refWasEmpty;
};

TEST(NdkUtilsTest, RefIsEmptyOnceTheOwnersAreGone) {
    bool refWasEmpty = false;
    ndk::SharedRefBase::make<WatchesItsEnd>(&refWasEmpty).reset();
    EXPECT_TRUE(refWasEmpty);
}

}  // namespace

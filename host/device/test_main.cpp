// main() of the test binaries: the host process runs its binder thread pool from the start, as
// the library requires of the processes that load it.
#include <android/binder_process.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ABinderProcess_startThreadPool();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

# Cross build for 64-bit Arm Linux with Debian's cross toolchain; tests run under qemu-user.
# The compiler defaults to aarch64-linux-gnu-gcc; for Clang pass CMAKE_<LANG>_COMPILER=clang(++)
# and CMAKE_<LANG>_COMPILER_TARGET=aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VOK_CROSS_SYSROOT /usr/aarch64-linux-gnu)
if(NOT CMAKE_C_COMPILER)
    set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()

# Libraries, headers and packages (GoogleTest) come from the target's side only; programs such
# as aidl are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH ${VOK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VOK_QEMU_AARCH64 qemu-aarch64 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
# -L lets the emulated loader find the target's libc and libstdc++.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VOK_QEMU_AARCH64} -L ${VOK_CROSS_SYSROOT})

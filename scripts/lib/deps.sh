# Shared by scripts/test and scripts/demo: Debian packages and the CMake configure step.
# shellcheck shell=bash

# libedit-dev: line editing for vok-sim and vok-cli at a terminal.
VOK_PACKAGES=(cmake ninja-build clang g++ aidl libgtest-dev libgmock-dev libbenchmark-dev
    libclang-rt-14-dev libedit-dev)
# The arm64 build: the cross toolchain, the emulator, and GoogleTest's sources to build for the
# target, and clang for the availability check of the library's sources for Android. aidl runs
# on the host. No libedit for the target: Debian's comes only from the arm64 architecture's
# archive, so the cross-built tools read plain lines, as vok-cli's device build does.
VOK_ARM64_PACKAGES=(cmake ninja-build aidl g++-aarch64-linux-gnu qemu-user googletest clang)
VOK_ARM64_TRIPLE=aarch64-linux-gnu
VOK_GTEST_SOURCE=/usr/src/googletest

# vok_ensure_packages [PACKAGE...] (default: VOK_PACKAGES)
# Installs missing packages when root; otherwise prints the install line and fails.
vok_ensure_packages() {
    local missing=() pkg
    local wanted=("$@")
    [[ $# -gt 0 ]] || wanted=("${VOK_PACKAGES[@]}")
    for pkg in "${wanted[@]}"; do
        if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != installed ]]; then
            missing+=("$pkg")
        fi
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}" >&2
    apt-get update </dev/null || return 1
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" \
        </dev/null || return 1
}

# vok_configure REPO DIR COMPILER(clang|gcc) SANITIZE(""|address|thread)
vok_configure() {
    local repo=$1 dir=$2 compiler=$3 sanitize=$4 cc cxx
    case "$compiler" in
        clang) cc=clang cxx=clang++ ;;
        gcc) cc=gcc cxx=g++ ;;
        *) echo "unknown compiler: $compiler" >&2; return 1 ;;
    esac
    cmake -G Ninja -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DVOK_SANITIZE="$sanitize"
}

# vok_configure_arm64 REPO DIR COMPILER(gcc|clang) JOBS
# Builds GoogleTest for aarch64 into DIR/googletest, then configures the tree in DIR with the
# cross toolchain file; the tests run under qemu-user. Benchmarks are left out.
vok_configure_arm64() {
    local repo=$1 dir=$2 compiler=$3 jobs=$4 compilers=()
    local toolchain="$repo/cmake/toolchains/$VOK_ARM64_TRIPLE.cmake"
    case "$compiler" in
        gcc) compilers=(-DCMAKE_C_COMPILER="$VOK_ARM64_TRIPLE-gcc"
                 -DCMAKE_CXX_COMPILER="$VOK_ARM64_TRIPLE-g++") ;;
        clang) compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                   -DCMAKE_C_COMPILER_TARGET="$VOK_ARM64_TRIPLE"
                   -DCMAKE_CXX_COMPILER_TARGET="$VOK_ARM64_TRIPLE") ;;
        *) echo "unknown compiler: $compiler" >&2; return 1 ;;
    esac
    local gtest="$dir/googletest"
    cmake -G Ninja -S "$VOK_GTEST_SOURCE" -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        "${compilers[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" \
        || return 1
    cmake --build "$gtest/build" -j "$jobs" || return 1
    cmake --install "$gtest/build" >/dev/null || return 1
    cmake -G Ninja -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${compilers[@]}" \
        -DCMAKE_BUILD_TYPE=Debug -DVOK_BUILD_BENCH=OFF -DCMAKE_FIND_ROOT_PATH="$gtest/install"
}

# scripts/bench --callgrind.
VOK_BENCH_PACKAGES=(valgrind)

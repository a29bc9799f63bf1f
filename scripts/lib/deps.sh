# Shared by scripts/test and scripts/demo: Debian packages and the CMake configure step.
# shellcheck shell=bash

VOK_PACKAGES=(cmake ninja-build clang g++ aidl libgtest-dev libgmock-dev libbenchmark-dev
    libclang-rt-14-dev)

# Installs missing packages when root; otherwise prints the install line and fails.
vok_ensure_packages() {
    local missing=() pkg
    for pkg in "${VOK_PACKAGES[@]}"; do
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

# The real-binder tier: Android 14's binder userspace built from Debian's source package, the
# kernel's binder driver in a QEMU virtual machine. Shared by scripts/real-binder and scripts/test.
# shellcheck shell=bash

# The source package and the exact version the platform build and its patches are made for.
VOK_RB_SOURCE_PACKAGE=android-platform-tools
VOK_RB_SOURCE_VERSION=34.0.5-12
VOK_RB_SOURCE_SUITE=trixie
# Host packages: the emulator, the initramfs's shell, the kernel package's module index, the
# archive tool, libselinux for servicemanager, and what scripts/test installs for any build.
VOK_RB_PACKAGES=(qemu-system-x86 busybox-static cpio libselinux1-dev patch dpkg-dev
    debian-archive-keyring cmake ninja-build clang g++ aidl libgtest-dev libgmock-dev)
VOK_RB_KERNEL_PACKAGE=linux-image-amd64
# As root, apt's download user cannot read the build directory: download as root instead.
VOK_RB_APT_USER=()
[[ "$(id -u)" -eq 0 ]] && VOK_RB_APT_USER=(-o APT::Sandbox::User=root)

# vok_rb_mirror: the Debian mirror of the machine's own apt sources, on standard output.
vok_rb_mirror() {
    local file uri=""
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -r "$file" ]] || continue
        # deb822 stanzas: the first URIs of a stanza whose suites are not the security ones.
        uri="$(awk '
            BEGIN { RS = ""; FS = "\n" }
            {
                uris = ""; suites = ""; types = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                    if ($i ~ /^Suites:/) { suites = $i }
                    if ($i ~ /^Types:/) { types = $i }
                }
                if (uris != "" && types ~ /deb/ && suites !~ /-security/) {
                    split(uris, u, /[ \t]+/); print u[1]; exit
                }
            }' "$file")"
        [[ -n "$uri" ]] && break
    done
    if [[ -z "$uri" && -r /etc/apt/sources.list ]]; then
        uri="$(awk '$1 ~ /^deb(-src)?$/ {
                i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                if ($(i + 1) !~ /-security/) { print $i; exit } }' /etc/apt/sources.list)"
    fi
    if [[ -z "$uri" ]]; then
        echo "no Debian mirror found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list" >&2
        return 1
    fi
    printf '%s\n' "${uri%/}"
}

# vok_rb_apt DIR ARGS...: apt-get with a configuration private to DIR: its own sources list
# (deb-src of the source suite's main, from the machine's own mirror), lists and cache. The
# system's apt files are left as they are.
vok_rb_apt() {
    local dir=$1 mirror
    shift
    if [[ ! -s "$dir/sources.list" ]]; then
        mirror="$(vok_rb_mirror)" || return 1
        mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" || return 1
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror" \
            "$VOK_RB_SOURCE_SUITE main" >"$dir/sources.list"
    fi
    apt-get "${VOK_RB_APT_USER[@]}" -o Dir::Etc::SourceList="$dir/sources.list" \
        -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$dir/lists" \
        -o Dir::Cache="$dir/cache" "$@"
}

# vok_rb_fetch_source BUILD: the source package's files in BUILD/apt/source (downloaded once).
vok_rb_fetch_source() {
    local build=$1 apt="$1/apt" dsc
    dsc="$apt/source/${VOK_RB_SOURCE_PACKAGE}_${VOK_RB_SOURCE_VERSION}.dsc"
    [[ -s "$dsc" ]] && return 0
    mkdir -p "$apt/source" || return 1
    echo "Fetching $VOK_RB_SOURCE_PACKAGE $VOK_RB_SOURCE_VERSION ($VOK_RB_SOURCE_SUITE, deb-src)" >&2
    vok_rb_apt "$apt" update -q </dev/null >&2 || {
        echo "apt-get update of the private $VOK_RB_SOURCE_SUITE sources failed (see above)" >&2
        return 1
    }
    if ! (cd "$apt/source" && vok_rb_apt "$apt" source --download-only \
            "$VOK_RB_SOURCE_PACKAGE=$VOK_RB_SOURCE_VERSION" </dev/null >&2); then
        echo "$VOK_RB_SOURCE_PACKAGE $VOK_RB_SOURCE_VERSION is not served by the mirror's" \
            "$VOK_RB_SOURCE_SUITE: the platform build and its patches are made for that version" >&2
        return 1
    fi
}

# vok_rb_platform REPO BUILD JOBS: builds the platform once per package version and state of
# realbinder/platform and realbinder/vintf; prints its install prefix.
vok_rb_platform() {
    local repo=$1 build=$2 jobs=$3
    local dir="$build/platform-$VOK_RB_SOURCE_VERSION" key patch
    key="$(cd "$repo" && find realbinder/platform realbinder/vintf -type f -print0 | sort -z |
        xargs -0 sha256sum | sha256sum | cut -d' ' -f1)"
    if [[ -f "$dir/install/.key" && "$(cat "$dir/install/.key")" == "$key" ]]; then
        printf '%s\n' "$dir/install"
        return 0
    fi
    vok_rb_fetch_source "$build" || return 1
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    echo "Unpacking and patching the platform source" >&2
    dpkg-source --no-copy -x \
        "$build/apt/source/${VOK_RB_SOURCE_PACKAGE}_${VOK_RB_SOURCE_VERSION}.dsc" "$dir/src" \
        >"$dir/unpack.log" 2>&1 || { cat "$dir/unpack.log" >&2; return 1; }
    for patch in "$repo"/realbinder/platform/patches/*.patch; do
        patch -d "$dir/src" -p1 --quiet --forward <"$patch" >&2 || {
            echo "patch failed: $patch" >&2
            return 1
        }
    done
    echo "Building the platform (liblog, libbase, libcutils, libutils, libbinder," \
        "libbinder_ndk, servicemanager)" >&2
    cmake -G Ninja -S "$repo/realbinder/platform" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVOK_PLATFORM_SOURCE="$dir/src" -DVOK_VINTF_SOURCE="$repo/realbinder/vintf" \
        -DCMAKE_INSTALL_PREFIX="$dir/install" >"$dir/configure.log" 2>&1 ||
        { cat "$dir/configure.log" >&2; return 1; }
    cmake --build "$dir/build" -j "$jobs" >"$dir/build.log" 2>&1 ||
        { tail -50 "$dir/build.log" >&2; return 1; }
    cmake --install "$dir/build" >/dev/null || return 1
    # The source and objects are not needed once installed.
    rm -rf "$dir/src" "$dir/build"
    printf '%s\n' "$key" >"$dir/install/.key"
    printf '%s\n' "$dir/install"
}

# vok_rb_kernel BUILD: the kernel that Debian's linux-image-amd64 points to, unpacked into
# BUILD/vm once (its modules indexed with busybox's depmod); prints its directory. The system's
# own kernel is left alone.
vok_rb_kernel() {
    local vm="$1/vm" package version dir deb
    package="$(apt-cache depends "$VOK_RB_KERNEL_PACKAGE" 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
    if [[ -z "$package" ]]; then
        # The package lists may be missing on a fresh machine.
        apt-get update -q </dev/null >&2 || return 1
        package="$(apt-cache depends "$VOK_RB_KERNEL_PACKAGE" 2>/dev/null |
            awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
    fi
    [[ -n "$package" ]] || { echo "no kernel package behind $VOK_RB_KERNEL_PACKAGE" >&2; return 1; }
    dir="$vm/$package"
    if [[ ! -f "$dir/.done" ]]; then
        echo "Fetching $package" >&2
        rm -rf "$dir" && mkdir -p "$dir/deb" || return 1
        (cd "$dir/deb" && apt-get "${VOK_RB_APT_USER[@]}" download -q "$package" </dev/null >&2) || return 1
        deb="$(ls "$dir"/deb/*.deb)"
        dpkg-deb -x "$deb" "$dir/root" || return 1
        rm -f "$deb"
        version="${package#linux-image-}"
        busybox depmod -b "$dir/root" "$version" || return 1
        printf '%s\n' "$version" >"$dir/.done"
    fi
    printf '%s\n' "$dir"
}

# vok_rb_initramfs REPO KERNELDIR: the initramfs (busybox, the modules the init loads and their
# dependencies, realbinder/vm/init), rebuilt when the init changes; prints its path.
vok_rb_initramfs() {
    local repo=$1 kernel=$2 version out root module dep
    version="$(cat "$kernel/.done")"
    out="$kernel/initramfs.cpio.gz"
    if [[ -s "$out" && "$out" -nt "$repo/realbinder/vm/init" ]]; then
        printf '%s\n' "$out"
        return 0
    fi
    root="$kernel/initramfs"
    rm -rf "$root" && mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev" || return 1
    cp "$(command -v busybox)" "$root/bin/busybox" || return 1
    cp "$repo/realbinder/vm/init" "$root/init" && chmod 755 "$root/init" || return 1
    local modules="$kernel/root/lib/modules/$version"
    mkdir -p "$root/lib/modules/$version" || return 1
    : >"$root/lib/modules/$version/modules.dep"
    for module in virtio_pci 9pnet_virtio 9p binder_linux; do
        dep="$(grep -E "/$module\.ko:" "$modules/modules.dep")" || {
            echo "module $module not in $version" >&2
            return 1
        }
        printf '%s\n' "$dep" >>"$root/lib/modules/$version/modules.dep"
        for file in ${dep/:/}; do
            mkdir -p "$root/lib/modules/$version/$(dirname "$file")"
            cp "$modules/$file" "$root/lib/modules/$version/$file" || return 1
            # Each dependency's own line, for modprobe.
            grep -E "^$file:" "$modules/modules.dep" >>"$root/lib/modules/$version/modules.dep"
        done
    done
    sort -u -o "$root/lib/modules/$version/modules.dep" "$root/lib/modules/$version/modules.dep"
    (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$out.tmp" && mv "$out.tmp" "$out"
    printf '%s\n' "$out"
}

# vok_rb_run REPO KERNELDIR INITRAMFS PLATFORM BIN SERVICES(0|1) TIMEOUT COMMAND...
# Boots a fresh VM that runs COMMAND as realbinder/vm/guest does, then gives back its standard
# output, standard error and exit status. 125 when the VM itself failed.
vok_rb_run() {
    local repo=$1 kernel=$2 initramfs=$3 platform=$4 bin=$5 services=$6 timeout=$7
    shift 7
    local run version status
    version="$(cat "$kernel/.done")"
    run="$(mktemp -d "${TMPDIR:-/tmp}/vok-real-binder.XXXXXX")" || return 125
    {
        export -p | grep -v -E '^declare -x (PWD|OLDPWD|SHLVL|_)='
        printf 'VOK_RB_PLATFORM=%q\nVOK_RB_BIN=%q\nVOK_RB_SERVICES=%q\nVOK_RB_CWD=%q\n' \
            "$platform" "$bin" "$services" "$PWD"
        printf 'VOK_RB_MANIFEST=%q\n' "$repo/aidl/manifest.xml"
        printf 'VOK_RB_COMMAND=(%s)\n' "$(printf '%q ' "$@")"
    } >"$run/env"
    if [[ -t 0 ]]; then : >"$run/stdin"; else cat >"$run/stdin"; fi
    timeout --foreground "$timeout" qemu-system-x86_64 -accel tcg -cpu max \
        -smp "${VOK_VM_CPUS:-2}" -m 2048 -no-reboot -display none -monitor none \
        -serial "file:$run/console.log" \
        -kernel "$kernel/root/boot/vmlinuz-$version" -initrd "$initramfs" \
        -append "console=ttyS0 quiet panic=-1 lsm=selinux selinux=1 vok.run=$run vok.guest=$repo/realbinder/vm/guest" \
        -virtfs "local,path=/,mount_tag=host,security_model=none,multidevs=remap,id=host" \
        </dev/null >"$run/qemu.log" 2>&1
    status=$?
    [[ -f "$run/stdout" ]] && cat "$run/stdout"
    [[ -f "$run/stderr" ]] && cat "$run/stderr" >&2
    if [[ -f "$run/status" ]]; then
        status="$(cat "$run/status")"
        rm -rf "$run"
        return "$status"
    fi
    if [[ "$status" == 124 ]]; then
        echo "real-binder: the VM did not finish within $timeout s" >&2
    fi
    [[ -f "$run/failure" ]] && cat "$run/failure" >&2
    echo "real-binder: no exit status from the VM; its console:" >&2
    tail -n 40 "$run/console.log" >&2
    cat "$run/qemu.log" >&2
    echo "real-binder: kept $run" >&2
    return 125
}

# vok_rb_prepare REPO BUILD JOBS BUILD_PROJECT(0|1): the packages, the platform, the project built
# against it (in BUILD/project), the kernel and the initramfs; writes their paths to
# BUILD/prepared as shell assignments.
vok_rb_prepare() {
    local repo=$1 build=$2 jobs=$3 build_project=$4 platform kernel initramfs
    vok_ensure_packages "${VOK_RB_PACKAGES[@]}" || return 1
    platform="$(vok_rb_platform "$repo" "$build" "$jobs")" || return 1
    if [[ "$build_project" == 1 ]]; then
        cmake -G Ninja -S "$repo" -B "$build/project" -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DVOK_REAL_PLATFORM="$platform" || return 1
        cmake --build "$build/project" -j "$jobs" || return 1
    fi
    kernel="$(vok_rb_kernel "$build")" || return 1
    initramfs="$(vok_rb_initramfs "$repo" "$kernel")" || return 1
    printf 'VOK_RB_PLATFORM_PREFIX=%q\nVOK_RB_PROJECT=%q\nVOK_RB_KERNEL=%q\nVOK_RB_INITRAMFS=%q\n' \
        "$platform" "$build/project" "$kernel" "$initramfs" >"$build/prepared"
}

# vok_rb_bench REPO BUILD JOBS [BENCHMARK-OPTIONS...]: client_bench of a Release tree built
# against the platform (BUILD/bench), in a machine with the four service processes: its table
# of the pairs and a log line, the pairs with the library's lines filtered out, then the
# transactions per call.
vok_rb_bench() {
    local repo=$1 build=$2 jobs=$3 log status
    shift 3
    mkdir -p "$build" && build="$(cd "$build" && pwd)" || return 1
    log="$build/bench.log"
    if ! { vok_ensure_packages "${VOK_RB_PACKAGES[@]}" libbenchmark-dev &&
        vok_rb_prepare "$repo" "$build" "$jobs" 0 &&
        cmake -G Ninja -S "$repo" -B "$build/bench" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DVOK_REAL_PLATFORM="$(vok_rb_platform "$repo" "$build" "$jobs")" \
            -DVOK_BUILD_TESTS=OFF -DVOK_BUILD_BENCH=ON &&
        cmake --build "$build/bench" -j "$jobs" --target client_bench vok-service; } >"$log" 2>&1
    then
        echo "bench: preparing the machine failed; $log says:" >&2
        tail -n 60 "$log" >&2
        return 125
    fi
    # shellcheck source=/dev/null
    source "$build/prepared"
    echo "machine: QEMU (TCG), ${VOK_VM_CPUS:-2} vCPUs, on $(nproc) CPUs," \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load" \
        "$(cut -d' ' -f1-3 /proc/loadavg)"
    vok_rb_run "$repo" "$VOK_RB_KERNEL" "$VOK_RB_INITRAMFS" "$VOK_RB_PLATFORM_PREFIX" \
        "$build/bench/bin" 1 1200 "$build/bench/bin/client_bench" --table "$@" || return
    echo
    echo "With the library's log lines filtered out:"
    vok_rb_run "$repo" "$VOK_RB_KERNEL" "$VOK_RB_INITRAMFS" "$VOK_RB_PLATFORM_PREFIX" \
        "$build/bench/bin" 1 1200 "$build/bench/bin/client_bench" --table --quiet \
        --benchmark_filter=Paired "$@" || return
    echo
    vok_rb_run "$repo" "$VOK_RB_KERNEL" "$VOK_RB_INITRAMFS" "$VOK_RB_PLATFORM_PREFIX" \
        "$build/bench/bin" 1 1200 "$build/bench/bin/client_bench" --transactions
}

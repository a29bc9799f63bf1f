#include "library_locks.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace vok::test::locks {

namespace {

static_assert(sizeof(void*) == 8, "64-bit ELF only");

using MutexFn = int (*)(pthread_mutex_t*);

std::atomic<MutexFn> realLock{nullptr};
std::atomic<MutexFn> realUnlock{nullptr};
std::atomic<uint64_t> lockCallCount{0};
std::atomic<int64_t> heldCount{0};

std::mutex waitMutex;
std::condition_variable waitCv;
int inLock = 0;
std::thread::id lastLocker;

int countingLock(pthread_mutex_t* mutex) {
    ++lockCallCount;
    {
        std::lock_guard<std::mutex> guard(waitMutex);
        ++inLock;
        lastLocker = std::this_thread::get_id();
    }
    waitCv.notify_all();
    int result = realLock.load()(mutex);
    {
        std::lock_guard<std::mutex> guard(waitMutex);
        --inLock;
    }
    if (result == 0) ++heldCount;
    return result;
}

int countingUnlock(pthread_mutex_t* mutex) {
    int result = realUnlock.load()(mutex);
    if (result == 0) --heldCount;
    return result;
}

// glibc relocates these entries in place; other loaders leave them relative.
template <typename T>
const T* dynamicPointer(const link_map* map, ElfW(Addr) value) {
    // With a base of 0x7000, a relative 0x238 becomes 0x7238, while 0x7238 is already absolute and
    // stays.
    return reinterpret_cast<const T*>(value < map->l_addr ? value + map->l_addr : value);
}

int redirect(const link_map* map, const ElfW(Rela) * relocations, size_t bytes,
             const ElfW(Sym) * symbols, const char* strings) {
    int redirected = 0;
    for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const char* name = strings + symbols[ELF64_R_SYM(relocations[i].r_info)].st_name;
        MutexFn replacement = nullptr;
        std::atomic<MutexFn>* real = nullptr;
        if (strcmp(name, "pthread_mutex_lock") == 0) {
            replacement = countingLock;
            real = &realLock;
        } else if (strcmp(name, "pthread_mutex_unlock") == 0) {
            replacement = countingUnlock;
            real = &realUnlock;
        } else {
            continue;
        }
        auto* slot = reinterpret_cast<MutexFn*>(map->l_addr + relocations[i].r_offset);
        long page = sysconf(_SC_PAGESIZE);
        auto start = reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(page - 1);
        if (mprotect(reinterpret_cast<void*>(start), static_cast<size_t>(page),
                     PROT_READ | PROT_WRITE) != 0) {
            return -1;
        }
        if (*slot != replacement) {
            real->store(*slot);
            *slot = replacement;
        }
        ++redirected;
    }
    return redirected;
}

}  // namespace

bool watch(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return false;
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW(Rela)* plt = nullptr;
    size_t pltBytes = 0;
    const ElfW(Rela)* rela = nullptr;
    size_t relaBytes = 0;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB:
                symbols = dynamicPointer<ElfW(Sym)>(map, d->d_un.d_ptr);
                break;
            case DT_STRTAB:
                strings = dynamicPointer<char>(map, d->d_un.d_ptr);
                break;
            case DT_JMPREL:
                plt = dynamicPointer<ElfW(Rela)>(map, d->d_un.d_ptr);
                break;
            case DT_PLTRELSZ:
                pltBytes = d->d_un.d_val;
                break;
            case DT_RELA:
                rela = dynamicPointer<ElfW(Rela)>(map, d->d_un.d_ptr);
                break;
            case DT_RELASZ:
                relaBytes = d->d_un.d_val;
                break;
            default:
                break;
        }
    }
    if (symbols == nullptr || strings == nullptr) return false;
    int found = 0;
    for (auto [table, bytes] : {std::pair{plt, pltBytes}, std::pair{rela, relaBytes}}) {
        if (table == nullptr) continue;
        int n = redirect(map, table, bytes, symbols, strings);
        if (n < 0) return false;
        found += n;
    }
    return found > 0 && realLock.load() != nullptr && realUnlock.load() != nullptr;
}

uint64_t lockCalls() {
    return lockCallCount.load();
}

int64_t held() {
    return heldCount.load();
}

void waitForBlockedLocker(const std::function<bool()>& finished) {
    std::unique_lock<std::mutex> guard(waitMutex);
    waitCv.wait(guard, [&] {
        return (inLock > 0 && lastLocker != std::this_thread::get_id()) || finished();
    });
}

void wake() {
    // Under the mutex, so a waiter between its check and its wait cannot miss it.
    std::lock_guard<std::mutex> guard(waitMutex);
    waitCv.notify_all();
}

}  // namespace vok::test::locks

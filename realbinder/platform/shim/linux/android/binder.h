// The kernel's binder interface, plus the flat_binder_object flags that only Android's kernels
// define. libbinder sets them in every binder object it writes; a mainline driver reads the
// priority bits and ignores the rest.
#pragma once

#include_next <linux/android/binder.h>

enum {
    FLAT_BINDER_FLAG_SCHED_POLICY_SHIFT = 9,
    FLAT_BINDER_FLAG_SCHED_POLICY_MASK = 3U << FLAT_BINDER_FLAG_SCHED_POLICY_SHIFT,
    FLAT_BINDER_FLAG_INHERIT_RT = 0x800,
};

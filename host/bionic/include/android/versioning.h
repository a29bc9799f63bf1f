// Host stand-in for bionic's <android/versioning.h>: the API level that introduced each platform
// declaration. Compiled for an Android target these are availability attributes, so that using
// a call newer than the build's API level warns (-Wunguarded-availability); on the host they are
// nothing. The non-strict form, as with __ANDROID_UNAVAILABLE_SYMBOLS_ARE_WEAK__, so that the
// check is that warning and not a hard error.
#pragma once

#if defined(__ANDROID__)
#define __INTRODUCED_IN(api_level) \
    __attribute__((__availability__(android, introduced = api_level)))
#else
#define __INTRODUCED_IN(api_level)
#endif

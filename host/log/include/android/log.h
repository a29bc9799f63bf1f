// Host stand-in for the Android log API.
#pragma once

#include <android/versioning.h>
#include <stdarg.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT,
    ANDROID_LOG_VERBOSE,
    ANDROID_LOG_DEBUG,
    ANDROID_LOG_INFO,
    ANDROID_LOG_WARN,
    ANDROID_LOG_ERROR,
    ANDROID_LOG_FATAL,
    ANDROID_LOG_SILENT,
} android_LogPriority;

// Each of these writes nothing and returns -EPERM when prio is not loggable for tag, and 1
// otherwise. A null tag is the program's name; text and fmt must not be null. The text of
// __android_log_print and __android_log_vprint is cut at 1,023 bytes, and every text to what logd
// keeps under its tag (4,065 bytes less the tag's).
int __android_log_write(int prio, const char* tag, const char* text);
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
        __attribute__((__format__(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
        __attribute__((__format__(printf, 3, 0)));

// Non-zero when prio reaches the tag's setting (log.tag.TAG), else the global one (log.tag),
// else default_prio. A null or empty tag stands for the program's name.
int __android_log_is_loggable(int prio, const char* tag, int default_prio) __INTRODUCED_IN(30);

// The tag of lines written with a null tag (the program's name until then), cut to what logd
// keeps of a payload.
void __android_log_set_default_tag(const char* tag) __INTRODUCED_IN(30);

__END_DECLS

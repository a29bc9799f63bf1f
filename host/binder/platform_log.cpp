// The platform's own log lines, as a device's log shows them, and the platform level whose
// behaviour the layer follows.
#include <android/log.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"

namespace host::binder::internal {

namespace {

// libbase's LOG() and an ALOG*() without LOG_TAG leave the tag to liblog, which gives the
// program's name. A service process is a program of its own on a device.
const char* defaultTagOf(const Process* process) {
    return process->isHost ? nullptr : process->name.c_str();
}

}  // namespace

int platformLevel() {
    static const int level = [] {
        const char* setting = getenv("VOK_HOST_PLATFORM");
        if (setting == nullptr || *setting == '\0') return 34;
        std::string text(setting);
        if (text == "34" || text == "35" || text == "36") return std::stoi(text);
        fatal("VOK_HOST_PLATFORM", "the platform level must be 34, 35 or 36");
    }();
    return level;
}

void platformLog(int priority, const char* tag, const std::string& text) {
    // Sinks may run code of their own; nothing of the world is held.
    const Process* process = current();
    __android_log_write(priority, tag != nullptr ? tag : defaultTagOf(process), text.c_str());
}

void platformPrint(int priority, const char* tag, const std::string& text) {
    const Process* process = current();
    // Formatted as ALOG* formats: cut at liblog's buffer.
    __android_log_print(priority, tag != nullptr ? tag : defaultTagOf(process), "%s", text.c_str());
}

void ndkLog(int priority, const std::string& text) {
    if (platformLevel() >= 35) {
        platformPrint(priority, nullptr, text);
    } else {
        platformLog(priority, nullptr, text);
    }
}

std::string streamedPointer(const void* p) {
    // As bionic prints %p, a null pointer included.
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "0x%lx", reinterpret_cast<unsigned long>(p));
    return buffer;
}

std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (!isprint(static_cast<unsigned char>(c))) c = '?';
    }
    return out;
}

}  // namespace host::binder::internal

namespace host::binder {

int platformLevel() {
    return internal::platformLevel();
}

}  // namespace host::binder

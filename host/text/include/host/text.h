// How the host layer and the tools write values and lines as text: strings as C literals, lists
// as "[1, -2]", a callable's line, and log lines in logcat's brief format. Header-only and with
// nothing but the standard library, so that vok-cli's device build, which has no host layer,
// takes it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::text {

// s as a C string literal, "a\"b\n"; other control and non-ASCII bytes as three-digit octal
// escapes, which, unlike \x, cannot swallow a following digit.
inline std::string quoteString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    out += '\\';
                    out += static_cast<char>('0' + (c >> 6));
                    out += static_cast<char>('0' + ((c >> 3) & 7));
                    out += static_cast<char>('0' + (c & 7));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// [1, -2]; bytes as numbers, [1, 2, 255].
template <typename T>
std::string formatList(const std::vector<T>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// "cb NAME ARGS" ("cb NAME" without arguments).
inline std::string formatCallable(const std::string& name, const std::string& args) {
    return "cb " + name + (args.empty() ? "" : " " + args);
}

// The letter logcat shows for an android_LogPriority: V D I W E F, '?' otherwise.
constexpr char priorityLetter(int priority) {
    // ANDROID_LOG_VERBOSE (2) to ANDROID_LOG_FATAL (7), values fixed by the NDK.
    constexpr char kLetters[] = "VDIWEF";
    return priority >= 2 && priority <= 7 ? kLetters[priority - 2] : '?';
}

// "P/TAG: TEXT"
inline std::string formatBrief(int priority, std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size() + 4);
    line += priorityLetter(priority);
    line += '/';
    line += tag;
    line += ": ";
    line += text;
    return line;
}

}  // namespace host::text

/*
 * Turns values into the text of output lines, with no state and no output of its own. Quoted
 * strings come out as printable ASCII on a single line, whatever bytes they hold.
 */
#include "format.h"

#include <cstdio>

namespace vok::shell {

std::string quoteString(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned, bytes from 0x80 up compare as 128 to 255 and reach the octal branch; as a
    // signed char they would be negative.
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
                    // Octal, as a hex escape would swallow a following digit.
                    char escape[8];
                    // Three digits are the longest octal escape C reads, so byte 1 followed by the
                    // character 2 becomes \0012 and still reads as two characters.
                    std::snprintf(escape, sizeof(escape), "\\%03o", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

namespace {

template <typename T>
std::string listOf(const std::vector<T>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i > 0 ? ", " : "") + std::to_string(values[i]);
    }
    return out + "]";
}

}  // namespace

std::string formatList(const std::vector<int32_t>& values) {
    return listOf(values);
}

std::string formatList(const std::vector<int64_t>& values) {
    return listOf(values);
}

std::string formatCallable(const std::string& name, const std::string& args) {
    // The blank is added only with arguments, so a bare name leaves no trailing blank.
    return "cb " + name + (args.empty() ? "" : " " + args);
}

}  // namespace vok::shell

// A string as a C literal, the way trace lines, service call lines and the tools show strings:
// "a\"b\n", other control and non-ASCII bytes in octal. Header-only, so that the service
// processes built against the real platform share it with the host layer.
#pragma once

#include <cstdio>
#include <string>

namespace host {

inline std::string quote(const std::string& s) {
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
                    // Octal: unlike \x it cannot swallow a following digit.
                    char buffer[8];
                    snprintf(buffer, sizeof(buffer), "\\%03o", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace host

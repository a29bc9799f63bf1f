#include "unicode.h"

#include <cstring>

namespace host::binder::unicode {
namespace {

// The lead byte alone decides a sequence's length; what follows is not checked.
size_t utf8SequenceLength(uint8_t lead) {
    if (lead < 0xc0) return 1;
    if (lead < 0xe0) return 2;
    if (lead < 0xf0) return 3;
    return 4;
}

// The low bits of each byte, whatever the bytes are: overlong forms give the small value, a
// stray continuation byte its own value.
uint32_t utf8CodePoint(const uint8_t* s, size_t length) {
    static const uint32_t kLeadBits[] = {0, 0xff, 0x1f, 0x0f, 0x07};
    uint32_t point = s[0] & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) point = (point << 6) | (s[i] & 0x3f);
    return point;
}

// One code point of units at i, as utf16_to_utf8 reads it: a surrogate pair joins.
uint32_t utf16CodePoint(const std::u16string& units, size_t* i) {
    const uint32_t unit = units[*i];
    if ((unit & 0xfc00) == 0xd800 && *i + 1 < units.size() && (units[*i + 1] & 0xfc00) == 0xdc00) {
        const uint32_t low = units[*i + 1];
        *i += 2;
        return ((unit - 0xd800) << 10 | (low - 0xdc00)) + 0x10000;
    }
    *i += 1;
    return unit;
}

// Bytes of a code point in UTF-8; 0 for a lone surrogate or a value past U+10FFFF, which are
// dropped.
size_t utf8Length(uint32_t point) {
    if (point < 0x80) return 1;
    if (point < 0x800) return 2;
    if (point < 0x10000) return point >= 0xd800 && point <= 0xdfff ? 0 : 3;
    return point <= 0x10ffff ? 4 : 0;
}

}  // namespace

// UTF-16 units of n bytes of text, as utf8_to_utf16_length counts them: -1 only when a sequence
// runs past the end.
int64_t utf16Length(const uint8_t* s, size_t n) {
    int64_t units = 0;
    for (size_t i = 0; i < n;) {
        const size_t length = utf8SequenceLength(s[i]);
        if (length > n - i) return -1;
        units += utf8CodePoint(s + i, length) > 0xffff ? 2 : 1;
        i += length;
    }
    return units;
}

// The units of n bytes of text into out, as utf8_to_utf16: values above 0xFFFF (also those above
// U+10FFFF) become a pair, surrogates pass alone. Call only when utf16Length is not -1.
void toUtf16(const uint8_t* s, size_t n, uint8_t* out) {
    auto put = [&out](uint32_t unit) {
        const char16_t u = static_cast<char16_t>(unit);
        memcpy(out, &u, sizeof(u));
        out += sizeof(u);
    };
    for (size_t i = 0; i < n;) {
        const size_t length = utf8SequenceLength(s[i]);
        uint32_t point = utf8CodePoint(s + i, length);
        if (point <= 0xffff) {
            put(point);
        } else {
            point -= 0x10000;
            put((point >> 10) + 0xd800);
            put((point & 0x3ff) + 0xdc00);
        }
        i += length;
    }
}

std::u16string utf16Of(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t units = utf16Length(s, text.size());
    // String16's constructor makes an empty string of what does not convert.
    if (units <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(units), u'\0');
    toUtf16(s, text.size(), reinterpret_cast<uint8_t*>(&out[0]));
    return out;
}

size_t utf8Length(const std::u16string& units) {
    size_t bytes = 0;
    for (size_t i = 0; i < units.size();) bytes += utf8Length(utf16CodePoint(units, &i));
    return bytes;
}

// The UTF-8 of units into out, terminated; nothing at all for no units, as utf16_to_utf8.
void toUtf8(const std::u16string& units, char* out) {
    if (units.empty()) return;
    for (size_t i = 0; i < units.size();) {
        const uint32_t point = utf16CodePoint(units, &i);
        switch (utf8Length(point)) {
            case 1:
                *out++ = static_cast<char>(point);
                break;
            case 2:
                *out++ = static_cast<char>(0xc0 | point >> 6);
                *out++ = static_cast<char>(0x80 | (point & 0x3f));
                break;
            case 3:
                *out++ = static_cast<char>(0xe0 | point >> 12);
                *out++ = static_cast<char>(0x80 | (point >> 6 & 0x3f));
                *out++ = static_cast<char>(0x80 | (point & 0x3f));
                break;
            case 4:
                *out++ = static_cast<char>(0xf0 | point >> 18);
                *out++ = static_cast<char>(0x80 | (point >> 12 & 0x3f));
                *out++ = static_cast<char>(0x80 | (point >> 6 & 0x3f));
                *out++ = static_cast<char>(0x80 | (point & 0x3f));
                break;
            default:
                break;
        }
    }
    *out = '\0';
}

std::string utf8Of(const std::u16string& units) {
    std::string out(utf8Length(units) + 1, '\0');
    toUtf8(units, &out[0]);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace host::binder::unicode

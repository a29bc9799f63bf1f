// UTF-8 and UTF-16 as libutils converts them for binder's strings: the lead byte alone decides
// a sequence's length, so only a sequence cut short by the end of the text is refused, and
// everything else converts bit by bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::binder::unicode {

// UTF-16 units of n bytes of text, as utf8_to_utf16_length counts them: -1 only when a sequence
// runs past the end.
int64_t utf16Length(const uint8_t* s, size_t n);
// The units of n bytes of text into out, as utf8_to_utf16. Only when utf16Length is not -1.
void toUtf16(const uint8_t* s, size_t n, uint8_t* out);
// The text as String16 holds it: empty when it does not convert.
std::u16string utf16Of(const std::string& text);
// Bytes of the UTF-8 of units, without a terminator; lone surrogates are dropped.
size_t utf8Length(const std::u16string& units);
// The UTF-8 of units into out, terminated; nothing at all for no units, as utf16_to_utf8.
void toUtf8(const std::u16string& units, char* out);
std::string utf8Of(const std::u16string& units);

}  // namespace host::binder::unicode

// The host log's formatting without stdio: the decimal digits that both the threadtime prefix
// and the library's lines use, and the conversions the library's formats contain.
#pragma once

#include <stdarg.h>

#include <cstddef>

namespace host::log::internal {

// The decimal digits of n into digits, last digit first; returns how many.
int reversedDigits(unsigned long long n, char (&digits)[24]);
// Writes n right-aligned in width (wider when it needs more digits); returns the end.
char* putNumber(char* out, unsigned long n, int width);
char* putTwoDigits(char* out, int n);
// The library's lines use only %s, %d, %i, %u (with l or ll) and %%: those are formatted here
// without stdio, to the same bytes, into out's first capacity bytes (terminated after them). Any
// other conversion, flag, width or precision returns false, and the caller formats the line with
// vsnprintf from the start.
bool formatSimple(char* out, size_t capacity, const char* fmt, va_list* ap, size_t* length);

}  // namespace host::log::internal

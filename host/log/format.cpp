/*
 * Turns a printf-style format and its arguments into bytes without stdio, for the few conversions
 * it knows. formatSimple walks the format once, alternating literal runs with conversions, and
 * sends both through an Output that drops whatever exceeds the capacity. Numbers are produced last
 * digit first by reversedDigits and then written backwards, both here and in the padded putNumber.
 * An unknown conversion abandons the walk, leaving partial output for the caller to overwrite.
 */
#include "format.h"

#include <string.h>

namespace host::log::internal {
namespace {

// Bounded output of formatSimple: keeps the first capacity bytes, as vsnprintf would.
class Output {
  public:
    Output(char* out, size_t capacity) : cursor(out), begin(out), limit(out + capacity) {}
    void put(char c) {
        if (cursor < limit) *cursor++ = c;
    }
    // A terminated string, cut at the room left.
    void putString(const char* text) {
        // The scan stops at the room left, so a long string is not read beyond what fits; with no
        // room n is 0.
        const size_t n = strnlen(text, static_cast<size_t>(limit - cursor));
        memcpy(cursor, text, n);
        cursor += n;
    }
    void putUnsigned(unsigned long long n) {
        // A 64-bit value has at most 20 digits.
        char digits[24];
        int count = reversedDigits(n, digits);
        while (count > 0) put(digits[--count]);
    }
    void putSigned(long long n) {
        if (n < 0) {
            put('-');
            // Negated in unsigned arithmetic, so the most negative value is right too.
            putUnsigned(0ULL - static_cast<unsigned long long>(n));
        } else {
            putUnsigned(static_cast<unsigned long long>(n));
        }
    }
    // Copies the format's text up to its next '%' or its end; returns where it stopped. Locals,
    // since a char store may alias the members.
    const char* putLiteral(const char* p) {
        char* next = cursor;
        char* const end = limit;
        while (*p != '\0' && *p != '%') {
            // Scanning goes on when the output is full, so a later unsupported conversion still
            // makes formatSimple return false.
            if (next < end) *next++ = *p;
            ++p;
        }
        cursor = next;
        return p;
    }
    size_t length() const { return static_cast<size_t>(cursor - begin); }

  private:
    char* cursor;
    char* begin;
    char* limit;
};

}  // namespace

int reversedDigits(unsigned long long n, char (&digits)[24]) {
    int count = 0;
    // Runs at least once, so 0 gives one digit; 120 gives '0', '2', '1'.
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return count;
}

char* putNumber(char* out, unsigned long n, int width) {
    char digits[24];
    int count = reversedDigits(n, digits);
    // 42 in width 5 gets three spaces first. No terminator is written.
    for (int i = count; i < width; ++i) *out++ = ' ';
    while (count > 0) *out++ = digits[--count];
    return out;
}

char* putTwoDigits(char* out, int n) {
    *out++ = static_cast<char>('0' + n / 10 % 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

// Needs capacity + 1 bytes at out, for the terminator. The length reported is that of the bytes
// kept, not the full length vsnprintf would return. On false, ap may already have advanced, so the
// caller must restart from its own copy.
bool formatSimple(char* out, size_t capacity, const char* fmt, va_list* ap, size_t* length) {
    Output o(out, capacity);
    for (const char* p = fmt;;) {
        p = o.putLiteral(p);
        if (*p == '\0') break;
        ++p;
        int longs = 0;
        // A third 'l' is left in place and ends in the default case.
        while (*p == 'l' && longs < 2) {
            ++longs;
            ++p;
        }
        switch (*p) {
            case '%':
                if (longs != 0) return false;
                o.put('%');
                break;
            case 's': {
                if (longs != 0) return false;
                const char* text = va_arg(*ap, const char*);
                o.putString(text != nullptr ? text : "(null)");
                break;
            }
            case 'd':
            case 'i':
                // longs is 0, 1 or 2, so exactly one argument is taken, with the type the format
                // promises.
                if (longs == 0) o.putSigned(va_arg(*ap, int));
                if (longs == 1) o.putSigned(va_arg(*ap, long));
                if (longs == 2) o.putSigned(va_arg(*ap, long long));
                break;
            case 'u':
                if (longs == 0) o.putUnsigned(va_arg(*ap, unsigned int));
                if (longs == 1) o.putUnsigned(va_arg(*ap, unsigned long));
                if (longs == 2) o.putUnsigned(va_arg(*ap, unsigned long long));
                break;
            // A format ending in a lone '%' lands here too, before ++p could step past its
            // terminator.
            default:
                return false;
        }
        ++p;
    }
    *length = o.length();
    out[*length] = '\0';
    return true;
}

}  // namespace host::log::internal

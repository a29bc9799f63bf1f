#include "tokenizer.h"

namespace vok::shell {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
    tokens->clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        Token token;
        if (line[i] == '"') {
            token.kind = Token::Kind::String;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token.text += c;
                    continue;
                }
                if (i == n) break;
                char e = line[i++];
                switch (e) {
                    case '"':
                        token.text += '"';
                        break;
                    case '\\':
                        token.text += '\\';
                        break;
                    case 'n':
                        token.text += '\n';
                        break;
                    case 't':
                        token.text += '\t';
                        break;
                    default:
                        *error = std::string("unknown escape \\") + e + " in a string";
                        return false;
                }
            }
            if (!closed) {
                *error = "unterminated string";
                return false;
            }
            if (i < n && !isBlank(line[i])) {
                *error = "a string must be followed by a blank";
                return false;
            }
        } else if (line[i] == '[') {
            token.kind = Token::Kind::List;
            size_t start = i;
            while (i < n && !isBlank(line[i]) && line[i] != ']') ++i;
            if (i == n || line[i] != ']') {
                // Where a person would put the bracket: the rest of the line if it has one.
                size_t close = line.find(']', i);
                *error = close == std::string::npos
                                 ? "missing ] in list " + trimmed(line.substr(start)) +
                                           " (a list is written [1,2,3])"
                                 : "blank in list " + line.substr(start, close + 1 - start) +
                                           " (a list is written [1,2,3], without blanks)";
                return false;
            }
            ++i;
            token.text = line.substr(start, i - start);
            if (i < n && !isBlank(line[i])) {
                *error = "a list must be followed by a blank: " + token.text + line.substr(i, 1);
                return false;
            }
            std::string inner = token.text.substr(1, token.text.size() - 2);
            if (!inner.empty()) {
                size_t from = 0;
                for (;;) {
                    size_t comma = inner.find(',', from);
                    std::string item = inner.substr(from, comma - from);
                    if (item.empty()) {
                        *error = "empty element in list " + token.text;
                        return false;
                    }
                    token.items.push_back(item);
                    if (comma == std::string::npos) break;
                    from = comma + 1;
                }
            }
        } else {
            size_t start = i;
            while (i < n && !isBlank(line[i])) ++i;
            token.text = line.substr(start, i - start);
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

std::string trimmed(const std::string& line) {
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    size_t last = line.size();
    while (last > first && isBlank(line[last - 1])) --last;
    return line.substr(first, last - first);
}

std::optional<Integer> parseInteger(const std::string& text) {
    Integer value;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        value.negative = true;
        ++i;
    }
    uint64_t base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    // Catches text with no digits at all: "", "-", "0x" and "-0x".
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        char c = text[i];
        uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint64_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint64_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint64_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Checks before multiplying, as the product could wrap. For 18446744073709551616 the last
        // step has magnitude 1844674407370955161 and digit 6; the limit is then
        // 1844674407370955160, so it is refused, while a last digit of 5 still fits.
        if (value.magnitude > (UINT64_MAX - digit) / base) return std::nullopt;
        value.magnitude = value.magnitude * base + digit;
    }
    // Makes "-0" the same value as "0".
    if (value.magnitude == 0) value.negative = false;
    return value;
}

bool inRange(const Integer& value, uint64_t lowMagnitude, uint64_t high) {
    // The lower bound is given as a magnitude, so no signed type is needed: with 128 and 127, -128
    // is in range and 128 is not.
    return value.negative ? value.magnitude <= lowMagnitude : value.magnitude <= high;
}

uint64_t bitsOf(const Integer& value) {
    // Inverting and adding one negates in unsigned arithmetic, where wrapping is well defined: -1
    // gives all 64 bits set.
    return value.negative ? ~value.magnitude + 1 : value.magnitude;
}

}  // namespace vok::shell

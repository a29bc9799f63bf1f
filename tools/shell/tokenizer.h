// The command language's tokens and integer syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vok::shell {

struct Token {
    enum class Kind { Word, String, List };
    Kind kind = Kind::Word;
    std::string text;                // the word, the string's contents, or the list as written
    std::vector<std::string> items;  // a list's elements
};

// Splits one line into tokens: blank-separated words, double-quoted strings with \" \\ \n \t
// escapes, and lists "[1,2,3]" without blanks ("[]" is empty). A '#' that starts a token
// starts a comment. On a malformed token returns false and describes it in *error.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error);

// line without the blanks around it.
std::string trimmed(const std::string& line);

// An integer written in decimal or 0x hex, with an optional leading '-', as a sign and a
// magnitude; nullopt when the text is not one or does not fit 64 bits.
struct Integer {
    bool negative = false;
    uint64_t magnitude = 0;
};
std::optional<Integer> parseInteger(const std::string& text);

// Whether the integer lies in [-lowMagnitude, high].
bool inRange(const Integer& value, uint64_t lowMagnitude, uint64_t high);
// The integer's two's-complement bits (valid when it fits 64 bits either way).
uint64_t bitsOf(const Integer& value);

}  // namespace vok::shell

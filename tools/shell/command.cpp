#include "command.h"

#include <host/text.h>

#include <algorithm>
#include <limits>

namespace vok::shell {

namespace {

// The upper bound of 32-bit reads. With a low magnitude of 0x80000000 they accept -2147483648 to
// 4294967295.
constexpr uint64_t k32 = 0xffffffffull;

std::string describe(const Token& token) {
    return token.kind == Token::Kind::String ? host::text::quoteString(token.text) : token.text;
}

}  // namespace

void Args::fail(const std::string& message) {
    // Returning before the flag is set keeps malformedSeen in step with the error kept: a failure
    // after a refusal changes neither.
    if (!errorText.empty()) return;
    errorText = message;
    malformedSeen = true;
}

// Leaves malformedSeen alone, which is how a caller tells a refusal from a malformed command.
void Args::refuse(const std::string& message) {
    if (errorText.empty()) errorText = message;
}

// The pointer refers to an element of tokens, which the reads never change, so it stays valid as
// long as this Args does. Null means that an error is already recorded.
const Token* Args::take(const char* what) {
    if (!ok()) return nullptr;
    if (!more()) {
        fail(std::string("missing ") + what);
        return nullptr;
    }
    return &tokens[next++];
}

// The lower bound comes as a magnitude because no 64-bit type holds both -2^63 and 2^64-1. Bits is
// written on success and left alone otherwise.
bool Args::integer(const Token& token, const char* what, uint64_t lowMagnitude, uint64_t high,
                   uint64_t* bits) {
    // A quoted number is refused like any other string, without being parsed.
    auto value = token.kind == Token::Kind::Word ? parseInteger(token.text) : std::nullopt;
    if (!value) {
        fail(std::string(what) + ": not an integer: " + describe(token));
        return false;
    }
    if (!inRange(*value, lowMagnitude, high)) {
        fail(std::string(what) + ": out of range: " + token.text);
        return false;
    }
    *bits = bitsOf(*value);
    return true;
}

std::string Args::word(const char* what) {
    const Token* token = take(what);
    if (token == nullptr) return "";
    if (token->kind != Token::Kind::Word) {
        fail(std::string(what) + ": expected a word, got " + describe(*token));
        return "";
    }
    return token->text;
}

// An empty result can be a given "" or a failed read; ok() tells them apart.
std::string Args::string(const char* what) {
    const Token* token = take(what);
    if (token == nullptr) return "";
    if (token->kind == Token::Kind::List) {
        fail(std::string(what) + ": expected a string, got " + token->text);
        return "";
    }
    return token->text;
}

int32_t Args::int32(const char* what) {
    // Keeps the 32 bits: 0xffffffff becomes -1, and 0x80000000 becomes -2147483648.
    return static_cast<int32_t>(uint32(what));
}

uint32_t Args::uint32(const char* what) {
    const Token* token = take(what);
    uint64_t bits = 0;
    // The null test must come first, as it guards the dereference.
    if (token == nullptr || !integer(*token, what, 0x80000000ull, k32, &bits)) return 0;
    return static_cast<uint32_t>(bits);
}

// Accepts -2^63 to 2^64-1; values from 2^63 up come back negative with the same bits.
int64_t Args::int64(const char* what) {
    const Token* token = take(what);
    uint64_t bits = 0;
    if (token == nullptr || !integer(*token, what, 0x8000000000000000ull,
                                     std::numeric_limits<uint64_t>::max(), &bits)) {
        return 0;
    }
    return static_cast<int64_t>(bits);
}

namespace {

// Shared by the three list reads, which differ in bounds and element type. On a bad element, out
// still holds the ones before it, so the callers clear it.
template <typename T>
bool listOf(Args& args, const Token* token, const char* what, uint64_t lowMagnitude, uint64_t high,
            std::vector<T>* out) {
    // take has already recorded the error, so there is nothing to add.
    if (token == nullptr) return false;
    if (token->kind != Token::Kind::List) {
        args.fail(std::string(what) + ": expected a list like [1,2,3], got " + describe(*token));
        return false;
    }
    for (const std::string& item : token->items) {
        auto value = parseInteger(item);
        if (!value) {
            args.fail(std::string(what) + ": not an integer: " + item);
            return false;
        }
        if (!inRange(*value, lowMagnitude, high)) {
            args.fail(std::string(what) + ": out of range: " + item);
            return false;
        }
        out->push_back(static_cast<T>(bitsOf(*value)));
    }
    return true;
}

}  // namespace

std::vector<int32_t> Args::int32List(const char* what) {
    std::vector<int32_t> out;
    // For [1,x,3] the 1 is already stored when x fails; clearing keeps a partial list from
    // reaching the handler.
    if (!listOf(*this, take(what), what, 0x80000000ull, k32, &out)) out.clear();
    return out;
}

std::vector<int64_t> Args::int64List(const char* what) {
    std::vector<int64_t> out;
    if (!listOf(*this, take(what), what, 0x8000000000000000ull,
                std::numeric_limits<uint64_t>::max(), &out)) {
        out.clear();
    }
    return out;
}

// Accepts -128 to 255, so both -1 and 255 give the byte 255.
std::vector<uint8_t> Args::byteList(const char* what) {
    std::vector<uint8_t> out;
    if (!listOf(*this, take(what), what, 0x80, 0xff, &out)) out.clear();
    return out;
}

// A mismatch records no error, so a handler can try several optional words in turn. A word nobody
// accepts is then reported by end(). A quoted string never matches.
bool Args::accept(const char* w) {
    if (!ok() || !more()) return false;
    const Token& token = tokens[next];
    if (token.kind != Token::Kind::Word || token.text != w) return false;
    ++next;
    return true;
}

std::string Args::callableName(const std::string& fallback, bool* empty) {
    *empty = false;
    if (!ok() || !more()) return fallback;
    std::string given = word("@NAME");
    if (!ok()) return fallback;
    // The size test refuses a lone @, which would give an empty name.
    if (given.size() < 2 || given[0] != '@') {
        fail("expected @NAME or @-, got " + given);
        return fallback;
    }
    // Must come before the substr below, which would otherwise return a callable named `-`.
    if (given == "@-") {
        *empty = true;
        return fallback;
    }
    return given.substr(1);
}

bool Args::end() {
    // Recorded through fail, so a leftover argument counts as malformed: `device release now` is
    // answered with the usage.
    if (ok() && more()) fail("unexpected argument " + describe(tokens[next]));
    return ok();
}

void CommandTable::add(Group group) {
    // The order of the add calls matters: find keeps the earlier of two equally good matches.
    groupList.push_back(std::move(group));
}

const Command* CommandTable::find(const std::vector<Token>& tokens,
                                  std::vector<Token>* args) const {
    const Command* best = nullptr;
    size_t bestLiterals = 0;
    for (const Group& group : groupList) {
        for (const Command& command : group.commands) {
            // A line may be longer than the command's words, the rest being arguments, but not
            // shorter. This also keeps tokens[i] below in range.
            if (command.words.size() > tokens.size()) continue;
            size_t literals = 0;
            bool match = true;
            for (size_t i = 0; i < command.words.size() && match; ++i) {
                if (command.words[i] == "*") continue;
                match = tokens[i].kind == Token::Kind::Word && tokens[i].text == command.words[i];
                ++literals;
            }
            // For the tokens a b c, the words {a, *, c} with 2 literals beat {a, *} with 1,
            // whichever was added first.
            if (match && (best == nullptr || literals > bestLiterals)) {
                best = &command;
                bestLiterals = literals;
            }
        }
    }
    if (best == nullptr) return nullptr;
    args->clear();
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Tokens under a * stay, in their place: with the words service * answer, the line
        // `service ao answer init 7` leaves ao, init and 7.
        if (i >= best->words.size() || best->words[i] == "*") args->push_back(tokens[i]);
    }
    return best;
}

std::vector<const Command*> CommandTable::select(const std::vector<std::string>& words) const {
    std::vector<const Command*> out;
    for (const Group& group : groupList) {
        for (const Command& command : group.commands) {
            bool match = true;
            // Compares up to the shorter of the two, so words that run past a command's own still
            // select it.
            for (size_t i = 0; i < words.size() && i < command.words.size() && match; ++i) {
                match = command.words[i] == "*" || command.words[i] == words[i];
            }
            if (match && !words.empty()) out.push_back(&command);
        }
    }
    return out;
}

// Takes as many blank-separated pieces of the usage as the command has words: `ao init STRING`
// with two words gives `ao init`.
std::string commandName(const Command& command) {
    std::string name;
    size_t from = 0;
    for (size_t i = 0; i < command.words.size(); ++i) {
        size_t blank = command.usage.find(' ', from);
        name += (i > 0 ? " " : "") + command.usage.substr(from, blank - from);
        // Without this stop, npos + 1 would wrap to 0 and the name would start over from the
        // usage's first piece.
        if (blank == std::string::npos) break;
        from = blank + 1;
    }
    return name;
}

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn a into b, or
// more than limit when that is all that matters.
size_t editDistance(const std::string& a, const std::string& b, size_t limit) {
    // The difference in length is the least number of edits possible, so hopeless pairs skip the
    // table.
    size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (apart > limit) return limit + 1;
    // Three rows of the table: two back, one back, this one.
    std::vector<size_t> twoBack(b.size() + 1), oneBack(b.size() + 1), row(b.size() + 1);
    // Turning an empty string into the first j letters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) oneBack[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        size_t smallest = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({oneBack[j] + 1, row[j - 1] + 1, oneBack[j - 1] + cost});
            // Swapped neighbours cost 1 edit: `oa` is 1 away from `ao`, where two substitutions
            // would make it 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            }
            smallest = std::min(smallest, row[j]);
        }
        // Once a whole row is over the limit, later rows cannot come back under it. A swap reaches
        // one row further back, but it adds 1 and that row is at most 1 lower.
        if (smallest > limit) return limit + 1;
        // The two swaps rotate the rows in this order: the finished row becomes oneBack, the one
        // before it twoBack, and the oldest is overwritten next.
        std::swap(twoBack, oneBack);
        std::swap(oneBack, row);
    }
    return oneBack[b.size()];
}

// Whether the tokens look like a mistyped command: a few edits in its literal words (about one
// in four letters), a missing word counting as all of its letters.
bool near(const Command& command, const std::vector<Token>& tokens, size_t* edits) {
    size_t letters = 0;
    for (const std::string& word : command.words) letters += word == "*" ? 0 : word.size();
    // `device kill` has 10 letters and allows 2 edits; the floor of 1 lets commands of under four
    // letters have a typo too.
    const size_t limit = std::max<size_t>(1, letters / 4);
    *edits = 0;
    // Stopping as soon as edits passes the limit keeps limit - *edits from wrapping below zero.
    // Tokens beyond the command's words cost nothing, as they may be arguments.
    for (size_t i = 0; i < command.words.size() && *edits <= limit; ++i) {
        const std::string& word = command.words[i];
        bool given = i < tokens.size();
        if (word == "*") {
            if (!given) ++*edits;
        } else if (given && tokens[i].kind == Token::Kind::Word) {
            *edits += editDistance(tokens[i].text, word, limit - *edits);
        } else {
            *edits += word.size();
        }
    }
    return *edits <= limit;
}

}  // namespace

void CommandTable::refer(std::string word, std::string why) {
    referrals.emplace_back(std::move(word), std::move(why));
}

const std::string* CommandTable::referral(const std::string& word) const {
    for (const auto& [first, why] : referrals) {
        if (first == word) return &why;
    }
    return nullptr;
}

std::string CommandTable::unknown(const std::string& line, const std::vector<Token>& tokens) const {
    if (tokens.front().kind == Token::Kind::Word) {
        if (const std::string* why = referral(tokens.front().text)) {
            return "`" + trimmed(line) + "` is " + *why;
        }
    }
    std::string message = "unknown command `" + trimmed(line) + "`";
    std::vector<std::string> nearest;
    std::string nearestGroup;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (const Group& group : groupList) {
        for (const Command& command : group.commands) {
            size_t edits = 0;
            if (!near(command, tokens, &edits) || edits > fewest) continue;
            if (edits < fewest) {
                nearest.clear();
                nearestGroup = group.name;
                fewest = edits;
            }
            std::string name = commandName(command);
            if (std::find(nearest.begin(), nearest.end(), name) == nearest.end()) {
                nearest.push_back(name);
            }
        }
    }
    if (!nearest.empty()) {
        message += ": did you mean ";
        for (size_t i = 0; i < nearest.size(); ++i) {
            message += (i == 0                    ? ""
                        : i + 1 == nearest.size() ? " or "
                                                  : ", ") +
                       ("`" + nearest[i] + "`");
        }
        return message + (nearestGroup == "help" ? "?" : "? (help " + nearestGroup + ")");
    }
    const std::string& first = tokens.front().text;
    for (const Group& group : groupList) {
        if (tokens.front().kind != Token::Kind::Word || group.name != first) continue;
        std::vector<std::string> names;
        for (const Command& command : group.commands) {
            std::string name = commandName(command);
            name = name.size() > first.size() ? name.substr(first.size() + 1) : name;
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        message += "; the " + first + " commands are ";
        for (size_t i = 0; i < names.size(); ++i) message += (i > 0 ? ", " : "") + names[i];
        return message + " (help " + first + ")";
    }
    return message + " (try help)";
}
}  // namespace vok::shell

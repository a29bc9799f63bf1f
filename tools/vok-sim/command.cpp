/*
 * Turns the tokens of one command line into a handler and typed arguments. CommandTable::find
 * picks the command and copies the tokens its literal words did not use; the handler then reads
 * these through Args, left to right. The first error sticks in Args and turns later reads into
 * default values, so handlers can read everything and test once with end(). Registrars fill the
 * one shared table before any look-up needs it.
 */
#include "command.h"

#include <limits>

namespace vok::sim {

namespace {

// Upper bound of the 32-bit readers, the largest unsigned 32-bit value.
constexpr uint64_t k32 = 0xffffffffull;

// Strings are shown in their formatted form, so a message can tell a quoted "5" from the word 5.
std::string describe(const Token& token) {
    return token.kind == Token::Kind::String ? host::device::formatString(token.text) : token.text;
}

}  // namespace

// Only the first error is kept, since later ones usually follow from it. A refusal recorded
// earlier therefore also keeps mMalformed false.
void Args::fail(const std::string& message) {
    if (!mError.empty()) return;
    mError = message;
    mMalformed = true;
}

// Leaves mMalformed alone, which is how a caller tells this apart from a usage error.
void Args::refuse(const std::string& message) {
    if (mError.empty()) mError = message;
}

// After an error this returns null without moving mNext, so a loop over more() must test ok() too
// or it would not end. The pointer refers into mTokens.
const Token* Args::take(const char* what) {
    if (!ok()) return nullptr;
    if (!more()) {
        fail(std::string("missing ") + what);
        return nullptr;
    }
    return &mTokens[mNext++];
}

// lowMagnitude is the lowest value without its sign: 0x80 allows down to -128. *bits is written
// only on success, and a quoted number is rejected because its token is not a Word.
bool Args::integer(const Token& token, const char* what, uint64_t lowMagnitude, uint64_t high,
                   uint64_t* bits) {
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

std::string Args::string(const char* what) {
    const Token* token = take(what);
    if (token == nullptr) return "";
    if (token->kind == Token::Kind::List) {
        fail(std::string(what) + ": expected a string, got " + token->text);
        return "";
    }
    return token->text;
}

// Reuses the unsigned reader, whose range already reaches down to -2147483648; 4294967295 becomes
// -1.
int32_t Args::int32(const char* what) {
    return static_cast<int32_t>(uint32(what));
}

uint32_t Args::uint32(const char* what) {
    const Token* token = take(what);
    uint64_t bits = 0;
    if (token == nullptr || !integer(*token, what, 0x80000000ull, k32, &bits)) return 0;
    return static_cast<uint32_t>(bits);
}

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

// Items are appended as they are checked, so a failure can leave a partial list: [1,x,3] stops
// with 1 in *out. The callers clear it. A null token means take() has already recorded the error.
template <typename T>
bool listOf(Args& args, const Token* token, const char* what, uint64_t lowMagnitude, uint64_t high,
            std::vector<T>* out) {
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

// Accepts -128 to 255 for each item and keeps the low eight bits, so -1 and 255 both give 255.
std::vector<uint8_t> Args::byteList(const char* what) {
    std::vector<uint8_t> out;
    if (!listOf(*this, take(what), what, 0x80, 0xff, &out)) out.clear();
    return out;
}

// Ao is only a placeholder after an error; callers must check ok() or end() before using it.
host::device::Service Args::service() {
    std::string name = word("SERVICE");
    if (!ok()) return host::device::Service::Ao;
    auto service = host::device::parseService(name);
    if (!service) {
        fail("unknown service " + name + " (ao, druvo, motion or face)");
        return host::device::Service::Ao;
    }
    return *service;
}

// A mismatch is not an error and consumes nothing, so optional keywords can be tried one after
// another. A quoted string never matches.
bool Args::accept(const char* w) {
    if (!ok() || !more()) return false;
    const Token& token = mTokens[mNext];
    if (token.kind != Token::Kind::Word || token.text != w) return false;
    ++mNext;
    return true;
}

// *empty is written on every path. "@" alone is too short and fails, "@cb" gives "cb", and "@-"
// returns the fallback with *empty set.
std::string Args::callableName(const std::string& fallback, bool* empty) {
    *empty = false;
    if (!ok() || !more()) return fallback;
    std::string given = word("@NAME");
    if (!ok()) return fallback;
    if (given.size() < 2 || given[0] != '@') {
        fail("expected @NAME or @-, got " + given);
        return fallback;
    }
    if (given == "@-") {
        *empty = true;
        return fallback;
    }
    return given.substr(1);
}

// Leftover tokens are reported only if nothing failed before, because a failed read leaves its
// successors unread.
bool Args::end() {
    if (ok() && more()) fail("unexpected argument " + describe(mTokens[mNext]));
    return ok();
}

// Built on the first call, so registrars in different sources can use it whatever order their
// static objects are initialised in.
CommandTable& CommandTable::instance() {
    static CommandTable table;
    return table;
}

void CommandTable::add(Command command) {
    mCommands.push_back(std::move(command));
}

// The result points into mCommands, so a later add() can invalidate it. *args is written only on a
// match and *error only without one.
const Command* CommandTable::find(const std::vector<Token>& tokens, std::vector<Token>* args,
                                  std::string* error) const {
    const Command* best = nullptr;
    size_t bestLiterals = 0;
    for (const Command& command : mCommands) {
        // Extra tokens are allowed and become arguments; too few rule the command out.
        if (command.words.size() > tokens.size()) continue;
        size_t literals = 0;
        bool match = true;
        for (size_t i = 0; i < command.words.size() && match; ++i) {
            if (command.words[i] == "*") continue;
            match = tokens[i].kind == Token::Kind::Word && tokens[i].text == command.words[i];
            ++literals;
        }
        // The strict comparison lets the command registered first win a tie. For "x y z", the
        // words "x y" score 2 and beat "x *", which scores 1.
        if (match && (best == nullptr || literals > bestLiterals)) {
            best = &command;
            bestLiterals = literals;
        }
    }
    if (best == nullptr) {
        std::string text;
        // Three tokens are enough to recognise the line without repeating a long list of
        // arguments.
        for (size_t i = 0; i < tokens.size() && i < 3; ++i) {
            text += (i > 0 ? " " : "") + describe(tokens[i]);
        }
        *error = "unknown command: " + text + " (try help)";
        return nullptr;
    }
    args->clear();
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Tokens under "*" are kept in their place, so "x * z" matched against "x 5 z 6" passes 5
        // and 6.
        if (i >= best->words.size() || best->words[i] == "*") args->push_back(tokens[i]);
    }
    return best;
}

// An earlier argument error takes precedence, since the service may then be just a placeholder.
bool requireRunning(Context& context, Args& args, host::device::Service service) {
    if (!args.ok()) return false;
    if (context.device.isRunning(service)) return true;
    args.refuse(std::string(host::device::serviceName(service)) + " is not running");
    return false;
}

}  // namespace vok::sim

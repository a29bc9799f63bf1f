// The command table of the tools' shell. A tool builds one from groups of commands: the client
// commands every tool shares (client_commands.h) and its own (vok-sim's device and service
// commands, vok-cli's wait).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "tokenizer.h"

namespace vok::shell {

// The arguments of one command, read in order. A failed read records the first error and
// returns a default value, so a handler reads everything, then checks end() before acting.
class Args {
  public:
    explicit Args(std::vector<Token> tokens) : tokens(std::move(tokens)) {}

    bool more() const { return next < tokens.size(); }
    const Token* peek() const { return more() ? &tokens[next] : nullptr; }

    std::string word(const char* what);
    // A quoted string, or a word taken as it is written.
    std::string string(const char* what);
    // 32-bit values accept the signed and the unsigned range and keep the bits.
    int32_t int32(const char* what);
    uint32_t uint32(const char* what);
    int64_t int64(const char* what);
    std::vector<int32_t> int32List(const char* what);
    std::vector<int64_t> int64List(const char* what);
    std::vector<uint8_t> byteList(const char* what);
    // Consumes the next token if it is the word w.
    bool accept(const char* w);
    // An optional last argument @NAME naming a callable: NAME, or fallback without one; @- asks
    // for an empty callable and sets *empty.
    std::string callableName(const std::string& fallback, bool* empty);

    // True when every read succeeded and no argument is left over.
    bool end();
    // A malformed command; its usage is shown with the message.
    void fail(const std::string& message);
    // A well-formed command that does not apply now ("ao is not running").
    void refuse(const std::string& message);
    bool ok() const { return errorText.empty(); }
    const std::string& error() const { return errorText; }
    bool malformed() const { return malformedSeen; }

  private:
    const Token* take(const char* what);
    bool integer(const Token& token, const char* what, uint64_t lowMagnitude, uint64_t high,
                 uint64_t* bits);

    std::vector<Token> tokens;
    size_t next = 0;
    std::string errorText;
    bool malformedSeen = false;
};

// What a command acts through besides its arguments.
struct Context {
    Console& out;
    // A callable the library was given ran: "cb NAME ARGS". Any thread, at any time after the
    // registration, so it must outlive every callable registered with the library.
    std::function<void(const std::string& name, const std::string& args)> called;
    // Told of each result once its line is printed, when set: vok-cli explains a service it
    // could not reach.
    std::function<void(int32_t value)> answered = {};
    // Prints an entry point's result: "= VALUE".
    void result(int32_t value) {
        out.line("= " + std::to_string(value));
        if (answered) answered(value);
    }
};

struct Command {
    // Leading words; "*" matches any one token, which the handler then reads as an argument.
    std::vector<std::string> words;
    std::string usage;
    // One line for help: what the command does.
    std::string summary;
    std::function<void(Context&, Args&)> run;
};

// The commands that share a first word ("ao", "device").
struct Group {
    std::string name;
    std::string summary;
    std::vector<Command> commands;
};

class CommandTable {
  public:
    void add(Group group);
    const std::vector<Group>& groups() const { return groupList; }
    // The command whose words match the tokens, most literal words first, with its arguments;
    // null when none does.
    const Command* find(const std::vector<Token>& tokens, std::vector<Token>* args) const;
    // Why no command matches the tokens of line: the whole line, then the nearest commands or
    // what its group offers.
    std::string unknown(const std::string& line, const std::vector<Token>& tokens) const;
    // The commands whose leading words start with words ("ao", "device kill"), in table order.
    std::vector<const Command*> select(const std::vector<std::string>& words) const;
    // Commands of another tool that start with word: a line or a help request that starts so
    // is answered "`LINE` is WHY" instead of as an unknown command.
    void refer(std::string word, std::string why);
    // WHY for a first word refer() was given, or null.
    const std::string* referral(const std::string& word) const;

  private:
    std::vector<Group> groupList;
    std::vector<std::pair<std::string, std::string>> referrals;
};

// A command's words as its usage writes them: "service SERVICE answer".
std::string commandName(const Command& command);

}  // namespace vok::shell

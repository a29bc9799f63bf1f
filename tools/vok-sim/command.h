// vok-sim's command table. Each group of commands lives in its own source and registers itself
// with a static VOK_SIM_COMMANDS block, so a new client adds its commands without touching the
// others.
#pragma once

#include <host/device.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output.h"
#include "tokenizer.h"

namespace vok::sim {

// The arguments of one command, read in order. A failed read records the first error and
// returns a default value, so a handler reads everything, then checks end() before acting.
class Args {
  public:
    explicit Args(std::vector<Token> tokens) : mTokens(std::move(tokens)) {}

    bool more() const { return mNext < mTokens.size(); }
    const Token* peek() const { return more() ? &mTokens[mNext] : nullptr; }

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
    host::device::Service service();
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
    bool ok() const { return mError.empty(); }
    const std::string& error() const { return mError; }
    bool malformed() const { return mMalformed; }

  private:
    const Token* take(const char* what);
    bool integer(const Token& token, const char* what, uint64_t lowMagnitude, uint64_t high,
                 uint64_t* bits);

    std::vector<Token> mTokens;
    size_t mNext = 0;
    std::string mError;
    bool mMalformed = false;
};

struct Context {
    host::device::Device& device;
    Output& out;
    // Prints an entry point's result: "= VALUE".
    void result(int32_t value) { out.line("= " + std::to_string(value)); }
};

struct Command {
    // Leading words; "*" matches any one token, which the handler then reads as an argument.
    std::vector<std::string> words;
    std::string usage;
    std::function<void(Context&, Args&)> run;
};

class CommandTable {
  public:
    static CommandTable& instance();
    void add(Command command);
    // The command whose words match the line, most literal words first, with its arguments;
    // null with *error set when none does.
    const Command* find(const std::vector<Token>& tokens, std::vector<Token>* args,
                        std::string* error) const;
    const std::vector<Command>& commands() const { return mCommands; }

  private:
    std::vector<Command> mCommands;
};

struct CommandRegistrar {
    explicit CommandRegistrar(std::initializer_list<Command> commands) {
        for (const Command& command : commands) CommandTable::instance().add(command);
    }
};

// "ao is not running" when the service has no running instance.
bool requireRunning(Context& context, Args& args, host::device::Service service);

}  // namespace vok::sim

#define VOK_SIM_CONCAT2(a, b) a##b
#define VOK_SIM_CONCAT(a, b) VOK_SIM_CONCAT2(a, b)
// VOK_SIM_COMMANDS({...}, {...}); at namespace scope registers those commands at start-up.
#define VOK_SIM_COMMANDS(...)                                                \
    static const ::vok::sim::CommandRegistrar VOK_SIM_CONCAT(vokSimCommands, \
                                                             __LINE__)({__VA_ARGS__})

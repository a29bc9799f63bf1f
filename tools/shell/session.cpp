#include "session.h"

#include <cstdio>

namespace vok::shell {

namespace {

// Why line cannot be a command: a control character other than the tokenizer's blanks, as an
// arrow key makes at a terminal without line editing. Empty when there is none.
std::string controlCharacter(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Bytes from 0x80 up pass, so UTF-8 text is not refused.
        if ((c >= 0x20 && c != 0x7f) || c == '\t' || c == '\r') continue;
        char text[96];
        // Adding 0x40 gives the caret letter: an arrow key starts with escape, 0x1b, shown as ^[,
        // and DEL is shown as ^?. Columns count bytes from 1.
        std::snprintf(text, sizeof(text),
                      "control character ^%c (0x%02x) at column %zu: a command is plain text",
                      c == 0x7f ? '?' : static_cast<char>(c + 0x40), c, i + 1);
        return text;
    }
    return "";
}

void help(const CommandTable& table, Context& c, Args& a) {
    std::vector<std::string> words;
    while (a.ok() && a.more()) words.push_back(a.word("GROUP"));
    if (!a.ok()) return;
    if (words.empty()) {
        // Every usage on standard output, as a transcript has always had them; the group
        // headings are notes for the person reading.
        for (const Group& group : table.groups()) {
            c.out.note(group.name + ": " + group.summary);
            for (const Command& command : group.commands) c.out.line(command.usage);
        }
        return;
    }
    std::vector<const Command*> commands = table.select(words);
    if (commands.empty()) {
        if (const std::string* why = table.referral(words.front())) {
            a.refuse("`" + words.front() + "` is " + *why);
            return;
        }
        std::string groups;
        for (const Group& group : table.groups())
            groups += (groups.empty() ? "" : ", ") + group.name;
        std::string asked;
        for (const std::string& word : words) asked += (asked.empty() ? "" : " ") + word;
        a.refuse("no command starts with `" + asked + "` (the groups are " + groups + ")");
        return;
    }
    for (const Command* command : commands) {
        c.out.line(command->usage);
        c.out.line("    " + command->summary);
    }
}

}  // namespace

Group helpGroup(const CommandTable& table) {
    return {"help",
            "help GROUP (or the first words of a command) shows those commands, one line each; "
            "quit or exit ends the session",
            {{{"help"},
              "help",
              "every command; help GROUP or help WORDS only the commands that start so, each "
              "with a line on what it does",
              [&table](Context& c, Args& a) { help(table, c, a); }}}};
}

Session::Session(const CommandTable& table, Context& context, Settings settings,
                 std::function<void()> settle)
    : table(table), context(context), settings(settings), settle(std::move(settle)) {}

int Session::run(LineReader& in) {
    std::string line;
    size_t number = 0;
    while (in.read(&line)) {
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the script.
        Outcome outcome = runLine(line, ++number);
        if (outcome == Outcome::Quit) return 0;
        if (outcome == Outcome::Bad && !settings.interactive) return 2;
    }
    // The end of input leaves the cursor after a prompt.
    if (settings.interactive) context.out.line("");
    return 0;
}

Session::Outcome Session::runLine(const std::string& line, size_t number) {
    Console& out = context.out;
    // This comes before the echo, so a line with control characters is never written back to the
    // output.
    std::string refused = controlCharacter(line);
    if (!refused.empty()) {
        out.error(number, refused);
        return Outcome::Bad;
    }
    std::vector<Token> tokens;
    std::string error;
    bool parsed = tokenize(line, &tokens, &error);
    // A malformed line is echoed as well, so its error has a line to refer to; blank and
    // comment-only lines are not. The echo is the trimmed source text, so a comment after a
    // command stays in it.
    if (settings.echo && (!parsed || !tokens.empty())) {
        out.line(Console::kPrompt + trimmed(line));
    }
    if (!parsed) {
        out.error(number, error);
        return Outcome::Bad;
    }
    if (tokens.empty()) return Outcome::Next;
    const Token& first = tokens.front();
    // Only a bare word ends the session: "quit" in double quotes is a String token and goes on to
    // the table lookup.
    if (first.kind == Token::Kind::Word && (first.text == "quit" || first.text == "exit")) {
        if (tokens.size() == 1) return Outcome::Quit;
        out.error(number, first.text + " takes no arguments");
        return Outcome::Bad;
    }
    std::vector<Token> argTokens;
    const Command* command = table.find(tokens, &argTokens);
    if (command == nullptr) {
        out.error(number, table.unknown(line, tokens));
        return Outcome::Bad;
    }
    Args args(std::move(argTokens));
    command->run(context, args);
    // Whatever the command set going has settled before the next one is read.
    if (settle) settle();
    if (!args.ok()) {
        // The usage is added only when the arguments were malformed; any other error is printed as
        // the command gave it.
        out.error(number, args.malformed() ? args.error() + " (usage: " + command->usage + ")"
                                           : args.error());
        return Outcome::Bad;
    }
    return Outcome::Next;
}

}  // namespace vok::shell

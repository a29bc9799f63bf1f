/*
 * Parses a tool's command line against a table of Option entries and writes the usage text from
 * the same table. parseOptions matches each argument to an entry, works out its value and hands
 * that to the entry's take function, which stores it or returns a reason for refusal. Options take
 * effect one by one, so those before a bad argument have already been stored when parsing stops.
 */
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vok::shell {

namespace {

std::string synopsis(const Option& option) {
    return option.name + (option.value.empty() ? "" : " " + option.value);
}

}  // namespace

Option valueOption(std::string name, std::string value, std::string help, std::string* out) {
    // The closure keeps the out pointer, so the target must live until parsing is over. An empty
    // string returned means the value was taken.
    return {std::move(name), std::move(value), std::move(help), [out](const std::string& given) {
                *out = given;
                return std::string();
            }};
}

Option flagOption(std::string name, std::string help, bool* out) {
    return {std::move(name), "", std::move(help), [out](const std::string&) {
                *out = true;
                return std::string();
            }};
}

std::string usage(const std::string& program, const std::vector<Option>& options) {
    std::string text = "usage: " + program;
    for (const Option& option : options) text += " [" + synopsis(option) + "]";
    text += "\n";
    std::vector<Option> all = options;
    // Listed for its help line only: its take is null and never called, as parseOptions handles
    // --help before it searches the options.
    all.push_back({"--help", "", "print this help and exit", nullptr});
    size_t column = 0;
    // The 4 covers the indent of two and a gap of at least two: "--time-scale X" is 14 long, so
    // with it as the longest the help starts at column 18, two blanks after the text.
    for (const Option& option : all) column = std::max(column, synopsis(option).size() + 4);
    for (const Option& option : all) {
        std::string left = "  " + synopsis(option);
        left.resize(column, ' ');
        text += left + option.help + "\n";
    }
    return text;
}

int parseOptions(const std::string& program, const std::vector<Option>& options, int argc,
                 char** argv) {
    auto bad = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), why.c_str(),
                     usage(program, options).c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Arguments are read in order, so --help wins over a bad argument after it but not over
        // one before it.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage(program, options).c_str(), stdout);
            return 0;
        }
        size_t equals = arg.find('=');
        // Without '=' equals is npos, and substr then gives the whole argument as the name.
        std::string name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& candidate : options) {
            // The search does not stop at a match, so of two entries with the same name the later
            // one is used.
            if (candidate.name == name) option = &candidate;
        }
        if (option == nullptr) {
            return bad((arg.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + arg);
        }
        std::string value;
        if (option->value.empty()) {
            if (equals != std::string::npos) return bad(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, even "--help", and the increment
            // keeps the loop from reading it again as an option.
            value = argv[++i];
        } else {
            return bad(name + " needs a value (" + option->value + ")");
        }
        std::string why = option->take(value);
        if (!why.empty())
            return bad(name + (option->value.empty() ? "" : " " + value) + ": " + why);
    }
    return -1;
}

std::string checkNumber(const std::string& text, double low, double high, double* value) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "1.5x", and the finite test refuses "inf", "nan"
    // and overflow such as "1e999". *value is left alone on any refusal.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number)) {
        return "not a number";
    }
    if (number < low || number > high) {
        char range[64];
        // An infinite high means there is no upper limit, so the message names only the lower one.
        if (std::isinf(high)) {
            std::snprintf(range, sizeof(range), "must be %g or more", low);
        } else {
            std::snprintf(range, sizeof(range), "must be from %g to %g", low, high);
        }
        return range;
    }
    *value = number;
    return "";
}

}  // namespace vok::shell

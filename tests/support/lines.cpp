#include "lines.h"

#include <map>
#include <regex>

namespace vok::test {

std::string infoLine(const std::string& tag, const std::string& text) {
    return "I/" + tag + ": " + text;
}

std::string warnLine(const std::string& tag, const std::string& text) {
    return "W/" + tag + ": " + text;
}

std::string errorLine(const std::string& tag, const std::string& text) {
    return "E/" + tag + ": " + text;
}

::testing::Matcher<std::string> diedLine(const std::string& tag, const std::string& client) {
    return ::testing::MatchesRegex("E/" + tag + ": " + client +
                                   " Service \\[0x[0-9a-f]+\\] died !");
}

std::vector<std::string> lookupsFailing(const std::string& tag, int lookups, int failed) {
    std::vector<std::string> out;
    for (int remaining = lookups - 1; remaining >= lookups - failed; --remaining) {
        out.push_back(infoLine(tag, "remain rery getService count: " + std::to_string(remaining)));
        out.push_back("pause 500000");
    }
    return out;
}

std::vector<std::string> lookupsGivingUp(const std::string& tag, int lookups) {
    return lookupsFailing(tag, lookups, lookups);
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

ExpectedLines inOrder(std::initializer_list<Piece> pieces) {
    ExpectedLines out;
    for (const Piece& piece : pieces) out.insert(out.end(), piece.lines.begin(), piece.lines.end());
    return out;
}

ExpectedLines traced(const TagLine& info, const std::string& name, Piece body) {
    return inOrder({{info(name + " +")}, std::move(body), {info(name + " -")}});
}

std::string TagLine::operator()(const std::string& text) const {
    return std::string(1, priority) + "/" + tag + ": " + text;
}

host::device::LogLine TagLogLine::operator()(const std::string& text) const {
    return host::device::LogLine{priority, tag, text};
}

ExpectedLines RecoveryLines::afterDeath() const {
    return {diedLine(tag, client),
            errorLine(tag, std::string(client) + " Service died, start recover !"),
            infoLine(tag, std::string(name) + " +")};
}

std::string RecoveryLines::end() const {
    return infoLine(tag, std::string(name) + " -");
}

ExpectedLines RecoveryLines::unreachableAfterDeath(const std::string& worker) const {
    return inOrder({afterDeath(),
                    {infoLine(tag, worker + " +")},
                    lookupsGivingUp(tag, lookups),
                    {errorLine(tag, std::string(client) + " getService failed !"), end()}});
}

std::vector<std::string> tracedCalls(const host::device::Device& device, Results results,
                                     Recipients recipients) {
    static const std::regex pointer("0x[0-9a-f]+");
    static const std::regex recipient("R[0-9]+");
    std::map<std::string, std::string> numbers;
    std::vector<std::string> out;
    for (const auto& t : device.traces()) {
        std::string line = t.name + "(" + t.args + ")";
        if (results == Results::Shown && !t.result.empty()) line += " = " + t.result;
        line = std::regex_replace(line, pointer, "W");
        if (recipients == Recipients::AsTraced) {
            out.push_back(line);
            continue;
        }
        std::string renumbered;
        size_t last = 0;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), recipient);
             it != std::sregex_iterator(); ++it) {
            auto entry = numbers.emplace(it->str(), "R" + std::to_string(numbers.size() + 1)).first;
            renumbered += line.substr(last, it->position() - last) + entry->second;
            last = it->position() + it->length();
        }
        out.push_back(renumbered + line.substr(last));
    }
    return out;
}

}  // namespace vok::test

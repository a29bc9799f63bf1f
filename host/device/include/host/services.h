// What the four fake services and those who drive them share, on the host layer and on the real
// platform alike: the services' names and instances, how a service answers, the calls it
// receives and the formats of the lines that show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::device {

enum class Service { Ao, Druvo, Motion, Face };
inline constexpr Service kServices[] = {Service::Ao, Service::Druvo, Service::Motion,
                                        Service::Face};

// "ao", "druvo", "motion", "face".
const char* serviceName(Service service);
std::optional<Service> parseService(std::string_view name);
// "<interface descriptor>/default".
std::string instanceName(Service service);
// The remote operations of the service's interface, in declaration order, without the
// placeholder reservedN ones (recorded, always answered OK 0).
const std::vector<std::string>& operations(Service service);

// What a service sends a callback it calls back before answering its registration.
inline constexpr int32_t kNestedEvent = 999;

// How a service answers one operation.
struct Answer {
    enum class Kind {
        Value,     // OK status, the operation returns value
        Fail,      // EX_ILLEGAL_STATE
        Specific,  // service-specific error value
    };
    Kind kind = Kind::Value;
    int32_t value = 0;

    static Answer ok(int32_t value = 0) { return {Kind::Value, value}; }
    static Answer fail() { return {Kind::Fail, 0}; }
    static Answer specific(int32_t code) { return {Kind::Specific, code}; }
    bool operator==(const Answer& other) const {
        return kind == other.kind && value == other.value;
    }
};

// One call a service received.
struct ServiceCall {
    Service service = Service::Ao;
    std::string operation;  // "registerListener"
    std::string args;       // "L1, 3, 1, 2"
    // "svc ao registerListener(L1, 3, 1, 2)"
    std::string line() const;
};

// One log line, as tests compare it.
struct LogLine {
    int priority = 0;
    std::string tag;
    std::string text;
    bool operator==(const LogLine& other) const {
        return priority == other.priority && tag == other.tag && text == other.text;
    }
};

// Argument formats of svc and cb lines.
std::string formatString(const std::string& s);              // C string literal: "a\"b\n"
std::string formatList(const std::vector<int32_t>& values);  // [1, -2]
std::string formatList(const std::vector<int64_t>& values);
std::string formatList(const std::vector<uint8_t>& values);  // [1, 2, 255]
// "cb NAME ARGS" ("cb NAME" without arguments).
std::string formatCallable(const std::string& name, const std::string& args);

// A druvo registration the running instance holds.
struct DruvoClient {
    int64_t handle = 0;
    int32_t clientType = 0;
    std::string callback;  // "L2"
    bool operator==(const DruvoClient& other) const {
        return handle == other.handle && clientType == other.clientType &&
               callback == other.callback;
    }
};

}  // namespace host::device

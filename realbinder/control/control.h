// The control channel between a service process and its supervisor: messages of string fields
// over a SOCK_SEQPACKET socket, one message a packet. A service process has two: requests, which
// the supervisor sends and the service answers one by one, and events (the calls the service
// receives), which the service sends and the supervisor acknowledges, so that a call is recorded
// before the service answers it.
//
// Requests and their answers ("ok" or "no", then any results):
//   answer OPERATION value N|fail|specific N|default    nested on|off
//   ao-done PIPELINE VALUE DATA -> COUNT                 ao-error PIPELINE ERRCODE -> COUNT
//   ao-listeners PIPELINE -> NAME...                     druvo-next-handle HANDLE
//   druvo-event TYPE CODE INTS LONGS -> COUNT            druvo-clients -> HANDLE TYPE NAME...
//   motion-event TYPE LIST -> COUNT                      motion-callbacks -> NAME...
//   face-commands -> CODE BYTES...                       kill-on OPERATION
//   druvo-capabilities TYPES|fail                        register
//   idle (answered once the callbacks sent so far have returned)
// Lists travel as "1,2,3" ("" when empty). Events: "registered", "call OPERATION ARGS".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vok::realbinder {

using Message = std::vector<std::string>;

class Channel {
  public:
    Channel() = default;
    explicit Channel(int fd) : fd(fd) {}
    ~Channel();
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // A connected pair; false if the system refuses.
    static bool pair(Channel* a, Channel* b);

    bool valid() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // False once the other end is gone.
    bool send(const Message& message);
    std::optional<Message> receive();
    // Sends message and waits for the answer.
    std::optional<Message> call(const Message& message);
    // Closes this end; the other end's receive() then ends.
    void close();

  private:
    int fd = -1;
};

std::string joinList(const std::vector<int32_t>& values);
std::string joinList(const std::vector<int64_t>& values);
std::string joinList(const std::vector<uint8_t>& values);
// Null when the text is not a list of such numbers.
std::optional<std::vector<int64_t>> splitList(const std::string& text);
std::optional<int64_t> parseNumber(const std::string& text);

}  // namespace vok::realbinder

#include "control.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace vok::realbinder {

namespace {

// A field is its length in decimal, a colon, then its bytes.
std::string encode(const Message& message) {
    std::string out;
    for (const std::string& field : message) {
        out += std::to_string(field.size());
        out += ':';
        out += field;
    }
    return out;
}

std::optional<Message> decode(const std::string& packet) {
    Message out;
    size_t at = 0;
    while (at < packet.size()) {
        size_t colon = packet.find(':', at);
        if (colon == std::string::npos) return std::nullopt;
        std::optional<int64_t> length = parseNumber(packet.substr(at, colon - at));
        if (!length || *length < 0 || colon + 1 + static_cast<size_t>(*length) > packet.size()) {
            return std::nullopt;
        }
        out.push_back(packet.substr(colon + 1, static_cast<size_t>(*length)));
        at = colon + 1 + static_cast<size_t>(*length);
    }
    return out;
}

template <typename T>
std::string join(const std::vector<T>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

}  // namespace

Channel::~Channel() {
    close();
}

Channel::Channel(Channel&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

bool Channel::pair(Channel* a, Channel* b) {
    int fds[2];
    // Not inherited by the other programs a supervisor starts.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    *a = Channel(fds[0]);
    *b = Channel(fds[1]);
    return true;
}

bool Channel::send(const Message& message) {
    if (fd < 0) return false;
    std::string packet = encode(message);
    ssize_t sent;
    do {
        sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(packet.size());
}

std::optional<Message> Channel::receive() {
    if (fd < 0) return std::nullopt;
    // A packet's size first, without taking it.
    ssize_t size;
    do {
        size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    } while (size < 0 && errno == EINTR);
    if (size <= 0) return std::nullopt;
    std::string packet(static_cast<size_t>(size), '\0');
    ssize_t got;
    do {
        got = recv(fd, packet.data(), packet.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got != size) return std::nullopt;
    return decode(packet);
}

std::optional<Message> Channel::call(const Message& message) {
    if (!send(message)) return std::nullopt;
    return receive();
}

void Channel::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string joinList(const std::vector<int32_t>& values) {
    return join(values);
}

std::string joinList(const std::vector<int64_t>& values) {
    return join(values);
}

std::string joinList(const std::vector<uint8_t>& values) {
    return join(values);
}

std::optional<std::vector<int64_t>> splitList(const std::string& text) {
    std::vector<int64_t> out;
    if (text.empty()) return out;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::optional<int64_t> value = parseNumber(text.substr(at, comma - at));
        if (!value) return std::nullopt;
        out.push_back(*value);
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

std::optional<int64_t> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return static_cast<int64_t>(value);
}

}  // namespace vok::realbinder

// Whether a TCP server accepts connections, without sending it anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tg {

// Connects to an IPv4 address with a time-out and closes at once. Refused,
// unreachable and timed-out connections all read as false.
bool probe_tcp(const std::string& ipv4, uint16_t port, std::chrono::milliseconds timeout);

}  // namespace tg

/*
 * Starts a non-blocking connect, waits for it with poll, then asks the socket how the attempt
 * ended.
 */
#include "port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace tg {

bool probe_tcp(const std::string& ipv4, uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only a dotted address parses; a host name such as "localhost" gives false.
  if (inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr) != 1) return false;

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd pfd{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    // Writable only means that the attempt has ended, as a refused one does too; SO_ERROR tells
    // them apart. A time-out returns 0.
    if (ready == 1) {
      int so_error = 0;
      socklen_t len = sizeof so_error;
      connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) == 0 && so_error == 0;
    }
  }
  close(fd);
  return connected;
}

}  // namespace tg

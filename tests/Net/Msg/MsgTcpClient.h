#pragma once
// A client message connection over a real TCP socket, for the loopback tests.
#include "Net/Msg/MsgApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The platform's socket-send slot writes to the POSIX socket whose number is
// the handle, while the guard lives (set it before any client thread starts).
struct RigTcpSlot {
  int (*saved)(HExeSocket, const void*, uint32_t);
  RigTcpSlot() {
    saved = ExeIoGetProcs()->socketSend;
    ExeIoGetProcs()->socketSend = [](HExeSocket s, const void* data, uint32_t length) {
      const int fd = int(reinterpret_cast<uintptr_t>(s));
      const auto* p = static_cast<const uint8_t*>(data);
      uint32_t left = length;
      while (left) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) return -1;
        p += n;
        left -= uint32_t(n);
      }
      return int(length);
    };
  }
  ~RigTcpSlot() { ExeIoGetProcs()->socketSend = saved; }
};

// One client socket; its handle goes to MsgConnCreate.
struct RigTcp {
  int fd = -1;
  RigTcp() = default;
  ~RigTcp() {
    if (fd >= 0) close(fd);
  }
  bool Connect(const char* address, uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  HExeSocket Handle() const { return reinterpret_cast<HExeSocket>(uintptr_t(fd)); }
  // Feeds what arrives within `ms` to the connection until `done` holds;
  // false on a timeout, a closed socket or a failed receive.
  template <typename Done>
  bool Pump(MsgConn* conn, void* user, Done&& done, int ms = 10000) {
    uint8_t buf[4096];
    while (!done()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      if (!MsgConnReceive(conn, buf, uint32_t(n), user)) return false;
    }
    return true;
  }
};

#pragma once
// Blocking socket reads for the reference loops of the network benchmarks.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// Reads exactly n bytes; false when the connection ends or fails first.
inline bool BenchRecvAll(int fd, uint8_t* out, size_t n) {
  while (n) {
    ssize_t got = recv(fd, out, n, 0);
    if (got <= 0) return false;
    out += got;
    n -= size_t(got);
  }
  return true;
}

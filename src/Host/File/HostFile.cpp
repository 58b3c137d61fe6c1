/*
 * Gathers a file block by block, holding any error in a local that close cannot overwrite.
 */
#include "Host/File/HostFileApi.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int HostReadFileCapped(const char* path, size_t cap, std::vector<uint8_t>* out) {
  out->clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    uint8_t block[4096];
    for (;;) {
      const ssize_t got = read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      // Checked before appending, so `out` never exceeds `cap`: exactly `cap` bytes pass.
      if (out->size() + size_t(got) > cap) {
        error = EFBIG;
        break;
      }
      out->insert(out->end(), block, block + got);
    }
    close(fd);
  }
  // Drops blocks gathered before a later failure.
  if (error) out->clear();
  return error;
}

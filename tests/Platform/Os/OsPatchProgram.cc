// A small program for the self-patch tests, built twice: as version 1 (the
// program installed) and version 2 (the new image). Each start and each
// outcome is appended as one line to the file named by XQ_PATCH_JOURNAL.
#include "Platform/Os/OsPatchApi.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static void Journal(const std::string& text) {
  const char* path = getenv("XQ_PATCH_JOURNAL");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = text + "\n";
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

int main(int argc, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  const char* name = strrchr(self, '/');
  std::string me = "v" + std::to_string(XQ_PATCH_VERSION) + " " + (name ? name + 1 : self);
  std::string args;
  const char* patch = nullptr;
  for (int i = 1; i < argc; ++i) {
    args += std::string(" ") + argv[i];
    if (strcmp(argv[i], "-patch") == 0 && i + 1 < argc) patch = argv[i + 1];
  }
  Journal(me + " start" + args);
  if (!OsPatchStartup()) {
    Journal(me + " handed over");
    return 0;
  }
  if (XQ_PATCH_VERSION == 1 && patch) {
    int fd = open(patch, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    std::vector<char> image(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < image.size()) {
      ssize_t got = read(fd, image.data() + done, image.size() - done);
      if (got <= 0) return 2;
      done += static_cast<size_t>(got);
    }
    close(fd);
    OsPatchRun(image.data(), static_cast<uint32_t>(image.size()), nullptr, 1);
    Journal(me + " patched");
    return 0;
  }
  Journal(me + " running");
  return 0;
}

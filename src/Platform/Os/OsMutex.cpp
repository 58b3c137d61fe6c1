#include "Platform/Os/OsMutexApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/WaitApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsErrorApi.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct OsNamedMutex {
  int fd;
  bool owned;
};

namespace {

struct Folder {
  std::mutex lock;
  std::string path;  // empty: the default
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// A folder of the user's own: a folder, not a link, owned by the user and
// closed to everybody else, so that nobody else can plant or steal a lock.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string DefaultFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st;
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  std::string fallback = "/tmp/Xq-" + std::to_string(geteuid());
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(fallback) ? fallback : std::string();
}

// Bytes a file name may hold as they are; everything else as %XX. Names too
// long for one file name keep their start and end in a hash.
std::string FileNameOf(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || (c == '.' && p != name);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  constexpr size_t kMaxName = 255;
  if (out.size() > kMaxName) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the whole name
    for (const char* p = name; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    char tail[18];
    tail[0] = '~';
    for (int i = 0; i < 16; ++i) tail[1 + i] = kHex[(hash >> (60 - 4 * i)) & 15];
    tail[17] = 0;
    out.resize(kMaxName - 17);
    out += tail;
  }
  return out;
}

OsNamedMutex* Open(const char* name, bool create) {
  EDASSERT(name);
  std::string folder;
  {
    Folder& f = TheFolder();
    std::lock_guard<std::mutex> hold(f.lock);
    folder = f.path.empty() ? DefaultFolder() : f.path;
  }
  if (folder.empty()) {
    OsSetLastError(OS_ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  std::string path = folder + "/" + FileNameOf(name);
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    OsSetLastError(OsErrorFromErrno(errno));
    return nullptr;
  }
  return new OsNamedMutex{fd, false};
}

}  // namespace

OsNamedMutex* OsMutexOpen(const char* name) { return Open(name, true); }
OsNamedMutex* OsMutexOpenExisting(const char* name) { return Open(name, false); }

bool OsMutexAcquire(OsNamedMutex* mutex, uint32_t timeoutMs) {
  EDASSERT(mutex);
  if (mutex->owned) return true;
  if (timeoutMs == OS_WAIT_INFINITE) {
    while (flock(mutex->fd, LOCK_EX) != 0) {
      EDASSERT(errno == EINTR);
    }
    mutex->owned = true;
    return true;
  }
  // flock has no time limit of its own: poll in short steps.
  constexpr uint32_t kStepMs = 5;
  mutex->owned = WaitUntil([mutex] { return flock(mutex->fd, LOCK_EX | LOCK_NB) == 0; },
                           WaitEvery(kStepMs), timeoutMs);
  return mutex->owned;
}

void OsMutexRelease(OsNamedMutex* mutex) {
  EDASSERT(mutex && mutex->owned);
  int unlocked = flock(mutex->fd, LOCK_UN);
  EDASSERT(unlocked == 0);
  mutex->owned = false;
}

void OsMutexClose(OsNamedMutex* mutex) {
  if (!mutex) return;
  close(mutex->fd);  // drops the lock with the last descriptor
  delete mutex;
}

void OsMutexSetFolder(const char* folder) {
  Folder& f = TheFolder();
  std::lock_guard<std::mutex> hold(f.lock);
  f.path = folder ? folder : "";
}

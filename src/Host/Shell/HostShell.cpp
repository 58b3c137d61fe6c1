// The desktop shell on Linux: XDG folders, launcher and Internet link files,
// the opener, the administrator test and the recorded elevated restart.
#include "Host/Shell/HostShellApi.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex s_hostShellLock;  // guards the root and the relaunch record
std::string s_root;
bool s_hasRoot = false;
std::string s_relaunch;
std::atomic<HostShellOpenProc> s_opener{nullptr};
std::atomic<int> s_adminOverride{-1};
std::atomic<HostShellSyncProc> s_sync{nullptr};

int Sync(int fd) {
  HostShellSyncProc sync = s_sync.load();
  return sync ? sync(fd) : fsync(fd);
}

// The value of an XDG variable when it holds an absolute path.
const char* XdgVar(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '/' ? v : nullptr;
}

bool FolderPath(HostShellFolder folder, std::string& out) {
  std::string root, home;
  bool useEnv;
  {
    std::lock_guard<std::mutex> guard(s_hostShellLock);
    useEnv = !s_hasRoot;
    root = s_root;
  }
  if (useEnv) {
    const char* h = getenv("HOME");
    if (!h || h[0] != '/') return false;
    home = h;
  } else {
    home = root + "/home";
  }
  const char* env = nullptr;
  switch (folder) {
    case HOST_FOLDER_HOME: out = home; return true;
    case HOST_FOLDER_DOCUMENTS:
      env = useEnv ? XdgVar("XDG_DOCUMENTS_DIR") : nullptr;
      out = env ? env : home + "/Documents";
      return true;
    case HOST_FOLDER_DESKTOP:
      env = useEnv ? XdgVar("XDG_DESKTOP_DIR") : nullptr;
      out = env ? env : home + "/Desktop";
      return true;
    case HOST_FOLDER_DATA:
    case HOST_FOLDER_APPLICATIONS:
      env = useEnv ? XdgVar("XDG_DATA_HOME") : nullptr;
      out = env ? env : home + "/.local/share";
      if (folder == HOST_FOLDER_APPLICATIONS) out += "/applications";
      return true;
    case HOST_FOLDER_CONFIG:
      env = useEnv ? XdgVar("XDG_CONFIG_HOME") : nullptr;
      out = env ? env : home + "/.config";
      return true;
    case HOST_FOLDER_MACHINE_DATA: out = root + "/usr/local/share"; return true;
    case HOST_FOLDER_MACHINE_APPLICATIONS: out = root + "/usr/local/share/applications"; return true;
    case HOST_FOLDER_PROGRAMS: out = root + "/opt"; return true;
    case HOST_FOLDER_COUNT: break;
  }
  return false;
}

bool MakeDirs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// A value of a desktop entry: backslash and line breaks escaped.
std::string EntryValue(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += *p;
    }
  }
  return out;
}

// The Exec line's program: quoted, with the characters that are special
// inside quotes escaped, and '%' doubled (field codes).
std::string ExecProgram(const char* target) {
  std::string out = "\"";
  for (const char* p = target; *p; ++p) {
    if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') out += '\\';
    if (*p == '%') out += '%';
    out += *p;
  }
  return out + "\"";
}

std::string ExecArguments(const char* arguments) {
  std::string out;
  for (const char* p = arguments; *p; ++p) {
    if (*p == '%') out += '%';
    out += *p;
  }
  return out;
}

bool FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start);
    if (!candidate.empty()) {
      candidate += '/';
      candidate += name;
      if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

int DefaultOpen(const char* target) {
  if (!FindOnPath("xdg-open")) return 0;
  // Addresses begin with their scheme, so a target that begins with '-' is a
  // relative file name; the opener would take it as an option.
  const std::string arg = target[0] == '-' ? std::string("./") + target : std::string(target);
  // A shell that puts the opener in the background and ends at once: the
  // opener is never our child, so nothing is left to reap. The target is an
  // argument, never part of the script.
  const char* argv[] = {"/bin/sh", "-c", "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &", "sh", arg.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

}  // namespace

int HostShellChooseFolder(const char* start, char* out, size_t size) {
  if (!out || !size) return 0;
  out[0] = 0;
  if (!FindOnPath("zenity")) return -1;
  std::string filename = start ? start : "";
  if (!filename.empty() && filename.back() != '/') filename += '/';  // start inside it
  const std::string option = "--filename=" + filename;
  const char* argv[] = {"zenity", "--file-selection", "--directory", option.c_str(), nullptr};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  // The answer is one line; anything longer than the buffer is refused, but
  // read to the end so that the chooser never blocks on a full pipe.
  std::string answer;
  char chunk[512];
  for (;;) {
    ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (answer.size() < size) answer.append(chunk, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty() || answer.size() + 1 > size) return 0;
  memcpy(out, answer.c_str(), answer.size() + 1);
  return 1;
}

bool HostShellGetFolder(HostShellFolder folder, bool create, char* out, size_t size) {
  if (!out || !size) return false;
  out[0] = 0;
  std::string path;
  if (!FolderPath(folder, path) || path.size() + 1 > size) return false;
  if (create && !MakeDirs(path)) return false;
  memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

void HostShellSetRoot(const char* root) {
  std::lock_guard<std::mutex> guard(s_hostShellLock);
  s_hasRoot = root != nullptr;
  s_root = root ? root : "";
  while (s_root.size() > 1 && s_root.back() == '/') s_root.pop_back();
  if (s_root == "/") s_root.clear();
}

bool HostShellMoveOver(const char* from, const char* to) {
  if (rename(from, to) != 0) return false;
  // The new name lives in the folder: flushed, the move survives a crash.
  std::string folder = to;
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) folder = ".";
  else folder.resize(slash ? slash : 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    Sync(fd);
    close(fd);
  }
  return true;
}

void HostShellTestSetSync(HostShellSyncProc sync) { s_sync.store(sync); }

// The temporary's name is unique: two writers never write the same one.
bool HostShellWriteFilePieces(const char* path, const HostShellPiece* pieces, size_t count, uint32_t mode) {
  if (!path || !path[0] || (count && !pieces)) return false;
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) {
    const char* bytes = static_cast<const char*>(pieces[i].data);
    size_t done = 0;
    while (done < pieces[i].size) {
      const ssize_t n = write(fd, bytes + done, pieces[i].size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    ok = done == pieces[i].size;
  }
  // The temporary is private (0600) until given its mode. The data reaches
  // the disk before the rename, so a crash never leaves an empty file in
  // place of the old one.
  ok = ok && fchmod(fd, mode_t(mode)) == 0 && Sync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && HostShellMoveOver(temp.c_str(), path)) return true;
  const int error = errno;  // the failed step's, for callers that retry
  unlink(temp.c_str());
  errno = error;
  return false;
}

bool HostShellWriteFile(const char* path, const void* data, size_t size, uint32_t mode) {
  const HostShellPiece piece = {data, size};
  return HostShellWriteFilePieces(path, &piece, 1, mode);
}

bool HostShellSaveLink(const char* path, const char* name, const char* target, const char* arguments) {
  if (!name || !target) return false;
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text += EntryValue(name);
  text += "\nExec=";
  text += EntryValue((ExecProgram(target) + (arguments && arguments[0] ? " " + ExecArguments(arguments) : "")).c_str());
  std::string dir = target;
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    text += "\nPath=";
    text += EntryValue(dir.substr(0, slash).c_str());
  }
  text += "\nTerminal=false\n";
  return HostShellWriteFile(path, text.data(), text.size(), 0755);
}

bool HostShellSaveUrl(const char* path, const char* address) {
  if (!address) return false;
  // No address holds a control character; a line break would add lines of its own to the file.
  for (const char* p = address; *p; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  }
  std::string text = "[InternetShortcut]\r\nURL=";
  text += address;
  text += "\r\n";
  return HostShellWriteFile(path, text.data(), text.size(), 0644);
}

int HostShellOpen(const char* target) {
  if (!target || !target[0]) return 0;
  HostShellOpenProc opener = s_opener.load();
  return opener ? opener(target) : DefaultOpen(target);
}

void HostShellSetOpener(HostShellOpenProc opener) { s_opener.store(opener); }

bool HostShellIsAdmin() {
  const int forced = s_adminOverride.load();
  return forced >= 0 ? forced != 0 : geteuid() == 0;
}

void HostShellTestSetAdmin(int admin) { s_adminOverride.store(admin); }

void HostShellRelaunchElevated(const char* commandLine) {
  {
    std::lock_guard<std::mutex> guard(s_hostShellLock);
    s_relaunch = commandLine ? commandLine : "";
  }
  if (commandLine && commandLine[0])
    fprintf(stderr, "Administrator rights are needed. Run again as administrator: %s\n", commandLine);
}

void HostShellLastRelaunch(char* out, size_t size) {
  if (!out || !size) return;
  std::lock_guard<std::mutex> guard(s_hostShellLock);
  const size_t n = s_relaunch.size() < size - 1 ? s_relaunch.size() : size - 1;
  memcpy(out, s_relaunch.data(), n);
  out[n] = 0;
}

void HostShellTestClearRelaunch() {
  std::lock_guard<std::mutex> guard(s_hostShellLock);
  s_relaunch.clear();
}

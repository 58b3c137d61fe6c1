// Registry on files. Layout under the base folder:
//   Machine/ and User/          the two roots, each with a ".lock" file
//   <root>/<key>/<key>/...      one folder per key, named by the key's name in
//                               lower case, UTF-8, with '/', '%', control
//                               characters and a leading '.' written as %XX;
//                               a folder whose name differs only in case (as
//                               earlier versions wrote some) is found too
//   <folder>/.values            the key's values, one per line:
//                                 sz <name>=<text>      a string
//                                 dword <name>=<n>      a 32-bit number
//                               names and texts in UTF-8 with '%', '=' and
//                               control characters written as %XX
// Readers need no lock: a values file is only ever replaced by a rename.
// Writers of one root take the root's lock file, so two processes changing
// values of one key never lose each other's changes.
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/StrApi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct HostRegKey {
  HostRegRoot root;
  bool writable;
  bool isRoot;
  std::string rel;  // folder below the root's folder: "" or "a/b"
};

namespace {

constexpr uint32_t kTypeUnknown = 0;  // a line this version does not read: kept as it is
constexpr uint32_t kTypeString = 1;
constexpr uint32_t kTypeNumber = 4;

struct Entry {
  uint32_t type = kTypeUnknown;
  std::u16string name;
  std::u16string text;
  uint32_t number = 0;
  std::string raw;  // the line of an unknown entry
};

struct HostRegState {
  std::mutex lock;
  std::string base;  // empty: the default
  bool readOnly[2] = {false, false};
  HostRegKey roots[2] = {{HOST_REG_MACHINE, true, true, {}}, {HOST_REG_USER, true, true, {}}};
};

HostRegState& TheState() {
  static HostRegState state;
  return state;
}

// The machine root is shared by the users of a group; the user's is private.
// Neither is ever writable by every user.
mode_t FolderMode(HostRegRoot root) { return root == HOST_REG_MACHINE ? 0775 : 0700; }
mode_t FileMode(HostRegRoot root) { return root == HOST_REG_MACHINE ? 0664 : 0600; }

std::string DefaultBase() {
  std::string app = StrUtf16ToUtf8(AppGetShortName());
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/" + app + "/Registry";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/" + app + "/Registry";
  return {};
}

std::string RootFolder(HostRegState& s, HostRegRoot root) {
  std::string base = s.base.empty() ? DefaultBase() : s.base;
  if (base.empty()) return {};
  return base + (root == HOST_REG_MACHINE ? "/Machine" : "/User");
}

std::string KeyFolder(HostRegState& s, HostRegRoot root, const std::string& rel) {
  std::string folder = RootFolder(s, root);
  if (folder.empty() || rel.empty()) return folder;
  return folder + "/" + rel;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return IsFolder(path);
}

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += StrHexDigit(c >> 4);
  out += StrHexDigit(c);
}

// One key name as a folder name: folded to lower case, so that lookups ignore
// case, and escaped.
uint32_t ComponentName(const wchar* begin, size_t length, std::string* out) {
  if (length > HOST_REG_NAME_MAX) return HOST_REG_INVALID;
  std::u16string lower(begin, length);
  for (wchar& c : lower) c = static_cast<wchar>(StrFoldName(c));
  std::string utf8 = StrUtf16ToUtf8(lower.c_str());
  out->clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '%' || (i == 0 && c == '.')) {
      AppendEscaped(*out, c);
    } else {
      *out += static_cast<char>(c);
    }
  }
  return HOST_REG_OK;
}

std::u16string Utf16(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  out.resize(StrUtf8ToUtf16(out.data(), text.c_str(), out.size()));
  return out;
}

// The key folder in `folder` whose name equals `name` under the name fold
// (the smallest when several do), or "". Earlier versions folded key names
// less (A-Z and part of Latin-1), so their folders keep some capitals.
std::string FindFolderIgnoringCase(const std::string& folder, const std::string& name) {
  std::string best;
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) return best;
  const std::u16string want = Utf16(name);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // key folders never start with '.'
    if (StrCmpNameW(Utf16(entry->d_name).c_str(), want.c_str()) != 0) continue;
    if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

uint32_t ResolvePath(HostRegState& s, const HostRegKey* parent, const wchar* path, std::string* rel) {
  *rel = parent->rel;
  bool lookup = true;  // every folder so far exists
  std::string name;
  for (const wchar* p = path; *p;) {
    const wchar* start = p;
    while (*p && *p != u'\\') ++p;
    if (p > start) {
      if (uint32_t error = ComponentName(start, static_cast<size_t>(p - start), &name)) return error;
      const std::string here = KeyFolder(s, parent->root, *rel);
      if (lookup && !IsFolder(here + "/" + name)) {
        std::string found = FindFolderIgnoringCase(here, name);
        if (found.empty()) lookup = false;
        else name = std::move(found);
      }
      if (!rel->empty()) *rel += '/';
      *rel += name;
    }
    if (*p) ++p;
  }
  return HOST_REG_OK;
}

// ---- The values file --------------------------------------------------------

void AppendField(std::string& out, const std::u16string& text) {
  for (char ch : StrUtf16ToUtf8(text.c_str())) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%' || c == '=') AppendEscaped(out, c);
    else out += ch;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseField(std::string_view in, std::u16string* out) {
  std::string bytes;
  bytes.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == 0) return false;  // a text ends at its first zero: this is no text of ours
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]);
    int lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    char c = static_cast<char>(hi << 4 | lo);
    if (c == 0) return false;
    bytes += c;
    i += 2;
  }
  out->assign(bytes.size() + 1, u'\0');
  out->resize(StrUtf8ToUtf16(out->data(), bytes.c_str(), out->size()));
  return true;
}

bool ParseNumber(std::string_view in, uint32_t* out) {
  if (in.empty() || in.size() > 10) return false;
  uint64_t value = 0;
  for (char c : in) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

Entry ParseLine(std::string_view line) {
  Entry entry;
  entry.raw = line;
  size_t space = line.find(' ');
  size_t equals = line.find('=');
  if (space == std::string_view::npos || equals == std::string_view::npos || equals < space) {
    return entry;
  }
  std::string_view type = line.substr(0, space);
  std::string_view name = line.substr(space + 1, equals - space - 1);
  std::string_view data = line.substr(equals + 1);
  Entry parsed;
  if (!ParseField(name, &parsed.name)) return entry;
  if (type == "sz" && ParseField(data, &parsed.text)) {
    parsed.type = kTypeString;
  } else if (type == "dword" && ParseNumber(data, &parsed.number)) {
    parsed.type = kTypeNumber;
  } else {
    return entry;
  }
  return parsed;
}

std::string ValuesPath(const std::string& folder) { return folder + "/.values"; }

uint32_t ReadValues(const std::string& folder, std::vector<Entry>* entries) {
  entries->clear();
  int fd = open(ValuesPath(folder).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HOST_REG_OK : HOST_REG_IO_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return HOST_REG_IO_FAILED;
  }
  if (static_cast<uint64_t>(st.st_size) > HOST_REG_FILE_MAX) {
    close(fd);
    return HOST_REG_BAD_DATA;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A file that shrank under us was replaced meanwhile; what was read is whole lines of the old one.
  text.resize(done);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) entries->push_back(ParseLine(std::string_view(text).substr(at, end - at)));
    at = end + 1;
  }
  return HOST_REG_OK;
}

uint32_t WriteValues(const std::string& folder, HostRegRoot root, const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    if (e.type == kTypeString) {
      text += "sz ";
      AppendField(text, e.name);
      text += '=';
      AppendField(text, e.text);
    } else if (e.type == kTypeNumber) {
      text += "dword ";
      AppendField(text, e.name);
      text += '=';
      text += std::to_string(e.number);
    } else {
      text += e.raw;
    }
    text += '\n';
  }
  if (text.size() > HOST_REG_FILE_MAX) return HOST_REG_INVALID;
  return HostShellWriteFile(ValuesPath(folder).c_str(), text.data(), text.size(), FileMode(root))
             ? HOST_REG_OK
             : HOST_REG_IO_FAILED;
}

Entry* FindValue(std::vector<Entry>& entries, const wchar* name) {
  for (Entry& e : entries) {
    if (e.type != kTypeUnknown && StrCmpNameW(e.name.c_str(), name) == 0) return &e;
  }
  return nullptr;
}

// Holds a root's lock file for one change.
class RootLock {
 public:
  RootLock(const std::string& rootFolder, HostRegRoot root) {
    m_fd = open((rootFolder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                FileMode(root));
    if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~RootLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Reads a key's values, lets `change` edit them and writes them back, all
// under the root's lock.
template <typename Change>
uint32_t ChangeValues(HostRegKey* key, const wchar* name, Change change) {
  if (!key || !name) return HOST_REG_INVALID;
  if (StrLenW(name) > HOST_REG_NAME_MAX) return HOST_REG_INVALID;
  HostRegState& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.readOnly[key->root] || !key->writable) return HOST_REG_ACCESS_DENIED;
  std::string rootFolder = RootFolder(s, key->root);
  if (rootFolder.empty()) return HOST_REG_IO_FAILED;
  if (key->isRoot && !MakeFolders(rootFolder, FolderMode(key->root))) return HOST_REG_IO_FAILED;
  if (!IsFolder(rootFolder)) return HOST_REG_KEY_DELETED;
  RootLock lock(rootFolder, key->root);
  if (!lock.Held()) return HOST_REG_IO_FAILED;
  std::string folder = KeyFolder(s, key->root, key->rel);
  if (!IsFolder(folder)) return HOST_REG_KEY_DELETED;
  std::vector<Entry> entries;
  if (uint32_t error = ReadValues(folder, &entries)) return error;
  if (uint32_t error = change(entries)) return error;
  return WriteValues(folder, key->root, entries);
}

// Finds a value for reading; the entry is copied out under the lock.
uint32_t ReadValue(HostRegKey* key, const wchar* name, Entry* out) {
  if (!key || !name) return HOST_REG_INVALID;
  HostRegState& s = TheState();
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    folder = KeyFolder(s, key->root, key->rel);
  }
  if (!IsFolder(folder)) return key->isRoot ? HOST_REG_NOT_FOUND : HOST_REG_KEY_DELETED;
  std::vector<Entry> entries;
  if (uint32_t error = ReadValues(folder, &entries)) return error;
  Entry* found = FindValue(entries, name);
  if (!found) return HOST_REG_NOT_FOUND;
  *out = std::move(*found);
  return HOST_REG_OK;
}

}  // namespace

HostRegKey* HostRegRootKey(HostRegRoot root) {
  return &TheState().roots[root == HOST_REG_MACHINE ? 0 : 1];
}

uint32_t HostRegOpenKey(HostRegKey* parent, const wchar* path, uint32_t access, bool create,
                        HostRegKey** out) {
  if (!out) return HOST_REG_INVALID;
  *out = nullptr;
  if (!parent || !path) return HOST_REG_INVALID;
  HostRegState& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string rel;
  if (uint32_t error = ResolvePath(s, parent, path, &rel)) return error;
  bool wantWrite = (access & HOST_REG_WRITE) != 0;
  bool readOnly = s.readOnly[parent->root];
  if (wantWrite && readOnly) return HOST_REG_ACCESS_DENIED;
  std::string folder = KeyFolder(s, parent->root, rel);
  if (folder.empty()) return HOST_REG_IO_FAILED;
  if (!IsFolder(folder)) {
    if (!create) return HOST_REG_NOT_FOUND;
    if (readOnly || !parent->writable) return HOST_REG_ACCESS_DENIED;
    if (!MakeFolders(folder, FolderMode(parent->root))) return HOST_REG_IO_FAILED;
  }
  *out = new HostRegKey{parent->root, wantWrite, false, std::move(rel)};
  return HOST_REG_OK;
}

void HostRegCloseKey(HostRegKey* key) {
  if (key && !key->isRoot) delete key;
}

uint32_t HostRegDeleteKey(HostRegKey* parent, const wchar* path) {
  if (!parent || !path) return HOST_REG_INVALID;
  HostRegState& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.readOnly[parent->root]) return HOST_REG_ACCESS_DENIED;
  std::string rel;
  if (uint32_t error = ResolvePath(s, parent, path, &rel)) return error;
  if (rel == parent->rel) return HOST_REG_INVALID;  // a key is deleted from its parent
  std::string folder = KeyFolder(s, parent->root, rel);
  if (!IsFolder(folder)) return HOST_REG_NOT_FOUND;
  RootLock lock(RootFolder(s, parent->root), parent->root);
  if (!lock.Held()) return HOST_REG_IO_FAILED;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return HOST_REG_NOT_FOUND;
  std::vector<std::string> files;
  bool hasSubKeys = false;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Key folders never start with '.', so anything else is a sub-key.
    if (name[0] != '.') hasSubKeys = true;
    else files.push_back(folder + "/" + name);
  }
  closedir(dir);
  if (hasSubKeys) return HOST_REG_ACCESS_DENIED;
  for (const std::string& file : files) unlink(file.c_str());
  return rmdir(folder.c_str()) == 0 ? HOST_REG_OK : HOST_REG_IO_FAILED;
}

uint32_t HostRegGetString(HostRegKey* key, const wchar* name, wchar* out, size_t size) {
  if (!out || size == 0) return HOST_REG_INVALID;
  out[0] = 0;
  Entry entry;
  if (uint32_t error = ReadValue(key, name, &entry)) return error;
  if (entry.type != kTypeString) return HOST_REG_WRONG_TYPE;
  size_t n = entry.text.size() < size - 1 ? entry.text.size() : size - 1;
  // Never end on the first half of a surrogate pair.
  if (n > 0 && n < entry.text.size() && entry.text[n - 1] >= 0xD800 && entry.text[n - 1] < 0xDC00) --n;
  memcpy(out, entry.text.data(), n * sizeof(wchar));
  out[n] = 0;
  return HOST_REG_OK;
}

uint32_t HostRegGetNumber(HostRegKey* key, const wchar* name, uint32_t* out) {
  if (!out) return HOST_REG_INVALID;
  *out = 0;
  Entry entry;
  if (uint32_t error = ReadValue(key, name, &entry)) return error;
  if (entry.type != kTypeNumber) return HOST_REG_WRONG_TYPE;
  *out = entry.number;
  return HOST_REG_OK;
}

template <typename Fill>
static uint32_t SetValue(HostRegKey* key, const wchar* name, Fill fill) {
  return ChangeValues(key, name, [&](std::vector<Entry>& entries) {
    Entry* e = FindValue(entries, name);
    if (!e) {
      entries.emplace_back();
      e = &entries.back();
      e->name = name;
    }
    fill(*e);
    return HOST_REG_OK;
  });
}

uint32_t HostRegSetString(HostRegKey* key, const wchar* name, const wchar* text) {
  if (!text) return HOST_REG_INVALID;
  return SetValue(key, name, [&](Entry& e) {
    e.type = kTypeString;
    e.text = text;
  });
}

uint32_t HostRegSetNumber(HostRegKey* key, const wchar* name, uint32_t value) {
  return SetValue(key, name, [&](Entry& e) {
    e.type = kTypeNumber;
    e.text.clear();
    e.number = value;
  });
}

uint32_t HostRegDeleteValue(HostRegKey* key, const wchar* name) {
  return ChangeValues(key, name, [&](std::vector<Entry>& entries) {
    Entry* e = FindValue(entries, name);
    if (!e) return HOST_REG_NOT_FOUND;
    entries.erase(entries.begin() + (e - entries.data()));
    return HOST_REG_OK;
  });
}

void HostRegSetBase(const char* folder) {
  HostRegState& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.base = folder ? folder : "";
}

void HostRegSetReadOnly(HostRegRoot root, bool readOnly) {
  HostRegState& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.readOnly[root == HOST_REG_MACHINE ? 0 : 1] = readOnly;
}

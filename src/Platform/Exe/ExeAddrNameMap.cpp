// The name map: host names answered from a hosts-style file instead of the
// system's resolver, for runs against servers on this machine.
#include "Platform/Exe/ExeAddrApi.h"

#include "Base/rtl/ByteLinesApi.h"
#include "Host/File/HostFileApi.h"
#include "Platform/PlatformLogInternal.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kLineMax = 1024;
constexpr size_t kNameMax = 253;
constexpr size_t kAddrTextMax = 15;  // "255.255.255.255"

struct Entry {
  std::string name;  // lower case, no trailing dot
  uint32_t addr;     // network order
};

std::mutex s_exeAddrNameMapLock;
std::vector<Entry> s_entries;  // guarded by s_exeAddrNameMapLock

bool Blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// Lower case without the one trailing dot of a qualified name; false when the
// text is empty, too long or holds a character no host name has.
bool Normalise(const char* text, size_t length, std::string* out) {
  if (length && text[length - 1] == '.') --length;
  if (!length || length > kNameMax) return false;
  out->assign(text, length);
  for (char& c : *out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

// The words of one line, its comment left out.
std::vector<std::string> Words(const uint8_t* line, size_t length) {
  std::vector<std::string> words;
  ByteReader in(line, length);
  for (;;) {
    while (in.Peek(1) && Blank(*in.Peek(1))) in.Take(1);
    const uint8_t* first = in.Peek(1);
    if (!first || *first == '#') break;
    size_t n = 0;
    while (in.Peek(n + 1) && !Blank(in.Peek(n + 1)[n]) && in.Peek(n + 1)[n] != '#') ++n;
    const uint8_t* word = in.Take(n);
    words.emplace_back(reinterpret_cast<const char*>(word), n);
  }
  return words;
}

// One line into `entries`; the reason when it is refused.
const char* ReadLine(const uint8_t* line, size_t length, std::vector<Entry>* entries) {
  if (length > kLineMax) return "longer than 1024 bytes";
  const std::vector<std::string> words = Words(line, length);
  if (words.empty()) return nullptr;
  if (words.size() < 2) return "an address without a name";
  in_addr addr{};
  if (words[0].size() > kAddrTextMax || inet_pton(AF_INET, words[0].c_str(), &addr) != 1 || addr.s_addr == 0) {
    return "not a dotted IPv4 address";
  }
  if (entries->size() + words.size() - 1 > EXE_ADDR_NAME_MAP_MAX) return "more names than the map holds";
  std::vector<Entry> names;
  for (size_t i = 1; i < words.size(); ++i) {
    Entry e{{}, addr.s_addr};
    if (!Normalise(words[i].data(), words[i].size(), &e.name)) return "a name that is not a host name";
    names.push_back(std::move(e));
  }
  entries->insert(entries->end(), names.begin(), names.end());
  return nullptr;
}

uint32_t Resolve(const char* name, uint32_t* addrs, uint32_t max) {
  std::string key;
  if (!name || !Normalise(name, strnlen(name, kNameMax + 2), &key)) return 0;
  std::lock_guard<std::mutex> hold(s_exeAddrNameMapLock);
  uint32_t count = 0;
  for (const Entry& e : s_entries) {
    if (count < max && e.name == key) addrs[count++] = e.addr;
  }
  return count;
}

}  // namespace

uint32_t ExeAddrNameMapLoad(const void* text, size_t size) {
  std::vector<Entry> entries;
  ByteForEachLine(text, size, [&](const uint8_t* line, size_t length, uint32_t number) {
    if (const char* why = ReadLine(line, length, &entries)) {
      PLATFORM_LOG(1, "ExeAddr: name map line %u ignored: %s", number, why);
    }
  });
  std::lock_guard<std::mutex> hold(s_exeAddrNameMapLock);
  s_entries = std::move(entries);
  return uint32_t(s_entries.size());
}

uint32_t ExeAddrNameMapResolve(const char* name, uint32_t* addrs, uint32_t max) {
  return Resolve(name, addrs, max);
}

bool ExeAddrUseNameMapFromEnvironment() {
  const char* path = getenv(EXE_ADDR_NAME_MAP_VARIABLE);
  if (!path || !path[0]) return false;
  std::vector<uint8_t> text;
  const int error = HostReadFileCapped(path, EXE_ADDR_NAME_MAP_BYTES, &text);
  // A run meant for local servers never falls back to the network's resolver.
  if (error) PLATFORM_LOG(1, "ExeAddr: name map %s cannot be read (%s); no name will be found", path, strerror(error));
  const uint32_t names = ExeAddrNameMapLoad(text.data(), text.size());
  if (!error) PLATFORM_LOG(1, "ExeAddr: names looked up in %s (%u names)", path, names);
  ExeAddrSetResolver(ExeAddrNameMapResolve);
  return true;
}

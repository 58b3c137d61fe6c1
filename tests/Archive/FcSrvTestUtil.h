#pragma once
// The file-server connections' test rig: server frames written by hand, a
// file client that records its calls, a resolver that maps the twelve server
// names to 127.0.0.2 ... 127.0.0.13, and archive file 1 in memory.
#include "Archive/FcSrvApi.h"
#include "Base/rtl/FileApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Archive/FcClientApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/content/Content.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"
#include "support/loopback/LoopbackFileServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fcsrv {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A frame: the head, then `body` (words or bytes).
inline Bytes Frame(uint8_t seq, uint8_t type, const Bytes& body) {
  Bytes out = {seq, type, uint8_t((body.size() + 4) & 0xFF), uint8_t((body.size() + 4) >> 8)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) Put32(&out, w);
  return out;
}
inline void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

constexpr uint32_t kBase = 400123;
constexpr uint32_t kDep = 9001;

inline Bytes HelloAnswer(uint32_t dep = kDep, uint32_t base = kBase, uint32_t at28 = 0, uint8_t seq = 0xF1) {
  return Frame(seq, 2, Words({77, dep, base, 0, 0, 0, at28}));
}
inline Bytes FileStart(uint32_t version, uint32_t size, uint32_t count, uint32_t checksum = 0x1234, uint8_t seq = 0xF1) {
  return Frame(seq, 5, Words({version, size, count, checksum}));
}
inline Bytes FileData(const Bytes& data, uint8_t seq = 0xF1) { return Frame(seq, 6, data); }
inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 31 + seed);
  return out;
}

// One client frame as sent.
struct Sent {
  uint8_t seq, type;
  Bytes body;
};
inline std::vector<Sent> Parse(const Bytes& b) {
  std::vector<Sent> out;
  size_t at = 0;
  while (at + 4 <= b.size()) {
    size_t len = b[at + 2] | b[at + 3] << 8;
    EXPECT_GE(len, 4u);
    if (len < 4 || at + len > b.size()) break;
    out.push_back({b[at], b[at + 1], Bytes(b.begin() + at + 4, b.begin() + at + len)});
    at += len;
  }
  EXPECT_EQ(at, b.size());
  return out;
}
inline std::vector<uint8_t> Types(const std::vector<Sent>& frames) {
  std::vector<uint8_t> out;
  for (const Sent& f : frames) out.push_back(f.type);
  return out;
}

// The file client's side, recorded.
class Recorder {
 public:
  Recorder() {
    client_.user = reinterpret_cast<uintptr_t>(this);
    client_.setServer = [](uintptr_t u, uint32_t base, uint32_t dep, uint32_t third) {
      Self(u)->Add("server " + std::to_string(base) + " " + std::to_string(dep) + " " + std::to_string(third));
    };
    client_.onFileData = [](uintptr_t u, uint32_t version, uint32_t checksum, uint32_t size, uint32_t count,
                            const uint8_t* data) {
      Recorder* r = Self(u);
      uint32_t sum = 0;
      for (uint32_t i = 0; i < count; ++i) sum = sum * 131 + data[i];
      r->Add("file " + std::to_string(version) + " " + std::to_string(checksum) + " " + std::to_string(size) + " " +
             std::to_string(count) + " " + std::to_string(sum));
      if (r->onFile) r->onFile();
      if (const uint32_t only = r->only.load()) {
        // Only the version asked for, once.
        if (version != only) return 0;
        r->only = 0xFFFFFFFFu;
      }
      return r->accept ? 1 : 0;
    };
    client_.onCancelAnswer = [](uintptr_t u, uint32_t version) { Self(u)->Add("cancel " + std::to_string(version)); };
  }
  const FcSrvClient* Client() const { return &client_; }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }
  bool accept = true;
  std::atomic<uint32_t> only{0};  // 0: every version is taken
  std::function<void()> onFile;

 private:
  static Recorder* Self(uintptr_t u) { return reinterpret_cast<Recorder*>(u); }
  void Add(std::string s) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(s));
  }
  FcSrvClient client_{};
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// "File<n>..." to 127.0.0.(n + 1); every other name is unknown.
inline uint32_t ServerResolver(const char* name, uint32_t* addrs, uint32_t max) {
  if (std::strncmp(name, "File", 4) != 0 || !max) return 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(name + 4, &end, 10);
  if (n < 1 || n > FC_SRV_NUMBERS || *end != '.') return 0;
  addrs[0] = htonl(0x7F000001u + uint32_t(n));
  return 1;
}
inline uint32_t AddrOf(uint32_t number) { return htonl(0x7F000001u + number); }
inline uint32_t NumberOf(uint32_t addr) { return ntohl(addr) - 0x7F000001u; }

// Archive file 1 as the program writes it: a profile with section "File".
inline Bytes PortProfile(uint32_t port) {
  const std::string digits = std::to_string(port);
  std::u16string text = u"\uFEFF[File]\r\nClientPort=" + std::u16string(digits.begin(), digits.end()) + u"\r\n\r\n";
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}
inline std::string Utf16Text(const Bytes& b) {
  std::string out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(char(b[i]));
  return out;
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Starts servers[1..12], server n on 127.0.0.(n + 1) with `options(n)`, all
// on one port (*port), which the connections try first.
inline void StartServerSet(std::unique_ptr<LoopbackFileServer>* servers,
                           const std::shared_ptr<const ContentFolder>& folder,
                           const std::function<LoopbackFileOptions(uint32_t)>& options,
                           uint16_t* port) {
  // The first server takes a free port; the others need that port free on
  // their own addresses too, which another process may hold: then all of
  // them start again on another port.
  std::string why;
  bool started = false;
  for (int attempt = 0; attempt < 20 && !started; ++attempt) {
    *port = 0;
    started = true;
    for (uint32_t n = 1; n <= FC_SRV_NUMBERS && started; ++n) {
      servers[n] = std::make_unique<LoopbackFileServer>(folder, options(n));
      in_addr a{AddrOf(n)};
      started = servers[n]->Start(inet_ntoa(a), *port, &why);
      if (started) *port = servers[n]->Port();
    }
    if (!started) {
      for (uint32_t n = 1; n <= FC_SRV_NUMBERS; ++n) servers[n].reset();
    }
  }
  ASSERT_TRUE(started) << why;
  FcSrvTestSetPorts(*port, *port);
}

// StartServerSet, then puts the port in archive file 1 of `settings` and
// opens it as the default archive (*opened), where the connections read
// their port.
inline void StartNumberedServers(std::unique_ptr<LoopbackFileServer>* servers,
                                 const std::shared_ptr<const ContentFolder>& folder,
                                 const std::function<LoopbackFileOptions(uint32_t)>& options,
                                 MemArchive* settings, HArchive* opened) {
  uint16_t port = 0;
  StartServerSet(servers, folder, options, &port);
  if (::testing::Test::HasFatalFailure()) return;
  settings->Add(1, 0, PortProfile(port));
  uint32_t error = 0;
  *opened = FileOpenArchive(u"/fc/Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_NE(*opened, nullptr);
  FileSetDefaultArchive(*opened);
}

// The whole file client against the twelve loopback servers, storing into a
// data archive in a temporary folder. Everything it started ends with it; the
// archive's and sockets' threads read the fake clock, so they end first.
struct FcLoopbackRig {
  FcLoopbackRig() { oldResolver = ExeAddrSetResolver(ServerResolver); }
  ~FcLoopbackRig() {
    if (started) FcShutdown();
    for (auto& s : servers)
      if (s) s->Stop();
    std::string error;
    if (data) EXPECT_TRUE(data->Close(&error)) << error;
    ExeIoTestReset();
    ExeAddrSetResolver(oldResolver);
    FcSrvTestSetPorts(0, 0);
    if (portArchive) HandleClose(portArchive);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Starts the servers on the folder (every one with `options`) and creates
  // the empty data archive.
  void Start(const std::shared_ptr<const ContentFolder>& folder, const LoopbackFileOptions& options = {}) {
    StartNumberedServers(servers, folder, [&options](uint32_t) { return options; }, &archive, &portArchive);
    if (::testing::Test::HasFatalFailure()) return;
    char pattern[] = "/tmp/xq-fcl-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    std::string why;
    data = ContentArchive::Create(dir + "/data.dat", &why);
    ASSERT_TRUE(data) << why;
  }

  FakeClock clock;
  MemArchive archive;
  HArchive portArchive = nullptr;
  std::unique_ptr<ContentArchive> data;
  std::string dir;
  std::unique_ptr<LoopbackFileServer> servers[FC_SRV_NUMBERS + 1];
  ExeAddrResolverFn oldResolver = nullptr;
  bool started = false;
};

}  // namespace fcsrv

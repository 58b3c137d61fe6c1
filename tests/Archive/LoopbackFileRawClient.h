#pragma once
// A file client on a plain socket for the loopback file server's tests: it
// speaks just enough of the protocol to look at the server's frames one by
// one, and shares no code with the product's client.
#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "support/content/Content.h"
#include "support/loopback/LoopbackFileServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rawfile {

using Clock = std::chrono::steady_clock;
using F = LoopbackFileFault;

inline constexpr uint32_t kBuild = 400123;
inline constexpr uint32_t kDepTable = 9001;
inline constexpr uint32_t kSmall = 20002;    // version of base 20000, a few kB of text
inline constexpr uint32_t kOld = 30001;      // base 30000, the older version
inline constexpr uint32_t kNew = 30002;      // base 30000, close to kOld
inline constexpr uint32_t kLarge = 40002;    // base 40000, 100 kB that do not compress
inline constexpr uint32_t kLargeSize = 100000;

inline ContentBytes Noise(size_t size, uint32_t seed) { return ContentNoise(size, seed); }

inline std::shared_ptr<const ContentFolder> Folder() {
  static const auto folder = [] {
    auto f = std::make_shared<ContentFolder>();
    f->Add(20000, kSmall, ContentPlain(6000, 1));
    ContentBytes old = ContentPlain(20000, 2);
    ContentBytes changed = old;
    for (size_t i = 0; i < changed.size(); i += 1000) changed[i] ^= 0x5A;
    f->Add(30000, kOld, old);
    f->Add(30000, kNew, changed);
    f->Add(40000, kLarge, Noise(kLargeSize, 3));
    f->SetProgramImage(kBuild, ContentPlain(3000, 4));
    f->MakeDepTable(kDepTable);
    return std::shared_ptr<const ContentFolder>(f);
  }();
  return folder;
}

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Frame {
  uint8_t sequence = 0, type = 0;
  std::vector<uint8_t> bytes;  // the whole frame, head included
  uint32_t Word(size_t at) const { return U32(bytes, at); }
};

// A client on a plain socket that speaks just enough of the protocol to
// look at the server's frames one by one.
class RawClient {
 public:
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  // `receiveBuffer` other than 0 fixes the socket's receive buffer.
  bool Connect(const std::string& address, uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  void SendRaw(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void SendFrame(uint8_t type, std::vector<uint32_t> words) {
    std::vector<uint8_t> f = {sequence_, type, uint8_t(4 + 4 * words.size()), 0};
    for (uint32_t w : words) f.insert(f.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    SendRaw(f);
  }
  void Hello() {
    SendRaw({1, 0, 0, 0, 0});
    SendFrame(0, {1, 0, 0});
  }
  // Advances the sequence, as the client does before a batch.
  void Request(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
    ++sequence_;
    std::vector<uint32_t> words;
    for (auto [v, h] : pairs) words.insert(words.end(), {v, h});
    SendFrame(3, words);
  }
  // The next frame, or false after `ms` without one (or when the server closed).
  bool Next(Frame* f, int ms = 3000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (in_.size() >= 4) {
        const size_t length = in_[2] | in_[3] << 8;
        if (length >= 4 && in_.size() >= length) {
          f->sequence = in_[0];
          f->type = in_[1];
          f->bytes.assign(in_.begin(), in_.begin() + long(length));
          in_.erase(in_.begin(), in_.begin() + long(length));
          return true;
        }
        if (length < 4) {  // a head no frame can have: hand over what is there
          f->sequence = in_[0];
          f->type = in_[1];
          f->bytes = in_;
          in_.clear();
          return true;
        }
      }
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      uint8_t buf[65536];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      in_.insert(in_.end(), buf, buf + n);
    }
  }
  bool Closed() {
    Frame f;
    while (Next(&f, 3000)) {
    }
    return closed_;
  }
  uint8_t sequence_ = 0xF1;

 private:
  int fd_ = -1;
  std::vector<uint8_t> in_;
  bool closed_ = false;
};

struct File {
  uint32_t version = 0, size = 0, count = 0, checksum = 0;
  ContentBytes payload;
  size_t largestFrame = 0;
};

// Reads a type-5 frame and its data, acknowledging as the client does when
// `window` bytes are waiting. Fails the test on anything else.
inline void ReceiveFile(RawClient* c, File* file, uint32_t window = 16384) {
  Frame f;
  ASSERT_TRUE(c->Next(&f));
  ASSERT_EQ(f.type, 5);
  ASSERT_EQ(f.bytes.size(), 20u);
  *file = {f.Word(4), f.Word(8), f.Word(12), f.Word(16), {}, 0};
  uint32_t waiting = 0;
  while (file->payload.size() < file->count) {
    ASSERT_TRUE(c->Next(&f));
    ASSERT_EQ(f.type, 6);
    file->payload.insert(file->payload.end(), f.bytes.begin() + 4, f.bytes.end());
    file->largestFrame = std::max(file->largestFrame, f.bytes.size());
    waiting += uint32_t(f.bytes.size() - 4);
    if (waiting >= window) {
      c->SendFrame(7, {waiting});
      waiting = 0;
    }
  }
  if (waiting) c->SendFrame(7, {waiting});
  EXPECT_EQ(file->payload.size(), file->count);
}

inline ContentBytes Unpack(const File& f, const ContentBytes* reference = nullptr) {
  ContentBytes out(f.size);
  const bool ok = CmpDecompress(out.data(), f.size, f.payload.data(), uint32_t(f.payload.size()),
                                reference ? reference->data() : nullptr, reference ? uint32_t(reference->size()) : 0);
  return ok ? out : ContentBytes();
}

inline uint32_t Checksum(uint32_t version, const ContentBytes& plain) {
  const uint8_t id[4] = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)};
  return Crc32(Crc32(0, plain.data(), plain.size()), id, 4);
}

// Two servers at once: `held` on 127.0.0.2 holds its hello answers until
// released, `open` on 127.0.0.3 answers at once.
struct HeldAndOpen {
  static LoopbackFileOptions Holding() {
    LoopbackFileOptions o;
    o.fault = F::kHoldHello;
    return o;
  }
  LoopbackFileServer held{Folder(), Holding()};
  LoopbackFileServer open{Folder()};
  bool Start(std::string* error) { return held.Start("127.0.0.2", 0, error) && open.Start("127.0.0.3", 0, error); }
};

}  // namespace rawfile

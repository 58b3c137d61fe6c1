// The message connection: key agreement, the handshake over loopback TCP,
// packing and parsing a mixed stream, each against a reference doing the
// same work (GMP, plain sockets, a hand-written memcpy codec).
#include "Base/crypt/BigApi.h"
#include "Net/Msg/MsgInternal.h"
#include "support/BenchCompare.h"
#include "support/MsgStreamBuilder.h"
#include "GcGameProto.h"
#include "Net/Connection/GcInternal.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackProbe.h"
#include "support/loopback/LoopbackServerKey.h"

#include <arpa/inet.h>
#include <gmp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Key agreement ------------------------------------------------------------------------

const uint8_t kSecret[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

struct GmpKey {
  mpz_t p, s, g, x, y, out;
  GmpKey() {
    mpz_inits(p, s, g, x, y, out, nullptr);
    uint32_t size = 0;
    const auto* rec = static_cast<const uint8_t*>(MsgServerKey(&size));
    mpz_import(p, 64, -1, 1, 0, 0, rec + 8);
    mpz_import(s, 64, -1, 1, 0, 0, rec + 72);
    mpz_set_ui(g, 2);
    BigNum seed, bx;
    BigNumFromBytes(&seed, 20, kSecret);
    BigNumRandom(&bx, 512, &seed);
    size_t n = 0;
    const void* xb = WordArrayGetData(&bx, &n);
    mpz_import(x, n, -1, 1, 0, 0, xb);
    mpz_import(y, 64, -1, 1, 0, 0, kLoopbackServerExponent);
  }
  ~GmpKey() { mpz_clears(p, s, g, x, y, out, nullptr); }
};

void KexOurs(benchmark::State& state) {
  uint32_t size = 0;
  const void* rec = MsgServerKey(&size);
  uint8_t shared[64], pub[64];
  uint32_t sharedSize = 0, pubSize = 0;
  for (auto _ : state) {
    MsgKeyAgree(size, rec, 20, kSecret, shared, &sharedSize, pub, &pubSize);
    benchmark::DoNotOptimize(shared);
  }
  GmpKey k;
  mpz_powm(k.out, k.s, k.x, k.p);
  Bytes want(64);
  size_t n = 0;
  mpz_export(want.data(), &n, -1, 1, 0, 0, k.out);
  if (n > sharedSize || memcmp(want.data(), shared, n) != 0) state.SkipWithError("shared value differs from GMP's");
}

void KexGmp(benchmark::State& state) {
  GmpKey k;
  for (auto _ : state) {
    mpz_powm(k.out, k.s, k.x, k.p);
    mpz_powm(k.out, k.g, k.x, k.p);
    benchmark::DoNotOptimize(k.out);
  }
}

XQ_BENCH_PAIR("msg/kex", 0.5, KexOurs, KexGmp);

// ---- Handshake over loopback TCP ----------------------------------------------------------

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int SendAll(HExeSocket s, const void* data, uint32_t length) {
  return int(send(int(reinterpret_cast<uintptr_t>(s)), data, length, MSG_NOSIGNAL));
}

bool g_keyed = false;
int OnKeyed(void*, uint32_t code) {
  g_keyed = code == 0;
  return 1;
}

void HandshakeOurs(benchmark::State& state) {
  LoopbackListener listener;
  std::string error;
  if (!LoopbackProbeStart(&listener, "127.0.0.1", 0, &error)) return state.SkipWithError(error.c_str());
  LoopbackProbeRegisterClient();
  auto saved = ExeIoGetProcs()->socketSend;
  ExeIoGetProcs()->socketSend = SendAll;
  uint32_t size = 0;
  const void* rec = MsgServerKey(&size);
  uint8_t buf[256];
  for (auto _ : state) {
    const int fd = Connect(listener.Port());
    g_keyed = false;
    MsgConn* conn = MsgConnCreate(reinterpret_cast<HExeSocket>(uintptr_t(fd)), LOOPBACK_PROBE_CHANNEL, OnKeyed, size,
                                  rec, 20, kSecret);
    while (!g_keyed) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0 || !MsgConnReceive(conn, buf, uint32_t(n), nullptr)) break;
    }
    MsgConnClose(conn, 0, 0);
    close(fd);
    if (!g_keyed) {
      state.SkipWithError("handshake failed");
      break;
    }
  }
  ExeIoGetProcs()->socketSend = saved;
}

// The reference server: takes the 66-byte key record, answers 22 bytes.
class EchoSession : public LoopbackSession {
 public:
  bool OnData(const uint8_t*, size_t length) override {
    got_ += length;
    if (got_ >= 66) {
      const uint8_t answer[22] = {1, 22};
      got_ = 0;
      return Send(answer, sizeof answer);
    }
    return true;
  }

 private:
  size_t got_ = 0;
};

void HandshakeRef(benchmark::State& state) {
  LoopbackListener listener;
  std::string error;
  if (!listener.Start("127.0.0.1", 0, [] { return std::unique_ptr<LoopbackSession>(new EchoSession()); }, &error))
    return state.SkipWithError(error.c_str());
  GmpKey k;
  mpz_t a;
  mpz_init(a);
  uint8_t out[66] = {0, 66};
  uint8_t in[22];
  for (auto _ : state) {
    const int fd = Connect(listener.Port());
    mpz_powm(a, k.g, k.x, k.p);  // the client's public value
    mpz_powm(k.out, k.s, k.x, k.p);
    send(fd, out, sizeof out, MSG_NOSIGNAL);
    size_t got = 0;
    while (got < sizeof in) {
      const ssize_t n = recv(fd, in + got, sizeof in - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    // The server's exponentiation, which in the real exchange lies between
    // the two transfers: one after the other, as the server would do it.
    mpz_powm(k.out, a, k.y, k.p);
    close(fd);
  }
  mpz_clear(a);
}

XQ_BENCH_PAIR("msg/handshake", 0.5, HandshakeOurs, HandshakeRef);

// ---- Pack and parse -----------------------------------------------------------------------

constexpr uint32_t kChannel = 0x7C;
constexpr uint32_t kF1[] = {1,
                            MsgFieldCode(MSG_FIELD_DWORD, 0, 0),
                            MsgFieldCode(MSG_FIELD_FLOAT, 0, 0),
                            MsgFieldCode(MSG_FIELD_VEC2, 0, 0),
                            MsgFieldCode(MSG_FIELD_VEC3, 0, 0),
                            MsgFieldCode(MSG_FIELD_INT, 0, 2),
                            MsgFieldCode(MSG_FIELD_INT_ALT, 0, 1)};
constexpr uint32_t kF2[] = {2, MsgFieldCode(MSG_FIELD_STRING, 1, 32), MsgFieldCode(MSG_FIELD_BYTES, 0, 8),
                            MsgFieldCode(MSG_FIELD_BYTES_ALT, 0, 4)};
constexpr uint32_t kF3[] = {3, MsgFieldCode(MSG_FIELD_INT, 0, 4), MsgFieldCode(MSG_FIELD_COUNT, 2, 16),
                            MsgFieldCode(MSG_FIELD_ARRAY, 0, 0)};
constexpr uint32_t kF4[] = {4, MsgFieldCode(MSG_FIELD_INT, 0, 1), MsgFieldCode(MSG_FIELD_GROUP, 0, 8),
                            MsgFieldCode(MSG_FIELD_INT, 0, 4), MsgFieldCode(MSG_FIELD_INT, 0, 2)};
const uint32_t* const kFormats[] = {kF1, kF2, kF3, kF4};
const uint32_t kWords[] = {7, 4, 4, 5};

uint32_t g_parsed = 0;
int Count(void*, void*) {
  ++g_parsed;
  return 1;
}

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  static MsgFormatEntry out[4];
  static MsgHandlerEntry in[4];
  for (int i = 0; i < 4; ++i) {
    out[i] = {kFormats[i], kWords[i]};
    in[i] = {kFormats[i], kWords[i], Count};
  }
  MsgChannelRegister(kChannel, MSG_SIDE_CLIENT, out, 4, in, 4);
  MsgChannelRegister(kChannel, MSG_SIDE_SERVER, out, 4, in, 4);
}

const uint8_t kKey[20] = {7, 7, 7};
constexpr int kMessages = 4000;

void AppendTo(void* ctx, const void* d, uint32_t n) {
  auto* v = static_cast<Bytes*>(ctx);
  v->insert(v->end(), static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
}

struct Mixed {
  std::vector<Bytes> records;  // sender layout
  Bytes plain;                 // the stream before the cipher
  Bytes wire;                  // and after
  Mixed() {
    Register();
    std::mt19937 rng(99);
    auto next = [&rng] { return uint32_t(rng()); };
    for (int i = 0; i < kMessages; ++i) {
      const int f = i % 4;
      records.push_back(MsgBuildRecord(kFormats[f], kWords[f], MsgPick::kRandom, next).sent);
    }
    MsgConn* c = MsgConnAlloc(nullptr, kChannel, MSG_STATE_SERVER);
    MsgConnSetOutput(c, AppendTo, &wire);
    MsgConnKeyBoth(c, kKey);
    for (const Bytes& r : records) MsgConnSendPacked(c, uint32_t(r.size()), r.data());
    MsgConnFlush(c);
    MsgConnClose(c, 0, 0);
    Rc4State st;
    MsgCipherInit(&st, 20, kKey);
    plain.resize(wire.size());
    MsgCipherApply(&st, uint32_t(wire.size()), wire.data(), plain.data());
  }
};
const Mixed& TheMixed() {
  static const Mixed m;
  return m;
}

void Sink(void*, const void* data, uint32_t) { benchmark::DoNotOptimize(data); }

void PackOurs(benchmark::State& state) {
  const Mixed& m = TheMixed();
  MsgConn* c = MsgConnAlloc(nullptr, kChannel, MSG_STATE_SERVER);
  MsgConnSetOutput(c, Sink, nullptr);
  MsgConnKeyBoth(c, kKey);
  for (auto _ : state) {
    for (const Bytes& r : m.records) MsgConnSendPacked(c, uint32_t(r.size()), r.data());
    MsgConnFlush(c);
  }
  MsgConnClose(c, 0, 0);
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

// The hand-written codec: one routine per format, straight copies.
struct RefWriter {
  uint8_t buf[MSG_SEND_BUFFER_SIZE];
  uint32_t used = 0;
  Rc4State cipher;
  void Put(const void* p, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    while (n) {
      const uint32_t k = std::min(n, uint32_t(sizeof buf) - used);
      memcpy(buf + used, b, k);
      used += k;
      b += k;
      n -= k;
      if (used == sizeof buf) Flush();
    }
  }
  void Flush() {
    Rc4Process(&cipher, buf, used, buf);
    benchmark::DoNotOptimize(buf);
    used = 0;
  }
};

void RefPack(RefWriter& w, const uint8_t* r) {
  uint32_t id;
  memcpy(&id, r, 4);
  const uint16_t wid = uint16_t(id | 0x8000);
  w.Put(&wid, 2);
  switch (id) {
    case 1:
      w.Put(r + 4, 28);
      w.Put(r + 32, 2);
      w.Put(r + 36, 1);
      break;
    case 2: {
      uint16_t len = 0;
      while (r[4 + 2 * len] | r[5 + 2 * len]) ++len;
      w.Put(&len, 2);
      w.Put(r + 4, len * 2u);
      w.Put(r + 68, 12);
      break;
    }
    case 3: {
      w.Put(r + 4, 4);
      uint32_t k;
      memcpy(&k, r + 8, 4);
      w.Put(&k, 2);
      w.Put(r + 12, k * 4);
      break;
    }
    case 4: {
      w.Put(r + 4, 1);
      uint32_t k;
      memcpy(&k, r + 8, 4);
      w.Put(&k, 1);
      for (uint32_t i = 0; i < k; ++i) {
        w.Put(r + 12 + 8 * i, 4);
        w.Put(r + 16 + 8 * i, 2);
      }
      break;
    }
  }
}

void PackRef(benchmark::State& state) {
  const Mixed& m = TheMixed();
  RefWriter w;
  Rc4Init(&w.cipher, 20, kKey);
  for (auto _ : state) {
    for (const Bytes& r : m.records) RefPack(w, r.data());
    w.Flush();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

XQ_BENCH_PAIR("msg/pack/mixed", 0.5, PackOurs, PackRef);

void ParseOurs(benchmark::State& state, size_t piece) {
  const Mixed& m = TheMixed();
  for (auto _ : state) {
    state.PauseTiming();
    MsgConn* c = MsgConnAlloc(nullptr, kChannel, MSG_STATE_KEY_EXCHANGE);
    MsgConnKeyBoth(c, kKey);
    g_parsed = 0;
    state.ResumeTiming();
    for (size_t at = 0; at < m.wire.size(); at += piece)
      MsgConnReceive(c, m.wire.data() + at, uint32_t(std::min(piece, m.wire.size() - at)), nullptr);
    state.PauseTiming();
    MsgConnClose(c, 0, 0);
    if (g_parsed != kMessages) state.SkipWithError("messages lost");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

uint8_t g_record[4 + 8 * 8 + 64 + 8];

size_t RefParse(const uint8_t* p) {
  uint16_t id;
  memcpy(&id, p, 2);
  const uint8_t* q = p + 2;
  uint32_t id32 = id;
  memcpy(g_record, &id32, 4);
  uint32_t v = 0;
  switch (id) {
    case 1:
      memcpy(g_record + 4, q, 28);
      memcpy(g_record + 32, q + 28, 2);
      g_record[36] = q[30];
      q += 31;
      break;
    case 2: {
      uint16_t len;
      memcpy(&len, q, 2);
      memcpy(g_record + 4, q + 2, len * 2u);
      g_record[4 + len * 2] = g_record[5 + len * 2] = 0;
      q += 2 + len * 2;
      memcpy(g_record + 68, q, 12);
      q += 12;
      break;
    }
    case 3: {
      memcpy(g_record + 4, q, 4);
      uint16_t k;
      memcpy(&k, q + 4, 2);
      v = k;
      memcpy(g_record + 8, &v, 4);
      memcpy(g_record + 12, q + 6, k * 4u);
      q += 6 + k * 4;
      break;
    }
    case 4: {
      g_record[4] = q[0];
      v = q[1];
      memcpy(g_record + 8, &v, 4);
      q += 2;
      for (uint32_t i = 0; i < v; ++i) {
        memcpy(g_record + 12 + 8 * i, q, 4);
        memcpy(g_record + 16 + 8 * i, q + 4, 2);
        q += 6;
      }
      break;
    }
  }
  Count(g_record, nullptr);
  return size_t(q - p);
}

void ParseRef(benchmark::State& state) {
  const Mixed& m = TheMixed();
  Bytes plain(m.wire.size());
  for (auto _ : state) {
    state.PauseTiming();
    Rc4State st;
    MsgCipherInit(&st, 20, kKey);
    g_parsed = 0;
    state.ResumeTiming();
    Rc4Process(&st, plain.data(), plain.size(), m.wire.data());
    for (size_t at = 0; at < plain.size();) at += RefParse(plain.data() + at);
    state.PauseTiming();
    if (g_parsed != kMessages) state.SkipWithError("messages lost");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

XQ_BENCH_PAIR("msg/parse/mixed", 0.33, [](benchmark::State& s) { ParseOurs(s, 1 << 30); }, ParseRef);

// The hand-written codec fed as ours is below, one byte a call: each call
// counted as received traffic as ours counts it (the block and 52 bytes of
// headers added to a running total, in slots of 512 ms of the monotonic
// clock), each byte deciphered as it comes and gathered until its message is
// whole, the length told by the id and the counts, each checked as our
// formats bound them (an unknown id, a string of 32 words or more, more than
// 16 array entries or 8 group entries fail the stream), then copied out by
// RefParse.
class RefByteStream {
 public:
  explicit RefByteStream(const uint8_t* key) { MsgCipherInit(&cipher_, 20, key); }

  // False once the stream failed.
  [[gnu::noinline]] bool Receive(const uint8_t* byte) {
    Count(1 + 52);
    Rc4Process(&cipher_, message_ + have_, 1, byte);
    if (++have_ < need_) return true;
    if (!sized_) {
      if (!Size()) return false;
      if (have_ < need_) return true;
    }
    RefParse(message_);
    have_ = 0;
    need_ = 2;
    sized_ = false;
    return true;
  }

 private:
  // At the id, or at the count that follows it: the bytes the message needs.
  bool Size() {
    const uint32_t id = uint32_t(message_[0] | message_[1] << 8);
    if (have_ == 2) {
      switch (id) {
        case 1: need_ = 2 + 31, sized_ = true; return true;
        case 2: need_ = 4; return true;
        case 3: need_ = 8; return true;
        case 4: need_ = 4; return true;
        default: return false;
      }
    }
    sized_ = true;
    switch (id) {
      case 2: {
        const uint32_t length = uint32_t(message_[2] | message_[3] << 8);
        need_ = 4 + 2 * length + 12;
        return length < 32;
      }
      case 3: {
        const uint32_t k = uint32_t(message_[6] | message_[7] << 8);
        need_ = 8 + 4 * k;
        return k <= 16;
      }
      default: {
        const uint32_t k = message_[3];
        need_ = 4 + 6 * k;
        return k <= 8;
      }
    }
  }

  void Count(uint32_t bytes) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint32_t slot = uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000) & ~511u;
    if (slot != slot_.load()) {
      slotStart_.store(running_.load());
      slot_.store(slot);
    }
    running_.fetch_add(bytes);
  }

  std::atomic<uint32_t> running_{0}, slotStart_{0}, slot_{0};
  Rc4State cipher_;
  uint8_t message_[4 + 2 * 31 + 12];  // the longest: format 2 with a string of 31 words
  uint32_t have_ = 0, need_ = 2;
  bool sized_ = false;
};

void ParseRefBytewise(benchmark::State& state) {
  const Mixed& m = TheMixed();
  for (auto _ : state) {
    state.PauseTiming();
    RefByteStream stream(kKey);
    g_parsed = 0;
    state.ResumeTiming();
    for (size_t at = 0; at < m.wire.size(); ++at) {
      if (!stream.Receive(m.wire.data() + at)) break;
    }
    state.PauseTiming();
    if (g_parsed != kMessages) state.SkipWithError("messages lost");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

// The same stream one byte per receive, on both sides.
XQ_BENCH_PAIR("msg/parse/mixed-bytewise", 0.5, [](benchmark::State& s) { ParseOurs(s, 1); }, ParseRefBytewise);

// ---- The whole game channel ---------------------------------------------------------------

// What the game server sends in a session that holds every incoming message
// of every game module once (twenty such sessions back to back), as the
// loopback game server packs them: parsed by the registered channel 0 and
// handed to the real handlers, with no clients behind them. The connection's
// own rows act on the connection layer and are left out, and so is mission
// 399, which answers through a game connection there is none of.
struct GameSession {
  Bytes wire;
  int64_t messages = 0;
  GameSession() {
    if (!MsgChannelFind(0, MSG_SIDE_CLIENT)) GcGameRegister();
    LoopbackGameRegisterServerSides();
    std::set<uint32_t> skip = {399};
    for (uint32_t i = 0; i < g_GcGameRowCount; ++i)
      if (g_GcGameRows[i].incoming) skip.insert(g_GcGameRows[i].id);
    const LoopbackProtocol& all = LoopbackGameProtocol();
    std::mt19937 rng(4162);
    auto next = [&rng] { return uint32_t(rng()); };
    MsgConn* c = MsgConnAlloc(nullptr, 0, MSG_STATE_SERVER);
    MsgConnSetOutput(c, AppendTo, &wire);
    MsgConnKeyBoth(c, kKey);
    for (int session = 0; session < 20; ++session) {
      for (uint32_t i = 0; i < all.rowCount; ++i) {
        const MsgRowDesc& row = all.rows[i];
        if (!row.incoming || skip.count(row.id)) continue;
        const Bytes r = MsgBuildRecord(row.format, row.words, MsgPick::kRandom, next).sent;
        MsgConnSendPacked(c, uint32_t(r.size()), r.data());
        ++messages;
      }
    }
    MsgConnFlush(c);
    MsgConnClose(c, 0, 0);
  }
};
const GameSession& TheGameSession() {
  static const GameSession g;
  return g;
}

void GameParseOurs(benchmark::State& state) {
  const GameSession& g = TheGameSession();
  for (auto _ : state) {
    state.PauseTiming();
    MsgConn* c = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    MsgConnKeyBoth(c, kKey);
    state.ResumeTiming();
    const int ok = MsgConnReceive(c, g.wire.data(), uint32_t(g.wire.size()), nullptr);
    state.PauseTiming();
    MsgConnClose(c, 0, 0);
    if (!ok) state.SkipWithError("the stream failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * g.messages);
}

// The floor: deciphering the same bytes, which any parser of them does.
void GameDecipherRef(benchmark::State& state) {
  const GameSession& g = TheGameSession();
  Bytes plain(g.wire.size());
  for (auto _ : state) {
    Rc4State st;
    MsgCipherInit(&st, 20, kKey);
    Rc4Process(&st, plain.data(), plain.size(), g.wire.data());
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * g.messages);
}

// Context (hence -vs-cipher): parsing and dispatching every message of the
// channel against the cipher alone. The handlers are the game modules' own and
// no other code parses this channel's hundreds of formats; the cipher is the
// same function on both sides, about two thirds of our instructions.
XQ_BENCH_PAIR("msg/parse/game-channel-vs-cipher", 0, GameParseOurs, GameDecipherRef);

}  // namespace

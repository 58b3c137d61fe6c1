#pragma once
// A game protocol block over a keyed message connection pair: the server's
// records (laid out by hand, or from field values with Send) reach the
// block's client (a recording fake, or the real client) through the channel's
// parser, and what the senders queue is parsed by the server's side of the
// same formats, registered on a channel of the test's own (the wire carries
// no channel, so the bytes are those of channel 0). Also the records as the
// server lays them out, and recorded calls compared argument by argument.
#include "Base/rtl/PropApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Msg/MsgProtoApi.h"
#include "support/MsgRecordedCall.h"
#include "support/MsgStreamBuilder.h"
#include "support/loopback/LoopbackScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gamemsg {

using Words = std::vector<uint32_t>;

struct RowTable {
  const MsgRowDesc* rows;
  uint32_t count;

  const MsgRowDesc* Find(uint32_t id, bool incoming) const {
    for (uint32_t i = 0; i < count; ++i)
      if (rows[i].id == id && (rows[i].incoming != 0) == incoming) return &rows[i];
    return nullptr;
  }
  // The ids of one direction in the table's order.
  Words InOrder(bool incoming) const {
    Words ids;
    for (uint32_t i = 0; i < count; ++i)
      if ((rows[i].incoming != 0) == incoming) ids.push_back(rows[i].id);
    return ids;
  }
  std::set<uint32_t> Ids(bool incoming) const {
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
      if ((rows[i].incoming != 0) == incoming) ids.insert(rows[i].id);
    return ids;
  }
  // The size of an outgoing row's record as its sender fills it; 0 for no row.
  uint32_t SentSize(uint32_t id) const {
    const MsgRowDesc* row = Find(id, false);
    return row ? MsgDefCheckSize(row->format, row->words, MSG_FIELD_LIMIT_TO_SERVER) : 0;
  }
  // The ids of formats without fields.
  std::set<uint32_t> Empty(bool incoming) const {
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
      if ((rows[i].incoming != 0) == incoming && rows[i].words == 1) ids.insert(rows[i].id);
    return ids;
  }
};

// first, first + 1, ... last.
inline Words Range(uint32_t first, uint32_t last) {
  Words ids;
  for (uint32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}
// `n` words counting up from `first`.
inline Words Series(uint32_t first, uint32_t n) {
  Words w;
  for (uint32_t i = 0; i < n; ++i) w.push_back(first + i);
  return w;
}

inline uint32_t F(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// A record as a sender lays it out: words, texts and array slots in order.
struct Rec {
  std::vector<uint8_t> b;
  explicit Rec(uint32_t id) { W(id); }
  Rec& W(uint32_t v) {
    b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    return *this;
  }
  Rec& F(float f) { return W(gamemsg::F(f)); }
  Rec& T(const std::u16string& s, size_t chars) {
    for (size_t i = 0; i < chars; ++i) {
      const char16_t c = i < s.size() ? s[i] : 0;
      b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    }
    return *this;
  }
  Rec& B(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The bytes in a slot of `slot` bytes, zero-filled.
  Rec& Bytes(const std::vector<uint8_t>& bytes, size_t slot) {
    for (size_t i = 0; i < slot; ++i) b.push_back(i < bytes.size() ? bytes[i] : 0);
    return *this;
  }
  // Zeros up to `size` bytes (a group's slots reach its maximum).
  Rec& Pad(size_t size) {
    b.resize(size, 0);
    return *this;
  }
  // A count and its array slot of `max` words.
  Rec& L(const Words& words, uint32_t max) {
    W(uint32_t(words.size()));
    for (uint32_t i = 0; i < max; ++i) W(i < words.size() ? words[i] : 0);
    return *this;
  }
};

// The value the server puts in integer field k of a record, wider than any
// integer field, and what of it arrives through a field of `bytes` bytes: a
// field wider or narrower than its row should be shows in the handler's
// arguments.
constexpr uint32_t Wide(uint32_t k) { return 0xF0E0D000u + k; }
constexpr uint32_t Kept(uint32_t k, uint32_t bytes) {
  return bytes >= 4 ? Wide(k) : Wide(k) & ((1u << 8 * bytes) - 1);
}

// One recorded argument, compared by kind.
struct Arg {
  enum Kind { kU32, kWords, kText, kBytes, kNull, kFloats, kFloat } kind;
  uint32_t u = 0;
  Words words;
  std::u16string text;
  std::vector<uint8_t> bytes;
  std::vector<float> floats;
  explicit Arg(Kind k) : kind(k) {}
};
inline Arg U(uint32_t v) {
  Arg a(Arg::kU32);
  a.u = v;
  return a;
}
inline Arg Ws(Words w) {
  Arg a(Arg::kWords);
  a.words = std::move(w);
  return a;
}
inline Arg Tx(std::u16string t) {
  Arg a(Arg::kText);
  a.text = std::move(t);
  return a;
}
inline Arg Bs(std::vector<uint8_t> b) {
  Arg a(Arg::kBytes);
  a.bytes = std::move(b);
  return a;
}
// The bytes of these little-endian words.
inline Arg By(const Words& w) {
  std::vector<uint8_t> b(w.size() * 4);
  if (!b.empty()) memcpy(b.data(), w.data(), b.size());
  return Bs(std::move(b));
}
inline Arg Null() { return Arg(Arg::kNull); }
// One float, compared bit for bit.
inline Arg Fl(float f) {
  Arg a(Arg::kFloat);
  a.floats = {f};
  return a;
}
inline Arg Fs(std::vector<float> f) {
  Arg a(Arg::kFloats);
  a.floats = std::move(f);
  return a;
}
// A point as the handlers pass it: x, y, the layer and a zero word.
inline Arg Pt(float x, float y, uint32_t layer) { return Ws({F(x), F(y), layer, 0}); }

// Empty when the call is `op` with exactly these arguments; else what differs.
inline std::string Check(const MsgRecordedCall& call, const std::string& op, const std::vector<Arg>& want) {
  if (call.op != op) return "operation " + call.op + ", expected " + op;
  if (call.args.size() != want.size()) return "argument count " + std::to_string(call.args.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const MsgRecordedArg& got = call.args[i];
    const Arg& w = want[i];
    const std::string at = "argument " + std::to_string(i) + ": ";
    switch (w.kind) {
      case Arg::kU32:
        if (got.kind != MsgRecordedArg::kU32 || got.u32 != w.u) return at + std::to_string(got.u32);
        break;
      case Arg::kWords:
        if (got.kind != MsgRecordedArg::kWords || got.words != w.words) return at + "words differ";
        break;
      case Arg::kText:
        if (got.kind != MsgRecordedArg::kText || got.text != w.text) return at + "text differs";
        break;
      case Arg::kBytes:
        if (got.kind != MsgRecordedArg::kBytes || got.bytes != w.bytes) return at + "bytes differ";
        break;
      case Arg::kNull:
        if (got.kind != MsgRecordedArg::kNull || got.u32 != 0) return at + "not null";
        break;
      case Arg::kFloats:
        if (got.kind != MsgRecordedArg::kFloats || got.floats != w.floats) return at + "floats differ";
        break;
      case Arg::kFloat:
        if (got.kind != MsgRecordedArg::kFloat || F(got.f) != F(w.floats[0])) return at + std::to_string(got.f);
        break;
    }
  }
  return "";
}

// A message from the server and the call it must make (no operation: none).
struct InCase {
  const char* name;
  std::vector<uint8_t> record;  // the server's
  std::string op;
  std::vector<Arg> args;
};

// A sender's call and the record the server must parse.
struct OutCase {
  const char* name;
  std::function<int()> send;
  std::vector<uint8_t> record;
};

// The server's view of one table, on a channel of its own that the rig
// hands out: it sends the table's incoming rows and keeps what it parses of
// the outgoing ones. Made once per table for the process (the channel
// registry keeps the rows), so every test of one block shares it.
class ServerView {
 public:
  // The channels the rig hands out: bit 7 clear (the client-to-server field
  // limits hold), below the message layer's own test channels.
  static constexpr uint32_t kFirstChannel = 0x60, kEndChannel = 0x7D;

  // Null once the channels have run out.
  static ServerView* For(const RowTable& table) {
    static std::map<const MsgRowDesc*, std::unique_ptr<ServerView>> views;
    static uint32_t next = kFirstChannel;
    std::unique_ptr<ServerView>& view = views[table.rows];
    if (!view && next < kEndChannel) view.reset(new ServerView(next++, table));
    return view.get();
  }

  const uint32_t channel;
  const RowTable table;
  std::vector<std::vector<uint8_t>> got;

 private:
  ServerView(uint32_t channel, const RowTable& table) : channel(channel), table(table) {
    for (uint32_t i = 0; i < table.count; ++i) {
      const MsgRowDesc& r = table.rows[i];
      if (r.incoming) {
        out_.push_back({r.format, r.words});
      } else {
        in_.push_back({r.format, r.words, Keep});
      }
    }
    MsgChannelRegister(channel, MSG_SIDE_SERVER, out_.data(), uint32_t(out_.size()), in_.data(),
                       uint32_t(in_.size()));
  }
  static int Keep(void* record, void* user) {
    auto* self = static_cast<ServerView*>(user);
    const auto* rec = static_cast<const uint8_t*>(record);
    uint32_t id;
    memcpy(&id, rec, 4);
    const MsgRowDesc* row = self->table.Find(id, false);
    if (!row) return 0;
    self->got.push_back(MsgReceivedCopy(row->format, row->words, rec));
    return 1;
  }
  std::vector<MsgFormatEntry> out_;
  std::vector<MsgHandlerEntry> in_;
};

// A keyed connection pair over one table: the client's side of channel 0 as
// the program registers it (every block's rows, each handed to the client
// its slot holds), the server's side on a channel of its own. Not a fixture,
// so that fixtures of other bases (the world-state kit) hold one too.
class GameMsgPair {
 public:
  explicit GameMsgPair(RowTable table) : table(table) {}
  GameMsgPair(const GameMsgPair&) = delete;
  GameMsgPair& operator=(const GameMsgPair&) = delete;

  // Keys both ends and makes the client the game connection the senders use.
  void OpenPair() {
    m_registered = !MsgChannelFind(0, MSG_SIDE_CLIENT);
    if (m_registered) GcGameRegister();
    m_view = ServerView::For(table);
    ASSERT_NE(m_view, nullptr) << "the rig ran out of server channels";
    client = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    server = MsgConnAlloc(nullptr, m_view->channel, MSG_STATE_SERVER);
    ASSERT_TRUE(client && server);
    MsgConnSetOutput(client, Append, &m_toServer);
    MsgConnSetOutput(server, Append, &m_toClient);
    static constexpr uint8_t kKey[MSG_KEY_SIZE] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
    MsgConnKeyBoth(client, kKey);
    MsgConnKeyBoth(server, kKey);
    GcGameTestSetConnection(client);
  }
  void ClosePair() {
    GcGameTestSetConnection(nullptr);
    if (client) MsgConnClose(client, 0, 0);
    if (server) MsgConnClose(server, 0, 0);
    client = server = nullptr;
    if (m_registered) GcGameUnregister();
    m_registered = false;
    m_expected.clear();
  }

  // The server sends a record (its own layout); the client receives it whole.
  void Deliver(const std::vector<uint8_t>& record) {
    MsgConnSendPacked(server, uint32_t(record.size()), record.data());
    MsgConnFlush(server);
    ASSERT_FALSE(m_toClient.empty());
    ASSERT_EQ(MsgConnReceive(client, m_toClient.data(), uint32_t(m_toClient.size()), nullptr), 1);
    m_toClient.clear();
  }
  // What the server parsed of everything the client queued.
  std::vector<std::vector<uint8_t>> Sent() {
    MsgConnFlush(client);
    m_view->got.clear();
    if (!m_toServer.empty()) {
      EXPECT_EQ(MsgConnReceive(server, m_toServer.data(), uint32_t(m_toServer.size()), m_view), 1);
    }
    m_toServer.clear();
    return std::move(m_view->got);
  }

  // The server sends message `id` with these field values (the loopback
  // script's notation, fields not named are zero): laid out by the server's
  // row, packed and enciphered by the server's end, parsed by the client's
  // into the handler of the row.
  void Send(uint32_t id, const std::vector<LoopbackFieldValue>& fields = {}) {
    const MsgRowDesc* row = table.Find(id, true);
    ASSERT_NE(row, nullptr) << "no incoming row " << id;
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(LoopbackPackRecord(*row, fields, &record, &error)) << id << ": " << error;
    Deliver(record);
  }
  // The client's next message, as the server decoded it, is `id` with these
  // field values (fields not named are not compared).
  void Expect(uint32_t id, const std::vector<LoopbackFieldValue>& fields = {}) {
    const MsgRowDesc* row = table.Find(id, false);
    ASSERT_NE(row, nullptr) << "no outgoing row " << id;
    for (std::vector<uint8_t>& got : Sent()) m_expected.push_back(std::move(got));
    ASSERT_FALSE(m_expected.empty()) << "the client sent nothing; expected message " << id;
    const std::vector<uint8_t> got = std::move(m_expected.front());
    m_expected.erase(m_expected.begin());
    uint32_t gotId = 0;
    memcpy(&gotId, got.data(), 4);
    ASSERT_EQ(gotId, id) << "the client's next message";
    std::string error;
    EXPECT_TRUE(LoopbackCheckRecord(*row, fields, got, &error)) << id << ": " << error;
  }
  // The client sent nothing beyond what Expect took.
  void ExpectNothingMore() {
    for (std::vector<uint8_t>& got : Sent()) m_expected.push_back(std::move(got));
    EXPECT_TRUE(m_expected.empty()) << m_expected.size() << " more message(s) from the client";
    m_expected.clear();
  }

  MsgConn* client = nullptr;
  MsgConn* server = nullptr;
  const RowTable table;

 private:
  static void Append(void* ctx, const void* data, uint32_t length) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }

  bool m_registered = false;
  ServerView* m_view = nullptr;
  std::vector<uint8_t> m_toServer, m_toClient;
  std::vector<std::vector<uint8_t>> m_expected;  // decoded, not yet taken by Expect
};

// The fixture: a derived test puts its recording fake into the block's
// client slot and hands its calls to TakeCalls.
class GameMsgTest : public ::testing::Test, protected GameMsgPair {
 protected:
  explicit GameMsgTest(RowTable table) : GameMsgPair(table) {}

  void SetUp() override { OpenPair(); }
  void TearDown() override { ClosePair(); }
  virtual std::vector<MsgRecordedCall> TakeCalls() = 0;

  // Every incoming row with its counts, texts and values at their low end,
  // high end and at random makes the one call `op` names for it ("" for
  // none). Rows in `valueDependent` may also reach nothing, as some values ask.
  void EveryIncomingRowReaches(uint32_t seed, const std::function<std::string(const MsgRowDesc&)>& op,
                               const std::set<uint32_t>& valueDependent = {}) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < table.count; ++i) {
      const MsgRowDesc& row = table.rows[i];
      if (!row.incoming) continue;
      for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom}) {
        Deliver(MsgBuildRecord(row.format, row.words, pick, rng).sent);
        const std::vector<MsgRecordedCall> calls = TakeCalls();
        const std::string want = op(row);
        if (want.empty()) {
          EXPECT_TRUE(calls.empty()) << row.id;
          continue;
        }
        if (calls.empty() && valueDependent.count(row.id)) continue;
        ASSERT_EQ(calls.size(), 1u) << row.id;
        EXPECT_EQ(calls[0].op, want) << row.id;
      }
    }
  }
  // The same where the operation is the row's target, or for a handler
  // written by hand the one `byHand` names ("" for none).
  void EveryIncomingRowReachesItsOperation(const std::map<uint32_t, std::string>& byHand, uint32_t seed,
                                           const std::set<uint32_t>& valueDependent = {}) {
    EveryIncomingRowReaches(
        seed,
        [&](const MsgRowDesc& row) -> std::string {
          const auto hand = byHand.find(row.id);
          return hand == byHand.end() ? row.target : hand->second;
        },
        valueDependent);
  }
  void RunInCases(const std::vector<InCase>& cases) {
    for (const InCase& c : cases) {
      SCOPED_TRACE(c.name);
      Deliver(c.record);
      const std::vector<MsgRecordedCall> calls = TakeCalls();
      if (c.op.empty()) {
        EXPECT_TRUE(calls.empty());
        continue;
      }
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(Check(calls[0], c.op, c.args), "");
    }
  }
  void RunOutCases(const std::vector<OutCase>& cases) {
    for (const OutCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.send(), 1);
      const std::vector<std::vector<uint8_t>> got = Sent();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], c.record);
    }
  }
};

// The fixture of one block: its recording fake is the client while a test runs.
template <class Client, class Recorder, Client* (*Get)(), void (*Set)(Client*)>
class ClientMsgTest : public GameMsgTest {
 protected:
  using GameMsgTest::GameMsgTest;
  void SetUp() override {
    GameMsgTest::SetUp();
    m_saved = Get();
    Set(&fake);
  }
  void TearDown() override {
    Set(m_saved);
    GameMsgTest::TearDown();
  }
  std::vector<MsgRecordedCall> TakeCalls() override { return std::move(fake.calls.list); }

  Recorder fake;

 private:
  Client* m_saved = nullptr;
};

// The slot's constructor makes each new context's client through the
// factory; its destructor hands it back; without a factory the slot stays empty.
template <class Client, class Recorder, class Factory>
void ExpectSlotHookUsesTheFactory(uint32_t slot, void (*setFactory)(const Factory*)) {
  static int made, destroyed;
  made = destroyed = 0;
  static Recorder one;
  static const Factory factory = {[]() -> Client* { return ++made, &one; },
                                  [](Client* c) { destroyed += c == &one; }};
  setFactory(&factory);
  PropSet* block = PropCreate(0);
  EXPECT_EQ(block->slots[slot], &one);
  PropDestroy(block);
  setFactory(nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(destroyed, 1);
  PropSet* bare = PropCreate(0);
  EXPECT_EQ(bare->slots[slot], nullptr);
  PropDestroy(bare);
}

}  // namespace gamemsg

#pragma once
// A game protocol block over a keyed message connection pair: the server's
// records reach the block's handlers through the channel 0 parser, and what
// the block's senders queue is parsed by the server's side of the same
// formats, on a channel of its own (the wire carries no channel). Also the
// records as the server lays them out, and recorded calls compared argument
// by argument.
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Msg/MsgProtoApi.h"
#include "support/MsgRecordedCall.h"
#include "support/MsgStreamBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace blockmsg {

struct Table {
  const MsgRowDesc* rows;
  uint32_t count;
};

// Every row of a table, split by direction.
inline std::vector<uint32_t> Ids(const Table& t, bool incoming) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < t.count; ++i)
    if ((t.rows[i].incoming != 0) == incoming) ids.push_back(t.rows[i].id);
  return ids;
}
inline std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> ids;
  for (uint32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// A record as the server or a sender lays it out: words, texts and slots in order.
struct Rec {
  std::vector<uint8_t> b;
  explicit Rec(uint32_t id) { W(id); }
  Rec& W(uint32_t v) {
    b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    return *this;
  }
  Rec& F(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return W(v);
  }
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
  // Zeros up to `size` bytes (a group's or an array's slot reaches its maximum).
  Rec& Pad(size_t size) {
    b.resize(size, 0);
    return *this;
  }
  // A count and its array slot of `max` words.
  Rec& L(const std::vector<uint32_t>& words, uint32_t max) {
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

// One expected argument of a recorded call.
struct Arg {
  enum Kind { kU32, kWords, kText, kBytes, kNull, kFloats } kind = kU32;
  uint32_t u = 0;
  std::vector<uint32_t> words;
  std::u16string text;
  std::vector<uint8_t> bytes;
  std::vector<float> floats;
};
inline Arg U(uint32_t v) {
  Arg a;
  a.u = v;
  return a;
}
inline Arg Ws(std::vector<uint32_t> w) {
  Arg a;
  a.kind = Arg::kWords, a.words = std::move(w);
  return a;
}
inline Arg Tx(std::u16string t) {
  Arg a;
  a.kind = Arg::kText, a.text = std::move(t);
  return a;
}
inline Arg By(std::vector<uint8_t> b) {
  Arg a;
  a.kind = Arg::kBytes, a.bytes = std::move(b);
  return a;
}
// The bytes of these little-endian words.
inline Arg ByWords(const std::vector<uint32_t>& w) {
  std::vector<uint8_t> b(w.size() * 4);
  if (!b.empty()) memcpy(b.data(), w.data(), b.size());
  return By(std::move(b));
}
inline Arg Fl(std::vector<float> f) {
  Arg a;
  a.kind = Arg::kFloats, a.floats = std::move(f);
  return a;
}
inline Arg Null() {
  Arg a;
  a.kind = Arg::kNull;
  return a;
}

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
    }
  }
  return "";
}

// The server's view of `tables` on a channel of its own, made once per
// process (a function's static): it sends their incoming rows and keeps what
// it parses of their outgoing ones. Each view takes another channel.
class ServerView {
 public:
  ServerView(uint32_t channel, std::initializer_list<Table> tables) : channel(channel), tables_(tables) {
    for (const Table& t : tables_) {
      for (uint32_t i = 0; i < t.count; ++i) {
        const MsgRowDesc& r = t.rows[i];
        if (r.incoming) {
          out_.push_back({r.format, r.words});
        } else {
          in_.push_back({r.format, r.words, Keep});
        }
      }
    }
    MsgChannelRegister(channel, MSG_SIDE_SERVER, out_.data(), uint32_t(out_.size()), in_.data(),
                       uint32_t(in_.size()));
  }
  const uint32_t channel;
  std::vector<std::vector<uint8_t>> got;

 private:
  static int Keep(void* record, void* user) {
    ServerView* self = static_cast<ServerView*>(user);
    const auto* rec = static_cast<const uint8_t*>(record);
    uint32_t id;
    memcpy(&id, rec, 4);
    for (const Table& t : self->tables_)
      for (uint32_t i = 0; i < t.count; ++i)
        if (t.rows[i].id == id && !t.rows[i].incoming) {
          self->got.push_back(MsgReceivedCopy(t.rows[i].format, t.rows[i].words, rec));
          return 1;
        }
    return 0;
  }
  const std::vector<Table> tables_;
  std::vector<MsgFormatEntry> out_;
  std::vector<MsgHandlerEntry> in_;
};

// The keyed pair: the client on channel 0 with every game module's rows, the
// server on the view's channel. The client's operations are recorded by the
// fakes each test puts in its block's slot.
class PairTest : public ::testing::Test {
 protected:
  virtual ServerView& View() = 0;

  void SetUp() override {
    registered_ = !MsgChannelFind(0, MSG_SIDE_CLIENT);
    if (registered_) GcGameRegister();
    view_ = &View();
    client = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    server = MsgConnAlloc(nullptr, view_->channel, MSG_STATE_SERVER);
    ASSERT_TRUE(client && server);
    MsgConnSetOutput(client, Append, &toServer_);
    MsgConnSetOutput(server, Append, &toClient_);
    MsgConnKeyBoth(client, kKey);
    MsgConnKeyBoth(server, kKey);
    GcGameTestSetConnection(client);
  }
  void TearDown() override {
    GcGameTestSetConnection(nullptr);
    if (client) MsgConnClose(client, 0, 0);
    if (server) MsgConnClose(server, 0, 0);
    if (registered_) GcGameUnregister();
  }

  // The server sends a record (its own layout); the client receives it whole.
  void Deliver(const std::vector<uint8_t>& record) {
    MsgConnSendPacked(server, uint32_t(record.size()), record.data());
    MsgConnFlush(server);
    ASSERT_FALSE(toClient_.empty());
    ASSERT_EQ(MsgConnReceive(client, toClient_.data(), uint32_t(toClient_.size()), nullptr), 1);
    toClient_.clear();
  }
  // What the server parsed of everything the client queued.
  std::vector<std::vector<uint8_t>> Sent() {
    MsgConnFlush(client);
    view_->got.clear();
    if (!toServer_.empty())
      EXPECT_EQ(MsgConnReceive(server, toServer_.data(), uint32_t(toServer_.size()), view_), 1);
    toServer_.clear();
    return std::move(view_->got);
  }

  MsgConn* client = nullptr;
  MsgConn* server = nullptr;

 private:
  static constexpr uint8_t kKey[MSG_KEY_SIZE] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
  static void Append(void* ctx, const void* data, uint32_t length) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  bool registered_ = false;
  ServerView* view_ = nullptr;
  std::vector<uint8_t> toServer_, toClient_;
};

// A record the server sends and the one call it makes (no operation: none).
struct InCase {
  const char* name;
  std::vector<uint8_t> record;
  std::string op;
  std::vector<Arg> args;
};

// The pair with the recording fake of one block's client in its slot
// (Get/Set are the block's ClientGet/ClientSet).
template <class Client, class Recorder, Client* (*Get)(), void (*Set)(Client*)>
class BlockTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    saved_ = Get();
    Set(&fake);
  }
  void TearDown() override {
    Set(saved_);
    PairTest::TearDown();
  }
  virtual std::vector<MsgRecordedCall> TakeCalls() { return std::move(fake.calls.list); }

  void ExpectCalls(const std::vector<InCase>& cases) {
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
  // Every incoming row of `t` with its counts, texts and values at their low
  // end, high end and at random makes the one call `op` names for it.
  void ExpectEveryRowReaches(const Table& t, uint32_t seed, const std::function<std::string(uint32_t id)>& op) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < t.count; ++i) {
      const MsgRowDesc& row = t.rows[i];
      if (!row.incoming) continue;
      for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom}) {
        Deliver(MsgBuildRecord(row.format, row.words, pick, rng).sent);
        const std::vector<MsgRecordedCall> calls = TakeCalls();
        const std::string want = op(row.id);
        ASSERT_EQ(calls.size(), want.empty() ? 0u : 1u) << row.id;
        if (!want.empty()) EXPECT_EQ(calls[0].op, want) << row.id;
      }
    }
  }

  Recorder fake;

 private:
  Client* saved_ = nullptr;
};

}  // namespace blockmsg

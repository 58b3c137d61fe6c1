#pragma once
// Seeds of the game-session fuzz target (fuzz/GameSession.cpp) written from
// a client's messages: the plain stream the game server would send, packed by
// the server's end under the target's key and deciphered again, whole and
// cut into receives of 3, 7 and 13 bytes in turn. A client's test checks that
// the stored seeds still match (XQ_UPDATE_GOLDEN=1 writes them).
#include "Net/Msg/MsgInternal.h"
#include "support/FuzzSeeds.h"
#include "support/loopback/LoopbackScript.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct WsSeedMessage {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
};

inline std::vector<uint8_t> WsSeedStream(const gamemsg::RowTable& table, const std::vector<WsSeedMessage>& messages) {
  static constexpr uint8_t kKey[MSG_KEY_SIZE] = {0x5A, 0x17, 0xE3, 0x08, 9,    8,    7,    6,    5,    4,
                                                 3,    2,    1,    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
  gamemsg::ServerView* view = gamemsg::ServerView::For(table);
  EXPECT_NE(view, nullptr);
  if (!view) return {};
  MsgConn* server = MsgConnAlloc(nullptr, view->channel, MSG_STATE_SERVER);
  std::vector<uint8_t> wire;
  MsgConnSetOutput(
      server,
      [](void* out, const void* data, uint32_t n) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
      },
      &wire);
  MsgConnKeyBoth(server, kKey);
  for (const WsSeedMessage& m : messages) {
    std::vector<uint8_t> record;
    std::string error;
    const MsgRowDesc* row = table.Find(m.id, true);
    EXPECT_TRUE(row && LoopbackPackRecord(*row, m.fields, &record, &error)) << m.id << ": " << error;
    if (row && error.empty()) MsgConnSendPacked(server, uint32_t(record.size()), record.data());
  }
  MsgConnFlush(server);
  MsgConnClose(server, 0, 0);
  Rc4State cipher;
  MsgCipherInit(&cipher, MSG_KEY_SIZE, kKey);
  std::vector<uint8_t> stream(wire.size());
  MsgCipherApply(&cipher, uint32_t(wire.size()), wire.data(), stream.data());
  return stream;
}

// The seeds `name` (whole) and `name`-cut of the messages, checked against the corpus.
inline void WsExpectSessionSeeds(const gamemsg::RowTable& table, const std::string& name,
                                 const std::vector<WsSeedMessage>& messages) {
  const std::vector<uint8_t> stream = WsSeedStream(table, messages);
  ASSERT_FALSE(stream.empty());
  std::vector<uint8_t> whole = {0};
  whole.insert(whole.end(), stream.begin(), stream.end());
  std::vector<uint8_t> cut = {3, 2, 6, 12};  // receives of 3, 7 and 13 bytes in turn
  cut.insert(cut.end(), stream.begin(), stream.end());
  ExpectFuzzSeedsCurrent("GameSession", {{name, whole}, {name + "-cut", cut}});
}

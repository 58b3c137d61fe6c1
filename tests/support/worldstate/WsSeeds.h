#pragma once
// The game-session fuzz target's seeds (fuzz/GameSession.cpp) for the
// world-state clients: the plain stream of channel 0 that a run of server
// records makes, packed by the server's end under the target's key and
// deciphered again.
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wsseeds {

// The record of message `id` with these field values, as the server lays it out.
inline std::vector<uint8_t> Record(const gamemsg::RowTable& table, uint32_t id,
                                   const std::vector<LoopbackFieldValue>& fields) {
  std::vector<uint8_t> record;
  std::string error;
  const MsgRowDesc* row = table.Find(id, true);
  EXPECT_TRUE(row && LoopbackPackRecord(*row, fields, &record, &error)) << id << ": " << error;
  return row && error.empty() ? record : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> Stream(const gamemsg::RowTable& table, const std::vector<std::vector<uint8_t>>& records) {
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
  for (const std::vector<uint8_t>& record : records)
    if (!record.empty()) MsgConnSendPacked(server, uint32_t(record.size()), record.data());
  MsgConnFlush(server);
  MsgConnClose(server, 0, 0);
  Rc4State cipher;
  MsgCipherInit(&cipher, MSG_KEY_SIZE, kKey);
  std::vector<uint8_t> stream(wire.size());
  MsgCipherApply(&cipher, uint32_t(wire.size()), wire.data(), stream.data());
  return stream;
}

// The target's input: the stream whole, and cut into receives of 3, 7 and 13 bytes in turn.
inline std::vector<uint8_t> Whole(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> input = {0};
  input.insert(input.end(), stream.begin(), stream.end());
  return input;
}
inline std::vector<uint8_t> Cut(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> input = {3, 2, 6, 12};
  input.insert(input.end(), stream.begin(), stream.end());
  return input;
}

}  // namespace wsseeds

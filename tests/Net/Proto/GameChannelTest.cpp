// The whole game channel (channel 0): the game connection's own rows and
// every game module's, as the loopback game server knows them, hold each id
// once per direction, and are exactly what the client registers.
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "support/loopback/LoopbackGameServer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(GameChannel, IdsAreUniquePerDirectionAcrossEveryTable) {
  const LoopbackProtocol& all = LoopbackGameProtocol();
  std::map<uint32_t, std::string> seen[2];
  for (uint32_t i = 0; i < all.rowCount; ++i) {
    const MsgRowDesc& r = all.rows[i];
    const auto [at, added] = seen[r.incoming ? 1 : 0].emplace(r.id, r.target);
    EXPECT_TRUE(added) << (r.incoming ? "incoming " : "outgoing ") << r.id << ": " << at->second << " and " << r.target;
  }
  // The game connection's own rows are among them, the lowest incoming ids.
  EXPECT_EQ(seen[1].count(10) + seen[1].count(14) + seen[0].count(9), 3u);
}

TEST(GameChannel, TheClientRegistersEveryTableAndNothingElse) {
  const bool registered = !MsgChannelFind(0, MSG_SIDE_CLIENT);
  if (registered) GcGameRegister();
  MsgChannel* channel = MsgChannelFind(0, MSG_SIDE_CLIENT);
  ASSERT_NE(channel, nullptr);
  const LoopbackProtocol& all = LoopbackGameProtocol();
  std::map<uint32_t, const uint32_t*> incoming;
  for (uint32_t i = 0; i < all.rowCount; ++i) {
    const MsgRowDesc& r = all.rows[i];
    if (r.incoming) {
      incoming[r.id] = r.format;
      const MsgHandlerEntry* h = MsgChannelHandler(channel, r.id);
      ASSERT_NE(h, nullptr) << "incoming " << r.id << " (" << r.target << ") is not registered";
      EXPECT_EQ(h->format, r.format) << r.id;
    } else {
      EXPECT_EQ(MsgChannelOutDef(channel, r.id)->format, r.format) << r.id;
    }
  }
  // A module registered with the connection but missing from the loopback
  // server's tables would go untested.
  for (uint32_t id = 0; id < 0x10000; ++id)
    if (MsgChannelHandler(channel, id)) EXPECT_TRUE(incoming.count(id)) << "incoming " << id << " is in no table";
  if (registered) GcGameUnregister();
}

}  // namespace

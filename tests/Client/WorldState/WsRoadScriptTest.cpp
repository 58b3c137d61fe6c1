// The session of entering a map's scripts (tests/support/loopback/scripts):
// the values they write, that they parse as the loopback tool parses them,
// and the game-session fuzz target's seed of the whole session.
#include "support/FuzzSeeds.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/worldstate/WsRoad.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The script values the session's files use: decimals for float and vector
// fields, \uXXXX units in texts; what does not fit is refused.
TEST(WsRoadScriptValues, DecimalsAndUnits) {
  LoopbackGameRegisterServerSides();
  const LoopbackProtocol& game = LoopbackGameProtocol();
  struct Case {
    uint32_t id, field;
    std::string value;
    std::vector<uint32_t> words;  // the field's slot; empty: refused
  };
  const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const Case cases[] = {
      {42, 2, "100.5,-20", {f(100.5f), f(-20.0f)}},
      {42, 2, "1.5", {f(1.5f), 0}},
      {42, 2, "0x43900000", {f(288.0f), 0}},
      {40, 2, "288.0", {f(288.0f)}},
      {40, 2, "-0.25", {f(-0.25f)}},
      {42, 2, "1.0,2.0,3.0", {}},
      {42, 2, "1.5x", {}},
      {42, 2, ",1.0", {}},
      {40, 2, "1.0,2.0", {}},
      {40, 2, "1e39.", {}},
      {93, 1, "\"a\\u0101b\"", {'a' | 0x101u << 16, 'b'}},
      {93, 1, "\"\\u0001\"", {1}},
      {93, 1, "\"\\u12\"", {}},
      {93, 1, "\"\\u00zz\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " f" + std::to_string(c.field) + "=" + c.value);
    const MsgRowDesc* row = game.Row(c.id, true);
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> record;
    std::string error;
    const bool packed = LoopbackPackRecord(*row, {{c.field, c.value}}, &record, &error);
    ASSERT_EQ(packed, !c.words.empty()) << error;
    if (!packed) {
      EXPECT_NE(error.find("f" + std::to_string(c.field)), std::string::npos) << error;
      continue;
    }
    std::vector<uint32_t> words(c.words.size());
    memcpy(words.data(), record.data() + LoopbackFieldOffset(*row, c.field), 4 * words.size());
    EXPECT_EQ(words, c.words);
  }
  // The session's files parse as the tool parses them.
  LoopbackScript auth;
  std::string error;
  EXPECT_TRUE(auth.ParseFile(std::string(WS_ROAD_SCRIPTS) + "auth.txt", LoopbackAuthProtocol(), &error)) << error;
  for (const char* file : {"game1.txt", "game2.txt"}) {
    LoopbackScript script;
    EXPECT_TRUE(script.ParseFile(std::string(WS_ROAD_SCRIPTS) + file, game, &error)) << file << ": " << error;
  }
}

// The game-session fuzz target starts from the whole session's messages.
TEST(WsRoadSeeds, GameSession) {
  LoopbackGameRegisterServerSides();
  const LoopbackProtocol& game = LoopbackGameProtocol();
  const gamemsg::RowTable table{game.rows, game.rowCount};
  std::vector<std::vector<uint8_t>> records;
  for (const WsRoadMsg& m : WsRoadServerMessages())
    records.push_back(m.record.empty() ? wsseeds::Record(table, m.id, m.fields) : m.record);
  const std::vector<uint8_t> stream = wsseeds::Stream(table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession",
                         {{"entering-a-map", wsseeds::Whole(stream)}, {"entering-a-map-cut", wsseeds::Cut(stream)}});
}

}  // namespace

// make run's "create" account: its game server's script
// (tests/support/loopback/scripts/game-create.txt) answers the travel that
// the play-type choice makes before character creation: the instance, the
// client's ready, the creation character and message 399, which opens the
// creation window. The server's creation switch answers every profession
// request and the create, and the play of the created character arrives by
// the server's own script, which names that character. Run against the
// real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/PartyMsgApi.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentItemPictures.h"
#include "support/worldstate/WsRunAccount.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

class WsCreateAccountTest : public WsRunAccountTest {};

TEST_F(WsCreateAccountTest, TheScriptNamesTheInstanceThenLetsCreationBegin) {
  const LoopbackScript create = Script("game-create.txt");
  std::vector<std::pair<LoopbackStep::Kind, uint32_t>> steps;
  for (const LoopbackStep& s : create.Steps()) steps.emplace_back(s.kind, s.id);
  EXPECT_EQ(steps, (std::vector<std::pair<LoopbackStep::Kind, uint32_t>>{
                       {LoopbackStep::kSend, 414},
                       {LoopbackStep::kExpect, 152},
                       {LoopbackStep::kSend, 89},
                       {LoopbackStep::kSend, 327},
                       {LoopbackStep::kSend, 322},
                       {LoopbackStep::kSend, 399},
                       {LoopbackStep::kExpect, 144}}));
}

TEST_F(WsCreateAccountTest, TheCreationTravelReachesTheWordToCreate) {
  game1.SetScript(Script("run.txt"));
  game1.SetOptions(LoopbackGameOptions{.checkKey = true, .keyScripts = {{gcgame::kKey1, Script("game-create.txt")}}});
  ASSERT_NO_FATAL_FAILURE(StartServers(TravelAnswer(1, "127.0.0.3", gcgame::kKey1, WS_ROAD_MAP)));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 1; }));
  // The rig runs no mission client: the test sends its ready.
  InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(399) == 1; }));
  // The client answers 399 with 144 as it reads it, which may be after the
  // server has sent more: a create ahead of 144 would meet the wrong step.
  ASSERT_TRUE(StepUntil([this] { return game1.Log().Count(144) == 1; }));
  ExpectScriptRunsToItsEnd(game1.Log());
  EXPECT_EQ(SentCount(425), 0u) << "no map is entered before creation";
}

TEST_F(WsCreateAccountTest, TheCreationSwitchAnswersProfessionsAndCreatesOnce) {
  std::vector<LoopbackCreated> made;
  std::mutex madeLock;
  game1.SetScript(Script("run.txt"));
  LoopbackGameOptions options{.checkKey = true, .keyScripts = {{gcgame::kKey1, Script("game-create.txt")}}};
  options.createKeys.insert(gcgame::kKey1);
  options.created = [&](const LoopbackCreated& c, std::vector<uint8_t>* identity, std::vector<uint8_t>* data) {
    std::lock_guard<std::mutex> hold(madeLock);
    for (const LoopbackCreated& m : made)
      if (m.name == c.name) return false;  // the account has the name
    made.push_back(c);
    *identity = {0xC1};
    *data = {1, 2, 3};
    return true;
  };
  game1.SetOptions(options);
  ASSERT_NO_FATAL_FAILURE(StartServers(TravelAnswer(1, "127.0.0.3", gcgame::kKey1, WS_ROAD_MAP)));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 1; }));
  InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(399) == 1; }));
  // The client answers 399 with 144 as it reads it, which may be after the
  // server has sent more: a create ahead of 144 would meet the wrong step.
  ASSERT_TRUE(StepUntil([this] { return game1.Log().Count(144) == 1; }));
  // Profession requests, as many as the player makes, each answered for the
  // creation character (agent 10) while the script waits for the create,
  // with the profession's starting armour in the equipment bag at the
  // pieces' kinds (head, torso, legs, hands, feet), the last one's freed:
  // odd professions the first set, even ones the second.
  static constexpr uint32_t kPieceKinds[CONTENT_ITEM_ARMOUR_PIECES] = {4, 2, 3, 6, 5};
  uint32_t heard = 0, before = 0;
  size_t announced = 0;
  for (uint32_t profession : {1u, 9u, 4u}) {
    InContext([&] { ChCliSendProfession(3, profession); });
    ASSERT_TRUE(StepUntil([&] { return SentCount(184) == heard + 1; }));
    ++heard;
    const auto worn = [](uint32_t kind) {
      uint32_t visible = 0;
      return ItCliHasInventory() ? ItCliGetBagSlotItem(ItCliGetFirstBag(), kind, &visible) : 0;
    };
    const uint32_t first = 600 + 10 * profession;
    ASSERT_TRUE(StepUntilInContext([&] { return worn(kPieceKinds[4]) == first + 4; })) << profession;
    InContext([&] {
      for (uint32_t piece = 0; piece < CONTENT_ITEM_ARMOUR_PIECES; ++piece) {
        SCOPED_TRACE("profession " + std::to_string(profession) + ", piece " + std::to_string(piece));
        EXPECT_EQ(worn(kPieceKinds[piece]), first + piece);
        const ItCliItemData* data = ItCliItemExists(first + piece) ? ItCliGetItemData(first + piece) : nullptr;
        ASSERT_NE(data, nullptr);
        // A composite item (flag 4): its file id is the profession's piece
        // of the world's composite catalogue, which draws the set's piece.
        EXPECT_EQ(data->fileId, ContentCatalogueArmourId(profession, piece));
        EXPECT_NE(data->flags & 4u, 0u);
        EXPECT_TRUE(ConstItemDyeIsDefault(data->auxShort, data->flags)) << "undyed: the picture as drawn";
        if (before) EXPECT_FALSE(ItCliItemExists(before + piece)) << "the last profession's piece is freed";
      }
    });
    // Each piece is announced as added (353), each piece before as freed
    // (353 too): the creation window hears of the new pieces only so.
    announced += CONTENT_ITEM_ARMOUR_PIECES * (before ? 2 : 1);
    EXPECT_EQ(SentCount(353), announced) << profession;
    before = first;
  }
  // A dye request dyes the last profession's piece of its kind: the piece
  // comes again with the dye as a dye list of one, announced as added (the
  // creation window waits for that); a kind without a piece gets nothing.
  struct Dye {
    uint32_t kind, dye, piece;  // piece 5: none
  } dyes[] = {{4, 3, 0}, {2, 11, 1}, {5, 0, 4}, {6, 7, 3}, {0, 5, 5}};
  for (const Dye& d : dyes) {
    SCOPED_TRACE("kind " + std::to_string(d.kind));
    const size_t sent354 = SentCount(354);
    InContext([&] { ItCliRequestStartDye(d.kind, d.dye); });
    if (d.piece >= CONTENT_ITEM_ARMOUR_PIECES) {
      // The next request's answer shows that this one was read and passed over.
      InContext([&] { ItCliRequestStartDye(kPieceKinds[2], 9); });
      ASSERT_TRUE(StepUntil([&] { return SentCount(353) == announced + 1; }));
      EXPECT_EQ(SentCount(354), sent354 + 1);
      ++announced;
      continue;
    }
    ASSERT_TRUE(StepUntil([&] { return SentCount(353) == announced + 1; }));
    ++announced;
    const uint32_t item = before + d.piece;
    ASSERT_TRUE(StepUntilInContext([&] {
      const ItCliItemData* data = ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
      return data && (data->flags & CONST_ITEM_DYE_LIST);
    }));
    InContext([&] {
      const ItCliItemData* data = ItCliGetItemData(item);
      EXPECT_EQ(data->auxShort, d.dye);
      EXPECT_EQ(data->fileId, ContentCatalogueArmourId(4, d.piece)) << "the same piece";
      EXPECT_NE(data->flags & 4u, 0u);
      EXPECT_EQ(ConstItemDyeIsDefault(data->auxShort, data->flags), d.dye == 0);
      uint32_t visible = 0;
      EXPECT_EQ(ItCliGetBagSlotItem(ItCliGetFirstBag(), d.kind, &visible), item) << "still in its place";
    });
    // Dyed again: back to undyed.
    InContext([&] { ItCliRequestStartDye(d.kind, 0); });
    ASSERT_TRUE(StepUntil([&] { return SentCount(353) == announced + 1; }));
    ++announced;
    ASSERT_TRUE(StepUntilInContext([&] { return ItCliGetItemData(item)->auxShort == 0; }));
  }
  // Every create is the switch's, the first one too: a new name is made, a
  // name made before is refused.
  struct Case {
    const char16_t* name;
    uint32_t made, refused;
  } cases[] = {{u"Dan", 1, 0}, {u"Dan", 1, 1}, {u"Eve", 2, 1}};
  for (const Case& c : cases) {
    InContext([&] { EXPECT_EQ(MsCliSendCreateCharacter(c.name, 0x300000, 0), 1); });
    ASSERT_TRUE(StepUntil([&] { return SentCount(397) == c.made && SentCount(400) == c.refused; }));
  }
  {
    std::lock_guard<std::mutex> hold(madeLock);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].name, "Dan");
    EXPECT_EQ(made[0].appearance, 0x300000u);
    EXPECT_EQ(made[0].key, gcgame::kKey1);
  }
  // The last one made (Eve Ray, with another look) is the one that plays.
  InContext([] { EXPECT_EQ(MsCliSendCreateCharacter(u"Eve Ray", 0x80000001, 0), 1); });
  ASSERT_TRUE(StepUntil([&] { return SentCount(397) == 3; }));
  ExpectScriptRunsToItsEnd(game1.Log());
  // The created character's travel is sent back to the same server and key,
  // whose next connection plays the server's own script: the arrival.
  InContext([] { EXPECT_EQ(PyCliMsgSend184(WS_ROAD_MAP, 0, 0, 0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(426) == 1; }));
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 2; }));
  // The old connection is closed before the new one begins; the ready waits
  // for the new one's key exchange.
  ASSERT_TRUE(StepUntil([this] { return game1.Closed() == 1; }));
  ASSERT_NO_FATAL_FAILURE(SendReady(2));
  ASSERT_TRUE(StepUntil([this] { return SentCount(412) == 1; }));
  EXPECT_EQ(SentCount(399), 1u) << "creation is not offered again";
  // The arrival names the character made, with its look and the profession
  // chosen last (4, in bits 20-23): the player's agent (89) and the entered
  // map (425), not the script's Hero.
  InContext([] { EXPECT_EQ(MsCliMsgSend142(), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(425) == 1; }));
  ASSERT_TRUE(StepUntilInContext([] { return std::u16string(MsCliGetCharacterName()) == u"Eve Ray"; }));
  ASSERT_TRUE(StepUntilInContext([] {
    const wchar* named = ChCliGetPlayerEntryName(3);
    return named && std::u16string(named) == u"Eve Ray";
  })) << "the player's entry (89)";
  InContext([] {
    const ChCliCharRecord* player = ChCliGetPlayerCharRecord();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->data[CH_CLI_DATA_APPEARANCE], 0x80400001u);
  });
}

}  // namespace

// The names the windows and views call the character client, the agent world,
// the cinematic client and the constant tables by: each must exist (this file
// stops compiling when one goes), and those that convert their arguments or
// answer from another operation's data must reach the operation they stand for.
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Character/ChCliScoreInternal.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Net/Proto/CharDataApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <cmath>
#include <string>

namespace {

// These tests pin down a set of forwarding names at two depths. One table takes the address of
// each listed function, which makes the compiler and linker do the checking; the remaining tests
// call selected names and compare the result with the underlying operation, a worked value or the
// message sent. State is set up through the fixture's ctx, MakeOwnObject or an incoming message
// fed to Send, and then read back through the public name. Tests of outgoing requests read them
// with SentOf, which has to be emptied after any setup that may have sent something.
template <class F>
const void* AliasAddress(F* f) {
  // A function pointer does not convert to an object pointer implicitly or by static_cast, so
  // reinterpret_cast is needed to hold functions of different signatures in one column.
  return reinterpret_cast<const void*>(f);
}

using AliasByAgent = uint32_t (*)(uint32_t);
using AliasByRecord = uint32_t (*)(const ChCliCharRecord*);

class ChCliAliasTest : public ChCliKit {};
// The tests that read outgoing messages back through SentOf all use this fixture; the other one
// serves tests that look at return values and client state.
class ChCliAliasObjTest : public ChCliObjKit {};

// Overloaded names such as ChCliHeroLookup, ChCliAgentSortedFindA and SealedDeckBuild need a
// static_cast to one signature, because template deduction cannot choose between overloads. That
// cast also pins the exact parameter list, so changing it breaks the build here.
TEST_F(ChCliAliasTest, EveryOtherNameIsDeclared) {
  const struct {
    const char* name;
    const void* fn;
  } names[] = {
      {"ChCliGetAgentChar", AliasAddress(&ChCliGetAgentChar)},
      {"ConstFormatTimeAlias", AliasAddress(&ConstFormatTimeAlias)},
      {"ConstGetTournamentProgressText", AliasAddress(&ConstGetTournamentProgressText)},
      {"ChCliGetFlagChoiceWord", AliasAddress(&ChCliGetFlagChoiceWord)},
      {"ChCliIsListedAgent", AliasAddress(&ChCliIsListedAgent)},
      {"AgRequestResync", AliasAddress(&AgRequestResync)},
      {"ConstStringTable", AliasAddress(&ConstStringTable)},
      {"ConstGetHairStyleCount", AliasAddress(&ConstGetHairStyleCount)},
      {"ConstGetHairColorCount", AliasAddress(&ConstGetHairColorCount)},
      {"ConstGetSkinColorCount", AliasAddress(&ConstGetSkinColorCount)},
      {"ConstGetHairStyleChoice", AliasAddress(&ConstGetHairStyleChoice)},
      {"ConstGetHairColorChoice", AliasAddress(&ConstGetHairColorChoice)},
      {"ConstGetSkinColorChoice", AliasAddress(&ConstGetSkinColorChoice)},
      {"ChCliGetBitSetD", AliasAddress(&ChCliGetBitSetD)},
      {"ChCliGetBitSetE", AliasAddress(&ChCliGetBitSetE)},
      {"ChCliGetUnlockedMaps", AliasAddress(&ChCliGetUnlockedMaps)},
      {"ChCliGetSpecialDone", AliasAddress(&ChCliGetSpecialDone)},
      {"ChCliGetSpecialLeft", AliasAddress(&ChCliGetSpecialLeft)},
      {"ChCliGetDisplayFlags", AliasAddress(&ChCliGetDisplayFlags)},
      {"ChCliSetEquipVisibility", AliasAddress(&ChCliSetEquipVisibility)},
      {"ChCliGetPlayerTitle", AliasAddress(&ChCliGetPlayerTitle)},
      {"ChCliBroadcastObservedParties", AliasAddress(&ChCliBroadcastObservedParties)},
      {"ChCliLoadSkillBar", AliasAddress(&ChCliLoadSkillBar)},
      {"ChCliGetObjectiveInfo", AliasAddress(&ChCliGetObjectiveInfo)},
      {"ChCliSendUpkeepRequest", AliasAddress(&ChCliSendUpkeepRequest)},
      {"ChCliIsActiveSkillSlot", AliasAddress(&ChCliIsActiveSkillSlot)},
      {"ChCliSkillBarIsActive", AliasAddress(&ChCliSkillBarIsActive)},
      {"ChCliSendMsg32", AliasAddress(&ChCliSendMsg32)},
      {"ChCliSendMsg33", AliasAddress(&ChCliSendMsg33)},
      {"ChCliSetPlayerCameraClose", AliasAddress(&ChCliSetPlayerCameraClose)},
      {"ChCliScoreGetSeries", AliasAddress(&ChCliScoreGetSeries)},
      {"ChCliBuffQuery", AliasAddress(&ChCliBuffQuery)},
      {"ChCliPetQuery", AliasAddress(&ChCliPetQuery)},
      {"ChCliNextHero", AliasAddress(&ChCliNextHero)},
      {"ChCliHeroIsMarked", AliasAddress(&ChCliHeroIsMarked)},
      {"ChCliAddHero", AliasAddress(&ChCliAddHero)},
      {"ChCliKickHero", AliasAddress(&ChCliKickHero)},
      {"ChCliSetHeroBehaviour", AliasAddress(&ChCliSetHeroBehaviour)},
      {"ChCliLockHeroTarget", AliasAddress(&ChCliLockHeroTarget)},
      {"ChCliHeroDropBundle", AliasAddress(&ChCliHeroDropBundle)},
      {"ChCliStoreMercenary", AliasAddress(&ChCliStoreMercenary)},
      {"ChCliDismissMercenary", AliasAddress(&ChCliDismissMercenary)},
      {"ChCliGetAgentSlotValue", AliasAddress(&ChCliGetAgentSlotValue)},
      {"ChCliNextPet", AliasAddress(&ChCliNextPet)},
      {"ChCliFindPet", AliasAddress(&ChCliFindPet)},
      {"ChCliFindHeroById", AliasAddress(&ChCliFindHeroById)},
      {"ChCliFindHeroByAgent", AliasAddress(&ChCliFindHeroByAgent)},
      {"ChCliGetHeroCount", AliasAddress(&ChCliGetHeroCount)},
      {"ChCliGetHeroTable", AliasAddress(&ChCliGetHeroTable)},
      {"ChCliHeroLookup (iterator)", AliasAddress(static_cast<const ChCliActiveHero* (*)(uint32_t*)>(&ChCliHeroLookup))},
      {"ChCliGetPlayerIdentity", AliasAddress(&ChCliGetPlayerIdentity)},
      {"ChCliFindSorted52", AliasAddress(&ChCliFindSorted52)},
      {"ChCliGetTable81", AliasAddress(&ChCliGetTable81)},
      {"ChCliIterTable82", AliasAddress(&ChCliIterTable82)},
      {"ChCliIterTable86", AliasAddress(&ChCliIterTable86)},
      {"ChCliGetEntry40", AliasAddress(&ChCliGetEntry40)},
      {"ChCliGetEntry12", AliasAddress(&ChCliGetEntry12)},
      {"ChCliAgentSortedFindA", AliasAddress(static_cast<AliasByAgent>(&ChCliAgentSortedFindA))},
      {"ChCliAgentSortedFindB", AliasAddress(static_cast<AliasByAgent>(&ChCliAgentSortedFindB))},
      {"ChCliScoreQueryA", AliasAddress(static_cast<AliasByAgent>(&ChCliScoreQueryA))},
      {"ChCliAgentSortedFindA (record)", AliasAddress(static_cast<AliasByRecord>(&ChCliAgentSortedFindA))},
      {"ChCliAgentSortedFindB (record)", AliasAddress(static_cast<AliasByRecord>(&ChCliAgentSortedFindB))},
      {"ChCliScoreQueryA (record)", AliasAddress(static_cast<AliasByRecord>(&ChCliScoreQueryA))},
      {"ChCliGetAgentEntry", AliasAddress(&ChCliGetAgentEntry)},
      {"ChCliMovePlayer", AliasAddress(&ChCliMovePlayer)},
      {"ChCliGetAgentAllegiance", AliasAddress(&ChCliGetAgentAllegiance)},
      {"ChCliGetMorale", AliasAddress(&ChCliGetMorale)},
      {"ChCliGetCounter", AliasAddress(&ChCliGetCounter)},
      {"ChCliAbandonQuest", AliasAddress(&ChCliAbandonQuest)},
      {"ChCliSavePreferences", AliasAddress(&ChCliSavePreferences)},
      {"ChCliAnnounceSkill", AliasAddress(&ChCliAnnounceSkill)},
      {"ChCliAnnounceWeaponSet", AliasAddress(&ChCliAnnounceWeaponSet)},
      {"ChCliCoreAction0", AliasAddress(&ChCliCoreAction0)},
      {"ChCliCoreAction1", AliasAddress(&ChCliCoreAction1)},
      {"ChCliCoreAction2", AliasAddress(&ChCliCoreAction2)},
      {"ChCliCoreAction3", AliasAddress(&ChCliCoreAction3)},
      {"ChCliCoreAction5", AliasAddress(&ChCliCoreAction5)},
      {"ChCliCaptureSkill", AliasAddress(&ChCliCaptureSkill)},
      {"ChCliDeclineCapture", AliasAddress(&ChCliDeclineCapture)},
      {"ChCliPlaceSkill", AliasAddress(&ChCliPlaceSkill)},
      {"ChCliRequestWeaponSet", AliasAddress(&ChCliRequestWeaponSet)},
      {"ChCliSendGadgetChoice", AliasAddress(&ChCliSendGadgetChoice)},
      {"ChCliSkillBarSet", AliasAddress(&ChCliSkillBarSet)},
      {"ChCliUseSkillSlot", AliasAddress(&ChCliUseSkillSlot)},
      {"ChCliGoToPoint", AliasAddress(&ChCliGoToPoint)},
      {"ChCliSetTurnRate", AliasAddress(&ChCliSetTurnRate)},
      {"ChCliRecentlySteered", AliasAddress(&ChCliRecentlySteered)},
      {"ChCliSkillTargetValid", AliasAddress(&ChCliSkillTargetValid)},
      {"ChCliSkillBarGetCharge", AliasAddress(&ChCliSkillBarGetCharge)},
      {"ChCliSkillBarGetRecharge", AliasAddress(&ChCliSkillBarGetRecharge)},
      {"ChCliSkillBarIsDisabled", AliasAddress(&ChCliSkillBarIsDisabled)},
      {"ChCliNextPlayerSkill", AliasAddress(&ChCliNextPlayerSkill)},
      {"ChCliNextTitleTrack", AliasAddress(&ChCliNextTitleTrack)},
      {"ChCliNextNotice", AliasAddress(&ChCliNextNotice)},
      {"ChCliNextCompassMarker", AliasAddress(&ChCliNextCompassMarker)},
      {"ChCliSendCompassDrawing", AliasAddress(&ChCliSendCompassDrawing)},
      {"ChCliSendPartyFlag", AliasAddress(&ChCliSendPartyFlag)},
      {"ChCliSendHeroFlag", AliasAddress(&ChCliSendHeroFlag)},
      {"ChCliSendVote", AliasAddress(&ChCliSendVote)},
      {"ChCliGetHeroLimit", AliasAddress(&ChCliGetHeroLimit)},
      {"ChCliSendAppearance", AliasAddress(&ChCliSendAppearance)},
      {"ConstHairStyleIndex", AliasAddress(&ConstHairStyleIndex)},
      {"ConstHairColorIndex", AliasAddress(&ConstHairColorIndex)},
      {"ConstSkinColorIndex", AliasAddress(&ConstSkinColorIndex)},
      {"SealedDeckBuild (switches)",
       AliasAddress(static_cast<void (*)(Array<uint32_t>*, uint32_t, uint32_t, const uint32_t*, uint32_t)>(
           &SealedDeckBuild))},
      {"AgGetPosition", AliasAddress(&AgGetPosition)},
      {"AgGetAgentType", AliasAddress(&AgGetAgentType)},
      {"AgGetAgentGroupCode", AliasAddress(&AgGetAgentGroupCode)},
      {"CiCliGetCameraView", AliasAddress(&CiCliGetCameraView)},
      {"ConstColorPack", AliasAddress(&ConstColorPack)},
      {"ConstColorUnpack", AliasAddress(&ConstColorUnpack)},
      {"ConstColorAdjustment", AliasAddress(&ConstColorAdjustment)},
      {"ConstColorEntryToRecord", AliasAddress(&ConstColorEntryToRecord)},
      {"ConstGetMusicTheme", AliasAddress(&ConstGetMusicTheme)},
      {"ConstGetAccountNameId", AliasAddress(&ConstGetAccountNameId)},
      {"ConstSealedDeckPoolHas", AliasAddress(&ConstSealedDeckPoolHas)},
      {"ConstSkillConflicts", AliasAddress(&ConstSkillConflicts)},
      {"ConstWeeklyEventA", AliasAddress(&ConstWeeklyEventA)},
      {"ConstWeeklyEventB", AliasAddress(&ConstWeeklyEventB)},
      {"ConstCostumePiece", AliasAddress(&ConstCostumePiece)},
      {"ConstHeadgearPiece", AliasAddress(&ConstHeadgearPiece)},
      {"ConstCompositeComponent", AliasAddress(&ConstCompositeComponent)},
      {"ConstCompositeTextureFormat", AliasAddress(&ConstCompositeTextureFormat)},
      {"ConstGetStoreRegion", AliasAddress(&ConstGetStoreRegion)},
      {"ConstGetStoreShop", AliasAddress(&ConstGetStoreShop)},
      {"ConstGuildServiceCost", AliasAddress(&ConstGuildServiceCost)},
      {"ConstGetMonthName", AliasAddress(&ConstGetMonthName)},
      {"ConstFormatDate", AliasAddress(&ConstFormatDate)},
      {"ConstWorldMapDetailTileName", AliasAddress(&ConstWorldMapDetailTileName)},
      {"ConstWorldMapBaseTileName", AliasAddress(&ConstWorldMapBaseTileName)},
      {"ConstWorldMapMidTileName", AliasAddress(&ConstWorldMapMidTileName)},
      {"ConstObserveEventText", AliasAddress(&ConstObserveEventText)},
      {"ConstObserveTypeText", AliasAddress(&ConstObserveTypeText)},
      {"ConstGetCapeShape", AliasAddress(&ConstGetCapeShape)},
      {"ConstGetCapeEmblem", AliasAddress(&ConstGetCapeEmblem)},
      {"ChCliGetAppearanceAdjust", AliasAddress(&ChCliGetAppearanceAdjust)},
      {"ChCliGetVisibilityWord", AliasAddress(&ChCliGetVisibilityWord)},
      {"ChCliGetHeldBundle", AliasAddress(&ChCliGetHeldBundle)},
      {"ChCliGetPlayerChar", AliasAddress(&ChCliGetPlayerChar)},
      {"ChCliGetPartyFlag", AliasAddress(&ChCliGetPartyFlag)},
      {"ChCliGetCarriedBundle", AliasAddress(&ChCliGetCarriedBundle)},
      {"ChCliGetCharRecord", AliasAddress(&ChCliGetCharRecord)},
      {"ChCliGetAgentRecord", AliasAddress(&ChCliGetAgentRecord)},
      {"ChCliFindAgentRecord", AliasAddress(&ChCliFindAgentRecord)},
      {"ChCliGetPlayerAllegiance", AliasAddress(&ChCliGetPlayerAllegiance)},
      {"ChCliNextAgentEntry", AliasAddress(&ChCliNextAgentEntry)},
      {"ChCliRequestQuestDetails", AliasAddress(&ChCliRequestQuestDetails)},
      {"ChCliSendSelectAgent", AliasAddress(&ChCliSendSelectAgent)},
      {"ChCliSendProfession", AliasAddress(&ChCliSendProfession)},
      {"ChCliSendEffectPing", AliasAddress(&ChCliSendEffectPing)},
      {"ChCliSendUpkeepPing", AliasAddress(&ChCliSendUpkeepPing)},
      {"ChCliSendMapTestRequest", AliasAddress(&ChCliSendMapTestRequest)},
      {"ChCliNextSkillOf", AliasAddress(&ChCliNextSkillOf)},
      {"ChCliSetAttributes", AliasAddress(&ChCliSetAttributes)},
      {"ChCliGetOwnNameOverride", AliasAddress(&ChCliGetOwnNameOverride)},
      {"ChCliNextEffect", AliasAddress(&ChCliNextEffect)},
      {"ChCliNextUpkeep", AliasAddress(&ChCliNextUpkeep)},
      {"ConstGetAttributeDescriptionId", AliasAddress(&ConstGetAttributeDescriptionId)},
      {"ConstGetDyeColor", AliasAddress(&ConstGetDyeColor)},
  };
  // The address of a function is never null, so the real check comes earlier: naming the function
  // needs a declaration, and taking its address needs a definition at link time. The loop uses the
  // table and labels each entry.
  for (const auto& n : names) EXPECT_NE(n.fn, nullptr) << n.name;
}

// The record forms find the record's agent among the players; a record that
// belongs to no player answers as an agent the server has not reported.
TEST_F(ChCliAliasTest, RecordFormsReadTheRecordsAgent) {
  // This call has to come before the direct index into ctx->players below, which relies on entry 3
  // being there. Player 4 is left without an agent for use as a stray record later.
  ChCliGetPlayerAgent(4);  // grows the table to hold player 4
  ctx->players[3].agentId = 77;
  // Agent 77 gets primary profession 6 and secondary 2, two different values, so a lookup that
  // returned the wrong one of the pair would fail.
  ProfessionSet(&ctx->agentTables, 77, 6, 2, 0);
  OnProfessionSecondaryBits(&ctx->agentTables, 77, 0x44);
  const ChCliCharRecord* own = ChCliGetAgentChar2(3);
  EXPECT_EQ(ChCliGetAgentChar(3), 77u);
  EXPECT_EQ(ChCliAgentSortedFindA(own), 6u);
  EXPECT_EQ(ChCliAgentSortedFindB(own), 2u);
  EXPECT_EQ(ChCliScoreQueryA(own), ChCliGetSecondaryBits(77));
  EXPECT_EQ(ChCliAgentSortedFindA(77u), 6u);
  const ChCliCharRecord stray;
  // Three ways to belong to no player: a record outside the table, a null pointer, and player 4's
  // record, which sits in the table but was given no agent. Each has to give the same answer as
  // agent 0.
  for (const ChCliCharRecord* r : {&stray, static_cast<const ChCliCharRecord*>(nullptr), ChCliGetAgentChar2(4)}) {
    EXPECT_EQ(ChCliAgentSortedFindA(r), ChCliGetPrimaryProfession(0));
    EXPECT_EQ(ChCliScoreQueryA(r), 0u);
  }
}

// The colour pair in the tables' order: index first, brightness second.
TEST_F(ChCliAliasTest, ColourPairFormsReachThePairLookups) {
  const uint32_t pair[2] = {3, 14};
  // The index takes the high four bits and the brightness the low four: 3 * 16 + 14 = 62, or 0x3E.
  // Unpacking reverses this, so 0xC5 gives 12 and 5.
  EXPECT_EQ(ConstColorPack(pair), 3u * 16 + 14);
  uint32_t back[2] = {};
  ConstColorUnpack(0xC5, back);
  EXPECT_EQ(back[0], 12u);
  EXPECT_EQ(back[1], 5u);
  float adjust[5];
  ConstColorAdjustment(pair, adjust);
  // The array form must hand over index and brightness in the same order as the two-argument
  // lookup. Exact float comparison is right here because both sides should come from the same
  // lookup, with no further arithmetic.
  const ConstColorRecord expected = ConstColorRecordOfPair(3, 14);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(adjust[i], expected.v[i]) << i;
  // A packed pair fills one byte, so 256 is the first value out of range, and it asserts instead
  // of being cut down to 0.
  EXPECT_XQ_ASSERT(ConstColorUnpack(256, back), "");
  EXPECT_EQ(ConstGetAccountNameId(5), ConstGetAccountKindTextId(5));
}

// The bytes are read as signed numbers. The hue is in hundredths of a turn, with 0.06283186 being
// 2 * pi / 100, and a negative hue wraps by adding 100: 0xFF is -1, which becomes 99, and 0x9C is
// -100, which becomes 0. Saturation and value become 1 + n / 100 without clamping, so 0x80 (-128)
// gives -0.28 and 0x7F (127) gives 2.27.
TEST_F(ChCliAliasTest, ColourBytesBecomeHueAngleAndFactors) {
  const struct {
    uint8_t hue, saturation, value;
    float angle, sat, val;
  } cases[] = {
      {0, 0, 0, 0.0f, 1.0f, 1.0f},
      {50, 100, 0x9C, 50 * 0.06283186f, 2.0f, 0.0f},  // 0x9C is -100
      {0xFF, 0x80, 0x7F, 99 * 0.06283186f, -0.28f, 2.27f},
      {0x9C, 1, 0xFF, 0.0f, 1.01f, 0.99f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hue) + "," + std::to_string(c.saturation) + "," + std::to_string(c.value));
    float out[3];
    ConstColorBytesToAdjust(c.hue, c.saturation, c.value, out);
    // The expected angles and factors are decimal approximations, so a small tolerance is allowed
    // where an exact comparison could fail on rounding.
    EXPECT_NEAR(out[0], c.angle, 1e-5);
    EXPECT_NEAR(out[1], c.sat, 1e-5);
    EXPECT_NEAR(out[2], c.val, 1e-5);
  }
}

// Below the table a price reads its first entry instead of wrapping to a huge index.
TEST_F(ChCliAliasTest, SkillPriceStaysInsideTheTable) {
  // The argument is signed, and INT32_MIN checks the lower clamp at its extreme. At the other end
  // 20 and 21 both cost 1000, so going one further there neither raises the price nor reads a
  // different entry.
  const struct {
    int32_t n;
    uint32_t price;
  } cases[] = {{-1, 50}, {INT32_MIN, 50}, {0, 50}, {6, 125}, {20, 1000}, {21, 1000}};
  for (const auto& c : cases) EXPECT_EQ(ChCliSkillPrice(c.n), c.price) << c.n;
}

// The own character's halt (agent value code 8) locks the player's movement.
TEST_F(ChCliAliasTest, MoveLockIsTheOwnCharactersHalt) {
  // With no own character there is nothing to be halted, and the answer is 0 instead of an assert.
  EXPECT_EQ(ChCliIsPlayerMoveLocked(), 0u);
  ChCliBase* own = MakeOwnObject(30, 1);
  ASSERT_NE(own, nullptr);
  // The flags are assigned outright, not added to, so the halt bit is known to be clear whatever
  // MakeOwnObject left there. The next check then shows that the own and camera bits alone do not
  // lock movement.
  own->viewFlags = CH_CLI_VIEW_OWN | CH_CLI_VIEW_CAMERA;
  EXPECT_EQ(ChCliIsPlayerMoveLocked(), 0u);
  own->viewFlags |= CH_CLI_VIEW_HALTED;
  EXPECT_EQ(ChCliIsPlayerMoveLocked(), 1u);
}

// A mercenary's hero id is 28 plus its slot, for slots 0 to 7, so the ids run from 28 to 35 and
// slot 8 asserts. The store region lines show that the second argument does not always count: 3
// leads to 5 with a first argument of 2, but to 1 with a first argument of 1.
TEST_F(ChCliAliasTest, MercenaryHeroIdsFollowTheReservedHeroes) {
  EXPECT_EQ(ConstMercenaryHeroId(0), 28u);
  EXPECT_EQ(ConstMercenaryHeroId(7), 35u);
  EXPECT_XQ_ASSERT(ConstMercenaryHeroId(8), "mercenary slot");
  EXPECT_EQ(ConstGetStoreRegion(2, 3), 5u);
  EXPECT_EQ(ConstGetStoreRegion(1, 3), 1u);
}

TEST_F(ChCliAliasTest, TrackedPositionIsTheActiveQuest) {
  // The quest starts at 9 so that the first call has to overwrite it. A result of 0 still writes
  // the outputs: quest 0, an unset point and CH_CLI_MAP_NONE, which means callers do not keep
  // stale values.
  uint32_t quest = 9, map = 0;
  AgPos point{};
  EXPECT_EQ(ChCliGetTrackedPosition(&quest, &point, &map), 0);
  EXPECT_EQ(quest, 0u);
  EXPECT_FALSE(AgPosIsSet(point));
  EXPECT_EQ(map, CH_CLI_MAP_NONE);
  // Field 2 is a float sent as its raw bits in decimal, so 2.5f travels as 1075838976
  // (0x40200000). Passing the text 2.5 would not describe the same field. Fields 1 and 4 come back
  // below as quest 5 and map 12.
  Send(73, {{1, "5"}, {2, std::to_string(std::bit_cast<uint32_t>(2.5f))}, {3, "1"}, {4, "12"}, {5, "0"},
            {6, "\"Name\""}, {7, "\"Desc\""}, {8, "\"Third\""}, {9, "77"}});
  ASSERT_EQ(ChCliGetTrackedPosition(&quest, &point, &map), 1);
  EXPECT_EQ(quest, 5u);
  EXPECT_EQ(point.x, 2.5f);
  EXPECT_EQ(map, 12u);
}

// The pet query answers agents only and counts in its cursor; the hero
// requests reach the messages the hero bar and windows rely on.
TEST_F(ChCliAliasObjTest, PetAndHeroNamesReachTheirTablesAndRequests) {
  // The pets are added with agent 40 before agent 12, yet the query gives 12 first, so the order
  // is by agent and not by insertion. The closing 0 marks the end and leaves the cursor at 2, the
  // number of pets returned.
  PetAdd(&ctx->pets, 40, 30, u"Wolf", 0, 0, 1);
  PetAdd(&ctx->pets, 12, 30, u"Hawk", 0, 0, 1);
  uint32_t cursor = 0;
  EXPECT_EQ(ChCliPetQuery(&cursor), 12u);
  EXPECT_EQ(ChCliPetQuery(&cursor), 40u);
  EXPECT_EQ(ChCliPetQuery(&cursor), 0u);
  EXPECT_EQ(cursor, 2u);

  const uint32_t values[5] = {};
  HeroDataAdd(&ctx->heroes, 29, 20, values, 1, nullptr);
  HeroActivate(&ctx->heroes, 29, 77, 5, 0);
  // The cursor is shared with the pet query and still holds 2, so it must go back to 0 or the hero
  // walk would start past its single entry.
  cursor = 0;
  const ChCliActiveHero* active = ChCliHeroLookup(&cursor);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->agentId, 77u);
  EXPECT_EQ(ChCliHeroLookup(&cursor), nullptr);
  EXPECT_EQ(ChCliHeroIsMarked(29), 1u);
  // The result is dropped on purpose: the call empties the record of sent messages, so that the
  // requests below are compared without anything the setup produced.
  SentOf(0);

  // Rows run in order and share state. Unlocking is a lock with target 0, and dismissing is
  // message 92 with slot 0, the same message that stores a mercenary. Dismiss stays last because
  // the look check after the loop reads its effect.
  const struct {
    const char* name;
    void (*call)();
    uint32_t id;
    std::vector<uint32_t> fields;
  } requests[] = {
      {"behaviour", [] { ChCliSetHeroBehaviour(77, 2); }, 23, {77, 2}},
      {"lock", [] { ChCliLockHeroTarget(77, 91); }, 24, {77, 91}},
      {"unlock", [] { ChCliLockHeroTarget(77, 0); }, 24, {77, 0}},
      {"drop", [] { ChCliHeroDropBundle(77); }, 25, {77}},
      {"store", [] { ChCliStoreMercenary(29, 3); }, 92, {29, 3}},
      {"dismiss", [] { ChCliDismissMercenary(29); }, 92, {29, 0}},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.name);
    r.call();
    // The comparison wants exactly one message with exactly these fields. Lock and unlock both use
    // id 24, so this also depends on SentOf handing back just what was sent since the previous
    // read.
    EXPECT_EQ(SentOf(r.id), (std::vector<std::vector<uint32_t>>{r.fields}));
  }
  // Dismissing took the look away again.
  EXPECT_EQ(ChCliFindHeroById(29)->lookComposite, 0u);
  // Behaviour 2 was accepted in the table above, and 3 is the first value past it to be refused.
  EXPECT_XQ_ASSERT(ChCliSetHeroBehaviour(77, 3), "");
}

// Pets are numbered after the party's heroes, so the count is the activated
// heroes; the limit is the pool the player may still add from.
TEST_F(ChCliAliasObjTest, HeroCountIsThePartysHeroesAndTheLimitThePool) {
  EXPECT_EQ(ChCliGetHeroCount(), 0u);
  EXPECT_EQ(ChCliGetHeroLimit(), 0u);
  const uint32_t values[5] = {};
  // Three heroes enter the pool but just one is activated, which gives the count and the limit
  // different values (1 and 3) and shows that they come from different tables.
  for (uint32_t hero : {4u, 9u, 29u}) HeroDataAdd(&ctx->heroes, hero, 20, values, 0, nullptr);
  HeroActivate(&ctx->heroes, 9, 77, 5, 0);
  EXPECT_EQ(ChCliGetHeroCount(), 1u);
  EXPECT_EQ(ChCliGetHeroLimit(), 3u);
  // Deactivation takes the agent id, 77, and not the hero id, 9. The hero leaves the party but
  // stays in the pool, so the count drops to 0 while the limit remains 3.
  HeroDeactivate(&ctx->heroes, 77);
  EXPECT_EQ(ChCliGetHeroCount(), 0u);
  EXPECT_EQ(ChCliGetHeroLimit(), 3u);
}

TEST_F(ChCliAliasObjTest, AppearanceGoesOutWhole) {
  SentOf(0);
  // The value has its top bit set and differs in each byte, so a narrowed, sign-changed or
  // byte-swapped send would not compare equal.
  ChCliSendAppearance(0x8765ABCDu);
  EXPECT_EQ(SentOf(91), (std::vector<std::vector<uint32_t>>{{0x8765ABCDu}}));
}

// Only the two hands answer; the other equipment slots are not this query's.
TEST_F(ChCliAliasObjTest, AgentSlotValueIsTheHandsItem) {
  ASSERT_NE(MakeOwnObject(30, 1), nullptr);
  // Slot 2 is filled with item 702 as well, so the 0 expected for it below comes from the query
  // refusing that slot and not from the slot being empty.
  for (uint32_t slot = 0; slot < 3; ++slot)
    Send(111, {{1, "30"}, {2, std::to_string(slot)}, {3, std::to_string(700 + slot)}});
  const struct {
    uint32_t slot, item;
  } cases[] = {{0, 700}, {1, 701}, {2, 0}, {7, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChCliGetAgentSlotValue(30, c.slot), c.item) << c.slot;
  // No character was made for agent 31, so even a valid hand slot answers 0.
  EXPECT_EQ(ChCliGetAgentSlotValue(31, 0), 0u);
}

// A short buffer gets what fits and learns how many samples there are.
TEST_F(ChCliAliasTest, ScoreSeriesCopiesOneWordOfEachSample) {
  // The nine words form three samples of three: {1,2,3}, {4,5,6} and {7,8,9}. The kind picks the
  // word within a sample, so kind 1 is the series 2, 5, 8; with room for two, 2 and 5 are copied
  // and the total is still 3.
  const uint32_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The third argument is a mask of teams, so bit 2 stands for team 2. Team 1 has no bit set, and
  // team 40 lies beyond a 32-bit mask; both report a total of 0 and copy nothing.
  ASSERT_TRUE(ScoreLoad(&ctx->score, 3, 1u << 2, values, 9));
  const struct {
    uint32_t team, kind, capacity, total;
    std::vector<uint32_t> copied;
  } cases[] = {
      {2, 0, 8, 3, {1, 4, 7}},
      {2, 2, 8, 3, {3, 6, 9}},
      {2, 1, 2, 3, {2, 5}},
      {2, 1, 0, 3, {}},
      {1, 0, 8, 0, {}},
      {40, 0, 8, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.team) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.capacity));
    // The buffer is filled with a marker that occurs nowhere in the data. Comparing all eight
    // words afterwards catches a write beyond the capacity or the series as well as a wrong value.
    std::vector<uint32_t> out(8, 0xEEEE);
    EXPECT_EQ(ChCliScoreGetSeries(c.team, c.kind, out.data(), c.capacity), c.total);
    std::vector<uint32_t> expected = c.copied;
    expected.resize(8, 0xEEEE);
    EXPECT_EQ(out, expected);
  }
  uint32_t word = 0;
  // A sample has words 0 to 2, so kind 3 asserts, in contrast to an unknown team, which simply has
  // no series.
  EXPECT_XQ_ASSERT(ChCliScoreGetSeries(2, 3, &word, 1), "");
}

// A hero's skill use or stop goes out only inside a type-1 instance.
TEST_F(ChCliAliasObjTest, HeroSkillRequestsWaitForTheirInstanceType) {
  using Sent = std::vector<std::vector<uint32_t>>;
  for (uint32_t type : {0u, 1u, 2u}) {
    SCOPED_TRACE(type);
    MsCliGetContext()->instanceType = type;
    ChCliSendMsg32(77, 310, 1, 90);
    // Each request is read back before the next one is sent, so one read covers one request and
    // nothing is carried into the next instance type.
    const Sent use = SentOf(32);
    ChCliSendMsg33(77, 310, 1);
    const Sent stop = SentOf(33);
    const Sent useWanted = type == 1 ? Sent{{77, 310, 1, 90}} : Sent{};
    const Sent stopWanted = type == 1 ? Sent{{77, 310, 1}} : Sent{};
    EXPECT_EQ(use, useWanted);
    EXPECT_EQ(stop, stopWanted);
  }
  // The type lives in the context returned by MsCliGetContext, not in a local, so without this
  // line the loop would leave it at 2.
  MsCliGetContext()->instanceType = 0;
}

TEST_F(ChCliAliasObjTest, CameraCloseSetsTheOwnFacingFlag) {
  ChCliSetPlayerCameraClose(1);  // no own character yet: nothing to change
  ChCliBase* own = MakeOwnObject(kChCliKitOwn, 1);
  ASSERT_NE(own, nullptr);
  // The flag is cleared by hand first, since a new own character may already carry it and the
  // check after the call would then prove nothing.
  own->viewFlags &= ~CH_CLI_VIEW_CAMERA;
  ChCliSetPlayerCameraClose(1);
  EXPECT_TRUE(own->viewFlags & CH_CLI_VIEW_CAMERA);
  ChCliSetPlayerCameraClose(0);
  EXPECT_FALSE(own->viewFlags & CH_CLI_VIEW_CAMERA);
}

// A choice's stored value is the one the flat list places at that variant's
// index, so the flat position found again from it is where it was read.
TEST_F(ChCliAliasTest, AppearanceChoicesRoundTripThroughTheFlatList) {
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    for (uint32_t sex = 0; sex < 2; ++sex) {
      SCOPED_TRACE(std::to_string(profession) + "/" + std::to_string(sex));
      EXPECT_EQ(ConstGetHairStyleCount(profession, sex),
                ConstAppearanceFlatTotal(CONST_FEATURE_HAIR_STYLE, profession, sex));
      uint32_t seen = 0;
      // Variants are walked in order and the loop ends once the choices seen reach the style
      // count, so later variants are not queried needlessly.
      for (uint32_t v = 0; v < 3 && seen < ConstGetHairStyleCount(profession, sex); ++v) {
        const uint32_t offset = ConstAppearanceVariantOffset(CONST_FEATURE_HAIR_STYLE, profession, sex, v);
        for (uint32_t i = 0; i < ConstGetAppearanceCount(CONST_FEATURE_HAIR_STYLE, v, profession, sex); ++i, ++seen) {
          const uint32_t value = ConstGetHairStyleChoice(i, v, profession, sex);
          // The choice is turned back into a flat position, which must be the variant's offset
          // plus the choice's index: with an offset of 8, choice 2 has to be found at 10.
          EXPECT_EQ(ConstAppearanceFlatOf(CONST_FEATURE_HAIR_STYLE, profession, sex, v, value), offset + i);
        }
      }
    }
    // The skin colour choice takes no sex, so the flat list is read with sex 0. Block 0, choice 0
    // must be the value at flat position 0.
    EXPECT_EQ(ConstGetSkinColorChoice(0, 0, profession), ConstAppearanceIndexOfFlat(CONST_FEATURE_SKIN_COLOR, profession, 0, 0));
  }
  EXPECT_EQ(ConstStringTable(), ConstGetStringSource());
}

// A field's number is its flat position: the block is the variant it falls
// in and the number within it the choice there, so the position comes back
// from the pair; positions past the list read as the first.
TEST_F(ChCliAliasTest, AppearanceNumbersSplitIntoBlockAndChoice) {
  using Split = void (*)(uint32_t number, uint32_t profession, uint32_t sex, uint32_t* within, uint32_t* block);
  const struct {
    const char* name;
    uint32_t feature;
    Split split;
  } features[] = {
      {"hair style", CONST_FEATURE_HAIR_STYLE, &ConstHairStyleIndex},
      {"hair colour", CONST_FEATURE_HAIR_COLOR,
       [](uint32_t n, uint32_t p, uint32_t, uint32_t* w, uint32_t* b) { ConstHairColorIndex(n, p, w, b); }},
      {"skin colour", CONST_FEATURE_SKIN_COLOR,
       [](uint32_t n, uint32_t p, uint32_t, uint32_t* w, uint32_t* b) { ConstSkinColorIndex(n, p, w, b); }},
  };
  bool sawOtherBlock = false;
  for (const auto& f : features) {
    for (uint32_t profession = 1; profession <= 10; ++profession) {
      // Hair style is the one feature here whose split uses the sex, so it alternates with the
      // profession to cover both: odd professions use 1, even ones 0.
      const uint32_t sex = f.feature == CONST_FEATURE_HAIR_STYLE ? profession % 2 : 0;
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(profession));
      const uint32_t total = ConstAppearanceFlatTotal(f.feature, profession, sex);
      uint32_t first = 99, firstBlock = 99;
      // The split of number 0 is kept as the reference for out-of-range numbers. The outputs start
      // at 99 so that a split which wrote nothing would show up.
      f.split(0, profession, sex, &first, &firstBlock);
      for (uint32_t number = 0; number < total; ++number) {
        uint32_t within = 99, block = 99;
        f.split(number, profession, sex, &within, &block);
        // The argument order differs between the two directions: the split writes the choice first
        // and the block second, while the flat lookup takes the block before the choice.
        EXPECT_EQ(ConstAppearanceFlatOf(f.feature, profession, sex, block, within), number);
        sawOtherBlock |= block != 0;
      }
      // The value total is the first number past the list. The fixed 32 belongs here just as long
      // as no list has more than 32 entries; a longer list would make it a valid number and this
      // check would fail.
      for (uint32_t past : {total, 32u, 0xFFFFFFFFu}) {
        uint32_t within = 99, block = 99;
        f.split(past, profession, sex, &within, &block);
        EXPECT_EQ(within, first) << past;
        EXPECT_EQ(block, firstBlock) << past;
      }
    }
  }
  // The round trip would also pass if each number landed in block 0, so at least one must fall in
  // another block for the split to be tested at all.
  EXPECT_TRUE(sawOtherBlock);
}

// The skill panel's pool is the whole deck of every profession whatever its
// switches say, and seed 0 deals nothing.
TEST_F(ChCliAliasTest, SealedDeckWithSwitchesDealsTheWholeDeck) {
  const uint32_t switches[][5] = {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 1}};
  Array<uint32_t> whole;
  SealedDeckBuild(&whole, 4242, 20, 11, false);
  // A minimum size stops the comparisons below from passing on two empty or nearly empty decks.
  ASSERT_GT(whole.Count(), 200u);
  for (const auto& sw : switches) {
    Array<uint32_t> pool;
    // The two overloads place the numbers differently: 11 comes last here, after the switches, but
    // before the bool in the plain form. The pointer argument selects this overload.
    SealedDeckBuild(&pool, 4242, 20, sw, 11);
    // The sizes must agree before the loop indexes both arrays with one counter, so a mismatch
    // ends the test here.
    ASSERT_EQ(pool.Count(), whole.Count());
    for (uint32_t i = 0; i < pool.Count(); ++i) EXPECT_EQ(pool[i], whole[i]) << i;
    Array<uint32_t> none;
    SealedDeckBuild(&none, 0, 20, sw, 11);
    EXPECT_EQ(none.Count(), 0u);
  }
}

// A stored split reads as the duration it came from; the unit is its first word.
TEST_F(ChCliAliasTest, SplitDurationFormatsLikeTheSeconds) {
  // The samples fall in different units: 45 seconds, two hours and three days (259200 seconds).
  for (uint32_t seconds : {45u, 7200u, 3u * 86400u}) {
    uint32_t split[2] = {};
    TimeSplitDuration(seconds, &split[0], &split[1]);
    // The first text is copied into a string before the second formatter runs, so the comparison
    // is by content and does not depend on how long the returned storage stays valid.
    const std::basic_string<wchar> wanted = ConstFormatDuration(seconds);
    EXPECT_EQ(std::basic_string<wchar>(ConstFormatTimeAlias(split)), wanted) << seconds;
  }
  // The unit is checked against the known range, and one past years asserts instead of producing a
  // text.
  const uint32_t beyond[2] = {TIME_UNIT_YEARS + 1, 1};
  EXPECT_XQ_ASSERT(ConstFormatTimeAlias(beyond), "");
}

// The tournament's state and its two numbers come from words 10, 9 and 11.
TEST_F(ChCliAliasTest, TournamentProgressReadsStateAndNumbers) {
  for (uint32_t state : {0u, 4u, 9u}) {
    uint32_t tournament[12] = {};
    // The two numbers differ, 3 in word 9 and 8 in word 11, and the other words apart from the
    // state are zero, so reading a neighbouring word would hand the formatter a different number.
    tournament[9] = 3;
    tournament[10] = state;
    tournament[11] = 8;
    // The record's order is state, then word 9, then word 11, which is not the order of the words
    // in the tournament array.
    const ConstAccountType same{state, 3, 8};
    const std::basic_string<wchar> wanted = ConstGetAccountTypeTextId(&same);
    EXPECT_EQ(std::basic_string<wchar>(ConstGetTournamentProgressText(tournament)), wanted) << state;
  }
}

}  // namespace

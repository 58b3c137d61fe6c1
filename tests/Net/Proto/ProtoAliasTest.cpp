// The other names that the game modules use for the protocol blocks'
// functions: each must exist with the caller's signature and reach the
// function it stands for.
#include "CharProto.h"
#include "CharProtoFake.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Proto/AcctTemplateApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/ItemNameApi.h"
#include "Net/Proto/ItemTimerApi.h"
#include "Net/Proto/MsnScoreApi.h"
#include "Net/Proto/MsnTeamApi.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace gamemsg;

// Every name with the signature its callers use: a missing or changed one
// stops the build here.
TEST(ProtoAliases, EveryNameHasItsCallersSignature) {
  // A function converts only to a pointer of its exact type, so each declaration here is itself
  // the check. Names that share a signature sit in one array, and adding another name of that kind
  // means adding one element.
  int (*const skill[])(BitReader*, TemplateSkill*, TemplateEquip*) = {AcctTemplateReadAny};
  bool (*const secondaryValid)(const TemplateSkill*) = AcctTemplateSecondaryValid;
  bool (*const fixSecondary)(TemplateSkill*) = AcctTemplateFixSecondary;
  // A type has no address to compare, so naming it in a pointer declaration is enough to show that
  // it exists. The static_assert at the end of this test then proves that it is the codec's type.
  [[maybe_unused]] SkillTemplate* skillRecord = nullptr;
  [[maybe_unused]] EquipTemplate* equipRecord = nullptr;
  [[maybe_unused]] EquipTemplateEntry* equipEntry = nullptr;

  // With every parameter a uint32_t, the compiler cannot notice two that changed places. The order
  // of the arguments is checked by SendersUnderTheCallersNames, from the bytes sent.
  int (*const three[])(uint32_t, uint32_t, uint32_t) = {CharSendSkillStop, CharSendAttribLower, CharSendAttribRaise};
  int (*const four[])(uint32_t, uint32_t, uint32_t, uint32_t) = {CharSendSkillUse, CharSendSkillBarSlot,
                                                                  CharSendSkillBarMove};
  int (*const attribSet)(uint32_t, uint32_t, const uint32_t*, const uint32_t*) = CharSendAttribSet;
  int (*const turn)(float, float) = CharSendTurn;
  int (*const barLoad)(uint32_t, uint32_t, const uint32_t*) = CharSendSkillBarLoad;
  int (*const barSwap)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = CharSendSkillBarSwap;

  void (*const poolSet)(CharPool*, uint32_t, float) = CharPoolSet;
  float (*const poolSetFrom)(CharPool*, uint32_t, float, float, bool) = CharPoolSetFrom;
  void (*const reschedule)(AgTimerLink*, uint32_t, uint32_t, const uint32_t*) = ChTimerReschedule;

  // The three HText pointers at the end differ only by position, so this line fixes their number
  // and type but not which text goes where.
  void (*const getTexts)(ItemNameComposer*, HText, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                         uint32_t, uint32_t, const uint32_t*, HText*, HText*, HText*) = ItemNameGetTexts;
  HText (*const formatGold)(uint32_t, bool) = ItemNameFormatGold;
  void (*const timerRemove)(ItemTimer*, uint32_t) = ItemTimerRemove;
  uint32_t (*const byType[])(uint32_t) = {ItemTypeSlotKind, ItemTypeClassMask};
  uint32_t (*const upgradeFits)(uint32_t, uint32_t, uint32_t, bool) = ItemUpgradeFits;
  uint32_t (*const upgradeSlotFits)(uint32_t, uint32_t) = ItemUpgradeSlotFits;
  uint32_t (*const serverTime)() = AgGetServerTime;
  void (*const scheduleServer)(AgTimerLink*, uint32_t) = AgScheduleServer;

  int (*const setPlayer)(MsnTeam*, uint32_t, uint32_t, uint32_t, const wchar*) = MsnTeamSetPlayer;
  int (*const setGuild)(MsnTeam*, uint32_t, uint32_t, uint32_t, const uint32_t*, const wchar*, const wchar*) =
      MsnTeamSetGuild;
  int (*const restricted)(int32_t, uint32_t, uint32_t, uint32_t) = MsnIsRestricted;
  void (*const scoreAdd)(MsnClockTable*, uint32_t, const MsnClockRecord&) = MsnScoreAdd;
  void (*const scoreRemove)(MsnClockTable*, uint32_t) = MsnScoreRemove;
  void (*const scoreResume)(MsnClockTable*, uint32_t, uint32_t*) = MsnScoreResume;
  void (*const scorePause)(MsnClockTable*, uint32_t, uint32_t) = MsnScorePause;
  uint32_t (*const scoreTime)(const MsnClockTable*, uint32_t) = MsnScoreTime;
  // Two names each for packing and unpacking; OneSummaryCodecUnderEveryName runs them against each
  // other.
  void (*const pack[])(const MsnSummary&, Array<uint8_t>*) = {MsnMatchPack, MsCliEncodeSummary};
  int (*const unpack[])(uint32_t, const void*, MsnSummary*, uint32_t*) = {MsnMatchUnpack, MsCliDecodeSummary};

  // Taking these addresses also calls for a definition of each function, so a name that is
  // declared but defined nowhere fails at link time. Function pointers need the cast because they
  // do not convert to const void* by themselves; the arrays decay to ordinary object pointers and
  // go in without one. A new pointer above belongs in this list too, or it stays unused.
  const void* const all[] = {skill,       reinterpret_cast<const void*>(secondaryValid),
                             reinterpret_cast<const void*>(fixSecondary), three, four,
                             reinterpret_cast<const void*>(attribSet), reinterpret_cast<const void*>(turn),
                             reinterpret_cast<const void*>(barLoad), reinterpret_cast<const void*>(barSwap),
                             reinterpret_cast<const void*>(poolSet), reinterpret_cast<const void*>(poolSetFrom),
                             reinterpret_cast<const void*>(reschedule), reinterpret_cast<const void*>(getTexts),
                             reinterpret_cast<const void*>(formatGold), reinterpret_cast<const void*>(timerRemove),
                             byType, reinterpret_cast<const void*>(upgradeFits),
                             reinterpret_cast<const void*>(upgradeSlotFits),
                             reinterpret_cast<const void*>(serverTime),
                             reinterpret_cast<const void*>(scheduleServer), reinterpret_cast<const void*>(setPlayer),
                             reinterpret_cast<const void*>(setGuild), reinterpret_cast<const void*>(restricted),
                             reinterpret_cast<const void*>(scoreAdd), reinterpret_cast<const void*>(scoreRemove),
                             reinterpret_cast<const void*>(scoreResume), reinterpret_cast<const void*>(scorePause),
                             reinterpret_cast<const void*>(scoreTime), pack, unpack};
  for (const void* p : all) EXPECT_NE(p, nullptr);
  // The template record types are the codec's own.
  static_assert(std::is_same_v<SkillTemplate, TemplateSkill> && std::is_same_v<EquipTemplate, TemplateEquip> &&
                std::is_same_v<EquipTemplateEntry, TemplateEquipEntry>);
}

// ---- The character senders: each name sends its message with the
// arguments in the caller's order ---------------------------------------------------------

const RowTable kChar = {g_CharRows, g_CharRowCount};

// The same rig as for other message blocks, bound to the character client and to the rows in
// kChar.
class CharAliasTest : public ClientMsgTest<CharClient, CharClientRecorder, CharClientGet, CharClientSet> {
 protected:
  CharAliasTest() : ClientMsgTest(kChar) {}
};

TEST_F(CharAliasTest, SendersUnderTheCallersNames) {
  // Lists that count up from their first value.
  auto from = [](uint32_t first, uint32_t n) {
    // The parentheses make n elements, which iota then overwrites: from(100, 20) gives 100 to 119.
    Words w(n);
    std::iota(w.begin(), w.end(), first);
    return w;
  };
  // Static, so the lambdas below can read them without a capture. Each list is longer than its
  // sender's limit, 20 against 16 and 9 against 8, and the two attribute lists start at different
  // numbers so that a swap would show.
  static const Words attributes = from(100, 20), ranks = from(200, 20), skills = from(1, 9);
  // Arguments within a call differ, so one sent in the wrong place changes the record. The turn
  // values 1.5 and -0.25 are exact in binary, so their bits, 0x3FC00000 and 0xBE800000, can be
  // compared without rounding.
  const std::vector<OutCase> cases = {
      {"skill use", [] { return CharSendSkillUse(1, 2, 3, 4); }, Rec(32).W(1).W(2).W(3).W(4).b},
      {"skill stop", [] { return CharSendSkillStop(1, 2, 3); }, Rec(33).W(1).W(2).W(3).b},
      {"attribute lower", [] { return CharSendAttribLower(5, 6, 7); }, Rec(14).W(5).W(6).W(7).b},
      {"attribute raise", [] { return CharSendAttribRaise(5, 6, 7); }, Rec(15).W(5).W(6).W(7).b},
      // The sender keeps 16 of each list, whatever the count says.
      {"attribute set of 20 sends 16",
       [] { return CharSendAttribSet(9, 20, attributes.data(), ranks.data()); },
       Rec(16).W(9).L(from(100, 16), 16).L(from(200, 16), 16).b},
      {"turn sends the floats' bits", [] { return CharSendTurn(1.5f, -0.25f); }, Rec(70).F(1.5f).F(-0.25f).b},
      {"bar slot", [] { return CharSendSkillBarSlot(1, 2, 3, 4); }, Rec(98).W(1).W(2).W(3).W(4).b},
      {"bar load of 9 sends 8", [] { return CharSendSkillBarLoad(4, 9, skills.data()); },
       Rec(99).W(4).L(from(1, 8), 8).b},
      {"bar swap", [] { return CharSendSkillBarSwap(1, 2, 3, 4, 5); }, Rec(100).W(1).W(2).W(3).W(4).W(5).b},
      {"bar move", [] { return CharSendSkillBarMove(1, 2, 3, 4); }, Rec(101).W(1).W(2).W(3).W(4).b},
  };
  RunOutCases(cases);
}

// ---- The rest reach their functions --------------------------------------------------------

TEST(ProtoAliases, ItemTypeNamesAnswerAsTheTypeTable) {
  // Runs two past the last type, to ItemTypeCount + 1, so the names must also agree with the table
  // on types that do not exist.
  for (uint32_t type = 0; type <= ItemTypeCount + 1; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(ItemTypeSlotKind(type), ItemTypeKind(type));
    EXPECT_EQ(ItemTypeClassMask(type), ItemTypeSlotMask(type));
    // The expected value comes from the table's own function and not from a constant, so a change
    // to the item rules needs no change here.
    for (uint32_t code = 0; code < 12; ++code) EXPECT_EQ(ItemUpgradeSlotFits(code, type), ItemTypeTestSlot(code, type));
    for (uint32_t flags : {0u, 1u, 0x10u, 0x200000u})
      EXPECT_EQ(ItemUpgradeFits(flags, type, flags, true), ItemTypeCanEquip(flags, type, flags, true));
  }
  // The loop only shows that two names agree. These two lines fix the answer itself for the first
  // type past the end.
  EXPECT_EQ(ItemTypeSlotKind(ItemTypeCount), ItemKindNone);
  EXPECT_EQ(ItemTypeClassMask(ItemTypeCount), 0u);
}

// Restricted: kind 4, territory -2, or instance type 1 with flag 0x40000 or kind 6.
TEST(ProtoAliases, MapRestrictionByInstanceType) {
  struct Case {
    int32_t territory;
    uint32_t instanceType, kind, flags;
    int want;
  };
  // Each row that gives 1 meets one condition alone. The rows that give 0 are near misses: {0, 2,
  // 6, 0x40000} has both the kind and the flag but instance type 2, and {0, 1, 0, 0x20000} has the
  // right instance type with a neighbouring flag bit.
  const Case cases[] = {
      {0, 0, 4, 0, 1},       {-2, 0, 0, 0, 1}, {0, 1, 0, 0x40000, 1}, {0, 1, 6, 0, 1},
      {0, 2, 6, 0x40000, 0}, {0, 1, 5, 0, 0},  {3, 0, 0, 0, 0},       {0, 1, 0, 0x20000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsnIsRestricted(c.territory, c.instanceType, c.kind, c.flags), c.want)
        << c.territory << " " << c.instanceType << " " << c.kind << " " << c.flags;
  }
}

TEST(ProtoAliases, OneSummaryCodecUnderEveryName) {
  // Zeroed first, then only the third entry of each list is filled. It is the last one that n = 3
  // covers, so a codec that stops an entry early loses it.
  MsnSummary in{};
  in.n = 3;
  in.entryA[2] = 77;
  in.entryB[2] = 88;
  in.entryC[2] = 9;
  // Each packing name is read back by each unpacking name, four pairs in all.
  for (auto pack : {MsnMatchPack, MsCliEncodeSummary}) {
    Array<uint8_t> bytes;
    pack(in, &bytes);
    // 37 bytes are fixed and each entry adds 5, so three entries make 37 + 15 = 52.
    ASSERT_EQ(bytes.Count(), 37u + 5 * 3);
    for (auto unpack : {MsnMatchUnpack, MsCliDecodeSummary}) {
      MsnSummary out;
      // Starts at 1, so the 0 expected below has to be written by the call.
      uint32_t converted = 1;
      ASSERT_EQ(unpack(bytes.Count(), bytes.Data(), &out, &converted), 1);
      EXPECT_EQ(converted, 0u);
      EXPECT_EQ(out.n, 3u);
      EXPECT_EQ(out.entryA[2], 77u);
      EXPECT_EQ(out.entryB[2], 88u);
      EXPECT_EQ(out.entryC[2], 9u);
      // One byte less than the fixed part, so not even a summary without entries would fit, and
      // the call returns 0.
      EXPECT_EQ(unpack(36, bytes.Data(), &out, &converted), 0);
    }
  }
}

TEST(ProtoAliases, ScoreNamesRunTheMissionClocks) {
  // Made before the table, so that the time is already under the test's control when the record is
  // added at 1000.
  FakeClock clock{1000};
  MsnClockTable table;
  MsnClockTableInit(&table);
  const MsnClockRecord record = {MSN_CLOCK_TIMED, 10000, u"t", 5, u"second", {6, 7, 8}};
  MsnScoreAdd(&table, 2, record);
  clock.Advance(4000);
  // The record was given 10000 ms and 4000 have passed, which leaves 6000.
  EXPECT_EQ(MsnScoreTime(&table, 2), 6000u);
  // 5000 is half of the 10000, so the time left and the time elapsed are the same number in the
  // checks that follow.
  MsnScorePause(&table, 2, 5000);
  // A clock still running would lose these 3000 ms; a paused one must not move.
  clock.Advance(3000);
  EXPECT_EQ(MsnScoreTime(&table, 2), 5000u);  // paused at 5 s of 10
  uint32_t elapsed = 0;
  // Resuming also reports the time already used, 5000 of 10000, through its last argument.
  MsnScoreResume(&table, 2, &elapsed);
  EXPECT_EQ(elapsed, 5000u);
  MsnScoreRemove(&table, 2);
  EXPECT_EQ(MsnClockGet(&table, 2), nullptr);
  // There is no fixture here, so the table's Init at the top needs this matching Destroy.
  MsnClockTableDestroy(&table);
}

TEST(ProtoAliases, TeamNamesFillThePlayerAndGuildRecords) {
  MsnTeam team;
  MsnTeamInit(&team);
  ASSERT_EQ(MsnTeamAdd(&team, 1, 50, 1, 0, 0, u"Ada"), 1);  // flag 1: a player record only
  // The player name writes the same record as MsnTeamSetDataA: the 3 is read back below as
  // dataA->v1.
  EXPECT_EQ(MsnTeamSetPlayer(&team, 1, 3, 4, u"Ada"), 1);
  const uint32_t values[MSN_TEAM_VALUES_B] = {};
  // The entry was added without flag bit 1, so the guild record is refused with 0, and dataB stays
  // null as checked below.
  EXPECT_EQ(MsnTeamSetGuild(&team, 1, 3, 4, values, u"Guild", u"TAG"), 0);
  ASSERT_NE(MsnTeamAt(&team, 1)->dataA, nullptr);
  EXPECT_EQ(MsnTeamAt(&team, 1)->dataA->v1, 3u);
  EXPECT_EQ(MsnTeamAt(&team, 1)->dataB, nullptr);
  MsnTeamDestroy(&team);
}

TEST(ProtoAliases, PoolAndTemplateNames) {
  CharPool pool;
  CharPoolInit(&pool);
  // The maximum has to be set first, since the cap below depends on it.
  CharPoolSetMax(&pool, 0, 100, false);
  CharPoolSet(&pool, 10, 250.0f);  // capped at the maximum
  EXPECT_EQ(pool.value, 100.0f);
  EXPECT_EQ(pool.time, 10u);
  // Counts from the 40 passed in and not from the 100 stored before: 40 + 5 = 45, which is below
  // the maximum, so the cap plays no part.
  EXPECT_EQ(CharPoolSetFrom(&pool, 20, 40.0f, 5.0f, true), 45.0f);

  // Nothing to read is neither kind of code.
  BitReader reader;
  // An array without bytes gives the reader nothing to decode, so the result must name neither a
  // skill nor an equipment template.
  const BitByteArray none;
  BitReaderInitArray(&reader, none);
  TemplateSkill skill{};
  TemplateEquip equip{};
  EXPECT_EQ(AcctTemplateReadAny(&reader, &skill, &equip), TEMPLATE_DECODED_NONE);
  // A secondary profession that nothing uses is dropped.
  skill.primary = 1;
  // The rest of skill is still zero from its initialiser, so no attribute or skill in it belongs
  // to profession 2.
  skill.secondary = 2;
  // Asked before the fix, while the secondary is still 2. The fix then returns false as well and
  // sets the secondary to 0.
  EXPECT_FALSE(AcctTemplateSecondaryValid(&skill));
  EXPECT_FALSE(AcctTemplateFixSecondary(&skill));
  EXPECT_EQ(skill.secondary, 0u);
}

}  // namespace

// The mission client through the world-state kit: the server's mission
// messages go through the real packer and parser into the client in slot 17.
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Connection/GcAccountInternal.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/MsCliRoster.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A null pointer becomes an empty string, since building a std::u16string from null is undefined.
// The copy also makes EXPECT_EQ compare the text rather than two addresses.
std::u16string Words(const wchar* s) { return s ? std::u16string(s) : std::u16string(); }

// The account's home and current territory and its (unadjusted) masks.
void SetAccount(int32_t home, int32_t current, uint64_t content, uint64_t feature) {
  // Value-initialised, so the fields not set below are zero and nothing is left over from an
  // earlier login.
  GcLoginRecord rec{};
  rec.territory = home;
  rec.contentMask = content;
  rec.featureMask = feature;
  GcAccountLoginSucceeded(rec, 0, nullptr);
  GcSetCurrentTerritory(current);
}

// The fixture for the whole suite. Tests write fields of the client straight through ctx to set up
// a state, then read it back through the MsCli accessors, or send server messages and look at the
// fields, the events and the log.
class MsCliTest : public MsCliRosterOn<WsKit> {
 protected:
  void SetUp() override {
    // A context gets a mission client only when the client is started at the time the context is
    // made, so this comes before the kit's set-up. With the two swapped, ctx could come out null
    // and the assertion below would stop the test.
    MsCliStartup();
    WsKit::SetUp();
    ctx = MsCliGetContext();
    ASSERT_NE(ctx, nullptr) << "the mission client's factory made no client for the context";
  }
  void TearDown() override {
    WsKit::TearDown();
    // The account is set through free functions and not through ctx, so it is put back to zero
    // here and a test's territory or masks do not leak into the next one.
    SetAccount(0, 0, 0, 0);
    MsCliStartup();  // a test may have shut the client down
  }

  // A roster readable by the windows.
  void InInstance() { ctx->instanceType = 1; }

  // Borrowed from the current context and fetched anew for each test; the fixture does not free
  // it. It is null until SetUp has run.
  MsCliContext* ctx = nullptr;
};

// The first half checks a fresh client; the second fills its fields, resets, and checks which
// return to the fresh values and which stay.
TEST_F(MsCliTest, FreshContextAndWhatResetKeeps) {
  EXPECT_EQ(MsCliGetMapId(), 877u);
  EXPECT_EQ(MsCliGetLastMapId(), 877u);
  EXPECT_EQ(MsCliGetInstanceType(), 2u);
  EXPECT_EQ(MsCliGetDistrict(), -1);
  EXPECT_EQ(MsCliGetLanguage(), 18);
  EXPECT_EQ(MsCliGetPlayerNumber(), 0u);
  EXPECT_EQ(MsCliGetMapKind(), 0u) << "no map, no record";
  EXPECT_EQ(MsCliIsMapType5(), 0);
  // The masks start with all bits set, not at zero. Zero is a real result, for an account with no
  // bit that counts, so the two states can be told apart.
  for (uint32_t w : {ctx->maskW1, ctx->maskW2, ctx->maskW3, ctx->maskW4}) EXPECT_EQ(w, 0xFFFFFFFFu);

  // Each value differs from the one a fresh client or a reset gives, so a field that the reset
  // wrongly skipped or wrongly cleared would show. Instance type 1 is also needed for the roster
  // count read further down.
  ctx->mapId = 12, ctx->lastMapId = 11, ctx->instanceType = 1, ctx->lastInstanceType = 0;
  ctx->district = 3, ctx->language = 2, ctx->eventCount = 9;
  ctx->connFlags = 0x221, ctx->instanceFlags = 0x1F, ctx->instanceValue = 5, ctx->clockOffset = 77;
  ctx->maskW1 = 1, ctx->maskW2 = 2, ctx->maskW3 = 3, ctx->maskW4 = 4;
  MsCliSetCharacterName(u"Somebody");
  MsCliSetTitle(u"A title");
  const uint8_t identity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  MsCliSetIdentity(identity);
  SendMember(0, 40, 0, 0, 0, "Member");
  ASSERT_EQ(MsCliGetAgentCount(), 1u);

  MsCliReset();
  EXPECT_EQ(MsCliGetMapId(), 877u);
  EXPECT_EQ(MsCliGetInstanceType(), 2u);
  EXPECT_EQ(MsCliGetDistrict(), -1);
  EXPECT_EQ(MsCliGetLanguage(), 18);
  // The OR is zero only when each of the three fields is zero.
  EXPECT_EQ(ctx->connFlags | ctx->instanceFlags | ctx->instanceValue, 0u);
  EXPECT_EQ(ctx->clockOffset, 0);
  EXPECT_EQ(Words(MsCliGetCharacterName()), u"");
  // The reset has put the instance type back to 2, so the roster is asked through MsCliHasAgent,
  // which does not depend on the type, and not through the count.
  EXPECT_EQ(MsCliHasAgent(40), 0) << "the roster is emptied";
  // Kept.
  EXPECT_EQ(MsCliGetLastMapId(), 11u);
  EXPECT_EQ(ctx->lastInstanceType, 0u);
  EXPECT_EQ(ctx->eventCount, 9);
  // Mask A is word 1 OR word 3, here 1 | 3 = 3, and mask B is word 4 as it stands, here 4. Both
  // still come from the values written before the reset.
  EXPECT_EQ(MsCliGetDerivedMaskA(), 3u);
  EXPECT_EQ(MsCliGetDerivedMaskB(), 4u);
  EXPECT_EQ(Words(MsCliGetTitle()), u"A title");
  EXPECT_EQ(memcmp(MsCliGetIdentity(), identity, 16), 0);
}

// Too long a text is cut, not refused: of 26 letters the name keeps the first 19, A to S, and of
// 80 characters the title keeps 63. A null title clears the one held before.
TEST_F(MsCliTest, SettersCutAndTerminate) {
  MsCliSetCharacterName(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(Words(MsCliGetCharacterName()), u"ABCDEFGHIJKLMNOPQRS");
  std::u16string longTitle(80, u'x');
  MsCliSetTitle(longTitle.c_str());
  EXPECT_EQ(Words(MsCliGetTitle()), std::u16string(63, u'x'));
  MsCliSetTitle(nullptr);
  EXPECT_EQ(Words(MsCliGetTitle()), u"");
}

// Row n of the rules contributes bit 0 together with bit n, so row 1 gives 0x3, row 2 gives 0x5
// and row 5 gives 0x21. Rows combine by OR: all five give 0x3F in words 3 and 4, and 0x1F in words
// 1 and 2, which row 5 does not reach.
TEST_F(MsCliTest, DerivedMasksFromTheAccount) {
  const struct {
    const char* what;
    // The inputs of "no kept bit" are the complements of those of "every row", for example
    // 0xFF8FFFC0 against 0x0070003F, apart from bit 62, which is left out as well. Together the
    // two cases show which input bits count. A new rule bit has to be moved from one case to the
    // other.
    uint32_t contentLow, contentHigh, featureLow, featureHigh;
    // The expected words stand in the order 3, 4, 1, 2, and the initialisers follow it. Message
    // 385 carries the masks in the same order.
    uint32_t w3, w4, w1, w2;
  } kCases[] = {
      {"content low bit 0 alone", 0x1, 0, 0, 0, 0x3, 0x3, 0, 0},
      {"no kept bit", 0xFF8FFFC0, 0xBFFFF8FF, 0xFFF9FFFF, 0xFFFFFFFC, 0, 0, 0, 0},  // bit 62 would add bits
      {"row 1, word 4 alone", 0x8, 0, 0, 0, 0, 0x3, 0, 0},
      {"row 1, word 1", 0x100000, 0, 0, 0, 0, 0, 0x3, 0},
      {"row 1, word 2", 0, 0x100, 0, 0, 0, 0, 0, 0x3},
      {"row 2", 0x2, 0, 0, 0, 0x5, 0x5, 0, 0},
      {"row 2, word 4 alone", 0x10, 0, 0, 0, 0, 0x5, 0, 0},
      {"row 2, words 1 and 2", 0x200000, 0x200, 0, 0, 0, 0, 0x5, 0x5},
      {"row 3", 0x4, 0, 0, 0, 0x9, 0x9, 0, 0},
      {"row 3, word 4 alone", 0x20, 0, 0, 0, 0, 0x9, 0, 0},
      {"row 3, words 1 and 2", 0x400000, 0x400, 0, 0, 0, 0, 0x9, 0x9},
      {"row 4, feature low 0x20000", 0, 0, 0x20000, 0, 0x11, 0x11, 0, 0},
      {"row 4, feature high 0x1", 0, 0, 0, 0x1, 0, 0x11, 0, 0},
      {"row 4, feature low 0x40000", 0, 0, 0x40000, 0, 0, 0, 0x11, 0x11},
      {"row 5", 0, 0, 0, 0x2, 0x21, 0x21, 0, 0},
      {"every row", 0x0070003F, 0x700, 0x60000, 0x3, 0x3F, 0x3F, 0x1F, 0x1F},
  };
  for (const auto& c : kCases) {
    // The casts widen the high halves before the shift, as shifting a 32-bit value by 32 is
    // undefined. A contentHigh of 0x100 thus becomes bit 40 of the content mask.
    SetAccount(0, 0, uint64_t(c.contentHigh) << 32 | c.contentLow, uint64_t(c.featureHigh) << 32 | c.featureLow);
    // Makes the masks follow the account just set; masks already held would otherwise stand, as
    // the next test shows for those sent by the server.
    MsCliResetDerivedMasks();
    EXPECT_EQ(MsCliGetDerivedMaskA(), c.w1 | c.w3) << c.what;
    EXPECT_EQ(MsCliGetDerivedMaskB(), c.w4) << c.what;
    EXPECT_EQ(MsCliGetDerivedMaskC(), c.w3) << c.what;
    // Words 1 and 2 are read from the fields, because the getters above show word 1 only merged
    // into mask A and do not show word 2.
    EXPECT_EQ(ctx->maskW1, c.w1) << c.what;
    EXPECT_EQ(ctx->maskW2, c.w2) << c.what;
  }
}

TEST_F(MsCliTest, ServerMasksStandUntilReset) {
  SetAccount(0, 0, 0x1, 0);
  // Fields 1 to 4 land in words 3, 4, 1 and 2. The account's content bit 0 would give 3 in words 3
  // and 4, so the 1 and 2 found there must be the server's.
  Send(385, {{1, "1"}, {2, "2"}, {3, "4"}, {4, "8"}});
  EXPECT_EQ(ctx->maskW3, 1u);
  EXPECT_EQ(ctx->maskW4, 2u);
  EXPECT_EQ(ctx->maskW1, 4u);
  EXPECT_EQ(ctx->maskW2, 8u);
  EXPECT_EQ(events.Of<GameEvtMissionMasksSet>().size(), 1u);
  // Word 1 OR word 3: 4 | 1 = 5.
  EXPECT_EQ(MsCliGetDerivedMaskA(), 5u);
  EXPECT_EQ(MsCliGetDerivedMaskB(), 2u);
  EXPECT_EQ(MsCliGetDerivedMaskC(), 1u);
  MsCliReset();
  EXPECT_EQ(MsCliGetDerivedMaskC(), 1u) << "a reset keeps the masks";
  MsCliResetDerivedMasks();
  EXPECT_EQ(MsCliGetDerivedMaskC(), 3u) << "computed again from the account";
}

TEST_F(MsCliTest, PathingFlags) {
  // The message replaces bits 0, 2 and 3 with its own bits 0, 1 and 2 and keeps bits 1 and 4. So
  // 0x1F with flags 0 leaves 0x12, and 0x12 with flags 7 gains 0x0D and becomes 0x1F. Message bits
  // from 3 up are ignored: 0xF8 over 0x0D clears all three and sets nothing.
  const struct {
    uint32_t before, flags, after;
  } kCases[] = {
      {0x1F, 0, 0x12}, {0, 1, 0x1}, {0, 2, 0x4}, {0, 4, 0x8}, {0x12, 7, 0x1F}, {0x0D, 0xF8, 0},
  };
  for (const auto& c : kCases) {
    ctx->instanceFlags = c.before;
    Send(371, {{1, std::to_string(c.flags)}});
    EXPECT_EQ(ctx->instanceFlags, c.after) << "flags " << c.flags << " over " << c.before;
  }
  // Events pile up over the loop, so this asks for one per message, even where the flags were
  // zero.
  EXPECT_EQ(events.Of<GameEvtMissionPathFlags>().size(), std::size(kCases));
  EXPECT_FALSE(AgIsPathingOutOfSync());
  EXPECT_FALSE(log.Has("pathing"));

  // Flags of 0 were already sent above without a complaint, so it is the state of the map's
  // pathing data, not the message's value, that raises the warning here.
  world.map.pathUpToDate = false;
  Send(371, {{1, "0"}});
  EXPECT_TRUE(AgIsPathingOutOfSync());
  const std::string line =
      "Client pathing data out of sync with server.  You may observe your character 'warping' during movement.";
  const std::vector<std::string> lines = log.Lines();
  // Counts the log lines that contain the text, so that a warning written twice fails too.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(line) != std::string::npos; }),
            1);
}

TEST_F(MsCliTest, InstanceAccessors) {
  SetAccount(0, 0, 0, 0);
  // In-game and flag 0 both follow bit 0 of connFlags; traveling follows bit 5 or bit 9 of it.
  // Flags 2, 3 and 4 are the same-numbered bits of instanceFlags. The last row sets the other
  // seven of the low ten connFlags bits (0x1DE) and bit 0 of instanceFlags, and none of these may
  // turn on an answer read from elsewhere.
  const struct {
    uint32_t connFlags, instanceFlags;
    int inGame, flag0, flag2, flag3, flag4, traveling;
  } kCases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0x1, 0x2, 1, 1, 0, 0, 0, 0},
      {0x20, 0x4, 0, 0, 1, 0, 0, 1},
      {0x200, 0x8, 0, 0, 0, 1, 0, 1},
      {0x1DE, 0x11, 0, 0, 0, 0, 1, 0},
  };
  for (const auto& c : kCases) {
    ctx->connFlags = c.connFlags;
    ctx->instanceFlags = c.instanceFlags;
    EXPECT_EQ(MsCliIsInGame(), c.inGame) << c.connFlags << " " << c.instanceFlags;
    EXPECT_EQ(MsCliTestMissionFlag0(), c.flag0) << c.connFlags;
    EXPECT_EQ(MsCliTestMissionFlag2(), c.flag2) << c.instanceFlags;
    EXPECT_EQ(MsCliTestMissionFlag3(), c.flag3) << c.instanceFlags;
    EXPECT_EQ(MsCliTestMissionFlag4(), c.flag4) << c.instanceFlags;
    EXPECT_EQ(MsCliIsTraveling(), c.traveling) << c.connFlags;
  }

  const uint32_t map = kGdMapOfKind[9];
  ctx->mapId = map;
  // Expected values come from the map's own constant record, so the test holds when the fixture's
  // numbers change, as long as the map stays of kind 9.
  const ConstMissionRec* rec = ConstGetMission(map);
  EXPECT_EQ(MsCliGetMapKind(), 9u);
  EXPECT_EQ(MsCliGetMapWord1(), rec->words[1]);
  EXPECT_EQ(MsCliGetMapFlags(), rec->words[4]);
  EXPECT_EQ(MsCliIsMapType5(), rec->words[0] == 5 ? 1 : 0);

  ctx->clockOffset = -int64_t(10000000);
  // The clock runs on during the test, so the server time is bounded by a local reading taken
  // before it and one taken after, each with the negative offset applied. No tolerance is needed.
  const uint64_t before = TimeGetFileTime();
  const uint64_t server = MsCliGetServerTime();
  EXPECT_LE(server, TimeGetFileTime() - 10000000);
  EXPECT_GE(server, before - 10000000);
}

TEST_F(MsCliTest, HomeTerritoryAndRestrictedInstance) {
  // 4 and 7 are the neighbours just outside the accepted pair, which would catch a range check
  // that is off by one.
  for (int32_t home : {0, 4, 5, 6, 7, -2}) {
    SetAccount(home, 0, 0, 0);
    EXPECT_EQ(MsCliHomeTerritoryIs56(), home == 5 || home == 6 ? 1 : 0) << home;
  }

  // A map of kind 0 with and without flag 0x40000, when the fixture data has one.
  uint32_t flagged = 877, plain = kGdMapOfKind[0];
  // 877 means that no map was found. Kinds 4 and 6 are passed over because they can restrict an
  // instance by themselves and would hide the effect of the flag. The last match wins.
  for (uint32_t m = 0; m < 877; ++m) {
    const ConstMissionRec* rec = ConstGetMission(m);
    if (rec->words[3] != 4 && rec->words[3] != 6 && (rec->words[4] & 0x40000)) flagged = m;
  }
  // Kind 4 and current territory -2 restrict whatever the instance type, and -2 does so even with
  // no map. Kind 6 restricts in type 1 but not in type 0.
  const struct {
    const char* what;
    uint32_t map;
    int32_t territory;
    uint32_t instanceType;
    int restricted;
  } kCases[] = {
      {"kind 4", kGdMapOfKind[4], 0, 0, 1},
      {"territory -2", plain, -2, 0, 1},
      {"kind 6 in type 1", kGdMapOfKind[6], 0, 1, 1},
      {"kind 6 in type 0", kGdMapOfKind[6], 0, 0, 0},
      {"plain map in type 1", plain, 0, 1, 0},
      {"plain map, territory 3", plain, 3, 0, 0},
      {"no map", 877, 0, 1, 0},
      {"no map, territory -2", 877, -2, 2, 1},
  };
  for (const auto& c : kCases) {
    SetAccount(0, c.territory, 0, 0);
    ctx->mapId = c.map;
    ctx->instanceType = c.instanceType;
    EXPECT_EQ(MsCliIsRestrictedInstance(), c.restricted) << c.what;
  }
  // The flag behaves like kind 6: it counts in type 1 only. Without such a map in the fixture data
  // these checks are skipped.
  if (flagged != 877) {
    SetAccount(0, 0, 0, 0);
    ctx->mapId = flagged;
    ctx->instanceType = 1;
    EXPECT_EQ(MsCliIsRestrictedInstance(), 1) << "flag 0x40000 in type 1";
    ctx->instanceType = 0;
    EXPECT_EQ(MsCliIsRestrictedInstance(), 0) << "flag 0x40000 in type 0";
  }
}

// ---- The roster ------------------------------------------------------------------------------

class MsCliRosterTest : public MsCliTest {
 protected:
  // The order matters. The base set-up fetches ctx, which InInstance writes through, and members
  // go before their records, because a record for an empty slot is dropped. Slot 2 stays empty as
  // a gap inside the array.
  void SetUp() override {
    MsCliTest::SetUp();
    InInstance();
    // Two members share agent 100: one with a player record, one with a
    // guild record (and its block); a third has neither.
    SendMember(0, 100, MS_CLI_ROSTER_PLAYER, 3, 5, "Own0");
    SendMember(1, 100, MS_CLI_ROSTER_GUILD | MS_CLI_ROSTER_BLOCK, 4, 6, "Own1");
    SendMember(3, 200, 0, 1, 0, "Own3");
    SendPlayerRecord(0, 11, 12, "Player");
    SendGuildRecord(1, {1, 2, 3, 4, 5, 600, 7}, 21, 22, "Guild", "TAG");
  }
};

TEST_F(MsCliRosterTest, MembersAndTheirRecords) {
  EXPECT_EQ(MsCliGetAgentCount(), 3u);
  // Slots without a member, whether a gap (2), just past the last (4) or far beyond (70000),
  // answer alike: team 0, extra 7, both values 0 and no block. The extra of 7 tells them from slot
  // 3, a real member whose extra is 0.
  const struct {
    uint32_t slot, team, extra, v1, v2;
    bool block;
  } kCases[] = {
      {0, 3, 5, 11, 12, false},  {1, 4, 6, 21, 22, true}, {2, 0, 7, 0, 0, false},
      {3, 1, 0, 0, 0, false},    {4, 0, 7, 0, 0, false},  {70000, 0, 7, 0, 0, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MsCliGetAgentTeam(c.slot), c.team) << c.slot;
    EXPECT_EQ(MsCliGetAgentExtra(c.slot), c.extra) << c.slot;
    // The two values come from the player record in slot 0 and from the guild record in slot 1; a
    // member with neither reads 0.
    EXPECT_EQ(MsCliGetAgentEntryFlags(c.slot), c.v1) << c.slot;
    EXPECT_EQ(MsCliGetAgentValue2(c.slot), c.v2) << c.slot;
    EXPECT_EQ(MsCliGetAgentBlock(c.slot) != nullptr, c.block) << c.slot;
  }
  const uint32_t* block = MsCliGetAgentBlock(1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(block, block + 7), (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));

  // The names as encoded strings: the same strings the text system builds.
  EXPECT_EQ(Words(MsCliGetAgentName(2)), Words(TextFromId(3))) << "no member";
  // The record decides the name: a player record gives text 8 with the record's name, a guild
  // record text 2654 with name and tag, and neither gives 2656 with the member's own name. "Own0"
  // and "Own1" are therefore not shown. The arguments are pairs of a code and a string, closed by
  // 0.
  EXPECT_EQ(Words(MsCliGetAgentName(0)), Words(TextFormatId(8, 7, u"Player", 0)));
  EXPECT_EQ(Words(MsCliGetAgentName(1)), Words(TextFormatId(2654, 7, u"Guild", 8, u"TAG", 0)));
  EXPECT_EQ(Words(MsCliGetAgentName(3)), Words(TextFormatId(2656, 7, u"Own3", 0)));
  EXPECT_EQ(Words(MsCliGetAgentName(99999)), Words(TextFromId(3))) << "past the array";
  for (uint32_t slot : {0u, 1u, 2u, 3u}) EXPECT_TRUE(TextIsEncoded(MsCliGetAgentName(slot))) << slot;
}

TEST_F(MsCliRosterTest, FindingMembersByAgent) {
  // Sorted because the order in which two members of one agent are found is not part of the
  // contract tested here.
  std::vector<uint32_t> shared = {MsCliFindAgentEntry(100, 0), MsCliFindAgentEntry(100, 1)};
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, (std::vector<uint32_t>{0, 1}));
  // A search that finds nothing answers 0, which is also a valid slot. A caller who must tell the
  // two apart has to ask MsCliHasAgent, as below.
  EXPECT_EQ(MsCliFindAgentEntry(100, 2), 0u);
  EXPECT_EQ(MsCliFindAgentEntry(200, 0), 3u);
  EXPECT_EQ(MsCliFindAgentEntry(300, 0), 0u);
  EXPECT_EQ(MsCliHasAgent(100), 1);
  EXPECT_EQ(MsCliHasAgent(300), 0);

  Array<uint32_t> ids;
  // The 9 shows that entries are appended and the caller's array is not cleared. Agent 100 appears
  // twice, once per member, since duplicates are kept.
  ids.Add(9);
  MsCliAddAgentEntries(&ids);
  std::vector<uint32_t> got(ids.begin(), ids.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint32_t>{9, 100, 100, 200}));
}

// The server's roster messages that contradict the roster are dropped with a
// line each; the roster stays as it was.
TEST_F(MsCliRosterTest, ContradictingMessagesAreDropped) {
  // Each record type needs its own flag on the member: slot 1 is a guild member and refuses a
  // player record, slot 0 the reverse. A taken slot keeps its first member.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
    const char* line;
  } kCases[] = {
      {"player record for an empty slot", 433, {{1, "2"}, {4, "\"X\""}}, "MsCliTeamSetDataA (slot 2)"},
      {"player record without its flag", 433, {{1, "1"}, {4, "\"X\""}}, "MsCliTeamSetDataA (slot 1)"},
      {"guild record without its flag", 435, {{1, "0"}, {11, "\"X\""}}, "MsCliTeamSetDataB (slot 0)"},
      {"guild record past the array", 435, {{1, "65535"}, {11, "\"X\""}}, "MsCliTeamSetDataB (slot 65535)"},
      {"member in a taken slot", 434, {{1, "0"}, {2, "555"}, {6, "\"X\""}}, "MsCliTeamAdd (slot 0, agent 555)"},
  };
  for (const auto& c : kCases) {
    // Cleared for each case, so that a line left by an earlier one cannot satisfy the check.
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_TRUE(log.Has(c.line)) << c.what;
  }
  EXPECT_EQ(MsCliGetAgentCount(), 3u);
  EXPECT_EQ(MsCliHasAgent(555), 0);
  EXPECT_EQ(Words(MsCliGetAgentName(0)), Words(TextFormatId(8, 7, u"Player", 0)));
  EXPECT_EQ(Words(MsCliGetAgentName(1)), Words(TextFormatId(2654, 7, u"Guild", 8, u"TAG", 0)));

  // The highest slot is accepted, and a later player record replaces the first.
  Send(434, {{1, "65535"}, {2, "7"}, {3, "1"}, {6, "\"Last\""}});
  // The same slot was refused above for a guild record because no member held it; adding a member
  // is what makes room for it.
  EXPECT_EQ(MsCliFindAgentEntry(7, 0), 65535u);
  Send(433, {{1, "0"}, {2, "31"}, {3, "32"}, {4, "\"Again\""}});
  EXPECT_EQ(MsCliGetAgentEntryFlags(0), 31u);
  EXPECT_EQ(Words(MsCliGetAgentName(0)), Words(TextFormatId(8, 7, u"Again", 0)));
}

// A member whose flag promises a record the server has not sent yet reads
// as one without it.
TEST_F(MsCliRosterTest, FlagWithoutItsRecord) {
  Send(434, {{1, "5"}, {2, "300"}, {3, "7"}, {6, "\"Early\""}});
  // Readers go by whether the record has arrived, not by the flag alone: the values read 0, the
  // block is null and the name falls back to the member's own.
  EXPECT_EQ(MsCliGetAgentEntryFlags(5), 0u);
  EXPECT_EQ(MsCliGetAgentValue2(5), 0u);
  EXPECT_EQ(MsCliGetAgentBlock(5), nullptr);
  EXPECT_EQ(Words(MsCliGetAgentName(5)), Words(TextFormatId(2656, 7, u"Early", 0)));
}

TEST_F(MsCliRosterTest, ReadOutsideAnInstanceIsAProgrammingError) {
  // The members are still there; only the instance type changes. MsCliHasAgent can thus still
  // answer 1 at the end while the other readers assert.
  ctx->instanceType = 0;
  EXPECT_XQ_ASSERT(MsCliGetAgentCount(), "MsCliApi.cpp");
  EXPECT_XQ_ASSERT(MsCliGetAgentName(0), "MsCliApi.cpp");
  EXPECT_XQ_ASSERT(MsCliFindAgentEntry(100, 0), "MsCliApi.cpp");
  EXPECT_EQ(MsCliHasAgent(100), 1) << "the one query that any time may ask";
}

// ---- Messages relayed or stored --------------------------------------------------------------

TEST_F(MsCliTest, MessagesOfTheInstance) {
  const struct {
    const char* what;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
    // Runs after the message has been sent. A failed ASSERT inside it leaves only the lambda, so
    // the loop goes on to its last check and to the next case.
    std::function<void()> check;
  } kCases[] = {
      {"386 character name", 386, {{1, "\"Hero Name\""}},
       [&] { EXPECT_EQ(Words(MsCliGetCharacterName()), u"Hero Name"); }},
      {"396 event count", 396, {{1, "4000000000"}}, [&] { EXPECT_EQ(uint32_t(ctx->eventCount), 4000000000u); }},
      {"397 record", 397,
       {{1, "hex:0102030405060708090a0b0c0d0e0f10"}, {2, "\"text\""}, {3, "65535"}, {5, "hex:aabbcc"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg397>();
         ASSERT_EQ(got.size(), 1u);
         const auto* r = got[0]->RecordAs<GameEvtMissionMsg397>();
         // The 16 bytes are read as four little-endian words: 01 02 03 04 becomes 0x04030201.
         EXPECT_EQ(r->block0, 0x04030201u);
         EXPECT_EQ(r->block1, 0x08070605u);
         EXPECT_EQ(r->block2, 0x0C0B0A09u);
         EXPECT_EQ(r->block3, 0x100F0E0Du);
         EXPECT_EQ(Words(r->text), u"text");
         EXPECT_EQ(r->value, 65535u);
         ASSERT_EQ(r->count, 3u);
         EXPECT_EQ(std::vector<uint8_t>(r->bytes, r->bytes + 3), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
       }},
      {"399 acknowledged", 399, {},
       [&] {
         // The client answers 399 with message 144. It has to be taken here, or the loop's
         // ExpectNothingMore would fail on it.
         Expect(144);
         EXPECT_EQ(events.Of<GameEvtMissionMsg399>().size(), 1u);
       }},
      {"400 value", 400, {{1, "123456"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg400>();
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got[0]->Value(), 123456u);
       }},
      {"401 value", 401, {{1, "200"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg401>();
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got[0]->Value(), 200u);
       }},
      {"409 with 2", 409, {{1, "2"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg409>();
         ASSERT_EQ(got.size(), 1u);
         // A value of 2 sets second and leaves first at 0; the 1 of the next case leaves second at
         // 0.
         EXPECT_EQ(got[0]->RecordAs<GameEvtMissionMsg409>()->first, 0u);
         EXPECT_EQ(got[0]->RecordAs<GameEvtMissionMsg409>()->second, 1u);
       }},
      {"409 with 1", 409, {{1, "1"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg409>();
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got[0]->RecordAs<GameEvtMissionMsg409>()->second, 0u);
       }},
      {"432 instance value", 432, {{1, "77"}},
       [&] {
         // The loop switches this off before each case, so finding it on shows that message 432
         // did it.
         EXPECT_TRUE(ItCliCtx()->files.noticesEnabled);
         EXPECT_EQ(MsCliGetInstanceValue(), 77u);
       }},
      {"437 district", 437, {{1, "4294967295"}},
       [&] {
         // 4294967295 is read as a signed -1. A fresh client's district is -1 as well, so it is
         // the event below that proves the message was handled.
         EXPECT_EQ(MsCliGetDistrict(), -1);
         const auto got = events.Of<GameEvtMissionDistrict>();
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got[0]->RecordAs<GameEvtMissionDistrict>()->district, -1);
       }},
      {"437 district 3", 437, {{1, "3"}},
       [&] {
         EXPECT_EQ(MsCliGetDistrict(), 3);
         EXPECT_EQ(events.Of<GameEvtMissionDistrict>()[0]->RecordAs<GameEvtMissionDistrict>()->district, 3);
       }},
      {"438 values", 438, {{1, "65535"}, {2, "255"}, {3, "4000000000"}},
       [&] {
         const auto got = events.Of<GameEvtMissionMsg438>();
         ASSERT_EQ(got.size(), 1u);
         const auto* r = got[0]->RecordAs<GameEvtMissionMsg438>();
         EXPECT_EQ(r->a, 65535u);
         EXPECT_EQ(r->b, 255u);
         EXPECT_EQ(r->c, 4000000000u);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ItCliCtx()->files.noticesEnabled = false;
    // Empties the events gathered so far, so that a count of one in a check means one from this
    // message. Without it the second 437 case would read the first one's event.
    events.Take();
    Send(c.id, c.fields);
    c.check();
    // Catches any reply to the server that the case did not expect.
    rig.ExpectNothingMore();
  }
}

TEST_F(MsCliTest, CharacterNameRequest) {
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The name in the request is cut to 19 characters, as in the setter, and the 8 bytes go out
  // unchanged.
  EXPECT_EQ(MsCliSendCharacterName(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", block), 1);
  Expect(145, {{1, "\"ABCDEFGHIJKLMNOPQRS\""}, {2, "hex:0102030405060708"}});
}

// ---- The factory and the map's music slot ----------------------------------------------------

TEST_F(MsCliTest, MusicReachesTheAgentViewWhileStarted) {
  Send(416, {{1, "5"}});
  auto calls = av->CallsOf("AvPlayMusicEntry");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0].u32, 5u);

  MsCliShutdown();
  Send(416, {{1, "6"}});
  // The count stays at the one call made before the shutdown. The context still has its client, so
  // it is the shutdown itself that stops the message.
  EXPECT_EQ(av->CallsOf("AvPlayMusicEntry").size(), 1u) << "dropped once the client shut down";
}

TEST_F(MsCliTest, StartupDecidesWhatNewContextsHold) {
  // Runs `inside` in a new context; whether that context holds a mission client.
  auto inNewContext = [](const std::function<void()>& inside) {
    PropSet* const saved = ExeGetContext();
    PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(context);
    // Asked before the callback runs, so nothing done inside can change the answer.
    const bool holds = MsCliGetContext() != nullptr;
    inside();
    // The old context is made current again before the new one is destroyed, so a destroyed
    // context is never left current.
    ExeSetContext(saved);
    PropDestroy(context);
    return holds;
  };
  EXPECT_TRUE(inNewContext([] {}));
  MsCliShutdown();
  // Without a client, readers answer as a fresh one and writers do nothing.
  EXPECT_FALSE(inNewContext([] {
    // The writers are called first and the readers after them, so a value that had been kept
    // somewhere without a client would show up below.
    MsCliSetTitle(u"Kept nowhere");
    MsCliSetCharacterName(u"Nobody");
    MsCliResetDerivedMasks();
    MsCliReset();
    EXPECT_EQ(MsCliGetMapId(), 877u);
    EXPECT_EQ(MsCliGetDistrict(), -1);
    EXPECT_EQ(MsCliGetLanguage(), 18);
    EXPECT_EQ(Words(MsCliGetTitle()), u"");
    EXPECT_EQ(Words(MsCliGetCharacterName()), u"");
    EXPECT_EQ(MsCliGetDerivedMaskB(), 0u) << "computed for the call from an empty account";
    EXPECT_EQ(MsCliHasAgent(1), 0);
  }));
  EXPECT_NE(MsCliGetContext(), nullptr) << "a context keeps the client it was made with";
  MsCliStartup();
  EXPECT_TRUE(inNewContext([] {}));
}

// ---- Game-session seeds ---------------------------------------------------------------------

struct MsCliSeedMessage {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
};

// Every mission message that this client or its block's handlers take,
// including the roster's refusals.
const std::vector<MsCliSeedMessage>& MsCliSeedSession() {
  // Built once and returned by reference, so the replay and the seed records below use the same
  // list. Order matters: slot 0 gets its member before its records and before the second member
  // that is refused for it.
  static const std::vector<MsCliSeedMessage> kSession = {
      {385, {{1, "1"}, {2, "2"}, {3, "4"}, {4, "8"}}},
      {386, {{1, "\"Hero\""}}},
      {396, {{1, "7"}}},
      {397, {{1, "hex:0102030405060708090a0b0c0d0e0f10"}, {2, "\"text\""}, {3, "9"}, {5, "hex:aabbcc"}}},
      {399, {}},
      {400, {{1, "5"}}},
      {401, {{1, "6"}}},
      {402, {{1, "1"}}},
      {404, {{1, "1"}, {2, "2"}, {3, "1500"}}},
      {409, {{1, "2"}}},
      {415, {{1, "1065353216"}}},
      {416, {{1, "22"}}},
      {417, {{1, "\"notice\""}}},
      {431, {{1, "1"}}},
      {431, {{1, "2"}}},
      {432, {{1, "77"}}},
      {434, {{1, "0"}, {2, "100"}, {3, "7"}, {4, "1"}, {5, "2"}, {6, "\"Own\""}}},
      {434, {{1, "0"}, {2, "101"}, {6, "\"Taken\""}}},
      {434, {{1, "65535"}, {2, "100"}, {6, "\"Last\""}}},
      {433, {{1, "0"}, {2, "11"}, {3, "12"}, {4, "\"Player\""}}},
      {433, {{1, "5"}, {4, "\"Nobody\""}}},
      {435, {{1, "0"}, {2, "1"}, {7, "600"}, {9, "21"}, {10, "22"}, {11, "\"Guild\""}, {12, "\"TAG\""}}},
      {435, {{1, "65535"}, {11, "\"Unflagged\""}}},
      {437, {{1, "3"}}},
      {438, {{1, "1"}, {2, "2"}, {3, "3"}}},
      {371, {{1, "7"}}},
      {371, {{1, "0"}}},
  };
  return kSession;
}

TEST_F(MsCliTest, GameSessionSeeds) {
  // The roster count below asserts outside instance type 1.
  InInstance();
  for (const MsCliSeedMessage& m : MsCliSeedSession()) Send(m.id, m.fields);
  Expect(144);
  // Slot 0 and slot 65535, both for agent 100. Agent 101 was refused because slot 0 was taken, and
  // the record for slot 5 adds no member.
  EXPECT_EQ(MsCliGetAgentCount(), 2u) << "the session's roster, past its refusals";

  std::vector<std::vector<uint8_t>> records;
  for (const MsCliSeedMessage& m : MsCliSeedSession()) records.push_back(wsseeds::Record(rig.table, m.id, m.fields));
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // Both seeds are made from one stream, one whole and one cut, so a change to the session's
  // messages changes what is compared here.
  ExpectFuzzSeedsCurrent("GameSession", {{"mission-client", wsseeds::Whole(stream)},
                                         {"mission-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace

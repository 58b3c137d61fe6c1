// The party utilities: the map rules, party sizes and names after the
// server's party messages, the search categories, the party events, key
// packing and the member label.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Tests the party helpers on client state that each test builds first through the kit: the current
// map's kind and flags, rosters made by joins and leaves, and declared agents. Helpers that need
// no such state, such as the search categories and the pair packing, are called straight from
// tables of inputs. Where a test walks through steps, as with the party sizes, each expected value
// rests on the steps before it. The label test also changes the screen metrics for a while and has
// to put them back.
class PtUtilTest : public GmPartyKit {};

TEST_F(PtUtilTest, MapRules) {
  struct Case {
    uint32_t kind, flags, instance;
    int parties, formation, outpost;
  };
  // Kind 4 counts as a mission outpost only at instance type 0; with 1 it keeps its formation
  // button but is no outpost. Flag 0x1000000 takes away the formation button and leaves the
  // outpost answer alone, as kind 4 shows. Flag 0x80000 takes away the parties and leaves the
  // rest, as kind 15 shows.
  const Case cases[] = {
      {0, 0, 0, 1, 1, 0},         {1, 0, 0, 1, 1, 0},         {2, 0, 0, 1, 0, 0},        {3, 0, 0, 1, 0, 0},
      {4, 0, 0, 1, 1, 1},         {4, 0, 1, 1, 1, 0},         {5, 0, 0, 1, 1, 0},        {9, 0, 0, 1, 1, 0},
      {10, 0, 0, 1, 0, 0},        {11, 0, 0, 1, 1, 0},        {12, 0, 0, 1, 1, 0},       {13, 0, 0, 1, 0, 0},
      {15, 0, 0, 1, 1, 1},        {16, 0, 0, 1, 0, 0},        {4, 0x1000000, 0, 1, 0, 1}, {0, 0x1000000, 0, 1, 0, 0},
      {15, 0x80000, 0, 0, 1, 1},  {2, 0x80000, 1, 0, 0, 0},
  };
  // These kinds are held only to the formation button; the table below leaves them out.
  for (uint32_t kind = 6; kind <= 8; ++kind) {
    MapIs(kind);
    EXPECT_EQ(PtMapHasFormationButton(), 1) << kind;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << c.flags << " instance " << c.instance);
    // Kind, flags and instance type are all set again for each row, so no row inherits them from
    // the one before.
    MapIs(c.kind, c.flags);
    OnMap(1, c.instance);
    EXPECT_EQ(PtMapHasParties(), c.parties);
    EXPECT_EQ(PtMapHasFormationButton(), c.formation);
    EXPECT_EQ(PtIsMissionOutpost(), c.outpost);
  }
  for (int32_t territory : {0, 1, 2, 3}) {
    peers.territory = territory;
    EXPECT_EQ(PtTerritoryIs2(), territory == 2 ? 1 : 0) << territory;
  }
}

TEST_F(PtUtilTest, PartySizesCountEveryKindOfMember) {
  OwnParty({1, 2, 3}, true);
  struct Step {
    const char* what;
    std::function<void()> act;
    uint32_t size, noHenchmen;
  };
  // The steps add up and must stay in this order. Heroes and extra agents count in both sizes, a
  // henchman only in the first: after the extras that gives 3 + 2 + 1 + 2 = 8 against 7. Player 3
  // brought no heroes, so leaving takes off just one.
  const Step steps[] = {
      {"three players", [] {}, 3, 3},
      {"two heroes of the player", [&] { HeroJoins(1, 20, 1), HeroJoins(1, 21, 2); }, 5, 5},
      {"a henchman", [&] { HenchmanJoins(30, "Alder"); }, 6, 5},
      {"two extra agents", [&] { Extras(2); }, 8, 7},
      {"a player leaves", [&] { MemberLeaves(3); }, 7, 6},
      {"the henchman leaves", [&] { HenchmanLeaves(30); }, 6, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(PtPartySize(0), s.size);
    EXPECT_EQ(PtPartySizeNoHenchmen(0), s.noHenchmen);
  }
  EXPECT_EQ(PtPartySize(77), 0u) << "an unknown party is empty";
}

TEST_F(PtUtilTest, LeaderAndDisplayNames) {
  Player(2, 12, u"Ash");
  OwnParty({2, 1}, false);
  EXPECT_EQ(GmTextSpy(PtPartyLeaderName(0)), GmTextSpy(ChCliGetCharNameText(2)));
  // A party emptied by the server between two messages has no leader: the
  // window names none instead of stopping.
  MemberLeaves(2);
  // With player 1 gone as well the roster is empty. The log is cleared next, so the count below
  // covers just the one call for the leader's name.
  MemberLeaves(1);
  log.Clear();
  EXPECT_EQ(GmTextSpy(PtPartyLeaderName(0)), "704{}");
  EXPECT_EQ(log.Count("PtPartyLeaderName"), 1u);

  OnMap(1, 1);
  SendMember(3, 40, MS_CLI_ROSTER_PLAYER, 1, 0, "Oak");
  SendPlayerRecord(3, 0, 0, "Oaks");
  SendMember(4, 41, MS_CLI_ROSTER_PLAYER, 2, 0, "Elm");
  SendPlayerRecord(4, 7, 0, "Elms");
  // A record with 0 in its second place shows the bare name. The 7 in the other record turns up as
  // argument 1 of text 2655, with the name nested as argument 10.
  EXPECT_EQ(GmTextSpy(PtPartyDisplayName(3)), GmTextSpy(MsCliGetAgentName(3)));
  EXPECT_EQ(GmTextSpy(PtPartyDisplayName(4)), "2655{1:7,10:" + GmTextSpy(MsCliGetAgentName(4)) + "}");
}

TEST_F(PtUtilTest, MissionPartyLimitIsWordSevenOfTheMap) {
  for (uint32_t map : {1u, 2u, 100u}) {
    OnMap(map, 0);
    // The expected limit is read from the map's own mission record, so the test fixes which word
    // is used and not its number.
    EXPECT_EQ(PtMissionPartyLimit(), ConstGetMission(map)->words[MISSION_W_PARTY_MAX]) << map;
    EXPECT_EQ(PtMapPartyLimit(), PtMissionPartyLimit());
  }
}

// Without a current map (the mission client's 877) there is no mission: no
// record and no limit, where looking 877 up would end the program.
using PtUtilDeathTest = PtUtilTest;
TEST_F(PtUtilDeathTest, NoCurrentMapIsNoMission) {
  // The threadsafe style runs the test again in a child process, so the missing map cannot disturb
  // this one. The child exits with 0 only if there is no mission record and the limit is 0; a stop
  // on the way gives another result and fails the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        OnMap(MS_CLI_MAP_NONE, 0);
        std::_Exit(!PtCurrentMission() && PtMissionPartyLimit() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PtUtilTest, CategoriesEventsAndPairs) {
  // Position and category differ in the middle: position 2 holds category 0, and positions 3 and 4
  // hold 4 and 3. Position 6 answers 5 again, like position 5.
  const uint32_t order[] = {1, 2, 0, 4, 3, 5, 5};
  for (uint32_t position = 0; position < 7; ++position) EXPECT_EQ(PtCategoryAt(position), order[position]);
  const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833, 100298, 100298};
  for (uint32_t category = 0; category < 7; ++category) EXPECT_EQ(PtCategoryTextId(category), texts[category]);

  std::vector<uint32_t> events;
  // The scan covers all the ids around the events, so an id wrongly accepted between two of them
  // fails the test too.
  for (uint32_t m = 0x10000110; m <= 0x10000140; ++m)
    if (PtIsPartyEvent(m)) events.push_back(m);
  EXPECT_EQ(events, (std::vector<uint32_t>{0x10000119, 0x1000011A, 0x1000011B, 0x1000011C, 0x1000011D, 0x10000121,
                                           0x10000126, 0x10000130}));

  for (auto [high, low] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 2}, {0xFFFF, 0xFFFF}, {10, 0xFFFF}}) {
    // Both start at 99, a value in none of the pairs, so an output left unwritten shows up.
    uint32_t h = 99, l = 99;
    PtUnpackPair(PtPackPair(high, low), &h, &l);
    EXPECT_EQ(h, high);
    EXPECT_EQ(l, low);
  }
  // The first number goes into the upper 16 bits: 3 * 0x10000 + 4 = 0x30004.
  EXPECT_EQ(PtPackPair(3, 4), 0x30004u);
  uint32_t only = 0;
  // Either half may be asked for alone; a null output is skipped and the low half, 8, still
  // arrives.
  PtUnpackPair(0x70008, nullptr, &only);
  EXPECT_EQ(only, 8u);
}

TEST_F(PtUtilTest, MemberLabelStyleAndHeight) {
  struct Case {
    uint32_t entry, label;
  };
  // Bits add up on the base 0x468000: 0x1000 adds 0x1000, 0x2000 adds 0x100000 and 0x4000 adds
  // 0x200000, so 0x7000 gives 0x769000. The bits of 0x300 change nothing.
  const Case cases[] = {{0, 0x468000},      {0x1000, 0x469000},  {0x2000, 0x568000},
                        {0x4000, 0x668000}, {0x7000, 0x769000},  {0x300, 0x468000}};
  for (const Case& c : cases) EXPECT_EQ(PtMemberLabelStyle(c.entry), c.label) << std::hex << c.entry;

  // At pixel unit 1 the status control's height stays; at 2 it grows by 4
  // and is snapped down to whole pixels.
  const FrId plain = view().Open(70, GmAgentStatusProc, kGmPartyKitPlayerAgent, PtMemberLabelStyle(0), nullptr);
  const Vec2 base = FrGetPreferredSize(plain, {200, 0});
  const FrId label = view().Open(71, PtMemberLabelProc, kGmPartyKitPlayerAgent, PtMemberLabelStyle(0), nullptr);
  EXPECT_EQ(FrGetPreferredSize(label, {200, 0}).y, base.y);
  FrRectSetScreenMetrics(2048, 1536, 2);  // two units a pixel
  // The plain control is measured again, since its own height may change with the metrics.
  const Vec2 base2 = FrGetPreferredSize(plain, {200, 0});
  const float grown = FrGetPreferredSize(label, {200, 0}).y;
  // Snapping depends on the pixel unit, so this has to run before the metrics go back to 1.
  const float expected = FrSnapDown(base2.y + 4);
  FrRectSetScreenMetrics(1024, 768, 1);
  EXPECT_EQ(grown, expected);
  EXPECT_GT(grown, base2.y);
}

TEST_F(PtUtilTest, InvitingAgentsAndCharacters) {
  Player(2, 12, u"Ash");
  Player(3, 13, u"Bryn");
  Player(4, 14, u"Cole");
  OwnParty({1, 2}, true);
  BuildParty(6, {4});
  Send(457, {{1, "6"}});  // party 6 in the second collection
  av->DeclareView(30);
  av->Edit(30)->entryFlag4 = true;  // an agent for hire
  av->DeclareView(31);              // an agent not for hire
  av->DeclareView(32);
  av->Edit(32)->entryFlag4 = true;
  HenchmanJoins(32, "Alder");
  struct Case {
    uint32_t agent;
    int can;
    uint32_t character;
  };
  // Agent 12 is already in the own party, 13 is free, and 14 belongs to party 6. Agent 30 is for
  // hire, 31 is not, and 32 is for hire but has already joined. The character is written even when
  // the answer is no, and is 0 for agents that are not players.
  const Case cases[] = {{12, 0, 2}, {13, 1, 3}, {14, 0, 4}, {30, 1, 0}, {31, 0, 0}, {32, 0, 0}};
  for (const Case& c : cases) {
    uint32_t character = 99;
    EXPECT_EQ(PtCanInviteAgent(c.agent, &character), c.can) << c.agent;
    EXPECT_EQ(character, c.character) << c.agent;
    EXPECT_EQ(PtCanInviteAgent(c.agent, nullptr), c.can) << c.agent;
  }
}

// The server names the own party by 0 or by its index; other parties only by theirs.
TEST_F(PtUtilTest, TheOwnPartyGoesByZeroOrItsIndex) {
  struct Case {
    uint32_t a, b;
    int same;
  };
  EXPECT_EQ(PtSameParty(0, 5), 0) << "without an own party";
  OwnParty({1}, true);
  BuildParty(6, {2});
  // The own party has index 5 here, so 0 and 5 match in either order, while 6 matches only itself.
  for (const Case& c : {Case{0, 5, 1}, Case{5, 0, 1}, Case{0, 0, 1}, Case{6, 6, 1}, Case{6, 0, 0}, Case{5, 6, 0}})
    EXPECT_EQ(PtSameParty(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace

// The match overview (the ring of cards that introduces a match's agents)
// and the screen flash, on the mission client's map and roster as the
// server sets them.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/MsCliRoster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The portrait messages every card's doll got, as "message value" lines.
std::vector<std::string> g_portrait;
void GmMatchTestHear(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  const uint32_t m = msg->message;
  std::string line = std::to_string(m);
  if (m == GM_DOLL_MSG_RANGE || m == GM_DOLL_MSG_LOOK) {
    const auto* w = reinterpret_cast<const uint32_t*>(p1);
    line += " " + std::to_string(w[0]) + "," + std::to_string(w[1]);
  } else if (m == GM_DOLL_MSG_PART_MASK || m == GM_DOLL_MSG_EMBLEM_VALUE) {
    line += " " + std::to_string(int32_t(uint32_t(p1)));
  } else if (m == GM_DOLL_MSG_EMBLEM_DESIGN) {
    line += p1 ? " block" : " none";
  } else if (m != GM_DOLL_MSG_OPACITY) {
    return;
  }
  g_portrait.push_back(line);
}

class GmMatchOverviewTest : public MsCliRosterOn<GmUiKit> {
 protected:
  void SetUp() override {
    MsCliRosterOn<GmUiKit>::SetUp();
    g_portrait.clear();
    GmDollTestSetListener(GmMatchTestHear);
  }
  void TearDown() override {
    GmDollTestSetListener(nullptr);
    MsCliRosterOn<GmUiKit>::TearDown();
  }
  static uint32_t MapOfKind(uint32_t kind) {
    return GmConstMapWhere([kind](const uint32_t* w) { return w[MISSION_W_KIND] == kind; });
  }
  void OnMap(uint32_t map, uint32_t instanceType) {
    Send(414, {{1, "3"}, {2, std::to_string(map)}, {3, std::to_string(instanceType)}, {4, "1"}, {5, "0"}});
  }
  // Agents 100, 101, ... in slots 1, 2, ... with the flag words given (the
  // player record's first value; 0: no record).
  void Roster(const std::vector<uint32_t>& flags) {
    for (uint32_t i = 0; i < flags.size(); ++i) {
      const uint32_t slot = i + 1;
      SendMember(slot, 100 + i, flags[i] ? MS_CLI_ROSTER_PLAYER : 0, 1 + i % 2, 7, "Ann");
      if (flags[i]) SendPlayerRecord(slot, flags[i], 0, "Ann");
    }
  }
  FrId Overview() {
    overview_ = view().Open(int32_t(GM_CHILD_MATCH_OVERVIEW), GmMatchOverviewProcOwn);
    Frame();
    return overview_;
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds - 0.0005f; t += 0.1f) Frame(100);
  }
  FrId Group() const { return FrGetChild(overview_, GM_MATCH_CHILD_GROUP); }
  // The cards' agent ids in child order.
  std::vector<int32_t> Cards() const {
    std::vector<int32_t> ids;
    for (FrId c = FrGetRelative(Group(), 1, 0); c; c = FrGetRelative(Group(), 5, c)) ids.push_back(FrGetChildId(c));
    return ids;
  }
  // The seconds after which each card first shows, over `seconds` in 100 ms frames.
  std::vector<float> ShowTimes(float seconds) {
    const std::vector<int32_t> ids = Cards();
    std::vector<float> at(ids.size(), -1);
    for (float t = 0.1f; t < seconds + 0.05f; t += 0.1f) {
      Frame(100);
      for (size_t i = 0; i < ids.size(); ++i)
        if (at[i] < 0 && FrGetOpacity(FrGetChild(Group(), ids[i])) > 0) at[i] = std::round(t * 10) / 10;
    }
    return at;
  }
  // A card's centre, relative to the group's centre.
  Vec2 FromCentre(int32_t agent) const {
    const FrId card = FrGetChild(Group(), agent);
    const Vec2 pos = GmPosIn(card), size = GmSizeOf(card), group = GmSizeOf(Group());
    return {pos.x + size.x / 2 - group.x / 2, pos.y + size.y / 2 - group.y / 2};
  }

  FrId overview_ = 0;
};

TEST_F(GmMatchOverviewTest, OnlyQualifyingMapsWithTwoOrMoreAgentsGetTheRing) {
  struct Case {
    const char* what;
    uint32_t kind, instanceType, agents;
    bool ring;
  } cases[] = {
      // The roster only grows from case to case.
      {"one agent", 16, 1, 1, false},
      {"kind 16, instance type 1, two agents", 16, 1, 2, true},
      {"kind 3, instance type 1", 3, 1, 3, true},
      {"kind 12, instance type 1", 12, 1, 4, true},
      {"kind 3 on instance type 0", 3, 0, 4, false},
      {"kind 9 on instance type 1", 9, 1, 4, false},
  };
  for (const Case& c : cases) {
    OnMap(MapOfKind(c.kind), c.instanceType);
    if (c.instanceType == 1) Roster(std::vector<uint32_t>(c.agents, 5));
    Overview();
    EXPECT_EQ(Group() != 0, c.ring) << c.what;
    if (Group()) EXPECT_EQ(Cards().size(), c.agents) << c.what;
    FrDestroy(overview_);
  }
}

TEST_F(GmMatchOverviewTest, TwoAgentsAppearAfterTwoSecondsOppositeEachOther) {
  OnMap(MapOfKind(16), 1);
  Roster({5, 6});
  Overview();
  EXPECT_EQ(ShowTimes(3), (std::vector<float>{2.0f, 2.0f}));
  const Vec2 a = FromCentre(100), b = FromCentre(101);
  EXPECT_NEAR(a.x, 0, 0.01f);
  EXPECT_NEAR(a.y, 100, 0.01f);  // angle 0: straight up (y grows upward)
  EXPECT_NEAR(b.x, 0, 0.01f);
  EXPECT_NEAR(b.y, -100, 0.01f);
}

TEST_F(GmMatchOverviewTest, FiveAgentsStartOneAfterAnotherWithTheUnrankedLast) {
  OnMap(MapOfKind(3), 1);
  Roster({0, 30, 10, 0, 20});  // agents 100-104
  Overview();
  EXPECT_EQ(Cards(), (std::vector<int32_t>{102, 104, 101, 100, 103}));
  EXPECT_EQ(ShowTimes(3.2f), (std::vector<float>{2.0f, 2.2f, 2.4f, 2.6f, 2.8f}));
  const float step = 2 * 3.14159265f / 5;
  for (int i = 0; i < 5; ++i) {
    const Vec2 at = FromCentre(Cards()[size_t(i)]);
    EXPECT_NEAR(at.x, 240 * std::sin(step * float(i)), 0.01f) << i;
    EXPECT_NEAR(at.y, 240 * std::cos(step * float(i)), 0.01f) << i;
  }
}

TEST_F(GmMatchOverviewTest, CardsFadeOutAndTheGroupVanishesWithTheLast) {
  OnMap(MapOfKind(16), 1);
  Roster({5, 6});
  Overview();
  Run(3.5f);
  EXPECT_FLOAT_EQ(FrGetOpacity(FrGetChild(Group(), 100)), 1);  // in over 1 s
  Run(10);
  // The last card's going takes the group with it.
  EXPECT_EQ(Group(), 0u);
}

TEST_F(GmMatchOverviewTest, CardTextsAndPortrait) {
  OnMap(MapOfKind(16), 1);
  Roster({5, 6});
  Overview();
  const FrId card = FrGetChild(Group(), 100);
  Array<wchar> text;
  FrSendMsg(FrGetChild(card, GM_MATCH_CARD_NAME), 70, 0, reinterpret_cast<uintptr_t>(&text));
  EXPECT_EQ(GmTextSpy(text.Data()), "8{7:\"Ann\"}");
  // The name on the card's lower edge right of the portrait, the territory and
  // the rating line above it (y grows upward).
  const float name = GmPosIn(FrGetChild(card, GM_MATCH_CARD_NAME)).y;
  const float territory = GmPosIn(FrGetChild(card, GM_MATCH_CARD_TERRITORY)).y;
  const float rating = GmPosIn(FrGetChild(card, GM_MATCH_CARD_RATING)).y;
  EXPECT_LT(name, territory);
  EXPECT_LT(territory, rating);
  EXPECT_FLOAT_EQ(GmPosIn(FrGetChild(card, GM_MATCH_CARD_NAME)).x - GmPosIn(FrGetChild(card, GM_MATCH_CARD_PORTRAIT)).x,
                  100);
  const uint32_t red = ConstGetTeamColor(1);
  // Both cards' portraits, in creation order; opacity messages follow on every tick.
  ASSERT_GE(g_portrait.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(g_portrait.begin(), g_portrait.begin() + 6),
            (std::vector<std::string>{"73 -129", "72 " + std::to_string(red) + ",1", "79 none", "80 1", "82 1,1",
                                      "78"}));
}

TEST_F(GmMatchOverviewTest, RatingLine) {
  struct Case {
    uint32_t kind, rank, rating;
    const char* want;
  } cases[] = {
      {16, 7, 1500, "61746{10:4{1:7},1:1500}"},
      {3, 7, 1500, "531{10:4{1:7},1:1500}"},
      {12, 0, 1500, "531{10:537{},1:1500}"},
      {16, 3, 0, "61746{10:4{1:3},1:1000}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GmTextSpy(GmMatchRatingText(c.kind, c.rank, c.rating)), c.want) << c.kind << " " << c.rank;
}

TEST_F(GmMatchOverviewTest, FlashPaintsItsColourOnLayerEightUntilDestroyed) {
  const uint32_t colour = 0x80FF0000;
  const FrId flash = view().Open(int32_t(GM_CHILD_SCREEN_FLASH), GmOverlayProcOwn,
                                 reinterpret_cast<uintptr_t>(&colour), 128);
  Frame();
  EXPECT_NE(spy().Tree(flash).find("8:1"), std::string::npos) << spy().Tree(flash);
  FrDestroy(flash);
  Frame();
}

}  // namespace

// The area map's party and agent layers: atlas pages of sixteen icons (the
// seventeenth opens a second page and makes the model anew; a visibility
// change drops only its page), which entries show and take clicks, the
// nearest member's click (the select request while observing), the agent
// dots by group with the ring on the focus agent, the agent click's
// selection broadcast and the focus change it causes, and the tip's place.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/MemArchive.h"
#include "support/graphics/GrFixture.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GmMapPartyLayersTest : public GmMapArchiveKit {
 protected:
  static std::string Point(Vec2 w) { return std::to_string(w.x) + "," + std::to_string(w.y); }
  // Entry `agent` at map point `m` with `flags` and a name.
  void Entry(uint32_t agent, Vec2 m, uint32_t flags) {
    Send(141, {{1, N(agent)}, {2, Point(WorldOf(m))}, {3, "0"}, {4, "0"}, {5, N(flags)}, {6, "0"},
               {7, "\"M" + N(agent) + "\""}});
  }
  void Open(bool observing = false) {
    MapWorld();
    OnMap(kGdMapFixPlain, 0, observing);
    window_ = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
    FrSetRect(window_, Vec2{100, 100}, Vec2{400, 300});
    v_ = GmMapWindowOf(window_);
    ASSERT_NE(v_, nullptr);
    party_ = static_cast<GmMapLayerParty*>(GmMapWindowFindLayer(v_, GM_MAP_PARTY_OPS));
    agents_ = static_cast<GmMapLayerAgents*>(GmMapWindowFindLayer(v_, GM_MAP_AGENTS_OPS));
    ASSERT_NE(party_, nullptr);
    GmMapProjectionSetZoom(v_->projection, 1);
  }
  // The mouse record of frame point `f` (-1..1) over the window.
  static FrMouseMsgRec Mouse(Vec2 f, uint32_t doubleClick = 0) { return {0, doubleClick, f.x, f.y, 1, 0, 0, 0, 0}; }
  // The frame point over map point `m`.
  Vec2 FrameAt(Vec2 m) const {
    const Vec2 c = v_->projection->spring.current, s = v_->projection->viewSize;
    const float z = v_->projection->ops->zoom(v_->projection);
    return {(m.x - c.x) * 2 * z / s.x, -(m.y - c.y) * 2 * z / s.y};
  }
  FrId window_ = 0;
  GmMapAreaView* v_ = nullptr;
  GmMapLayerParty* party_ = nullptr;
  GmMapLayerAgents* agents_ = nullptr;
};

TEST_F(GmMapPartyLayersTest, SeventeenthIconOpensAPageAndAVisibilityChangeDropsOnlyItsPage) {
  Explored(64, 48, {});  // no ground explored: only always-shown entries show
  Open();
  for (uint32_t a = 1; a <= 16; ++a) Entry(100 + a, {400 + float(a), 300}, 1);
  GmMapWindowStep(v_, 0.016f);
  ASSERT_EQ(party_->pages.size(), 1u);
  EXPECT_EQ(GrModelFromHandle(party_->sprites)->partCount, 1u);
  Entry(117, {380, 300}, 1);
  EXPECT_EQ(party_->pages.size(), 2u);
  EXPECT_EQ(party_->rebuildModel, 1u);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(GrModelFromHandle(party_->sprites)->partCount, 2u);
  EXPECT_EQ(party_->rebuildModel, 0u);
  EXPECT_EQ(party_->members[117].iconSlot, 16u);
  EXPECT_EQ(party_->pageVertices[0].size(), 64u);
  EXPECT_EQ(party_->pageVertices[1].size(), 4u);

  // Member 117 goes into unexplored ground without its flag: page 1 only.
  Entry(117, {380, 300}, 0);
  EXPECT_NE(party_->pages[0].geometry, nullptr);
  EXPECT_EQ(party_->pages[1].geometry, nullptr);
  EXPECT_EQ(party_->members[117].visible, 0u);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(party_->pageVertices[1][0].colour >> 24, 0u) << "drawn transparent";
  // Icon slot 17's cell on page 1.
  EXPECT_EQ(GmMapPartyCellOf(17).x, 32u);
  EXPECT_EQ(GmMapPartyCellOf(21).y, 32u);

  // A zoom change drops every page; the next update builds them at the new size.
  GmMapProjectionSetZoom(v_->projection, 2);
  GmMapLayerZoomChanged(party_);
  EXPECT_EQ(party_->pages[0].geometry, nullptr);
  EXPECT_EQ(party_->pages[1].geometry, nullptr);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(party_->pagesBuilt, 2u);
  EXPECT_FLOAT_EQ(party_->pageVertices[0][1].x - party_->pageVertices[0][0].x, 16);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(party_->pagesBuilt, 0u) << "nothing dropped, nothing built";
}

// Members come and go: a gone entry's slot serves the next member (the pages
// grow only with the members at once), a move re-places only its page's
// quads, and an unchanged icon is not copied again.
TEST_F(GmMapPartyLayersTest, GoneEntriesGiveTheirSlotsBackAndMovesRebuildOnlyTheirPage) {
  Explored(64, 48, {});
  Open();
  for (uint32_t a = 1; a <= 17; ++a) Entry(100 + a, {400 + float(a), 300}, 1);
  GmMapWindowStep(v_, 0.016f);
  ASSERT_EQ(party_->pages.size(), 2u);
  const uint32_t slot = party_->members[105].iconSlot;
  // A hundred members in turn take the place of one that left.
  for (uint32_t k = 0; k < 100; ++k) {
    const uint32_t gone = k == 0 ? 105 : 300 + k - 1, next = 300 + k;
    Send(143, {{1, N(gone)}});
    Entry(next, {500, 320}, 1);
    EXPECT_EQ(party_->members[next].iconSlot, slot);
  }
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(party_->pages.size(), 2u) << "no page for members that left";
  EXPECT_EQ(party_->active.size(), 17u);
  // A move of a first-page member: that page alone, the quad at the new point.
  const float before = party_->pageVertices[0][0].x;
  Entry(101, {450, 300}, 1);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(party_->pagesBuilt, 1u);
  EXPECT_NE(party_->pageVertices[0][0].x, before) << "the moved member's quad follows it";
}

// A slot given back and taken again shows the new member's icon, or none
// when the new member has no icon file: nothing of the former one's.
TEST_F(GmMapPartyLayersTest, AReusedSlotKeepsNothingOfTheFormerIcon) {
  constexpr uint32_t kIconFile = 0x3F001;
  archive_.Add(kIconFile, 0, ContentSolidDds(32, 0xFFFF0000u));
  Explored(64, 48, {});
  Open();
  auto entry = [&](uint32_t agent, uint32_t icon) {
    Send(141, {{1, N(agent)}, {2, Point(WorldOf({400, 300}))}, {3, "0"}, {4, "0"}, {5, "1"}, {6, N(icon)},
               {7, "\"M\""}});
  };
  // The cell's texels of the member's slot.
  auto cell = [&](uint32_t agent) {
    const uint32_t slot = party_->members[agent].iconSlot;
    uint32_t width = 0, height = 0;
    HandleRec* page = party_->pages[GmMapPartyPageOf(slot)].texture;
    const std::vector<uint32_t> texels = GrFixture::TextureTexels(page, &width, &height);
    std::vector<uint32_t> out;
    if (texels.empty()) return std::vector<uint32_t>(GM_MAP_PARTY_CELL * GM_MAP_PARTY_CELL, 0);  // no pixels yet
    const ImgPoint at = GmMapPartyCellOf(slot);
    for (uint32_t y = 0; y < GM_MAP_PARTY_CELL; ++y)
      for (uint32_t x = 0; x < GM_MAP_PARTY_CELL; ++x) out.push_back(texels[(at.y + y) * width + at.x + x]);
    return out;
  };
  const std::vector<uint32_t> blank(GM_MAP_PARTY_CELL * GM_MAP_PARTY_CELL, 0);
  entry(101, kIconFile);
  GmMapWindowStep(v_, 0.016f);
  ASSERT_NE(cell(101), blank) << "the icon is in its cell";
  const uint32_t slot = party_->members[101].iconSlot;
  Send(143, {{1, "101"}});
  entry(102, 0);
  GmMapWindowStep(v_, 0.016f);
  ASSERT_EQ(party_->members[102].iconSlot, slot);
  EXPECT_EQ(cell(102), blank);
}

// Which entries show (alpha 255) and take clicks: the always-shown flag, the
// map's own picture (while observing), an explored cell, or a point beyond
// the explored grid.
TEST_F(GmMapPartyLayersTest, EntriesShowAndTakeClicksByFlagPictureOrExploredGround) {
  struct Row {
    const char* what;
    uint32_t flags;
    bool observing;
    bool explored;
    uint32_t gridW, gridH;
    Vec2 at;
    bool shown;
  };
  // Map point (400, 300) is explored cell (12, 9); (1100, 600) is cell (34, 18).
  const Row rows[] = {
      {"unexplored ground", 0, false, false, 64, 48, {400, 300}, false},
      {"the always-shown flag", 1, false, false, 64, 48, {400, 300}, true},
      {"explored ground", 0, false, true, 64, 48, {400, 300}, true},
      {"beyond the explored grid", 0, false, false, 32, 16, {1100, 600}, true},
      {"inside a small grid, unexplored", 0, false, false, 32, 16, {400, 300}, false},
      {"the map's own picture", 0, true, false, 64, 48, {500, 500}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.explored) Explored(r.gridW, r.gridH, {{12, 9}});
    else Explored(r.gridW, r.gridH, {});
    Open(r.observing);
    const Vec2 at = r.at;
    Entry(7, at, r.flags);
    GmMapWindowStep(v_, 0.016f);
    ASSERT_EQ(party_->pageVertices[0].size(), 4u);
    EXPECT_EQ(party_->pageVertices[0][0].colour >> 24, r.shown ? 255u : 0u);
    const FrMouseMsgRec m = Mouse(FrameAt(at));
    EXPECT_EQ(GmMapLayerClick(party_, &m), r.shown ? 1u : 0u);
    FrDestroy(window_);
    Send(143, {{1, "7"}});  // the entry cleared
  }
}

// The nearest visible member within 13/zoom takes the click (the first
// found on a tie); while observing, the select request names it.
TEST_F(GmMapPartyLayersTest, NearestMemberTakesTheClick) {
  Explored(64, 48, {});
  Open(true);
  Entry(5, {510, 500}, 1);
  Entry(6, {490, 500}, 1);
  Entry(8, {500, 511}, 1);
  GmMapWindowStep(v_, 0.016f);
  struct Row {
    Vec2 click;
    uint32_t agent;  // 0: none
  };
  const Row rows[] = {{{500, 500}, 5}, {{492, 500}, 6}, {{500, 510}, 8}, {{530, 530}, 0}, {{510, 487.5f}, 5}};
  for (const Row& r : rows) {
    SentIds();
    const FrMouseMsgRec m = Mouse(FrameAt(r.click));
    EXPECT_EQ(GmMapLayerClick(party_, &m), r.agent ? 1u : 0u) << r.click.x << "," << r.click.y;
    const std::vector<uint32_t> sent = SentIds();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 73u), r.agent ? 1 : 0);
  }
}

// The dots: four vertices for each agent a group lists, in group order (an
// agent two groups list is drawn twice, the later over the earlier), half
// size 7/zoom, the right half of the picture for group 4, the colour halved
// for groups 1 to 3; the ring on the focus agent only.
TEST_F(GmMapPartyLayersTest, AgentDotsByGroupWithTheRingOnTheFocusAgent) {
  Open(true);
  ASSERT_NE(agents_, nullptr);
  GmMapLayerAgents* a = agents_;
  struct Agent {
    uint32_t id, listMask;
    Vec2 map;
  };
  // 0x800000 only group 1 lists, 0x80 only group 4, 0x1 groups 3 and 7.
  const Agent placed[] = {{21, 0x800000, {480, 500}}, {22, 0x80, {500, 520}}, {23, 0x1, {520, 500}}};
  Send(86, {{1, "1"}, {2, N(0x3E0E0)}, {4, N(0x64000000)}, {8, "3"}, {9, "\"\\u0108\\u0107Imp\\u0001\""}});
  for (const Agent& g : placed) {
    Send(33, {{1, N(g.id)}, {2, "0x20000001"}, {3, "1"}, {4, "1"}, {5, Point(WorldOf(g.map))}, {7, "0.0,1.0"},
              {9, "288.0"}, {10, "1.0"}, {11, N(0x41a00000)}, {13, N(0x41000000)}});
    av->DeclareView(g.id);
    av->Edit(g.id)->listMask = g.listMask;
    av->Edit(g.id)->colour = 0xFF80C040u;
  }
  AgClockAdvance(0);
  GmMapProjectionSetZoom(v_->projection, 2);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(a->ringColour, 0u) << "no focus agent, no ring";
  struct Want {
    uint32_t agent;
    float u0;
    uint32_t colour;
  };
  const Want want[] = {{21, 0, 0xFF406020u}, {23, 0, 0xFF406020u}, {22, 0.5f, 0xFF80C040u}, {23, 0, 0xFF80C040u}};
  ASSERT_EQ(a->agents.size(), 4u);
  ASSERT_EQ(a->vertices.size(), 16u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a->agents[i], want[i].agent);
    const GmMapAgentVertex* q = &a->vertices[i * 4];
    EXPECT_FLOAT_EQ(q[0].u, want[i].u0);
    EXPECT_FLOAT_EQ(q[1].u, want[i].u0 + 0.5f);
    EXPECT_FLOAT_EQ(q[2].v, GM_MAP_AGENT_DOT_V);
    EXPECT_EQ(q[0].colour, want[i].colour);
    EXPECT_FLOAT_EQ(q[1].x - q[0].x, 7) << "half size 7 / zoom 2, twice";
    EXPECT_FLOAT_EQ((q[0].x + q[1].x) / 2, a->positions[i].x);
  }
  EXPECT_NEAR(a->positions[0].x, 480, 1e-2f);
  EXPECT_NEAR(a->positions[0].y, -500, 1e-2f);

  av->SetFocusAgent(22);
  GmMapWindowStep(v_, 0.016f);
  EXPECT_EQ(a->ringColour, GM_MAP_AGENT_RING_COLOUR);
  const GrMatrix* m = GrModelGetTransform(GrModelFromHandle(a->ring), 0);
  EXPECT_NEAR(m->m[0][3], 500, 1e-2f);
  EXPECT_NEAR(m->m[1][3], -520, 1e-2f);
  EXPECT_NEAR(m->m[0][0], 21.0f / 2, 1e-4f);

  // A click on agent 21's dot selects it ({6, agent}; {3, agent} with the
  // record's bit 0); the focus change that follows moves nothing, the next does.
  for (uint32_t doubleClick : {0u, 1u}) {
    events.Take();
    const FrMouseMsgRec click = Mouse(FrameAt({481, 501}), doubleClick);
    EXPECT_EQ(GmMapLayerClick(a, &click), 1u);
    const auto told = events.Of<GameEvtGmSelectAgent>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]->RecordAs<GameEvtGmSelectAgent>()->agent, 21u);
    EXPECT_EQ(told[0]->RecordAs<GameEvtGmSelectAgent>()->flags, doubleClick ? 3u : 6u);
    EXPECT_EQ(a->clicked, 1u);
  }
  const FrMouseMsgRec miss = Mouse(FrameAt({440, 440}));
  EXPECT_EQ(GmMapLayerClick(a, &miss), 0u);
  v_->projection->lastPoint = Vec2{560, 560};
  const Vec2 before = v_->projection->spring.target;
  GmMapLayerEvent(a, GameEvtAvFocusAgent::kNumber, nullptr);
  EXPECT_EQ(a->clicked, 0u);
  EXPECT_FLOAT_EQ(v_->projection->spring.target.x, before.x);
  GmMapLayerEvent(a, GameEvtAvFocusAgent::kNumber, nullptr);
  EXPECT_FLOAT_EQ(v_->projection->spring.target.x, 560);
}

// With 2,000 agents over the seven groups, the dots' arrays and vertex set
// keep their size: after the first update at that count none allocates.
TEST_F(GmMapPartyLayersTest, AgentUpdatesAfterTheFirstAllocateNothing) {
  Open(true);
  ASSERT_NE(agents_, nullptr);
  constexpr uint32_t kAgents = 2000, kFirst = 1000;
  for (uint32_t i = 0; i < kAgents; ++i) {
    const uint32_t id = kFirst + i;
    const Vec2 m{float(100 + i % 50 * 16), float(100 + i / 50 * 16)};
    Send(33, {{1, N(id)}, {2, "0x20000001"}, {3, "1"}, {4, "1"}, {5, Point(WorldOf(m))}, {7, "0.0,1.0"},
              {9, "288.0"}, {10, "1.0"}, {11, N(0x41a00000)}, {13, N(0x41000000)}});
    av->DeclareView(id);
    av->Edit(id)->listMask = GM_MAP_AGENT_GROUP_TABLE[i % GM_MAP_AGENT_GROUPS].mask;
  }
  AgClockAdvance(0);
  av->SetFocusAgent(kFirst + 3);
  GmMapLayerUpdate(agents_, 0.016f);
  ASSERT_GE(agents_->agents.size(), kAgents);
  ASSERT_EQ(agents_->ringColour, GM_MAP_AGENT_RING_COLOUR);
  // The heap counter sees the program's own heap calls; the standard
  // arrays' blocks must stay where they are (the sanitizer never hands a
  // freed block out again soon, so a reallocation moves them).
  const auto blocks = [this] {
    std::vector<const void*> b{agents_->agents.data(), agents_->positions.data(), agents_->vertices.data(),
                               agents_->indices.data()};
    for (const Array<uint32_t>& g : agents_->groups) b.push_back(g.Data());
    return b;
  };
  const std::vector<const void*> first = blocks();
  for (int frame = 2; frame <= 4; ++frame) {
    AllocCounter counter;
    GmMapLayerUpdate(agents_, 0.016f);
    EXPECT_EQ(counter.Stop().allocs, 0u) << "update " << frame;
    EXPECT_EQ(blocks(), first) << "update " << frame;
  }
}

// The server decides how many agents there are: past what 16-bit indices
// reach (16,384 quads) the rest go undrawn instead of wrapping onto others.
TEST_F(GmMapPartyLayersTest, AgentsPastTheIndexRangeAreLeftUndrawn) {
  Open(true);
  ASSERT_NE(agents_, nullptr);
  constexpr uint32_t kAgents = 16400, kFirst = 1000;
  for (uint32_t i = 0; i < kAgents; ++i) {
    const uint32_t id = kFirst + i;
    const Vec2 m{float(100 + i % 128 * 4), float(100 + i / 128 * 4)};
    Send(33, {{1, N(id)}, {2, "0x20000001"}, {3, "1"}, {4, "1"}, {5, Point(WorldOf(m))}, {7, "0.0,1.0"},
              {9, "288.0"}, {10, "1.0"}, {11, N(0x41a00000)}, {13, N(0x41000000)}});
    av->DeclareView(id);
    av->Edit(id)->listMask = GM_MAP_AGENT_GROUP_TABLE[0].mask;
  }
  AgClockAdvance(0);
  GmMapLayerUpdate(agents_, 0.016f);
  ASSERT_GT(agents_->agents.size(), 16384u);
  EXPECT_EQ(agents_->indices.size(), 16384u * 6);
  EXPECT_EQ(agents_->indices.back(), uint16_t(16383 * 4 + 3));
}

TEST(GmMapTipTest, TipSits32RightOfAndAboveTheCursor) {
  struct Row {
    Vec2 p, want;
  };
  // A view of 400 x 300: the tip's offset from the frame's upper-left is
  // the cursor's plus 32 right and 32 up.
  const Row rows[] = {{{-1, -1}, {32, -332}}, {{0, 0}, {232, -182}}, {{1, 1}, {432, -32}}};
  for (const Row& r : rows) {
    const Vec2 got = GmMapTipOffset(r.p, {400, 300});
    EXPECT_FLOAT_EQ(got.x, r.want.x);
    EXPECT_FLOAT_EQ(got.y, r.want.y);
  }
}

}  // namespace

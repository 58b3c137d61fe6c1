// The area map's flag layer: present only on an instance where the player
// has heroes, the party flag and the first three heroes' flags from the
// server's points, the near picture when a visible party entry stands
// closer than 384 world units, each flag's quarter of the picture, and its
// place on the map at the window's zoom.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The flag point of the near tests: map point (700, 600) on the fixture
// map's instance area, explored cell (21, 18).
constexpr float kFlagX = 9600, kFlagY = 86400;
constexpr uint32_t kEntry = 30;

class GmMapHeroFlagsTest : public GmMapKit {
 protected:
  // Heroes 1 to `count` of the pool, activated as agents 21 and on.
  void Heroes(uint32_t count) {
    for (uint32_t h = 1; h <= count; ++h) {
      Send(115, {{1, N(h)}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
      Send(114, {{1, N(h)}, {2, N(20 + h)}, {3, "8"}, {4, "1"}});
    }
  }
  static std::string Point(float x, float y) { return std::to_string(x) + "," + std::to_string(y); }
  void PartyFlag(float x, float y) { Send(103, {{1, Point(x, y)}}); }
  void HeroFlag(uint32_t agent, float x, float y) { Send(102, {{1, N(agent)}, {2, Point(x, y)}}); }
  // Party entry kEntry at (x, y) with `flags`.
  void Entry(float x, float y, uint32_t flags) {
    Send(141, {{1, N(kEntry)}, {2, Point(x, y)}, {3, "0"}, {4, "0"}, {5, N(flags)}, {6, "0"}, {7, "\"Kai\""}});
  }
  // The window on the fixture map's instance of `type`; its flag layer or null.
  GmMapLayerHeroFlags* Open(uint32_t type = 1) {
    MapWorld();
    OnMap(kGdMapFixPlain, type);
    window_ = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
    FrSetRect(window_, Vec2{100, 100}, Vec2{400, 300});
    v_ = GmMapWindowOf(window_);
    return v_ ? static_cast<GmMapLayerHeroFlags*>(GmMapWindowFindLayer(v_, GM_MAP_HERO_FLAGS_OPS)) : nullptr;
  }
  // The u and v spans of a flag's quad.
  static std::vector<float> Span(HandleRec* model) {
    CIGrModel* m = GrModelFromHandle(model);
    const auto* geoset = static_cast<CIGrGeoset*>(GrModelGetPartGeometry(m, 0));
    const CIGrGeosetData* d = geoset->data;
    const uint32_t uvAt = GrFvfTexSetOffset(d->format, 0);
    float u0 = 9, v0 = 9, u1 = -9, v1 = -9;
    for (uint32_t i = 0; i < d->vertexCount; ++i) {
      float uv[2];
      std::memcpy(uv, d->vertices.Data() + size_t(i) * d->vertexSize + uvAt, sizeof uv);
      u0 = std::min(u0, uv[0]), u1 = std::max(u1, uv[0]);
      v0 = std::min(v0, uv[1]), v1 = std::max(v1, uv[1]);
    }
    return {u0, u1, v0, v1};
  }
  FrId window_ = 0;
  GmMapAreaView* v_ = nullptr;
};

TEST_F(GmMapHeroFlagsTest, TheLayerNeedsAnInstanceAndHeroes) {
  struct Row {
    uint32_t type, heroes;  // heroes only grow from row to row
    bool layer;
  };
  const Row rows[] = {{1, 0, false}, {0, 1, false}, {1, 1, true}, {3, 4, true}};
  uint32_t have = 0;
  for (const Row& r : rows) {
    for (; have < r.heroes; ++have) {
      Send(115, {{1, N(have + 1)}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
      Send(114, {{1, N(have + 1)}, {2, N(21 + have)}, {3, "8"}, {4, "1"}});
    }
    EXPECT_EQ(Open(r.type) != nullptr, r.layer) << "type " << r.type << ", " << r.heroes << " heroes";
    FrDestroy(window_);
  }
}

// A flag shows the near picture when a visible entry stands closer than 384
// world units; an entry counts when always visible, or in explored ground,
// or beyond the explored grid.
TEST_F(GmMapHeroFlagsTest, NearPictureForAVisibleEntryWithin384Units) {
  Heroes(1);
  GmMapLayerHeroFlags* flags = Open();
  ASSERT_NE(flags, nullptr);
  struct Row {
    const char* what;
    float distance;
    uint32_t entryFlags;
    uint32_t gridW, gridH;
    bool explored;  // cell (21, 18)
    uint32_t nearCell;
  };
  const Row rows[] = {
      {"383 from an entry on explored ground", 383, 0, 64, 48, true, 1},
      {"384 from it", 384, 0, 64, 48, true, 0},
      {"383 from an entry on unexplored ground", 383, 0, 64, 48, false, 0},
      {"383 from an always visible entry on unexplored ground", 383, 1, 64, 48, false, 1},
      {"383 from an entry beyond the grid", 383, 0, 32, 16, false, 1},
      {"383 below it, explored", -383, 0, 64, 48, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.explored) Explored(r.gridW, r.gridH, {{21, 18}});
    else Explored(r.gridW, r.gridH, {});
    Entry(kFlagX, kFlagY + r.distance, r.entryFlags);
    PartyFlag(kFlagX, kFlagY);
    const GmMapHeroFlag& f = flags->flags[0];
    ASSERT_NE(f.model, nullptr);
    EXPECT_EQ(f.nearCell, r.nearCell);
    EXPECT_EQ(Span(f.model), (std::vector<float>{0, 0.25f, 0.5f * float(r.nearCell), 0.5f + 0.5f * float(r.nearCell)}));
  }
}

// A hero's flag goes to its place in the hero table (from 1); the fourth
// hero's, and an unknown agent's past the table, never show.
TEST_F(GmMapHeroFlagsTest, HeroFlagsByTablePlace) {
  Heroes(4);
  GmMapLayerHeroFlags* flags = Open();
  ASSERT_NE(flags, nullptr);
  for (const GmMapHeroFlag& f : flags->flags) {
    EXPECT_EQ(f.model, nullptr) << "no flag placed yet";
    EXPECT_TRUE(GmMapIsNoPoint(f.point));
  }
  struct Row {
    uint32_t agent;
    int32_t flag;  // -1: none
  };
  const Row rows[] = {{22, 2}, {21, 1}, {23, 3}, {24, -1}, {99, -1}};
  float x = 4800;
  for (const Row& r : rows) {
    x += 960;
    HeroFlag(r.agent, x, 48000);
    for (uint32_t i = 0; i < GM_MAP_HERO_FLAGS; ++i) {
      if (int32_t(i) != r.flag) continue;
      EXPECT_FLOAT_EQ(flags->flags[i].point.x, x) << "agent " << r.agent;
      ASSERT_NE(flags->flags[i].model, nullptr);
      EXPECT_EQ(Span(flags->flags[i].model)[0], 0.25f * float(i));
    }
    if (r.flag < 0)
      for (const GmMapHeroFlag& f : flags->flags) EXPECT_NE(f.point.x, x) << "agent " << r.agent;
  }
  // The party flag is flag 0.
  PartyFlag(9600, 9600);
  EXPECT_FLOAT_EQ(flags->flags[0].point.x, 9600);
  EXPECT_EQ(Span(flags->flags[0].model)[0], 0);
}

// Flags placed before the window opened show at once, at their map point
// (render y down) scaled by 1/zoom, and follow a zoom change.
TEST_F(GmMapHeroFlagsTest, PlacedFlagsShowAtTheirMapPointAtTheZoom) {
  Heroes(2);
  MapWorld();
  OnMap(kGdMapFixPlain, 1);
  PartyFlag(9600, 48000);
  HeroFlag(22, 19200, 38400);
  GmMapLayerHeroFlags* flags = Open();
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->flags[1].model, nullptr) << "hero 1 has no flag";
  EXPECT_EQ(flags->flags[3].model, nullptr) << "no third hero";
  for (float zoom : {1.0f, 2.5f}) {
    input().Wheel(0, Vec2{300, 250});
    GmMapProjectionSetZoom(v_->projection, zoom);
    GmMapLayerZoomChanged(flags);
    struct Want {
      uint32_t flag;
      Vec2 map;  // on the instance area (600, 500, 700, 600)
    };
    for (const Want& w : {Want{0, {700, 1000}}, Want{2, {800, 1100}}}) {
      const GrMatrix* m = GrModelGetTransform(GrModelFromHandle(flags->flags[w.flag].model), 0);
      EXPECT_NEAR(m->m[0][3], w.map.x, 1e-2f) << w.flag;
      EXPECT_NEAR(m->m[1][3], -w.map.y, 1e-2f) << w.flag;
      EXPECT_NEAR(m->m[0][0], 1 / zoom, 1e-5f) << w.flag;
    }
  }
}

}  // namespace

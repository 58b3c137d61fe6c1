// The compass canvas: flags from the server's events, the requests that move
// them, and pings (life, ripples, agents, points beyond the rim).
#include "Client/Character/ChCliInternal.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/UiArtApi.h"
#include "support/gameui/CompassKit.h"
#include "support/gameui/GmCamMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kCanvasTestUnits = 4500 / 0.40625f;

uint32_t CanvasBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class CompassCanvasTest : public CompassKit {
 protected:
  void SetUp() override {
    CompassKit::SetUp();
    if (ChCliContext* c = ChCliGetContext()) c->waypoint = AgPosUnset();
  }
  void TearDown() override {
    if (ChCliContext* c = ChCliGetContext()) c->waypoint = AgPosUnset();
    CompassKit::TearDown();
  }
  static CompassCanvasLayer& Canvas() { return *dynamic_cast<CompassCanvasLayer*>(State().canvas); }
  // Seven heroes, agents 501 to 507, without flags.
  static void SevenHeroes() {
    for (uint32_t n = 1; n <= 7; ++n) Hero(n, 500 + n, Vec2{INFINITY, INFINITY});
  }
  static void HeroFlag(uint32_t agent, Vec2 at, uint32_t plane = 0) {
    GameEvtCharHeroMoveRec rec{agent, GameEvtCharMapPoint{at.x, at.y, plane, 0}};
    GameEvtSend<GameEvtCharHeroMove>(&rec);
  }
  static void PartyFlag(Vec2 at) {
    GameEvtCharMapPoint rec{at.x, at.y, 0, 0};
    GameEvtSend<GameEvtCharWaypointSet>(&rec);
  }
  // One party request (31) and one hero request (30, for `heroAgent`), both
  // for the world point `at` on plane 0.
  using Sent = std::vector<std::vector<uint32_t>>;
  static void ExpectBothAt(const Sent& party, const Sent& hero, uint32_t heroAgent, Vec2 at, float tolerance) {
    ASSERT_EQ(party.size(), 1u);
    ASSERT_EQ(hero.size(), 1u);
    EXPECT_NEAR(*reinterpret_cast<const float*>(&party[0][0]), at.x, tolerance);
    EXPECT_NEAR(*reinterpret_cast<const float*>(&party[0][1]), at.y, tolerance);
    EXPECT_EQ(party[0][2], 0u);
    EXPECT_EQ(hero[0][0], heroAgent);
    EXPECT_EQ(hero[0][1], party[0][0]);
    EXPECT_EQ(hero[0][2], party[0][1]);
  }
  // The compass point of a world offset from the followed agent at the origin.
  Vec2 At(Vec2 world) const {
    const float side = State().rect.width;
    return Vec2{side * (0.5f + world.x / kCanvasTestUnits), side * (0.5f + world.y / kCanvasTestUnits)};
  }
};

TEST_F(CompassCanvasTest, FlagEventsPlaceTheirSlotsFlagWithItsCell) {
  SevenHeroes();
  Follow(7, Vec2{0, 0});
  Open();
  av->TakeCalls();
  sound.Start();
  const struct {
    uint32_t agent, slot, near, cell;
  } cases[] = {{0, 0, 0, 0}, {501, 1, 0, 1}, {502, 2, 1, 6}, {503, 3, 0, 3},
               {504, 4, 0, 1}, {505, 5, 0, 1}, {506, 6, 1, 5}, {507, 7, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    sound.Forget();
    Canvas().FlagEvent(c.agent, Vec2{100.0f * float(c.slot), -50}, 2, c.near);
    EXPECT_TRUE(sound.Played(UI_ART_COMPASS_FLAG_SOUND));
    const auto& flag = Canvas().FlagAt(c.slot);
    EXPECT_TRUE(flag.placed);
    EXPECT_NE(flag.model, nullptr);
    EXPECT_EQ(flag.cell, c.cell);
    const auto shows = av->CallsOf("AvFlagShow");
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows.back().args[0].u32, c.slot);
    EXPECT_EQ(shows.back().args[1].f, 100.0f * float(c.slot));
    EXPECT_EQ(shows.back().args[3].u32, 2u);
  }
  // Through the events: an infinite point removes the flag, silently.
  sound.Forget();
  HeroFlag(503, Vec2{INFINITY, INFINITY});
  EXPECT_FALSE(sound.Played(UI_ART_COMPASS_FLAG_SOUND));
  EXPECT_FALSE(Canvas().FlagAt(3).placed);
  EXPECT_EQ(Canvas().FlagAt(3).model, nullptr);
  ASSERT_EQ(av->CallsOf("AvFlagRemove").size(), 1u);
  EXPECT_EQ(av->CallsOf("AvFlagRemove")[0].args[0].u32, 3u);
  PartyFlag(Vec2{INFINITY, INFINITY});
  EXPECT_FALSE(Canvas().FlagAt(0).placed);
  // A placed flag sits at its compass point, on the rim of 0.40625 when beyond.
  HeroFlag(501, Vec2{1000, 0});
  HeroFlag(502, Vec2{0, -20000});
  Frame();
  const Vec2 near = At(Vec2{1000, 0}), far = Canvas().FlagAt(2).at;
  EXPECT_NEAR(Canvas().FlagAt(1).at.x, near.x, 0.01f);
  EXPECT_NEAR(Canvas().FlagAt(1).at.y, near.y, 0.01f);
  EXPECT_NEAR(far.x, 100, 0.01f);
  EXPECT_NEAR(far.y, 100 - 0.40625f * 200, 0.01f);
}

TEST_F(CompassCanvasTest, AFlagForAnAgentOutsideTheHeroTableChangesNothing) {
  SevenHeroes();
  Hero(8, 508, Vec2{INFINITY, INFINITY});  // an eighth hero has no slot
  Open();
  av->TakeCalls();
  log.Clear();
  for (uint32_t agent : {999u, 508u}) {
    SCOPED_TRACE(agent);
    HeroFlag(agent, Vec2{10, 10});
    for (uint32_t s = 0; s < 8; ++s) EXPECT_FALSE(Canvas().FlagAt(s).placed);
  }
  EXPECT_TRUE(av->CallsOf("AvFlagShow").empty());
  EXPECT_EQ(log.Count("CompassCanvas: a flag for agent"), 2u);
}

TEST_F(CompassCanvasTest, CreationRestoresThePlacedFlags) {
  ChCliGetContext()->waypoint = AgPos{300, 400, 0, 0};
  Hero(1, 501, Vec2{INFINITY, INFINITY});
  Hero(2, 502, Vec2{-100, 50});
  Open();
  EXPECT_TRUE(Canvas().FlagAt(0).placed);
  EXPECT_FALSE(Canvas().FlagAt(1).placed);
  EXPECT_TRUE(Canvas().FlagAt(2).placed);
  EXPECT_EQ(Canvas().FlagAt(2).x, -100);
  EXPECT_EQ(Canvas().FlagAt(2).cell, 2u);
}

// Placing only asks the server; the flag moves when its event comes back.
TEST_F(CompassCanvasTest, PlacingSendsTheFlagRequestsOnlyInAnInstanceOfTypeOne) {
  SevenHeroes();
  Follow(7, Vec2{0, 0});
  OnMap(kGmViewKitMap, 1);
  Open();
  SentOf(30);
  const Vec2 p = At(Vec2{960, -480});
  Canvas().PlaceFlagAtCompass(0, p);
  const auto party = SentOf(31);
  Canvas().PlaceFlagAtCompass(3, p);
  const auto hero = SentOf(30);
  ExpectBothAt(party, hero, 503, Vec2{960, -480}, 0.5f);
  EXPECT_FALSE(Canvas().FlagAt(3).placed);
  // Outside the disc, in a corner of the square: nothing.
  Canvas().PlaceFlagAtCompass(1, Vec2{5, 5});
  // A world point goes as it is, with plane 0.
  Canvas().PlaceFlag(1, Vec2{7, 8}, 0);
  const auto world = SentOf(30);
  ASSERT_EQ(world.size(), 1u);
  EXPECT_EQ(world[0], (std::vector<uint32_t>{501, CanvasBits(7), CanvasBits(8), 0}));
  // No ray hit (no map loaded): nothing.
  Canvas().PlaceFlagAtScreen(0, Vec2{0, 0});
  EXPECT_TRUE(SentOf(31).empty());
  // On flat ground the screen's centre sends the point the camera looks at,
  // on plane 0, for the party and for a hero.
  Sent partyHit, heroHit;
  {
    GmCamTestMap flat(GmCamTestMap::InPlace{}, 6144, [](float, float) { return 0.0f; });
    GrTransPush(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 1000, 1.0f);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{-300, 200, -900}, Vec3{240, -160, 0}, Vec3{0, 0, -1});
    Canvas().PlaceFlagAtScreen(0, Vec2{0, 0});
    partyHit = SentOf(31);
    Canvas().PlaceFlagAtScreen(2, Vec2{0, 0});
    heroHit = SentOf(30);
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
  }
  ExpectBothAt(partyHit, heroHit, 502, Vec2{240, -160}, 1);
  // Other instance types send nothing.
  for (uint32_t type : {0u, 2u}) {
    OnMap(kGmViewKitMap, type);
    Canvas().PlaceFlagAtCompass(0, p);
    EXPECT_TRUE(SentOf(31).empty());
    Canvas().PlaceFlag(2, Vec2{1, 1}, 0);
    EXPECT_TRUE(SentOf(30).empty());
  }
}

TEST_F(CompassCanvasTest, ClearingSendsInfinityForPlacedFlagsOnly) {
  Hero(1, 501, Vec2{INFINITY, INFINITY});
  Hero(2, 502, Vec2{40, 40});
  Hero(3, 503, Vec2{INFINITY, INFINITY});
  OnMap(kGmViewKitMap, 1);
  Open();
  const std::vector<uint32_t> cleared{502, CanvasBits(INFINITY), CanvasBits(INFINITY), 0};
  SentOf(30);
  Canvas().ClearFlag(1);
  EXPECT_TRUE(SentOf(30).empty());
  Canvas().ClearFlag(0);
  EXPECT_TRUE(SentOf(31).empty());
  Canvas().ClearFlag(2);
  EXPECT_EQ(SentOf(30), (std::vector<std::vector<uint32_t>>{cleared}));
  ChCliGetContext()->waypoint = AgPos{1, 2, 0, 0};
  for (uint32_t id : {30u, 31u}) {
    SCOPED_TRACE(id);
    Canvas().ClearAll();
    const std::vector<uint32_t> party{CanvasBits(INFINITY), CanvasBits(INFINITY), 0};
    EXPECT_EQ(SentOf(id), (std::vector<std::vector<uint32_t>>{id == 30 ? cleared : party}));
  }
}

TEST_F(CompassCanvasTest, PingsLastThreeSecondsWithARippleEverySecond) {
  Follow(7, Vec2{0, 0});
  Open();
  for (uint32_t i = 0; i < 9; ++i) Canvas().PingPoint(Vec2{float(i) * 100, 0}, 0x8000FF00u);
  ASSERT_EQ(Canvas().Pings().size(), 8u);  // the ninth is refused
  EXPECT_EQ(Canvas().Pings().back().x, 700);
  // The ripple fades with 1 - f² of each second; the ring only in the last one.
  const struct {
    uint32_t ms, ripple, ring;
  } steps[] = {{500, 96, 128}, {1000, 96, 128}, {1000, 96, 96}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    Later(s.ms);
    ASSERT_EQ(Canvas().Pings().size(), 8u);
    EXPECT_EQ(Canvas().Pings()[0].rippleColour, s.ripple << 24 | 0x00FF00u);
    EXPECT_EQ(Canvas().Pings()[0].ringColour, s.ring << 24 | 0x00FF00u);
  }
  Later(600);
  EXPECT_TRUE(Canvas().Pings().empty());
}

TEST_F(CompassCanvasTest, AnAgentPingFollowsItsAgentAndEndsWithItsView) {
  Follow(7, Vec2{0, 0});
  av->DeclareView(9);
  av->SetPosition(9, Vec3{900, 0, 0});
  Open();
  GameEvtPartyMemberValueRec called{1, 9, 0};  // member 1 called agent 9
  GameEvtSend<GameEvtPartyMemberValue>(&called);
  ASSERT_EQ(Canvas().Pings().size(), 1u);
  EXPECT_EQ(Canvas().Pings()[0].colour, kCanvasPingRed);
  Frame();
  EXPECT_NEAR(Canvas().Pings()[0].ringAt.x, At(Vec2{900, 0}).x, 0.01f);
  av->SetPosition(9, Vec3{0, 900, 0});
  Frame();
  EXPECT_NEAR(Canvas().Pings()[0].ringAt.y, At(Vec2{0, 900}).y, 0.01f);
  av->Destroy(9);
  Frame();
  EXPECT_TRUE(Canvas().Pings().empty());
}

// 6,000 units east: the ring on the circle of 0.375, the ripple's centre off the disc.
TEST_F(CompassCanvasTest, AFarPingHasItsRingOnTheCircleAndItsRippleOffTheDisc) {
  Follow(7, Vec2{0, 0});
  Open();
  GameEvtCharCompassNotice2Rec rec{int32_t(6000 / 96), 0, 0xFFFF0000u};
  GameEvtSend<GameEvtCharCompassNotice2>(&rec);
  ASSERT_EQ(Canvas().Pings().size(), 1u);
  Frame();
  const auto& p = Canvas().Pings()[0];
  EXPECT_EQ(p.x, 62 * 96);
  EXPECT_NEAR(p.ringAt.x, 100 + 0.375f * 200, 0.01f);
  EXPECT_NEAR(p.ringAt.y, 100, 0.01f);
  EXPECT_GT(p.rippleAt.x - 100, 0.40625f * 200);
  EXPECT_NEAR(p.rippleAt.y, 100, 0.01f);
}

}  // namespace

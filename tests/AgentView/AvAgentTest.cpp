#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class AvAgentTest : public AvKit {
 protected:
  void LookAtHouse() { Look({AV_KIT_HOUSE[0] - 800, AV_KIT_HOUSE[1], -800}, {AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], AV_KIT_ROOF}); }
  // The agent again, at (x, y) facing (fx, fy).
  static void Replace(uint32_t id, float x, float y, float fx, float fy, uint32_t plane = 0) {
    AgWorldClear(1);
    Agent(id, x, y, plane, fx, fy);
  }
};

TEST_F(AvAgentTest, AZeroHeadingIsTakenAsPlusX) {
  Agent(5, 100, 200, 0, 0, 0);
  AvTestView v(5, AV_KIND_CHAR, 0);
  EXPECT_EQ(v.facing.x, 1.0f);
  EXPECT_EQ(v.facing.y, 0.0f);
  EXPECT_EQ(v.facingAngle, 0.0f);
  EXPECT_EQ(v.position.x, 100.0f);
  EXPECT_EQ(v.position.y, 200.0f);
}

// An absent agent keeps its place and turns nowhere, logged once.
TEST_F(AvAgentTest, AViewWithoutItsAgentKeepsItsPlace) {
  AvTestView v(9, AV_KIND_CHAR, 0);
  v.position = {10, 20, 0};
  v.Update(0.5f);
  v.Update(0.5f);
  EXPECT_EQ(v.position.x, 10.0f);
  EXPECT_EQ(v.position.y, 20.0f);
  size_t lines = 0;
  for (const std::string& l : log.Lines())
    if (l.find("does not know the agent") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST_F(AvAgentTest, TurnsSnapBelowADegreeAndOtherwiseTurnAtLeastFiveRadiansASecond) {
  struct Case {
    float to;        // the new heading's angle
    float elapsed;
    float expected;  // the facing angle after one update
    uint32_t flag;
  };
  const float small = 0.01f;
  const Case cases[] = {
      {small, 0.1f, small, AV_FLAG_TURN_UP},                            // snaps
      {-small, 0.1f, 6.2831853f - small, AV_FLAG_TURN_DOWN},           // snaps across 0
      {0.2f, 0.01f, 0.05f, AV_FLAG_TURN_UP},                            // 5 rad/s
      {2.0f, 0.01f, 2.0f * 6.3661976f * 0.01f, AV_FLAG_TURN_UP},      // proportional
      {0.2f, 1.0f, 0.2f, AV_FLAG_TURN_UP},                              // never past d
      {-2.0f, 0.01f, 6.2831853f - 2.0f * 6.3661976f * 0.01f, AV_FLAG_TURN_DOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Agent(5, 0, 0, 0, 1, 0);
    AvTestView v(5, AV_KIND_CHAR, 0);
    Replace(5, 0, 0, std::cos(c.to), std::sin(c.to));
    v.Update(c.elapsed);
    EXPECT_NEAR(v.facingAngle, c.expected, 1e-4f);
    EXPECT_EQ(v.flags & (AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN), c.flag);
    AgWorldClear(1);
  }
}

TEST_F(AvAgentTest, AStandingAgentOnTheGroundReportsNoMoveAndFindsItsGround) {
  const Vec2 p = Flat();
  Agent(5, p.x, p.y);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  v.Update(0.1f);
  EXPECT_EQ(v.flags & AV_FLAG_NO_GROUND, 0u);
  EXPECT_NEAR(v.position.z, Ground(p.x, p.y, AV_KIT_PICK_RADIUS / 4) - 1, 0.01f);
  EXPECT_EQ(v.velocity.x, 0.0f);
}

// A standing view takes its ground one unit over the altitude found within a
// quarter of its picking radius, on every kind of the map's ground and on
// the house's roof plane.
TEST_F(AvAgentTest, ViewsStandOnTheGroundOfTheirPlane) {
  const uint32_t roof = RoofPlane();
  ASSERT_NE(roof, 0u);
  LookAtHouse();  // the house's model is loaded
  struct Case {
    const char* name;
    float x, y;
    uint32_t plane;
    float ground;
    float near;
  };
  const float slopeX = 1200, slopeY = 2000;
  const Case cases[] = {
      {"flat", AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0, AV_KIT_GROUND, 0.01f},
      {"slope", slopeX, slopeY, 0, AV_KIT_GROUND - slopeX * AV_KIT_SLOPE, 2},
      {"hill top", AV_KIT_HILL[0], AV_KIT_HILL[1], 0, AvKitMapHeight(AV_KIT_HILL[0], AV_KIT_HILL[1]), 2},
      {"pond bottom", AV_KIT_POND[0], AV_KIT_POND[1], 0, AvKitMapHeight(AV_KIT_POND[0], AV_KIT_POND[1]), 5},
      {"roof", AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], roof, AV_KIT_ROOF, 1},  // the prop's scale is 1 within 1/256
      {"under the roof", AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], 0, AV_KIT_GROUND, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Agent(5, c.x, c.y, c.plane);
    AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
    v.Update(0.1f);
    EXPECT_EQ(v.flags & AV_FLAG_NO_GROUND, 0u);
    EXPECT_EQ(v.position.z, Ground(c.x, c.y, AV_KIT_PICK_RADIUS / 4, c.plane) - 1);
    EXPECT_NEAR(v.position.z, c.ground - 1, c.near);
    AgWorldClear(1);
  }
  EXPECT_LT(AV_KIT_WATER_LEVEL, AvKitMapHeight(AV_KIT_POND[0], AV_KIT_POND[1]));  // the pond holds water
  Look({AV_KIT_POND[0] - 600, AV_KIT_POND[1], -400}, {AV_KIT_POND[0], AV_KIT_POND[1], 0});
  EXPECT_EQ(MapGetWaterLevel(), AV_KIT_WATER_LEVEL);
}

// A failed query keeps the last point found. A view back at that point with
// flag 0x1 asks again only on a prop plane: on the ground it keeps the flag.
TEST_F(AvAgentTest, AFailedQueryIsRepeatedInPlaceOnlyOnAPropPlane) {
  const uint32_t roof = RoofPlane();
  ASSERT_NE(roof, 0u);
  LookAtHouse();  // the house's model is loaded
  for (uint32_t plane : {0u, roof}) {
    SCOPED_TRACE(plane);
    const float x = AV_KIT_HOUSE[0], y = AV_KIT_HOUSE[1];
    Agent(5, x, y, plane);
    AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
    v.Update(0.1f);
    const float found = v.position.z;
    ASSERT_FALSE(v.flags & AV_FLAG_NO_GROUND);
    Replace(5, x + 20, y, 1, 0, plane);
    MapSetCurrent(nullptr);
    v.Update(0.1f);
    ASSERT_TRUE(v.flags & AV_FLAG_NO_GROUND);
    ASSERT_NO_FATAL_FAILURE(LoadMap());
    LookAtHouse();
    Replace(5, x, y, 1, 0, plane);
    v.Update(0.1f);
    EXPECT_EQ((v.flags & AV_FLAG_NO_GROUND) != 0, plane == 0);
    EXPECT_EQ(v.position.z, found);
    AgWorldClear(1);
  }
}

// A moved agent's velocity is the mean of the agent world's and the last;
// one that did not move while it had a velocity stops.
TEST_F(AvAgentTest, VelocityIsAveragedWhileMovingAndZeroedWhenStill) {
  const Vec2 p = Flat();
  Agent(5, p.x, p.y);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  v.velocity = {10, -4, 0};
  Replace(5, p.x + 30, p.y, 1, 0);
  v.Update(0.1f);
  EXPECT_EQ(v.velocity.x, 5.0f);  // the standing agent's 0 and the last 10
  EXPECT_EQ(v.velocity.y, -2.0f);
  EXPECT_EQ(v.position.x, p.x + 30);
  v.Update(0.1f);
  EXPECT_EQ(v.velocity.x, 0.0f);
}

// No ground found (here: the map is gone): flag 0x1, the height kept; found
// again, the flag goes.
TEST_F(AvAgentTest, AFailedAltitudeQueryKeepsTheHeight) {
  const Vec2 p = Flat();
  Agent(5, p.x, p.y);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  v.Update(0.1f);
  const float ground = v.position.z;
  ASSERT_FALSE(v.flags & AV_FLAG_NO_GROUND);
  Replace(5, p.x + 50, p.y, 1, 0);
  MapSetCurrent(nullptr);  // keeps nothing: the map is destroyed
  v.Update(0.1f);
  EXPECT_TRUE(v.flags & AV_FLAG_NO_GROUND);
  EXPECT_EQ(v.position.z, ground);
  EXPECT_EQ(v.position.x, p.x + 50);
}

// Orientation on slopes: with file flag 0x8 the model pitches along its
// facing and never rolls; forward and up are unit and perpendicular.
TEST_F(AvAgentTest, PitchingModelsFollowTheSlopeAlongTheirFacingOnly) {
  Agent(5, 0, 0);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_PITCHING_FILE);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int i = 0; i < 200; ++i) {
    const float a = next() * 6.2831853f, tilt = next() * 0.8f, n0 = next() * 6.2831853f;
    v.facing = {std::cos(a), std::sin(a)};
    v.groundNormal = {std::sin(tilt) * std::cos(n0), std::sin(tilt) * std::sin(n0), -std::cos(tilt)};
    v.Reorient();
    const Vec3 f = v.forward, u = v.up;
    EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z, 1.0f, 1e-4f);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-4f);
    EXPECT_NEAR(f.x * u.x + f.y * u.y + f.z * u.z, 0.0f, 1e-4f);
    // No roll: up stays in the vertical plane of the facing.
    EXPECT_NEAR(u.x * v.facing.y - u.y * v.facing.x, 0.0f, 1e-4f);
  }
  // On the map's slope: facing uphill (east) the model rises by the slope,
  // facing across it the model stays level.
  for (const float fy : {0.0f, 1.0f}) {
    SCOPED_TRACE(fy);
    const uint32_t id = fy == 0 ? 6 : 7;
    Agent(id, 1200, 2000, 0, 1 - fy, fy);
    AvTestView onSlope(id, AV_KIND_CHAR, AV_KIT_PITCHING_FILE);
    const float rise = fy == 0 ? -AV_KIT_SLOPE / std::sqrt(1 + AV_KIT_SLOPE * AV_KIT_SLOPE) : 0;
    EXPECT_NEAR(onSlope.forward.z, rise, 0.01f);
  }
  v.SetViewFlags(AV_FLAG_GIVEN_UP, true);
  v.SetGivenUp({0, 0.6f, -0.8f});
  v.Reorient();
  EXPECT_NEAR(v.up.y, 0.6f, 1e-6f);
}

TEST_F(AvAgentTest, TheFadeReachesZeroAtFiveThousandUnits) {
  struct Case {
    float distance;
    uint8_t requested;
    uint8_t expected;
  };
  const Case cases[] = {{4749, 255, 255}, {4750, 255, 255}, {4875, 255, 127}, {5000, 255, 0}, {5001, 255, 0},
                        {4749, 128, 128}, {4750, 128, 128}, {4875, 128, 64},  {5000, 128, 0}, {5001, 128, 0}};
  Agent(5, 0, 0);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    v.SetRequestedOpacity(c.requested);
    AvSeqSetCamera({v.position.x + c.distance, v.position.y, v.position.z}, v.position);
    EXPECT_EQ(v.DistanceFade(), c.expected);
  }
  // Cinematics force full opacity, except for a faded view.
  AvSeqSetCamera(v.position, {1, 0, 0});
  v.SetRequestedOpacity(128);
  AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, true);
  EXPECT_EQ(v.DistanceFade(), 255);
  v.SetFaded(true);
  EXPECT_EQ(v.DistanceFade(), 128);
  AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, false);
}

// The model's opacity is set only when the faded value changes: a value the
// model was given meanwhile stays until the fade moves.
TEST_F(AvAgentTest, TheFadeSetsTheModelsOpacityOnlyWhenItChanges) {
  Agent(5, 0, 0);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  const ModelInstance* model = ModelFromHandle(v.model);
  struct Case {
    float distance;
    uint8_t view;    // DistanceFade's answer
    uint32_t model;  // the model's opacity afterwards
  };
  const uint32_t kOther = 77;  // set on the model before each step
  const Case cases[] = {
      {4875, 127, 127},     // changed: set
      {4875, 127, kOther},  // the same: left alone
      {4876, 126, 126},
      {100, 255, 255},
      {200, 255, kOther},
      {5001, 0, 0},  // beyond the view distance: 0 at once
      {6000, 0, kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ModelSetAlpha(v.model, kOther);
    AvSeqSetCamera({v.position.x + c.distance, v.position.y, v.position.z}, v.position);
    EXPECT_EQ(v.DistanceFade(), c.view);
    EXPECT_EQ(model->requestedOpacity, c.model);
  }
}

// The label rule and its events, by flag word.
TEST_F(AvAgentTest, LabelEventsFollowTheFlags) {
  static const wchar kText[] = u"name";
  static const wchar kSecond[] = u"second";
  struct Case {
    uint32_t flags;
    bool shown;
    int32_t labelClass;
    uint32_t colour;  // 1 the first, 2 the proximity colour
    uint32_t prominent;
  };
  const Case cases[] = {
      {AV_FLAG_HOVERED, true, -4, 1, 1},
      {AV_FLAG_TARGET, true, -5, 1, 1},
      {AV_FLAG_HIGHLIGHT, true, -6, 1, 1},
      {AV_FLAG_AUTO_TARGET, true, -6, 1, 1},
      {AV_FLAG_FILTER_A, true, -6, 1, 1},
      {AV_FLAG_NEAR_FOCUS | AV_FLAG_FILTER_B, true, -6, 2, 0},
      {AV_FLAG_NEAR_FOCUS | AV_FLAG_FILTER_B | AV_FLAG_NO_LABEL, false, 0, 0, 0},
      {AV_FLAG_NEAR_FOCUS, false, 0, 0, 0},
      {AV_FLAG_HOVERED | AV_FLAG_HIDDEN, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    AvTestView v(0, AV_KIND_CHAR, 0);
    v.labelInfo = {kText, 0, 0xFF000001, 0xFF000002, 7};
    v.secondInfo = {kSecond, 0, 33, 0, 44};
    events.Take();
    v.SetViewFlags(c.flags, true);
    const auto shown = events.Of<GameEvtAvLabelShown>();
    ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      const GameEvtAvLabelRec& r = *shown[0]->RecordAs<GameEvtAvLabelShown>();
      EXPECT_EQ(r.labelClass, c.labelClass);
      EXPECT_EQ(r.colour, c.colour == 1 ? 0xFF000001u : 0xFF000002u);
      EXPECT_EQ(r.prominent, c.prominent);
      EXPECT_EQ(r.prominent2, c.prominent);
      EXPECT_EQ(r.lastWord, 7u);
      EXPECT_EQ(r.hover, (c.flags & AV_FLAG_HOVERED) ? 256u : 0u);
      EXPECT_EQ(r.secondWord, (c.flags & AV_FLAG_HOVERED) ? 44u : 0u);
    }
    // The same flags again: nothing; forced: a change.
    events.Take();
    v.SetViewFlags(c.flags, true);
    EXPECT_TRUE(events.Of<GameEvtAvLabelShown>().empty());
    EXPECT_TRUE(events.Of<GameEvtAvLabelChanged>().empty());
    v.SetViewFlags(c.flags, true, true);
    EXPECT_EQ(events.Of<GameEvtAvLabelChanged>().size(), c.shown ? 1u : 0u);
    // Hidden again: the label goes.
    events.Take();
    v.SetViewFlags(c.flags, false);
    EXPECT_EQ(events.Of<GameEvtAvLabelHidden>().size(), c.shown ? 1u : 0u);
  }
}

TEST_F(AvAgentTest, FloatingTextsNeedAShownNearAndVisibleView) {
  static const wchar kFloat[] = u"hit";
  AvTestView v(0, AV_KIND_CHAR, 0);
  struct Case {
    float distance;
    uint8_t requested;
    bool hidden;
    bool sent;
  };
  const Case cases[] = {{100, 255, false, true}, {5000, 255, false, true}, {5001, 255, false, false},
                        {100, 1, false, false},  {100, 2, false, true},    {100, 255, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    AvSeqSetCamera({c.distance, 0, 0}, {0, 0, 0});
    v.SetRequestedOpacity(c.requested);
    if (c.hidden) AvHideAll();
    events.Take();
    v.ShowFloatingText(2, kFloat, 0xFF112233, 8, 0);
    v.ShowFloatingNumber(-12, 7, 0);
    v.ShowAttachedText(kFloat, 0xFFFFFF00, 9, 2);
    if (c.hidden) AvShowAll();
    EXPECT_EQ(events.Of<GameEvtAvFloatText>().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(events.Of<GameEvtAvFloatNumber>().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(events.Of<GameEvtAvAttachedText>().size(), c.sent ? 1u : 0u);
  }
  AvSeqSetCamera({100, 0, 0}, {0, 0, 0});
  v.SetRequestedOpacity(255);
  events.Take();
  v.ShowSkillNumber(CONST_SKILL_COUNT + 5, 40, 3, 1);  // a server's bad skill: no name, no assertion
  const auto numbers = events.Of<GameEvtAvFloatNumber>();
  ASSERT_EQ(numbers.size(), 1u);
  const GameEvtAvFloatNumberRec& r = *numbers[0]->RecordAs<GameEvtAvFloatNumber>();
  EXPECT_EQ(r.icon, 0u);
  EXPECT_EQ(r.mode, 1u);
  EXPECT_EQ(r.style, 7u);
  EXPECT_EQ(r.number, 40);
}

// Each floating form's whole record, as its listeners read it.
TEST_F(AvAgentTest, EachFloatingFormSendsItsWholeRecord) {
  static const wchar kFloatText[] = u"hit";
  const uint32_t skill = 1;
  const wchar* skillName = TextFromId(ConstGetSkill(skill)->nameId);
  const std::u16string skillText = skillName ? skillName : u"";
  AvSeqSetCamera({100, 0, 0}, {0, 0, 0});
  AvTestView v(5, AV_KIND_CHAR, 0);
  const Vec3 freeCamera{1, 2, 3};
  struct Case {
    const char* name;
    std::function<void()> send;
    uint32_t event;  // 0xD text, 0xF number, 0x11 attached text
    std::u16string text;
    std::vector<int64_t> words;  // the record without its text
  };
  const Case cases[] = {
      {"text", [&] { v.ShowFloatingText(2, kFloatText, 0xFF112233, 8, 1); }, 0xD, kFloatText,
       {5, 2, 0xFF112233, 8, 1}},
      {"number", [&] { v.ShowFloatingNumber(-12, 7, 0); }, 0xF, u"", {5, 0, 0, 0, 0, 0, 0, 7, -12}},
      {"skill number", [&] { v.ShowSkillNumber(skill, 40, 3, 1); }, 0xF, skillText, {5, 1, 0, 7, 0, skill, 1, 3, 40}},
      {"skill number, free camera",
       [&] {
         AvManagerSetFreeCamera(&freeCamera);
         v.ShowSkillNumber(skill, 40, 3, 1);
         AvManagerSetFreeCamera(nullptr);
       },
       0xF, skillText, {5, 1, 0, 7, 0, skill, 2, 3, 40}},
      {"attached text", [&] { v.ShowAttachedText(kFloatText, 0xFFFFFF00, 9, 2); }, 0x11, kFloatText,
       {5, 2, 0xFFFFFF00, 9, 0, 0, 0, 0, 0}},
  };
  const auto text = [](const wchar* t) { return std::u16string(t ? t : u""); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.Take();
    c.send();
    std::vector<int64_t> words;
    std::u16string sent;
    size_t count = 0;
    if (c.event == 0xD) {
      const auto all = events.Of<GameEvtAvFloatText>();
      count = all.size() + events.Of<GameEvtAvFloatNumber>().size() + events.Of<GameEvtAvAttachedText>().size();
      ASSERT_EQ(all.size(), 1u);
      const GameEvtAvFloatTextRec& r = *all[0]->RecordAs<GameEvtAvFloatText>();
      words = {r.agent, r.textClass, r.colour, r.style, r.motion};
      sent = text(r.text);
    } else {
      const auto all = c.event == 0xF ? events.Of<GameEvtAvFloatNumber>() : events.Of<GameEvtAvAttachedText>();
      count = all.size() + events.Of<GameEvtAvFloatText>().size() +
              (c.event == 0xF ? events.Of<GameEvtAvAttachedText>() : events.Of<GameEvtAvFloatNumber>()).size();
      ASSERT_EQ(all.size(), 1u);
      const GameEvtAvFloatNumberRec* r = c.event == 0xF ? all[0]->RecordAs<GameEvtAvFloatNumber>()
                                                        : all[0]->RecordAs<GameEvtAvAttachedText>();
      ASSERT_TRUE(r);
      words = {r->agent, r->textClass, r->colour, r->style, r->unused, r->icon, r->mode, r->source, r->number};
      sent = text(r->text);
    }
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(sent, c.text);
  }
}

// The cylinder and hover tests of a view of radius 20 and height 80 standing at z 0.
TEST_F(AvAgentTest, CylinderAndHoverTests) {
  AvTestView v(0, AV_KIND_CHAR, 0);
  v.bounds[1] = {AV_KIT_PICK_RADIUS, AV_KIT_PICK_HEIGHT};
  v.position = {0, 0, 0};
  struct Case {
    const char* name;
    Vec3 origin, direction;
    float limit;
    bool cylinder;
    float distance;
    float tolerance;
    bool hover;
  };
  const Case cases[] = {
      {"through", {-100, 0, -40}, {1, 0, 0}, 500, true, 80, 0.025f, true},
      {"miss", {-100, 50, -40}, {1, 0, 0}, 500, false, 0, 0.025f, false},
      {"above", {-100, 0, -200}, {1, 0, 0}, 500, false, 0, 0.025f, false},
      {"below", {-100, 0, 50}, {1, 0, 0}, 500, false, 0, 0.025f, false},
      {"entry beyond the limit", {-100, 0, -40}, {1, 0, 0}, 70, false, 0, 0.025f, false},
      {"tolerance grows with s", {-1000, 40, -40}, {1, 0, 0}, 5000, false, 0, 0.025f, true},
      {"tolerance too small", {-1000, 40, -40}, {1, 0, 0}, 5000, false, 0, 0.01f, false},
      {"straight down", {0, 0, -500}, {0, 0, 1}, 5000, true, 420, 0.025f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = c.limit;
    EXPECT_EQ(v.HitRay(c.origin, c.direction, &t), c.cylinder);
    if (c.cylinder) EXPECT_NEAR(t, c.distance, 1e-3f);
    EXPECT_EQ(v.HoverTest(c.origin, c.direction, c.limit, c.tolerance), c.hover);
  }
  v.currentOpacity = 0;
  float t = 500;
  EXPECT_FALSE(v.HitRay(cases[0].origin, cases[0].direction, &t));
  EXPECT_FALSE(v.HoverTest(cases[0].origin, cases[0].direction, 500, 0.025f));
}

TEST_F(AvAgentTest, ScaleZeroIsOneAndBoundsFollowTheScale) {
  Agent(5, 0, 0);
  AvTestView v(5, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE);
  EXPECT_EQ(v.PickBound().radius, AV_KIT_PICK_RADIUS);
  EXPECT_EQ(v.PickBound().height, AV_KIT_PICK_HEIGHT);
  v.SetScale(2, true);
  EXPECT_EQ(v.PickBound().radius, 2 * AV_KIT_PICK_RADIUS);
  v.SetScale(0, true);
  EXPECT_EQ(v.scale, 1.0f);
  EXPECT_EQ(v.PickBound().height, AV_KIT_PICK_HEIGHT);
}

}  // namespace

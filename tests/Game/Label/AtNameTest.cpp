// Name plates: the fade with distance and its preference, size and layout
// with and without a second line, the backgrounds and the marker, the
// update record, and the plate's hit area, press and hover.
#include "Game/Camera/GmCamApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/agentview/AtLabelKit.h"
#include "support/gameui/GmInputDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kAtNameTestPrefOpaque = 60;

class AtNameTest : public AtLabelKit {
 protected:
  void SetUp() override {
    AtLabelKit::SetUp();
    savedOpaque_ = PrGetBool(kAtNameTestPrefOpaque);
    PrSetBool(kAtNameTestPrefOpaque, 0);
  }
  void TearDown() override {
    PrSetBool(kAtNameTestPrefOpaque, savedOpaque_);
    AtLabelKit::TearDown();
  }
  // The label event's record: background, clickable, the lighter layer.
  static GameEvtAvLabelRec Rec(uint32_t agent, const wchar* name, const wchar* desc = nullptr) {
    GameEvtAvLabelRec rec{};
    rec.agent = agent;
    rec.prominent = 1;
    rec.prominent2 = 1;
    rec.text = name;
    rec.labelClass = -3;
    rec.secondText = desc;
    return rec;
  }
  static AtAttachment& Of(FrId frame) { return *AtFindAttachment(frame); }
  // The eye as the camera reports it, and a point `d` ahead of it.
  static Vec3 Ahead(float d) {
    Vec3 eye{}, target{};
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    return Vec3{eye.x + d, eye.y, eye.z};
  }
  static Vec2 Size(FrId frame) {
    Vec2 size{};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return size;
  }
  uint32_t savedOpaque_ = 0;
};

TEST_F(AtNameTest, OpacityFallsWithTheSquaredDistanceFromTheEye) {
  Char(7, Ahead(500));
  const GameEvtAvLabelRec rec = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(rec);
  struct Case {
    float distance, opacity;
  } cases[] = {{500, 1.0f}, {1000, 1.0f}, {2000, 0.83125f}, {3000, 0.55f}, {6000, 0.55f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Move(7, Ahead(c.distance));
    Step();
    EXPECT_NEAR(FrGetOpacity(f), c.opacity, 1e-4f);
  }
  // Names kept opaque: at once, and no longer faded by the frames.
  PrSetBool(kAtNameTestPrefOpaque, 1);
  EXPECT_FLOAT_EQ(FrGetOpacity(f), 1.0f);
  Step();
  EXPECT_FLOAT_EQ(FrGetOpacity(f), 1.0f);
  PrSetBool(kAtNameTestPrefOpaque, 0);
  EXPECT_NEAR(FrGetOpacity(f), 0.55f, 1e-4f);
}

TEST_F(AtNameTest, ASecondLineAddsItsHeightAndAGapAndSitsBelowTheName) {
  Char(7, Ahead(1000));
  Char(8, Ahead(1000));
  const GameEvtAvLabelRec plain = Rec(7, Literal(u"Alda"), u"");
  const GameEvtAvLabelRec described = Rec(8, Literal(u"Alda"), Literal(u"Of the Hollow Reach"));
  const FrId one = Plate(plain), two = Plate(described);
  Relax();
  Step();
  Step();
  const FrId name1 = FrGetChild(one, 0), name2 = FrGetChild(two, 0), desc2 = FrGetChild(two, 1);
  EXPECT_FALSE(FrIsVisible(FrGetChild(one, 1))) << "an empty description hides the second line";
  const Vec2 s0 = FrGetPreferredSize(name1, Vec2{400, 0});
  const Vec2 s1 = FrGetPreferredSize(desc2, Vec2{400, 0});
  ASSERT_GT(s0.y, 0) << "the name's text arrived";
  EXPECT_FLOAT_EQ(Size(one).x, s0.x + 2);
  EXPECT_FLOAT_EQ(Size(one).y, s0.y + 1);
  EXPECT_FLOAT_EQ(Size(two).x, std::max(s0.x, s1.x) + 2);
  EXPECT_FLOAT_EQ(Size(two).y, s0.y + s1.y + 5 + 1);
  // The name is the upper line, the description the lower.
  Vec2 namePos{}, descPos{};
  FrGetGeometry(name2, &namePos, nullptr, nullptr, nullptr);
  FrGetGeometry(desc2, &descPos, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(namePos.x, 1);
  EXPECT_FLOAT_EQ(namePos.y, Size(two).y - s0.y - 1);
  EXPECT_FLOAT_EQ(descPos.y, 1);
  // The first line sits on the anchor: the second plate's frame hangs lower
  // by the second line, its gap and the plate's own unit.
  EXPECT_NEAR(Of(two).position.y, Of(two).rect.y0 - (s1.y + 5 + 1), 1e-3f);
}

TEST_F(AtNameTest, ALongNameIsLaidOutWithinTheCap) {
  Char(7, Ahead(1000));
  std::u16string longName;
  for (int i = 0; i < 60; ++i) longName += u"Wide ";
  const GameEvtAvLabelRec rec = Rec(7, Literal(longName.c_str()));
  const FrId f = Plate(rec);
  Relax();
  Step();
  Step();
  ASSERT_GT(FrGetNaturalSize(FrGetChild(f, 0)).x, 400) << "the name is wider than the cap unbounded";
  EXPECT_LE(Size(FrGetChild(f, 0)).x, 400);
  EXPECT_LE(Size(f).x, 402);
}

// Layer -3 and above -2: the lighter and the darker background; the update
// keeps the children and follows the record's words.
TEST_F(AtNameTest, TheLayerChoosesTheBackgroundAndTheUpdateKeepsTheChildren) {
  Char(7, Ahead(1000));
  GameEvtAvLabelRec rec = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(rec);
  EXPECT_EQ(Of(f).flags & (AT_FLAG_DARK | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_HIDDEN),
            AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_HIDDEN);
  const FrId name = FrGetChild(f, 0), desc = FrGetChild(f, 1);

  rec.labelClass = -2;
  rec.prominent = 0;
  rec.prominent2 = 0;
  rec.secondText = Literal(u"Keeper");
  FrSendMsg(f, AT_NAME_MSG_UPDATE, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(FrGetChild(f, 0), name);
  EXPECT_EQ(FrGetChild(f, 1), desc);
  EXPECT_TRUE(FrIsVisible(desc));
  EXPECT_EQ(Of(f).flags & (AT_FLAG_DARK | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE), AT_FLAG_DARK);

  // Another agent's record, heard as a broadcast, changes nothing.
  GameEvtAvLabelRec other = Rec(9, Literal(u"Other"));
  FrBroadcastMsg(AT_NAME_MSG_UPDATE, reinterpret_cast<uintptr_t>(&other), 0);
  EXPECT_EQ(Of(f).flags & (AT_FLAG_DARK | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE), AT_FLAG_DARK);
}

// The labels' stop destroys the plate of a frame that lives on: the frame's
// later messages, its update and its own end find no plate (and read none).
TEST_F(AtNameTest, AFrameOutlivingItsPlateIsLeftAlone) {
  Char(7, Ahead(500));
  GameEvtAvLabelRec rec = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(rec);
  Step();
  EXPECT_FLOAT_EQ(FrGetOpacity(f), 1.0f);
  AtShutdown();
  EXPECT_EQ(AtFindAttachment(f), nullptr);
  Move(7, Ahead(6000));
  Step();
  EXPECT_FLOAT_EQ(FrGetOpacity(f), 1.0f) << "no plate fades it";
  rec.secondText = Literal(u"Keeper");
  FrSendMsg(f, AT_NAME_MSG_UPDATE, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_FALSE(FrIsVisible(FrGetChild(f, 1)));
  FrGetPreferredSize(f, Vec2{0, 0});
  FrDestroy(f);
  AtInitialize();
  // A plate made after the new start is found by its own frame's messages.
  const FrId again = Plate(Rec(7, Literal(u"Alda")));
  Step();
  EXPECT_NEAR(FrGetOpacity(again), 0.55f, 1e-4f);
}

// The marker shows on content layer 5 only with flag 0x80, which the state
// flags' sign word sets and clears; another agent's word is logged and ignored.
TEST_F(AtNameTest, TheMarkerFollowsTheStateFlagsSign) {
  Char(7, Ahead(1000));
  const GameEvtAvLabelRec rec = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(rec);
  Relax();
  Step();
  Paint();
  EXPECT_TRUE(LayerModels(f, 5).empty());
  EXPECT_EQ(Of(f).flags & AT_FLAG_MARKER, 0u);

  GameEvtAvStateFlagsRec state{7, 0x80000000u, 0x80000000u};
  FrSendMsg(f, GameEvtAvStateFlags::kNumber, reinterpret_cast<uintptr_t>(&state), 0);
  Step();
  Paint();
  EXPECT_NE(Of(f).flags & AT_FLAG_MARKER, 0u);
  EXPECT_EQ(LayerModels(f, 5).size(), 1u);

  GameEvtAvStateFlagsRec stranger{9, 0, 0x80000000u};
  LogClear();
  FrSendMsg(f, GameEvtAvStateFlags::kNumber, reinterpret_cast<uintptr_t>(&stranger), 0);
  EXPECT_NE(Of(f).flags & AT_FLAG_MARKER, 0u);
  EXPECT_TRUE(LogHas("state flags of agent 9"));

  state.flags = 0;
  FrSendMsg(f, GameEvtAvStateFlags::kNumber, reinterpret_cast<uintptr_t>(&state), 0);
  Step();
  Paint();
  EXPECT_TRUE(LayerModels(f, 5).empty());

  // A plate made while the agent's state word is negative starts marked.
  ASSERT_TRUE(Char(8, Ahead(1000)));
  SetCharState(8, 0x80000010u);
  const GameEvtAvLabelRec marked = Rec(8, Literal(u"Cai"));
  EXPECT_NE(Of(Plate(marked)).flags & AT_FLAG_MARKER, 0u);
}

TEST_F(AtNameTest, APlainPlateIsHitEverywhereADescribedOneInTheNamesCorner) {
  Char(7, Ahead(1000));
  const GameEvtAvLabelRec plain = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(plain);
  Relax();
  Step();
  Step();
  Vec2 pos{}, size = Size(f);
  FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
  const Vec2 lowRight{pos.x + size.x - 1, pos.y + 1};
  EXPECT_EQ(HitCode(f, lowRight), 1u);

  GameEvtAvLabelRec described = Rec(7, Literal(u"Alda"), Literal(u"Of the Hollow Reach, far and wide"));
  FrSendMsg(f, AT_NAME_MSG_UPDATE, reinterpret_cast<uintptr_t>(&described), 0);
  Relax();
  Step();
  Step();
  FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
  size = Size(f);
  EXPECT_EQ(HitCode(f, Vec2{pos.x + size.x - 1, pos.y + 1}), 0u) << "the second line's far corner";
  EXPECT_EQ(HitCode(f, Vec2{pos.x + 2, pos.y + size.y - 2}), 1u) << "the name's corner";

  // Not clickable: not hit at all.
  described.prominent2 = 0;
  FrSendMsg(f, AT_NAME_MSG_UPDATE, reinterpret_cast<uintptr_t>(&described), 0);
  EXPECT_EQ(HitCode(f, Vec2{pos.x + 2, pos.y + size.y - 2}), 0u);
}

// A left press selects the agent ({3, agent} with the modifier); the hover
// names the agent and clears it; the friends list's event stays silent.
TEST_F(AtNameTest, PressAndHoverSendTheSelectionAndHoverEvents) {
  Char(7, Ahead(1000));
  const GameEvtAvLabelRec rec = Rec(7, Literal(u"Alda"));
  const FrId f = Plate(rec);
  Relax();
  Step();
  Step();
  Vec2 pos{};
  FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
  const Vec2 inside{pos.x + 3, pos.y + 3};
  GmInputDriver input;
  input.Move(Vec2{5, 5});
  Step();
  input.Move(inside);
  Step();
  input.Click(FrButtonLeft, inside);
  input.MouseModifiers(1);
  input.Click(FrButtonLeft, inside);
  input.MouseModifiers(0);
  input.Click(FrButtonRight, inside);
  input.Move(Vec2{5, 5});
  Step();

  std::vector<std::pair<uint32_t, uint32_t>> selected;
  for (const GameEvtKept* e : EventsOf<GameEvtGmSelectAgent>())
    selected.emplace_back(e->RecordAs<GameEvtGmSelectAgent>()->flags, e->RecordAs<GameEvtGmSelectAgent>()->agent);
  EXPECT_EQ(selected, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 7}, {3, 7}}));
  std::vector<uint32_t> hovered;
  for (const GameEvtKept* e : EventsOf<GameEvtGmLabelHover>())
    hovered.push_back(e->RecordAs<GameEvtGmLabelHover>()->agent);
  EXPECT_EQ(hovered, (std::vector<uint32_t>{7, 0}));
  EXPECT_TRUE(EventsOf<GameEvtFriendAdded>().empty());
}

}  // namespace

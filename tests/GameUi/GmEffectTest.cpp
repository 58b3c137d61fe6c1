// The effects monitor and its skill effect and upkeep icons: sort groups,
// placement flags, layout and size, icons made from the character client's
// buff table (the server half's buff messages), levels, the countdown and
// its blinking, and the server values that make no icon.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/PrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiIconApi.h"
#include "support/gameui/GmUiSpy.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmUiKit.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEffectAgent = 9;
constexpr int32_t kEffectChild = 75;

std::string EffectNum(uint32_t v) { return std::to_string(v); }

class GmEffectTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    if (monitor_ && FrExists(monitor_)) FrDestroy(monitor_);
    prefs_.reset();
    GmUiKit::TearDown();
  }
  FrId Open(uint32_t style = 0, Vec2 at = {100, 400}, Vec2 size = {300, 52}) {
    monitor_ = view().Open(kEffectChild, GmEffectProcOwn, 0, style);
    FrSetRect(monitor_, at, size);
    FrSendMsg(monitor_, GM_EFFECT_MSG_AGENT, kEffectAgent, 0);
    Frame();
    return monitor_;
  }
  // A timed effect (message 66) of `seconds` (0: untimed) on the agent.
  void Effect(uint32_t skill, uint32_t buff, uint32_t value = 0, float seconds = 0, uint32_t agent = kEffectAgent) {
    Send(66, {{1, EffectNum(agent)}, {2, EffectNum(skill)}, {3, EffectNum(value)}, {4, EffectNum(buff)},
              {5, EffectNum(std::bit_cast<uint32_t>(seconds))}});
  }
  void Off(uint32_t buff, uint32_t agent = kEffectAgent) { Send(68, {{1, EffectNum(agent)}, {2, EffectNum(buff)}}); }
  // An upkeep (message 63) the agent keeps up on `target`.
  void Upkeep(uint32_t skill, uint32_t buff, uint32_t target = 21) {
    Send(63, {{1, EffectNum(target)}, {2, EffectNum(kEffectAgent)}, {3, EffectNum(skill)}, {4, "0"},
              {5, EffectNum(buff)}});
  }
  // The monitor's icons in child order, by child id.
  std::vector<int32_t> Kids() const {
    std::vector<int32_t> out;
    for (FrId c = FrGetRelative(monitor_, 1, 0); c; c = FrGetRelative(monitor_, 5, c)) out.push_back(FrGetChildId(c));
    return out;
  }
  static uint32_t SkillOfType(uint32_t type, uint32_t after = 0) {
    for (uint32_t s = after + 1; s <= 3421; ++s)
      if (ConstGetSkill(s)->type == type) return s;
    return 0;
  }

  FrId monitor_ = 0;
  std::unique_ptr<PrDefaultsScope> prefs_;
  AvRecorderScope av_;
};

// The value icons draw their pictures into icon lists over the shared
// decoration sheet, which the game view makes.
struct GmEffectIconSheetScope {
  GmEffectIconSheetScope() { UiIconCreateImageList(); }
  ~GmEffectIconSheetScope() { UiIconReleaseAll(); }
};

TEST_F(GmEffectTest, SortGroups) {
  struct {
    int32_t child, type;
    uint32_t group;
  } const cases[] = {{1, 0, 0},  {3, 0, 1},      {2, 0, 2},      {0x1000005, 0, 3}, {10, 8, 4},  {10, 4, 5},
                     {10, 22, 6}, {10, 5, 7},    {10, 10, 8},    {10, 3, 9},        {10, 19, 10}, {10, 12, 11},
                     {10, 6, 12}, {10, 1, 13},   {10, 29, 13},   {10, 0, 14},       {10, 30, 14}, {10, -1, 14}};
  for (const auto& c : cases) EXPECT_EQ(GmEffectSortGroup(c.child, c.type), c.group) << c.child << " type " << c.type;
}

TEST_F(GmEffectTest, PlacementLayoutAndSize) {
  const Vec2 screen{1024, 768};
  EXPECT_EQ(GmEffectPlacementFlags({100, 700}, screen, {100, 52}), 0u);
  EXPECT_EQ(GmEffectPlacementFlags({512, 384}, screen, {100, 52}), 1u) << "the middle counts as the far half";
  EXPECT_EQ(GmEffectPlacementFlags({900, 100}, screen, {52, 200}), 7u);

  struct LayoutCase {
    const char* what;
    float w, h;
    uint32_t flags, n;
    std::vector<Vec2> at;
  } const cases[] = {
      {"one line: the third icon past the window", 100, 52, 0, 3, {{0, 0}, {52, 0}, {104, 0}}},
      {"flags 1: from (w - e, h - e) towards x = 0, then down", 104, 104, 1, 3, {{52, 52}, {0, 52}, {52, 0}}},
      {"flags 2: rows from y = 0 upwards", 104, 104, 2, 3, {{0, 0}, {52, 0}, {0, 52}}},
      {"taller than wide: along y", 52, 200, 0, 2, {{0, 148}, {0, 96}}},
  };
  for (const LayoutCase& c : cases) {
    float e = 0;
    const std::vector<Vec2> at = GmEffectLayout(c.w, c.h, 52, c.flags, c.n, &e);
    EXPECT_EQ(e, 52) << c.what;
    ASSERT_EQ(at.size(), c.at.size()) << c.what;
    for (size_t i = 0; i < at.size(); ++i) {
      EXPECT_EQ(at[i].x, c.at[i].x) << c.what << " " << i;
      EXPECT_EQ(at[i].y, c.at[i].y) << c.what << " " << i;
    }
  }

  struct SizeCase {
    const char* what;
    float w, h;
    uint32_t n;
    bool fill;
    Vec2 size;
  } const sizes[] = {
      {"fill answers the offer", 300, 52, 0, true, {300, 52}},
      {"an empty strip", 300, 52, 0, false, {0, 0}},
      {"five icons in a strip", 300, 52, 5, false, {260, 52}},
      {"unlimited width", 0, 52, 4, false, {208, 52}},
      {"a column", 52, 300, 3, false, {52, 156}},
      {"narrower than a cell: one cell", 300, 20, 2, false, {40, 20}},
  };
  for (const SizeCase& c : sizes) {
    const Vec2 got = GmEffectPreferredSize(c.w, c.h, 52, c.n, c.fill);
    EXPECT_EQ(got.x, c.size.x) << c.what;
    EXPECT_EQ(got.y, c.size.y) << c.what;
  }
}

// Icons stand in their groups' order, each group in the order of arrival;
// two effects of a skill make one icon; the help guide hears every skill
// but the type-8 one; a type without a group sorts last.
TEST_F(GmEffectTest, IconsSortByGroup) {
  GmSeamRecorder seam({"GmHelpGuideNoteSkill"});
  Open();
  const uint32_t types[] = {8, 4, 22, 5, 10, 3, 19, 12, 6, 1};
  const uint32_t untyped = SkillOfType(0, 29);
  ASSERT_NE(untyped, 0u);
  std::vector<int32_t> expected;
  uint32_t buff = 100;
  Effect(untyped, buff++);
  for (size_t i = std::size(types); i-- > 0;) Effect(SkillOfType(types[i]), buff++);
  Effect(SkillOfType(5), buff++, 3);
  for (uint32_t t : types) expected.push_back(4 + int32_t(SkillOfType(t)));
  expected.push_back(4 + int32_t(untyped));
  EXPECT_EQ(Kids(), expected);
  const std::vector<std::string> noted = seam.CallsOf("GmHelpGuideNoteSkill");
  EXPECT_EQ(noted.size(), 11u) << "every effect but the type-8 one";
  for (const std::string& s : noted) EXPECT_NE(s, std::to_string(SkillOfType(8)));
}

// Icons take their cells as they come and go: a window 300 x 52 on the upper
// left of the screen fills its row from x = 0.
TEST_F(GmEffectTest, IconsAreLaidOutAsTheyComeAndGo) {
  Open();
  const uint32_t a = SkillOfType(3), b = SkillOfType(3, a), c = SkillOfType(3, b);
  Effect(a, 1);
  Effect(b, 2);
  Effect(c, 3);
  Frame();
  auto x = [this](uint32_t skill) {
    Vec2 at{-1, -1};
    FrGetGeometry(FrGetChild(monitor_, 4 + int32_t(skill)), &at, nullptr, nullptr, nullptr);
    return at.x;
  };
  EXPECT_EQ(x(a), 0);
  EXPECT_EQ(x(b), 52);
  EXPECT_EQ(x(c), 104);
  Off(2);
  Frame();
  EXPECT_EQ(x(c), 52) << "the gap closes";
}

// An icon that speaks up again (notification 6) goes to the end of its group
// above the others and plays its appear animation again; one already last in
// its group stays where it is, as it is.
TEST_F(GmEffectTest, AnIconActivatedAgainMovesToTheEndOfItsGroup) {
  Open();
  const uint32_t a = SkillOfType(3), b = SkillOfType(3, a), later = SkillOfType(1);
  Effect(a, 1);
  Effect(b, 2);
  Effect(later, 3);
  for (int i = 0; i < 10; ++i) Frame(100);  // the appear animations end
  const FrId first = FrGetChild(monitor_, 4 + int32_t(a));
  ASSERT_TRUE(first);
  const FrId image = FrGetChild(first, 0);
  ASSERT_TRUE(FrIsVisible(image));
  ASSERT_FALSE(FrGetChild(first, 1)) << "no floater once the animation is over";
  auto layer = [](FrId f) { return FrGetRecord(f)->relation.layer; };
  const int32_t layerBefore = layer(first);

  FrNotifyParent(first, 6, 0, 0);
  const std::vector<int32_t> moved = {4 + int32_t(b), 4 + int32_t(a), 4 + int32_t(later)};
  EXPECT_EQ(Kids(), moved);
  EXPECT_GT(layer(first), layerBefore);
  EXPECT_TRUE(FrGetChild(first, 1)) << "the appear animation again";
  EXPECT_FALSE(FrIsVisible(image)) << "the floater shows the picture meanwhile";
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_TRUE(FrIsVisible(image)) << "back when the floater is done";

  const int32_t layerInPlace = layer(first);
  FrNotifyParent(first, 6, 0, 0);
  EXPECT_EQ(Kids(), moved);
  EXPECT_EQ(layer(first), layerInPlace);
  EXPECT_FALSE(FrGetChild(first, 1));
}

// The appear animation overshoots to 1.6 times the icon in a small strip's
// icons (style 0x1000) and to 4 times otherwise, at 0.2 s; the floaters of
// skill, value and special icons lie on layers 1, 2 and 3.
TEST_F(GmEffectTest, TheAppearAnimation) {
  const GmEffectIconSheetScope sheet;
  struct Case {
    uint32_t monitorStyle;
    float peak;
  } const cases[] = {{GM_EFFECT_STYLE_SMALL, 1.6f}, {0, 4.0f}};
  const uint32_t skill = SkillOfType(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitorStyle);
    Open(c.monitorStyle);
    Effect(skill, 1);
    Frame(0);
    const FrId icon = FrGetChild(monitor_, 4 + int32_t(skill));
    ASSERT_TRUE(icon);
    const FrId floater = FrGetChild(icon, 1);
    ASSERT_TRUE(floater);
    EXPECT_EQ(FrGetRecord(floater)->relation.layer, 1);
    // The largest the picture grows, sampled every 5 ms through the animation.
    float largest = 0;
    for (int i = 0; i < 80 && FrGetChild(icon, 1); ++i) {
      Frame(5);
      const std::vector<HGrModel> models = GmSkIconModels(floater, GM_EFFECT_FLOATER_LAYER);
      if (models.size() != 1) continue;
      const GrMatrix& t = *GrModelGetTransform(GrModelFromHandle(models[0]), 0);
      const Vec3 a = GrMatrixTransformPoint(t, Vec3{0, 0, 0}), b = GrMatrixTransformPoint(t, Vec3{1, 1, 0});
      largest = std::max(largest, (b.x - a.x) / GmSizeOf(icon).x);
    }
    EXPECT_NEAR(largest, c.peak, 0.05f * c.peak);
    Off(1);
    FrDestroy(monitor_);
  }
  Open();
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "5"}});
  Effect(GM_EFFECT_SKILL_SPECIAL, 2);
  Frame(0);
  for (const auto& [child, layer] : {std::pair{GM_EFFECT_CHILD_COUNTER, 2}, std::pair{GM_EFFECT_CHILD_SPECIAL, 3}}) {
    const FrId icon = FrGetChild(monitor_, child);
    ASSERT_TRUE(icon) << child;
    const FrId floater = FrGetChild(icon, 0);
    ASSERT_TRUE(floater) << child;
    EXPECT_EQ(FrGetRecord(floater)->relation.layer, layer) << child;
  }
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "0"}});
}

TEST_F(GmEffectTest, LevelsAndTheLastInstance) {
  Open();
  const uint32_t skill = SkillOfType(3);
  Effect(skill, 1, 105);
  const FrId icon = FrGetChild(monitor_, 4 + int32_t(skill));
  ASSERT_TRUE(icon);
  Effect(skill, 2, 3);
  Effect(skill, 3, 7);
  Off(3);
  Off(1);
  EXPECT_TRUE(FrGetChild(monitor_, 4 + int32_t(skill))) << "one instance left";
  Off(2);
  Frame();
  EXPECT_FALSE(FrGetChild(monitor_, 4 + int32_t(skill))) << "notification 7: the monitor destroys it";
}

TEST_F(GmEffectTest, UpkeepModeAndServerValues) {
  Open(GM_EFFECT_STYLE_UPKEEP);
  const uint32_t skill = SkillOfType(3);
  Effect(skill, 1);
  EXPECT_TRUE(Kids().empty()) << "upkeep mode ignores effects";
  Upkeep(skill, 7);
  EXPECT_EQ(Kids(), std::vector<int32_t>{0x1000004 + 7});
  Upkeep(5000, 8);
  Upkeep(skill, 0x1000000);
  EXPECT_EQ(Kids(), std::vector<int32_t>{0x1000004 + 7}) << "skill 5000 and upkeep 0x1000000 make no icon";
  Send(64, {{1, EffectNum(kEffectAgent)}, {2, "7"}});
  Frame();
  EXPECT_TRUE(Kids().empty());
  FrDestroy(monitor_);

  Open();
  EXPECT_EQ(Kids(), std::vector<int32_t>{4 + int32_t(skill)}) << "the agent's effect from the client's table";
  Upkeep(skill, 9);
  Effect(5000, 2);
  EXPECT_EQ(Kids(), std::vector<int32_t>{4 + int32_t(skill)}) << "the effect mode ignores upkeeps; skill 5000 makes no icon";
}

// An effect's click selects its source when it has a view (a double click
// with 7); an upkeep's click targets the agent it acts on, its double click
// asks the server to end it (client message 47) and targets nothing.
TEST_F(GmEffectTest, Clicks) {
  const uint32_t skill = SkillOfType(3);
  Open();
  Send(65, {{1, EffectNum(kEffectAgent)}, {2, "22"}, {3, EffectNum(skill)}, {4, "0"}, {5, "1"}});
  Frame();
  const FrId icon = FrGetChild(monitor_, 4 + int32_t(skill));
  ASSERT_TRUE(icon);
  const Vec2 at = FrMapPoint(icon, Vec2{26, 26}, 0);
  input().Click(FrButtonLeft, at);
  EXPECT_TRUE(events.Of<GameEvtGmSelectAgent>().empty()) << "a source without a view";
  av_->DeclareView(22);
  input().Click(FrButtonLeft, at);
  input().Press(FrButtonLeft, at, true);
  input().Release(FrButtonLeft, at);
  const auto selected = events.Of<GameEvtGmSelectAgent>();
  ASSERT_EQ(selected.size(), 2u);
  const auto* single = selected[0]->RecordAs<GameEvtGmSelectAgent>();
  const auto* twice = selected[1]->RecordAs<GameEvtGmSelectAgent>();
  ASSERT_TRUE(single && twice);
  EXPECT_EQ(single->flags, 6u);
  EXPECT_EQ(single->agent, 22u);
  EXPECT_EQ(twice->flags, 7u);
  FrDestroy(monitor_);

  Open(GM_EFFECT_STYLE_UPKEEP);
  Upkeep(skill, 7, 21);
  Frame();
  const FrId upkeep = FrGetChild(monitor_, 0x1000004 + 7);
  ASSERT_TRUE(upkeep);
  const Vec2 point = FrMapPoint(upkeep, Vec2{26, 26}, 0);
  input().Click(FrButtonLeft, point);
  EXPECT_EQ(av_->Target(), 0u) << "the target has no view";
  av_->DeclareView(21);
  input().Click(FrButtonLeft, point);
  EXPECT_EQ(av_->Target(), 21u);
  AvTargetSet(0);
  input().Press(FrButtonLeft, point, true);
  input().Release(FrButtonLeft, point);
  EXPECT_EQ(av_->Target(), 0u) << "a double click asks to end the upkeep instead (sent for an own character only)";
}

// Preference 51 takes the effect icons' tooltips away and gives them back.
TEST_F(GmEffectTest, PreferenceHidesTips) {
  Open();
  const uint32_t skill = SkillOfType(3);
  Effect(skill, 1, 104);
  const FrId icon = FrGetChild(monitor_, 4 + int32_t(skill));
  ASSERT_TRUE(icon);
  EXPECT_TRUE(FrHasTooltip(icon));
  PrSetBool(51, 1);
  EXPECT_FALSE(FrHasTooltip(icon));
  PrSetBool(51, 0);
  EXPECT_TRUE(FrHasTooltip(icon));
}

// R = 30 s first toggles at 26 s, R = 5 s at 3 s; the toggles quicken.
TEST_F(GmEffectTest, Blinking) {
  EXPECT_FLOAT_EQ(GmEffectBlinkStart(30), 26);
  EXPECT_FLOAT_EQ(GmEffectBlinkStart(5), 3);
  EXPECT_FLOAT_EQ(GmEffectBlinkStart(1), 0);
  EXPECT_FLOAT_EQ(GmEffectBlinkStep(30, 26), 0.333f);
  EXPECT_FLOAT_EQ(GmEffectBlinkStep(30, 29.5f), 0.0625f);
  EXPECT_GT(GmEffectBlinkStep(5, 3), GmEffectBlinkStep(5, 4));

  Open();
  const uint32_t skill = SkillOfType(3);
  Effect(skill, 1, 0, 1.0f);
  const FrId image = FrGetChild(FrGetChild(monitor_, 4 + int32_t(skill)), 0);
  ASSERT_TRUE(image);
  for (int i = 0; i < 30; ++i) Frame(50);
  EXPECT_FLOAT_EQ(FrGetOpacity(image), 0.25f) << "past the end the image stays dimmed";
  for (int i = 0; i < 10; ++i) Frame(50);
  EXPECT_FLOAT_EQ(FrGetOpacity(image), 0.25f);
  EXPECT_TRUE(FrGetChild(monitor_, 4 + int32_t(skill))) << "the icon stays until its effect is removed";
}

}  // namespace

namespace {

std::string GmEffectShownText(FrId text) {
  Array<wchar> out;
  CtlTextGetDisplayText(text, &out);
  std::string s;
  for (uint32_t i = 0; i < out.Count() && out[i]; ++i) s += char(out[i]);
  return s;
}

// The counter and morale icons: made while their values call for them,
// sorted before the skill effects (morale, then counter), their text and
// picture following their events, gone when the value is even again.
TEST_F(GmEffectTest, CounterAndMoraleIcons) {
  const GmEffectIconSheetScope sheet;
  Open();
  const uint32_t skill = SkillOfType(3);
  Effect(skill, 1);
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "5"}});
  Frame();
  const FrId counter = FrGetChild(monitor_, GM_EFFECT_CHILD_COUNTER);
  ASSERT_TRUE(counter);
  Array<wchar> source;
  FrSendMsg(FrGetChild(counter, 2), 70, 0, reinterpret_cast<uintptr_t>(&source));
  EXPECT_EQ(GmTextSpy(source.Data()), "4{1:5}");
  struct Case {
    uint32_t morale;
    bool shown;
    uint32_t cell;
    const char* text;
  } cases[] = {{90, true, 1, "-10%"}, {115, true, 0, "+15%"}, {100, false, 0, ""}, {1200, true, 0, "+1100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.morale);
    Send(157, {{1, EffectNum(kEffectAgent)}, {2, EffectNum(c.morale)}});
    Frame();
    const FrId morale = FrGetChild(monitor_, GM_EFFECT_CHILD_MORALE);
    ASSERT_EQ(morale != 0, c.shown);
    if (!morale) continue;
    uint32_t cell = 9;
    CtlImageListGetImage(FrGetChild(morale, 1), nullptr, &cell);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(GmEffectShownText(FrGetChild(morale, 2)), c.text);
    EXPECT_EQ(Kids(), (std::vector<int32_t>{GM_EFFECT_CHILD_MORALE, GM_EFFECT_CHILD_COUNTER, 4 + int32_t(skill)}));
  }
  // A counter of 0 takes its icon away; another agent's values change nothing.
  Send(148, {{1, "77"}, {2, "9"}});
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "0"}});
  Frame();
  EXPECT_EQ(Kids(), (std::vector<int32_t>{GM_EFFECT_CHILD_MORALE, 4 + int32_t(skill)}));
  // An agent the character client knows no morale of shows none (not -100%).
  FrSendMsg(monitor_, GM_EFFECT_MSG_AGENT, 78, 0);
  Send(148, {{1, "78"}, {2, "2"}});
  Frame();
  EXPECT_EQ(Kids(), (std::vector<int32_t>{GM_EFFECT_CHILD_COUNTER}));
  // The upkeep strip takes neither.
  FrDestroy(monitor_);
  Open(GM_EFFECT_STYLE_UPKEEP);
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "3"}});
  Send(157, {{1, EffectNum(kEffectAgent)}, {2, "80"}});
  Frame();
  EXPECT_TRUE(Kids().empty());
}

TEST_F(GmEffectTest, CounterAndMoraleTipTexts) {
  Send(148, {{1, EffectNum(kEffectAgent)}, {2, "5"}});
  Send(157, {{1, EffectNum(kEffectAgent)}, {2, "120"}});
  const std::string name = GmTextSpy(TextEncodedOrLiteral(ChCliGetAgentName(kEffectAgent)));
  EXPECT_EQ(GmTextSpy(GmEffectCounterTipText(kEffectAgent)), "50498{1:5,10:" + name + "}");
  EXPECT_EQ(GmTextSpy(GmEffectMoraleTipText(kEffectAgent)), "50500{10:" + name + "}");
  Send(157, {{1, EffectNum(kEffectAgent)}, {2, "80"}});
  EXPECT_EQ(GmTextSpy(GmEffectMoraleTipText(kEffectAgent)), "50502{10:" + name + "}");
  // The player's own character: player 3 on agent 30.
  const uint32_t own = 30;
  Send(89, {{1, "3"}, {2, EffectNum(own)}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Hero\""}});
  MsCliContext* ms = MsCliGetContext();
  const uint32_t playerBefore = ms->playerNumber;
  ms->playerNumber = 3;
  ASSERT_EQ(ChCliGetPlayerChar(), own);
  Send(148, {{1, EffectNum(own)}, {2, "7"}});
  Send(157, {{1, EffectNum(own)}, {2, "130"}});
  EXPECT_EQ(GmTextSpy(GmEffectCounterTipText(own)), "50499{1:7}");
  EXPECT_EQ(GmTextSpy(GmEffectMoraleTipText(own)), "50501{}");
  Send(157, {{1, EffectNum(own)}, {2, "70"}});
  EXPECT_EQ(GmTextSpy(GmEffectMoraleTipText(own)), "50503{}");
  ms->playerNumber = playerBefore;
}

// The countdown by the effect's duration and where its start lies: whether it
// runs, and whether the image has dimmed for good after a given time.
TEST_F(GmEffectTest, CountdownByDurationAndStart) {
  struct Case {
    const char* what;
    float duration;
    int32_t startAgoMs;  // negative: ahead of our clock
    bool runs;
  } cases[] = {
      {"a running effect", 10, 2000, true},
      {"started longer ago than it lasts", 5, 6000, false},
      {"untimed", 0, 0, false},
      {"a start ahead of our clock counts as now", 5, -5000, true},
  };
  Open();
  const uint32_t skill = SkillOfType(3);
  uint32_t buff = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameEvtCharBuffOnRec rec{};
    BuffTarget entry{};
    entry.skillId = skill;
    entry.buffId = buff++;
    entry.duration = std::bit_cast<uint32_t>(c.duration);
    entry.startTick = uint32_t(int64_t(TimeGetMs()) - c.startAgoMs);
    rec.agent = kEffectAgent;
    rec.buff = &entry;
    FrDestroy(monitor_);
    Open();
    GameEvtSend<GameEvtCharBuffOn>(&rec);
    const FrId image = FrGetChild(FrGetChild(monitor_, 4 + int32_t(skill)), 0);
    ASSERT_TRUE(image);
    // A second on every image is still bright; past the end a running one has dimmed.
    for (int i = 0; i < 20; ++i) Frame(50);
    const float early = FrGetOpacity(image);
    for (int i = 0; i < 200; ++i) Frame(50);
    const float late = FrGetOpacity(image);
    EXPECT_FLOAT_EQ(late, c.runs ? 0.25f : 1.0f);
    EXPECT_FLOAT_EQ(early, 1.0f);
  }
}

}  // namespace

namespace {

// The first map of the table that fits, 0 when none does.
uint32_t GmEffectMapWhere(bool (*fits)(const ConstMissionRec&)) {
  for (uint32_t map = 1; map <= 876; ++map)
    if (fits(*ConstGetMission(map))) return map;
  return 0;
}

uint32_t g_gmEffectBarColour = 0;
uint32_t GmEffectBarSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 81) g_gmEffectBarColour = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

// The special zone effect icon by the map's record, the progress bits and
// the two values: its picture, number, bar and tip.
TEST_F(GmEffectTest, SpecialZoneEffectIcon) {
  constexpr uint32_t kFlag = 0x10000000;
  const uint32_t plain = GmEffectMapWhere([](const ConstMissionRec& m) {
    return !(m.words[MISSION_W_FLAGS] & kFlag) && m.words[MISSION_W_ZONE_CLASS] != 5 && m.words[MISSION_W_ZONE_CLASS] != 6;
  });
  const uint32_t zoned0 = GmEffectMapWhere([](const ConstMissionRec& m) {
    return !(m.words[MISSION_W_FLAGS] & kFlag) && (m.words[MISSION_W_ZONE_CLASS] == 5 || m.words[MISSION_W_ZONE_CLASS] == 6) &&
           m.words[MISSION_W_ZONE_SUBKIND] == 0;
  });
  const uint32_t zoned1 = GmEffectMapWhere([](const ConstMissionRec& m) {
    const uint32_t sub = m.words[MISSION_W_ZONE_SUBKIND];
    return !(m.words[MISSION_W_FLAGS] & kFlag) && (m.words[MISSION_W_ZONE_CLASS] == 5 || m.words[MISSION_W_ZONE_CLASS] == 6) &&
           (sub == 2 || sub == 4 || sub == 5 || sub == 6);
  });
  // (The game data holds no map with flag 0x10000000: the flagged forms have a test of their own.)
  ASSERT_TRUE(plain && zoned0 && zoned1);
  struct Case {
    const char* what;
    uint32_t map, bits, done, left;
    uint32_t cell;
    const char* text;  // the number's text as GmTextSpy prints it; "" hidden
    uint32_t barMax;   // 0 hidden
    uint32_t colour;
    std::string tip;
  } cases[] = {
      {"not zoned", plain, 0, 0, 0, 1, "", 0, 0, "64878{}"},
      {"not zoned, some left", plain, 0, 3, 2, 1, "4{1:3}", 5, 0xFFCCAA00, "64878{}"},
      {"zoned, not cleared, all done", zoned0, 0, 4, 0, 0, "", 4, 0xFFCC0000, "64877{}"},
      {"zoned, not cleared", zoned0, 0, 0, 0, 0, "", 0, 0, "64877{}"},
      {"zoned, cleared", zoned0, 3, 0, 0, 1, "", 0, 0, "64875{}"},
      {"zoned by a sub-kind, not cleared", zoned1, 0, 0, 0, 0, "", 0, 0, "64876{}"},
      {"zoned by a sub-kind, cleared", zoned1, 3, 0, 0, 1, "", 0, 0, "64875{}"},
  };
  const GmEffectIconSheetScope sheet;
  MsCliContext* ms = MsCliGetContext();
  const uint32_t mapBefore = ms->mapId;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ms->mapId = c.map;
    Send(150, {{1, EffectNum(c.map)}, {2, EffectNum(4 | c.bits)}});
    Send(253, {{1, EffectNum(c.done)}, {2, EffectNum(c.left)}});
    Open();
    Effect(GM_EFFECT_SKILL_SPECIAL, 1);
    for (int i = 0; i < 10; ++i) Frame(100);  // past the appear animation
    const FrId icon = FrGetChild(monitor_, GM_EFFECT_CHILD_SPECIAL);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Kids(), std::vector<int32_t>{GM_EFFECT_CHILD_SPECIAL}) << "no skill effect icon of its own";
    const FrId bar = FrGetChild(icon, 2);
    FrAddHandler(bar, GmEffectBarSpy, 0);
    g_gmEffectBarColour = 0;
    Send(253, {{1, EffectNum(c.done)}, {2, EffectNum(c.left)}});  // a refresh the spy sees
    for (int i = 0; i < 10; ++i) Frame(100);
    uint32_t cell = 9;
    CtlImageListGetImage(FrGetChild(icon, 1), nullptr, &cell);
    EXPECT_EQ(cell, c.cell);
    const FrId text = FrGetChild(icon, 3);
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    EXPECT_EQ(FrIsVisible(text) && !source.IsEmpty() ? GmTextSpy(source.Data()) : std::string(), c.text);
    EXPECT_EQ(FrIsVisible(bar), c.barMax != 0);
    if (c.barMax) {
      uint32_t max = 0, value = 0;
      FrSendMsg(bar, 71, 0, reinterpret_cast<uintptr_t>(&max));
      FrSendMsg(bar, 70, 0, reinterpret_cast<uintptr_t>(&value));
      EXPECT_EQ(max, c.barMax);
      EXPECT_EQ(value, c.done);
      EXPECT_EQ(g_gmEffectBarColour, c.colour);
    }
    EXPECT_EQ(GmTextSpy(GmEffectSpecialTipText()), c.tip);
    Send(150, {{1, EffectNum(c.map)}, {2, "4"}});
    FrDestroy(monitor_);
  }
  ms->mapId = mapBefore;
  Send(253, {{1, "0"}, {2, "0"}});
}

// A flagged map (flag 0x10000000; none in the game data, so records made
// here): the icon is active only once nothing is left (and, zoned, cleared),
// and its tip counts what is done, with what is left while some is.
TEST_F(GmEffectTest, SpecialZoneEffectOfAFlaggedMap) {
  constexpr uint32_t kFlag = 0x10000000, kMap = 40;
  struct Case {
    const char* what;
    uint32_t zoneClass, done, left;
    bool active;
    const char* tip;
  } const cases[] = {
      {"some left", 0, 3, 2, false, "64880{1:3}"},
      {"none left", 0, 4, 0, true, "64879{1:4}"},
      {"none left, zoned and not cleared", 5, 4, 0, false, "64879{1:4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConstMissionRec rec{};
    rec.words[MISSION_W_FLAGS] = kFlag;
    rec.words[MISSION_W_ZONE_CLASS] = c.zoneClass;
    Send(253, {{1, EffectNum(c.done)}, {2, EffectNum(c.left)}});
    Frame();
    const GmEffectSpecialState st = GmEffectSpecialFor(kMap, &rec);
    EXPECT_TRUE(st.flagged);
    EXPECT_EQ(st.done, c.done);
    EXPECT_EQ(st.active, c.active);
    EXPECT_EQ(GmTextSpy(GmEffectSpecialTipOf(st)), c.tip);
  }
  Send(253, {{1, "0"}, {2, "0"}});
}

}  // namespace

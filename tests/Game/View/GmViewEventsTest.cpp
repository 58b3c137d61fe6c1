// The game view's game events and developer keys through the real view: the
// subscription list in order, labels over agents, the screen-effect presets,
// and the developer keys and examine mode.
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records the post-processing calls as text lines.
std::vector<std::string>* g_gmEvtPostProcLines = nullptr;
bool g_gmEvtPostProcReady = true;
void GmEvtPpLine(const char* format, double a, double b, double c) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
  g_gmEvtPostProcLines->push_back(line);
}
const GmViewPostProcCalls kGmEvtPostProcRecorder = {
    [] { return g_gmEvtPostProcReady; },
    [](float a, float f) { GmEvtPpLine("pair %.4f %.4f", a, f, 0); },
    [](uint32_t c, float a, float s) {
      char line[96];
      std::snprintf(line, sizeof line, "colour %06x %.4f %.2f", unsigned(c & 0xFFFFFF), double(a), double(s));
      g_gmEvtPostProcLines->push_back(line);
    },
    [](float a, float f, float s) { GmEvtPpLine("triple %.4f %.5f %.2f", a, f, s); },
    [](float s) { GmEvtPpLine("start %.1f", s, 0, 0); },
    [](float s) { GmEvtPpLine("stop %.1f", s, 0, 0); },
};

class GmViewEventsTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    g_gmEvtPostProcLines = &postProc;
    g_gmEvtPostProcReady = true;
    GmViewTestSetPostProc(&kGmEvtPostProcRecorder);
    GmViewTestForgetDev();
  }
  void TearDown() override {
    Developer(false);
    GmViewKit::TearDown();
    GmViewTestSetPostProc(nullptr);
    GmViewTestForgetDev();
    g_gmEvtPostProcLines = nullptr;
  }
  static void Developer(bool on) {
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags = on ? (ms->instanceFlags | MS_CLI_FLAG_PATH_2) : (ms->instanceFlags & ~MS_CLI_FLAG_PATH_2);
  }
  std::vector<uint32_t> Subscriptions() const {
    std::vector<uint32_t> out;
    for (FrSubscription* s : FrGetRecord(gameView())->subscriptions) out.push_back(s->msg);
    return out;
  }
  bool HasHotkey(uint32_t code, uint32_t flags) const {
    for (FrHotkeyEntry* e : FrFromId(gameView())->key.entries)
      if (e->code == int32_t(code) && (e->flags & ~FR_HOTKEY_REGISTERED) == flags) return true;
    return false;
  }
  uint32_t CountChildren(uint32_t id) const {
    uint32_t n = 0;
    for (FrId c = FrGetRelative(gameView(), 1, 0); c; c = FrGetRelative(gameView(), 5, c))
      n += FrGetChildId(c) == int32_t(id) && !FrIsDestroying(c);
    return n;
  }
  std::vector<std::string> TakePostProc() { return std::exchange(postProc, {}); }
  std::vector<std::string> postProc;
};

// The whole list in its order, the party event by mode, then the frame's broadcasts.
TEST_F(GmViewEventsTest, SubscribesTheEventsInTheirOrder) {
  std::vector<uint32_t> expected;
  auto span = [&](uint32_t first, uint32_t last) {
    for (uint32_t e = first; e <= last; ++e) expected.push_back(0x10000000 + e);
  };
  auto one = [&](std::initializer_list<uint32_t> list) {
    for (uint32_t e : list) expected.push_back(0x10000000 + e);
  };
  auto build = [&](bool observing) {
    expected.clear();
    one({0x01, 0x07, 0x08, 0x09});
    span(0x0C, 0x12);
    span(0x17, 0x1B);
    span(0x1F, 0x22);
    one({0x28, 0x29});
    span(0x6E, 0x73);
    one({0x2D, 0x30, 0x34, 0x38, 0x3A, 0x41, 0x40});
    span(0x42, 0x45);
    one({0x48, 0x4F, 0x52, 0x55, 0x57, 0x66, 0x6D, 0x75, 0x79, 0x83, 0x7F, 0x7E, 0x81});
    span(0x89, 0x8C);
    span(0x90, 0x92);
    one({0x97});
    span(0xA2, 0xA4);
    one({0xA0});
    span(0xB1, 0xB3);
    one({0xBC, 0xBE, 0xC0, 0xC1, 0xC3, 0xC9, 0xCA, 0xD3, 0xD8, 0xDF, 0xE0, 0xF2, 0xF4});
    span(0xFB, 0x101);
    one({0x107, 0x106, 0x108, 0x10A, 0x104, 0x105, 0xE1, 0xEF, observing ? 0x129u : 0x112u, 0x116, 0x117, 0x11C,
         0x11D, 0x121, 0x128, 0x12B, 0x12D, 0x12E, 0x135, 0x138, 0x13F, 0x141, 0xF7, 0x149});
    span(0x150, 0x154);
    one({0x158, 0x160, 0x16A, 0x16B, 0x169, 0x185, 0x187, 0x18D, 0x190});
    span(0x191, 0x193);
    one({0x196});
    span(0x197, 0x199);
    one({0x19B});
    span(0x19D, 0x19F);
    one({0x1A0, 0x1A1, 0x1A3, 0x1A8, 0x1AA, 0x1AD, 0x1AF, 0x1B9});
    span(0x1B4, 0x1B8);
    one({0x15});  // the animation report, handled and so heard once a module sends it
    for (uint32_t b : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT, FR_BCAST_KEY_MAP}) expected.push_back(b);
  };
  for (bool observing : {false, true}) {
    SCOPED_TRACE(observing ? "observer" : "player");
    Observing(observing);
    build(observing);
    CreateView();
    std::vector<uint32_t> got = Subscriptions();
    // Members of the HUD may subscribe the view to more; the list starts with the view's own.
    ASSERT_GE(got.size(), expected.size());
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    FrDestroy(gameView());
  }
  Observing(false);
}

// Every preset at three intensities: 0 stops, above 0 the preset's values
// scaled (squared intensity past preset 0); nothing before post-processing is ready.
TEST_F(GmViewEventsTest, ScreenEffectPresetsScaleByIntensity) {
  CreateView();
  auto send = [](uint32_t preset, float intensity) {
    GameEvtCharScaledNoticeRec rec{preset, intensity, 0, 0};
    GameEvtSend<GameEvtCharScaledNotice>(&rec);
  };
  for (uint32_t p = 0; p < GM_VIEW_EFFECT_PRESETS; ++p) {
    SCOPED_TRACE(p);
    const GmViewEffectPreset& row = kGmViewEffectPresets[p];
    send(p, 0);
    EXPECT_EQ(TakePostProc(), std::vector<std::string>{"stop 1.0"});
    for (float intensity : {0.5f, 1.0f}) {
      const float i = p > 0 ? intensity * intensity : intensity;
      char pair[64], colour[64], triple[64];
      std::snprintf(pair, sizeof pair, "pair %.4f %.4f", double(i * row.amount), double(i * (row.factor - 1) + 1));
      std::snprintf(colour, sizeof colour, "colour %02x%02x%02x %.4f 1.00", row.colour[2], row.colour[1],
                    row.colour[0], double(i * row.colourAmount));
      std::snprintf(triple, sizeof triple, "triple %.4f %.5f %.2f", double(i * row.third), double(row.fourth),
                    double(row.fifth));
      send(p, intensity);
      EXPECT_EQ(TakePostProc(), (std::vector<std::string>{pair, colour, triple, "start 1.0"}));
    }
  }
  // Preset 0's colour bytes 00 5C FF are blue, green, red in memory.
  send(0, 1);
  EXPECT_EQ(TakePostProc()[1], "colour ff5c00 0.7500 1.00");
  // Half intensity of preset 4 is a quarter of its amount.
  send(4, 0.5f);
  EXPECT_EQ(TakePostProc()[0], "pair 0.2000 1.0050");
  g_gmEvtPostProcReady = false;
  send(3, 1);
  send(3, 0);
  EXPECT_TRUE(TakePostProc().empty());
  g_gmEvtPostProcReady = true;
  // A preset past the table or a NaN intensity from the server is ignored.
  send(9, 1);
  send(2, std::nanf(""));
  EXPECT_TRUE(TakePostProc().empty());
}

// Floating labels pile up per agent and go together; a bubble replaces the
// agent's last one; labels of agents past the id span are refused.
TEST_F(GmViewEventsTest, LabelsOverAgentsByIdRange) {
  CreateView();
  constexpr uint32_t kAgent = 70000;
  GameEvtAvFloatTextRec text{kAgent, -1, u"hit", 0xFFFFFFFF, 0, 0};
  GameEvtSend<GameEvtAvFloatText>(&text);
  GameEvtSend<GameEvtAvFloatText>(&text);
  EXPECT_EQ(CountChildren(GM_CHILD_FLOAT_BASE + kAgent), 2u);
  GameEvtSend<GameEvtAvFloatTextGone>(kAgent);
  EXPECT_EQ(CountChildren(GM_CHILD_FLOAT_BASE + kAgent), 0u);

  GameEvtCharAgentSaysRec says{kAgent, u"hello", 0, 0};
  GameEvtSend<GameEvtCharAgentSays>(&says);
  GameEvtSend<GameEvtCharAgentSays>(&says);
  EXPECT_EQ(CountChildren(GM_CHILD_BUBBLE_BASE + kAgent), 1u);
  GameEvtSend<GameEvtCharAgentSaysGone>(kAgent);
  EXPECT_EQ(CountChildren(GM_CHILD_BUBBLE_BASE + kAgent), 0u);

  GameEvtAvFloatTextRec far{GM_CHILD_LABEL_SPAN, -1, u"x", 0, 0, 0};
  GameEvtSend<GameEvtAvFloatText>(&far);
  GameEvtSend<GameEvtAvFloatTextGone>(GM_CHILD_LABEL_SPAN);
  EXPECT_EQ(CountChildren(GM_CHILD_FLOAT_BASE), 0u);
}

// Chat lines of agents become bubbles on the local and NPC channels unless
// the line says not to; players' lines on the local, party and NPC channels.
TEST_F(GmViewEventsTest, ChatLinesBecomeBubblesByChannel) {
  struct Case {
    const char* name;
    uint32_t channel, noBubble;
    bool bubble;
  };
  CreateView();
  constexpr uint32_t kSpeaker = 300;
  for (const Case& c : {Case{"local", 1, 0, true}, Case{"npc", 11, 0, true}, Case{"guild", 2, 0, false},
                        Case{"party", 3, 0, false}, Case{"marked", 1, 1, false}}) {
    SCOPED_TRACE(c.name);
    GameEvtSend<GameEvtCharAgentSaysGone>(kSpeaker);
    GameEvtCharChatAgentRec line{c.channel, u"hi", u"tag", kSpeaker, c.noBubble};
    GameEvtSend<GameEvtCharChatAgent>(&line);
    EXPECT_EQ(CountChildren(GM_CHILD_BUBBLE_BASE + kSpeaker), c.bubble ? 1u : 0u);
  }
  // A player's line without a known player number shows nothing.
  GameEvtCharChatPlayerRec player{3, u"hi", 0};
  GameEvtSend<GameEvtCharChatPlayer>(&player);
  EXPECT_EQ(CountChildren(GM_CHILD_BUBBLE_BASE), 0u);
}

// A script's shake reaches the camera; one with a value that is not finite,
// or one from an agent without a view, does not.
TEST_F(GmViewEventsTest, ShakesReachTheCameraOnlyWithFiniteValuesAndASource) {
  CreateView();
  GmCamGet()->shakeAmplitude = 0;
  GameEvtCinematicAmountRec bad{std::numeric_limits<float>::infinity(), 1};
  GameEvtSend<GameEvtCinematicAmount>(&bad);
  EXPECT_EQ(GmCamGet()->shakeAmplitude, 0);
  GameEvtCharAgentNoticeRec unseen{5, 1, 4242};
  GameEvtSend<GameEvtCharAgentNotice>(&unseen);
  EXPECT_EQ(GmCamGet()->shakeAmplitude, 0);
  GameEvtCinematicAmountRec shake{3, 1};
  GameEvtSend<GameEvtCinematicAmount>(&shake);
  EXPECT_EQ(GmCamGet()->shakeAmplitude, 3);
}

// The developer keys are registered only in developer mode, act only with
// modifier 6, and key 38 walks the presets to a stop and starts again.
TEST_F(GmViewEventsTest, DeveloperKeysAndThePresetCycle) {
  constexpr uint32_t kDevFlags = FR_HOTKEY_PRIORITY | FR_HOTKEY_CTRL | FR_HOTKEY_SHIFT;
  CreateView();
  EXPECT_FALSE(HasHotkey(38, kDevFlags));
  FrDestroy(gameView());
  Developer(true);
  CreateView();
  for (uint32_t key : {65u, 68u, 69u, 70u, 75u, 76u, 79u, 80u, 82u, 83u, 84u, 86u, 90u, 26u, 27u, 33u, 42u})
    EXPECT_TRUE(HasHotkey(key, kDevFlags)) << key;

  EXPECT_EQ(GmViewDevKey(gameView(), 38, 2), 0u);
  EXPECT_EQ(GmViewDevKey(gameView(), 82, 6), 0u);
  EXPECT_TRUE(TakePostProc().empty());
  // 65 saves the agent view's log; 83 reaches the agent world's toggle.
  EXPECT_FALSE(log.Has("AgentView log saved"));
  EXPECT_EQ(GmViewDevKey(gameView(), 65, 6), 1u);
  EXPECT_TRUE(log.Has("AgentView log saved"));
  EXPECT_FALSE(AgDevIsOn());
  EXPECT_EQ(GmViewDevKey(gameView(), 83, 6), 1u);
  EXPECT_TRUE(AgDevIsOn());
  EXPECT_TRUE(log.Has("Agent world developer mode on"));
  GmViewDevKey(gameView(), 83, 6);
  EXPECT_FALSE(AgDevIsOn());
  for (uint32_t press = 0; press < 9; ++press) {
    EXPECT_EQ(GmViewDevKey(gameView(), 38, 6), 1u);
    const std::vector<std::string> lines = TakePostProc();
    ASSERT_EQ(lines.size(), 4u) << press;
    char pair[64];
    std::snprintf(pair, sizeof pair, "pair %.4f %.4f", double(kGmViewEffectPresets[press].amount),
                  double(kGmViewEffectPresets[press].factor));
    EXPECT_EQ(lines[0], pair) << press;
  }
  GmViewDevKey(gameView(), 38, 6);
  EXPECT_EQ(TakePostProc(), std::vector<std::string>{"stop 1.0"});
  GmViewDevKey(gameView(), 38, 6);
  EXPECT_EQ(TakePostProc().at(0), "pair 0.6000 1.0100");
}

// Key 68 inverts preference 50 while held and swaps its hotkey; a release
// without a press changes nothing.
TEST_F(GmViewEventsTest, ConciseSkillQuickToggle) {
  constexpr uint32_t kDevFlags = FR_HOTKEY_PRIORITY | FR_HOTKEY_CTRL | FR_HOTKEY_SHIFT;
  constexpr uint32_t kHeldFlags = FR_HOTKEY_PRIORITY | FR_HOTKEY_ANY_MODS;
  Developer(true);
  CreateView();
  const int before = PrGetBool(50);
  EXPECT_EQ(GmViewDevKeyRelease(gameView(), 68), 0u);
  EXPECT_EQ(PrGetBool(50), before);
  GmViewDevKey(gameView(), 68, 6);
  GmViewDevKey(gameView(), 68, 6);  // a repeat while held
  EXPECT_NE(PrGetBool(50), before);
  EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_CONCISE_SKILLS);
  EXPECT_TRUE(HasHotkey(68, kHeldFlags));
  EXPECT_FALSE(HasHotkey(68, kDevFlags));
  EXPECT_EQ(GmViewDevKeyRelease(gameView(), 68), 1u);
  EXPECT_EQ(PrGetBool(50), before);
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_CONCISE_SKILLS);
  EXPECT_TRUE(HasHotkey(68, kDevFlags));
}

// Examine mode toggles only in developer mode; the skill trace subscribes the five events.
TEST_F(GmViewEventsTest, ExamineModeAndSkillTraceFollowDeveloperMode) {
  CreateView();
  GameEvtSend<GameEvtGmExamineToggle>();
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_EXAMINE);
  FrDestroy(gameView());
  Developer(true);
  CreateView();
  GameEvtSend<GameEvtGmExamineToggle>();
  EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_EXAMINE);
  GameEvtSend<GameEvtGmExamineToggle>();
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_EXAMINE);

  auto listens = [&](uint32_t msg) {
    const std::vector<uint32_t> subs = Subscriptions();
    return std::find(subs.begin(), subs.end(), msg) != subs.end();
  };
  EXPECT_FALSE(listens(GameEvtAvSkillCanceled::kNumber));
  GmViewDevKey(gameView(), 76, 6);
  for (uint32_t e = GameEvtAvSkillCanceled::kNumber; e <= GameEvtAvSkillTiming::kNumber; ++e) EXPECT_TRUE(listens(e));
  GmViewDevKey(gameView(), 76, 6);
  EXPECT_FALSE(listens(GameEvtAvSkillTiming::kNumber));
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_SKILL_TRACE);
}

}  // namespace

// The HUD's target frame: what it shows for the current and chosen targets,
// the fade, the background tint, the clear button, margins and sizes.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/gameui/GmAgentStatusStub.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kTgFoe = 12;

class GmTargetFrameTest : public GmUiKit {
 protected:
  FrId Make() {
    const FrId frame = view().Open(int32_t(GM_CHILD_TARGET), GmTargetProc);
    FrSetRect(frame, Vec2{400, 600}, Vec2{200, 40});
    Frame();
    return frame;
  }
  AvRecView& Foe(uint32_t agent = kTgFoe) {
    if (!av->View(agent)) av->DeclareView(agent);
    AvRecView* v = av->Edit(agent);
    v->agentKind = 219;
    v->colour = 0xFF123456u;
    return *v;
  }
  static void TargetsChanged() {
    GameEvtAvTargetsRec rec{AvGetTarget(), 1, 0, 0, AvGetChosenTarget(), 1};
    GameEvtSend<GameEvtAvTargets>(&rec);
  }
  // Which of the three children are shown: "status background button" as
  // "+" or "-".
  static std::string Shown(FrId frame) {
    std::string out;
    for (int32_t id : {GM_TARGET_CHILD_STATUS, GM_TARGET_CHILD_BACKGROUND, GM_TARGET_CHILD_CLEAR})
      out += FrIsVisible(FrGetChild(frame, id)) ? "+" : "-";
    return out;
  }

  AvRecorderScope av;
  GmAgentStatusStub peers;
};

TEST_F(GmTargetFrameTest, ShowsTheTargetOnlyWhenOneIsChosen) {
  Foe();
  const FrId frame = Make();
  EXPECT_EQ(Shown(frame), "---");
  // Hovering an agent without a chosen target shows nothing.
  av->SetCurrentTarget(kTgFoe);
  TargetsChanged();
  EXPECT_EQ(Shown(frame), "---");
  EXPECT_EQ(GmAgentStatusCharacter(FrGetChild(frame, GM_TARGET_CHILD_STATUS)), kTgFoe);
  AvTargetSet(kTgFoe);
  TargetsChanged();
  EXPECT_EQ(Shown(frame), "+++");
  // Shown at once from hidden; refreshed while visible it fades up to full
  // over a quarter second (from where it stands, at least 0.6).
  const FrId status = FrGetChild(frame, GM_TARGET_CHILD_STATUS);
  EXPECT_FLOAT_EQ(FrGetOpacity(status), 1.0f);
  FrSetOpacity(status, 0.7f);
  TargetsChanged();
  Frame(125);
  const float fading = FrGetOpacity(status);
  EXPECT_GT(fading, 0.7f);
  EXPECT_LT(fading, 1.0f);
  for (int i = 0; i < 10; ++i) Frame(50);
  EXPECT_FLOAT_EQ(FrGetOpacity(status), 1.0f);
  // The button clears the chosen target; the next targets event hides the contents.
  const FrId button = FrGetChild(frame, GM_TARGET_CHILD_CLEAR);
  FrSendMsg(button, 70, 0, 0);  // the button kit's click
  EXPECT_EQ(AvGetChosenTarget(), 0u);
  EXPECT_EQ(Shown(frame), "+++") << "until the event";
  TargetsChanged();
  EXPECT_EQ(Shown(frame), "---");
}

TEST_F(GmTargetFrameTest, TintRule) {
  struct Case {
    const char* what;
    uint32_t instanceType, mapFlags, stance, tag, kind;
    bool view;
    uint32_t tint;
  };
  const uint32_t foe = 0x80123456u;
  const Case cases[] = {
      {"a foe in a mission", 1, 0, 0, 0x666F6521, 219, true, foe},
      {"outpost: never", 0, 0, 0, 0, 219, true, 0},
      {"map flag 0x20000", 1, 0x20000, 0, 0, 219, true, 0},
      {"map flag 0x20000 with stance 3", 1, 0x20000, 3, 0, 219, true, foe},
      {"type tag nonc", 1, 0, 0, 0x6E6F6E63, 219, true, 0},
      {"type tag nonn", 1, 0, 0, 0x6E6F6E6E, 219, true, 0},
      {"not a character view", 1, 0, 0, 0, 512, true, 0},
      {"no view", 1, 0, 0, 0, 219, false, 0},
  };
  for (const Case& c : cases) {
    av->Reset();
    if (c.view) {
      AvRecView& v = Foe();
      v.allegiance = c.stance;  // the stance the tint reads is the allegiance
      v.agentKind = c.kind;
    }
    peers.instanceType = c.instanceType;
    peers.mapFlags = c.mapFlags;
    peers.tags[kTgFoe] = c.tag;
    EXPECT_EQ(GmTargetTint(kTgFoe), c.tint) << c.what;
  }
  EXPECT_EQ(GmTargetTint(0), 0u);
}

TEST_F(GmTargetFrameTest, ClearButtonCellsMarginsAndSizes) {
  const FrId frame = Make();
  const FrRect margins = FrGetMargins(frame);
  EXPECT_EQ((std::vector<float>{margins.x0, margins.y0, margins.x1, margins.y1}), (std::vector<float>{0, 1, 0, 2}));
  const struct {
    Vec2 offered, answer;
  } sizes[] = {{{200, 100}, {200, 43}}, {{200, 10}, {200, 10}}};  // with the margins' 3, within the offer
  for (const auto& s : sizes) {
    const Vec2 got = FrGetPreferredSize(frame, s.offered);
    EXPECT_FLOAT_EQ(got.x, s.answer.x);
    EXPECT_FLOAT_EQ(got.y, s.answer.y);
  }
  const FrId button = FrGetChild(frame, GM_TARGET_CHILD_CLEAR);
  const Vec2 side = FrGetPreferredSize(button, Vec2{0, 0});
  EXPECT_EQ((std::vector<float>{side.x, side.y}), (std::vector<float>{16, 16}));
  const FrRect inner = FrGetMargins(button);
  EXPECT_EQ((std::vector<float>{inner.x0, inner.y0, inner.x1, inner.y1}), (std::vector<float>{0, 0, 0, 0}));
  FrClassQueryRec q{};
  FrProc base = nullptr;
  uint32_t style = 0, flags = 0;
  uintptr_t data = 0;
  q.style = &style, q.baseProc = &base, q.baseFlags = &flags, q.baseUserData = &data;
  const FrMsgRec query{0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
  GmClearTargetButtonProc(&query, reinterpret_cast<uintptr_t>(&q), 0);
  EXPECT_EQ(base, CtlBtnProc) << "a button underneath";
  // Placed at the right inside the insets, the status control fills the
  // rest (the client area is 37 high after the margins).
  Foe();
  av->SetCurrentTarget(kTgFoe);
  AvTargetSet(kTgFoe);
  TargetsChanged();
  Frame();
  Vec2 pos{}, size{};
  FrGetGeometry(button, &pos, &size, nullptr, nullptr);
  EXPECT_EQ((std::vector<float>{pos.x, size.x}), (std::vector<float>{200 - 7 - 16, 16}));
  FrGetGeometry(FrGetChild(frame, GM_TARGET_CHILD_STATUS), &pos, &size, nullptr, nullptr);
  EXPECT_EQ((std::vector<float>{pos.x, pos.y, size.x, size.y}), (std::vector<float>{7, 9, 200 - 14 - 16, 37 - 18}));
}

}  // namespace

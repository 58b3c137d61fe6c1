// The agent status dots: which dots a character's state flags and marker
// show, where they sit, what the two change events do, and the shared lists.
#include "Client/Event/GameEventApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Drives the agent status dot control through its frame messages and game events, then compares
// the dots it shows with expected text. Each test seeds agent 5's view, opens the control on that
// agent and reads back positions, sizes and the marker's picture. Agent 6 exists so that events
// meant for someone else can be sent and seen to change nothing. The last test compares the image
// lists behind several controls instead of their layout.
constexpr uint32_t kDotAgent = 5, kDotOther = 6;

class GmAgentStatusDotTest : public GmUiKit {
 protected:
  void SetUp() override {
    // The art object is created before the base set-up and released only after the base teardown,
    // so it outlives the kit's frames.
    art_.emplace();
    GmUiKit::SetUp();
    art_->Load();
    for (uint32_t agent : {kDotAgent, kDotOther}) {
      av->DeclareView(agent);
      // Kind 219 gives the agent a character view; with another kind, such as 512, the control
      // shows no dots.
      av->Edit(agent)->agentKind = 219;
    }
  }
  void TearDown() override {
    GmUiKit::TearDown();
    art_.reset();
  }
  // Writes the view only and sends no event, so call it before Open, whose agent message makes the
  // control read these values.
  void Character(uint32_t flags, uint32_t marker) {
    av->Edit(kDotAgent)->charState = flags;
    av->Edit(kDotAgent)->stance = marker;
  }
  // Controls that must be alive together need different child ids. The two frames let the layout
  // settle before geometry is read.
  FrId Open(Vec2 size, int32_t child = 30) {
    const FrId dots = view().Open(child, GmAgentStatusDotProc, 0, 0x100);
    FrSetRect(dots, Vec2{200, 200}, size);
    FrSendMsg(dots, GM_STATUS_DOT_MSG_AGENT, kDotAgent, 0);
    Frame(), Frame();
    return dots;
  }
  // The shown dots by child id: "id:x,y wxh" and the marker's cell.
  static std::string Dots(FrId dots) {
    std::string out;
    for (int32_t id = 0; id <= 4; ++id) {
      const FrId dot = FrGetChild(dots, id);
      // Hidden dots are left out of the text, so an empty string means that nothing shows.
      if (!dot || !FrIsVisible(dot)) continue;
      Vec2 pos{}, size{};
      FrGetGeometry(dot, &pos, &size, nullptr, nullptr);
      char text[64];
      std::snprintf(text, sizeof text, "%s%d:%g,%g %gx%g", out.empty() ? "" : " ", id, pos.x, pos.y, size.x, size.y);
      out += text;
      if (id == 0) {
        uint32_t cell = 0;
        CtlImageListGetImage(dot, nullptr, &cell);
        out += " cell " + std::to_string(cell);
      }
    }
    return out;
  }
  // The event carries its own flags and the mask of changed bits; the agent's view is left as it
  // was.
  static void State(uint32_t agent, uint32_t flags, uint32_t changed) {
    GameEvtAvStateFlagsRec rec{};
    rec.agent = agent, rec.flags = flags, rec.changed = changed;
    GameEvtSend<GameEvtAvStateFlags>(&rec);
  }
  static void MarkerEvent(uint32_t agent, uint32_t value) {
    GameEvtAvCharValueRec rec{agent, value};
    GameEvtSend<GameEvtAvDisplayState>(&rec);
  }

  AvRecorderScope av;

 private:
  std::optional<GmUiArt> art_;
};

TEST_F(GmAgentStatusDotTest, DotsRunFromTheRightEdgeLeftwards) {
  Character(0x8882, 2);
  const FrId dots = Open({100, 12});
  // Dots are packed from the right: 100 - 12 = 88, then 12 less for each. Marker 2 picks cell 1,
  // as cells count from zero.
  EXPECT_EQ(Dots(dots), "0:88,0 12x12 cell 1 1:76,0 12x12 2:64,0 12x12 3:52,0 12x12 4:40,0 12x12");
  EXPECT_EQ(FrGetPreferredSize(dots, Vec2{100, 12}).x, 60.0f);
  // Taller than a dot: 16 units, centred.
  FrSetRect(dots, Vec2{200, 200}, Vec2{100, 20});
  Frame(), Frame();
  // The size stops at 16, so x starts at 100 - 16 = 84 and y is (20 - 16) / 2 = 2.
  EXPECT_EQ(Dots(dots), "0:84,2 16x16 cell 1 1:68,2 16x16 2:52,2 16x16 3:36,2 16x16 4:20,2 16x16");
  const Vec2 preferred = FrGetPreferredSize(dots, Vec2{100, 40});
  EXPECT_EQ(preferred.x, 80.0f);
  EXPECT_EQ(preferred.y, 16.0f);
}

TEST_F(GmAgentStatusDotTest, EventsForTheAgentApplyWhenTheirBitsMatter) {
  Character(0x2, 0);
  const FrId dots = Open({100, 12});
  EXPECT_EQ(Dots(dots), "2:88,0 12x12");
  State(kDotAgent, 0x80, 0x10);
  Frame(), Frame();
  EXPECT_EQ(Dots(dots), "2:88,0 12x12") << "a change of bit 0x10 alone";
  State(kDotOther, 0x80, 0x80);
  Frame(), Frame();
  EXPECT_EQ(Dots(dots), "2:88,0 12x12") << "another agent's";
  // Bit 0x2 is in the mask but not in the flags, so dot 2 goes out, while 0x80 and 0x800 light
  // dots 1 and 3. The remaining dots close up to the right edge.
  State(kDotAgent, 0x880, 0x882);
  Frame(), Frame();
  EXPECT_EQ(Dots(dots), "1:88,0 12x12 3:76,0 12x12");
  // Markers: this agent's 1-3 pick the cell, another's changes nothing, 0 and
  // a value past the pictures hide it.
  MarkerEvent(kDotAgent, 3);
  MarkerEvent(kDotOther, 1);
  Frame(), Frame();
  EXPECT_EQ(Dots(dots), "0:88,0 12x12 cell 2 1:76,0 12x12 3:64,0 12x12");
  MarkerEvent(kDotAgent, 5);
  Frame(), Frame();
  EXPECT_EQ(Dots(dots), "1:88,0 12x12 3:76,0 12x12");
}

TEST_F(GmAgentStatusDotTest, AnAgentWithoutACharacterViewShowsNothing) {
  Character(0x8882, 2);
  av->Edit(kDotAgent)->agentKind = 512;
  const FrId dots = Open({100, 12});
  EXPECT_EQ(Dots(dots), "");
  EXPECT_EQ(FrGetPreferredSize(dots, Vec2{100, 12}).x, 0.0f);
  FrSendMsg(dots, GM_STATUS_DOT_MSG_AGENT, 77, 0);  // no view at all
  EXPECT_EQ(Dots(dots), "");
}

TEST_F(GmAgentStatusDotTest, ThreeControlsShareTheTwoLists) {
  Character(0x80, 1);
  HFrameImageList lists[3][2] = {};
  FrId made[3] = {};
  for (int i = 0; i < 3; ++i) {
    made[i] = Open({100, 12}, 30 + i);
    for (int32_t id : {0, 1}) {
      CtlImageListGetImage(FrGetChild(made[i], id), &lists[i][id], nullptr);
      ASSERT_NE(lists[i][id], nullptr);
    }
  }
  // Each answer is a handle of its own: the lists behind them are compared.
  auto object = [](HFrameImageList list) { return HandleGetObject(list, 0); };
  EXPECT_NE(object(lists[0][0]), object(lists[0][1])) << "markers and states apart";
  for (int i = 1; i < 3; ++i)
    for (int32_t id : {0, 1}) EXPECT_EQ(object(lists[i][id]), object(lists[0][id]));
  // The test's own handles are closed first, so that they do not keep the lists open once the
  // controls are gone.
  for (auto& pair : lists)
    for (HFrameImageList& list : pair) HandleCloseSafe(list);
  // The last control gone, the class closes both; a new control loads them again.
  for (FrId frame : made) FrDestroy(frame);
  Frame();
  const FrId again = Open({100, 12});
  HFrameImageList list = nullptr;
  CtlImageListGetImage(FrGetChild(again, 1), &list, nullptr);
  EXPECT_NE(list, nullptr);
  HandleCloseSafe(list);
}

}  // namespace

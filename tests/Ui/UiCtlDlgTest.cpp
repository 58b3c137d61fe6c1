// The dialog frame skin: margins and hit codes by flags, Escape with the
// player's preference, the move notice, the tint and the painted layers.
#include "Engine/Frame/FrInternal.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

class UiCtlDlgTest : public UiKit {
 protected:
  // A 256 x 160 frame of scripted procedure 0 with the skin pushed above it.
  FrId Dialog(uint32_t flags) {
    const FrId f = Create(0, 0);
    FrSetRect(f, {100, 100}, {256, 160});
    FrAddHandlerEx(f, UiCtlDlgProc, flags, 0);
    return f;
  }
  static std::array<float, 4> Margins(FrId f) {
    std::array<float, 4> m = {-1, -1, -1, -1};
    FrSendToTop(FrStackFromId(f), FR_MSG_MARGINS, 0, uintptr_t(m.data()));
    return m;
  }
  // "layer: x0 y0 x1 y1 alpha" of every model in layers 0 to 3, in
  // client-local units (the frame's outer rectangle is (-14, -16, 242, 144)).
  static std::vector<std::string> Drawn(FrId f) {
    std::vector<std::string> out;
    for (uint32_t layer = 0; layer < 4; ++layer)
      for (HGrModel m : LayerModels(f, layer)) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const FrKitVertex& v : ModelVertices(m))
          x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
        char line[96];
        snprintf(line, sizeof line, "%u: %g %g %g %g %u", layer, x0, y0, x1, y1, ModelAlpha(m));
        out.push_back(line);
      }
    return out;
  }
  static uint32_t Hit(FrId f, float x, float y) {
    uint32_t code = 0;
    FrHitRec rec = {x, y, 256, 160, &code};
    FrSendToTop(FrStackFromId(f), FR_MSG_HIT_OUTER, uintptr_t(&rec), 0);
    return code;
  }
};

TEST_F(UiCtlDlgTest, MarginsByFlags) {
  struct Row {
    uint32_t flags;
    std::array<float, 4> margins;
  } rows[] = {
      {0x00, {14, 16, 14, 10}}, {0x20, {9, 10, 9, 3}},  {0x40, {14, 16, 14, 30}}, {0x60, {9, 10, 9, 23}},
      {0x01, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}}, {0x41, {14, 16, 14, 30}},
      {0x08, {14, 16, 14, 30}},  // either corner implies the caption
      {0x10, {14, 16, 14, 30}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    const FrId f = Dialog(r.flags);
    EXPECT_EQ(Margins(f), r.margins);
    FrDestroy(f);
  }
}

TEST_F(UiCtlDlgTest, HitCodesByFlags) {
  struct Row {
    uint32_t flags;
    float x, y;
    uint32_t code;
  } rows[] = {
      {0x18, 230, 5, 6},   {0x08, 230, 5, 9},   {0x10, 230, 5, 10},  {0x10, 255.5f, 23.5f, 10},
      {0x10, 227, 5, 0},   {0x10, 230, 24, 0},  {0x40, 230, 5, 0},   // no corner without a corner flag
      {0x41, 240, 150, 2}, {0x41, 250, 150, 12},  // the close box below the caption, then the band
      {0x01, 240, 155, 2}, {0x01, 240, 140, 0},   // without a caption the box stands higher
      {0x40, 100, 145, 12}, {0x40, 100, 139, 0}, {0x08, 100, 150, 12}, {0x00, 100, 150, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flags << " at " << r.x << ", " << r.y);
    const FrId f = Dialog(r.flags);
    EXPECT_EQ(Hit(f, r.x, r.y), r.code);
    FrDestroy(f);
  }
}

TEST_F(UiCtlDlgTest, EscapeClosesOnlyWithCloseBoxAndWhileThePlayerAllowsIt) {
  // The defaults alone, no local profile read; forgotten afterwards.
  ASSERT_FALSE(PrIsLoaded());
  const uint32_t savedReset = ParamGetFlag(PARAM_PREFRESETLOCAL);
  ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
  PrLoad();
  PrSetBool(UI_CTL_PREF_NO_ESCAPE_CLOSE, 0);
  const FrId kept = Dialog(0x03);
  Key(EVT_KEY_DOWN, OS_KEY_ESC);
  Key(EVT_KEY_UP, OS_KEY_ESC);
  EXPECT_TRUE(FrExists(kept)) << "0x02: Escape does not close";
  FrSetFocus(kept);  // nor when the key reaches it through the focus
  Key(EVT_KEY_DOWN, OS_KEY_ESC);
  Key(EVT_KEY_UP, OS_KEY_ESC);
  EXPECT_TRUE(FrExists(kept));
  FrDestroy(kept);

  FrId f = Dialog(0x01);
  PrSetBool(UI_CTL_PREF_NO_ESCAPE_CLOSE, 1);  // switched on while it is open
  Key(EVT_KEY_DOWN, OS_KEY_ESC);
  Key(EVT_KEY_UP, OS_KEY_ESC);
  EXPECT_TRUE(FrExists(f));
  PrSetBool(UI_CTL_PREF_NO_ESCAPE_CLOSE, 0);
  Key(EVT_KEY_DOWN, OS_KEY_ESC);
  Key(EVT_KEY_UP, OS_KEY_ESC);
  EXPECT_FALSE(FrExists(f));
  PrTestReset();
  ParamSetFlag(PARAM_PREFRESETLOCAL, savedReset);
}

TEST_F(UiCtlDlgTest, MoveAndResizeEndsAreAnnouncedUnlessSilenced) {
  for (uint32_t flags : {0x00u, 0x04u}) {
    SCOPED_TRACE(flags);
    Events().Take();
    const FrId f = Dialog(flags);
    FrSendToTop(FrStackFromId(f), FR_MSG_MOVE_END, 0, 0);
    FrSendToTop(FrStackFromId(f), FR_MSG_RESIZE_END, 0, 0);
    const auto sent = Events().Of<GameEvtUiWindowPlaced>();
    ASSERT_EQ(sent.size(), flags ? 0u : 2u);
    for (const auto* e : sent) EXPECT_EQ(e->Value(), f);
    FrDestroy(f);
  }
}

TEST_F(UiCtlDlgTest, PaintByFlagsAndTint) {
  const std::string body = "1: -17 -21 245 156 255";  // grown by 3, 5 and 12
  const std::string strip = "1: -17 124 245 156 255", rest = "1: -17 -21 245 124 255";
  struct Row {
    uint32_t flags, tint;
    std::vector<std::string> drawn;
  } rows[] = {
      {0x00, 0, {body}},
      {0x80, 0, {"1: -17 -21 245 156 80"}},  // translucent
      {0x00, 0x80102030, {body}},           // no fill without a caption
      {0x40, 0, {strip, rest}},
      {0x40, 0x80102030, {"0: -7 -7 235 124 255", strip, rest}},  // the tint's fill inset (7, 9, 7, 20)
      {0x41, 0, {strip, rest, "2: 218 126 234 142 255"}},       // close box below the caption
      {0x01, 0, {body, "2: 216 130 232 146 255"}},                // and above the top edge without one
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flags << " tint " << r.tint);
    const FrId f = Dialog(r.flags);
    if (r.tint) FrSendMsg(f, UI_CTL_MSG_SET_TINT, r.tint, 0);
    Frame();
    EXPECT_EQ(Drawn(f), r.drawn);
    FrDestroy(f);
  }
}

TEST_F(UiCtlDlgTest, TintRepaintsOnlyWhenItChanges) {
  const FrId f = Dialog(0x40);
  Frame();
  auto painted = [&](uint32_t tint) {
    ClearLog();
    FrSendMsg(f, UI_CTL_MSG_SET_TINT, tint, 0);
    Frame();
    const std::vector<uint32_t> seen = Messages(f);
    return std::count(seen.begin(), seen.end(), uint32_t(FR_MSG_PAINT_LAYERS)) != 0;
  };
  EXPECT_FALSE(painted(0));
  EXPECT_TRUE(painted(0x80102030u));
  EXPECT_FALSE(painted(0x80102030u));
  EXPECT_TRUE(painted(0));
  FrDestroy(f);
}

TEST_F(UiCtlDlgTest, DecorationChangeRepaintsTheCloseBoxLayer) {
  std::vector<uint32_t> masks;
  Script(0, FR_MSG_PAINT_LAYERS, [&masks](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    masks.push_back(reinterpret_cast<const FrPaintRec*>(p1)->mask);
    return 0u;
  });
  const FrId f = Dialog(0x41);
  Frame();
  for (uint32_t changed : {2u, 4u}) {
    SCOPED_TRACE(changed);
    masks.clear();
    FrNonClientRec rec = {0, changed, 0, 2};
    FrSendToTop(FrStackFromId(f), FR_MSG_NONCLIENT, uintptr_t(&rec), 0);
    Frame();
    EXPECT_EQ(masks, changed == 4 ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
  }
  FrDestroy(f);
}

TEST_F(UiCtlDlgTest, ClassListIsMadeOnceAndReleased) {
  const FrMsgRec first = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  const FrId f = Dialog(0x41);  // the class is in use: its list exists
  EXPECT_XQ_ASSERT(UiCtlDlgProc(&first, 0, 0), "UiCtlDlg.cpp");
  FrDestroy(f);
}

}  // namespace

// The dialog frame skin: margins and hit codes by flags, Escape with the
// player's preference, the move notice, the tint and the painted layers.
#include "Engine/Frame/FrInternal.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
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
  // The title as glyph cells of the test font (advance 10): '#' a glyph, ' '
  // a gap, read from the line's texels (short lines), and the width of each
  // line model in units.
  static std::string TitleCells(FrId f) {
    const std::vector<HGrModel> models = LayerModels(f, 3);
    if (models.size() != 1) return "lines: " + std::to_string(models.size());
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
    std::string cells;
    for (uint32_t x = 5; x < w; x += 10) {
      bool ink = false;
      for (uint32_t y = 0; y < h && !ink; ++y) ink = (texels[size_t(y) * w + x] >> 24) != 0;
      cells += ink ? '#' : ' ';
    }
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    return cells;
  }
  static std::vector<float> TitleWidths(FrId f) {
    std::vector<float> widths;
    for (HGrModel m : LayerModels(f, 3)) {
      float x0 = 1e9f, x1 = -1e9f;
      for (const FrKitVertex& v : ModelVertices(m)) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
      widths.push_back(x1 - x0);
    }
    return widths;
  }
  // The cell of the close-box list the model shows (cells 16 texels wide).
  static int CloseBoxCell(FrId f) {
    const std::vector<HGrModel> models = LayerModels(f, 2);
    if (models.size() != 1) return -1;
    float u0 = 1e9f;
    for (const FrKitVertex& v : ModelVertices(models[0])) u0 = std::min(u0, v.u);
    return int(u0 * float(UiArtFind(UI_ART_CLOSE_BOX)->width) / 16 + 0.5f);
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
    Frame();
    const uint32_t models = UiKitLiveHandles()["HGrModel"];
    const FrId f = Dialog(r.flags);
    if (r.tint) FrSendMsg(f, UI_CTL_MSG_SET_TINT, r.tint, 0);
    Frame();
    EXPECT_EQ(Drawn(f), r.drawn);
    FrDestroy(f);
    Frame();
    EXPECT_EQ(UiKitLiveHandles()["HGrModel"], models) << "models left by the paint";
  }
}

TEST_F(UiCtlDlgTest, TitleShowsTheKeyNameAndIsCutAt64Characters) {
  Style(20, 0);
  struct Row {
    uint32_t flags;
    float width;
    std::u16string title, key;
    std::string cells;  // empty: not read
    std::vector<float> widths;
  } rows[] = {
      // A line model is one unit wider than its glyphs.
      {0x40, 256, u"Bag", u"", "###", {31}},
      {0x40, 256, u"Bag", u"F1", "###  ####", {91}},  // "Bag  [F1]"
      {0x00, 256, u"Bag", u"F1", "lines: 0", {}},     // no caption, no title
      {0x40, 800, std::u16string(60, u'x'), u"F1", "", {641}},  // cut inside the brackets
      {0x40, 800, std::u16string(64, u'x'), u"", "", {641}},
      {0x40, 800, std::u16string(70, u'x'), u"", "", {641}},
      // 22 glyphs fill the 224 units between the insets; a close box takes 12
      // more, the last word wraps and the one-line band shows the first.
      {0x40, 256, u"abcdefghij abcdefghijk", u"", "", {221}},
      {0x41, 256, u"abcdefghij abcdefghijk", u"", "", {101}},
  };
  // Titles and key names are string ids: the texts of the rows, in order.
  std::vector<std::u16string> texts;
  for (const Row& r : rows) texts.push_back(r.title), texts.push_back(r.key);
  UseStrings(texts);
  Arrive();
  uint32_t id = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row of title id " << id);
    const FrId f = Create(0, 0);
    FrSetRect(f, {100, 100}, {r.width, 160});
    FrAddHandlerEx(f, UiCtlDlgProc, r.flags, 0);
    FrSetTitle(f, Encoded(id++));
    const uint32_t key = id++;
    if (!r.key.empty()) FrSetTitleKey(f, Encoded(key));
    Frame();
    if (!r.cells.empty()) EXPECT_EQ(TitleCells(f), r.cells);
    EXPECT_EQ(TitleWidths(f), r.widths);
    if (!r.widths.empty()) EXPECT_TRUE(HasTexel(f, 3, 0xFFDCDCDCu)) << "the title's colour";
    FrDestroy(f);
  }
}

TEST_F(UiCtlDlgTest, CloseBoxCellFollowsHoverAndPress) {
  const FrId f = Dialog(0x41);
  Frame();
  const FrRect box = LayerBox(f, 2);
  const Vec2 on = FrMapPoint(f, {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}, 0);
  const Vec2 off = FrMapPoint(f, {100, 60}, 0);
  struct Step {
    const char* what;
    uint32_t type;
    Vec2 at;
    uint32_t buttons;
    int cell;
  } steps[] = {
      {"away", EVT_MOUSE_MOVE, off, 0, 0},
      {"hovered", EVT_MOUSE_MOVE, on, 0, 1},
      {"pressed", EVT_MOUSE_DOWN, on, 1, 2},
      {"dragged off while held", EVT_MOUSE_MOVE, off, 1, 0},
      {"back while held", EVT_MOUSE_MOVE, on, 1, 2},
      {"dragged off again", EVT_MOUSE_MOVE, off, 1, 0},
      {"released away", EVT_MOUSE_UP, off, 0, 0},
      {"hovered again", EVT_MOUSE_MOVE, on, 0, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    MouseAt(s.type, s.at.x, s.at.y, s.buttons);
    Frame();
    EXPECT_EQ(CloseBoxCell(f), s.cell);
  }
  EXPECT_TRUE(FrExists(f)) << "a press released off the box does not close";
  FrDestroy(f);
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

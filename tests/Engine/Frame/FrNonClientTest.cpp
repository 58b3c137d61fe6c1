// The non-client area driven by mouse events: message 41 on presses, motion
// and releases over the hit codes a frame's handler answers; moving by the
// caption, resizing by the borders within the size limits, closing by the
// close button; the cursor of each code; the paint record's codes.
#include "Engine/Graphics/GrInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cstring>
#include <vector>

namespace {

struct Rect4 {
  float x0, y0, x1, y1;
  bool operator==(const Rect4&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect4& r) {
  return o << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}
// Message 41 as its handler saw it.
struct Nc {
  uint32_t flags, mask, pressed, hover;
  bool operator==(const Nc&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Nc& r) {
  return o << std::hex << "{" << r.flags << ", 0x" << r.mask << ", " << std::dec << r.pressed << ", " << r.hover << "}";
}
using Recs = std::vector<Nc>;

class FrNonClientTest : public FrKit {
 protected:
  // The hardware cursor, so the standard image shown can be read back.
  void BeforeStart() override { capture->adapters = {{u"Test", 0x40, 0, {}}}; }

  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);  // one unit per pixel
    // Standard image i has the hotspot (i, 0): the hotspot names the image shown.
    for (uint32_t i = 0; i < 6; ++i) FrSetStdCursor(i, u"cursor\\std.tga", i, 0);
    TakeLog();
    // Inside its outer rectangle a window answers the code the test chooses.
    Script(0, FR_MSG_HIT_OUTER, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      uint32_t* code = reinterpret_cast<const FrHitRec*>(p1)->code;
      if (*code == 1) *code = answer;
      return 0u;
    });
    Script(0, FR_MSG_NONCLIENT, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* r = reinterpret_cast<const FrNonClientRec*>(p1);
      if (msg->frameId == win) recs.push_back({r->flags, r->mask, r->pressed, r->hover});
      return 0u;
    });
    win = Create(0, 0);
    FrSetRect(win, {100, 100}, {200, 150});
    FrSetTransparent(win, 0);
    Frame();
    Clear();
  }

  static EvtMouseData At(uint32_t value, float x, float y, uint32_t buttons, uint32_t flags = 0) {
    return {value, flags, x / 1024, y / 768, buttons, 0};
  }
  void Move(float x, float y, uint32_t buttons = 0) { MouseEvent(EVT_MOUSE_MOVE, At(5, x, y, buttons)); }
  void Press(float x, float y, uint32_t buttons = 1, uint32_t flags = 0) {
    MouseEvent(EVT_MOUSE_DOWN, At(FrButtonLeft, x, y, buttons, flags));
  }
  void Release(float x, float y) { MouseEvent(EVT_MOUSE_UP, At(FrButtonLeft, x, y, 0)); }

  Rect4 Outer() {
    Frame();
    const FrRect& r = FrFromId(win)->rect.outer;
    return {r.x0, r.y0, r.x1, r.y1};
  }
  // The standard image handed to the hardware cursor by the next draw (-1: none).
  int ShownCursor() {
    Draw();
    int shown = -1;
    for (const GrTypedRecord& r : capture->Records())
      if (r.type == GR_CMD_SET_CURSOR && r.fields[0] != GR_ID_NONE) shown = int(r.fields[1]);
    capture->Clear();
    return shown;
  }
  std::vector<uint32_t> DragMessages() {
    std::vector<uint32_t> out;
    for (uint32_t m : Messages(win))
      if (m >= FR_MSG_MOVE_BEGIN && m <= FR_MSG_RESIZE_END) out.push_back(m);
    return out;
  }
  void Clear() { recs.clear(), ClearLog(), capture->Clear(); }

  FrId win = 0;
  uint32_t answer = 1;
  Recs recs;
};

TEST_F(FrNonClientTest, APressWithTheLeftButtonAloneStartsAnInteraction) {
  struct Case {
    const char* what;
    uint32_t code, buttons, flags;
    Recs press, release;
  } cases[] = {
      {"the caption", 12, 1, 0, {{0, 0x1001, 12, 12}}, {{0, 0x1001, 0, 12}}},
      {"the right button also held: nothing, not even the frame under the mouse", 12, 3, 0, {}, {}},
      {"a double click on the caption", 12, 1, 1, {{1, 0x1001, 12, 12}}, {{0, 0x1001, 0, 12}}},
      {"the close button", 2, 1, 0, {{0, 0x5, 2, 2}}, {}},  // released over it: closed
      {"the right edge", 9, 1, 0, {{0, 0x201, 9, 9}}, {{0, 0x201, 0, 9}}},
      {"the client area: no non-client meaning", 1, 1, 0, {}, {{0, 0x3, 0, 1}}},
      {"code 3: no non-client meaning", 3, 1, 0, {}, {{0, 0x9, 0, 3}}},
  };
  for (const Case& c : cases) {
    answer = c.code;
    Move(10, 10);  // off the window: its codes back to 0
    Clear();
    Press(150, 150, c.buttons, c.flags);
    EXPECT_EQ(recs, c.press) << c.what;
    recs.clear();
    Release(150, 150);
    EXPECT_EQ(recs, c.release) << c.what;
    EXPECT_EQ(FrExists(win), c.code != 2) << c.what;
    if (!FrExists(win)) {
      win = Create(0, 0);
      FrSetRect(win, {100, 100}, {200, 150});
      FrSetTransparent(win, 0);
      Frame();
    }
  }
}

TEST_F(FrNonClientTest, TheCaptionMovesTheFrameOnceTheMouseLeavesThePressBy4Units) {
  answer = 12;
  Rect4 start = Outer();
  Press(150, 200);
  struct Step {
    float x, y;
    bool moving;
  } steps[] = {
      {153, 202, false},  // 9 + 4
      {154, 200, false},  // exactly 16
      {146, 200, false},
      {154, 201, true},   // 17: the move starts
      {160, 190, true},
  };
  for (const Step& s : steps) {
    Move(s.x, s.y, 1);
    Rect4 want = start;
    if (s.moving) {
      float dx = s.x - 150, dy = s.y - 200;
      want = {start.x0 + dx, start.y0 + dy, start.x1 + dx, start.y1 + dy};
    }
    EXPECT_EQ(Outer(), want) << s.x << ", " << s.y;
    EXPECT_EQ(FrTestFlags(FrFromId(win), FR_STATE_MOVING) != 0, s.moving) << s.x << ", " << s.y;
  }
  EXPECT_EQ(DragMessages(), std::vector<uint32_t>{FR_MSG_MOVE_BEGIN});
  EXPECT_EQ(recs, (Recs{{0, 0x1001, 12, 12}})) << "motion keeps the codes";
  Release(160, 190);
  EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FR_MSG_MOVE_BEGIN, FR_MSG_MOVE_END}));
  EXPECT_FALSE(FrTestFlags(FrFromId(win), FR_STATE_MOVING));
  // A press and release without leaving the press point send neither.
  ClearLog();
  Press(160, 190);
  Move(162, 191, 1);
  Release(162, 191);
  EXPECT_TRUE(DragMessages().empty());
}

TEST_F(FrNonClientTest, EachBorderKeepsItsOppositeEdges) {
  // Outer (100, 100, 300, 250); the mouse moves 30 right and 20 up.
  struct Case {
    uint32_t code;
    Rect4 want;
  } cases[] = {
      {4, {130, 100, 300, 270}},  {5, {100, 100, 330, 270}},  {6, {100, 120, 330, 250}},
      {7, {130, 120, 300, 250}},  {8, {100, 100, 300, 270}},  {9, {100, 100, 330, 250}},
      {10, {100, 120, 300, 250}}, {11, {130, 100, 300, 250}},
  };
  for (const Case& c : cases) {
    FrSetRect(win, {100, 100}, {200, 150});
    ASSERT_EQ(Outer(), (Rect4{100, 100, 300, 250}));
    Move(10, 10);  // off the window: its codes back to 0
    Clear();
    answer = c.code;
    Press(200, 200);
    Move(230, 220, 1);
    EXPECT_EQ(Outer(), c.want) << "code " << c.code;
    EXPECT_TRUE(FrTestFlags(FrFromId(win), FR_STATE_SIZING)) << "code " << c.code;
    Release(230, 220);
    EXPECT_FALSE(FrTestFlags(FrFromId(win), FR_STATE_SIZING)) << "code " << c.code;
    EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FR_MSG_RESIZE_BEGIN, FR_MSG_RESIZE_END})) << "code " << c.code;
    EXPECT_EQ(recs.front(), (Nc{0, (1u << c.code) | 1u, c.code, c.code})) << "code " << c.code;
  }
}

TEST_F(FrNonClientTest, TheLeftEdgeStopsAtTenUnitsAndTheSizeLimits) {
  // Outer (100, 100, 300, 250): the right edge stays at 300.
  struct Case {
    const char* what;
    uint32_t minWidth, maxWidth;
    float toX;
    float wantX0;
  } cases[] = {
      {"narrower", 0, 0, 250, 250},
      {"never below 10 units", 0, 0, 500, 290},
      {"never below the minimum width", 50, 0, 500, 250},
      {"wider", 0, 0, 40, 40},
      {"never above the maximum width", 0, 220, 40, 80},
  };
  answer = 11;
  for (const Case& c : cases) {
    FrSetRect(win, {100, 100}, {200, 150});
    FrSetMinSize(win, c.minWidth, 0);
    FrSetMaxSize(win, c.maxWidth, 0);
    Outer();
    Press(100, 200);
    Move(c.toX, 200, 1);
    EXPECT_EQ(Outer(), (Rect4{c.wantX0, 100, 300, 250})) << c.what;
    Release(c.toX, 200);
  }
}

TEST_F(FrNonClientTest, OnlyAReleaseOverTheCloseButtonClosesTheFrame) {
  answer = 2;
  Press(150, 150);
  answer = 1;
  Move(160, 160, 1);
  Release(160, 160);
  EXPECT_TRUE(FrExists(win));
  EXPECT_EQ(recs, (Recs{{0, 0x5, 2, 2}, {0, 0x6, 2, 1}, {0, 0x5, 0, 1}}));

  // A refused close leaves the frame with its codes reset.
  Script(0, FR_MSG_CLOSE_QUERY, Refuse(), win);
  answer = 2;
  recs.clear();
  Press(150, 150);
  Release(150, 150);
  EXPECT_TRUE(FrExists(win));
  EXPECT_EQ(recs, (Recs{{0, 0x7, 2, 2}, {0, 0x5, 0, 2}}));

  Unscript(0, FR_MSG_CLOSE_QUERY, win);
  Press(150, 150);
  Release(150, 150);
  EXPECT_FALSE(FrExists(win));
  Move(170, 170);  // nothing left to tell
}

TEST_F(FrNonClientTest, TheCursorFollowsTheCodeTable) {
  const int want[13] = {0, 0, 0, 0, 5, 4, 5, 4, 3, 2, 3, 2, 0};
  ASSERT_EQ(ShownCursor(), -1);
  int last = 0;  // standard 0, handed over at the start
  for (uint32_t code = 2; code <= 12; ++code) {
    answer = code;
    Move(150 + float(code), 150);
    int shown = ShownCursor();
    // Handed over only when the image changes.
    EXPECT_EQ(shown, want[code] == last ? -1 : want[code]) << "code " << code;
    if (shown >= 0) last = shown;
  }
  // Pressed on a border, the cursor stays that border's while the mouse goes elsewhere.
  answer = 9;
  Move(200, 150);
  ShownCursor();
  Press(200, 150);
  answer = 12;
  Move(220, 150, 1);
  EXPECT_EQ(ShownCursor(), -1);
  Release(220, 150);
  EXPECT_EQ(ShownCursor(), 0) << "released over the caption";
}

TEST_F(FrNonClientTest, LeavingTheFrameResetsItsCodesAndThePaintRecordCarriesThem) {
  std::vector<std::pair<uint32_t, uint32_t>> painted;
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (msg->frameId == win) painted.push_back({rec->pressed, rec->hover});
    return 0u;
  });
  answer = 12;
  Move(150, 150);
  Press(150, 150);
  FrInvalidate(win);
  Frame();
  Release(150, 150);
  FrInvalidate(win);
  Frame();
  FrId other = Create(0, 0);
  FrSetRect(other, {500, 100}, {100, 100});
  FrSetTransparent(other, 0);
  Frame();
  recs.clear();
  answer = 1;
  Move(550, 150);
  EXPECT_EQ(recs, (Recs{{0, 0x1001, 0, 0}})) << "hover 12 back to 0";
  FrInvalidate(win);
  Frame();
  EXPECT_EQ(painted, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 12}, {0, 12}, {0, 0}}));
}

TEST_F(FrNonClientTest, ADragThatLeavesTheFrameKeepsItsStateFlagUntilTheRelease) {
  answer = 12;
  Press(150, 150);
  answer = 1;
  Move(500, 500, 1);  // far off the window
  EXPECT_TRUE(FrTestFlags(FrFromId(win), FR_STATE_MOVING));
  Release(500, 500);
  EXPECT_FALSE(FrTestFlags(FrFromId(win), FR_STATE_MOVING));
  EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FR_MSG_MOVE_BEGIN, FR_MSG_MOVE_END}));
}

}  // namespace

// Mouse input driven by platform mouse events through the event system: hit
// testing, presses and releases, hovering, motion to frames holding buttons,
// the wheel, captured motion, menu popups, drag and drop; and tooltips.
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One mouse or drag message as its handler saw it.
struct Seen {
  FrId frame;
  uint32_t msg;
  FrMouseMsgRec mouse;
  FrDragMsgRec drag;
  int32_t answer;  // for 38 and 40: the answer the pointer led to
};

class FrMouseTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);  // one unit per pixel
    for (uint32_t m : {34u, 42u, 43u, 44u, 45u})
      Script(0, m, [this, m](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
        seen.push_back({msg->frameId, m, *reinterpret_cast<const FrMouseMsgRec*>(p1), {}, 0});
        return 0u;
      });
    for (uint32_t m : {36u, 37u, 38u, 40u})
      Script(0, m, [this, m](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
        const auto* d = reinterpret_cast<const FrDragMsgRec*>(p1);
        int32_t answer = m == 38 || m == 40 ? *reinterpret_cast<int32_t*>(d->answer) : int32_t(d->answer);
        seen.push_back({msg->frameId, m, {}, *d, answer});
        return 0u;
      });
    listener = Create(0, 1);
    FrListen(listener, FR_BCAST_HOVER);
    Script(1, FR_BCAST_HOVER, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* w = reinterpret_cast<const uint32_t*>(p1);
      hover.push_back({w[0], w[1]});
      return 0u;
    });
    Frame();
    ClearLog();
  }

  // A drawn frame of procedure 0 at `r` (x, y, width, height) in its parent's client area.
  FrId Add(FrId parent, float x, float y, float w, float h, uint32_t style = 0) {
    FrId f = Create(parent, 0, 0, style);
    FrSetRect(f, {x, y}, {w, h});
    FrSetTransparent(f, 0);
    return f;
  }
  // A frame under the mouse, and the hover listener running `act` on it when
  // told the frame lost the hover.
  FrId HoveredFrameWhoseLossRuns(std::function<void(FrId)> act) {
    FrId f = Add(0, 100, 100, 100, 100);
    Frame();
    Move(150, 150);
    EXPECT_EQ(FrGetMouseOver(), f);
    Script(1, FR_BCAST_HOVER, [f, act](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      if (reinterpret_cast<const uint32_t*>(p1)[1] == f) act(f);
      return 0u;
    }, listener);
    return f;
  }

  static EvtMouseData At(uint32_t value, float x, float y, uint32_t buttons, uint32_t flags = 0) {
    return {value, flags, x / 1024, y / 768, buttons, 0};
  }
  void Send(uint32_t type, const EvtMouseData& e) { MouseEvent(type, e); }
  void Move(float x, float y, uint32_t buttons = 0) { Send(EVT_MOUSE_MOVE, At(5, x, y, buttons)); }
  void Press(uint32_t b, float x, float y, uint32_t buttons, uint32_t flags = 0) {
    Send(EVT_MOUSE_DOWN, At(b, x, y, buttons, flags));
  }
  void Release(uint32_t b, float x, float y, uint32_t buttons) { Send(EVT_MOUSE_UP, At(b, x, y, buttons)); }

  // (frame, message) of what was seen, in order.
  std::vector<std::pair<FrId, uint32_t>> Seq() const {
    std::vector<std::pair<FrId, uint32_t>> out;
    for (const Seen& s : seen) out.push_back({s.frame, s.msg});
    return out;
  }
  void Clear() { seen.clear(), hover.clear(), ClearLog(); }

  FrameRec* Hit(float x, float y, uint32_t mask, uint32_t* code) {
    EvtMouseData e = At(5, x, y, 0);
    FrameRec* f = FrHitTest(&e, mask, code);
    return f;
  }
  FrId HitId(float x, float y, uint32_t mask) {
    uint32_t code = 0;
    FrameRec* f = Hit(x, y, mask, &code);
    return f ? f->handlers.id : 0;
  }

  std::vector<Seen> seen;
  std::vector<std::pair<FrId, FrId>> hover;  // broadcast 65: {new, old}
  FrId listener = 0;
};

using P = std::pair<FrId, uint32_t>;

// ---- Hit testing -------------------------------------------------------------------

TEST_F(FrMouseTest, HitTestFindsTheTopmostFrameWhoseMaskHoldsEveryAskedBit) {
  FrId modal = Add(0, 600, 100, 200, 200, FR_STYLE_MODAL);
  FrId shielded = Add(0, 500, 50, 400, 400);  // drawn below the modal frame, reaching beyond it
  FrSetLayer(shielded, -1);
  FrSetMouseMask(shielded, FrMaskWheel, 0);
  FrId below = Add(0, 100, 100, 200, 200);
  FrId above = Add(0, 150, 150, 200, 200);
  FrId wheelOnly = Add(0, 100, 500, 100, 100);
  FrSetMouseMask(wheelOnly, FrMaskWheel, FrMaskLeft | FrMaskHover);
  Frame();

  struct Case {
    const char* what;
    float x, y;
    uint32_t mask;
    FrId want;
  } cases[] = {
      {"overlap: the later-drawn frame", 200, 200, FrMaskLeft, above},
      {"only the lower frame there", 120, 120, FrMaskLeft, below},
      {"every asked bit must be in the mask", 200, 200, FrMaskLeft | FrMaskWheel, 0},
      {"the right button is not in the default mask", 200, 200, FrMaskRight, 0},
      {"a mask of the wheel alone", 150, 550, FrMaskWheel, wheelOnly},
      {"nor the hover", 150, 550, FrMaskHover, 0},
      {"inside the modal frame", 700, 200, FrMaskLeft, modal},
      {"below the modal frame, even where it does not match", 700, 200, FrMaskWheel, 0},
      {"beside the modal frame, in the frame below it", 550, 400, FrMaskLeft, 0},
      {"nothing there", 1000, 700, FrMaskLeft, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HitId(c.x, c.y, c.mask), c.want) << c.what;

  uint32_t code = 7;
  EvtMouseData none = {5, 0, INFINITY, 0.5f, 0, 0};
  EXPECT_EQ(FrHitTest(&none, FrMaskLeft, &code), nullptr);
  EXPECT_EQ(code, 0u);
  none = {5, 0, 0.5f, NAN, 0, 0};  // a bad recording
  EXPECT_EQ(FrHitTest(&none, FrMaskLeft, &code), nullptr);
}

// A procedure that claims every point of the visible area as an outer hit.
uint32_t HitAnywhere(const FrMsgRec* m, uintptr_t p1, uintptr_t) {
  if (m->message == FR_MSG_HIT_OUTER) *reinterpret_cast<const FrHitRec*>(p1)->code = 1;
  return 0;
}

// Moves, clips and masks change without the draw list being built again: the
// hit test must see each at once.
TEST_F(FrMouseTest, HitTestFollowsMovesClipsMasksAndDeepStacksOfAKeptDrawList) {
  FrId moved = Add(0, 100, 100, 50, 50);
  FrId clipper = Add(0, 500, 100, 100, 100, FR_STYLE_CLIP);
  FrId overhang = Add(clipper, 50, 50, 200, 200);
  Frame();
  const FrId root = FrGetRootRec()->handlers.id;  // hit where nothing else is
  EXPECT_EQ(HitId(120, 120, FrMaskLeft), moved);
  EXPECT_EQ(HitId(580, 180, FrMaskLeft), overhang);
  EXPECT_EQ(HitId(680, 180, FrMaskLeft), root) << "outside the clipping parent";

  uint32_t builds = FrTestDrawListInvalidations();
  FrSetRect(moved, {300, 300}, {50, 50});
  FrSetRect(clipper, {600, 100}, {100, 100});
  Frame();
  ASSERT_EQ(FrTestDrawListInvalidations(), builds) << "the case needs the draw list kept";
  EXPECT_EQ(HitId(120, 120, FrMaskLeft), root);
  EXPECT_EQ(HitId(320, 320, FrMaskLeft), moved);
  EXPECT_EQ(HitId(680, 180, FrMaskLeft), overhang) << "the parent's clip moved with it";
  EXPECT_EQ(HitId(580, 180, FrMaskLeft), root);

  FrSetMouseMask(moved, 0, FrMaskLeft);
  EXPECT_EQ(HitId(320, 320, FrMaskLeft), root);
  EXPECT_EQ(HitId(320, 320, FrMaskHover), moved);

  // A stack deeper than the handler stack holds in place: message 21 still reaches its top.
  for (int i = 0; i < 4; ++i) FrAddHandler(moved, HitAnywhere, 0);
  EXPECT_EQ(HitId(900, 600, FrMaskHover), moved);
}

// A handler of message 21 above the point changes the frame below it: the
// rest of the walk must see the change, not what the frames were when it began.
TEST_F(FrMouseTest, HitTestSeesWhatAHandlerOfMessage21ChangesBelowIt) {
  const auto relaid = [](FrId t, float x) {
    FrSetRect(t, {x, 100}, {200, 200});
    FrLayoutPass();
  };
  struct Case {
    const char* what;
    float startX;         // the target's place (y 100, 200 by 200); the point is (150, 150)
    uint32_t startClear;  // mask bits the target starts without
    std::function<void(FrId target)> change;
    bool targetHit;
  } cases[] = {
      {"its mask loses the asked bit", 100, 0, [](FrId t) { FrSetMouseMask(t, 0, FrMaskLeft); }, false},
      {"its mask gains the asked bit", 100, FrMaskLeft, [](FrId t) { FrSetMouseMask(t, FrMaskLeft, 0); }, true},
      {"it is hidden", 100, 0, [](FrId t) { FrShow(t, 0); }, false},
      {"it is destroyed", 100, 0, [](FrId t) { FrDestroy(t); }, false},
      {"it moves away", 100, 0, [&](FrId t) { relaid(t, 500); }, false},
      {"it moves under the point", 500, 0, [&](FrId t) { relaid(t, 100); }, true},
      {"frames are added and a nested hit test runs", 100, 0,
       [this](FrId) {
         for (int i = 0; i < 100; ++i) Add(0, 900, 700, 10, 10);
         EXPECT_NE(HitId(950, 20, FrMaskLeft), 0u);
       },
       true},
  };
  const FrId root = FrGetRootRec()->handlers.id;
  for (const Case& c : cases) {
    FrId target = Add(0, c.startX, 100, 200, 200);
    FrSetMouseMask(target, 0, c.startClear);
    FrId above = Create(0, 2);  // drawn above the target, away from the point, asked all the same
    FrSetRect(above, {600, 500}, {50, 50});
    FrSetTransparent(above, 0);
    Frame();
    EXPECT_EQ(HitId(150, 150, FrMaskLeft), c.startX == 100 && !c.startClear ? target : root) << c.what;

    bool once = true;
    Script(2, FR_MSG_HIT_OUTER, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
      if (once) once = false, c.change(target);
      return 0u;
    });
    EXPECT_EQ(HitId(150, 150, FrMaskLeft), c.targetHit ? target : root) << c.what;
    EXPECT_FALSE(once) << c.what;
    EXPECT_EQ(HitId(150, 150, FrMaskLeft), c.targetHit ? target : root) << c.what << ", the next walk";

    Unscript(2, FR_MSG_HIT_OUTER);
    for (FrId f : Walk(root, FR_REL_FIRST, FR_REL_NEXT))
      if (f != listener) FrDestroy(f);
    Frame();
  }
}

// Message 21 goes to the top handler of the target as it is when asked, with
// its index, flags and user data, whether the handlers changed between two
// walks or from a handler of a frame asked before it in the same walk.
TEST_F(FrMouseTest, Message21ReachesTheTopHandlerAsItIsWhenAsked) {
  constexpr uint32_t A = FR_HANDLER_ATTACHED;
  struct Case {
    const char* what;
    std::function<void(FrId target)> before, change;
    uint32_t proc, index, flags;  // of the handler that gets message 21
    uintptr_t userData;
  } cases[] = {
      {"a handler pushed", nullptr, [](FrId t) { FrAddHandlerEx(t, Proc(3), 0x4, 0x33); }, 3, 1, 0x4 | A, 0x33},
      {"a handler pushed past the stack's own room",
       [](FrId t) { FrAddHandler(t, Proc(4), 0), FrAddHandler(t, Proc(5), 0); },
       [](FrId t) { FrAddHandlerEx(t, Proc(3), 0x4, 0x33); }, 3, 3, 0x4 | A, 0x33},
      {"the top popped", [](FrId t) { FrAddHandlerEx(t, Proc(3), 0, 0x33); }, [](FrId t) { FrPopHandler(t, 1); },
       0, 0, A, 0},
      {"the top procedure replaced", nullptr, [](FrId t) { FrSetHandlerEx(t, 0, Proc(3), 0x8, 0x33); }, 3, 0,
       0x8 | A, 0x33},
      {"the top's flags changed", nullptr, [](FrId t) { FrSetHandlerFlags(t, Proc(0), 0x10, 0); }, 0, 0, 0x10 | A,
       0},
      {"the top emptied: the one below answers", [](FrId t) { FrAddHandler(t, Proc(3), 0); },
       [](FrId t) { FrSetHandler(t, 1, nullptr, 0); }, 0, 0, A, 0},
      {"an emptied top filled again",
       [](FrId t) { FrAddHandler(t, Proc(4), 0), FrSetHandler(t, 1, nullptr, 0); },
       [](FrId t) { FrSetHandlerEx(t, 1, Proc(3), 0x4, 0x33); }, 3, 1, 0x4 | A, 0x33},
  };
  uintptr_t userData = 0;
  for (uint32_t proc : {0u, 3u, 4u, 5u}) {
    Script(proc, FR_MSG_HIT_OUTER, [&userData](const FrMsgRec* m, uintptr_t, uintptr_t) {
      userData = *m->userData;
      return 0u;
    });
  }
  Script(3, FR_MSG_ATTACH, KeepUserData());
  Script(3, FR_MSG_DETACH, FreeUserData());
  const FrId root = FrGetRootRec()->handlers.id;
  for (const Case& c : cases) {
    for (bool midWalk : {false, true}) {
      const std::string what = std::string(c.what) + (midWalk ? ", from a handler above mid-walk" : "");
      FrId target = Add(0, 100, 100, 200, 200);
      if (c.before) c.before(target);
      FrId above = Create(0, 2);  // drawn above the target, away from the point, asked all the same
      FrSetRect(above, {600, 500}, {50, 50});
      FrSetTransparent(above, 0);
      Frame();
      EXPECT_EQ(HitId(150, 150, FrMaskLeft), target) << what;  // the walk's copy is made
      bool once = midWalk;
      if (midWalk) {
        Script(2, FR_MSG_HIT_OUTER, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
          if (once) once = false, c.change(target), ClearLog();
          return 0u;
        });
      } else {
        c.change(target);
      }
      ClearLog();
      userData = ~uintptr_t(0);
      EXPECT_EQ(HitId(150, 150, FrMaskLeft), target) << what;
      std::vector<FrKitCall> got;
      for (const FrKitCall& k : calls)
        if (k.frame == target && k.msg == FR_MSG_HIT_OUTER) got.push_back(k);
      EXPECT_FALSE(once) << what;
      ASSERT_EQ(got.size(), 1u) << what;
      EXPECT_EQ(got[0].proc, c.proc) << what;
      EXPECT_EQ(got[0].index, c.index) << what;
      EXPECT_EQ(got[0].flags, c.flags) << what;
      EXPECT_EQ(userData, c.userData) << what;

      Unscript(2, FR_MSG_HIT_OUTER);
      for (FrId f : Walk(root, FR_REL_FIRST, FR_REL_NEXT))
        if (f != listener) FrDestroy(f);
      Frame();
    }
  }
}

// A clipping frame's new margins shrink its clip, and so its children's
// visible area, while every outer rectangle stays where it was.
TEST_F(FrMouseTest, HitTestFollowsAClipThatShrinksWithoutAMove) {
  FrId clipper = Add(0, 100, 100, 200, 200, FR_STYLE_CLIP);
  FrId child = Add(clipper, 0, 0, 200, 200);
  Frame();
  EXPECT_EQ(HitId(250, 150, FrMaskLeft), child);
  const FrRect outer = FrGetRecord(child)->rect.outer;

  Script(0, FR_MSG_MARGINS, Margins(0, 0, 100, 0), clipper);
  FrQueueLayout(FrGetRecord(clipper), 1);
  Frame();
  ASSERT_EQ(std::memcmp(&FrGetRecord(child)->rect.outer, &outer, sizeof outer), 0) << "the case needs it kept";
  EXPECT_EQ(HitId(250, 150, FrMaskLeft), clipper);
  EXPECT_EQ(HitId(150, 150, FrMaskLeft), child);
}

// A frame's visible area is its parent's clip grown to whole pixels: a new
// pixel unit moves its edges though no frame moves.
TEST_F(FrMouseTest, HitTestFollowsThePixelUnit) {
  FrId clipper = Add(0, 101.5f, 100, 100, 100, FR_STYLE_CLIP);
  FrId overhang = Add(clipper, -50, 0, 100, 100);  // reaches left of its clipping parent
  Frame();
  ASSERT_EQ(FrGetRecord(clipper)->rect.clip.x0, 101.5f);
  const FrId root = FrGetRootRec()->handlers.id;
  EXPECT_EQ(HitId(100.75f, 150, FrMaskLeft), root) << "left of the clip grown to a pixel of 1";
  Vec2 screen = FrGetScreenSize();
  FrRectSetScreenMetrics(screen.x, screen.y, 4);
  EXPECT_EQ(HitId(100.75f, 150, FrMaskLeft), overhang) << "inside it grown to a pixel of 4";
  FrRectSetScreenMetrics(screen.x, screen.y, 1);
  EXPECT_EQ(HitId(100.75f, 150, FrMaskLeft), root);
}

// The class query may make a frame modal while it is being made: a hit test
// run from that handler before the change must not leave the frame's old
// style behind for the walks after it.
TEST_F(FrMouseTest, AFrameMadeModalByItsClassQueryShieldsWhatIsBelow) {
  FrId below = Add(0, 100, 100, 200, 200);
  Frame();
  FrShowTransparentFrames(1);  // the frame being made is in the draw list from the start
  Script(3, FR_MSG_CLASS_QUERY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    EXPECT_EQ(HitId(150, 150, FrMaskLeft), below);
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_MODAL;
    return 0u;
  });
  Create(0, 3);
  EXPECT_EQ(HitId(150, 150, FrMaskLeft), 0u);
  FrShowTransparentFrames(0);
}

// A handler of message 20 turning a client hit into a miss lets the walk go on below.
TEST_F(FrMouseTest, AMissAnsweredToMessage20PassesTheHitOnDown) {
  FrId below = Add(0, 100, 100, 200, 200);
  FrId above = Create(0, 2);
  FrSetRect(above, {100, 100}, {200, 200});
  FrSetTransparent(above, 0);
  Script(2, FR_MSG_HIT_CLIENT, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* r = reinterpret_cast<const FrHitRec*>(p1);
    if (r->x < 100) *r->code = 0;  // its left half is a hole
    return 0u;
  });
  Frame();
  EXPECT_EQ(HitId(150, 150, FrMaskLeft), below);
  EXPECT_EQ(HitId(250, 150, FrMaskLeft), above);
}

TEST_F(FrMouseTest, ANonClientCodeMakesTheFrameUnderTheMouseButNotTheHoverCandidate) {
  FrId plain = Add(0, 100, 100, 200, 200);
  FrId titled = Add(0, 100, 100, 200, 200);
  Script(0, FR_MSG_HIT_OUTER, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* r = reinterpret_cast<const FrHitRec*>(p1);
    if (r->y > r->height - 20) *r->code = 6;  // the top strip
    return 0u;
  }, titled);
  Frame();
  uint32_t code = 0;
  FrameRec* f = Hit(200, 290, FrMaskHover, &code);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->handlers.id, titled);
  EXPECT_EQ(code, 6u);

  Move(200, 150);
  EXPECT_EQ(FrGetMouseOver(), titled);
  Move(200, 290);  // over the strip: no frame is hovered, not even the one below
  EXPECT_EQ(FrGetMouseOver(), 0u);
  EXPECT_FALSE(FrIsMouseOver(plain));
}

TEST_F(FrMouseTest, TooltipAndCursorFramesAreNeverHit) {
  FrId owner = Add(0, 100, 100, 100, 100);
  FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
  Script(2, FR_MSG_PREFERRED_SIZE, Prefer(300, 300));
  Frame();
  Move(150, 150);
  FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
  ASSERT_NE(tip, 0u);
  Frame();
  EXPECT_EQ(HitId(300, 300, FrMaskHover), FrGetRoot());  // through the tooltip to what lies below
  EXPECT_EQ(HitId(300, 300, 0), tip);                     // a mask of 0 asks nothing
}

// ---- Presses and releases ----------------------------------------------------------

TEST_F(FrMouseTest, PressAndReleaseScenarios) {
  struct Step {
    char kind;  // m move, p press, r release
    uint32_t button;
    float x, y;
    uint32_t buttons;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<int, uint32_t>> want;  // (frame: 0 a, 1 b, 2 parent of a), message
    int hovered;                                 // -1 none
  };
  const float inf = INFINITY;
  Case cases[] = {
      {"press on a: 34, then notification 5 to its parent; release there: 44",
       {{'m', 5, 150, 150, 0}, {'p', 0, 150, 150, 1}, {'r', 0, 150, 150, 0}},
       {{0, 42}, {0, 34}, {0, 47}, {2, 46}, {0, 44}},
       0},
      {"a press without a position drops the hover; nobody gets 34",
       {{'m', 5, 150, 150, 0}, {'p', 0, inf, inf, 1}},
       {{0, 42}},
       -1},
      {"with another button held the hovered frame keeps the hover and gets 34",
       {{'m', 5, 150, 150, 0}, {'p', 0, 150, 150, 1}, {'p', 1, inf, inf, 3}},
       {{0, 42}, {0, 34}, {0, 47}, {2, 46}, {0, 34}, {0, 47}, {2, 46}},
       0},
      {"a release over another frame: 44 to the pressed frame",
       {{'m', 5, 150, 150, 0}, {'p', 0, 150, 150, 1}, {'m', 5, 450, 150, 1}, {'r', 0, 450, 150, 0}},
       {{0, 42}, {0, 34}, {0, 47}, {2, 46}, {0, 42}, {0, 44}},
       0},
      {"two buttons on one frame: one 42 per motion",
       {{'m', 5, 150, 150, 0}, {'p', 0, 150, 150, 1}, {'p', 1, 150, 150, 3}, {'m', 5, 160, 160, 3}},
       {{0, 42}, {0, 34}, {0, 47}, {2, 46}, {0, 34}, {0, 47}, {2, 46}, {0, 42}},
       0},
      {"the extra buttons are keys, never mouse messages",
       {{'m', 5, 150, 150, 0}, {'p', 3, 150, 150, 8}, {'r', 3, 150, 150, 0}, {'p', 4, 150, 150, 16}},
       {{0, 42}},
       0},
      {"a press on b held under the right button while a holds the left one: b gets nothing",
       {{'m', 5, 150, 150, 0}, {'p', 0, 150, 150, 1}, {'p', 2, 450, 150, 5}, {'r', 2, 450, 150, 1}},
       {{0, 42}, {0, 34}, {0, 47}, {2, 46}, {0, 34}, {0, 47}, {2, 46}, {0, 44}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ScreenSize(1024, 768);
    FrId parent = Add(0, 0, 0, 400, 400);
    FrId a = Add(parent, 100, 100, 100, 100);
    FrSetMouseMask(a, FrMaskRight | FrMaskMiddle, 0);
    FrId b = Add(0, 400, 100, 100, 100);
    Frame();
    Clear();
    for (const Step& s : c.steps) {
      if (s.kind == 'm') Move(s.x, s.y, s.buttons);
      if (s.kind == 'p') Press(s.button, s.x, s.y, s.buttons);
      if (s.kind == 'r') Release(s.button, s.x, s.y, s.buttons);
    }
    const FrId ids[] = {a, b, parent};
    std::vector<P> want;
    for (auto [who, msg] : c.want) want.push_back({ids[who], msg});
    EXPECT_EQ(CallsOf({34, 42, 43, 44, 45, 46, 47}), want);
    EXPECT_EQ(FrGetMouseOver(), c.hovered < 0 ? 0 : ids[c.hovered]);
  }
}

TEST_F(FrMouseTest, MessageRecordsCarryTheButtonPointInsideHeldAndDoubleClick) {
  FrId outer = Add(0, 100, 100, 400, 400);
  FrId norm = Add(outer, 100, 100, 200, 100, FR_STYLE_CLIP);
  Frame();
  Move(250, 225);
  Press(FrButtonLeft, 250, 225, 1, 1);
  Move(600, 600, 1);
  Release(FrButtonLeft, 600, 600, 0);
  ASSERT_EQ(Seq(), (std::vector<P>{{norm, 42}, {norm, 34}, {norm, 42}, {norm, 44}}));
  const FrMouseMsgRec& press = seen[1].mouse;
  EXPECT_EQ(press.value, FrButtonLeft);
  EXPECT_EQ(press.doubleClick, 1u);
  EXPECT_NEAR(press.x, -0.5f, 1e-3);  // normalised over the 200 x 100 client area
  EXPECT_NEAR(press.y, -0.5f, 1e-3);
  EXPECT_NEAR(press.rootX, 250, 1e-3);
  EXPECT_NEAR(press.rootY, 225, 1e-3);
  EXPECT_EQ(press.inside, 1u);
  EXPECT_EQ(press.held, FrMaskLeft);
  EXPECT_EQ(seen[2].mouse.value, 5u);
  EXPECT_EQ(seen[2].mouse.inside, 0u);  // the mouse is off the frame
  EXPECT_EQ(seen[3].mouse.held, 0u);
  EXPECT_EQ(seen[3].mouse.inside, 0u);
}

TEST_F(FrMouseTest, RightAndMiddleButtonsFollowTheSharedNumbering) {
  FrId right = Add(0, 100, 100, 100, 100);
  FrSetMouseMask(right, FrMaskRight, FrMaskLeft);
  FrId middle = Add(0, 300, 100, 100, 100);
  FrSetMouseMask(middle, FrMaskMiddle, FrMaskLeft);
  Frame();
  Move(150, 150);
  Press(FrButtonMiddle, 150, 150, FrMaskMiddle);  // not in the mask: the hover is dropped
  Release(FrButtonMiddle, 150, 150, 0);
  Move(150, 150);
  Press(FrButtonRight, 150, 150, FrMaskRight);
  Release(FrButtonRight, 150, 150, 0);
  Move(350, 150);
  Press(FrButtonMiddle, 350, 150, FrMaskMiddle);
  EXPECT_EQ(CallsOf({34}), (std::vector<P>{{right, 34}, {middle, 34}}));
  EXPECT_EQ(seen.back().mouse.held, FrMaskMiddle);
}

TEST_F(FrMouseTest, DisabledFramesCountAsNone) {
  FrId box = Add(0, 100, 100, 300, 300);
  FrId child = Add(box, 50, 50, 100, 100);
  FrSetMouseMask(child, FrMaskWheel, 0);
  Frame();
  FrEnable(box, 0);
  Move(200, 200);
  Press(FrButtonLeft, 200, 200, 1);
  Send(EVT_MOUSE_WHEEL, At(uint32_t(-120), 200, 200, 1));
  EXPECT_EQ(FrGetMouseOver(), 0u);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FrMouseTest, APressThatEndsTheFrameSendsNoNotification) {
  FrId parent = Add(0, 0, 0, 400, 400);
  FrId a = Add(parent, 100, 100, 100, 100);
  Frame();
  Script(0, FR_MSG_MOUSE_DOWN, Destroy(), a);
  std::vector<uint32_t> codes;
  Script(0, FR_MSG_CHILD_NOTIFY, [&codes](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    codes.push_back(reinterpret_cast<const FrNotifyRec*>(p1)->code);
    return 0u;
  }, parent);
  Move(150, 150);
  Press(FrButtonLeft, 150, 150, 1);
  EXPECT_FALSE(FrExists(a));
  EXPECT_EQ(codes, std::vector<uint32_t>{FR_NOTIFY_DESTROYING});  // and no 5
  EXPECT_EQ(hover.back(), (std::pair<FrId, FrId>{0, a}));
  Release(FrButtonLeft, 150, 150, 0);  // its press record went with it
  EXPECT_EQ(CallsOf({44}), std::vector<P>{});
}

TEST_F(FrMouseTest, ReleasingAFramesMouseStateEndsItsPresses) {
  FrId a = Add(0, 100, 100, 100, 100);
  FrId b = Add(0, 300, 100, 100, 100);
  Frame();
  Move(150, 150);
  Press(FrButtonLeft, 150, 150, 1);
  FrEnable(a, 0);  // disabling lets go of it: 44 with inside 0, the hover gone
  EXPECT_EQ(Seq(), (std::vector<P>{{a, 42}, {a, 34}, {a, 44}}));
  EXPECT_EQ(seen.back().mouse.inside, 0u);
  EXPECT_EQ(FrGetMouseOver(), 0u);
  Release(FrButtonLeft, 150, 150, 0);
  EXPECT_EQ(seen.size(), 3u);  // nothing more to release

  Move(350, 150);
  Press(FrButtonLeft, 350, 150, 1);
  Clear();
  FrDestroy(b);
  EXPECT_EQ(CallsOf({44}), std::vector<P>{});  // its handlers were gone before
  EXPECT_EQ(hover, (std::vector<std::pair<FrId, FrId>>{{0, b}}));
  Release(FrButtonLeft, 350, 150, 0);
}

// ---- Hovering ----------------------------------------------------------------------

TEST_F(FrMouseTest, HoverMovesWithMessages35AndBroadcast65) {
  FrId a = Add(0, 100, 100, 100, 100);
  FrId b = Add(0, 300, 100, 100, 100);
  Frame();
  Move(150, 150);
  Move(350, 150);
  EXPECT_EQ(CallsOf({35}), (std::vector<P>{{a, 35}, {a, 35}, {b, 35}}));
  std::vector<uintptr_t> values;
  for (const FrKitCall& c : calls)
    if (c.msg == 35) values.push_back(c.p1);
  EXPECT_EQ(values, (std::vector<uintptr_t>{1, 0, 1}));
  EXPECT_EQ(hover, (std::vector<std::pair<FrId, FrId>>{{a, 0}, {b, a}}));
  EXPECT_TRUE(FrIsMouseOver(b));
  EXPECT_FALSE(FrIsMouseOver(a));

  Clear();
  Mouse(30, {});  // the mouse left the window
  EXPECT_EQ(FrGetMouseOver(), 0u);
  EXPECT_EQ(hover, (std::vector<std::pair<FrId, FrId>>{{0, b}}));
}

TEST_F(FrMouseTest, AHandlerOf35ThatMovesTheHoverStopsTheFirstChange) {
  FrId a = Add(0, 100, 100, 100, 100);
  FrId b = Add(0, 300, 100, 100, 100);
  FrId c = Add(0, 500, 100, 100, 100);
  Frame();
  Move(150, 150);
  Script(0, FR_MSG_HOVER, [c](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    if (p1 == 0) FrBeginDrag(c, 0, 0, 0, nullptr, 0);  // makes c the hovered frame
    return 0u;
  }, a);
  Clear();
  Move(350, 150);
  EXPECT_EQ(FrGetMouseOver(), c);
  EXPECT_FALSE(FrIsMouseOver(b));
  for (auto [frame, msg] : CallsOf({35, 42})) EXPECT_NE(frame, b) << msg;
  FrCancelDrag();
}

// The same when the hover goes to no frame: the handler's change stands, and
// the frame it hovered keeps both the hover and its flag.
TEST_F(FrMouseTest, AHandlerOf35ThatMovesTheHoverWhenItGoesToNoFrameKeepsItsChange) {
  const struct {
    const char* name;
    bool leaveWindow;
  } cases[] = {{"onto a disabled frame", false}, {"out of the window", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    FrId a = Add(0, 100, 100, 100, 100);
    FrId off = Add(0, 300, 100, 100, 100);
    FrId c = Add(0, 500, 100, 100, 100);
    FrEnable(off, 0);
    Frame();
    Move(150, 150);
    ASSERT_EQ(FrGetMouseOver(), a);
    Script(0, FR_MSG_HOVER, [c](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      if (p1 == 0) FrBeginDrag(c, 0, 0, 0, nullptr, 0);  // makes c the hovered frame
      return 0u;
    }, a);
    if (k.leaveWindow)
      Mouse(30, {});
    else
      Move(350, 150);
    EXPECT_EQ(FrGetMouseOver(), c);
    EXPECT_TRUE(FrIsMouseOver(c));
    EXPECT_FALSE(FrIsMouseOver(a));
    FrCancelDrag();
    Unscript(0, FR_MSG_HOVER, a);
    for (FrId f : {a, off, c}) FrDestroy(f);
  }
}

// A frame losing the hover as it is destroyed: a listener starting a drag
// from it then cannot make the dying frame the drag's source or hovered.
TEST_F(FrMouseTest, ADragCannotStartFromAFramePastItsHandlers) {
  FrId a = HoveredFrameWhoseLossRuns([](FrId f) { FrBeginDrag(f, 0, 0, 0, nullptr, 0); });
  FrDestroy(a);
  EXPECT_FALSE(FrExists(a));
  EXPECT_EQ(FrGetMouseOver(), 0u);
  Unscript(1, FR_BCAST_HOVER, listener);
  FrId b = Add(0, 100, 100, 100, 100);
  Frame();
  Move(160, 160);
  EXPECT_EQ(FrGetMouseOver(), b);
}

// A handler pushed onto a frame past its detaches, by a hover listener told
// the frame is going, is detached with the frame: its object is not lost.
TEST_F(FrMouseTest, AHandlerPushedOntoADyingFrameIsDetachedWithIt) {
  FrId a = HoveredFrameWhoseLossRuns([](FrId f) { FrAddHandler(f, Proc(2), 0); });
  ClearLog();
  FrDestroy(a);
  EXPECT_FALSE(FrExists(a));
  std::vector<uint32_t> heard;
  for (const FrKitCall& c : calls)
    if (c.frame == a && c.proc == 2 && (c.msg == FR_MSG_ATTACH || c.msg == FR_MSG_DETACH)) heard.push_back(c.msg);
  EXPECT_EQ(heard, (std::vector<uint32_t>{FR_MSG_ATTACH, FR_MSG_DETACH}));
  Unscript(1, FR_BCAST_HOVER, listener);
}

TEST_F(FrMouseTest, HoverIsEvaluatedAgainAtTheDrawAfterTheTreeChanged) {
  FrId a = Add(0, 100, 100, 100, 100);
  Frame();
  Move(150, 150);
  FrId over = Add(0, 120, 120, 100, 100);
  EXPECT_EQ(FrGetMouseOver(), a);
  Frame();
  EXPECT_EQ(FrGetMouseOver(), over);
  FrShow(over, 0);
  Frame();
  EXPECT_EQ(FrGetMouseOver(), a);
}

// ---- The wheel and captured motion ------------------------------------------------

TEST_F(FrMouseTest, OnlyEnabledFramesWithTheWheelBitGetTheWheel) {
  FrId plain = Add(0, 100, 100, 100, 100);
  FrId wheel = Add(0, 300, 100, 100, 100);
  FrSetMouseMask(wheel, FrMaskWheel, 0);
  Frame();
  Send(EVT_MOUSE_WHEEL, At(uint32_t(-120), 150, 150, 0));
  Send(EVT_MOUSE_WHEEL, At(120, 350, 150, 0));
  FrEnable(wheel, 0);
  Send(EVT_MOUSE_WHEEL, At(120, 350, 150, 0));
  ASSERT_EQ(Seq(), (std::vector<P>{{wheel, 45}}));
  EXPECT_EQ(seen[0].mouse.value, 120u);
  EXPECT_EQ(seen[0].mouse.inside, 1u);
  (void)plain;
}

TEST_F(FrMouseTest, CapturedMotionGoesToHoldersInFrameUnits) {
  FrId a = Add(0, 100, 100, 100, 100);
  FrSetMouseMask(a, FrMaskRight, 0);
  Frame();
  Move(150, 150);
  Press(FrButtonRight, 150, 150, FrMaskRight);
  Clear();
  Send(EVT_MOUSE_CAPTURED_MOVE, {5, 0, 0.25f, -0.5f, FrMaskRight, 0});
  ASSERT_EQ(Seq(), (std::vector<P>{{a, 43}}));
  EXPECT_FLOAT_EQ(seen[0].mouse.x, 256);
  EXPECT_FLOAT_EQ(seen[0].mouse.y, -384);
  EXPECT_EQ(seen[0].mouse.inside, 0u);
  EXPECT_EQ(seen[0].mouse.held, FrMaskRight);

  Send(EVT_MOUSE_CAPTURED_MOVE, {5, 0, 0.25f, 0.25f, 0, 0});  // recorded input without a held button
  Send(EVT_MOUSE_CAPTURED_MOVE, {5, 0, NAN, 0.25f, FrMaskRight, 0});
  EXPECT_EQ(seen.size(), 1u);
  Mouse(EVT_MOUSE_DOWN, {0, 0});  // short: dropped
  EXPECT_EQ(seen.size(), 1u);
}

// ---- Menu popups -------------------------------------------------------------------

TEST_F(FrMouseTest, AMenuClosesOnAClickElsewhere) {
  struct Case {
    const char* what;
    float x, y;
    bool closes;
  } cases[] = {
      {"on nothing", 900, 700, true},
      {"on another frame", 650, 150, true},
      {"without a position", INFINITY, INFINITY, true},
      {"on the menu", 320, 320, false},
      {"inside the menu", 360, 360, false},
      {"on the menu's owner", 150, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ScreenSize(1024, 768);
    FrId owner = Add(0, 100, 100, 400, 400);
    FrId other = Add(0, 600, 100, 100, 100);
    FrId menu = Add(owner, 200, 200, 150, 150, FR_STYLE_MENU);
    Add(menu, 50, 50, 50, 50);
    Frame();
    Press(FrButtonLeft, c.x, c.y, 1);
    EXPECT_EQ(FrExists(menu), c.closes ? 0 : 1);
    (void)other;
  }
}

TEST_F(FrMouseTest, ANewMenuOutsideTheOpenOneClosesIt) {
  FrId first = Add(0, 100, 100, 200, 200, FR_STYLE_MENU);
  FrId sub = Add(first, 10, 10, 50, 50, FR_STYLE_MENU);  // inside: both stay
  EXPECT_TRUE(FrExists(first));
  FrDestroy(sub);  // the open menu falls back to the outer one
  Add(0, 500, 100, 100, 100, FR_STYLE_MENU);
  EXPECT_FALSE(FrExists(first));
}

// A menu made inside the open menu by that menu's detach goes with it; the
// open menu then falls back past the dying one to the menu outside both.
TEST_F(FrMouseTest, AMenuMadeByTheOpenMenusEndGoesWithItAndLeavesTheOuterOneOpen) {
  FrId outer = Add(0, 100, 100, 300, 300, FR_STYLE_MENU);
  FrId first = Add(outer, 10, 10, 200, 200, FR_STYLE_MENU);
  FrId late = 0;
  Script(0, FR_MSG_DETACH, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    late = Add(first, 10, 10, 50, 50, FR_STYLE_MENU);
    return 0u;
  }, first);
  FrDestroy(first);
  EXPECT_FALSE(FrExists(first));
  ASSERT_NE(late, 0u);
  EXPECT_FALSE(FrExists(late));
  ASSERT_TRUE(FrExists(outer));
  Add(0, 600, 100, 100, 100, FR_STYLE_MENU);  // outside the open menu: closes it
  EXPECT_FALSE(FrExists(outer));
}

// ---- Drag and drop -----------------------------------------------------------------

TEST_F(FrMouseTest, ANewDragWhoseSourceTheOldDragsEndDestroyedDoesNotStart) {
  FrId first = Add(0, 100, 100, 100, 100), second = Add(0, 300, 100, 100, 100);
  Script(0, FR_MSG_DRAG_END, Destroy(second), first);
  FrBeginDrag(first, 0, FR_DRAG_UNTIL_PRESS, 1, nullptr, 0);
  FrBeginDrag(second, 0, FR_DRAG_UNTIL_PRESS, 1, nullptr, 0);
  EXPECT_FALSE(FrExists(second));
  seen.clear();
  Move(150, 150);  // no drag left: plain motion, no drag message
  for (const Seen& s : seen) EXPECT_TRUE(s.msg < FR_MSG_DRAG_FIRST || s.msg > FR_MSG_DRAG_LAST);
}

class FrDragTest : public FrMouseTest {
 protected:
  void SetUp() override {
    FrMouseTest::SetUp();
    source = Add(0, 100, 100, 100, 100);
    target = Add(0, 400, 100, 100, 100);
    FrSetMouseMask(target, FrMaskDrop, 0);
    Frame();
    Move(150, 150);
    Press(FrButtonLeft, 150, 150, 1);
    Clear();
  }
  void Accept() {
    Script(0, 40, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* d = reinterpret_cast<const FrDragMsgRec*>(p1);
      seen.push_back({msg->frameId, 40, {}, *d, *reinterpret_cast<int32_t*>(d->answer)});
      *reinterpret_cast<int32_t*>(d->answer) = 1;
      return 0u;
    }, target);
  }
  FrId source = 0, target = 0;
};

TEST_F(FrDragTest, ADropIsAcceptedOnlyByATargetThatSetsTheAnswer) {
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepting" : "silent");
    if (accept) {
      Accept();
      Move(150, 150);
      Press(FrButtonLeft, 150, 150, 1);
      Clear();
    }
    const uint32_t kind = 7;
    FrBeginDrag(source, FrButtonLeft, 0, kind, this, 0);
    ASSERT_EQ(Seq(), (std::vector<P>{{source, 37}}));  // at once
    EXPECT_EQ(seen[0].answer, 0);
    EXPECT_EQ(seen[0].drag.kind, kind);
    EXPECT_EQ(seen[0].drag.payload, this);
    Move(450, 150, 1);
    EXPECT_TRUE(FrGetRecord(target)->state & FR_STATE_DROP_TARGET);
    Release(FrButtonLeft, 450, 150, 0);
    std::vector<P> want = {{source, 37}, {target, 40}, {source, 37}, {target, 40}};
    if (accept) want.push_back({target, 38});
    want.push_back({source, 36});
    want.push_back({source, 44});
    EXPECT_EQ(Seq(), want);
    EXPECT_EQ(seen[want.size() - 2].answer, accept ? 1 : 0);
    EXPECT_EQ(CallsOf({39}), (std::vector<P>{{target, 39}, {target, 39}}));
    EXPECT_FALSE(FrGetRecord(target)->state & FR_STATE_DROP_TARGET);
    Clear();
  }
}

TEST_F(FrDragTest, ModeBit0KeepsTheDragUntilTheNextPressWhichGetsNo34) {
  FrBeginDrag(source, FrButtonLeft, FR_DRAG_UNTIL_PRESS, 0, nullptr, 0);
  Release(FrButtonLeft, 150, 150, 0);
  Move(450, 150);
  Press(FrButtonLeft, 450, 150, 1);
  EXPECT_EQ(Seq(), (std::vector<P>{{source, 37}, {source, 44}, {target, 40}, {source, 37}, {target, 40}, {source, 36}}));
  Move(460, 150, 1);  // the drag is over: motion goes to holders again, and there are none
  EXPECT_EQ(CallsOf({34, 37}).size(), 2u);
}

TEST_F(FrDragTest, CancelEndsWithAnswer0AndFreesTheOwnedPayload) {
  std::string atEnd;
  Script(0, 36, [this, &atEnd](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* d = reinterpret_cast<const FrDragMsgRec*>(p1);
    atEnd = static_cast<const char*>(d->payload);
    seen.push_back({msg->frameId, 36, {}, *d, int32_t(d->answer)});
    return 0u;
  }, source);
  std::string payload = "a payload of its own";
  FrBeginDrag(source, FrButtonLeft, 0, 1, payload.data(), uint32_t(payload.size() + 1));
  payload.assign(payload.size(), 'x');  // the drag has its own copy
  Accept();
  Move(450, 150, 1);
  EXPECT_EQ(seen.back().answer, 1);  // the source heard the target accept
  FrCancelDrag();
  ASSERT_EQ(Seq().back(), (P{source, 36}));
  EXPECT_EQ(seen.back().answer, 0);
  EXPECT_EQ(atEnd, "a payload of its own");
  FrCancelDrag();  // no drag: nothing
  EXPECT_EQ(Seq().back(), (P{source, 36}));
  EXPECT_EQ(CallsOf({36}).size(), 1u);
}

TEST_F(FrDragTest, DestroyingTheSourceOrTheTargetMidDragEndsCleanly) {
  FrBeginDrag(source, FrButtonLeft, 0, 0, "x", 2);
  Move(450, 150, 1);
  FrDestroy(target);
  Move(460, 150, 1);
  EXPECT_EQ(CallsOf({38}), std::vector<P>{});
  Clear();
  FrDestroy(source);
  EXPECT_EQ(Seq(), std::vector<P>{});  // its handlers were gone: no 36 reached them
  Release(FrButtonLeft, 460, 150, 0);
  EXPECT_EQ(Seq(), std::vector<P>{});
  FrCancelDrag();
  FrId next = Add(0, 100, 100, 100, 100);
  Frame();
  Move(150, 150);
  EXPECT_EQ(FrGetMouseOver(), next);
}

// ---- Tooltips ----------------------------------------------------------------------

class FrTooltipTest : public FrMouseTest {
 protected:
  void SetUp() override {
    FrMouseTest::SetUp();
    owner = Add(0, 200, 200, 100, 50);
    Script(2, FR_MSG_PREFERRED_SIZE, Prefer(40, 20));
    Frame();
  }
  FrRect TipRect() {
    FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    EXPECT_NE(tip, 0u);
    Frame();
    return tip ? FrGetRecord(tip)->rect.outer : FrRect{};
  }
  FrId owner = 0;
};

TEST_F(FrTooltipTest, PlacementByTheAlignmentWords) {
  struct Case {
    const char* what;
    bool placement;
    uint32_t frameAlign, tipAlign;
    Vec2 offset;
    float x0, y0;
  } cases[] = {
      {"default: lower-left corner on the owner's upper-right corner", false, 0, 0, {0, 0}, 300, 250},
      {"12 / 3 given", true, 12, 3, {0, 0}, 300, 250},
      {"0 / 0: centred on the owner", true, 0, 0, {0, 0}, 230, 215},
      {"left-bottom on left-bottom, with an offset", true, 3, 3, {5, -7}, 205, 193},
      {"right-top of the tip on the owner's left-bottom", true, 3, 12, {0, 0}, 160, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Move(900, 700);
    if (c.placement) FrSetTooltipPlacement(owner, c.frameAlign, c.tipAlign, c.offset);
    FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
    Move(250, 225);
    FrRect r = TipRect();
    EXPECT_FLOAT_EQ(r.x0, c.x0);
    EXPECT_FLOAT_EQ(r.y0, c.y0);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 40);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 20);
  }
}

TEST_F(FrTooltipTest, OpensOnHoverClosesOnLeavingAndKeepsOpenOverItself) {
  FrSetTooltip(owner, 0x1000, Proc(2), nullptr, 0);
  Move(250, 225);
  FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
  ASSERT_NE(tip, 0u);
  EXPECT_EQ(FrTestStyle(tip, ~0u), 0x1000u | FR_STYLE_POPUP);
  EXPECT_EQ(FrGetRecord(tip)->mouse.mask, 0u);
  EXPECT_TRUE(FrTipIsTooltipFrame(FrGetRecord(tip)));
  // A frame inside the tooltip frame takes the hover and keeps it open.
  FrId inner = Add(tip, 0, 0, 40, 20);
  Frame();
  Move(310, 255);
  EXPECT_EQ(FrGetMouseOver(), inner);
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), tip);
  Move(900, 700);
  EXPECT_FALSE(FrExists(tip));
}

TEST_F(FrTooltipTest, ClearingAndSettingWhileHoveredCloseAndReopenAtOnce) {
  FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
  Move(250, 225);
  ASSERT_NE(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
  FrClearTooltip(owner);
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
  EXPECT_FALSE(FrHasTooltip(owner));
  FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
  EXPECT_NE(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
  EXPECT_TRUE(FrHasTooltip(owner));
  FrDestroy(owner);  // its tooltip goes with it
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
}

TEST_F(FrTooltipTest, APlacementWithoutContentShowsNothing) {
  FrSetTooltipPlacement(owner, 0, 0, {1, 1});
  EXPECT_FALSE(FrHasTooltip(owner));
  Move(250, 225);
  EXPECT_EQ(FrGetMouseOver(), owner);
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
}

// The open tooltip frame's handlers, as it closes for the frame the mouse
// moved onto, may end that frame: no tooltip opens for it, and the next
// hover opens its own.
TEST_F(FrTooltipTest, ATooltipClosingMayEndTheFrameTheMouseMovedOnto) {
  FrId next = Add(0, 400, 200, 100, 50);
  FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
  FrSetTooltip(next, 0, Proc(2), nullptr, 0);
  Frame();
  Move(250, 225);
  FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
  ASSERT_NE(tip, 0u);
  Script(2, FR_MSG_DETACH, Destroy(next), tip);
  Move(450, 225);
  EXPECT_FALSE(FrExists(tip));
  EXPECT_FALSE(FrExists(next));
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
  Frame();
  Move(250, 225);
  EXPECT_EQ(FrGetMouseOver(), owner);
  EXPECT_NE(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
}

// A tooltip frame whose handlers end it as it is made shows nothing, and the
// next hover makes it again.
TEST_F(FrTooltipTest, ATooltipFrameEndingItselfAsItIsMadeShowsNothing) {
  FrSetTooltip(owner, 0, Proc(2), nullptr, 0);
  Script(2, FR_MSG_CREATED, Destroy());
  Move(250, 225);
  EXPECT_EQ(FrGetMouseOver(), owner);
  EXPECT_EQ(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
  Unscript(2, FR_MSG_CREATED);
  Move(900, 700);
  Move(250, 225);
  EXPECT_NE(FrGetChild(0, FR_CHILD_TOOLTIP), 0u);
}

TEST_F(FrTooltipTest, CopiedUserDataOutlivesTheCallersBufferAndTheTooltipFrame) {
  // The tooltip's procedure keeps its user data, reads it when made and when it goes.
  std::vector<std::string> read;
  Script(2, FR_MSG_ATTACH, [&read](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    *msg->userData = *reinterpret_cast<const uintptr_t*>(p1);
    read.push_back(std::string("made ") + reinterpret_cast<const char*>(*msg->userData));
    return 0u;
  });
  Script(2, FR_MSG_DETACH, [&read](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    read.push_back(std::string("gone ") + reinterpret_cast<const char*>(*msg->userData));
    return 0u;
  });
  {
    std::string data = "first";
    FrSetTooltip(owner, 0, Proc(2), data.c_str(), uint32_t(data.size() + 1));
    data.assign(data.size(), '#');
  }
  Move(250, 225);
  FrSetTooltipPlacement(owner, 0, 0, {0, 0});  // reopens with the same copy
  FrSetTooltip(owner, 0, Proc(2), "second", 7);  // the open frame still reads the first copy as it goes
  FrDestroy(owner);
  EXPECT_EQ(read, (std::vector<std::string>{"made first", "gone first", "made first", "gone first", "made second",
                                            "gone second"}));
}

}  // namespace

// The button skins on the recorded content layers: faces, check marks,
// margins, sizes and captions by state, the glow, the square, page and
// expand buttons, and the fixed-text class query.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>
#include <functional>

namespace {

// The states a test puts a button in.
enum UiBtnTestState : uint32_t { kUiBtnPlain = 0, kUiBtnChecked = 1, kUiBtnHeld = 2, kUiBtnDisabled = 4, kUiBtnHover = 8 };

// A fixture that makes one button, brings it into a state and lets the tests read what was
// recorded. Button creates and places the frame, then Put applies the state bits and draws. The
// tests then ask for the models of a layer (0 for the face and glow, 4 for marks), for the
// margins, or for colours in layer 6, where the caption is. The frame must be drawn before it is
// read, so a test that changes a button after Button returns has to run Put or Frame again.
class UiCtlBtnSkinTest : public UiKit {
 protected:
  // A button of `proc` under the host at (100, 100), 120 x 32, in `state`,
  // drawn.
  FrId Button(FrProc proc, uint32_t style, uint32_t handlerFlags, uint32_t state) {
    const FrId f = FrCreate(host, style, 0, proc, 0, u"UiBtn");
    FrSetRect(f, {100, 100}, {120, 32});
    // Set before Put, so the frames Put draws already use these flags.
    if (handlerFlags) FrSetHandlerFlags(f, proc, handlerFlags, 0);
    Put(f, state);
    return f;
  }
  // The check, press and disable bits only add to what the button has: leaving one out does not
  // undo it, so a disabled button stays disabled until the caller enables it. The hover bit works
  // both ways, as without it the pointer is moved away.
  void Put(FrId f, uint32_t state) {
    if (state & kUiBtnChecked) CtlSendMsg71(f, 1);
    // The press goes straight to the button's handlers rather than through the pointer, so a
    // button can be held without being hovered.
    if (state & kUiBtnHeld) {
      FrMouseMsgRec press = {};
      press.inside = 1;
      FrSendToTop(FrStackFromId(f), FR_MSG_MOUSE_DOWN, uintptr_t(&press), 0);
    }
    // After the check and the press, so on a new button both arrive while it is still enabled.
    if (state & kUiBtnDisabled) FrEnable(f, 0);
    Frame();  // placed: the pointer finds it
    const Vec2 at = (state & kUiBtnHover) ? FrMapPoint(f, {20, 10}, 0) : Vec2{1100, 800};
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    // Asks for a repaint outright, so the last frame shows the final state whether or not the
    // change itself asked for one.
    FrInvalidate(f);
    Frame();
  }
};

// The candidates ArtShown chooses from. A table row that expects a face not named here needs its
// art added first.
const std::vector<uint32_t> kUiBtnFaces = {
    UI_ART_BTN_TOGGLE_DISABLED, UI_ART_BTN_TOGGLE_DOWN, UI_ART_BTN_TOGGLE, UI_ART_BTN_DISABLED,
    UI_ART_BTN_DEFAULT_DOWN,    UI_ART_BTN_DOWN,        UI_ART_BTN_DEFAULT, UI_ART_BTN_FACE,
    UI_ART_PANEL_PLAIN,         UI_ART_PANEL_RAISED,
};

// The toggle flag picks one family of faces, and the enter or default style another. Within a
// family, checked and held share the down face. Disabled wins over checked, and it ignores the
// enter style: face with enter gives UI_ART_BTN_DEFAULT_DOWN when checked, but the common
// UI_ART_BTN_DISABLED when disabled.
TEST_F(UiCtlBtnSkinTest, FaceByLookStateAndStyle) {
  constexpr uint32_t face = UI_CTL_BTN_FACE, enter = CTL_BTN_STYLE_ENTER, deflt = CTL_BTN_STYLE_DEFAULT;
  struct Row {
    uint32_t style, flags, state, art;
  } rows[] = {
      {face, UI_CTL_BTN_TOGGLE, kUiBtnDisabled, UI_ART_BTN_TOGGLE_DISABLED},
      {face, UI_CTL_BTN_TOGGLE, kUiBtnChecked | kUiBtnDisabled, UI_ART_BTN_TOGGLE_DISABLED},
      {face, UI_CTL_BTN_TOGGLE, kUiBtnChecked, UI_ART_BTN_TOGGLE_DOWN},
      {face, UI_CTL_BTN_TOGGLE, kUiBtnHeld, UI_ART_BTN_TOGGLE_DOWN},
      {face, UI_CTL_BTN_TOGGLE, kUiBtnPlain, UI_ART_BTN_TOGGLE},
      {face | enter, 0, kUiBtnDisabled, UI_ART_BTN_DISABLED},
      {face, 0, kUiBtnDisabled, UI_ART_BTN_DISABLED},
      {face | enter, 0, kUiBtnChecked, UI_ART_BTN_DEFAULT_DOWN},
      {face | deflt, 0, kUiBtnHeld, UI_ART_BTN_DEFAULT_DOWN},
      {face, 0, kUiBtnHeld, UI_ART_BTN_DOWN},
      {face | deflt, 0, kUiBtnPlain, UI_ART_BTN_DEFAULT},
      {face, 0, kUiBtnPlain, UI_ART_BTN_FACE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << std::hex << r.style << " flags " << r.flags << " state " << r.state);
    // A new button for each row, since Put cannot take a check or a press back.
    const FrId f = Button(UiCtlBtnProc, r.style, r.flags, r.state);
    const std::vector<HGrModel> models = LayerModels(f, 0);
    ASSERT_EQ(models.size(), 1u) << "the face alone: no glow without the pointer";
    EXPECT_EQ(ArtShown(models[0], kUiBtnFaces), r.art);
    FrDestroy(f);
  }
}

// For an enabled button the cell is 1 for held plus 2 for checked, so held and checked give 3.
// Disabled breaks the pattern: 5 unchecked, 4 checked. A down button moves its content without
// resizing it, since opposite margins keep their sum: with the toggle flag 5 + 6 becomes 4 + 7.
TEST_F(UiCtlBtnSkinTest, CheckMarkCellsAndMarginsByState) {
  struct Row {
    uint32_t flags, state, cell;
    std::array<float, 4> margins;  // with the face style
  } rows[] = {
      {UI_CTL_BTN_TOGGLE, kUiBtnPlain, 0, {6, 5, 8, 6}},
      {UI_CTL_BTN_TOGGLE, kUiBtnChecked, 2, {6, 4, 8, 7}},
      {UI_CTL_BTN_TOGGLE, kUiBtnHeld, 1, {6, 4, 8, 7}},
      {UI_CTL_BTN_TOGGLE, kUiBtnHeld | kUiBtnChecked, 3, {6, 4, 8, 7}},
      {UI_CTL_BTN_TOGGLE, kUiBtnDisabled, 5, {6, 5, 8, 6}},
      {UI_CTL_BTN_TOGGLE, kUiBtnDisabled | kUiBtnChecked, 4, {6, 4, 8, 7}},
      {0, kUiBtnPlain, 0, {10, 11, 10, 9}},
      {0, kUiBtnChecked, 2, {11, 10, 9, 10}},
      {0, kUiBtnHeld, 1, {11, 10, 9, 10}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "flags " << r.flags << " state " << r.state);
    // A check box without the face style: the engine asks for its check
    // mark, the skin draws no face and leaves the margins to the engine.
    const FrId box = Button(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX, r.flags, r.state);
    EXPECT_TRUE(LayerModels(box, 0).empty());
    const std::vector<HGrModel> marks = LayerModels(box, 4);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(ShowsArt(marks[0], UI_ART_BTN_CHECK_MARKS));
    // Cells of 21 in a picture 128 wide make one row of six, 0 to 5; cell 5 starts at x = 105.
    EXPECT_EQ(CellShown(marks[0], {21, 21}, {128, 32}), r.cell);
    EXPECT_EQ(MarginsOf(box), (std::array<float, 4>{4, 4, 4, 4}));
    FrDestroy(box);
    // The same state with the face style, where the margins do follow the state.
    const FrId faced = Button(UiCtlBtnProc, UI_CTL_BTN_FACE, r.flags, r.state);
    EXPECT_EQ(MarginsOf(faced), r.margins);
    FrDestroy(faced);
  }
}

// One button goes through all the steps, so their order matters: each starts from the state the
// one before left.
TEST_F(UiCtlBtnSkinTest, CaptionBoxSizeAndGlow) {
  const FrId f = Button(UiCtlBtnProc, UI_CTL_BTN_FACE, 0, kUiBtnPlain);
  CtlBtnSetTextWithKey(f, u"Go");
  struct Row {
    const char* name;
    std::function<void()> act;
    uint32_t colour;
    size_t layer0;  // face, and the glow while hovered
  } rows[] = {
      {"enabled", [] {}, 0xFFFFFFFFu, 1},
      {"hovered", [&] { Put(f, kUiBtnHover); }, 0xFFFFFFFFu, 2},
      {"disabled", [&] { Put(f, kUiBtnDisabled); }, UI_CTL_TEXT_DISABLED, 1},
      // A blinking caption shows grey in its off phase instead of vanishing.
      {"blink phase", [&] {
         // Put does not enable, so the disabled step has to be undone here, or its grey would pass
         // for the blink's.
         FrEnable(f, 1);
         const float period = 10;
         FrSendMsg(f, 77, uintptr_t(&period), 0);
         Put(f, kUiBtnPlain);
       }, UI_CTL_TEXT_DISABLED, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.act();
    // The first step does nothing, yet the caption was set after the button was last drawn, so it
    // needs this frame to appear.
    FrInvalidate(f);
    Frame();
    EXPECT_TRUE(HasTexel(f, 6, r.colour));
    const std::vector<HGrModel> layer0 = LayerModels(f, 0);
    ASSERT_EQ(layer0.size(), r.layer0);
    if (r.layer0 == 2) EXPECT_TRUE(ShowsArt(layer0[1], UI_ART_BTN_GLOW));
  }
  CtlBtnBoxRec box = {};
  FrSendMsg(f, 80, 0, uintptr_t(&box));
  EXPECT_EQ(box.height, 18);
  EXPECT_EQ(box.width, 18);
  EXPECT_EQ(box.gap, 4);
  // The preferred width (inside the margins) is raised to the least the
  // handler flags ask for.
  auto preferred = [f] {
    // The answer comes back through the pointer in the record, not as a return value.
    Vec2 size = {};
    FrPreferredSizeRec rec = {0, 0, &size};
    FrSendToTop(FrStackFromId(f), FR_MSG_PREFERRED_SIZE, uintptr_t(&rec), 0);
    return size.x;
  };
  // Without this the checks below could pass on a caption that is wide enough by itself.
  ASSERT_LT(preferred(), 80);
  for (auto [flags, least] : {std::pair{UI_CTL_BTN_WIDTH_100, 100.0f}, std::pair{UI_CTL_BTN_WIDTH_120, 120.0f}}) {
    // The same button takes both flags in turn, so on the second pass the last argument also names
    // the 100 bit set by the first.
    FrSetHandlerFlags(f, UiCtlBtnProc, flags, UI_CTL_BTN_WIDTH_100 | UI_CTL_BTN_WIDTH_120);
    EXPECT_EQ(preferred(), least) << flags;
  }
  FrDestroy(f);
}

// Each row lands in one of three cases: a cell means the expand art, a face means one panel,
// neither means an empty layer 0. Held moves the content by 2 and keeps the sums of opposite
// margins: 10 + 10 becomes 12 + 8.
TEST_F(UiCtlBtnSkinTest, SquarePageAndExpandButtonsByState) {
  // Cell 0 is a real cell, so "none" needs a value no cell has.
  constexpr uint32_t none = ~0u;
  struct Row {
    const char* name;
    FrProc proc;
    uint32_t state;
    uint32_t face;   // art of layer 0, 0 for none
    uint32_t cell;   // the expand list's cell, none for the others
    bool tick;       // the square's tick in layer 4
    std::array<float, 4> margins;
  } rows[] = {
      {"square", UiCtlSquareBtnProc, kUiBtnPlain, 0, none, false, {10, 10, 10, 10}},
      {"square hovered", UiCtlSquareBtnProc, kUiBtnHover, UI_ART_PANEL_RAISED, none, false, {10, 10, 10, 10}},
      {"square held", UiCtlSquareBtnProc, kUiBtnHeld | kUiBtnHover, UI_ART_PANEL_PLAIN, none, false, {12, 8, 8, 12}},
      {"square checked", UiCtlSquareBtnProc, kUiBtnChecked, 0, none, true, {10, 10, 10, 10}},
      {"next page", UiCtlImeNextProc, kUiBtnHover, UI_ART_PANEL_RAISED, none, false, {4, 4, 4, 4}},
      {"previous page held", UiCtlImePrevProc, kUiBtnHeld, UI_ART_PANEL_PLAIN, none, false, {6, 2, 2, 6}},
      {"expand", UiCtlBtnExpandProc, kUiBtnPlain, 0, 0, false, {0, 0, 0, 0}},
      {"expand hovered", UiCtlBtnExpandProc, kUiBtnHover, 0, 1, false, {0, 0, 0, 0}},
      {"expand checked", UiCtlBtnExpandProc, kUiBtnChecked, 0, 2, false, {0, 0, 0, 0}},
      {"expand checked hovered", UiCtlBtnExpandProc, kUiBtnChecked | kUiBtnHover, 0, 3, false, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId f = Button(r.proc, 0, 0, r.state);
    const std::vector<HGrModel> layer0 = LayerModels(f, 0);
    if (r.cell != none) {
      ASSERT_EQ(layer0.size(), 1u);
      EXPECT_TRUE(ShowsArt(layer0[0], UI_ART_EXPAND_CELLS));
      // Four cells of 16 fill the 32 by 32 picture; hover adds 1 and the check adds 2, so both
      // give 3.
      EXPECT_EQ(CellShown(layer0[0], {16, 16}, {32, 32}), r.cell);
      // Button passed style 0, so both bits come from the button's own handlers.
      EXPECT_EQ(FrTestStyle(f, ~0u) & 0x18000u, 0x18000u) << "a check box that clicks on the press";
    } else if (r.face) {
      ASSERT_EQ(layer0.size(), 1u);
      EXPECT_EQ(ArtShown(layer0[0], kUiBtnFaces), r.face);
    } else {
      EXPECT_TRUE(layer0.empty());
    }
    // (The expand toggle, a check box, keeps its base's check mark in layer 4.)
    const std::vector<HGrModel> layer4 = LayerModels(f, 4);
    if (r.cell == none) EXPECT_EQ(layer4.size(), r.tick ? 1u : 0u);
    // The size check above does not stop the test, so the index needs its own guard.
    if (r.tick && layer4.size() == 1) {
      EXPECT_TRUE(ShowsArt(layer4[0], UI_ART_SQUARE_CHECK));
      // Neither coordinate passes one half, and half the width by half the height is a quarter of
      // the picture.
      for (const FrKitVertex& v : ModelVertices(layer4[0])) EXPECT_LE(std::max(v.u, v.v), 0.5f) << "a quarter";
    }
    EXPECT_EQ(MarginsOf(f), r.margins);
    CtlBtnBoxRec box = {};
    FrSendMsg(f, 80, 0, uintptr_t(&box));
    if (r.proc == UiCtlSquareBtnProc) {
      EXPECT_EQ(box.width, 32);
      EXPECT_EQ(box.gap, 8);
    }
    FrDestroy(f);
  }
}

TEST_F(UiCtlBtnSkinTest, PageButtonsTakeTheirArrowCaptions) {
  for (auto [proc, caption] : {std::pair<FrProc, std::u16string>{UiCtlImeNextProc, u">"}, {UiCtlImePrevProc, u"<"}}) {
    const FrId f = Button(proc, 0, 0, kUiBtnPlain);
    // No caption was set by the test, so the text has to come from the page button's procedure.
    EXPECT_EQ(TextSentToDraw(f, 79), caption);
    FrDestroy(f);
  }
}

TEST_F(UiCtlBtnSkinTest, FixedTextClassQueryMakesAFacedButton) {
  UseUiStrings(0);
  // A button class with text 27 and style bit 0x2000, as windows write one.
  ScriptPassOn(1);
  // Scripted before FrCreate, so the answer is ready when the new frame's class is asked for.
  Script(1, FR_MSG_CLASS_QUERY, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    UiBtnClassQueryText(p1, 27, CTL_BTN_STYLE_ESCAPE);
    return 0u;
  });
  const FrId f = FrCreate(host, 0, 0, Proc(1), 0, u"Fixed");
  FrSetRect(f, {100, 100}, {120, 32});
  for (int i = 0; i < 3; ++i) Frame();
  // The mask covers bits 12 to 17. FrCreate got style 0, so 0x2000 is the style given in the
  // query, 0x20000 is added with it, and the other four bits must be clear.
  EXPECT_EQ(FrTestStyle(f, ~0u) & 0x3F000u, 0x22000u);
  EXPECT_TRUE(FrHasHandler(f, UiCtlBtnProc));
  EXPECT_TRUE(FrHasHandler(f, CtlBtnProc));
  EXPECT_EQ(TextSentToDraw(f, 79), u"Text 27");
  FrDestroy(f);
}

// A live button means the first use is past, so sending that message again by hand must assert in
// both procedures.
TEST_F(UiCtlBtnSkinTest, ClassListsAreMadeOnce) {
  const FrId f = Button(UiCtlBtnExpandProc, 0, 0, kUiBtnPlain);
  const FrMsgRec first = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiCtlBtnProc(&first, 0, 0), "UiCtlBtn.cpp");
  EXPECT_XQ_ASSERT(UiCtlBtnExpandProc(&first, 0, 0), "UiCtlBtn.cpp");
  FrDestroy(f);
}

}  // namespace

// The small controls on the recorded content layers: the slider skin, the
// divider, the bullet, the owner-drawn check box, the group header, the shy
// text, the auto-complete edit and its popup, and the spinner.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>
#include <optional>

namespace {

// Puts each control under the fixture's host frame, drives it by messages or mouse events, runs
// frames, and then reads back what was recorded. Drawing is read from the models on a frame's
// content layers, notifications from the notes kept for the host. Both are a record of what has
// happened so far: a change in look needs a Frame() before its models are read, and notes pile up
// until UiKitNotes() is cleared. The helpers reduce models to bounding boxes and notes to codes so
// that whole results compare in one expectation.
class UiCtlSmallControlTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  static std::array<float, 4> SmallBox(HGrModel model) {
    // Starts inside out, so the first vertex replaces both corners. A model without vertices would
    // hand these extremes back, which matches no expected box.
    FrRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const FrKitVertex& v : ModelVertices(model)) {
      r.x0 = std::min(r.x0, v.x), r.y0 = std::min(r.y0, v.y);
      r.x1 = std::max(r.x1, v.x), r.y1 = std::max(r.y1, v.y);
    }
    return {r.x0, r.y0, r.x1, r.y1};
  }
  void SmallPointAt(FrId f, Vec2 local) {
    // The point is in the frame's own client units and goes through FrMapPoint first, because the
    // mouse event wants the mapped position. No button is held, so this moves the pointer and
    // nothing else.
    const Vec2 at = FrMapPoint(f, local, 0);
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
  }
  // The controls' own notifications the host heard (codes 6 and up), as
  // (code, first value), and their codes alone.
  static std::vector<std::pair<uint32_t, uintptr_t>> SmallHeard(FrId host) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    // Codes below the first program code belong to the framework and are dropped. What is left
    // keeps its order of arrival, which the cases compare.
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.code >= FR_NOTIFY_FIRST_PROGRAM)
        out.push_back({n.code, n.p1});
    return out;
  }
  // The header's children side by side (the content set's form places nothing).
  static void SmallPlaceHeader(FrId group) {
    // The toggle covers x 0 to 16 and the caption 24 to 224, so a click on the caption cannot land
    // on the toggle.
    FrSetRect(FrGetChild(group, 0), {0, 4}, {16, 16});
    FrSetRect(FrGetChild(group, 1), {24, 0}, {200, 24});
  }
  // The header's open state (its message 70).
  static uint32_t SmallGroupOpen(FrId group) {
    // Starts at 9, neither open nor closed, so a message that went unanswered fails the comparison
    // instead of passing as 0.
    uint32_t open = 9;
    FrSendMsg(group, 70, 0, uintptr_t(&open));
    return open;
  }
  static std::vector<uint32_t> SmallCodes(FrId host) {
    std::vector<uint32_t> codes;
    for (const auto& heard : SmallHeard(host)) codes.push_back(heard.first);
    return codes;
  }
};

TEST_F(UiCtlSmallControlTest, SliderDrawsTrackAndThumbByEnabledState) {
  const FrId slider = FrCreate(host, 0, 0, UiCtlSliderSkinProc, 0, u"Slider");
  FrSetRect(slider, {100, 100}, {200, 32});
  EXPECT_EQ(UiCtlSliderProc, &UiCtlSliderSkinProc);
  // The last pass goes back to enabled, to show that the normal art returns and does not merely
  // start out right.
  for (const bool enabled : {true, false, true}) {
    SCOPED_TRACE(enabled);
    FrEnable(slider, enabled);
    Frame();
    const std::vector<HGrModel> track = LayerModels(slider, 4), thumb = LayerModels(slider, 5);
    // One model per layer after each change means that the new look replaced the old one and was
    // not drawn on top of it.
    ASSERT_EQ(track.size(), 1u);
    ASSERT_EQ(thumb.size(), 1u);
    EXPECT_TRUE(ShowsArt(track[0], enabled ? UI_ART_SLIDER_TRACK : UI_ART_SLIDER_TRACK_DISABLED));
    EXPECT_TRUE(ShowsArt(thumb[0], enabled ? UI_ART_SLIDER_THUMB : UI_ART_SLIDER_THUMB_DISABLED));
    // The thumb is as large as the metrics make it.
    const std::array<float, 4> box = SmallBox(thumb[0]);
    EXPECT_EQ(box[2] - box[0], 32);
    EXPECT_EQ(box[3] - box[1], 32);
  }
  CtlSliderMetrics m = {};
  // Message 73 fills the record given to it. The thumb size it reports, 32 by 32, is the box
  // measured on the drawn thumb above.
  FrSendMsg(slider, 73, uintptr_t(&m), 0);
  EXPECT_EQ((std::array<float, 3>{m.track, m.thumbHeight, m.thumbWidth}), (std::array<float, 3>{16, 32, 32}));
  FrDestroy(slider);
}

TEST_F(UiCtlSmallControlTest, DividerLookMarginsAndThicknessByStyle) {
  EXPECT_EQ(UiSeparatorProc, &UiCtlDividerProc);
  EXPECT_EQ(UiCtlSeparatorProc, &UiCtlDividerProc);
  struct Row {
    const char* name;
    uint32_t style;
    uint32_t art;
    // Only the wide look draws beyond its client rectangle: with a client of {0, 0, 200, 20} the
    // box is {-7, 0, 208, 20}.
    std::array<float, 4> grow;     // added to the client rectangle (x0, y0, x1, y1)
    std::array<float, 4> margins;  // in pixel units
    float thickness;               // in pixel units
  } rows[] = {
      {"plain", 0, UI_ART_DIVIDER, {0, 0, 0, 0}, {0, 3, 0, 4}, 1},
      {"alternative", UI_CTL_DIVIDER_ALT, UI_ART_DIVIDER_ALT, {0, 0, 0, 0}, {0, 3, 0, 4}, 1},
      {"wide", UI_CTL_DIVIDER_WIDE, UI_ART_DIVIDER_WIDE, {-7, 0, 8, 0}, {0, 0, 0, 0}, 12},
      {"wide over alternative", UI_CTL_DIVIDER_WIDE | UI_CTL_DIVIDER_ALT, UI_ART_DIVIDER_WIDE, {-7, 0, 8, 0},
       {0, 0, 0, 0}, 12},
      {"vertical", UI_CTL_DIVIDER_VERTICAL, UI_ART_DIVIDER, {0, 0, 0, 0}, {3, 0, 3, 0}, 1},
  };
  const Vec2 screen = FrGetScreenSize();
  const float unit = FrGetPixelUnit();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The style picks the axis for the rest of the row: the long side of the rectangle, the side
    // the margins take from, and which component of the preferred size is tested.
    const bool vertical = r.style & UI_CTL_DIVIDER_VERTICAL;
    const FrId line = FrCreate(host, r.style, 0, UiCtlDividerProc, 0, u"Line");
    FrSetRect(line, {100, 100}, vertical ? Vec2{20, 200} : Vec2{200, 20});
    Frame();
    const std::vector<HGrModel> layer0 = LayerModels(line, 0);
    ASSERT_EQ(layer0.size(), 1u);
    // Offering the three arts together tells which one was used. The row with both style bits pins
    // down that wide wins over alternative.
    EXPECT_EQ(ArtShown(layer0[0], {UI_ART_DIVIDER, UI_ART_DIVIDER_ALT, UI_ART_DIVIDER_WIDE}), r.art);
    const FrRect m = FrGetMargins(line);
    const float w = vertical ? 20 : 200, h = vertical ? 200 : 20;
    // The client area starts at 0,0 and loses both margins on each axis. At a pixel unit of 1 the
    // plain line, 200 by 20 with margins 3 and 4, leaves {0, 0, 200, 13}.
    const FrRect client = {0, 0, w - m.x0 - m.x1, h - m.y0 - m.y1};
    std::array<float, 4> box = SmallBox(layer0[0]);
    // Loads the model's transform onto the object stack, from whose top it is then copied. The
    // copy keeps the matrix for the expectations further down, whatever the stack holds by then.
    GrModelLoadTransform(layer0[0], 0);
    const GrMatrix t = *GrTransGetTop(GR_STACK_OBJECT);
    if (vertical) {
      // Built lying along x over the exchanged rectangle, stood up by the
      // model's transform, which exchanges x and y.
      EXPECT_EQ(box, (std::array<float, 4>{client.y0, client.x0, client.y1, client.x1}));
      // The rows give x' = y + 0.5 and y' = x + 0.5. With a client of 14 by 200 the model is built
      // 200 by 14, and its corner (200, 14) lands on (14.5, 200.5).
      const float rows3[3][4] = {{0, 1, 0, 0.5f}, {1, 0, 0, 0.5f}, {0, 0, 1, 0}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], rows3[i][j]) << i << "," << j;
    } else {
      EXPECT_EQ(box, (std::array<float, 4>{client.x0 + r.grow[0], client.y0 + r.grow[1], client.x1 + r.grow[2],
                                           client.y1 + r.grow[3]}));
      EXPECT_EQ(t.m[0][0], 1);
      EXPECT_EQ(t.m[0][3], 0);
    }
    // Margins and thickness follow the pixel unit; the mouse passes through.
    for (const float u : {1.0f, 2.0f}) {
      SCOPED_TRACE(u);
      // Changes the metrics for the whole screen, not just for this frame, so the unit saved
      // before the rows has to be put back after the loop.
      FrRectSetScreenMetrics(screen.x, screen.y, u);
      EXPECT_EQ(MarginsOf(line), (std::array<float, 4>{r.margins[0] * u, r.margins[1] * u, r.margins[2] * u,
                                                        r.margins[3] * u}));
      // The frame's size along it: the thickness within the margins.
      const Vec2 preferred = FrGetPreferredSize(line, {300, 300});
      const float across = vertical ? r.margins[0] + r.margins[2] : r.margins[1] + r.margins[3];
      // At unit 2 the plain line asks for (1 + 3 + 4) * 2 = 16, the wide one for 12 * 2 = 24 and
      // the vertical one for (1 + 3 + 3) * 2 = 14.
      EXPECT_EQ(vertical ? preferred.x : preferred.y, (r.thickness + across) * u);
    }
    // Restored before the pointer is moved, so that the mapping and the following rows work with
    // the original unit.
    FrRectSetScreenMetrics(screen.x, screen.y, unit);
    SmallPointAt(line, {10, 10});
    EXPECT_NE(FrGetMouseOver(), line);
    FrDestroy(line);
  }
}

TEST_F(UiCtlSmallControlTest, BulletShowsCellByStateFromOneSharedList) {
  const FrId bullet = FrCreate(host, 0, 0, UiCtlBulletProc, 0, u"Bullet");
  FrSetRect(bullet, {100, 100}, {10, 10});
  EXPECT_TRUE(FrHasHandler(bullet, CtlImageListProc));
  EXPECT_EQ(MarginsOf(bullet), (std::array<float, 4>{0, 0, 2, 0}));
  const Vec2 size = FrGetPreferredSize(bullet, {100, 100});
  EXPECT_EQ((std::array<float, 2>{size.x, size.y}), (std::array<float, 2>{10 + 2, 10})) << "within its margins";
  const FrId second = FrCreate(host, 0, 1, UiCtlBulletProc, 0, u"Bullet2");
  FrSetRect(second, {100, 200}, {10, 10});
  HFrameImageList list = nullptr;
  uint32_t cell = 9;
  CtlImageListGetImage(bullet, &list, &cell);
  EXPECT_NE(list, nullptr);
  // The call hands out a list handle that the test has to close. The later calls pass null for the
  // list and ask for the cell alone, so they have nothing to close.
  HandleCloseSafe(list);
  EXPECT_EQ(cell, 0u);
  Frame();
  for (const FrId b : {bullet, second}) {
    const std::vector<HGrModel> image = LayerModels(b, 5);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_TRUE(ShowsArt(image[0], UI_ART_BULLETS));
  }
  // The cell runs opposite to the state: state 0 shows cell 1 and state 1 shows cell 0. Before the
  // first message the cell is 0, so sending state 0 does change it.
  for (const auto& [state, shown] : {std::pair{0u, 1u}, {1u, 0u}, {0u, 1u}}) {
    FrSendMsg(bullet, 74, state, 0);
    CtlImageListGetImage(bullet, nullptr, &cell);
    EXPECT_EQ(cell, shown) << state;
  }
  // The class's list is made once while the class lives.
  const FrMsgRec firstUse = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  // Hands the procedure a second first-use message while two bullets are still alive. It has to
  // come before they are destroyed, since the assertion depends on the class being in use.
  EXPECT_XQ_ASSERT(UiCtlBulletProc(&firstUse, 0, 0), "UiCtlBullet");
  FrDestroy(second);
  FrDestroy(bullet);
}

// The check box asks its frame for the parts it shows: a scripted procedure
// under it records them.
TEST_F(UiCtlSmallControlTest, CheckBoxAsksForPartsByState) {
  // Each row lists the requests in the order they are made. Unchecked asks for parts 2 and 5,
  // checked for 1 and 4. Highlight or hover adds part 3 on layer 2, but only while unchecked, and
  // the fixed style leaves out part 2.
  struct Row {
    const char* name;
    bool checked, highlighted, hovered;
    uint32_t style;
    std::vector<std::array<uint32_t, 3>> parts;  // (part, value, layer) as asked
  } rows[] = {
      {"unchecked", false, false, false, 0, {{2, 0, 0}, {5, 42, 1}}},
      {"checked", true, false, false, 0, {{1, 0, 0}, {4, 42, 1}}},
      {"unchecked, highlighted", false, true, false, 0, {{2, 0, 0}, {5, 42, 1}, {3, 0, 2}}},
      {"unchecked, hovered", false, false, true, 0, {{2, 0, 0}, {5, 42, 1}, {3, 0, 2}}},
      {"checked, highlighted and hovered", true, true, true, 0, {{1, 0, 0}, {4, 42, 1}}},
      {"fixed", false, false, false, UI_CTL_CHECK_FIXED, {{5, 42, 1}}},
  };
  std::vector<std::array<uint32_t, 3>> asked;
  ScriptPassOn(4);
  // The lambda holds a reference to the vector, so one script serves all the rows, and the vector
  // has to be emptied before each drawing that is measured.
  Script(4, FR_MSG_DRAW_BACKGROUND, [&asked](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
    if (rec->word0) asked.push_back({rec->word0, rec->word1, rec->layer});  // part 0: the frame's own
    return 0u;
  });
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId box = FrCreate(host, r.style, 0, Proc(4), 0, u"Check");
    // Added over the scripted procedure, so the requests the check box makes come down to the
    // recorder. The 42 is the handler's own value, which returns in the second request of each
    // row.
    FrAddHandlerEx(box, UiCtlCheckProc, 0, 42);
    FrSetRect(box, {100, 100}, {24, 24});
    FrSetTransparent(box, 0);
    FrSendMsg(box, 72, r.checked, 0);
    FrSendMsg(box, 70, r.highlighted, 0);
    // Draws once before the pointer moves, so that the drawing recorded below is a repaint of a
    // settled frame.
    Frame();
    if (r.hovered) SmallPointAt(box, {12, 12});
    // Empties the record and then forces one repaint. Without the clearing, the requests of the
    // first drawing would stand in front of the expected ones.
    asked.clear();
    FrInvalidate(box);
    Frame();
    EXPECT_EQ(asked, r.parts);
    // Takes the pointer well away from the box. The next row's box is created in the same place
    // and would otherwise start out hovered.
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    FrDestroy(box);
  }
  // The drawing value repaints when it changes.
  const FrId box = FrCreate(host, 0, 0, Proc(4), 0, u"Check");
  FrAddHandlerEx(box, UiCtlCheckProc, 0, 42);
  FrSetRect(box, {100, 100}, {24, 24});
  Frame();
  asked.clear();
  // No FrInvalidate here, unlike in the rows above: the requests recorded after this can come only
  // from the message having caused a repaint itself.
  FrSendMsg(box, 71, 43, 0);
  Frame();
  EXPECT_EQ(asked, (std::vector<std::array<uint32_t, 3>>{{2, 0, 0}, {5, 43, 1}}));
  FrDestroy(box);
}

TEST_F(UiCtlSmallControlTest, CheckBoxTogglesOnLeftPressAndPrefersASquare) {
  const FrId box = FrCreate(host, 0, 0, UiCtlCheckProc, 0, u"Check");
  FrSetRect(box, {100, 100}, {24, 24});
  FrSetTransparent(box, 0);
  Frame();
  const Vec2 at = FrMapPoint(box, {12, 12}, 0);
  // Button 1 goes first, while the box is unchecked, so any effect it had would show up as an
  // extra code in front of the 7.
  for (const uint32_t button : {1u, 0u, 0u}) {
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    // Mouse data carries the position as a fraction of the 1200 by 900 screen and the held buttons
    // as a mask: button 0 gives 1, button 1 gives 2, and the release gives 0.
    MouseEvent(EVT_MOUSE_DOWN, EvtMouseData{button, 0, at.x / 1200, at.y / 900, 1u << button, 0});
    MouseEvent(EVT_MOUSE_UP, EvtMouseData{button, 0, at.x / 1200, at.y / 900, 0, 0});
    Frame();
  }
  // The right button does nothing; two left presses check and uncheck.
  EXPECT_EQ(SmallCodes(host), (std::vector<uint32_t>{7, 6}));
  // The side is the smallest of 24 and the two available lengths: {20, 100} gives 20, {100, 12}
  // gives 12, and {100, 100} stays at 24.
  struct Size {
    Vec2 avail;
    float side;
  } sizes[] = {{{100, 100}, 24}, {{20, 100}, 20}, {{100, 12}, 12}, {{24, 24}, 24}};
  for (const Size& s : sizes) {
    const Vec2 got = FrGetPreferredSize(box, s.avail);
    EXPECT_EQ((std::array<float, 2>{got.x, got.y}), (std::array<float, 2>{s.side, s.side})) << s.avail.x;
  }
  FrDestroy(box);
}

TEST_F(UiCtlSmallControlTest, GroupHeaderBuildsToggleAndCaption) {
  EXPECT_EQ(UiCtlGroupHeader, &UiCtlGroupHeaderProc);
  for (const uint32_t style : {0u, UI_CTL_GROUP_FIXED, UI_CTL_GROUP_NO_MOUSE}) {
    SCOPED_TRACE(style);
    // The caption text travels as the creation parameter. Message 71 reads it back below.
    const FrId group = FrCreate(host, style, 0, UiCtlGroupHeaderProc, uintptr_t(TextFromId(27)), u"Group");
    FrSetRect(group, {100, 100}, {300, 24});
    Frame();
    const FrId toggle = FrGetChild(group, 0), caption = FrGetChild(group, 1);
    ASSERT_NE(toggle, 0u);
    ASSERT_NE(caption, 0u);
    EXPECT_TRUE(UiKitFrameHasName(toggle, "CheckOpen"));
    EXPECT_TRUE(UiKitFrameHasName(caption, "TxtName"));
    EXPECT_TRUE(FrHasHandler(toggle, UiCtlBtnExpandProc));
    EXPECT_TRUE(FrHasHandler(caption, CtlTextBtnProc));
    // The mask holds two style bits. Comparing with the mask itself demands both, where a plain
    // truth test would accept either.
    EXPECT_EQ(FrTestStyle(caption, 0xA0000), 0xA0000u);
    uint32_t normal = 0, hover = 0;
    FrSendMsg(caption, 71, uintptr_t(&normal), 0);
    FrSendMsg(caption, 72, uintptr_t(&hover), 0);
    EXPECT_EQ(normal, 0xFFFFEAB8u);
    EXPECT_EQ(hover, 0xFFFFF5DFu);
    const bool fixed = style & UI_CTL_GROUP_FIXED;
    // Fixed both hides the toggle and disables the caption. The no-mouse style leaves the toggle
    // visible and the caption enabled, so its effect has to be shown by a click.
    EXPECT_EQ(FrIsVisible(toggle) != 0, !fixed);
    EXPECT_EQ(FrIsEnabled(caption) != 0, !fixed);
    Array<wchar> text;
    FrSendMsg(group, 71, 0, uintptr_t(&text));
    EXPECT_EQ(Str(text), u"Text 27");
    if (style == UI_CTL_GROUP_NO_MOUSE) {
      // The caption is deaf: a click on it leaves the section closed.
      SmallPlaceHeader(group);
      Frame();
      MouseClick(caption);
      Frame();
      EXPECT_EQ(SmallGroupOpen(group), 0u);
    }
    FrDestroy(group);
  }
}

TEST_F(UiCtlSmallControlTest, GroupHeaderCaptionWorksTheToggle) {
  const FrId group = FrCreate(host, 0, 0, UiCtlGroupHeaderProc, uintptr_t(TextFromId(27)), u"Group");
  FrSetRect(group, {100, 100}, {300, 24});
  SmallPlaceHeader(group);
  Frame();
  const FrId caption = FrGetChild(group, 1);
  // Drops whatever was reported during creation, so that the notifications counted at the end
  // start with the first click.
  UiKitNotes().clear();
  // Two clicks on the caption open and close the section through the toggle.
  MouseClick(caption);
  Frame();
  MouseClick(caption);
  Frame();
  EXPECT_EQ(SmallGroupOpen(group), 0u);
  // Set without a notification.
  FrSendMsg(group, 72, 1, 0);
  EXPECT_EQ(SmallGroupOpen(group), 1u);
  // A new caption: its arrival is reported with the text's key.
  FrSendMsg(group, 73, uintptr_t(TextFromId(28)), 0);
  // The new caption is reported through a later notification, so a few frames run before the notes
  // are read.
  for (int i = 0; i < 3; ++i) Frame();
  const auto heard = SmallHeard(host);
  // Two clicks and one new caption make three. Opening by message 72 in between must add nothing,
  // and a fourth entry here would show that it did.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], (std::pair<uint32_t, uintptr_t>{6, 1}));
  EXPECT_EQ(heard[1], (std::pair<uint32_t, uintptr_t>{6, 0}));
  EXPECT_EQ(heard[2].first, 7u);
  Array<wchar> text;
  FrSendMsg(group, 71, 0, uintptr_t(&text));
  EXPECT_EQ(Str(text), u"Text 28");
  FrDestroy(group);
}

TEST_F(UiCtlSmallControlTest, ShyTextFadesWithTheWatchedSibling) {
  const FrId parent = Create(host, 0);
  FrSetRect(parent, {0, 0}, {1200, 900});
  // The last argument is the child number: 0 for the other sibling and 1 for the watched one.
  // Message 78 names the sibling to watch by that number.
  const FrId other = Create(parent, 1, 0, 0, 0), watched = Create(parent, 1, 0, 0, 1);
  const FrId inner = Create(watched, 1), outside = Create(host, 1);
  const FrId shy = FrCreate(parent, 0, 2, UiCtlTextShyProc, uintptr_t(TextFromId(27)), u"Shy");
  FrSetRect(shy, {0, 0}, {100, 20});
  FrSendMsg(shy, 78, 1, 0);
  // Eight frames of 100 ms make 0.8 s, longer than the 0.6 s fade down, so the opacity has come to
  // rest before it is read.
  for (int i = 0; i < 8; ++i) Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(shy), 0.2f) << "dim while the pointer is elsewhere";
  // The rows form a chain, each starting from the opacity the one before it left. No target means
  // that the move must not start a fade. Moving between the watched frame and a child inside it
  // counts as staying.
  struct Row {
    const char* name;
    FrId now, before;
    std::optional<float> target;
    float seconds;
  } rows[] = {
      {"outside to watched", watched, outside, 1.0f, 0.2f},
      {"watched to inside it", inner, watched, std::nullopt, 0},
      {"inside it to outside", outside, inner, 0.2f, 0.6f},
      {"none to outside", outside, 0, std::nullopt, 0},
      {"sibling to the other", other, 0, std::nullopt, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const float before = FrGetOpacity(shy);
    // The hover record is two ids, the frame now under the pointer first and the one it left
    // second, with 0 for none.
    const uint32_t moved[2] = {r.now, r.before};
    FrSendToTop(FrStackFromId(shy), FR_BCAST_HOVER, uintptr_t(moved), 0);
    if (!r.target) {
      // With no fade started, the target is simply the opacity the text already has.
      EXPECT_FLOAT_EQ(UiKitOpacityTarget(shy), before);
      continue;
    }
    EXPECT_FLOAT_EQ(UiKitOpacityTarget(shy), *r.target);
    // Under way a tenth of a second before the end, there after it.
    for (float t = 0; t < r.seconds - 0.15f; t += 0.1f) Frame(100);
    // One frame has run for the 0.2 s fade and five for the 0.6 s one, so each is 0.1 s short of
    // its end. The three frames that follow carry it past.
    EXPECT_NE(FrGetOpacity(shy), *r.target);
    for (int i = 0; i < 3; ++i) Frame(100);
    EXPECT_FLOAT_EQ(FrGetOpacity(shy), *r.target);
  }
  // The pointer moved by the mouse reaches it through the framework's record.
  FrSetTransparent(watched, 0);
  FrSetRect(watched, {500, 500}, {100, 100});
  Frame();
  SmallPointAt(watched, {50, 50});
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(shy), 1.0f);
  for (int i = 0; i < 3; ++i) Frame(100);
  // A new watch follows where the pointer is now.
  FrSendMsg(shy, 78, 0, 0);
  // The pointer still rests on child 1, so watching child 0 dims the text at once, without any
  // mouse movement. Going back to child 1 brightens it the same way.
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(shy), 0.2f);
  FrSendMsg(shy, 78, 1, 0);
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(shy), 1.0f);
  FrDestroy(parent);
  // This frame hangs from the host, not from the parent destroyed above, so it is destroyed
  // separately.
  FrDestroy(outside);
}

TEST_F(UiCtlSmallControlTest, AutoCompleteEditWearsTheEditLookAndFlipsItsPopup) {
  EXPECT_EQ(UiEditAutoCompleteProc, &UiCtlEditAutoProc);
  const FrId edit = FrCreate(host, 0, 0, UiCtlEditAutoProc, 0, u"Chat");
  EXPECT_TRUE(FrHasHandler(edit, UiCtlEditBoxProc));
  EXPECT_TRUE(FrHasHandler(edit, CtlEditAutoProc));
  CtlEditAutoLook look = {};
  FrSendMsg(edit, CTL_EDITAUTO_MSG_LOOK, uintptr_t(&look), 0);
  EXPECT_EQ(look.rowProc, &UiCtlSelectItemProc);
  EXPECT_EQ(look.popupProc, &UiCtlEditAutoPopupProc);
  EXPECT_EQ((std::array<float, 5>{look.x, look.widthAdjust, look.spaceAbove, look.spaceBelow, look.maxHeight}),
            (std::array<float, 5>{1, -1, 0, 0, 100}));
  FrDestroy(edit);

  const FrId parent = Create(host, 0);
  FrSetRect(parent, {100, 100}, {400, 400});
  // The texture's v against y: the art runs one way standing, the other way low.
  auto slope = [](HGrModel model) {
    const std::vector<FrKitVertex> vs = ModelVertices(model);
    const auto lo = std::min_element(vs.begin(), vs.end(), [](auto& a, auto& b) { return a.y < b.y; });
    const auto hi = std::max_element(vs.begin(), vs.end(), [](auto& a, auto& b) { return a.y < b.y; });
    // The v at the highest point minus the v at the lowest. Its sign tells which way up the art is
    // drawn.
    return hi->v - lo->v;
  };
  // The parent is 400 high with y running upwards, so its centre is at 200. A popup at 300 lies
  // above it and one at 20 below, and the smaller margin of 2 changes from the top side to the
  // bottom.
  struct Row {
    const char* name;
    float y;
    std::array<float, 4> margins;
  } rows[] = {{"above the centre", 300, {4, 4, 4, 2}}, {"below the centre", 20, {4, 2, 4, 4}}};
  float slopes[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].name);
    const FrId popup = FrCreate(parent, 0, 0, UiCtlEditAutoPopupProc, 0, u"Popup");
    FrSetRect(popup, {20, rows[i].y}, {200, 80});
    Frame();
    EXPECT_TRUE(FrHasHandler(popup, CtlViewProc));
    EXPECT_EQ(MarginsOf(popup), rows[i].margins);
    const std::vector<HGrModel> face = LayerModels(popup, 0);
    ASSERT_FALSE(face.empty());
    EXPECT_TRUE(ShowsArt(face[0], UI_ART_EDIT_AUTO_POPUP));
    // The face covers the whole frame, margins included, seen from the client origin. The high
    // popup gives {-4, -4, 196, 76} and the low one {-4, -2, 196, 78}.
    EXPECT_EQ(SmallBox(face[0]), (std::array<float, 4>{-4, -rows[i].margins[1], 196, 80 - rows[i].margins[1]}));
    slopes[i] = slope(face[0]);
    FrDestroy(popup);
  }
  // Needed before the next comparison: two slopes of zero would also count as opposite.
  EXPECT_NE(slopes[0], 0);
  EXPECT_EQ(slopes[1], -slopes[0]) << "drawn upside down when low";
  FrDestroy(parent);
}

TEST_F(UiCtlSmallControlTest, SpinnerStepsByItsArrowsAndRepeatsWhileHeld) {
  EXPECT_EQ(UiSpinnerProc, &UiCtlSpinnerProc);
  const FrId spin = FrCreate(host, 0, 0, UiCtlSpinnerProc, 0, u"Spin");
  FrSetRect(spin, {100, 100}, {16, 32});
  // The frame was created with style 0, so the control has set this bit on itself.
  EXPECT_TRUE(FrTestStyle(spin, CTL_SCROLL_ARROWS_ONLY));
  EXPECT_TRUE(FrHasHandler(spin, UiCtlScrollProc));
  CtlScrollRange range = {0, 1};
  FrSendMsg(spin, CTL_SCROLL_MSG_SET_RANGE, uintptr_t(&range), 0);
  Frame();
  EXPECT_EQ(LayerModels(spin, 4).size(), 2u) << "two arrows, no track";
  EXPECT_TRUE(LayerModels(spin, 5).empty()) << "no thumb";
  // The client is 32 high and y runs upwards, so 24 falls in the upper arrow and 8 in the lower
  // one.
  struct Row {
    const char* name;
    float y;  // client point pressed
    uint32_t code;
  } rows[] = {{"upper arrow", 24, 7}, {"lower arrow", 8, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    UiKitNotes().clear();
    const Vec2 at = FrMapPoint(spin, {8, r.y}, 0);
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
    // Read before any frame has run, so the one code comes from the press itself and not from the
    // repeat.
    EXPECT_EQ(SmallCodes(host), (std::vector<uint32_t>{r.code})) << "once on the press";
    for (int i = 0; i < 20; ++i) Frame(100);
    const std::vector<uint32_t> held = SmallCodes(host);
    EXPECT_GT(held.size(), 2u) << "repeating while held";
    // Each code heard must belong to the pressed arrow. A single one from the other would make the
    // count smaller than the size.
    EXPECT_EQ(std::count(held.begin(), held.end(), r.code), std::ptrdiff_t(held.size()));
    MouseAt(EVT_MOUSE_UP, at.x, at.y, 0);
    Frame(100);
    // Counted one frame after the release. Half a second more must then leave the number
    // unchanged.
    const size_t released = SmallCodes(host).size();
    for (int i = 0; i < 5; ++i) Frame(100);
    EXPECT_EQ(SmallCodes(host).size(), released) << "stops when released";
  }
  FrDestroy(spin);
}

}  // namespace

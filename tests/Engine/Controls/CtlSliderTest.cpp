// The slider through the frame test kit: values of fractions, the thumb at
// whole values, dragging, walking toward a press on the track on the
// slider's timer, keys, an empty range, skins and the default look.
#include "Engine/Graphics/GrModelInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"
#include "support/controls/CtlNotes.h"

#include <cstdlib>
#include <vector>

namespace {

using Note = CtlNote;

class CtlSliderTest : public CtlNotesKit {
 protected:
  // A slider at (10, 10) of the parent, 200 x 16 unless given; drawn once.
  FrId Slider(CtlSliderRange range, uint32_t style = 0, float w = 200, float h = 16) {
    m_range = range;
    FrId f = Spied(CtlSliderProc, parent, style | CTL_STYLE_TAB_STOP, reinterpret_cast<uintptr_t>(&m_range),
                   {10, 10, w, h});
    Frame();
    notes.clear();
    return f;
  }
  static int32_t Value(FrId f) {
    int32_t v = 12345;
    CtlSendMsg(f, 72, reinterpret_cast<uintptr_t>(&v));
    return v;
  }
  // The thumb model's offset along the track.
  static Vec2 ThumbOffset(FrId f) {
    const std::vector<HGrModel> models = LayerModels(f, 5);
    EXPECT_EQ(models.size(), 1u);
    if (models.size() != 1) return {-1, -1};
    const GrMatrix* m = GrModelGetTransform(GrModelFromHandle(models[0]), 0);
    return {m->m[0][3], m->m[1][3]};
  }
  // The grey of a layer's one model, its channels equal and opaque (the
  // texture's block compression may move a channel by a step or two).
  static int Grey(FrId f, uint32_t layer) {
    const std::vector<HGrModel> models = LayerModels(f, layer);
    if (models.size() != 1) return -1;
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
    if (texels.empty() || texels[0] >> 24 != 0xFF) return -1;
    const int r = int(texels[0] >> 16 & 0xFF), g = int(texels[0] >> 8 & 0xFF), b = int(texels[0] & 0xFF);
    if (std::abs(r - g) > 2 || std::abs(g - b) > 2) return -1;
    return std::abs(g - 0x80) <= 2 ? 0x80 : std::abs(g - 0xC8) <= 2 ? 0xC8 : g;
  }
  // Mouse events at a point of the slider's client area (the slider sits at (10, 10)).
  void Mouse(uint32_t type, float x, float y, uint32_t held) {
    MouseEvent(type, {type == EVT_MOUSE_MOVE ? 5u : 0u, 0, (x + 10) / 1200, (y + 10) / 900, held, 0});
  }
  void Press(float x, float y = 8) {
    Mouse(EVT_MOUSE_MOVE, x, y, 0);
    Mouse(EVT_MOUSE_DOWN, x, y, FrMaskLeft);
  }
  void Drag(float x, float y = 8) { Mouse(EVT_MOUSE_MOVE, x, y, FrMaskLeft); }
  void Release(float x, float y = 8) { Mouse(EVT_MOUSE_UP, x, y, 0); }
  void Key(uint32_t code) {
    Event(EVT_KEY_DOWN, {code, 0, 0});
    Event(EVT_KEY_UP, {code, 0, 0});
  }

  CtlSliderRange m_range = {};
};

// Default metrics: track 4, thumb 8 wide and 16 high; a 200-wide slider has
// 192 units of travel, so the thumb's centre sits at 4 + fraction x 192.
constexpr float kTravel = 192;
float At(float fraction) { return 4 + fraction * kTravel; }

TEST_F(CtlSliderTest, ValueOfAFractionRoundsTheOffsetTiesToEven) {
  struct Case {
    int32_t minimum, maximum;
    float fraction;
    int32_t value;
  };
  const Case cases[] = {
      {0, 10, 0.34f, 3},   {-5, 5, 0.25f, -3},  {-5, 5, 0.75f, 3},   {0, 4, 0.625f, 2},
      {0, 4, 0.875f, 4},   {0, 10, 0, 0},       {0, 10, 1, 10},      {5, 5, 0.7f, 5},
      {INT32_MIN, INT32_MAX, 0, INT32_MIN},     {INT32_MIN, INT32_MAX, 1, INT32_MAX},
      {-10, -2, 0.5f, -6},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CtlSliderValue(k.minimum, k.maximum, k.fraction), k.value)
        << "{" << k.minimum << ", " << k.maximum << "} at " << k.fraction;
  EXPECT_FLOAT_EQ(CtlSliderFraction(0, 10, 3), 0.3f);
  EXPECT_FLOAT_EQ(CtlSliderFraction(-5, 5, -5), 0);
  EXPECT_FLOAT_EQ(CtlSliderFraction(INT32_MIN, INT32_MAX, INT32_MAX), 1);
  EXPECT_EQ(CtlSliderFraction(5, 5, 5), 0);
}

TEST_F(CtlSliderTest, DragShowsWholeValuesAndReleaseSnapsToTheShownValue) {
  FrId f = Slider({0, 10});
  Press(At(0));
  Drag(At(0.34f));
  EXPECT_EQ(Value(f), 3);
  Frame();
  EXPECT_NEAR(ThumbOffset(f).x, 0.3f * kTravel, 1e-3) << "the thumb stands at 3/10 of the travel";
  EXPECT_EQ(ThumbOffset(f).y, 0);
  Release(At(0.34f));
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {7, 3}, {8, 3}}));

  // Snapped to 0.3: a press left of where 0.34 would put the thumb hits it,
  // starting a drag that moves nothing.
  notes.clear();
  Press(At(0.3f) - 3);
  Release(At(0.3f) - 3);
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {8, 3}}));
  EXPECT_EQ(Value(f), 3);
}

TEST_F(CtlSliderTest, PressAndReleaseOnTheThumbReportsTheUnchangedValue) {
  FrId f = Slider({-5, 5});
  CtlSendMsg71(f, uintptr_t(intptr_t(-2)));
  Frame();
  EXPECT_NEAR(ThumbOffset(f).x, 0.3f * kTravel, 1e-3);
  Press(At(0.3f) + 2);
  Release(At(0.3f) + 2);
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {8, -2}}));
  EXPECT_XQ_ASSERT(CtlSendMsg71(f, 6), "outside the range");
  EXPECT_XQ_ASSERT(CtlSendMsg71(f, uintptr_t(intptr_t(-6))), "outside the range");
  EXPECT_XQ_ASSERT(CtlSendMsg(f, 72, 0), "null");
}

TEST_F(CtlSliderTest, ThumbIsHitWhereItIsDrawnAndANoTravelTrackStaysPut) {
  // 40 high: the 16-high thumb is drawn centred, from 12 to 28.
  FrId tall = Slider({0, 10}, 0, 200, 40);
  Press(At(0), 24);
  Drag(At(0.5f), 24);
  Release(At(0.5f), 24);
  EXPECT_EQ(Value(tall), 5) << "the press grabbed the thumb";
  FrDestroy(tall);

  // As wide as the thumb: no travel, no position but 0.
  notes.clear();
  FrId narrow = Slider({0, 10}, 0, 8, 16);
  Press(6);
  Drag(7);
  Release(7);
  EXPECT_EQ(Value(narrow), 0);
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {8, 0}}));
}

TEST_F(CtlSliderTest, TrackPressWalksTowardThePointThatFollowsTheMouse) {
  FrId f = Slider({0, 10});
  Press(At(0.5f));
  std::vector<int32_t> values = {Value(f)};  // the first step at once
  for (int i = 0; i < 8; ++i) {
    Frame(50);
    values.push_back(Value(f));
  }
  // 0.25 s before the second step, then one every 0.1 s (two frames of 50 ms).
  EXPECT_EQ(values, (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 2, 3, 3}));
  Drag(At(0.7f));  // held: the target moves
  for (int i = 0; i < 20; ++i) Frame(50);
  EXPECT_EQ(Value(f), 7) << "walked to the new target and stopped there";
  Release(At(0.7f));
  std::vector<Note> expected = {{6, 0}};
  for (int32_t v = 1; v <= 7; ++v) expected.push_back({7, v});
  expected.push_back({8, 7});
  EXPECT_EQ(notes, expected);
}

TEST_F(CtlSliderTest, ReleaseStopsTheWalk) {
  FrId f = Slider({0, 10});
  Press(At(0.9f));
  Release(At(0.9f));
  for (int i = 0; i < 20; ++i) Frame(50);
  EXPECT_EQ(Value(f), 1);
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {7, 1}, {8, 1}}));
}

TEST_F(CtlSliderTest, ArrowKeysStepOneUnitAndEveryKeyPassesOn) {
  FrId f = Slider({0, 4});
  FrSetHandler(f, 0, Proc(3), 0);  // a recorder in place of the base's base
  FrSetFocus(f);
  ClearLog();
  for (uint32_t code : {OS_KEY_RIGHT, OS_KEY_DOWN, OS_KEY_A, OS_KEY_LEFT, OS_KEY_UP, OS_KEY_UP, OS_KEY_UP})
    Key(code);
  EXPECT_EQ(notes, (std::vector<Note>{{7, 1}, {7, 2}, {7, 1}, {7, 0}}));
  EXPECT_EQ(Value(f), 0);
  uint32_t passed = 0;
  for (const FrKitCall& c : calls) passed += c.proc == 3 && c.msg == FR_MSG_KEY_DOWN;
  EXPECT_EQ(passed, 7u);
}

TEST_F(CtlSliderTest, EqualMinimumAndMaximumNeverMoves) {
  FrId f = Slider({5, 5});
  EXPECT_EQ(Value(f), 5);
  FrSetFocus(f);
  Key(OS_KEY_RIGHT);
  Press(At(0.8f));
  for (int i = 0; i < 10; ++i) Frame(50);
  Drag(At(1));
  Release(At(1));
  EXPECT_EQ(Value(f), 5);
  EXPECT_EQ(ThumbOffset(f).x, 0);
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0}, {8, 5}}));
  const Vec2 size = FrGetPreferredSize(f, {0, 0});
  EXPECT_EQ(size.x, 16);
  EXPECT_EQ(size.y, 16);
}

TEST_F(CtlSliderTest, DefaultLookSkinnedMetricsAndVertical) {
  FrId f = Slider({0, 10});
  EXPECT_EQ(Grey(f, 5), 0x80) << "thumb";
  EXPECT_EQ(Grey(f, 4), 0xC8) << "track";
  const FrRect track = LayerBox(f, 4);
  EXPECT_EQ(std::vector<float>({track.x0, track.y0, track.x1, track.y1}), std::vector<float>({0, 6, 200, 10}));
  FrEnable(f, 0);
  FrInvalidate(f);
  Frame();
  EXPECT_EQ(Grey(f, 5), 0xC8) << "disabled thumb";

  // A skin above the slider answers the metrics: a 12 x 20 thumb.
  Script(kSpy, 73, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<CtlSliderMetrics*>(p1) = {6, 20, 12};
    return 0u;
  });
  FrInvalidate(f);
  Frame();
  const FrRect thumb = LayerBox(f, 5);
  EXPECT_EQ(thumb.x1 - thumb.x0, 12);
  EXPECT_EQ(thumb.y1 - thumb.y0, 20);
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).y, 20);

  FrId v = Slider({0, 10}, CTL_SLIDER_STYLE_VERTICAL, 16, 200);
  CtlSendMsg71(v, 4);
  Frame();
  EXPECT_EQ(ThumbOffset(v).x, 0);
  EXPECT_NEAR(ThumbOffset(v).y, 0.4f * 180, 1e-3) << "200 high less the skin's 20-high thumb";
  const Vec2 size = FrGetPreferredSize(v, {0, 0});
  EXPECT_EQ(size.x, 12) << "the skin's thumb width";
  EXPECT_EQ(size.y, 60);
}

TEST_F(CtlSliderTest, PreferredSizeFromTheRange) {
  FrId f = Slider({0, 10});
  const Vec2 size = FrGetPreferredSize(f, {0, 0});
  EXPECT_EQ(size.x, 80);  // thickness 16 x 10 units x 0.5
  EXPECT_EQ(size.y, 16);
  CtlSliderRange wider = {-20, 20};
  CtlSendMsg(f, 70, reinterpret_cast<uintptr_t>(&wider));
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 320);
}

}  // namespace

// Content layers: the paint queue and its records, snapping, opacity and its
// propagation, fades, the caret blink, the modal dimmer, the cyclic
// invalidation bound and the solid background procedure.
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Scripts frame procedures to add models during their paint, runs content updates of chosen
// lengths and inspects the layers that result. Frames come from Placed, and frames with the same
// procedure number share one script. Update lays the tree out and then runs a content update, so
// invalidations, fades and blinks take effect there, while some opacity and focus changes act at
// once. The paint order gathers in `paints`, and models are compared by the object behind the
// handle. kAll is the mask a frame is given when it is painted whole.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Holds the handles the tests own: the white material and the model references collected by Keep.
// Both are closed in TearDown.
class FrContentTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(800, 600);
    FrRectSetScreenMetrics(800, 600, 1);  // one unit per pixel, so the figures read plainly
    FrLayoutPass();
    white = GrBuildSolidMaterial(0xFFFFFFFF, 0, 0);
    // Forgets the messages of the set-up, so a test's log starts with its own frames.
    ClearLog();
  }
  // The handles are closed before the kit shuts down, while the handle system still works.
  void TearDown() override {
    for (HGrModel m : kept) HandleClose(m);
    HandleClose(white);
    FrKit::TearDown();
  }

  // A frame under `parent` at `r` (parent client coordinates), laid out.
  FrId Placed(FrId parent, FrRect r, uint32_t proc = 0, uint32_t style = 0) {
    FrId f = Create(parent, proc, 0, style);
    // FrSetRect wants a position and a size, not two corners: {100, 0, 200, 100} becomes position
    // (100, 0) and size 100 by 100.
    FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    FrLayoutPass();
    return f;
  }
  // One content update as the draw runs it.
  static void Update(float dt = 0.016f) {
    // The layout goes first, since painting uses the rectangles it settles. Call this only outside
    // paints.
    FrLayoutPass();
    FrContentUpdate(dt);
  }
  // Works only while the frame is being painted and the layer is in the paint's mask; otherwise
  // the content code asserts. With `out`, the caller gets a handle it must close.
  void AddWhite(FrId frame, uint32_t layer, HGrModel* out = nullptr) {
    const FrRect r = {0, 0, 10, 10};
    FrAddSolidRect(frame, &r, white, {1, 1}, {0, 0}, layer, out);
  }
  // Procedure `proc` answers message 8 with a white rectangle in each painted
  // layer of `layers`, and every paint record is kept.
  void PaintsLayers(uint32_t proc, uint32_t layers) {
    Script(proc, FR_MSG_PAINT_LAYERS, [this, layers](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Records the mask as delivered, before it is narrowed to `layers`, so a whole repaint shows
      // as kAll whatever the procedure draws.
      paints.push_back({msg->frameId, rec->mask});
      for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer)
        if (rec->mask & layers & (1u << layer)) AddWhite(msg->frameId, layer);
      return 0u;
    });
  }
  // A reference of the test's own on the layer's first model.
  HGrModel Keep(FrId frame, uint32_t layer) {
    // The extra reference keeps the model alive after its layer is rebuilt. Its address can't be
    // reused meanwhile, so comparing pointers really tells an old model from a new one.
    std::vector<HGrModel> models = LayerModels(frame, layer);
    if (models.empty()) return nullptr;
    kept.push_back(HandleDuplicate(models[0]));
    return kept.back();
  }
  static uint32_t FirstAlpha(FrId frame, uint32_t layer) {
    std::vector<HGrModel> models = LayerModels(frame, layer);
    // 999 can't be an alpha of 0 to 255, so a missing model fails the comparison instead of
    // passing for a transparent one.
    return models.empty() ? 999 : ModelAlpha(models[0]);
  }
  // Takes the whole log, so lines without the text are lost and the next call sees only newer
  // ones.
  std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : TakeLog())
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }

  struct Paint {
    FrId frame;
    uint32_t mask;
    // Lets the vectors of paints be compared whole, order included.
    bool operator==(const Paint&) const = default;
  };
  // In the order of painting. Tests clear it to start a new round.
  std::vector<Paint> paints;
  std::vector<HGrModel> kept;
  HGrMaterial white = nullptr;
};

// ---- Paint queue -------------------------------------------------------------------

TEST_F(FrContentTest, ReinvalidatingAQueuedFrameMovesItToTheTailOncePaintedWithTheMasksOred) {
  PaintsLayers(0, 0x3FF);
  FrId a = Placed(0, {0, 0, 100, 100}), b = Placed(0, {100, 0, 200, 100});
  Frame();  // the draw runs the content update: new frames are painted whole
  EXPECT_EQ(paints, (std::vector<Paint>{{a, kAll}, {b, kAll}}));
  paints.clear();
  ClearLog();
  // Queue and masks: a with 0x2, b with 0x4, then a again with 0x8. That moves a behind b and
  // makes its mask 0x2 | 0x8 = 0xA.
  FrInvalidateLayers(a, 0x2);
  FrInvalidateLayers(b, 0x4);
  FrInvalidateLayers(a, 0x8);
  Update();
  EXPECT_EQ(paints, (std::vector<Paint>{{b, 0x4}, {a, 0xA}}));
  EXPECT_EQ(CallsOf({FR_MSG_DRAW_BACKGROUND}).size(), 0u);  // layer 0 was valid
  Update();
  EXPECT_EQ(paints.size(), 2u);  // nothing invalid, nothing painted
}

// Mask 0x6 is layers 1 and 2. Layer 2 alone is invalidated, so it must get a new model while layer
// 1 keeps the very same one.
TEST_F(FrContentTest, OnlyInvalidLayersAreRebuilt) {
  PaintsLayers(0, 0x6);
  FrId a = Placed(0, {0, 0, 100, 100});
  Update();
  HGrModel one = Keep(a, 1), two = Keep(a, 2);
  ASSERT_TRUE(one && two);
  FrInvalidateLayers(a, 0x4);
  Update();
  ASSERT_EQ(LayerModels(a, 1).size(), 1u);
  // The test's handle is a duplicate, so the models behind the handles are compared, not the
  // handles.
  EXPECT_EQ(GrModelFromHandle(LayerModels(a, 1)[0]), GrModelFromHandle(one));
  ASSERT_EQ(LayerModels(a, 2).size(), 1u);
  EXPECT_NE(GrModelFromHandle(LayerModels(a, 2)[0]), GrModelFromHandle(two));
  EXPECT_TRUE(LayerModels(a, 3).empty());
  EXPECT_TRUE(LayerModels(a, 9).empty());
}

TEST_F(FrContentTest, HiddenFrameKeepsItsMaskAndIsRepaintedWholeWhenShown) {
  PaintsLayers(0, 0x2);
  FrId a = Placed(0, {0, 0, 200, 200});
  FrId c = Placed(a, {0, 0, 50, 50});
  Update();
  paints.clear();
  FrShow(a, 0);
  Update();
  EXPECT_TRUE(paints.empty());
  EXPECT_TRUE(LayerModels(a, 1).empty());
  EXPECT_TRUE(LayerModels(c, 1).empty());  // the subtree loses its models too
  // Invalidating a hidden frame paints nothing now. Once shown it gets kAll, not just this 0x2.
  FrInvalidateLayers(a, 0x2);
  Update();
  EXPECT_TRUE(paints.empty());
  FrShow(a, 1);
  Update();
  EXPECT_EQ(paints, (std::vector<Paint>{{c, kAll}, {a, kAll}}));  // children first
  EXPECT_EQ(LayerModels(a, 1).size(), 1u);
  EXPECT_EQ(LayerModels(c, 1).size(), 1u);
}

// Shown again from a child's handler while a walk over the children is
// suspended: the repaint reaches every descendant, children first in creation
// order, and passes over the walk's place among the children.
TEST_F(FrContentTest, ShownFramesSubtreeIsRepaintedInOrderAlsoFromInsideAWalkOverItsChildren) {
  PaintsLayers(0, 0x2);
  PaintsLayers(1, 0x2);
  FrId p = Placed(0, {0, 0, 400, 400});
  FrId a = Placed(p, {0, 0, 100, 100}, 1);
  FrId a1 = Placed(a, {0, 0, 50, 50});
  FrId b = Placed(p, {100, 0, 200, 100});
  FrId b1 = Placed(b, {0, 0, 50, 50});
  FrId c = Placed(p, {200, 0, 300, 100});
  Update();
  FrShow(p, 0);
  Update();
  paints.clear();
  // Makes a receive the opacity message when its parent's opacity changes. Without it the handler
  // below would not run.
  FrSetOwnOpacity(a, 1);
  Script(1, FR_MSG_APPLY_OPACITY, [p](const FrMsgRec*, uintptr_t, uintptr_t) {
    FrShow(p, 1);
    return 0u;
  });
  // Passes the new opacity down p's children. At a the handler shows p again, so the repaint is
  // queued in the middle of that pass.
  FrSetOpacity(p, 0.5f);
  Update();
  EXPECT_EQ(paints, (std::vector<Paint>{{a1, kAll}, {a, kAll}, {b1, kAll}, {b, kAll}, {c, kAll}, {p, kAll}}));
  for (FrId f : {p, a, a1, b, b1, c}) EXPECT_EQ(LayerModels(f, 1).size(), 1u) << f;
}

TEST_F(FrContentTest, AFrameDestroyedByItsHandlerEndsItsPaint) {
  // Destroys the frame in the background message and then in the paint message, to cover both
  // points where a paint can be cut short.
  for (uint32_t msg : {FR_MSG_DRAW_BACKGROUND, FR_MSG_PAINT_LAYERS}) {
    SCOPED_TRACE(testing::Message() << "destroyed in message " << msg);
    ClearLog();
    PaintsLayers(0, 0x2);
    Script(1, msg, Destroy());
    FrId doomed = Placed(0, {0, 0, 100, 100}, 1);
    FrId after = Placed(0, {100, 0, 200, 100});
    Update();
    EXPECT_FALSE(FrExists(doomed));
    std::vector<uint32_t> got = Messages(doomed);
    // A frame gone in the background message never gets the paint message; one destroyed in the
    // paint message has received it once.
    EXPECT_EQ(std::count(got.begin(), got.end(), FR_MSG_PAINT_LAYERS), msg == FR_MSG_PAINT_LAYERS ? 1 : 0);
    EXPECT_EQ(LayerModels(after, 1).size(), 1u);  // the update went on
    // The paint is over: nothing may be added any more.
    EXPECT_XQ_ASSERT(AddWhite(after, 1), "not being painted");
    // Takes the destroying script out, since the next round uses procedure 1 again with another
    // message.
    Unscript(1, msg);
    FrDestroy(after);
  }
}

// A move must change only the cameras of the existing models, while a new size needs a whole
// repaint.
TEST_F(FrContentTest, MovingAFrameReattachesItsCamerasAndResizingRepaintsIt) {
  PaintsLayers(0, 0x12);  // layer 1 in the frame's area, layer 4 in its clip rectangle
  FrId f = Placed(0, {0, 0, 100, 100});
  Update();
  auto viewX = [&](uint32_t layer) {
    const CIGrCamera* camera = GrModelFromHandle(LayerModels(f, layer)[0])->camera;
    // The horizontal shift of the view matrix, or a far-off number when the model has no camera,
    // so that the comparisons below fail.
    return camera ? camera->view.m[0][3] : -1e9f;
  };
  const float before1 = viewX(1), before4 = viewX(4);
  paints.clear();
  FrSetPos(f, {50, 0});
  Update();
  EXPECT_TRUE(paints.empty());
  // The frame moved 50 to the right and the view shifts by the same amount, in both layers and
  // without a paint.
  EXPECT_FLOAT_EQ(viewX(1) - before1, 50);  // the same models drawn at the new place
  EXPECT_FLOAT_EQ(viewX(4) - before4, 50);
  FrSetSize(f, {120, 100});
  Update();
  EXPECT_EQ(paints, (std::vector<Paint>{{f, kAll}}));
}

// ---- Records ---------------------------------------------------------------------------

TEST_F(FrContentTest, BackgroundAndPaintRecordsOfAFrameWithMargins) {
  // The order is left, top, right, bottom. For the 100 by 60 frame that leaves a client area of
  // 100 - 2 - 4 = 94 by 60 - 3 - 5 = 52.
  Script(0, FR_MSG_MARGINS, Margins(2, 3, 4, 5));
  FrBackgroundRec background = {};
  FrPaintRec paint = {};
  Script(0, FR_MSG_DRAW_BACKGROUND, [&background](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    background = *reinterpret_cast<const FrBackgroundRec*>(p1);
    return 0u;
  });
  Script(0, FR_MSG_PAINT_LAYERS, [&paint](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    paint = *reinterpret_cast<const FrPaintRec*>(p1);
    return 0u;
  });
  FrId f = Placed(0, {10, 20, 110, 80});
  // Leaves out the messages of creation and layout, so the background and paint messages can be
  // compared as a pair.
  ClearLog();
  Update();
  EXPECT_EQ(CallsOf({FR_MSG_DRAW_BACKGROUND, FR_MSG_PAINT_LAYERS}),
            (std::vector<std::pair<FrId, uint32_t>>{{f, FR_MSG_DRAW_BACKGROUND}, {f, FR_MSG_PAINT_LAYERS}}));
  // The client rectangle is (12, 23)-(106, 75): the outer one seen from its corner.
  EXPECT_EQ(background.word0, 0u);
  EXPECT_EQ(background.word1, 0u);
  EXPECT_EQ(background.layer, 0u);
  EXPECT_EQ(background.out, nullptr);
  // In client coordinates the outer corner is at (-2, -3), and the far one at 100 - 2 = 98 and 60
  // - 3 = 57.
  const float outer[4] = {-2, -3, 98, 57};
  const float gotBackground[4] = {background.rect.x0, background.rect.y0, background.rect.x1, background.rect.y1};
  const float gotOuter[4] = {paint.outer.x0, paint.outer.y0, paint.outer.x1, paint.outer.y1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(gotBackground[i], outer[i]) << i;
    EXPECT_FLOAT_EQ(gotOuter[i], outer[i]) << i;
  }
  EXPECT_EQ(paint.mask, kAll);
  EXPECT_FLOAT_EQ(paint.width, 94);
  EXPECT_FLOAT_EQ(paint.height, 52);
  EXPECT_FLOAT_EQ(paint.client.x0, 0);
  EXPECT_FLOAT_EQ(paint.client.y0, 0);
  EXPECT_FLOAT_EQ(paint.client.x1, 94);
  EXPECT_FLOAT_EQ(paint.client.y1, 52);
  EXPECT_EQ(paint.pressed, 0u);
  EXPECT_EQ(paint.hover, 0u);
}

TEST_F(FrContentTest, RectanglesSnapUpAndAnEmptyTexturedRectangleAddsNothing) {
  // Starts as a non-null marker, never used as a handle, so the null at the end must have been
  // written by the call.
  HGrModel empty = reinterpret_cast<HGrModel>(uintptr_t(1));
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    const FrRect r = {3.005f, 3.02f, 10.005f, 12.02f};
    FrAddSolidRect(msg->frameId, &r, white, {1, 1}, {0, 0}, 1, nullptr);
    // Has a height but no width, which is enough to count as empty.
    const FrRect none = {5, 5, 5, 9};
    const uint32_t size[2] = {64, 32}, offset[2] = {0, 0}, span[2] = {16, 16};
    FrAddTexturedRect(msg->frameId, &none, u"ui\\a.tga", size, offset, span, 7, 0, 2, &empty);
    return 0u;
  });
  FrId f = Placed(0, {0, 0, 100, 100});
  // The expected corners hold only at one unit per pixel.
  ASSERT_FLOAT_EQ(FrGetPixelUnit(), 1);
  Update();
  std::vector<HGrModel> models = LayerModels(f, 1);
  ASSERT_EQ(models.size(), 1u);
  std::vector<FrKitVertex> v = ModelVertices(models[0]);
  ASSERT_EQ(v.size(), 4u);
  // Within 0.01 above a whole unit goes down to it; any more goes up.
  EXPECT_EQ(v[0].x, 3);
  EXPECT_EQ(v[0].y, 4);
  EXPECT_EQ(v[3].x, 10);
  EXPECT_EQ(v[3].y, 13);
  EXPECT_EQ(empty, nullptr);
  EXPECT_TRUE(LayerModels(f, 2).empty());
}

// The paint calls are tried from inside a paint, so that the argument at fault is what stops them
// and not the check for being painted.
TEST_F(FrContentTest, CallerErrorsAreFatal) {
  FrId f = Placed(0, {0, 0, 100, 100});
  // `tall` consists of powers of two and is still refused, with the same message as the 48 in
  // `odd`: the height may not exceed the width.
  const uint32_t tall[2] = {32, 64}, odd[2] = {48, 16}, offset[2] = {0, 0}, span[2] = {8, 8};
  const FrRect r = {0, 0, 10, 10};
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrId id = msg->frameId;
    EXPECT_XQ_ASSERT(AddWhite(id, 10), "layer above 9");
    EXPECT_XQ_ASSERT(FrAddTexturedRect(id, &r, u"ui\\a.tga", tall, offset, span, 7, 0, 1, nullptr), "powers of two");
    EXPECT_XQ_ASSERT(FrAddNineGrid(id, &r, u"ui\\a.tga", odd, 7, 0, 1, nullptr), "powers of two");
    EXPECT_XQ_ASSERT(FrAddModels(id, 0, nullptr, 1), "no models");
    return 0u;
  });
  Update();
  // Limits the next paint to layer 1, so adding to layer 3 is an error although the frame is being
  // painted.
  FrInvalidateLayers(f, 0x2);
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    EXPECT_XQ_ASSERT(AddWhite(msg->frameId, 3), "not being painted");  // only layer 1 is
    return 0u;
  });
  Update();
  EXPECT_XQ_ASSERT(FrInvalidateLayers(f, 0), "invalidating no layers");
  EXPECT_XQ_ASSERT(FrSetOpacity(f, 1.5f), "outside 0 to 1");
  EXPECT_XQ_ASSERT(FrFadeTo(f, 0, 0, 1, -1), "negative");
  EXPECT_XQ_ASSERT(FrContentNotify(FrGetRecord(f), 5, 0), "kind above 4");
}

// Checks who owns a handle: the layers, the caller's own model and the `out` handle each hold a
// reference independently.
TEST_F(FrContentTest, AddedModelsAreTakenOverOrDuplicated) {
  HGrModel given = FrBuildQuad({0, 0, 5, 5}, {0, 0}, {1, 1}, white);
  HGrModel out = nullptr;
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrAddModels(msg->frameId, 1, &given, 4);  // the caller keeps its handle
    AddWhite(msg->frameId, 5, &out);          // the caller gets a handle of its own
    return 0u;
  });
  FrId f = Placed(0, {0, 0, 100, 100});
  Update();
  ASSERT_EQ(LayerModels(f, 4).size(), 1u);
  ASSERT_EQ(LayerModels(f, 5).size(), 1u);
  // Equal models behind the handles show that the layer refers to the given model and did not
  // build a copy.
  EXPECT_EQ(GrModelFromHandle(LayerModels(f, 4)[0]), GrModelFromHandle(given));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(GrModelFromHandle(LayerModels(f, 5)[0]), GrModelFromHandle(out));
  // Closes the layers' handles, leaving the test's two as the ones to check and close below.
  FrDestroy(f);
  // Both handles still work after the layers closed theirs.
  EXPECT_EQ(GrModelFromHandle(given)->tag, FR_MODEL_TAG);
  EXPECT_EQ(GrModelFromHandle(out)->tag, FR_MODEL_TAG);
  HandleClose(given);
  HandleClose(out);
}

// ---- Opacity ---------------------------------------------------------------------------

TEST_F(FrContentTest, OpacityMultipliesDownToChildrenButNotIntoPopups) {
  PaintsLayers(0, 0x2);
  FrId p = Placed(0, {0, 0, 400, 400});
  FrId c = Placed(p, {0, 0, 100, 100});
  FrId q = Placed(p, {100, 100, 200, 200}, 0, FR_STYLE_POPUP);
  // The effective opacity is 0.5 for p and 0.5 x 0.5 = 0.25 for c. The popup q starts afresh at 1.
  FrSetOpacity(p, 0.5f);
  FrSetOpacity(c, 0.5f);
  Update();
  EXPECT_EQ(FirstAlpha(p, 1), 128u);  // 127.5 rounded
  EXPECT_EQ(FirstAlpha(c, 1), 64u);   // 0.25 x 255
  EXPECT_EQ(FirstAlpha(q, 1), 255u);
  paints.clear();
  FrSetOpacity(p, 0.4f);  // alpha set on the models, nothing rebuilt
  EXPECT_EQ(FirstAlpha(p, 1), 102u);
  // 0.4 x 0.5 x 255 = 51, in place before any update has run.
  EXPECT_EQ(FirstAlpha(c, 1), 51u);
  EXPECT_EQ(FirstAlpha(q, 1), 255u);
  Update();
  EXPECT_TRUE(paints.empty());
  EXPECT_FLOAT_EQ(FrGetOpacity(c), 0.5f);  // the own opacity, not the effective one
}

TEST_F(FrContentTest, ZeroOpacityLeavesTheDrawListAndRaisingItRepaints) {
  PaintsLayers(0, 0x2);
  FrId p = Placed(0, {0, 0, 400, 400});
  FrId c = Placed(p, {0, 0, 100, 100});
  FrId q = Placed(p, {100, 100, 200, 200}, 0, FR_STYLE_POPUP);
  Update();
  paints.clear();
  // 0.001 x 255 is 0.255 and rounds to 0. The alpha decides, so a small opacity above 0 makes a
  // frame invisible as well.
  FrSetOpacity(p, 0.001f);  // alpha 0
  EXPECT_TRUE(FrTestFlags(FrGetRecord(p), FR_STATE_INVISIBLE));
  EXPECT_TRUE(FrTestFlags(FrGetRecord(c), FR_STATE_INVISIBLE));
  EXPECT_FALSE(FrTestFlags(FrGetRecord(q), FR_STATE_INVISIBLE));
  Update();
  EXPECT_TRUE(paints.empty());
  // Invisible frames lose their models, so raising the opacity has to repaint them rather than
  // just set an alpha.
  EXPECT_TRUE(LayerModels(p, 1).empty());
  EXPECT_TRUE(LayerModels(c, 1).empty());
  EXPECT_FALSE(FrIsEffectivelyVisible(c));
  FrSetOpacity(p, 1);
  EXPECT_FALSE(FrTestFlags(FrGetRecord(p), FR_STATE_INVISIBLE));
  EXPECT_FALSE(FrTestFlags(FrGetRecord(c), FR_STATE_INVISIBLE));
  Update();
  EXPECT_EQ(FirstAlpha(p, 1), 255u);
  EXPECT_EQ(FirstAlpha(c, 1), 255u);
  // Counts exact matches, so c must be painted whole and once; the order is left open here.
  EXPECT_EQ(std::count(paints.begin(), paints.end(), Paint{c, kAll}), 1);
  EXPECT_EQ(std::count(paints.begin(), paints.end(), Paint{p, kAll}), 1);
}

TEST_F(FrContentTest, AFrameApplyingItsOwnOpacityGetsMessage33) {
  PaintsLayers(1, 0x2);
  FrId p = Placed(0, {0, 0, 400, 400});
  FrId own = Placed(p, {0, 0, 100, 100}, 1);
  FrSetOwnOpacity(own, 1);
  EXPECT_TRUE(FrTestFlags(FrGetRecord(own), FR_STATE_OWN_OPACITY));
  std::vector<float> told;
  Script(1, FR_MSG_APPLY_OPACITY, [&told](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    told.push_back(reinterpret_cast<const FrOpacityRec*>(p1)->opacity);
    return 0u;
  });
  FrSetOpacity(p, 0.5f);
  Update();
  // One message in all: neither the change nor the following update tells the frame twice.
  EXPECT_EQ(told, std::vector<float>{0.5f});
  EXPECT_EQ(FirstAlpha(own, 1), 255u);  // its models are left to it
  FrSetOwnOpacity(own, 0);
  EXPECT_FALSE(FrTestFlags(FrGetRecord(own), FR_STATE_OWN_OPACITY));
}

// ---- Fades -----------------------------------------------------------------------------

TEST_F(FrContentTest, FadesRunFromTheCurrentOpacity) {
  struct Step {
    // The opacity is the one expected after an update of `dt` seconds.
    float dt, opacity;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    // `initial` is set before the fade starts. Without the from-start flag the fade begins there
    // and not at `start`, at the pace of the full range.
    float start, end, seconds, initial;
    std::vector<Step> steps;
  } cases[] = {
      {"0 to 1 over 2 s from 0.5 takes 1 s", 0, 0, 1, 2, 0.5f, {{0.5f, 0.75f}, {0.5f, 1}, {0.5f, 1}}},
      {"flag 4 starts from 0 and takes 2 s", FR_FADE_FROM_START, 0, 1, 2, 0.5f, {{1, 0.5f}, {1, 1}}},
      {"duration 0 ends at the next update", 0, 1, 0.25f, 0, 1, {{0.016f, 0.25f}, {0.5f, 0.25f}}},
      {"falling", 0, 1, 0.5f, 1, 1, {{0.25f, 0.875f}, {1, 0.5f}}},
  };
  PaintsLayers(0, 0x2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrId f = Placed(0, {0, 0, 100, 100});
    FrSetOpacity(f, c.initial);
    Update();
    FrFadeTo(f, c.flags, c.start, c.end, c.seconds);
    // The flag sets the starting opacity at once, before any update.
    if (c.flags & FR_FADE_FROM_START) EXPECT_FLOAT_EQ(FrGetOpacity(f), c.start);
    for (const Step& s : c.steps) {
      Update(s.dt);
      EXPECT_NEAR(FrGetOpacity(f), s.opacity, 1e-5f);
      // The alpha is the opacity times 255, rounded: 0.875 gives 223.125 and so 223.
      EXPECT_EQ(FirstAlpha(f, 1), uint32_t(std::lround(s.opacity * 255)));
    }
    FrDestroy(f);
  }
}

// The two ends act at different times: the focus is given in the update that finishes the fade,
// the release waits one update more.
TEST_F(FrContentTest, FadeEndReleasesAtTheNextUpdateOrGivesTheFocus) {
  FrId gone = Placed(0, {0, 0, 100, 100});
  FrId focused = Placed(0, {100, 0, 200, 100});
  // Starts at 0, so that this fade needs the same half second as the other and both end together.
  FrSetOpacity(focused, 0);
  Update();
  FrFadeTo(gone, FR_FADE_RELEASE, 1, 0, 0.5f);
  FrFadeTo(focused, FR_FADE_FOCUS, 0, 1, 0.5f);
  Update(0.25f);
  EXPECT_TRUE(FrExists(gone));
  EXPECT_EQ(FrGetFocus(), 0u);
  ClearLog();
  Update(0.25f);  // both end
  // Opacity 0 has been reached, but the frame survives this update and goes in the next.
  EXPECT_TRUE(FrExists(gone));
  EXPECT_EQ(FrGetFocus(), focused);
  EXPECT_EQ(CallsOf({FR_MSG_FOCUS}), (std::vector<std::pair<FrId, uint32_t>>{{focused, FR_MSG_FOCUS}}));
  Update(0.25f);
  EXPECT_FALSE(FrExists(gone));
}

// Opacity handlers that restart a fade on every step, their own or one
// another's: each frame is stepped once per update (one restarted before its
// turn still in the same update), and the update ends.
TEST_F(FrContentTest, FadesRestartedFromTheStepsAreSteppedOncePerUpdate) {
  const struct {
    const char* name;
    uint32_t target[2];  // whose fade frame 0 and frame 1 restart
  } cases[] = {{"their own", {0, 1}}, {"each other's", {1, 0}}, {"the first's", {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId frames[2] = {Placed(0, {0, 0, 100, 100}, 0), Placed(0, {100, 0, 200, 100}, 1)};
    for (uint32_t i = 0; i < 2; ++i) {
      // Gives the frame the opacity message on each step of its fade, which is where the restart
      // happens.
      FrSetOwnOpacity(frames[i], 1);
      // The target is captured by value, because the handler runs long after this loop's variables
      // are gone.
      Script(i, FR_MSG_APPLY_OPACITY, [target = frames[c.target[i]]](const FrMsgRec*, uintptr_t, uintptr_t) {
        // Restarts without the from-start flag, so the fade goes on from the current opacity at
        // the same 0.1 a second.
        FrFadeTo(target, 0, 0, 1, 10);
        return 0u;
      });
      FrFadeTo(frames[i], FR_FADE_FROM_START, 0, 1, 10);
    }
    for (int update = 1; update <= 3; ++update) {
      ClearLog();
      Update(1);
      for (FrId f : frames) {
        std::vector<uint32_t> got = Messages(f);
        EXPECT_EQ(std::count(got.begin(), got.end(), FR_MSG_APPLY_OPACITY), 1) << "update " << update << ", " << f;
        // 0.1 after the first update of one second, 0.2 after the second: a frame stepped twice
        // would be ahead, one skipped behind.
        EXPECT_NEAR(FrGetOpacity(f), 0.1f * update, 1e-5f) << "update " << update << ", " << f;
      }
    }
    for (uint32_t i = 0; i < 2; ++i) Unscript(i, FR_MSG_APPLY_OPACITY);
    for (FrId f : frames) FrDestroy(f);
  }
}

TEST_F(FrContentTest, SettingTheOpacityDuringAFadeContinuesTheFadeFromThere) {
  FrId f = Placed(0, {0, 0, 100, 100});
  Update();
  FrFadeTo(f, 0, 0, 1, 1);  // from 1: already at the end
  FrSetOpacity(f, 0.25f);
  // The pace is 1 a second, so 0.25 s added to the opacity of 0.25 gives 0.5.
  Update(0.25f);
  EXPECT_NEAR(FrGetOpacity(f), 0.5f, 1e-5f);
}

// ---- Caret -----------------------------------------------------------------------------

TEST_F(FrContentTest, CaretLayerShowsOnlyWithTheFocusAndBlinks) {
  // Mask 0x82 is layer 1 and the caret's layer. Layer 1 serves as the control that must stay
  // visible.
  PaintsLayers(0, 0x82);
  FrId f = Placed(0, {0, 0, 100, 100});
  Update();
  ASSERT_EQ(LayerModels(f, FR_LAYER_CARET).size(), 1u);
  EXPECT_EQ(ModelVisible(LayerModels(f, FR_LAYER_CARET)[0]), 0u);  // hidden at once
  EXPECT_EQ(ModelVisible(LayerModels(f, 1)[0]), 1u);
  FrSetFocus(f);
  auto caret = [&] { return ModelVisible(LayerModels(f, FR_LAYER_CARET)[0]); };
  // The focus shows the caret at once, without an update.
  EXPECT_EQ(caret(), 1u);
  // Steps of 1/8 s: each half turns once its clock passes 0.5 s.
  std::vector<uint32_t> seen;
  for (int i = 0; i < 10; ++i) {
    Update(0.125f);
    seen.push_back(caret());
  }
  // The fourth step brings the clock to exactly 0.5, which doesn't turn it; the fifth does. The
  // clock then starts over at zero instead of keeping the extra 0.125, so it takes five more steps
  // to turn back.
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
  Update(0.625f);
  EXPECT_EQ(caret(), 0u);
  // Repainted in the hidden half: the new caret model starts hidden.
  FrInvalidateLayers(f, 1u << FR_LAYER_CARET);
  // A step of zero seconds repaints without moving the blink clock.
  Update(0);
  EXPECT_EQ(caret(), 0u);
  Update(0.625f);
  EXPECT_EQ(caret(), 1u);
  FrSetFocus(0);
  // Losing the focus hides the caret at once, just as gaining it shows it.
  EXPECT_EQ(caret(), 0u);
  for (int i = 0; i < 3; ++i) {
    Update(0.625f);
    EXPECT_EQ(caret(), 0u);  // no blinking without the focus
  }
}

// ---- Dimmer ----------------------------------------------------------------------------

TEST_F(FrContentTest, ModalDimmerCoversTheScreenAndFadesInToAlpha51) {
  FrId m = Placed(0, {100, 100, 300, 300}, 0, FR_STYLE_MODAL);
  // Builds the dimmer at time 0, when its alpha is still 0.
  Update(0);
  std::vector<HGrModel> layer0 = LayerModels(m, 0);
  ASSERT_EQ(layer0.size(), 1u);  // the dimmer first; the frame drew nothing
  std::vector<FrKitVertex> v = ModelVertices(layer0[0]);
  ASSERT_EQ(v.size(), 4u);
  // The corners are those of the 800 by 600 screen, not of the modal frame's own rectangle.
  EXPECT_EQ(v[0], (FrKitVertex{0, 0, 0, 0, 1}));
  EXPECT_EQ(v[3], (FrKitVertex{800, 600, 0, 1, 0}));
  EXPECT_EQ(ModelAlpha(layer0[0]), 0u);
  // (0.2 - s^2 x 0.2) x 255 with s = (0.25 - t) x 4.
  const struct {
    float dt;
    uint32_t alpha;
  } steps[] = {{0.125f, 38}, {0.125f, 51}, {1, 51}};
  for (const auto& s : steps) {
    Update(s.dt);
    EXPECT_EQ(ModelAlpha(LayerModels(m, 0)[0]), s.alpha);
  }
  FrInvalidate(m);
  Update();
  EXPECT_EQ(ModelAlpha(LayerModels(m, 0)[0]), 51u);  // rebuilt with the alpha it reached
}

TEST_F(FrContentTest, ModalFramesShareOneDimmingMaterialClosedWithTheLast) {
  FrId a = Placed(0, {100, 100, 300, 300}, 0, FR_STYLE_MODAL);
  FrId b = Placed(0, {300, 100, 500, 300}, 0, FR_STYLE_MODAL);
  Update();
  CIGrMaterial* shared = GrModelFromHandle(LayerModels(a, 0)[0])->parts[0].material;
  EXPECT_EQ(GrModelFromHandle(LayerModels(b, 0)[0])->parts[0].material, shared);
  // Keeps the material alive past both frames, so its count can still be read after the module has
  // let go.
  shared->AddRef();
  FrDestroy(a);
  EXPECT_EQ(shared->RefCount(), 3);  // ours, the module's and b's dimmer
  FrDestroy(b);
  // Destroying the last modal frame drops its dimmer's reference and the module's, which leaves
  // the test's own.
  EXPECT_EQ(shared->RefCount(), 1);
  shared->Release();
}

// ---- Cyclic invalidation -----------------------------------------------------------------

TEST_F(FrContentTest, AFrameInvalidatingItselfOnEveryPaintIsPaintedOncePerUpdate) {
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrInvalidateLayers(msg->frameId, 0x2);
    return 0u;
  });
  PaintsLayers(1, 0x2);
  FrId f = Placed(0, {0, 0, 100, 100});
  FrId other = Placed(0, {100, 0, 200, 100}, 1);
  // Discards lines logged so far, because the loop expects exactly one cyclic line per update.
  TakeLog();
  for (int update = 1; update <= 3; ++update) {
    ClearLog();
    Update();
    std::vector<uint32_t> got = Messages(f);
    EXPECT_EQ(std::count(got.begin(), got.end(), FR_MSG_PAINT_LAYERS), 1) << "update " << update;
    EXPECT_EQ(LinesWith("Frame: Cyclical model invalidation detected (layers:2)").size(), 1u);
  }
  // The other frame was painted in the first update only, so the cycle did not drag it along. The
  // first frame's script records no paints.
  EXPECT_EQ(paints, (std::vector<Paint>{{other, kAll}}));
}

// Frames whose paints invalidate others: a frame painted before another's
// paint invalidates it is painted again in the same update, but a third time
// waits for the next, so frames invalidating one another in a ring end the
// update.
TEST_F(FrContentTest, FramesInvalidatingOneAnotherArePaintedAtMostTwicePerUpdate) {
  const struct {
    const char* name;
    std::vector<int> target;  // whose layers each frame's paint invalidates; -1 none
    std::vector<int> paints;  // per update
  } cases[] = {
      {"the second invalidates the first", {-1, 0}, {2, 1}},
      {"a ring of two", {1, 0}, {2, 2}},
      {"a ring of three", {1, 2, 0}, {2, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FrId> frames;
    for (uint32_t i = 0; i < c.target.size(); ++i)
      frames.push_back(Placed(0, {100.0f * i, 0, 100.0f * (i + 1), 100}, i));
    // Scripts are set once all frames exist, since a frame may target a later one.
    for (uint32_t i = 0; i < c.target.size(); ++i) {
      if (c.target[i] < 0) continue;
      Script(i, FR_MSG_PAINT_LAYERS, [target = frames[c.target[i]]](const FrMsgRec*, uintptr_t, uintptr_t) {
        FrInvalidateLayers(target, 0x2);
        return 0u;
      });
    }
    for (int update = 1; update <= 3; ++update) {
      // Queues the frames in index order each time. In the ring of two, 0 and 1 are painted, 1 has
      // invalidated 0, and both get a second turn; the third request for 0 is left to the next
      // update.
      for (FrId f : frames) FrInvalidateLayers(f, 0x2);
      ClearLog();
      Update();
      for (uint32_t i = 0; i < frames.size(); ++i) {
        std::vector<uint32_t> got = Messages(frames[i]);
        EXPECT_EQ(std::count(got.begin(), got.end(), FR_MSG_PAINT_LAYERS), c.paints[i])
            << "update " << update << ", frame " << i;
      }
    }
    // The next row uses the same procedure numbers, so its frames must not inherit these targets.
    for (uint32_t i = 0; i < c.target.size(); ++i) Unscript(i, FR_MSG_PAINT_LAYERS);
    for (FrId f : frames) FrDestroy(f);
  }
}

// ---- Solid background --------------------------------------------------------------------

TEST_F(FrContentTest, SolidBackgroundColourFollowsTheLayer) {
  const struct {
    uint32_t layer, argb;
  } cases[] = {{0, 0xFF000000}, {1, 0xFF202020}, {3, 0xFFFFFFFF}, {5, 0xFF808080}, {8, 0x20000000}};
  std::vector<HGrModel> outs;
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    const FrRect r = {2, 2, 20, 20};
    for (const auto& c : cases) {
      if (c.layer == 0) continue;  // the repaint's own message 1
      HGrModel out = nullptr;
      FrDrawBackground(msg->frameId, 0, 0, &r, c.layer, &out);
      // Layer 0 is skipped above, so `outs` has one entry fewer than `cases`, in the same order.
      outs.push_back(out);
    }
    EXPECT_XQ_ASSERT(FrDrawBackground(msg->frameId, 0, 0, &r, 10, nullptr), "layer above 9");
    return 0u;
  });
  FrId f = Create(0, 0);
  FrSetRect(f, {0, 0}, {100, 100});
  FrAddHandler(f, FrSolidBackgroundProc, 0);  // above procedure 0, which it passes message 8 on to
  Update();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer);
    std::vector<HGrModel> models = LayerModels(f, c.layer);
    ASSERT_EQ(models.size(), 1u);
    // The index of the case less one, for the missing layer 0: layer 1 is case 1 and finds its
    // model in outs[0].
    if (c.layer) EXPECT_EQ(GrModelFromHandle(models[0]), GrModelFromHandle(outs[&c - cases - 1]));
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
    // Must be fatal, because the first texel is read next.
    ASSERT_FALSE(texels.empty());
    // Compares alpha and the three colours byte by byte, each within 4, so that an error in one
    // can't hide in another.
    for (int shift = 0; shift < 32; shift += 8)  // a compressed texture may round a little
      EXPECT_LE(std::abs(int(texels[0] >> shift & 0xFF) - int(c.argb >> shift & 0xFF)), 4) << "shift " << shift;
  }
  // The handles returned through `out` belong to the test, separately from those in the layers.
  for (HGrModel m : outs) HandleClose(m);
}

}  // namespace

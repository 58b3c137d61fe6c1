// The image-list control and the image control: what they draw and measure,
// the fits of the image control and its point mapping, the mouse relayed.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"
#include "support/controls/CtlNotes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Draws the image-list control and the image control in spied frames and checks the quads on layer
// 5, the preferred sizes, the point mapping and the mouse notes that reach the parent. A test
// creates a control with Spied, runs Frame() to paint it, and then reads the models and their
// texture coordinates back. Material and List make the pictures and leave one reference each in
// m_handles, which TearDown closes before the kit goes down. Measuring works without a painted
// frame, but the mapping messages need one.
class CtlImageTest : public CtlNotesKit {
 protected:
  CtlImageTest() : CtlNotesKit({1200, 900}) {}
  void TearDown() override {
    for (HandleRec* h : m_handles) HandleClose(h);
    CtlNotesKit::TearDown();
  }
  HGrMaterial Material() {
    HGrTexture texture = GrTextureLoad(u"ui\\picture.tga", 0);
    const uint32_t op = 7, flags = 410;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0);
    // The material keeps working without this reference to the texture, so only the material goes
    // into m_handles.
    HandleClose(texture);
    m_handles.push_back(m);
    return m;
  }
  // Cells 24 x 16 on a page from a file; cell 0 is in it.
  HFrameImageList List() {
    HFrameImageList list = FrImgListLoad(PIXEL_ARGB8888, 7, 0, 24, 16, 64, 64, u"ui\\icons.tga", 1);
    m_handles.push_back(list);
    return list;
  }
  // Sends a framework message to the control as the framework would.
  static void Deliver(FrId f, uint32_t msg, uintptr_t p1) { FrSendToTop(FrStackFromIdOrNull(f), msg, p1, 0); }
  static Vec2 Map(FrId f, uint32_t msg, Vec2 p) {
    // Preset to values that the tests do not expect, so that an answer the control failed to write
    // shows up.
    Vec2 out = {-7, -7};
    FrSendMsg(f, msg, reinterpret_cast<uintptr_t>(&p), reinterpret_cast<uintptr_t>(&out));
    return out;
  }
  // The texture coordinates' range over the image layer's vertices.
  static FrRect UvBox(FrId f) {
    // Starts inside out, so the first vertex replaces all four bounds. Without vertices the box
    // stays inverted.
    FrRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (HGrModel m : LayerModels(f, 5)) {
      for (const FrKitVertex& v : ModelVertices(m)) {
        r.x0 = std::min(r.x0, v.u), r.y0 = std::min(r.y0, v.v);
        r.x1 = std::max(r.x1, v.u), r.y1 = std::max(r.y1, v.v);
      }
    }
    return r;
  }

 private:
  // Holds one reference for each entry, closed in TearDown. A test must not close a handle it got
  // from Material or List, or it would be closed twice.
  std::vector<HandleRec*> m_handles;
};

std::vector<float> Box(const FrRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

TEST_F(CtlImageTest, AnImageListCellFillsTheFrameAndAnEmptyOneNothing) {
  HFrameImageList list = List();
  const uint32_t cell = 0;
  // An index of 0xFFFFFFFF stands for no cell: the control has its list but draws nothing and
  // measures 0 x 0.
  CtlPairRec none = {reinterpret_cast<uintptr_t>(list), 0xFFFFFFFFu};
  FrId f = Spied(CtlImageListProc, parent, 0, reinterpret_cast<uintptr_t>(&none), {10, 10, 40, 30});
  Frame();
  EXPECT_TRUE(LayerModels(f, 5).empty());
  Vec2 size = FrGetPreferredSize(f, {0, 0});
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);

  FrSendMsg(f, 72, cell, 0);
  Frame();
  // The cell of 24 x 16 is stretched over the frame's 40 x 30, in the frame's own coordinates. The
  // preferred size below remains that of the cell.
  EXPECT_EQ(Box(LayerBox(f, 5)), (std::vector<float>{0, 0, 40, 30}));
  size = FrGetPreferredSize(f, {0, 0});
  EXPECT_EQ(size.x, 24);
  EXPECT_EQ(size.y, 16);
  EXPECT_EQ(CtlGetMsg71(f), cell);
  // A paint of another layer leaves the cell alone.
  FrInvalidateLayers(f, 1u << 6);
  Frame();
  EXPECT_EQ(LayerModels(f, 5).size(), 1u);

  HFrameImageList got = nullptr;
  uint32_t index = 99;
  CtlImageListGetImage(f, &got, &index);
  EXPECT_EQ(index, cell);
  ASSERT_NE(got, nullptr) << "a reference of the caller's own";
  HandleClose(got);
}

TEST_F(CtlImageTest, AnImageListWithoutAListAnswersNullAndRefusesACell) {
  FrId f = Spied(CtlImageListProc, parent, 0, 0);
  // Starts with a real list, so the null afterwards must come from the control. m_handles still
  // holds the reference that is overwritten here.
  HFrameImageList got = List();
  uint32_t index = 0;
  CtlImageListGetImage(f, &got, &index);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  // Either output may be left out, even both.
  CtlImageListGetImage(f, nullptr, nullptr);
  EXPECT_XQ_ASSERT(FrSendMsg(f, 72, 0, 0), "without a list");
  EXPECT_XQ_ASSERT(CtlSendMsg73Pair(f, 0, 1), "null list");

  // 73 takes its own reference: the caller's may go.
  HFrameImageList list = FrImgListLoad(PIXEL_ARGB8888, 7, 0, 8, 8, 64, 64, u"ui\\icons.tga", 1);
  CtlSendMsg73Pair(f, reinterpret_cast<uintptr_t>(list), 0);
  // Closed before the frame is painted, so the drawing relies on the control's own reference. The
  // list was loaded directly and not through List(), because TearDown would close it a second
  // time.
  HandleClose(list);
  Frame();
  EXPECT_EQ(LayerModels(f, 5).size(), 1u);
}

TEST_F(CtlImageTest, BothControlsRelayTheMouseToTheParent) {
  for (FrProc proc : {CtlImageListProc, CtlImgProc}) {
    notes.clear();
    FrId f = Spied(proc, parent, 0, 0);
    // The first parameter comes back unchanged as the value of the note, so a distinct number for
    // each message shows which one was relayed.
    Deliver(f, FR_MSG_MOUSE_DOWN, 11);
    Deliver(f, FR_MSG_HOVER, 1);
    Deliver(f, FR_MSG_DRAG_END, 13);
    EXPECT_EQ(notes, (std::vector<CtlNote>{{CTL_NOTIFY_IMAGE_BUTTON, 11}, {CTL_NOTIFY_IMAGE_HOVER, 1},
                                        {CTL_NOTIFY_IMAGE_DRAG, 13}}));
    FrDestroy(f);
  }
}

TEST_F(CtlImageTest, FitsPlaceASquareImageInAFrameTwiceAsWideAsHigh) {
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<float> drawn;  // where 70 maps the corners
    std::vector<float> model;  // the quad's corners
    std::vector<float> uv;     // its texture coordinates
  };
  // Fitting inside gives a square of side 100, with (200 - 100) / 2 = 50 left free on each side.
  // Covering gives a side of 200; centred, it runs from -50 to 150, and the visible part from 0 to
  // 100 is (0 + 50) / 200 = 0.25 to 0.75 of the image.
  const Case cases[] = {
      {"no fit: the frame", 0, {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 1, 1}},
      {"inside: a centred square of the frame's height", CTL_IMG_FIT_INSIDE, {50, 0, 150, 100}, {50, 0, 150, 100},
       {0, 0, 1, 1}},
      {"cover, centred: the middle half of the height", CTL_IMG_COVER_CENTRED, {0, -50, 200, 150},
       {0, 0, 200, 100}, {0, 0.25f, 1, 0.75f}},
      {"cover from the origin", CTL_IMG_COVER_ORIGIN, {0, 0, 200, 200}, {0, 0, 200, 100}, {0, 0, 1, 0.5f}},
  };
  HGrMaterial material = Material();
  for (const Case& c : cases) {
    const CtlImgRec rec = {material, {1, 1}, {0, 0}, {64, 64}};
    FrId f = Spied(CtlImgProc, parent, c.style, reinterpret_cast<uintptr_t>(&rec), {0, 0, 200, 100});
    // Asked before the first paint, when there is no drawn rectangle to map from. The 0 is written
    // by the control, since Map presets -7.
    EXPECT_EQ(Map(f, 71, {30, 40}).x, 0) << c.what << ": never drawn";
    Frame();
    // Image points count downwards while frame points count upwards, so (0, 1) gives the low
    // corner and (1, 0) the high one.
    const Vec2 lo = Map(f, 70, {0, 1}), hi = Map(f, 70, {1, 0});
    EXPECT_EQ((std::vector<float>{lo.x, lo.y, hi.x, hi.y}), c.drawn) << c.what;
    EXPECT_EQ(Box(LayerBox(f, 5)), c.model) << c.what;
    const FrRect uv = UvBox(f);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(Box(uv)[i], c.uv[i], 1e-6) << c.what << " uv " << i;
    // 70 and 71 are inverse over the drawn rectangle.
    for (Vec2 p : {Vec2{0.25f, 0.5f}, Vec2{1, 1}, Vec2{0.1f, 0.9f}}) {
      const Vec2 back = Map(f, 71, Map(f, 70, p));
      EXPECT_NEAR(back.x, p.x, 1e-6) << c.what;
      EXPECT_NEAR(back.y, p.y, 1e-6) << c.what;
    }
    FrDestroy(f);
  }
}

TEST_F(CtlImageTest, AnImageMeasuresItsSizeScaledDownToTheRoom) {
  FrId f = Spied(CtlImgProc, parent, 0, 0);
  Frame();
  EXPECT_TRUE(LayerModels(f, 5).empty()) << "no material: nothing drawn";
  CtlImgSetImage(f, Material(), {64, 32}, {1, 1}, {0, 0});
  // The smaller of the two ratios scales both sides, and a room of 0 sets no limit. For 32 x 4 the
  // ratios are 32/64 = 0.5 and 4/32 = 0.125, so 64 x 32 becomes 8 x 4. A room of 100 x 100 does
  // not enlarge the image.
  struct Case {
    Vec2 room, want;
  } cases[] = {{{0, 0}, {64, 32}}, {{32, 0}, {32, 16}}, {{0, 8}, {16, 8}}, {{32, 4}, {8, 4}}, {{100, 100}, {64, 32}}};
  for (const Case& c : cases) {
    const Vec2 got = FrGetPreferredSize(f, c.room);
    EXPECT_EQ(got.x, c.want.x) << c.room.x << "," << c.room.y;
    EXPECT_EQ(got.y, c.want.y) << c.room.x << "," << c.room.y;
  }
  // Texture transforms are copied: the caller's records may change after.
  CtlImgTransform t = {0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}}};
  const CtlImgTransformsRec rec = {1, &t};
  FrSendMsg(f, 73, reinterpret_cast<uintptr_t>(&rec), 0);
  // Changed after the message but before the paint, while the control may no longer depend on this
  // record.
  t.rows[2][0] = 9;
  Frame();
  EXPECT_EQ(LayerModels(f, 5).size(), 1u);
}

}  // namespace

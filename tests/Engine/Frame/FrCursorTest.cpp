// The mouse cursor: which image shows as the mouse hovers over frames, the
// hardware cursor and the software cursor model, the visibility count, the
// built-in arrow and the cursor frame.
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

extern const uint32_t kFrCursorArrowIndices[64];

namespace {

using Hot = std::pair<uint32_t, uint32_t>;

class FrCursorTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);  // one unit per pixel
    Frame();
    ClearLog();
  }

  // A hoverable frame of procedure 0 at (x, y, w, h) under the root.
  FrId Add(float x, float y, float w, float h) {
    FrId f = Create(0, 0);
    FrSetRect(f, {x, y}, {w, h});
    FrSetTransparent(f, 0);
    return f;
  }
  void Move(float x, float y) { MouseEvent(EVT_MOUSE_MOVE, EvtMouseData{5, 0, x / 1024, y / 768, 0, 0}); }
  // The cursor records of the stream so far, as (texture id, hotspot), then forgotten.
  std::vector<std::pair<uint64_t, Hot>> TakeSets() {
    std::vector<std::pair<uint64_t, Hot>> out;
    for (const GrTypedRecord& r : capture->Records())
      if (r.type == GR_CMD_SET_CURSOR) out.push_back({r.fields[0], {uint32_t(r.fields[1]), uint32_t(r.fields[2])}});
    capture->Clear();
    return out;
  }
  // Every standard image gets a hotspot of its own, so the hotspot names the image shown.
  void NameStandardImages() {
    for (uint32_t i = 0; i < 6; ++i) FrSetStdCursor(i, u"cursor\\std.tga", i, 10 + i);
    TakeLog();
  }
};

// The hardware path: the back end reports the hardware cursor.
class FrHardwareCursorTest : public FrCursorTest {
 protected:
  void BeforeStart() override { capture->adapters = {{u"Test", 0x40, 0, {}}}; }
  // The hotspot handed over by one draw, none when nothing was.
  std::optional<Hot> Shown() {
    Draw();
    auto sets = TakeSets();
    if (sets.empty()) return std::nullopt;
    EXPECT_EQ(sets.size(), 1u);
    EXPECT_NE(sets.back().first, GR_ID_NONE);
    return sets.back().second;
  }
};

// The software path: no hardware cursor.
class FrSoftwareCursorTest : public FrCursorTest {
 protected:
  // Times the cursor model was drawn since the last call.
  uint32_t TakeCursorDraws() {
    HGrModel m = FrCursorTestModel();
    uint32_t n = 0;
    for (const GrTypedRecord& r : capture->Records())
      if (m && r.type == GR_CMD_DRAW_GEOSET_PART && r.fields[0] == GrModelFromHandle(m)->id) ++n;
    capture->Clear();
    return n;
  }
  static Vec2 Translation() {
    const GrMatrix* t = GrModelGetTransform(GrModelFromHandle(FrCursorTestModel()), 0);
    return {t->m[0][3], t->m[1][3]};
  }
};

TEST_F(FrHardwareCursorTest, TheImageShownFollowsTheHoveredFrame) {
  NameStandardImages();
  FrId own = Add(100, 100, 100, 100);
  FrSetCursor(own, 3);
  FrId plain = Add(300, 100, 100, 100);
  FrId named = Add(500, 100, 100, 100);
  FrSetCursorName(named, u"cursor\\other.tga");
  // Over its decoration (hit code 3) nothing is hovered: no cursor part is current.
  FrId border = Create(0, 1);
  FrSetRect(border, {700, 100}, {100, 100});
  FrSetTransparent(border, 0);
  Script(1, FR_MSG_HIT_OUTER, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    uint32_t* code = reinterpret_cast<const FrHitRec*>(p1)->code;
    if (*code == 1) *code = 3;
    return 0u;
  });
  TakeLog();
  Frame();
  TakeSets();

  struct Step {
    const char* what;
    float x, y;
    std::optional<Hot> want;
  } steps[] = {
      {"the root hovered, as before: nothing handed over", 50, 50, std::nullopt},
      {"nothing hovered: index 0's image, the one shown", 750, 150, std::nullopt},
      {"a frame with its own image (a copy of standard 3)", 150, 150, Hot{3, 13}},
      {"a frame without one: standard 0", 350, 150, Hot{0, 10}},
      {"the name keeps standard 0's hotspot", 550, 150, Hot{0, 10}},
      {"back to the frame with its own image", 150, 150, Hot{3, 13}},
      {"no change, nothing handed over", 160, 160, std::nullopt},
  };
  for (const Step& s : steps) {
    Move(s.x, s.y);
    EXPECT_EQ(Shown(), s.want) << s.what;
  }

  // With no frame's image current, the selected standard index shows; a
  // hovered frame without its own image still shows standard 0.
  Move(750, 150);
  Shown();
  ASSERT_EQ(FrGetMouseOver(), 0u);
  FrCursorSelectStd(4);
  EXPECT_EQ(Shown(), (Hot{4, 14}));
  Move(350, 150);
  EXPECT_EQ(Shown(), (Hot{0, 10}));
  FrCursorSelectStd(0);

  // An image set on a frame not hovered shows at once, until the hover changes.
  Move(50, 50);
  Shown();
  FrSetCursorImage(plain, u"cursor\\busy.tga", 7, 9);
  TakeLog();
  EXPECT_EQ(Shown(), (Hot{7, 9}));
  Move(150, 150);
  EXPECT_EQ(Shown(), (Hot{3, 13}));

  // Clearing the current part's image falls back to standard 0.
  FrClearCursor(own);
  EXPECT_EQ(Shown(), (Hot{0, 10}));
  // Setting one on the hovered frame that had none shows it at once.
  FrSetCursor(own, 5);
  EXPECT_EQ(Shown(), (Hot{5, 15}));
}

TEST_F(FrHardwareCursorTest, TheVisibilityCountSwitchesTheHardwareCursor) {
  Draw();
  auto first = TakeSets();
  ASSERT_EQ(first.size(), 1u) << "the built-in image, handed over once";
  EXPECT_EQ(first[0].second, (Hot{0, 0}));
  EXPECT_EQ(Shown(), std::nullopt);

  FrShowCursor(0);
  FrShowCursor(0);
  Draw();  // the stream reaches the back end
  auto off = TakeSets();
  ASSERT_EQ(off.size(), 1u) << "switched off when lowered from 0 only";
  EXPECT_EQ(off[0].first, GR_ID_NONE);
  FrShowCursor(1);
  EXPECT_EQ(Shown(), std::nullopt) << "still hidden at -1";
  FrShowCursor(1);
  EXPECT_EQ(Shown(), (Hot{0, 0})) << "raised from below 0: handed over again";

  // The platform's event 5 drives the count too; lowering from 0 stays 0 or
  // more after a raise, and still switches the cursor off.
  FrShowCursor(1);
  Event(5, {0});
  Draw();
  auto again = TakeSets();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].first, GR_ID_NONE);
  EXPECT_EQ(Shown(), std::nullopt) << "the image did not change";
  Event(5, {1});
  EXPECT_EQ(Shown(), std::nullopt) << "raised from 0: nothing to hand over";
}

TEST_F(FrHardwareCursorTest, CallerErrorsAreFatal) {
  FrId f = Add(0, 0, 10, 10);
  EXPECT_XQ_ASSERT(FrSetStdCursor(6, u"cursor\\std.tga", 0, 0), "index above 5");
  EXPECT_XQ_ASSERT(FrSetStdCursor(0, nullptr, 0, 0), "null cursor name");
  EXPECT_XQ_ASSERT(FrSetCursor(f, 6), "index above 5");
  EXPECT_XQ_ASSERT(FrSetCursorName(f, nullptr), "null cursor name");
  EXPECT_XQ_ASSERT(FrSetCursorImage(f, nullptr, 0, 0), "null cursor name");
  EXPECT_XQ_ASSERT(FrSetCursorTexture(f, nullptr), "null cursor texture");
  EXPECT_XQ_ASSERT(FrCursorSelectStd(6), "index above 5");
  EXPECT_XQ_ASSERT(FrSetCursor(0, 1), "frame id 0");
  EXPECT_XQ_ASSERT(FrClearCursor(0), "frame id 0");
  EXPECT_EQ(Shown(), (Hot{0, 0})) << "nothing changed the image";
}

TEST_F(FrSoftwareCursorTest, TheModelIsDrawnAfterTheListWhileTheCountIsNotNegative) {
  FrId f = FrCreate(0, 0, 0, FrSolidBackgroundProc, 0, nullptr);  // a model of its own to draw
  FrSetRect(f, {100, 100}, {100, 100});
  FrSetTransparent(f, 0);
  Frame();
  ASSERT_TRUE(FrCursorTestModel());
  capture->Clear();
  Draw();
  // Last, after the frame's models.
  std::vector<uint64_t> drawn;
  for (const GrTypedRecord& r : capture->Records())
    if (r.type == GR_CMD_DRAW_GEOSET_PART) drawn.push_back(r.fields[0]);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn.back(), GrModelFromHandle(FrCursorTestModel())->id);
  EXPECT_EQ(TakeCursorDraws(), 1u);

  FrShowCursor(0);
  FrShowCursor(0);
  Draw();
  FrShowCursor(1);
  Draw();
  EXPECT_EQ(TakeCursorDraws(), 0u) << "hidden at -2 and -1";
  FrShowCursor(1);
  Draw();
  EXPECT_EQ(TakeCursorDraws(), 1u);
  EXPECT_TRUE(TakeSets().empty()) << "no hardware cursor";
  (void)f;
}

TEST_F(FrSoftwareCursorTest, TheQuadPutsTheHotspotPixelCentreOnTheMouse) {
  NameStandardImages();
  Move(300, 200);
  Draw();
  auto quad = [](float unit) {
    return std::vector<FrKitVertex>{{0, 0, 0, 0, 1}, {32 * unit, 0, 0, 1, 1}, {0, 32 * unit, 0, 0, 0},
                                    {32 * unit, 32 * unit, 0, 1, 0}};
  };
  EXPECT_EQ(ModelVertices(FrCursorTestModel()), quad(1));
  // Standard 0's hotspot is (0, 10).
  Vec2 t = Translation();
  EXPECT_FLOAT_EQ(t.x, 300 - 0.5f);
  EXPECT_FLOAT_EQ(t.y, 200 - 21.5f);

  FrId f = Add(500, 100, 100, 100);
  Frame();
  FrSetCursorImage(f, u"cursor\\busy.tga", 7, 9);
  TakeLog();
  t = Translation();
  EXPECT_FLOAT_EQ(t.x, 300 - 7.5f);
  EXPECT_FLOAT_EQ(t.y, 200 - 22.5f);
  Move(550, 150);
  t = Translation();
  EXPECT_FLOAT_EQ(t.x, 550 - 7.5f) << "hovered now: its image stays";
  Move(40, 60);
  t = Translation();
  EXPECT_FLOAT_EQ(t.x, 40 - 0.5f) << "the hover changed to nothing: standard 0 again";
  EXPECT_FLOAT_EQ(t.y, 60 - 21.5f);

  // A new screen size: the quad made again with the new unit, at the same mouse fraction.
  ScreenSize(800, 600);  // a diagonal below 1,280 pixels: larger units
  Draw();
  float unit = FrGetPixelUnit();
  ASSERT_NE(unit, 1.0f);
  EXPECT_EQ(ModelVertices(FrCursorTestModel()), quad(unit));
  Vec2 screen = FrGetScreenSize();
  t = Translation();
  EXPECT_FLOAT_EQ(t.x, 40.0f / 1024 * screen.x - 0.5f * unit);
  EXPECT_FLOAT_EQ(t.y, 60.0f / 768 * screen.y - 21.5f * unit);
}

class FrPlaybackCursorTest : public FrSoftwareCursorTest {
 protected:
  void BeforeStart() override { SetPlayback(); }
};

TEST_F(FrPlaybackCursorTest, StartingInPlaybackHidesTheCursor) {
  Draw();
  EXPECT_EQ(TakeCursorDraws(), 0u);
  FrShowCursor(1);
  Draw();
  EXPECT_EQ(TakeCursorDraws(), 1u);
}

TEST_F(FrSoftwareCursorTest, TheBuiltInArrowIsBlackOutlineWhiteFillTransparentElsewhere) {
  std::vector<uint32_t> blocks;
  for (uint32_t w : kFrCursorArrowIndices) blocks.push_back(0xFFFF0000u), blocks.push_back(w);
  const void* src[1] = {blocks.data()};
  ImgLevelTable argb = GrImageAlloc(PIXEL_ARGB8888, {32, 32}, 1, nullptr);
  GrImageBlt(argb, nullptr, PIXEL_ARGB8888, src, nullptr, PIXEL_DXT1, {32, 32}, 1, 0);
  const auto* px = static_cast<const uint32_t*>(argb[0]);
  auto at = [px](int x, int y) { return x < 0 || y < 0 || x >= 32 || y >= 32 ? 0u : px[y * 32 + x]; };
  auto opaque = [&](int x, int y) { return (at(x, y) >> 24) != 0; };
  uint32_t white = 0, black = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint32_t c = at(x, y);
      if (!opaque(x, y)) {
        EXPECT_EQ(c >> 24, 0u);
        continue;
      }
      EXPECT_TRUE(c == 0xFF000000u || c == 0xFFFFFFFFu) << x << "," << y << std::hex << " " << c;
      bool edge = !opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1);
      if (edge) EXPECT_EQ(c, 0xFF000000u) << "the outline is black at " << x << "," << y;
      (c == 0xFFFFFFFFu ? white : black) += 1;
    }
  EXPECT_EQ(at(0, 0), 0xFF000000u) << "the tip lies on the hotspot (0, 0)";
  EXPECT_GT(white, 40u);
  EXPECT_GT(black, 30u);
  EXPECT_FALSE(opaque(31, 31));
  GrImageFree(argb);
}

// ---- The cursor frame -------------------------------------------------------------

TEST_F(FrSoftwareCursorTest, TheCursorFrameFollowsTheMouseAndIsNeverHit) {
  Move(300, 200);
  FrId f = FrOpenCursorFrame(0, Proc(0), 0, {40, 30}, {5, 6});
  ASSERT_TRUE(f);
  EXPECT_EQ(FrGetChildId(f), FR_CHILD_CURSOR);
  EXPECT_TRUE(FrIsCursorFrame(FrFromId(f)));
  Frame();
  Vec2 pos, size;
  FrGetGeometry(f, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(pos.x, 295);
  EXPECT_EQ(pos.y, 194);
  EXPECT_EQ(size.x, 40);
  EXPECT_EQ(size.y, 30);
  Move(500, 400);
  Frame();
  FrGetGeometry(f, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(pos.x, 495);
  EXPECT_EQ(pos.y, 394);
  EXPECT_EQ(size.x, 40);
  EXPECT_NE(FrGetMouseOver(), f) << "its mouse mask is empty";

  EXPECT_XQ_ASSERT(FrOpenCursorFrame(0, Proc(0), 0, {1, 1}, {0, 0}), "already open");
  ClearLog();
  EXPECT_EQ(FrCloseCursorFrame(), 1);
  ASSERT_FALSE(Messages(f).empty());
  EXPECT_EQ(Messages(f).front(), uint32_t(FR_MSG_CLOSE_QUERY)) << "the close protocol";
  EXPECT_FALSE(FrExists(f));
  EXPECT_EQ(FrCloseCursorFrame(), 0) << "none open";
  EXPECT_XQ_ASSERT(FrOpenCursorFrame(0, nullptr, 0, {1, 1}, {0, 0}), "without a procedure");
}

TEST_F(FrSoftwareCursorTest, ACloseRefusedStillForgetsTheFrameAndADragsEndClosesIt) {
  Script(1, FR_MSG_CLOSE_QUERY, Refuse());
  FrId refusing = FrOpenCursorFrame(0, Proc(1), 0, {10, 10}, {0, 0});
  EXPECT_EQ(FrCloseCursorFrame(), 0);
  EXPECT_TRUE(FrExists(refusing));
  EXPECT_FALSE(FrIsCursorFrame(FrFromId(refusing)));
  FrDestroy(refusing);

  FrId source = Add(100, 100, 50, 50);
  FrId f = FrOpenCursorFrame(0, Proc(0), 0, {10, 10}, {0, 0});
  FrBeginDrag(source, FrButtonLeft, 0, 1, nullptr, 0);
  FrCancelDrag();
  EXPECT_FALSE(FrExists(f));
  // A destroyed cursor frame is forgotten: a new one may open.
  FrId g = FrOpenCursorFrame(0, Proc(0), 0, {10, 10}, {0, 0});
  FrDestroy(g);
  EXPECT_EQ(FrCloseCursorFrame(), 0);
  EXPECT_TRUE(FrOpenCursorFrame(0, Proc(0), 0, {10, 10}, {0, 0}));
}

}  // namespace

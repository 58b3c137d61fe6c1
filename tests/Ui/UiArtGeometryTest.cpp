// The UI art's geometry: textured quads read back, and the loading band drawn
// through the whole chain (renderer, Direct3D 9 layer, GL executor) into pixels.
#include "Ui/UiArtDrawApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include "support/content/ContentUi.h"
#include "support/ui/UiGoldenKit.h"

#include <cstdlib>
#include <vector>

namespace {

class UiArtGoldenTest : public UiGoldenKit {};

TEST_F(UiArtGoldenTest, LoadingBandOnASmallFrame) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    // Bit n of the mask asks for content layer n, so 0x2 goes with the layer argument 1; change
    // one and the other must follow.
    if (rec->mask & 0x2) UiLoadingGradient(msg->frameId, {rec->width, rec->height}, 1);
    return 0u;
  });
  const FrId frame = Create(0, 0);
  FrSetRect(frame, {0, 0}, {128, 128});
  Frame();
  Frame();
  ExpectCorner("tests/Ui/data/UiLoadingBand.png", 128, 128);
}

// A framed panel in the art make run shows, over a bright backdrop: its body
// shows nothing of the backdrop, and what its own frame draws on a higher
// layer (a text's, 6) lies over the panel, not under it.
TEST_F(UiArtGoldenTest, APanelHidesTheBackdropAndLiesUnderItsFramesContent) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  for (ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain)) Archive().Add(f.id, 0, std::move(f.bytes));
  // The material colours carry alpha in their top byte. kBody has none because it is compared
  // directly with the 0xRRGGBB that at() returns, while the other two are masked first.
  constexpr uint32_t kBackdrop = 0xFFFF00FFu, kMark = 0xFF20E040u, kBody = 0x222C3Au;
  HGrMaterial backdrop = GrBuildSolidMaterial(kBackdrop, 0, 0), mark = GrBuildSolidMaterial(kMark, 0, 0);
  Script(0, FR_MSG_PAINT_LAYERS, [backdrop](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    const FrRect all = {0, 0, rec->width, rec->height};
    if (rec->mask & 1) FrAddSolidRect(msg->frameId, &all, backdrop, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
    return 0u;
  });
  Script(1, FR_MSG_PAINT_LAYERS, [mark](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    // The panel stands at (16, 16) and its margins are 8 left and 10 at the bottom, so x = 16 + 8
    // + 30 = 54 and y = 16 + 10 + 28 = 54.
    const FrRect square = {30, 28, 50, 48};  // client-local: screen (54, 54) to (74, 74)
    if (reinterpret_cast<const FrPaintRec*>(p1)->mask & (1u << 6))
      FrAddSolidRect(msg->frameId, &square, mark, Vec2{1, 1}, Vec2{0, 0}, 6, nullptr);
    return 0u;
  });
  const FrId back = Create(0, 0);
  FrSetRect(back, {0, 0}, {128, 128});
  // The 1 picks the second script above, so this frame draws the mark itself, and the handler
  // added next draws the panel art on the same frame.
  const FrId panel = Create(0, 1);
  FrAddHandler(panel, UiPanelFrameProc, 0);
  FrSetLayer(panel, 1);
  // Position, then size: the panel covers 16 to 112 both ways. That leaves (8, 8) on the backdrop,
  // (40, 90) on the body clear of the mark, and (64, 64) inside the mark.
  FrSetRect(panel, {16, 16}, {96, 96});
  Frame();
  Frame();
  const PngImage screen = GrChain::Screen(device);
  ASSERT_GE(screen.height, 128u);
  // The colour at (x, y) up from the screen's bottom left, as 0xRRGGBB.
  auto at = [&screen](uint32_t x, uint32_t y) {
    // Rows are stored top first, so y is flipped: on a screen 128 high, y = 8 reads row 119. The
    // height check above keeps the unsigned subtraction from wrapping.
    const uint8_t* p = &screen.rgb[(size_t(screen.height - 1 - y) * screen.width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  auto near = [](uint32_t got, uint32_t want) {
    // Compares channel by channel, as signed ints so that a negative difference does not wrap:
    // 0x24 passes for 0x22, 0x25 does not.
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(got >> s & 0xFF) - int(want >> s & 0xFF)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(at(8, 8), kBackdrop & 0xFFFFFF)) << std::hex << at(8, 8);
  EXPECT_TRUE(near(at(40, 90), kBody)) << "the panel's body: " << std::hex << at(40, 90);
  EXPECT_TRUE(near(at(64, 64), kMark & 0xFFFFFF)) << "the frame's own content: " << std::hex << at(64, 64);
  // The frames go before the materials, since their paint scripts hold the raw handles.
  FrDestroy(panel);
  FrDestroy(back);
  HandleClose(backdrop);
  HandleClose(mark);
}

// Geosets need only the renderer.
class UiArtQuadTest : public GrFixture {};

TEST_F(UiArtQuadTest, TextureSetsPerCorner) {
  // Sizes and origins differ from set to set, so mixed-up sets would fail. All are exact in
  // binary, which lets the sums below be compared with EXPECT_EQ.
  const Vec2 sizes[3] = {{1, 1}, {0.5f, 0.25f}, {2, 3}};
  const Vec2 origins[3] = {{0, 0}, {0.25f, 0.5f}, {-1, 4}};
  const uint32_t formats[3] = {257, 769, 1793};
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    HGrGeoset geoset = UiQuadGeoset({40, 20}, n, sizes, origins);
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(GrGeosetGetFormat(geoset), formats[n - 1]);
    // Fatal on a mismatch, because the buffer below has room for exactly four vertices.
    ASSERT_EQ(GrGeosetGetVertexCount(geoset), 4u);
    // Floats per vertex: three for the position and two for each texture set, so 5, 7 or 9.
    const uint32_t stride = 3 + 2 * n;
    std::vector<float> v(4 * stride);
    std::vector<uint16_t> indices(6);
    uint32_t vertexBase = 0, indexBase = 0;
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    GrGeosetAppendTo(geoset, v.data(), formats[n - 1], indices.data(), &vertexBase, &indexBase, nullptr, &identity);
    const float corners[4][2] = {{0, 20}, {40, 20}, {0, 0}, {40, 0}};
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(v[c * stride], corners[c][0]);
      EXPECT_EQ(v[c * stride + 1], corners[c][1]);
      for (uint32_t i = 0; i < n; ++i) {
        const float u = origins[i].x + ((c == 1 || c == 3) ? sizes[i].x : 0);
        // The second coordinate grows downwards, towards the corners at y = 0. With n = 2, corner
        // 3 of set 1 gives u = 0.25 + 0.5 and w = 0.5 + 0.25, read from v[26] and v[27].
        const float w = origins[i].y + ((c == 2 || c == 3) ? sizes[i].y : 0);
        EXPECT_EQ(v[c * stride + 3 + 2 * i], u) << "corner " << c << " set " << i;
        EXPECT_EQ(v[c * stride + 4 + 2 * i], w) << "corner " << c << " set " << i;
      }
    }
    // Two triangles share the diagonal from corner 1 to corner 2 and wind the same way.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    HandleClose(geoset);
  }
}

}  // namespace

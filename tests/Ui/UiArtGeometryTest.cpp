// The UI art's geometry: textured quads read back, and the loading band drawn
// through the whole chain (renderer, Direct3D 9 layer, GL executor) into pixels.
#include "Ui/UiArtDrawApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include "support/ui/UiGoldenKit.h"

#include <vector>

namespace {

class UiArtGoldenTest : public UiGoldenKit {};

TEST_F(UiArtGoldenTest, LoadingBandOnASmallFrame) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec->mask & 0x2) UiLoadingGradient(msg->frameId, {rec->width, rec->height}, 1);
    return 0u;
  });
  const FrId frame = Create(0, 0);
  FrSetRect(frame, {0, 0}, {128, 128});
  Frame();
  Frame();
  ExpectCorner("tests/Ui/data/UiLoadingBand.png", 128, 128);
}

// Geosets need only the renderer.
class UiArtQuadTest : public GrFixture {};

TEST_F(UiArtQuadTest, TextureSetsPerCorner) {
  const Vec2 sizes[3] = {{1, 1}, {0.5f, 0.25f}, {2, 3}};
  const Vec2 origins[3] = {{0, 0}, {0.25f, 0.5f}, {-1, 4}};
  const uint32_t formats[3] = {257, 769, 1793};
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    HGrGeoset geoset = UiQuadGeoset({40, 20}, n, sizes, origins);
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(GrGeosetGetFormat(geoset), formats[n - 1]);
    ASSERT_EQ(GrGeosetGetVertexCount(geoset), 4u);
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
        const float w = origins[i].y + ((c == 2 || c == 3) ? sizes[i].y : 0);
        EXPECT_EQ(v[c * stride + 3 + 2 * i], u) << "corner " << c << " set " << i;
        EXPECT_EQ(v[c * stride + 4 + 2 * i], w) << "corner " << c << " set " << i;
      }
    }
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    HandleClose(geoset);
  }
}

}  // namespace

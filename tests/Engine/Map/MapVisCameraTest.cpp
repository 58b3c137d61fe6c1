// Map visibility's footprint from a real camera: on flat ground every cell
// the renderer's cell cull puts in view is visible, and no other.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Map/MapVisApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Level ground at height 0 for each block asked for: 33 x 33 vertices, one more each way than its
// 32 cells, as neighbours share an edge.
void Flat(int32_t, int32_t, float* out) {
  for (int i = 0; i < 33 * 33; ++i) out[i] = 0.0f;
}

class MapVisCameraTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    MakeDevice();
  }
  void TearDown() override {
    // The source was a local of the test body and is gone by now, so the seam is emptied before
    // the reset.
    MapVisSetSourceForTest(nullptr);
    MapVisReset();
    GrFixture::TearDown();
  }
};

TEST_F(MapVisCameraTest, FlatGroundShowsTheCameraFootprint) {
  constexpr int32_t kSide = 2048;  // cells; the window's origin falls on the 192-unit world grid
  const MapVisSource source{{0, 0, kSide * 96.0f, kSide * 96.0f}, Flat, nullptr};
  MapVisSetSourceForTest(&source);
  struct Case {
    float yaw, pitch, fov, depth;
  } cases[] = {{0.4f, -0.7f, 1.0f, 9000}, {2.5f, -0.3f, 0.8f, 20000}, {-1.2f, -1.4f, 1.2f, 5000}};
  for (const Case& c : cases) {
    // The eye stays at one point in all three cases, and an update may keep its earlier result for
    // an unmoved eye; the reset makes each camera compute afresh.
    MapVisReset();
    const Vec3 eye{1000 * 96.0f + 48, 1000 * 96.0f + 48, 1500};
    const Vec3 dir{std::cos(c.pitch) * std::cos(c.yaw), std::cos(c.pitch) * std::sin(c.yaw), std::sin(c.pitch)};
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, Vec3Sum(eye, dir), {0, 0, 1});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, c.fov, c.depth, 1.3f);
    bool changed = false, water = false;
    // Heights count downwards here, so the eye 1500 up in the z-up view goes in as -1500.
    MapVisUpdate(&changed, &water, eye.x, eye.y, -1500, 1e30f);
    const MapVisWindow w = MapVisGetWindow();
    const int32_t ox = int32_t(w.originX / 192), oy = int32_t(w.originY / 192);
    ASSERT_EQ(float(ox) * 192, w.originX);
    ASSERT_EQ(float(oy) * 192, w.originY);
    const float cell[2] = {192, 192};
    const int rows[2] = {oy - MAPVIS_CELLS, oy};
    std::vector<int> ranges(2 * MAPVIS_CELLS);
    int bounds[4];
    GrCullCells(cell, rows, reinterpret_cast<int(*)[2]>(ranges.data()), bounds);
    const uint32_t* grid = MapGetVisibleList(0, 0, nullptr);
    int32_t seen = 0;
    for (int32_t r = 0; r < MAPVIS_CELLS; ++r) {
      // Window rows run down from originY, the cull's rows up from rows[0]. With ox 304 and oy
      // 704, the eye's world row 500 is window row 203, found at 704 - 1 - 203 - 304 = 196.
      const int* range = &ranges[2 * (oy - 1 - r - rows[0])];
      const bool none = range[0] == 0 && range[1] == 0;
      for (int32_t col = 0; col < MAPVIS_CELLS; ++col) {
        const int32_t g = col + ox;
        const bool want = !none && g >= range[0] && g <= range[1];
        const bool got = grid[r * 13 + col / 32] >> (col % 32) & 1;
        ASSERT_EQ(got, want) << c.yaw << " cell " << col << " " << r;
        seen += got;
      }
    }
    // Two empty footprints would also agree, so some ground must have been seen.
    EXPECT_GT(seen, 50) << c.yaw;
  }
}

}  // namespace

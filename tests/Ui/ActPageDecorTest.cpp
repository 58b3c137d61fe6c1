// The account wizards' page decoration: the band's place along the top of
// the page, its texture by the handler value, its texels by the page's state,
// and the pages that carry it.
#include "Ui/ActEditApi.h"

#include "Ui/UiArtApi.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <vector>

namespace {

class ActPageDecorTest : public UiKit {};

TEST_F(ActPageDecorTest, BandAlongTheTopFromTheValuesTexture) {
  for (const uint32_t value : {ACT_PAGE_DECOR_PAGE, ACT_PAGE_DECOR_EMAIL, ACT_PAGE_DECOR_ADDRESS}) {
    SCOPED_TRACE(value);
    const FrId page = FrCreate(host, 0, 1, FrSolidBackgroundProc, 0, u"Page");
    FrAddHandler(page, ActPageDecorProc, value);
    FrSetRect(page, {100, 50}, {600, 500});
    Frame();
    std::vector<HGrModel> bands;
    // On layer 1, over the page's background or panel frame on layer 0.
    for (HGrModel m : LayerModels(page, 1))
      if (ArtShown(m, {UI_ART_PAGE_DECOR_EVEN, UI_ART_PAGE_DECOR_ODD})) bands.push_back(m);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_TRUE(ShowsArt(bands[0], value & 1 ? UI_ART_PAGE_DECOR_ODD : UI_ART_PAGE_DECOR_EVEN));
    // 380 high at the top, its right edge 8 in; the normal state's texels.
    FrRect box = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const FrKitVertex& v : ModelVertices(bands[0]))
      box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x), std::max(box.y1, v.y)};
    EXPECT_FLOAT_EQ(box.x0, 0);
    EXPECT_FLOAT_EQ(box.x1, 600 - ACT_PAGE_DECOR_INSET);
    EXPECT_FLOAT_EQ(box.y0, 500 - ACT_PAGE_DECOR_HEIGHT);
    EXPECT_FLOAT_EQ(box.y1, 500);
    const ActPageDecorTexels texels = ActPageDecorTexelsFor(value & 1, false, false);
    float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
    for (const FrKitVertex& v : ModelVertices(bands[0]))
      u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
    // Texture coordinates sit half a texel inside the window.
    constexpr float kTexel = 1 / 512.0f;
    EXPECT_NEAR(u0, texels.origin[0] * kTexel, kTexel);
    EXPECT_NEAR(u1, (texels.origin[0] + texels.size[0]) * kTexel, kTexel);
    EXPECT_NEAR(v1 - v0, texels.size[1] * kTexel, 2 * kTexel);
    FrDestroy(page);
  }
}

}  // namespace

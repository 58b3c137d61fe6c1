// Painting composite textures: a component's pictures copied into every
// rectangle of its layout (profession 1, both sexes, full and low
// resolution), tinted where its mask allows, and nothing outside.
#include "Client/Const/ConstApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The opaque colour that fills the model's textures before painting, so a stray write shows up
// against it.
constexpr uint32_t kCpsTexFill = 0xFF305070u;
constexpr uint32_t kCpsTexTolerance = 12;  // a colour coded again in another block kind
// Colour A tints the armour texture and colour B the skin texture. They differ, so swapping them
// would fail the comparison.
const uint8_t kCpsTexColourA[5] = {160, 64, 40, 40, 128};
const uint8_t kCpsTexColourB[5] = {110, 70, 200, 80, 128};

// Paints and checks one layout, a sex and a resolution, at a time.
class CpsTexTest : public CpsPaintKit {
 protected:
  void PaintEachComponent(uint32_t sex, uint32_t lowRes);
};

// Sex 0 and 1 at full resolution, sex 0 at low resolution.
TEST_F(CpsTexTest, EveryRectangleHoldsItsPartAndNothingElseChanges) {
  const uint32_t layouts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& layout : layouts) PaintEachComponent(layout[0], layout[1]);
}

// Paints each component alone onto a newly filled model. It then works out every expected pixel
// from the source picture, its coloured copy and the mask, and compares both textures with that.
void CpsTexTest::PaintEachComponent(uint32_t sex, uint32_t lowRes) {
  SCOPED_TRACE("sex " + std::to_string(sex) + (lowRes ? " low resolution" : " full resolution"));
  // 1 at full and 2 at low resolution. Layout coordinates are in full-size pixels, so each is
  // divided by it: an edge at 256 lies at 128 in the low one.
  const uint32_t divisor = lowRes + 1;
  DropComponents();  // the parts' files change with the layout: nothing cached from the last
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    // The two conditions cover all four combinations: component 0 has both, 1 only the armour
    // tint, 4 only the skin mask and 5 neither.
    const bool skinMask = c % 2 == 0, armourTint = c < 4;
    PutParts(sex, MODEL_TEX_BLITID_SKIN, c, skinMask);
    PutParts(sex, CPS_BLIT_ARMOUR, c, armourTint);
    CompositeComponent* comp = NewComponent();
    comp->flags = CPS_COMP_TINT_SKIN | (armourTint ? CPS_COMP_TINT_ARMOUR : 0);
    comp->textures[CPS_TEX_SKIN] = Part(CpsPaintPictureFile(c, MODEL_TEX_BLITID_SKIN), lowRes);
    if (skinMask) comp->textures[CPS_TEX_SKIN_MASK] = Part(CpsPaintMaskFile(c, MODEL_TEX_BLITID_SKIN), lowRes);
    comp->textures[CPS_TEX_ARMOUR] = Part(CpsPaintPictureFile(c, CPS_BLIT_ARMOUR), lowRes);
    if (armourTint) comp->textures[CPS_TEX_ARMOUR_MASK] = Part(CpsPaintMaskFile(c, CPS_BLIT_ARMOUR), lowRes);
    CpsComponentSetColourA(comp, kCpsTexColourA);
    CpsComponentSetColourB(comp, kCpsTexColourB);

    HModel model = CompositeModel(lowRes, kCpsTexFill);
    // Read before the blit, so the outside check compares with what the texture really held, not
    // with the fill constant.
    CpsKitPicture before[2] = {Read(Slot(model, 0)), Read(Slot(model, 1))};
    CpsComponentBlit(comp, model, 1, sex, c, lowRes);

    for (uint32_t blit = 0; blit < 2; ++blit) {
      SCOPED_TRACE("blit id " + std::to_string(blit));
      const uint32_t picture = blit == 0 ? CPS_TEX_SKIN : CPS_TEX_ARMOUR;
      const CpsColour* colour = blit == 0 ? comp->colourB : comp->colourA;
      const bool tinted = blit == 0 || armourTint;
      // Relies on each mask's index following directly after its picture's.
      const bool masked = comp->textures[picture + 1] != nullptr;
      const CpsKitPicture after = Read(Slot(model, blit));
      uint32_t w, h;
      ConstCompositeTextureSize(blit, &w, &h);
      ASSERT_EQ(after.width, w / divisor);
      ASSERT_EQ(after.height, h / divisor);
      const CpsKitPicture source = Read(comp->textures[picture]);
      const CpsKitPicture coloured = Coloured(comp->textures[picture], colour);
      const CpsKitPicture mask = masked ? Read(comp->textures[picture + 1]) : CpsKitPicture{};
      std::vector<bool> inside(after.argb.size());
      uint32_t count = 0, box[4] = {};
      const ConstRect* rects = ConstCompositeRects(1, sex, blit, c, &count);
      // A component may have no rectangles in a texture. Then no bounds are asked for, and the
      // whole texture must stay unchanged.
      if (count) {
        ASSERT_TRUE(CpsComponentBounds(1, sex, blit, c, box));
        ASSERT_GE(source.height, (box[3] - box[1]) / divisor);
      }
      uint32_t wrong = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const ConstRect r = rects[i];
        for (uint32_t y = r.top / divisor; y < r.bottom / divisor; ++y)
          for (uint32_t x = r.left / divisor; x < r.right / divisor; ++x) {
            inside[size_t(y) * after.width + x] = true;
            // The picture's origin is the top left corner of the box around all the rectangles.
            // With a box starting at 256, x = 300 reads source column 44.
            const uint32_t sx = x - box[0] / divisor, sy = y - box[1] / divisor;
            // Without a mask the tint covers the whole part; with one it applies where the mask's
            // alpha is at least 128.
            const bool through = tinted && (!masked || mask.At(sx, sy) >> 24 >= 128);
            const uint32_t want = through ? coloured.At(sx, sy) | 0xFF000000u : source.At(sx, sy);
            // The counter rises only on a mismatch, and only the first three are printed.
            if (!CpsKitNear(after.At(x, y) | 0xFF000000u, want, kCpsTexTolerance) && wrong++ < 3)
              ADD_FAILURE() << "rectangle " << i << " at " << x << "," << y << std::hex << ": " << after.At(x, y)
                            << " not " << want << " (source " << source.At(sx, sy) << ")";
          }
      }
      // Pixels outside must match exactly, with no tolerance. The counter carries on from the
      // rectangles, so these may go unprinted after many earlier mismatches, but the total below
      // still fails.
      for (size_t i = 0; i < after.argb.size(); ++i)
        if (!inside[i] && after.argb[i] != before[blit].argb[i] && wrong++ < 6)
          ADD_FAILURE() << "outside the layout at " << i % after.width << "," << i / after.width;
      EXPECT_EQ(wrong, 0u);
    }
  }
}

}  // namespace

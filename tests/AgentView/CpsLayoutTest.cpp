// The composite layout and its edges: profession 1's rectangles as the
// game's tables give them, the composite textures' sizes, models without the
// blit id's texture, components without rectangles, arguments out of range.
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A known colour under every blit, so that an untouched texture can be told from a painted one.
constexpr uint32_t kCpsLayoutFill = 0xFF305070u;
const uint8_t kCpsLayoutColour[5] = {160, 64, 40, 40, 128};

// The layout of profession 1 as the game's tables give it: per sex, blit id
// (skin, armour, emblem) and component, the rectangles.
struct CpsLayoutRow {
  // An empty rectangle list is a real expectation: the component has no place in that texture.
  uint32_t sex, blitId, component;
  std::vector<ConstRect> rects;
};
const std::vector<CpsLayoutRow>& CpsLayoutProfessionOneRows() {
  // Built on the first call and kept, so the reference handed out stays valid. It holds 2 sexes *
  // 8 components * 3 blit ids = 48 rows.
  static const std::vector<CpsLayoutRow> rows = [] {
    std::vector<CpsLayoutRow> r;
    for (uint32_t sex = 0; sex < 2; ++sex) {
      // Rectangles are left, top, right, bottom, with right and bottom exclusive: {0, 0, 256, 128}
      // ends where {256, 0, 384, 128} begins. The skin rows are the same for both sexes.
      const std::vector<std::vector<ConstRect>> skin = {
          {{0, 0, 256, 128}}, {{0, 0, 256, 128}}, {{0, 0, 256, 128}}, {{256, 128, 512, 256}, {384, 0, 512, 128}},
          {{256, 0, 384, 128}}, {{128, 128, 256, 256}}, {{0, 128, 128, 256}}, {}};
      std::vector<std::vector<ConstRect>> armour = {
          {{384, 448, 512, 512}}, {{256, 448, 384, 512}}, {{256, 256, 512, 384}, {256, 384, 512, 448}},
          {{0, 0, 256, 256}, {256, 0, 512, 128}}, {{256, 128, 512, 256}}, {{0, 256, 256, 384}},
          {{0, 384, 256, 512}}, {}};
      // For sex 1 component 0 has no armour rectangle. Its area {384, 448, 512, 512} goes to
      // component 2 instead, as that component's third rectangle, so the order of the list matters
      // to the comparison.
      if (sex == 1) {
        armour[0] = {};
        armour[2].push_back({384, 448, 512, 512});
      }
      for (uint32_t c = 0; c < 8; ++c) {
        r.push_back({sex, MODEL_TEX_BLITID_SKIN, c, skin[c]});
        r.push_back({sex, CPS_BLIT_ARMOUR, c, armour[c]});
        // Only component 7 has a place in the emblem texture, and it fills all of its 256 by 128.
        r.push_back({sex, CPS_BLIT_EMBLEM, c, c == 7 ? std::vector<ConstRect>{{0, 0, 256, 128}} : std::vector<ConstRect>{}});
      }
    }
    return r;
  }();
  return rows;
}

using CpsLayoutTest = CpsPaintKit;

TEST_F(CpsLayoutTest, TheLayoutOfProfessionOneIsTheGamesTable) {
  for (const CpsLayoutRow& row : CpsLayoutProfessionOneRows()) {
    uint32_t count = 0;
    const ConstRect* rects = ConstCompositeRects(1, row.sex, row.blitId, row.component, &count);
    // Must end the test on a mismatch, since the loop below indexes the expected rectangles with
    // the count from the table.
    ASSERT_EQ(count, row.rects.size()) << row.sex << " " << row.blitId << " " << row.component;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_TRUE(rects[i].left == row.rects[i].left && rects[i].top == row.rects[i].top &&
                  rects[i].right == row.rects[i].right && rects[i].bottom == row.rects[i].bottom)
          << row.sex << " " << row.blitId << " " << row.component << " " << i;
    }
  }
  // The other professions' rows stay inside their textures.
  for (uint32_t p = 0; p < CPS_PROFESSIONS; ++p)
    for (uint32_t sex = 0; sex < 2; ++sex)
      for (uint32_t blit = 0; blit < 3; ++blit) {
        uint32_t w, h;
        // The full size for this blit id is the limit that the rectangles' right and bottom edges
        // may reach but not pass.
        ConstCompositeTextureSize(blit, &w, &h);
        for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
          uint32_t count = 0;
          // A component without rectangles gives count 0 and is skipped by the loop. Otherwise
          // each rectangle must be non-empty, inside the texture, and start at multiples of 4.
          const ConstRect* rects = ConstCompositeRects(p, sex, blit, c, &count);
          for (uint32_t i = 0; i < count; ++i)
            EXPECT_TRUE(rects[i].left < rects[i].right && rects[i].right <= w && rects[i].top < rects[i].bottom &&
                        rects[i].bottom <= h && rects[i].left % 4 == 0 && rects[i].top % 4 == 0)
                << p << " " << sex << " " << blit << " " << c;
        }
      }
}

// Each component alone on a fresh model: its skin picture (masked on even
// components, tinted whole on odd ones) and its armour picture (masked and
// tinted on components 0-3, copied plainly on 4-7).
TEST_F(CpsLayoutTest, CompositeTexturesHaveTheTablesSizesAndHalfAtLowResolution) {
  // Indexed by low resolution, blit id, then width and height. The second group halves both sides
  // of the first, as with the armour texture's 512 by 512 and 256 by 256.
  const uint32_t sizes[2][3][2] = {{{512, 256}, {512, 512}, {256, 128}}, {{256, 128}, {256, 256}, {128, 64}}};
  for (uint32_t low = 0; low < 2; ++low) {
    HModel model = CompositeModel(low, kCpsLayoutFill);
    for (uint32_t blit = 0; blit < 3; ++blit) {
      const CpsKitPicture p = Read(Slot(model, blit));
      EXPECT_EQ(p.width, sizes[low][blit][0]) << low << " " << blit;
      EXPECT_EQ(p.height, sizes[low][blit][1]) << low << " " << blit;
      // The texture must carry the full chain of levels for its own size, so the low-resolution
      // one is measured by its halved size.
      EXPECT_EQ(Levels(Slot(model, blit)), GrImageLevelCount({p.width, p.height}));
    }
  }
  // The low-resolution argument is a flag of 0 or 1, and 2 is refused.
  EXPECT_XQ_ASSERT(CpsCreateCompositeTexture(0, 2, 0), "low-resolution");
}

TEST_F(CpsLayoutTest, AModelWithoutTheTextureIsLoggedForAColouredBlitAndSkippedForAPlainOne) {
  PutParts(0, CPS_BLIT_ARMOUR, 4, true);
  const float origin[3] = {0, 0, 0};
  HModel bare = Keep(ModelCreateSimple(u"", origin));
  HGrTexture picture = Keep(Part(CpsPaintPictureFile(4, CPS_BLIT_ARMOUR), 0));
  HGrTexture mask = Keep(Part(CpsPaintMaskFile(4, CPS_BLIT_ARMOUR), 0));
  CpsColour* colour = CpsColourFromEntry(kCpsLayoutColour);
  // Empties the log of whatever the set-up wrote, so that the next two checks see only the blits.
  TakeLog();
  CpsBlitComponentTexture(bare, picture, 1, 0, CPS_BLIT_ARMOUR, 4, 0, 0);
  // The plain blit gives up silently when the model lacks the texture; the coloured one below must
  // log exactly one line.
  EXPECT_TRUE(TakeLog().empty());
  Composite::ITextureBlit(bare, picture, 1, 0, CPS_BLIT_ARMOUR, 4, 0, 0, colour, mask);
  const std::vector<std::string> lines = TakeLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Composite::ITextureBlit(): ModelGetTexture() with blit id 1 failed"), std::string::npos);
  // The blits only borrow the colour, so the caller deletes it.
  delete colour;
}

// A component without a rectangle in a blit id's layout (component 7's
// armour; component 0's armour for sex 1) paints nothing there.
TEST_F(CpsLayoutTest, AComponentWithoutRectanglesPaintsNothing) {
  struct Case {
    uint32_t sex, component;
  };
  // These are the two gaps of the armour layout: component 7 has no rectangle for either sex,
  // component 0 has none for sex 1.
  for (const Case& k : {Case{0, 7}, Case{1, 0}}) {
    uint32_t box[4];
    // With no rectangles there are no bounds: the call answers false and the box is not read.
    EXPECT_FALSE(CpsComponentBounds(1, k.sex, CPS_BLIT_ARMOUR, k.component, box));
    PutParts(k.sex, CPS_BLIT_ARMOUR, k.component, true);
    HModel model = CompositeModel(0, kCpsLayoutFill);
    // Taken before any blit. The whole picture is compared after the three ways of painting:
    // coloured through a mask, coloured without one, and plain.
    const CpsKitPicture before = Read(Slot(model, CPS_BLIT_ARMOUR));
    HGrTexture picture = Keep(Part(CpsPaintPictureFile(k.component, CPS_BLIT_ARMOUR), 0));
    HGrTexture mask = Keep(Part(CpsPaintMaskFile(k.component, CPS_BLIT_ARMOUR), 0));
    CpsColour* colour = CpsColourFromEntry(kCpsLayoutColour);
    Composite::ITextureBlit(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0, colour, mask);
    Composite::ITextureBlit(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0, colour, nullptr);
    CpsBlitComponentTexture(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0);
    EXPECT_EQ(Read(Slot(model, CPS_BLIT_ARMOUR)).argb, before.argb);
    delete colour;
  }
}

TEST_F(CpsLayoutTest, OutOfRangeArgumentsAreProgrammingErrors) {
  HModel model = CompositeModel(0, kCpsLayoutFill);
  // Serves merely as a valid texture, leaving one bad argument in each call. The expected text
  // shows that the check for that argument fired and not another.
  HGrTexture t = Slot(model, 2);
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 11, 0, 0, 0, 0, 0), "profession");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 2, 0, 0, 0, 0), "sex");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 6, 0, 0, 0), "blit id");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 0, 8, 0, 0), "component");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 0, 0, 2, 0), "low-resolution");
}

}  // namespace

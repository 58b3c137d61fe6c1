// Painting composite textures: a component's pictures copied into every
// rectangle of its layout (profession 1, both sexes, full and low
// resolution), tinted where its mask allows, nothing outside; the models
// without a texture; the components without rectangles.
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/CpsTexInternal.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Composites start out in this one opaque colour, so a texel painted outside the layout shows up
// as a change from it.
constexpr uint32_t kCpsTexFill = 0xFF305070u;
constexpr uint32_t kCpsTexTolerance = 12;  // a colour coded again in another block kind
// Colour A is expected on armour and colour B on skin. The two differ so that swapping them would
// fail the comparison.
const uint8_t kCpsTexColourA[5] = {160, 64, 40, 40, 128};
const uint8_t kCpsTexColourB[5] = {110, 70, 200, 80, 128};

// The layout of profession 1 as the game's tables give it: per sex, blit id
// (skin, armour, emblem) and component, the rectangles.
struct CpsTexRow {
  uint32_t sex, blitId, component;
  std::vector<ConstRect> rects;
};
// The table is built once, on first use, and holds 48 rows: two sexes, eight components, three
// blit ids. Components without rectangles get an empty row, so the test also checks that the
// game's table has none there.
const std::vector<CpsTexRow>& CpsTexProfessionOneRows() {
  static const std::vector<CpsTexRow> rows = [] {
    std::vector<CpsTexRow> r;
    for (uint32_t sex = 0; sex < 2; ++sex) {
      const std::vector<std::vector<ConstRect>> skin = {
          {{0, 0, 256, 128}}, {{0, 0, 256, 128}}, {{0, 0, 256, 128}}, {{256, 128, 512, 256}, {384, 0, 512, 128}},
          {{256, 0, 384, 128}}, {{128, 128, 256, 256}}, {{0, 128, 128, 256}}, {}};
      std::vector<std::vector<ConstRect>> armour = {
          {{384, 448, 512, 512}}, {{256, 448, 384, 512}}, {{256, 256, 512, 384}, {256, 384, 512, 448}},
          {{0, 0, 256, 256}, {256, 0, 512, 128}}, {{256, 128, 512, 256}}, {{0, 256, 256, 384}},
          {{0, 384, 256, 512}}, {}};
      // For sex 1 the rectangle 384,448 to 512,512 belongs to component 2 instead of component 0.
      // Component 2 then has three rectangles, and its bounding box grows from 256x192 to 256x256.
      if (sex == 1) {
        armour[0] = {};
        armour[2].push_back({384, 448, 512, 512});
      }
      for (uint32_t c = 0; c < 8; ++c) {
        r.push_back({sex, MODEL_TEX_BLITID_SKIN, c, skin[c]});
        r.push_back({sex, CPS_BLIT_ARMOUR, c, armour[c]});
        r.push_back({sex, CPS_BLIT_EMBLEM, c, c == 7 ? std::vector<ConstRect>{{0, 0, 256, 128}} : std::vector<ConstRect>{}});
      }
    }
    return r;
  }();
  return rows;
}

// A part's file ids: the picture and its mask of a component's blit id (each
// with its low-resolution file at id + 1).
uint32_t CpsTexPictureFile(uint32_t component, uint32_t blitId) { return 61000 + component * 40 + blitId * 10; }
// The offset of 4 keeps masks clear of the picture's two ids. Component 2 with blit id 1 has
// pictures 61090 and 61091 and masks 61094 and 61095.
uint32_t CpsTexMaskFile(uint32_t component, uint32_t blitId) { return CpsTexPictureFile(component, blitId) + 4; }

// The mask lets the colour through on blocks whose x + y is odd.
uint32_t CpsTexMaskTexel(uint32_t x, uint32_t y) { return ((x / 4 + y / 4) & 1 ? 0xFF000000u : 0) | 0x808080u; }

class CpsTexTest : public CpsTexKit {
 protected:
  // The components are reset before the kit's own teardown, while what the kit set up is still
  // there.
  void TearDown() override {
    for (CompositeComponent& c : components_) CpsComponentReset(&c);
    CpsTexKit::TearDown();
  }
  // The pointer leads into a vector, so it holds only until the next call, which may move the
  // elements. Use each component up before asking for another.
  CompositeComponent* NewComponent() {
    components_.emplace_back();
    CpsComponentInit(&components_.back());
    return &components_.back();
  }
  // The component's picture and mask files of a blit id, at full and low
  // resolution (the picture covers the component's bounding box).
  void PutParts(uint32_t sex, uint32_t blitId, uint32_t component, bool mask) {
    uint32_t box[4];
    // A component without rectangles has no bounding box. It still gets a 64x64 picture, so tests
    // can try to paint it and see that nothing happens.
    if (!CpsComponentBounds(1, sex, blitId, component, box)) box[0] = box[1] = 0, box[2] = box[3] = 64;
    // Textures have sides of powers of two: the box at the picture's top left.
    const auto pow2 = [](uint32_t v) {
      // Starting at 4 keeps a side at least one compression block long. A box 192 high gets a
      // picture 256 high, whose lower rows are never looked up.
      uint32_t p = 4;
      while (p < v) p <<= 1;
      return p;
    };
    const uint32_t w = pow2(box[2] - box[0]), h = pow2(box[3] - box[1]);
    const PixelFormat format = blitId == MODEL_TEX_BLITID_SKIN ? PIXEL_DXT1 : PIXEL_DXT5;
    for (uint32_t low = 0; low < 2; ++low) {
      // The seed differs for each component, blit id and resolution, so a picture taken from the
      // wrong file has other colours. Component 2, blit id 1, low resolution gives 16 + 2 + 1 =
      // 19.
      const uint32_t seed = component * 8 + blitId * 2 + low;
      // The colour depends only on x / 4 and y / 4, so each 4x4 block has a single colour and a
      // block copied to the wrong place is noticed.
      PutTexture(CpsTexPictureFile(component, blitId) + low, format, w >> low, h >> low, 1,
                 [seed](uint32_t x, uint32_t y, uint32_t) { return ContentExactBlockColour(seed, x / 4, y / 4); });
      if (mask)
        PutTexture(CpsTexMaskFile(component, blitId) + low, PIXEL_DXT5, w >> low, h >> low, 1,
                   [](uint32_t x, uint32_t y, uint32_t) { return CpsTexMaskTexel(x, y); });
    }
  }
  // Callers pass the full-resolution id in both cases; only the flag asks for the low-resolution
  // picture. The files must have been put in place by PutParts first.
  HGrTexture Part(uint32_t file, uint32_t lowRes) {
    return CpsCacheGetTexture(file, lowRes ? CPS_CACHE_LOW_RES : CPS_CACHE_SYNTHESIZE, nullptr);
  }
  // What a texture looks like with a colour applied.
  CpsKitPicture Coloured(HGrTexture source, const CpsColour* colour) {
    // Applying a colour changes the texture it is given, so it works on a duplicate and the
    // component's own picture stays usable as the untinted reference.
    HGrTexture copy = Keep(GrTextureDuplicate(source));
    colour->Apply(copy);
    return Read(copy);
  }

  std::vector<CompositeComponent> components_;
};

TEST_F(CpsTexTest, TheLayoutOfProfessionOneIsTheGamesTable) {
  for (const CpsTexRow& row : CpsTexProfessionOneRows()) {
    uint32_t count = 0;
    const ConstRect* rects = ConstCompositeRects(1, row.sex, row.blitId, row.component, &count);
    // This must stop the test on a mismatch, because the loop below indexes both lists by the same
    // count.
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
        ConstCompositeTextureSize(blit, &w, &h);
        for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
          uint32_t count = 0;
          const ConstRect* rects = ConstCompositeRects(p, sex, blit, c, &count);
          // Rectangles are half-open, so right and bottom may equal the texture's size. Left and
          // top must fall on a 4-texel block boundary. The loops take in profession 1 as well.
          for (uint32_t i = 0; i < count; ++i)
            EXPECT_TRUE(rects[i].left < rects[i].right && rects[i].right <= w && rects[i].top < rects[i].bottom &&
                        rects[i].bottom <= h && rects[i].left % 4 == 0 && rects[i].top % 4 == 0)
                << p << " " << sex << " " << blit << " " << c;
        }
      }
}

struct CpsTexPaintCase {
  uint32_t sex, lowRes;
};

class CpsTexPaintTest : public CpsTexTest, public ::testing::WithParamInterface<CpsTexPaintCase> {};

// Each component alone on a fresh model: its skin picture (masked on even
// components, tinted whole on odd ones) and its armour picture (masked and
// tinted on components 0-3, copied plainly on 4-7).
TEST_P(CpsTexPaintTest, EveryRectangleHoldsItsPartAndNothingElseChanges) {
  // The divisor is 1 at full and 2 at low resolution, and scales the table's full-size
  // coordinates. It holds only for lowRes values 0 and 1.
  const uint32_t sex = GetParam().sex, lowRes = GetParam().lowRes, divisor = lowRes + 1;
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    // The two switches vary independently, so the eight components cover all four combinations.
    // Component 5, for example, has an unmasked skin tint and plain armour.
    const bool skinMask = c % 2 == 0, armourTint = c < 4;
    PutParts(sex, MODEL_TEX_BLITID_SKIN, c, skinMask);
    PutParts(sex, CPS_BLIT_ARMOUR, c, armourTint);
    CompositeComponent* comp = NewComponent();
    comp->flags = CPS_COMP_TINT_SKIN | (armourTint ? CPS_COMP_TINT_ARMOUR : 0);
    comp->textures[CPS_TEX_SKIN] = Part(CpsTexPictureFile(c, MODEL_TEX_BLITID_SKIN), lowRes);
    if (skinMask) comp->textures[CPS_TEX_SKIN_MASK] = Part(CpsTexMaskFile(c, MODEL_TEX_BLITID_SKIN), lowRes);
    comp->textures[CPS_TEX_ARMOUR] = Part(CpsTexPictureFile(c, CPS_BLIT_ARMOUR), lowRes);
    if (armourTint) comp->textures[CPS_TEX_ARMOUR_MASK] = Part(CpsTexMaskFile(c, CPS_BLIT_ARMOUR), lowRes);
    CpsComponentSetColourA(comp, kCpsTexColourA);
    CpsComponentSetColourB(comp, kCpsTexColourB);

    HModel model = CompositeModel(lowRes, kCpsTexFill);
    // Both textures are read before the blit, as the reference for every texel outside the
    // rectangles.
    CpsKitPicture before[2] = {Read(Slot(model, 0)), Read(Slot(model, 1))};
    CpsComponentBlit(comp, model, 1, sex, c, lowRes);

    for (uint32_t blit = 0; blit < 2; ++blit) {
      SCOPED_TRACE("blit id " + std::to_string(blit));
      const uint32_t picture = blit == 0 ? CPS_TEX_SKIN : CPS_TEX_ARMOUR;
      const CpsColour* colour = blit == 0 ? comp->colourB : comp->colourA;
      const bool tinted = blit == 0 || armourTint;
      // This relies on each mask's slot directly following its picture's slot in the component's
      // texture array.
      const bool masked = comp->textures[picture + 1] != nullptr;
      const CpsKitPicture after = Read(Slot(model, blit));
      uint32_t w, h;
      ConstCompositeTextureSize(blit, &w, &h);
      ASSERT_EQ(after.width, w / divisor);
      ASSERT_EQ(after.height, h / divisor);
      const CpsKitPicture source = Read(comp->textures[picture]);
      const CpsKitPicture coloured = Coloured(comp->textures[picture], colour);
      // Without a mask this stays an empty picture. The test for masked below comes first, so it
      // is never looked up.
      const CpsKitPicture mask = masked ? Read(comp->textures[picture + 1]) : CpsKitPicture{};
      std::vector<bool> inside(after.argb.size());
      uint32_t count = 0, box[4] = {};
      const ConstRect* rects = ConstCompositeRects(1, sex, blit, c, &count);
      if (count) {
        ASSERT_TRUE(CpsComponentBounds(1, sex, blit, c, box));
        ASSERT_GE(source.height, (box[3] - box[1]) / divisor);
      }
      // The count runs on through both loops. At most three texels are reported inside the
      // rectangles, and outside ones only while the total is below six, but every mismatch counts
      // towards the final check.
      uint32_t wrong = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const ConstRect r = rects[i];
        for (uint32_t y = r.top / divisor; y < r.bottom / divisor; ++y)
          for (uint32_t x = r.left / divisor; x < r.right / divisor; ++x) {
            inside[size_t(y) * after.width + x] = true;
            // The source position is relative to the component's bounding box, not to the single
            // rectangle. For sex 0, component 2's armour box starts at 256,256, so texel 300,400
            // in its second rectangle comes from 44,144. At low resolution 150,200 comes from
            // 22,72.
            const uint32_t sx = x - box[0] / divisor, sy = y - box[1] / divisor;
            // The mask's alpha is written as 0 or 255, so half is a clear dividing line even after
            // block compression.
            const bool through = tinted && (!masked || mask.At(sx, sy) >> 24 >= 128);
            const uint32_t want = through ? coloured.At(sx, sy) | 0xFF000000u : source.At(sx, sy);
            if (!CpsKitNear(after.At(x, y) | 0xFF000000u, want, kCpsTexTolerance) && wrong++ < 3)
              ADD_FAILURE() << "rectangle " << i << " at " << x << "," << y << std::hex << ": " << after.At(x, y)
                            << " not " << want << " (source " << source.At(sx, sy) << ")";
          }
      }
      // Texels outside must match exactly, without the tolerance, since blocks that aren't painted
      // have no reason to be coded again.
      for (size_t i = 0; i < after.argb.size(); ++i)
        if (!inside[i] && after.argb[i] != before[blit].argb[i] && wrong++ < 6)
          ADD_FAILURE() << "outside the layout at " << i % after.width << "," << i / after.width;
      EXPECT_EQ(wrong, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CpsTexPaintTest,
                         ::testing::Values(CpsTexPaintCase{0, 0}, CpsTexPaintCase{1, 0}, CpsTexPaintCase{0, 1}),
                         [](const ::testing::TestParamInfo<CpsTexPaintCase>& i) {
                           return "Sex" + std::to_string(i.param.sex) + (i.param.lowRes ? "LowRes" : "Full");
                         });

TEST_F(CpsTexTest, CompositeTexturesHaveTheTablesSizesAndHalfAtLowResolution) {
  // Indexed by resolution, then blit id, then width and height.
  const uint32_t sizes[2][3][2] = {{{512, 256}, {512, 512}, {256, 128}}, {{256, 128}, {256, 256}, {128, 64}}};
  for (uint32_t low = 0; low < 2; ++low) {
    HModel model = CompositeModel(low, kCpsTexFill);
    for (uint32_t blit = 0; blit < 3; ++blit) {
      const CpsKitPicture p = Read(Slot(model, blit));
      EXPECT_EQ(p.width, sizes[low][blit][0]) << low << " " << blit;
      EXPECT_EQ(p.height, sizes[low][blit][1]) << low << " " << blit;
      // The composite must carry a full chain of mip levels for its size.
      EXPECT_EQ(Levels(Slot(model, blit)), GrImageLevelCount({p.width, p.height}));
    }
  }
  EXPECT_XQ_ASSERT(CpsCreateCompositeTexture(0, 2, 0), "low-resolution");
}

TEST_F(CpsTexTest, AModelWithoutTheTextureIsLoggedForAColouredBlitAndSkippedForAPlainOne) {
  PutParts(0, CPS_BLIT_ARMOUR, 4, true);
  const float origin[3] = {0, 0, 0};
  HModel bare = Keep(ModelCreateSimple(u"", origin));
  HGrTexture picture = Keep(Part(CpsTexPictureFile(4, CPS_BLIT_ARMOUR), 0));
  HGrTexture mask = Keep(Part(CpsTexMaskFile(4, CPS_BLIT_ARMOUR), 0));
  CpsColour* colour = CpsColourFromEntry(kCpsTexColourA);
  // Empties the log of anything written during the setup, so the checks below see only what the
  // two blits write.
  TakeLog();
  CpsBlitComponentTexture(bare, picture, 1, 0, CPS_BLIT_ARMOUR, 4, 0, 0);
  EXPECT_TRUE(TakeLog().empty());
  Composite::ITextureBlit(bare, picture, 1, 0, CPS_BLIT_ARMOUR, 4, 0, 0, colour, mask);
  const std::vector<std::string> lines = TakeLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Composite::ITextureBlit(): ModelGetTexture() with blit id 1 failed"), std::string::npos);
  delete colour;
}

// A component without a rectangle in a blit id's layout (component 7's
// armour; component 0's armour for sex 1) paints nothing there.
TEST_F(CpsTexTest, AComponentWithoutRectanglesPaintsNothing) {
  struct Case {
    uint32_t sex, component;
  };
  // These are the two empty armour rows: component 7 for sex 0, and component 0 for sex 1, whose
  // rectangle went to component 2.
  for (const Case& k : {Case{0, 7}, Case{1, 0}}) {
    uint32_t box[4];
    EXPECT_FALSE(CpsComponentBounds(1, k.sex, CPS_BLIT_ARMOUR, k.component, box));
    PutParts(k.sex, CPS_BLIT_ARMOUR, k.component, true);
    HModel model = CompositeModel(0, kCpsTexFill);
    const CpsKitPicture before = Read(Slot(model, CPS_BLIT_ARMOUR));
    HGrTexture picture = Keep(Part(CpsTexPictureFile(k.component, CPS_BLIT_ARMOUR), 0));
    HGrTexture mask = Keep(Part(CpsTexMaskFile(k.component, CPS_BLIT_ARMOUR), 0));
    CpsColour* colour = CpsColourFromEntry(kCpsTexColourA);
    // Three ways of painting are tried in turn: coloured through a mask, coloured whole, and
    // copied plainly. One comparison at the end covers them all, as none may change a texel.
    Composite::ITextureBlit(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0, colour, mask);
    Composite::ITextureBlit(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0, colour, nullptr);
    CpsBlitComponentTexture(model, picture, 1, k.sex, CPS_BLIT_ARMOUR, k.component, 0, 0);
    EXPECT_EQ(Read(Slot(model, CPS_BLIT_ARMOUR)).argb, before.argb);
    delete colour;
  }
}

TEST_F(CpsTexTest, OutOfRangeArgumentsAreProgrammingErrors) {
  HModel model = CompositeModel(0, kCpsTexFill);
  HGrTexture t = Slot(model, 2);
  // Each call has just one argument out of range and the rest valid, so the expected word in the
  // message shows which check fired.
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 11, 0, 0, 0, 0, 0), "profession");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 2, 0, 0, 0, 0), "sex");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 6, 0, 0, 0), "blit id");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 0, 8, 0, 0), "component");
  EXPECT_XQ_ASSERT(CpsBlitComponentTexture(model, t, 1, 0, 0, 0, 2, 0), "low-resolution");
}

}  // namespace

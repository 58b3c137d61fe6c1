// Golden pictures of composite painting: the skin, armour and emblem
// textures of a test character (eight components, skin colour, two dyes, a
// cape emblem) and four cape emblems. Textures with alpha are shown as their
// colours beside their alpha in grey. XQ_UPDATE_GOLDEN=1 rewrites them.
#include "Client/Const/ConstApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/Png.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Paints composite textures through the painting calls, from source pictures computed in code, and
// compares each result with a stored PNG. Sources are registered under file ids first; component
// and cape painting then draw into a destination texture, which is read back, turned into an RGB
// image and checked by name. Component records live in comps_ so that they outlast the test body
// and are reset before the kit is torn down.
const char* const kCpsPicFolder = "tests/AgentView/data/";
constexpr uint32_t kCpsPicFiles = 64000;
// Sixteen ids are set aside per component, and the offsets within them stay apart for blits 0 and
// 1: component 4, blit 1 with mask gives 64000 + 64 + 4 + 2 = 64070.
uint32_t CpsPicFile(uint32_t component, uint32_t blitId, bool mask) { return kCpsPicFiles + component * 16 + blitId * 4 + mask * 2; }

// With alpha the image is twice as wide: in a 256 wide texture, the texel at x = 10 has its colour
// in column 10 and its alpha in column 266.
PngImage CpsPicPng(const CpsKitPicture& p, bool withAlpha) {
  PngImage img;
  img.width = withAlpha ? p.width * 2 : p.width;
  img.height = p.height;
  img.rgb.resize(size_t(img.width) * img.height * 3);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.At(x, y);
      uint8_t* o = &img.rgb[(size_t(y) * img.width + x) * 3];
      o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
      if (withAlpha) {
        uint8_t* a = &img.rgb[(size_t(y) * img.width + p.width + x) * 3];
        a[0] = a[1] = a[2] = uint8_t(v >> 24);
      }
    }
  return img;
}

class CpsPictureTest : public CpsTexKit {
 protected:
  void TearDown() override {
    // This has to run before the kit's own teardown, as the components were given textures from
    // the cache. In a test that leaves comps_ empty the loop does nothing.
    for (CompositeComponent& c : comps_) CpsComponentReset(&c);
    CpsTexKit::TearDown();
  }
  // A shape's background (a pennant) and overlay (checks).
  void PutShape(const uint32_t* shape) {
    PutTexture(shape[0], PIXEL_DXT5, 256, 128, 9, [](uint32_t x, uint32_t y, uint32_t k) {
      // k is the mip level, and shifting by it gives full-size coordinates, so each level shows
      // the same shape: x = 5 on level 3 stands for X = 40.
      const uint32_t X = x << k, Y = y << k;
      return (X > 16 && X < 240 && Y > 8 + X / 16 ? 0xFF000000u : 0) | (Y < 64 ? 0xB0B0B0u : 0x909090u);
    });
    PutTexture(shape[1], PIXEL_DXT5, 256, 128, 9, [](uint32_t x, uint32_t y, uint32_t k) {
      const uint32_t X = x << k, Y = y << k;
      // Squares of 32 are opaque where column plus row is odd: (40, 10) gives 1 + 0 and is opaque,
      // (40, 40) gives 1 + 1 and is clear.
      return ((X / 32 + Y / 32) & 1 && Y < 112 ? 0xFF000000u : 0) | 0xD0A060u;
    });
  }
  void PutCape() {
    for (uint32_t s : {0u, 2u}) PutShape(ConstGetCapeShape(s));
    PutTexture(*ConstGetCapeEmblem(3), PIXEL_DXT5, 256, 128, 9, [](uint32_t x, uint32_t y, uint32_t k) {
      const float dx = float(x << k) - 128, dy = float(y << k) - 64;
      // A diamond around (128, 64): (150, 80) lies 22 + 16 = 38 away and is opaque, (170, 80) lies
      // 58 away and is clear.
      return (std::fabs(dx) + std::fabs(dy) < 48 ? 0xFF000000u : 0) | 0x808080u;
    });
    PutTexture(*ConstGetIconFileId(12), PIXEL_DXT5, 64, 64, 7, [](uint32_t x, uint32_t y, uint32_t k) {
      const uint32_t X = x << k, Y = y << k;
      return (X > 8 && X < 56 && Y > 20 && Y < 44 ? 0xFF000000u : 0) | 0xF0F0F0u;
    });
    // Emblem 0 and icon 0 are clear.
    PutTexture(*ConstGetCapeEmblem(0), PIXEL_DXT5, 256, 128, 9, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    PutTexture(*ConstGetIconFileId(0), PIXEL_DXT5, 64, 64, 7, [](uint32_t, uint32_t, uint32_t) { return 0u; });
  }
  void Check(const std::string& name, const CpsKitPicture& p, bool withAlpha) {
    EXPECT_EQ(PngCompareGolden(kCpsPicFolder + name + ".png", CpsPicPng(p, withAlpha), 2), 0u) << name;
  }
  std::vector<CompositeComponent> comps_;
};

TEST_F(CpsPictureTest, TheTestCharactersCompositeTextures) {
  // Components 0 and 2-6 are base parts tinted by the skin colour, 1 and 4
  // dyed items (4 with masks); every part has both pictures.
  const uint8_t skin[5] = {140, 70, 20, 90, 128};
  const float dyes[2][5] = {{0.05f, 1.1f, 2.4f, 0.9f, 1.0f}, {-0.1f, 1.0f, 4.2f, 1.2f, 1.0f}};
  comps_.resize(CPS_COMPONENT_COUNT);
  HModel model = CompositeModel(0, 0xFF000000u);
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    CompositeComponent& comp = comps_[c];
    CpsComponentInit(&comp);
    for (uint32_t blit = 0; blit < 2; ++blit) {
      uint32_t w, h;
      // A component without this picture keeps the texture entries that CpsComponentInit gave it;
      // w and h are read only after a true result.
      if (!CpsKitPartSize(0, blit, c, &w, &h)) continue;
      PutTexture(CpsPicFile(c, blit, false), blit ? PIXEL_DXT5 : PIXEL_DXT1, w, h, 1,
                 [c, blit](uint32_t x, uint32_t y, uint32_t) { return CpsKitPartTexel(c, blit, x, y); });
      PutTexture(CpsPicFile(c, blit, true), PIXEL_DXT5, w, h, 1,
                 [w, h](uint32_t x, uint32_t y, uint32_t) { return CpsKitRoundMask(w, h, x, y); });
      const uint32_t picture = blit ? CPS_TEX_ARMOUR : CPS_TEX_SKIN;
      comp.textures[picture] = CpsCacheGetTexture(CpsPicFile(c, blit, false), CPS_CACHE_SYNTHESIZE, nullptr);
      // A mask's entry directly follows its picture's. Blit 0 gets one for each component that has
      // the picture, blit 1 only for component 4.
      if (c == 4 || blit == 0)
        comp.textures[picture + 1] = CpsCacheGetTexture(CpsPicFile(c, blit, true), CPS_CACHE_SYNTHESIZE, nullptr);
    }
    comp.flags = CPS_COMP_TINT_ARMOUR | CPS_COMP_TINT_SKIN;
    if (c == 1 || c == 4) {
      CpsComponentSetDye(&comp, dyes[c == 4]);
    } else {
      CpsComponentSetColourB(&comp, skin);
    }
  }
  // Painting starts once all components are set up and runs in ascending order, which the stored
  // pictures depend on.
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) CpsComponentBlit(&comps_[c], model, 1, 0, c, 0);
  PutCape();
  const CpsCapeDesc cape = {0x8A, 0x6C, 0x2F, 2, 3, 12, 4};
  CpsDrawCapeEmblem(Slot(model, CPS_BLIT_EMBLEM), 0, 0, &cape);
  Check("CpsCharacterSkin", Read(Slot(model, MODEL_TEX_BLITID_SKIN)), false);
  Check("CpsCharacterArmour", Read(Slot(model, CPS_BLIT_ARMOUR)), true);
  Check("CpsCharacterEmblem", Read(Slot(model, CPS_BLIT_EMBLEM)), true);
}

TEST_F(CpsPictureTest, CapeEmblems) {
  PutCape();
  struct Case {
    const char* name;
    uint32_t lowRes, team;
    CpsCapeDesc cape;
    bool withCape;
  };
  const Case cases[] = {
      {"CpsCapeTeam", 0, 2, {}, false},
      {"CpsCapeTeamEmblem", 0, 5, {0x8A, 0x6C, 0x2F, 2, 3, 12, 3}, true},
      {"CpsCapeOwnColours", 0, 0, {0x8A, 0x6C, 0x2F, 2, 3, 12, 11}, true},
      {"CpsCapeLowRes", 1, 0, {0x9C, 0x3B, 0x8F, 2, 3, 12, 7}, true},
  };
  for (const Case& k : cases) {
    HGrTexture dest = Keep(CpsCreateCompositeTexture(CPS_BLIT_EMBLEM, k.lowRes, GR_TEX_MODIFIABLE));
    // Without a cape a null pointer is passed, so the row's zeroed descriptor is not used. lowRes
    // must match the value the texture was created with.
    CpsDrawCapeEmblem(dest, k.lowRes, k.team, k.withCape ? &k.cape : nullptr);
    Check(k.name, Read(dest), true);
  }
}

}  // namespace

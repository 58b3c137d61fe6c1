// Cape emblems: the shape's background coloured by the team colour or the
// cape's colour, the emblem through the background's colour, the overlay
// presets, the icon beside the middle, at full and low resolution; and the
// descriptions that guild data may hold out of range.
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentSkImage.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kCpsCapeTolerance = 12;
// Blocks a blend decoded and coded again (the icon's and overlay's first
// copy covers them): a step of a 5-bit channel.
constexpr uint32_t kCpsCapeRecoded = 16;
// The background: opaque blocks; the overlay opaque over its top-left
// quarter, the emblem over its left half, the icon whole.
uint32_t CpsCapeBackground(uint32_t x, uint32_t y, uint32_t level) { return ContentExactBlockColour(40 + level, x / 4, y / 4); }
uint32_t CpsCapeOverlay(uint32_t x, uint32_t y, uint32_t level) {
  const uint32_t w = 256 >> level, h = 128 >> level;
  return (x < w / 4 && y < h / 2 ? 0xFF000000u : 0) | 0xD08040u;
}
uint32_t CpsCapeEmblemTexel(uint32_t x, uint32_t, uint32_t level) { return (x < (128u >> level) ? 0xFF000000u : 0) | 0x808080u; }
uint32_t CpsCapeIcon(uint32_t, uint32_t, uint32_t) { return 0xFFE0E0E0u; }
uint32_t CpsCapeClear(uint32_t, uint32_t, uint32_t) { return 0x00808080u; }

class CpsCapeTest : public CpsTexKit {
 protected:
  void SetUp() override {
    CpsTexKit::SetUp();
    const uint32_t* shape = ConstGetCapeShape(0);
    PutTexture(shape[0], PIXEL_DXT5, 256, 128, 8, CpsCapeBackground);
    PutTexture(shape[1], PIXEL_DXT5, 256, 128, 8, CpsCapeOverlay);
    // Clear emblems and icons unless a test puts its own. (Work waiting for
    // a missing emblem or icon file holds the later work on the destination
    // until the file arrives.)
    for (uint32_t e : {0u, 5u}) PutTexture(*ConstGetCapeEmblem(e), PIXEL_DXT5, 256, 128, 8, CpsCapeClear);
    for (uint32_t i : {0u, 9u, 10u}) PutTexture(*ConstGetIconFileId(i), PIXEL_DXT5, 64, 64, 7, CpsCapeClear);
  }
  void PutEmblem(uint32_t emblem) { PutTexture(*ConstGetCapeEmblem(emblem), PIXEL_DXT5, 256, 128, 8, CpsCapeEmblemTexel); }
  void PutIcon(uint32_t icon) { PutTexture(*ConstGetIconFileId(icon), PIXEL_DXT5, 64, 64, 7, CpsCapeIcon); }
  CpsKitPicture Draw(uint32_t lowRes, uint32_t team, const CpsCapeDesc* cape) {
    HGrTexture dest = Keep(CpsCreateCompositeTexture(CPS_BLIT_EMBLEM, lowRes, GR_TEX_MODIFIABLE));
    CpsDrawCapeEmblem(dest, lowRes, team, cape);
    return Read(dest);
  }
  // The background file with a colour record applied.
  CpsKitPicture Background(uint32_t lowRes, const float colour[5]) {
    HGrTexture bg = Keep(CpsCacheGetTexture(ConstGetCapeShape(0)[0], lowRes ? CPS_CACHE_HALF : CPS_CACHE_FILE, nullptr));
    HGrTexture copy = Keep(GrTextureDuplicate(bg));
    GrTextureAdjustColor(copy, colour[0], colour[1], colour[2], colour[3], colour[4]);
    return Read(copy);
  }
  // Texels of `got` against `want` within the rectangle (block middles).
  static uint32_t Wrong(const CpsKitPicture& got, const CpsKitPicture& want, uint32_t x0, uint32_t y0, uint32_t x1,
                        uint32_t y1, uint32_t tolerance = kCpsCapeTolerance) {
    uint32_t wrong = 0;
    for (uint32_t y = y0 + 1; y < y1; y += 4)
      for (uint32_t x = x0 + 1; x < x1; x += 4) wrong += !CpsKitNear(got.At(x, y), want.At(x, y), tolerance);
    return wrong;
  }
};

TEST_F(CpsCapeTest, TheBackgroundTakesTheTeamColourOrTheCapesBackgroundColour) {
  const CpsKitPicture team = Draw(0, 3, nullptr);
  EXPECT_EQ(Wrong(team, Background(0, ConstGetColor(3)->v), 0, 0, 256, 128), 0u);
  // Overlay 0, and no emblem or icon file: the coloured background alone.
  m_archive.Remove(*ConstGetCapeEmblem(5), 0);
  m_archive.Remove(*ConstGetIconFileId(9), 0);
  const CpsCapeDesc cape = {0x6A, 0x8C, 0x88, 0, 5, 9, 0};
  HGrTexture dest = Keep(CpsCreateCompositeTexture(CPS_BLIT_EMBLEM, 0, GR_TEX_MODIFIABLE));
  CpsDrawCapeEmblem(dest, 0, 0, &cape);
  const CpsKitPicture own = Read(dest);
  EXPECT_EQ(Wrong(own, Background(0, ConstGetColorRecord(0x6A).v), 0, 0, 256, 128), 0u);
  EXPECT_GT(Wrong(own, team, 0, 0, 256, 128), 0u);
  // The work on the missing files waits for them (fetched in the background).
  PutTexture(*ConstGetCapeEmblem(5), PIXEL_DXT5, 256, 128, 8, CpsCapeClear);
  PutTexture(*ConstGetIconFileId(9), PIXEL_DXT5, 64, 64, 7, CpsCapeClear);
  EXPECT_EQ(Wrong(Read(dest), own, 0, 0, 256, 128, kCpsCapeRecoded), 0u);
  EXPECT_XQ_ASSERT(Draw(0, 0, nullptr), "neither");
}

TEST_F(CpsCapeTest, TheEmblemShowsTheTeamColourDarkenedOrTheEmblemColour) {
  PutEmblem(5);
  PutEmblem(0);  // the same picture
  CpsCapeDesc cape = {0x6A, 0x8C, 0x88, 0, 5, 9, 0};
  ConstColorRecord darker = *ConstGetColor(3);
  darker.v[0] -= 0.25f;
  const CpsKitPicture team = Draw(0, 3, &cape);
  EXPECT_EQ(Wrong(team, Background(0, darker.v), 0, 0, 128, 128, kCpsCapeRecoded), 0u);          // under the emblem
  EXPECT_EQ(Wrong(team, Background(0, ConstGetColor(3)->v), 128, 0, 256, 128, kCpsCapeRecoded), 0u);
  const CpsKitPicture own = Draw(0, 0, &cape);
  EXPECT_EQ(Wrong(own, Background(0, ConstGetColorRecord(0x8C).v), 0, 0, 128, 128, kCpsCapeRecoded), 0u);
  EXPECT_EQ(Wrong(own, Background(0, ConstGetColorRecord(0x6A).v), 128, 0, 256, 128, kCpsCapeRecoded), 0u);
  // Emblem numbers of 32 and more count as 0 (whose file is the same picture).
  cape.emblem = 37;
  EXPECT_EQ(Wrong(Draw(0, 3, &cape), team, 0, 0, 256, 128), 0u);
}

TEST_F(CpsCapeTest, EachOverlayPresetTintsTheOverlayOnly) {
  CpsCapeDesc cape = {0x6A, 0x8C, 0x88, 0, 5, 9, 0};
  const CpsKitPicture plain = Draw(0, 0, &cape);
  const float part[CPS_CAPE_OVERLAYS][5] = {
      {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
      {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
      {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
      {0.9f, 1.0f, 2.8f, 0.9f, 1.0f}};
  std::vector<CpsKitPicture> drawn;
  for (uint32_t n = 1; n <= CPS_CAPE_OVERLAYS; ++n) {
    for (uint32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(kCpsCapeOverlayPresets[n - 1][i], part[n - 1][i]) << n;
    cape.overlay = n;
    drawn.push_back(Draw(0, 0, &cape));
    EXPECT_GT(Wrong(drawn.back(), plain, 0, 0, 64, 64), 0u) << n;  // the overlay's quarter
    EXPECT_EQ(Wrong(drawn.back(), plain, 64, 0, 256, 128, kCpsCapeRecoded), 0u) << n;
    EXPECT_EQ(Wrong(drawn.back(), plain, 0, 64, 64, 128, kCpsCapeRecoded), 0u) << n;
  }
  for (uint32_t a = 0; a < drawn.size(); ++a)
    for (uint32_t b = a + 1; b < drawn.size(); ++b)
      EXPECT_GT(Wrong(drawn[a], drawn[b], 0, 0, 64, 64, 0), 0u) << a + 1 << " " << b + 1;
  // An overlay past the presets (guild data) draws none and says so.
  TakeLog();
  cape.overlay = 14;
  EXPECT_EQ(Draw(0, 0, &cape).argb, plain.argb);
  const std::vector<std::string> lines = TakeLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("overlay 14"), std::string::npos);
}

TEST_F(CpsCapeTest, TheIconStandsAt104Or52AtLowResolution) {
  PutIcon(9);
  CpsCapeDesc cape = {0x6A, 0x8C, 0x88, 0, 5, 9, 0};
  for (uint32_t low = 0; low < 2; ++low) {
    SCOPED_TRACE(low);
    const uint32_t x = 104 >> low, side = 64 >> low;
    const CpsKitPicture with = Draw(low, 0, &cape);
    CpsCapeDesc without = cape;
    without.icon = 10;  // a clear icon
    const CpsKitPicture plain = Draw(low, 0, &without);
    EXPECT_EQ(with.width, 256u >> low);
    EXPECT_EQ(Wrong(with, plain, 0, 0, x, with.height), 0u);
    EXPECT_EQ(Wrong(with, plain, x + side, 0, with.width, with.height), 0u);
    EXPECT_EQ(Wrong(with, plain, x, side, x + side, with.height), 0u);
    EXPECT_GT(Wrong(with, plain, x, 0, x + side, side), side * side / 32);
  }
}

// Guild data out of range: a shape of 9 or more counts as 0, and so does a
// colour word past the colour table.
TEST_F(CpsCapeTest, ShapesAndColoursPastTheTablesCountAsZero) {
  const CpsCapeDesc zero = {0, 0, 0, 0, 40, 0, 0};
  const CpsCapeDesc wide = {0x1234, 0x5678, 0x9ABC, 12, 40, 0, 0};
  EXPECT_EQ(Draw(0, 0, &wide).argb, Draw(0, 0, &zero).argb);
}

// The entry points: a blank emblem texture (its memory comes with the first
// drawing, so until then the back end sees the renderer's 4 x 4 stand-in) and
// the cape drawn into it, at both resolutions.
TEST_F(CpsCapeTest, TheEmblemEntryPointsMakeABlankTextureAndDrawTheCapeIntoIt) {
  const CpsCapeDesc cape = {0x4A, 0x8C, 0x88, 0, 5, 9, 0};
  for (uint32_t low = 0; low < 2; ++low) {
    SCOPED_TRACE(low);
    const auto blank = [this, low] {
      HGrTexture t = Keep(CpsCreateEmblemTexture(low));
      const auto* d = static_cast<const CIGrTexture2dData*>(GrTexFromHandle(t)->data);
      EXPECT_EQ(d->size.width, 256u >> low);
      EXPECT_EQ(d->size.height, 128u >> low);
      EXPECT_EQ(d->format, PixelFormat(ConstCompositeTextureFormat(CPS_BLIT_EMBLEM)));
      EXPECT_EQ(d->flags & (GR_TEX_MODIFIABLE | GR_TEX_LOD_BIAS), GR_TEX_MODIFIABLE | (low ? GR_TEX_LOD_BIAS : 0));
      EXPECT_FALSE(d->HasPixels());
      return t;
    };
    EXPECT_EQ(Read(blank()).width, 4u);

    HGrTexture team = blank();
    CpsBlitTexture(team, low, nullptr, 3);
    const CpsKitPicture teamPicture = Read(team);
    ASSERT_EQ(teamPicture.width, 256u >> low);
    EXPECT_EQ(Wrong(teamPicture, Background(low, ConstGetColor(3)->v), 0, 0, 256 >> low, 128 >> low), 0u);

    HGrTexture own = blank();
    CpsBlitTexture(own, low, &cape, 0);
    const CpsKitPicture ownPicture = Read(own);
    ASSERT_EQ(ownPicture.height, 128u >> low);
    EXPECT_EQ(Wrong(ownPicture, Background(low, ConstGetColorRecord(0x4A).v), 0, 0, 256 >> low, 128 >> low,
                    kCpsCapeRecoded),
              0u);
  }
}

// The demo content's cape pictures: every shape with its overlay, an
// emblem and an icon drawn at both resolutions. A picture the cape's blits
// cannot take (they keep the cape's colour or alpha, which only block-coded
// pictures allow) is refused with a log line and leaves its part undrawn.
TEST_F(CpsCapeTest, TheDemoArtDrawsEveryPartOfEveryShape) {
  for (auto& [id, bytes] : ContentTabardArt()) m_archive.Add(id, 0, bytes);
  LogLines log;
  for (uint32_t shape = 0; shape < ConstGetIconPairCount(); ++shape)
    for (uint32_t low = 0; low < 2; ++low) {
      SCOPED_TRACE(std::to_string(shape) + (low ? " low" : " full"));
      const CpsCapeDesc cape = {0x4A, 0x8C, 0x88, shape, 5, 9, 1 + shape % CPS_CAPE_OVERLAYS};
      const CpsKitPicture drawn = Draw(low, 0, &cape);
      ASSERT_EQ(drawn.width, 256u >> low);
      // Each part shows when another of its colour, or none of it, changes the picture.
      struct Part {
        const char* what;
        uint32_t CpsCapeDesc::*word;
        uint32_t other;
      } parts[] = {{"emblem", &CpsCapeDesc::emblemColour, 0x2F},
                   {"icon", &CpsCapeDesc::iconColour, 0x2F},
                   {"overlay", &CpsCapeDesc::overlay, 0}};
      for (const Part& part : parts) {
        CpsCapeDesc changed = cape;
        changed.*part.word = part.other;
        EXPECT_GT(Wrong(drawn, Draw(low, 0, &changed), 0, 0, drawn.width, drawn.height), 0u)
            << "the " << part.what << " drew nothing";
      }
    }
  EXPECT_FALSE(log.Has("ProcessBlt")) << "a cape picture the cape's blits refuse";
}

}  // namespace

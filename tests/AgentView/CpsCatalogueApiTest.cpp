// The composite catalogue's queries and manifests, and interface pictures.
#include "Engine/Graphics/GrBuildApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsDataInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsApiKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentItemPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCcaItem = CONTENT_CATALOGUE_ITEM;  // kind 14 of profession 1

class CpsCatalogueApiTest : public CpsApiKit {};

// ---- Catalogue and manifests -------------------------------------------------------------------------

TEST_F(CpsCatalogueApiTest, CatalogueQueries) {
  struct Case {
    uint32_t id, kind, item;
  } cases[] = {
      {0, 20, 0},                          {CONTENT_CATALOGUE_RECORDS, 20, 0}, {0xFFFF, 20, 0},
      {CONTENT_CATALOGUE_FIRST_ID, 1, 0},  {kCcaItem, 14, 1},                  {kCcaItem + 5, 19, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(CpsGetKind(k.id), k.kind);
    EXPECT_EQ(CpsIsItem(k.id), k.item);
  }
  EXPECT_EQ(CpsMatchesKind(kCcaItem, 1, 14), 1u);
  EXPECT_EQ(CpsMatchesKind(kCcaItem, 0, 14), 0u);
  EXPECT_EQ(CpsMatchesKind(kCcaItem, 1, 15), 0u);
  EXPECT_EQ(CpsMatchesKind(0, 0, 20), 0u);
  uint32_t count = 0;
  const uint16_t* list = CpsGetPartList(14, 0, 1, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], kCcaItem);
}

TEST_F(CpsCatalogueApiTest, ManifestsCollectTheRecordsFiles) {
  const CompositeRecord* item = CpsDataGetRecord(kCcaItem);
  const CompositeRecord* dev = CpsDataGetRecord(CONTENT_CATALOGUE_DEV_ITEM);
  ASSERT_TRUE(item && dev);
  const auto has = [](const Array<uint32_t>& a, uint32_t v) { return std::find(a.begin(), a.end(), v) != a.end(); };

  struct Case {
    const char* name;
    uint32_t count;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"none", 0, {}, {}},
      {"development only", 1, {CONTENT_CATALOGUE_DEV_ITEM}, {}},
      {"item, fields in order",
       1,
       {kCcaItem},
       {item->fields[0], item->fields[1], item->fields[2], item->fields[5], item->fields[6], item->fields[7],
        item->fields[10]}},
      {"unknown", 1, {CONTENT_CATALOGUE_RECORDS}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Array<uint32_t> files;
    CpsCollectManifest(k.count, k.count ? k.ids.data() : nullptr, &files);
    EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()), k.expected);
  }
  EXPECT_FALSE(log.Has("Non-item composite"));

  // A part that is no item is logged and still collected.
  Array<uint32_t> files;
  const uint32_t skeleton = CONTENT_CATALOGUE_FIRST_ID;
  CpsCollectManifest(1, &skeleton, &files);
  EXPECT_TRUE(log.Has("Non-item composite " + std::to_string(skeleton) + " requested for manifest"));
  EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()), std::vector<uint32_t>{CONTENT_CATALOGUE_FILES});
  EXPECT_XQ_ASSERT(CpsCollectManifest(1, nullptr, &files), "manifest");

  // Every record: textures as their low-resolution files, geometry and models as they are.
  Array<uint32_t> all;
  CpsAddAllComposites(&all);
  for (uint32_t f : {1u, 2u, 6u, 7u}) {
    EXPECT_TRUE(has(all, item->fields[f] + 1)) << f;
    EXPECT_FALSE(has(all, item->fields[f])) << f;
    EXPECT_FALSE(has(all, dev->fields[f] + 1)) << f;
  }
  for (uint32_t f : {0u, 5u, 10u}) EXPECT_TRUE(has(all, item->fields[f])) << f;
}

// ---- Interface pictures -------------------------------------------------------------------------

TEST_F(CpsCatalogueApiTest, InterfacePicturesAndTheirStandIns) {
  PutUiPictures();
  uint32_t width = 0;
  // A composite without geometry: a white square, the composite named.
  EXPECT_EQ(TakeTexel(CpsLoadUiTextureFlags(CONTENT_CATALOGUE_RECORDS, 4), &width), 0xFFFFFFFFu);
  EXPECT_EQ(width, 4u);
  EXPECT_TRUE(log.Has("LoadUiTexture(): Composite " + std::to_string(CONTENT_CATALOGUE_RECORDS) +
                      " does not have geometry."));
  EXPECT_XQ_ASSERT(CpsLoadUiTextureFlags(0, 4), "composite 0");
  EXPECT_XQ_ASSERT(CpsLoadUiTexturePortrait(0), "composite 0");

  struct Case {
    const char* name;
    uint32_t file, dye;
    uint32_t colour;  // of the texel at (0, 0)
    bool missing;     // the stand-in's line
  } cases[] = {
      {"no picture", CPS_KIT_BODY_FILE, 0, CPS_API_KIT_DEFAULT_COLOUR, true},
      {"picture without mask", CPS_API_KIT_PICTURE_ONLY, 3, CPS_API_KIT_PICTURE_COLOUR, false},
      {"default dye", CPS_API_KIT_MASKED, 0, CPS_API_KIT_PICTURE_COLOUR, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.Clear();
    const uint32_t texel = TakeTexel(CpsLoadUiTextureDyed(k.file, 0, k.dye, 0));
    EXPECT_TRUE(CpsApiKitNear(texel, k.colour)) << std::hex << texel;
    char line[96];
    std::snprintf(line, sizeof line, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", k.file);
    EXPECT_EQ(log.Has(line), k.missing);
  }

  // A dye: a 64 x 64 texture, the dye's colour where the mask lets it
  // through, the picture's elsewhere, whatever formats the model file's
  // picture and mask come in (pictures without a preserve-colour writer of
  // their own once ended the program).
  struct Dyed {
    const char* name;
    uint32_t file;
    PixelFormat picture, mask;
  } dyedCases[] = {
      {"DXT3 picture and mask", CPS_API_KIT_MASKED, PIXEL_DXT3, PIXEL_DXT3},
      {"ARGB 8888 picture and mask", 0x3F1A2, PIXEL_ARGB8888, PIXEL_ARGB8888},
      {"DXT1 picture, ARGB 4444 mask", 0x3F1A3, PIXEL_DXT1, PIXEL_ARGB4444},
      {"RGB 565 picture, A 8 mask", 0x3F1A4, PIXEL_RGB565, PIXEL_A8},
      {"DXT5 picture and mask", 0x3F1A5, PIXEL_DXT5, PIXEL_DXT5},
  };
  for (const Dyed& k : dyedCases) {
    SCOPED_TRACE(k.name);
    if (k.file != CPS_API_KIT_MASKED) PutMaskedPicture(k.file, k.picture, k.mask);
    HGrTexture dyed = CpsLoadUiTextureDyed(k.file, 0, 3, 0);
    const std::vector<uint32_t> texels = Read(dyed, &width);
    HandleClose(dyed);
    ASSERT_EQ(width, 64u);
    EXPECT_FALSE(CpsApiKitNear(texels[0], CPS_API_KIT_PICTURE_COLOUR)) << std::hex << texels[0];
    EXPECT_TRUE(CpsApiKitNear(texels[63], CPS_API_KIT_PICTURE_COLOUR)) << std::hex << texels[63];
    EXPECT_EQ(texels[0], texels[64 * 63 + 31]);
  }

  // A file that yields a mask without its picture (the model library's reader
  // stood in for) takes the defaults; both reads ask for flags 0x70.
  struct ImageRead {
    uint32_t pictureFlags, maskFlags;
  };
  static std::vector<ImageRead> reads;
  reads.clear();
  CpsTestSetUiImageLoader([](const wchar*, HGrTexture* picture, uint32_t pictureFlags, HGrTexture* mask,
                             uint32_t maskFlags) {
    reads.push_back({pictureFlags, maskFlags});
    *picture = nullptr;
    *mask = GrBuildSolidTexture(0xFFFFFFFF);
  });
  log.Clear();
  EXPECT_TRUE(CpsApiKitNear(TakeTexel(CpsLoadUiTextureFlags(CPS_API_KIT_PICTURE_ONLY, 0)), CPS_API_KIT_DEFAULT_COLOUR));
  CpsTestSetUiImageLoader(nullptr);
  EXPECT_TRUE(log.Has("LoadUiTexture(): Model (fileId = 0x3f1a0) missing ui texture."));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].pictureFlags, 0x70u);
  EXPECT_EQ(reads[0].maskFlags, 0x70u);

  // An item's picture comes from its data.
  Item(901, CPS_API_KIT_PICTURE_ONLY, 0);
  EXPECT_TRUE(CpsApiKitNear(TakeTexel(CpsLoadItemUiTexture(901)), CPS_API_KIT_PICTURE_COLOUR));
  EXPECT_XQ_ASSERT(CpsLoadItemUiTexture(0), "item 0");
}

// The demo content's item pictures as make run's bags show them: a custom
// dye tints the drawing and leaves the dark cell around it as drawn (a mask
// smaller than the picture once let the tint take the whole picture, and the
// cell came out black).
TEST_F(CpsCatalogueApiTest, TheDemoPicturesTakeADyeWhereDrawn) {
  for (const ContentUiFile& f : ContentItemPictureFiles()) archive.Add(f.id, MDL_STREAM_DELIVERED, f.bytes);
  constexpr uint32_t kCell = 0xFF202428, kDrawn = 0xFF3060E0;  // the dye picture's cell and bottle
  constexpr uint32_t kCellAt[] = {64 * 2 + 2, 64 * 60 + 60, 64 * 40 + 8}, kBottleAt = 64 * 40 + 32;
  struct Case {
    const char* name;
    uint32_t dye, flags;
    bool tinted;
  } cases[] = {
      {"the default dye", 57400, 0, false},
      {"no custom dye in the list form", 0, CPS_ITEM_CUSTOM_DYE, false},
      {"dye 3", 3, CPS_ITEM_CUSTOM_DYE, true},
      {"dyes 2 and 5 mixed", 0x52, CPS_ITEM_CUSTOM_DYE, true},
  };
  uint32_t item = 910;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Item(++item, CONTENT_ITEM_PICTURE_DYE, 10, 0, k.dye, k.flags);
    uint32_t width = 0;
    HGrTexture picture = CpsLoadItemUiTexture(item);
    const std::vector<uint32_t> texels = Read(picture, &width);
    HandleClose(picture);
    ASSERT_EQ(width, 64u);
    for (uint32_t at : kCellAt) EXPECT_TRUE(CpsApiKitNear(texels[at], kCell)) << at << ": " << std::hex << texels[at];
    const uint32_t bottle = texels[kBottleAt];
    EXPECT_EQ(CpsApiKitNear(bottle, kDrawn), !k.tinted) << std::hex << bottle;
    const uint32_t brightest = std::max({(bottle >> 16) & 0xFF, (bottle >> 8) & 0xFF, bottle & 0xFF});
    EXPECT_GT(brightest, 0x60u) << "a tint, not a shadow: " << std::hex << bottle;
  }
}

}  // namespace

// The world's person carries a link point for every position a composite
// links an item at: a shield in the off-hand position once found none, so it
// was never worn and the log said the location was missing.
TEST(CpsCatalogueWorldTest, ThePersonHasAPointForEveryLinkPosition) {
  const ContentCompositeCatalogue c = ContentCompositeCatalogueForWorld();
  const auto base = std::find_if(c.models.begin(), c.models.end(),
                                 [](const auto& m) { return m.first == CONTENT_CATALOGUE_FILES; });
  ASSERT_NE(base, c.models.end());
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p) {
    const bool found = std::any_of(base->second.linkPoints.begin(), base->second.linkPoints.end(), [&](const auto& rec) {
      uint32_t key = 0;
      std::memcpy(&key, rec.data(), sizeof key);
      return key == CPS_LINK_KEYS[p];
    });
    EXPECT_TRUE(found) << "link position " << p;
  }
}

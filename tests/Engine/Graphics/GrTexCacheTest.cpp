// The texture name caches: one data object per file and mip-chain key, the
// failure reports with the placeholder, late archive files read by the poll
// within its byte budget, and reloads of discarded pixels.
#include "Engine/Graphics/GrTexInternal.h"
#include "Base/rtl/MemApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFileFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// An image file of the given kind ("tga", "dds") filled with one byte value.
std::vector<uint8_t> ImageFile(const char16_t* extension, ImgSize size, uint32_t levels = 1, uint8_t fill = 0x40) {
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t w = std::max(1u, size.width >> l), h = std::max(1u, size.height >> l);
    std::memset(mem[l], fill, size_t(w) * h * 4);
  }
  Array<uint8_t> out;
  EXPECT_EQ(GrImageSave(&out, extension, mem, nullptr, PIXEL_ARGB8888, size, levels), 1);
  MemFree(mem);
  return std::vector<uint8_t>(out.begin(), out.end());
}

class GrTexCacheTest : public GrFileFixture {
 protected:
  HGrTexture Load(const std::u16string& name, uint32_t flags = 0) { return Keep(GrTextureLoad(name.c_str(), flags)); }
  static CIGrTexture2dData* Data(HGrTexture t) {
    return static_cast<CIGrTexture2dData*>(GrTexGetData(GrTexFromHandle(t)));
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) g_grTex2dCachePoll();
  }
  HGrTexture Blank() { return Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {8, 8}, 0, 0)); }
  // Level 0's first texel as the data holds it now (0 without pixels); reads nothing.
  static uint32_t Texel(HGrTexture t) {
    const CIGrTexture2dData* d = Data(t);
    return d->pixels ? *static_cast<const uint32_t*>(d->pixels[0]) : 0;
  }
  // What a device's read of the texture does: its queue runs forced.
  static void Read(HGrTexture t) {
    uint32_t size[2], levels, flags;
    GrTexCbGetSize(Data(t)->id, size, &levels, &flags);
  }
  // The placeholder: valid cleared, 4 x 4 DXT1.
  static void ExpectPlaceholder(CIGrTextureData* d) {
    EXPECT_FALSE(d->valid);
    EXPECT_EQ(d->format, PIXEL_DXT1);
    EXPECT_EQ(d->size.width, 4u);
    EXPECT_EQ(d->size.height, 4u);
  }
};

TEST_F(GrTexCacheTest, OneFileOneDataPerMipKey) {
  const std::u16string name = DiskFile("a.tga", ImageFile(u"tga", {8, 8}));
  HGrTexture a = Load(name);
  HGrTexture b = Load(name);
  EXPECT_EQ(GrTexFromHandle(a), GrTexFromHandle(b));
  EXPECT_EQ(Data(a)->size.width, 8u);
  EXPECT_TRUE(Data(a)->valid);
  // A one-level load is another texture.
  HGrTexture one = Load(name, GR_TEX_ONE_LEVEL);
  EXPECT_NE(Data(one), Data(a));
  // A modifiable load makes a texture object of its own over the shared data.
  HGrTexture own = Load(name, GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE);
  EXPECT_NE(GrTexFromHandle(own), GrTexFromHandle(one));
  EXPECT_EQ(Data(own), Data(one));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GrTexCacheTest, BadFilesReportAndShowThePlaceholder) {
  const std::string missing = Path("none.tga");
  struct Row {
    std::u16string name;
    std::string report;
  } rows[] = {
      {Wide(missing), "Texture '" + missing + "' file not found"},
      {DiskFile("wide.tga", ImageFile(u"tga", {100, 64})), "Texture '" + Path("wide.tga") + "' dimensions not a power of two"},
      {DiskFile("thin.tga", ImageFile(u"tga", {2, 256})), "Texture '" + Path("thin.tga") + "' dimensions too small"},
      {DiskFile("junk.tga", {1, 2, 3}), "Texture '" + Path("junk.tga") + "' format unrecognized"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.report);
    HGrTexture t = Load(r.name);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], r.report);
    ExpectPlaceholder(Data(t));
    std::vector<uint8_t> px(4 * 4 * 4, 0x55);
    DdiTextureBlt(Data(t)->id, px.data(), PIXEL_ARGB8888, 16, 0);
    EXPECT_EQ(px[3], 0) << "transparent";
  }
  // A missing file is looked for again by the next load, and reported again.
  Load(Wide(missing));
  EXPECT_EQ(TakeLog().size(), 1u);
}

// A device uploads a texture at the size it reports, every texel of every
// level: a texture without its file (missing on disk, or an id the archive
// does not hold, which stays awaited) must fill all of it, or what the
// device's memory held shows through. The placeholder is transparent: every
// texel's alpha 0 (the device's memory here is 0x55 throughout).
TEST_F(GrTexCacheTest, TexturesWithoutPixelsUploadWhollyTransparent) {
  struct Row {
    const char* what;
    std::function<CIGrTextureData*()> load;
    bool cube;
  } rows[] = {
      {"a missing disk file", [&] { return GrTexGetData(GrTexFromHandle(Load(Wide(Path("none.tga"))))); }, false},
      {"an id not in the archive", [&] { return GrTexGetData(GrTexFromHandle(Load(IdName(0x5102)))); }, false},
      {"a cube id not in the archive",
       [&] { return GrTexGetData(GrTexFromHandle(Keep(GrTextureCubeLoad(IdName(0x5103).c_str(), 0)))); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CIGrTextureData* d = r.load();
    uint32_t size[2] = {}, levels = 0, flags = 0;
    GrTexCbGetSize(d->id, size, &levels, &flags);
    ASSERT_EQ(size[0], 4u);
    ASSERT_EQ(size[1], 4u);
    for (uint32_t level = 0; level < levels; ++level) {
      const uint32_t w = std::max(1u, size[0] >> level), h = std::max(1u, size[1] >> level);
      std::vector<uint8_t> px(size_t(w) * h * 4, 0x55);
      for (uint32_t face = 0; face < (r.cube ? 6u : 1u); ++face) {
        if (r.cube)
          DdiTextureCubeBlt(d->id, face, px.data(), PIXEL_ARGB8888, w * 4, level);
        else
          DdiTextureBlt(d->id, px.data(), PIXEL_ARGB8888, w * 4, level);
        std::vector<uint8_t> alphas;
        for (size_t i = 3; i < px.size(); i += 4) alphas.push_back(px[i]);
        EXPECT_EQ(alphas, std::vector<uint8_t>(alphas.size(), 0)) << "level " << level << ", face " << face;
      }
    }
  }
  TakeLog();
}

TEST_F(GrTexCacheTest, CubeFileWithoutAllFacesIsUnrecognized) {
  const std::u16string name = DiskFile("flat.dds", ImageFile(u"dds", {8, 8}));
  HGrTextureCube c = Keep(GrTextureCubeLoad(name.c_str(), 0));
  const std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Cube texture '" + Path("flat.dds") + "' format unrecognized");
  auto* d = static_cast<CIGrTextureCubeData*>(GrTexGetData(GrTexFromHandle(c)));
  ExpectPlaceholder(d);
  ASSERT_NE(d->faces, nullptr);
  EXPECT_XQ_ASSERT(GrTextureCubeLoad(name.c_str(), GR_TEX_MODIFIABLE), "GrTexture");
}

TEST_F(GrTexCacheTest, LateArchiveFileIsReadByALaterPoll) {
  m_archive.Add(0x5000, 0, ImageFile(u"tga", {8, 8}), false);
  HGrTexture t = Load(IdName(0x5000));
  CIGrTexture2dData* d = Data(t);
  EXPECT_FALSE(d->resident);
  EXPECT_EQ(d->GetFormat(), PIXEL_DXT1);  // the placeholder meanwhile
  Frames(12);
  EXPECT_FALSE(d->resident);
  m_archive.SetReady(0x5000, 0, true);
  Frames(10);
  EXPECT_TRUE(d->resident);
  EXPECT_EQ(d->size.width, 8u);
  EXPECT_EQ(d->GetFormat(), PIXEL_ARGB8888);
  EXPECT_EQ(m_archive.OpenFiles(), 0);
  // An id not in the archive at all is not reported and keeps waiting.
  HGrTexture later = Load(IdName(0x5001));
  Frames(10);
  EXPECT_TRUE(TakeLog().empty());
  m_archive.Add(0x5001, 0, ImageFile(u"tga", {4, 4}));
  Frames(10);
  EXPECT_TRUE(Data(later)->resident);
  EXPECT_TRUE(Data(later)->valid);
}

// A copy queued from a file not read yet may hold the last reference to its
// data: when the poll reads the file the copy runs and lets the data, and the
// loader that is reading, go before the read is done.
TEST_F(GrTexCacheTest, AQueuedCopyHoldingTheLastReferenceOutlivesTheRead) {
  m_archive.Add(0x5010, 0, ImageFile(u"tga", {8, 8}), false);
  HGrTexture loaded = GrTextureLoad(IdName(0x5010).c_str(), 0);
  ASSERT_NE(loaded, nullptr);
  HGrTexture padded = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {16, 16}, 0, 48));
  GrTextureCopy(padded, {0, 0}, loaded, 0);
  HandleClose(loaded);
  Frames(12);
  m_archive.SetReady(0x5010, 0, true);
  Frames(12);
  EXPECT_EQ(m_archive.OpenFiles(), 0);
  EXPECT_EQ(Data(padded)->size.width, 16u);
}

TEST_F(GrTexCacheTest, DeviceSeesThePlaceholderThenTheFilesPixels) {
  HGrDevice device = MakeDevice();
  HGrTexture t = Load(IdName(0x5100));
  const uint32_t id = Data(t)->id;
  // Not in the archive yet: the back end is given the placeholder without waiting.
  EXPECT_EQ(GrDevicePrepareTextures(device, 1, &t), 0);
  ASSERT_FALSE(capture->pulledPixels.empty());
  EXPECT_EQ(capture->pulledPixels.back(), std::vector<uint8_t>(8, 0xFF));
  GrIdMarkUsed(GrDeviceFromHandle(device)->id, GR_ID_TEXTURE, id);  // the back end made its copy
  GrDeviceFlush(GrDeviceFromHandle(device));
  capture->Clear();

  m_archive.Add(0x5100, 0, ImageFile(u"tga", {8, 8}, 1, 0x40));
  Frames(10);
  GrDeviceFlush(GrDeviceFromHandle(device));
  bool forgotten = false;
  for (const GrTypedRecord& r : capture->Records())
    forgotten |= r.type == GR_CMD_FORGET_OBJECT && r.fields == std::vector<uint64_t>{GR_ID_TEXTURE, id};
  EXPECT_TRUE(forgotten);
  capture->Clear();
  GrDevicePrepareTextures(device, 1, &t);
  ASSERT_FALSE(capture->pulledPixels.empty());
  EXPECT_EQ(capture->pulledPixels.back(), std::vector<uint8_t>(8 * 8 * 4, 0x40));
}

TEST_F(GrTexCacheTest, PollReadsWithinItsByteBudget) {
  // About 43 KB each: the second read of a poll passes 65,535 bytes and ends it.
  const std::vector<uint8_t> file = ImageFile(u"dds", {128, 64}, 8);
  ASSERT_GT(file.size(), 40000u);
  ASSERT_LT(file.size(), 65535u);
  std::vector<CIGrTexture2dData*> data;
  for (uint32_t i = 0; i < 20; ++i) {
    m_archive.Add(0x6000 + i, 0, file, false);
    data.push_back(Data(Load(IdName(0x6000 + i))));
  }
  for (uint32_t i = 0; i < 20; ++i) m_archive.SetReady(0x6000 + i, 0, true);
  auto readCount = [&] {
    int n = 0;
    for (CIGrTexture2dData* d : data) n += d->resident;
    return n;
  };
  // Nothing is due before ten frames have passed since the entries were made.
  int frames = 0;
  while (readCount() == 0 && frames < 20) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(readCount(), 2);
  for (int k = 2; k <= 10; ++k) {
    Frames(1);
    EXPECT_EQ(readCount(), 2 * k);
  }
}

TEST_F(GrTexCacheTest, DiscardedPixelsAreReloadedByAPoll) {
  const std::u16string name = DiskFile("d.tga", ImageFile(u"tga", {8, 8}));
  HGrTexture t = Load(name, GR_TEX_DISCARDABLE);
  CIGrTexture2dData* d = Data(t);
  ASSERT_TRUE(d->pixels);
  GrTexCbDiscardPixels(d->id);
  // A device asks again: the placeholder, and the file is queued.
  std::vector<uint8_t> px(8 * 8 * 4, 0x55);
  DdiTextureBlt(d->id, px.data(), PIXEL_ARGB8888, 32, 0);
  EXPECT_EQ(px[3], 0);
  ASSERT_TRUE(d->loader->Pending());
  Frames(10);
  ASSERT_TRUE(d->pixels);
  DdiTextureBlt(d->id, px.data(), PIXEL_ARGB8888, 32, 0);
  EXPECT_EQ(px[3], 0x40);

  // The file is gone by the next reload: reported, the placeholder, and no more polling.
  std::remove(Path("d.tga").c_str());
  GrTexCbDiscardPixels(d->id);
  DdiTextureBlt(d->id, px.data(), PIXEL_ARGB8888, 32, 0);
  Frames(10);
  const std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Texture '" + Path("d.tga") + "' file not found");
  ExpectPlaceholder(d);
  EXPECT_FALSE(d->loader->Pending());
  Frames(20);
  EXPECT_TRUE(TakeLog().empty());
}

// A picture copied into several textures, one of which (a cape) waits for a
// file that never arrives: the other copies must not wait with it.
TEST_F(GrTexCacheTest, CopiesFromAPictureDoNotWaitForAnotherCopysMissingFile) {
  struct Way {
    const char* name;
    std::function<void(HGrTexture)> complete;
  } ways[] = {
      {"end of frame",
       [](HGrTexture) {
         GrTex2dBudgetResetHook(0);
         GrTex2dUpkeepHook(0);
       }},
      {"a device reads the copy", [](HGrTexture cell) { Read(cell); }},
  };
  uint32_t id = 0x5300;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const uint32_t pictureId = id++, capeId = id++;
    m_archive.Add(pictureId, 0, ImageFile(u"tga", {8, 8}, 1, 0x40), false);
    HGrTexture picture = Load(IdName(pictureId));
    HGrTexture cape = Load(IdName(capeId), GR_TEX_MODIFIABLE);  // not in the archive, ever
    const HGrTexture cells[2] = {Blank(), Blank()};
    GrTextureCopy(cape, {0, 0}, picture, 0);
    for (HGrTexture cell : cells) GrTextureCopy(cell, {0, 0}, picture, 0);
    // The picture arrives; its first copy goes on waiting for the cape.
    m_archive.SetReady(pictureId, 0, true);
    Frames(10);
    ASSERT_TRUE(Data(picture)->resident);
    for (HGrTexture cell : cells) {
      way.complete(cell);
      EXPECT_EQ(Texel(cell), 0x40404040u);
      EXPECT_EQ(Data(cell)->queueFirst, nullptr);
    }
    // A copy made while the cape still waits runs at once.
    HGrTexture later = Blank();
    GrTextureCopy(later, {0, 0}, picture, 0);
    EXPECT_EQ(Texel(later), 0x40404040u);
    EXPECT_FALSE(Data(cape)->resident);
    EXPECT_NE(Data(cape)->queueFirst, nullptr);
  }
}

// Reads pass a waiting read, never a change: a change to the picture waits for
// the copies issued before it, and the copies issued after it see it.
TEST_F(GrTexCacheTest, AChangeToAPictureWaitsForItsEarlierCopies) {
  m_archive.Add(0x5310, 0, ImageFile(u"tga", {8, 8}, 1, 0x40));
  HGrTexture picture = Load(IdName(0x5310), GR_TEX_MODIFIABLE);
  HGrTexture cape = Load(IdName(0x5311), GR_TEX_MODIFIABLE);
  HGrTexture before = Blank(), after = Blank();
  GrTextureCopy(cape, {0, 0}, picture, 0);
  GrTextureCopy(before, {0, 0}, picture, 0);
  GrTextureAdjustColor(picture, 0.5f, 1, 0, 1, 1);
  GrTextureCopy(after, {0, 0}, picture, 0);
  EXPECT_EQ(Texel(before), 0x40404040u);
  Read(after);  // forced, yet the change it needs waits for the cape
  EXPECT_EQ(Data(after)->pixels, nullptr);
  EXPECT_EQ(Texel(picture), 0x40404040u);

  m_archive.Add(0x5311, 0, ImageFile(u"tga", {8, 8}, 1, 0x00));
  Frames(10);
  EXPECT_EQ(Texel(cape), 0x40404040u);  // the picture as it was when the cape's copy was asked for
  EXPECT_NE(Texel(picture), 0x40404040u);
  EXPECT_EQ(Texel(after), Texel(picture));
  EXPECT_EQ(Data(picture)->queueFirst, nullptr);
}

TEST_F(GrTexCacheTest, ALoadAfterEveryTextureWentReadsTheFileAnew) {
  const std::u16string name = DiskFile("m.tga", ImageFile(u"tga", {8, 8}, 1, 0x40));
  HGrTexture a = Load(name);
  EXPECT_EQ(Data(a)->pixels[0] != nullptr, true);
  Drop(a);
  DiskFile("m.tga", ImageFile(u"tga", {16, 16}, 1, 0x40));
  EXPECT_EQ(Data(Load(name))->size.width, 16u);
}

}  // namespace

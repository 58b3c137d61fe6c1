// The game view's placeholder art in the content set: every file it lists is
// in the set once, textures decode at their size with each cell numbered and
// the sheet clear past the last cell, sounds are wave files, and the loading
// frame's art kinds all name a file the set holds.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "Game/View/LdApi.h"
#include "support/content/ContentGameUi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The texel (ARGB 8888) of a decoded sheet.
uint32_t GmArtTexel(void* const* levels, uint32_t width, uint32_t x, uint32_t y) {
  uint32_t texel = 0;
  std::memcpy(&texel, static_cast<const uint8_t*>(levels[0]) + (size_t(y) * width + x) * 4, 4);
  return texel;
}

TEST(GmViewContentArtTest, PlaceholdersAreNumberedCellsAndWavesOncePerId) {
  std::map<uint32_t, int> seen;
  std::map<uint32_t, const ContentBytes*> bytesOf;
  const std::vector<ContentUiFile> files = ContentGameUiFiles();
  for (const ContentUiFile& f : files) {
    ++seen[f.id];
    bytesOf[f.id] = &f.bytes;
  }
  for (const ContentGameUiArtRow& row : ContentGameUiPlaceholderRows()) {
    SCOPED_TRACE(row.id);
    ASSERT_EQ(seen[row.id], 1) << "another part of the set has this id too, or none";
    const ContentBytes& bytes = *bytesOf[row.id];
    if (row.kind == UI_ART_KIND_SOUND) {
      ASSERT_GE(bytes.size(), 12u);
      EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
      EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVE", 4), 0);
      continue;
    }
    PixelFormat format = PIXEL_NONE;
    ImgSize size{};
    uint32_t levels = 0;
    const ImgFileReader* reader = ImgFileFindReader(bytes.data(), uint32_t(bytes.size()), &format, &size, &levels);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(format, PIXEL_ARGB8888);
    EXPECT_EQ(size.width, row.width);
    EXPECT_EQ(size.height, row.height);
    ImgLevelTable mem = ImgMemAlloc(format, size, levels, nullptr);
    reader->decode(bytes.data(), uint32_t(bytes.size()), format, size, levels, mem, nullptr);
    // Each cell's number, read back from the squares along its top.
    const uint32_t columns = row.width / row.cellWidth, rim = row.cellWidth >= 32 ? 2 : 1;
    const uint32_t side = row.cellWidth >= 24 ? 3 : 1;
    for (uint32_t cell = 0; cell < row.cells; ++cell) {
      const uint32_t x0 = (cell % columns) * row.cellWidth, y0 = (cell / columns) * row.cellHeight;
      uint32_t number = 0;
      const uint32_t bits = row.cellWidth >= 24 ? 6 : (row.cellWidth - 2 * rim - 1) / (side + 1);
      for (uint32_t bit = 0; bit < bits; ++bit)
        if (GmArtTexel(mem, size.width, x0 + rim + 1 + bit * (side + 1), y0 + rim + 1) == 0xFFFFFFFFu)
          number |= 1u << bit;
      EXPECT_EQ(number, cell & ((1u << bits) - 1)) << "cell " << cell;
      EXPECT_NE(GmArtTexel(mem, size.width, x0, y0) >> 24, 0u) << "cell " << cell << " has no rim";
    }
    // Past the last cell the sheet is clear.
    if (row.cells < columns * (row.height / row.cellHeight)) {
      const uint32_t last = row.cells;
      EXPECT_EQ(GmArtTexel(mem, size.width, (last % columns) * row.cellWidth + 1, (last / columns) * row.cellHeight + 1),
                0u);
    }
    MemFree(mem);
  }
  // Every art kind of a mission record, and one past them (kind 0's file).
  for (uint32_t kind = 0; kind <= 27; ++kind) EXPECT_EQ(seen[LdArtFileName(kind)], 1) << "art kind " << kind;
  // An icon cell copies its pictures from these files; a cell waits for every
  // one of them, so a file the set lacks leaves the cell and its frame unshown.
  for (uint32_t id : {104946u /* decorations */, 122685u /* fixed picture */, 193167u /* counter */,
                      32745u /* morale up */, 32746u /* morale down */})
    EXPECT_EQ(seen[id], 1) << "icon file " << id;
}

}  // namespace

/*
 * Packs coverage bitmaps into nibble-coded glyph records and makes range files from them.
 * GlyphEncode reduces coverage to 16 levels, picks a mode and writes runs through GlyphNibbles,
 * whose small and long number forms keep common values short. Each record is padded to a whole
 * byte, so records can be joined by plain concatenation. Bitmaps come from the caller or from a
 * host font, cut to the text line.
 */
#include "support/graphics/GlyphRecord.h"

#include "Host/Font/HostFontApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <unistd.h>

const uint8_t kGlyphLevels[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

uint32_t GlyphLevelIndex(uint8_t value) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < 16; ++i) {
    // The comparison is strict, so a tie keeps the lower level: 51 lies equally far from 0 and 102
    // and gives index 0.
    if (std::abs(int(kGlyphLevels[i]) - int(value)) < std::abs(int(kGlyphLevels[best]) - int(value))) best = i;
  }
  return best;
}

GlyphNibbles& GlyphNibbles::Raw(uint32_t nibble) {
  nibbles.push_back(uint8_t(nibble & 15));
  return *this;
}

GlyphNibbles& GlyphNibbles::Small(uint32_t value) {
  if (value < 8) return Raw(value);
  // Bit 3 of the first nibble says that a second one follows. 20 becomes 12, 2: the low three bits
  // are 4, plus the marker 8, and the rest is 2.
  return Raw(8 | (value & 7)).Raw(value >> 3);
}

GlyphNibbles& GlyphNibbles::Long(uint32_t count) {
  // One less than the count is stored, as nibbles of 15 closed by one below 15: 1 gives 0, 16
  // gives 15, 0. A count of 0 would wrap around.
  uint32_t rest = count - 1;
  for (; rest >= 15; rest -= 15) Raw(15);
  return Raw(rest);
}

GlyphNibbles& GlyphNibbles::Header(uint32_t top, uint32_t width, uint32_t height, uint32_t mode) {
  return Small(top).Small(width - 1).Small(height - 1).Raw(mode);
}

std::vector<uint8_t> GlyphNibbles::Bytes() const {
  std::vector<uint8_t> out((nibbles.size() + 1) / 2, 0);
  for (size_t i = 0; i < nibbles.size(); ++i) out[i / 2] |= uint8_t(nibbles[i] << (i % 2 ? 4 : 0));
  return out;
}

std::vector<uint8_t> GlyphEncode(const GlyphBitmap& glyph) {
  const size_t count = size_t(glyph.width) * glyph.height;
  std::vector<uint32_t> index(count);
  bool twoLevel = true;
  for (size_t i = 0; i < count; ++i) {
    index[i] = GlyphLevelIndex(glyph.coverage[i]);
    twoLevel = twoLevel && (index[i] == 0 || index[i] == 15);
  }
  GlyphNibbles out;
  // The first pixel sets the mode, so the bitmap needs at least one. In two-level mode the runs
  // alternate from that level and only their lengths are written; in mode 1, levels 0 and 15 carry
  // a run length and the others take one nibble a pixel.
  const uint32_t mode = twoLevel ? index[0] : 1;
  out.Header(glyph.top, glyph.width, glyph.height, mode);
  for (size_t at = 0; at < count;) {
    size_t end = at;
    while (end < count && index[end] == index[at]) ++end;
    if (twoLevel) {
      out.Long(uint32_t(end - at));
    } else if (index[at] == 0 || index[at] == 15) {
      out.Raw(index[at]).Long(uint32_t(end - at));
    } else {
      for (size_t i = at; i < end; ++i) out.Raw(index[at]);
    }
    at = end;
  }
  return out.Bytes();
}

std::vector<uint8_t> GlyphEncodeRange(const std::vector<GlyphBitmap>& glyphs) {
  std::vector<uint8_t> out;
  for (const GlyphBitmap& g : glyphs) {
    std::vector<uint8_t> record = GlyphEncode(g);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

bool GlyphFromHostFont(HostFont* font, uint32_t codePoint, int32_t ascent, int32_t lineHeight, uint32_t maxWidth,
                       GlyphBitmap* out) {
  HostGlyphInfo info;
  // The first call has no buffer and yields the size; the second fills the pixels.
  std::vector<uint8_t> pixels(HostFontGlyphCoverage(font, codePoint, &info, nullptr, 0));
  HostFontGlyphCoverage(font, codePoint, &info, pixels.data(), pixels.size());
  if (info.width == 0 || info.rows == 0 || info.width > maxWidth) return false;
  const int32_t top = ascent - info.top;  // line row of the bitmap's first row
  // With the baseline at row 10 and a bitmap reaching 12 rows above it, top is -2: the first two
  // rows are cut and the glyph starts at line row 0.
  const int32_t first = std::max(0, -top);
  const int32_t end = std::min<int32_t>(int32_t(info.rows), lineHeight - top);
  if (end <= first) return false;
  out->top = uint32_t(top + first);
  out->width = info.width;
  out->height = uint32_t(end - first);
  out->coverage.assign(pixels.begin() + ptrdiff_t(first) * info.width, pixels.begin() + ptrdiff_t(end) * info.width);
  return true;
}

std::string GlyphWriteSolidRangeFile(uint32_t count) {
  GlyphBitmap g;
  g.width = 3;
  g.height = 5;
  g.coverage.assign(15, 255);
  const std::vector<uint8_t> records = GlyphEncodeRange(std::vector<GlyphBitmap>(count, g));
  char path[] = "/tmp/xq-font-range-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const bool written = write(fd, records.data(), records.size()) == ssize_t(records.size());
  close(fd);
  // A partly written file is removed, so the caller has nothing to clean up on failure.
  if (!written) {
    unlink(path);
    return {};
  }
  return path;
}

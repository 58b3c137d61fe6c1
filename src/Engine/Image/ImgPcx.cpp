// PCX files (8 bits per plane, one or three planes, run-length rows) and DCX
// files, whose pages hold the levels of a mip chain, one PCX file each.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

// Reads and writes run-length coded PCX images and the DCX container that stores one such image
// per mip level. ParsePcx checks a header and fills a PcxHeader, which DecodePcx then relies on;
// WritePcx produces the same layout from pixels. ParseDcx turns the offset list into page ranges
// and runs ParsePcx on the pages it keeps, so the DCX functions reuse the PCX code page by page.
// The decoders check the data again and expect the format, size and level count that the matching
// header function reported.
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kTrailerBytes = 769;  // the byte 12, then 256 entries R, G, B
constexpr uint32_t kTrailerMarker = 12;
constexpr uint32_t kPaletteInfoColour = 1;
constexpr uint32_t kPaletteInfoGrey = 2;
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr uint32_t kDcxMaxPages = 1024;

// What DecodePcx needs from a header; `planes` is also the number of bytes per decoded pixel.
struct PcxHeader {
  PixelFormat format;
  ImgSize size;
  uint32_t planes;
};

// Writes `*h` only on success. The length test comes first because the fields are read straight
// from the first 128 bytes.
bool ParsePcx(const uint8_t* p, uint32_t bytes, PcxHeader* h) {
  if (!p || bytes < kHeaderBytes) return false;
  const uint32_t xMin = ByteGetU16(p + 4), yMin = ByteGetU16(p + 6);
  const uint32_t xMax = ByteGetU16(p + 8), yMax = ByteGetU16(p + 10);
  const uint32_t planes = p[65], paletteInfo = ByteGetU16(p + 68);
  if (p[0] != 10 || p[1] <= 4 || p[2] != 1 || p[3] != 8 || xMax < xMin || yMax < yMin || p[64] != 0 ||
      (planes != 1 && planes != 3) || (paletteInfo != kPaletteInfoColour && paletteInfo != kPaletteInfoGrey)) {
    return false;
  }
  // The maxima are inclusive: 0 to 319 is 320 pixels.
  const ImgSize size{xMax - xMin + 1, yMax - yMin + 1};
  // Rows with padding are refused, so the decoder can take the width as the length of a plane row.
  // A width of 65536 fails here too, as the field has 16 bits.
  if (ByteGetU16(p + 66) != size.width) return false;
  const bool paletted = planes == 1 && paletteInfo == kPaletteInfoColour;
  // The palette is located from the end of the data, so `bytes` must be the exact length of this
  // image. Testing the length first keeps bytes - kTrailerBytes from wrapping.
  if (paletted && (bytes < kHeaderBytes + kTrailerBytes || p[bytes - kTrailerBytes] != kTrailerMarker)) return false;
  const PixelFormat format = planes == 3 ? PIXEL_RGB888 : paletted ? PIXEL_P8 : PIXEL_L8;
  // At least one coded byte per plane row.
  if (bytes < uint64_t(planes) * size.height + kHeaderBytes + (paletted ? kTrailerBytes : 0)) return false;
  if (!ImgReadCheckSize(format, size, false)) return false;
  *h = PcxHeader{format, size, planes};
  return true;
}

// Level 0 of a page that passed ParsePcx, and its palette when asked for.
void DecodePcx(const uint8_t* file, uint32_t bytes, const PcxHeader& h, uint8_t* pixels, uint32_t* palette) {
  const bool paletted = h.format == PIXEL_P8;
  // Ends the coded data before the palette, so a truncated image cannot take palette bytes for
  // pixels.
  const uint32_t dataEnd = paletted ? bytes - kTrailerBytes : bytes;
  if (paletted && palette) {
    const uint8_t* trailer = file + dataEnd;
    EDASSERTMSG(trailer[0] == kTrailerMarker, "ImgPcx: no palette trailer");
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* e = trailer + 1 + 3 * i;
      // The file has no alpha, so entries are made opaque.
      palette[i] = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
  }
  ByteReader in(file + kHeaderBytes, dataEnd - kHeaderBytes);
  const uint32_t width = h.size.width;
  const uint32_t pixelBytes = h.planes;
  for (uint32_t y = 0; y < h.size.height; ++y) {
    uint8_t* row = pixels + size_t(y) * width * pixelBytes;
    for (uint32_t plane = 0; plane < h.planes; ++plane) {
      // Planes come in the order red, green, blue while a pixel in memory starts with blue, so
      // plane 0 goes to byte 2.
      uint8_t* dest = row + (h.planes == 3 ? 2 - plane : 0);
      for (uint32_t x = 0; x < width;) {
        // Past the end every byte reads as 0.
        uint32_t c = 0, v = 0, n = 1;
        in.U8(&c);
        // The top two bits mark a count: 0xC5 followed by 7 is five pixels of 7. A count of 0
        // writes nothing but still consumes two bytes, so the loop ends; past the data, c = 0
        // yields one pixel at a time.
        if (c >= 192) {
          n = c & 0x3F;
          in.U8(&v);
        } else {
          v = c;
        }
        // A run stops at the end of the plane row; its remaining count is dropped.
        for (const uint32_t stop = n < width - x ? x + n : width; x < stop; ++x) dest[size_t(x) * pixelBytes] = uint8_t(v);
      }
    }
  }
}

// The PCX file of one level at `out` (its bytes replaced), or 0 for a format
// or size it does not write.
uint32_t WritePcx(const uint8_t* pixels, const uint32_t* palette, PixelFormat format, ImgSize size,
                  Array<uint8_t>* out) {
  if (format != PIXEL_RGB888 && format != PIXEL_L8 && format != PIXEL_P8) return 0;
  // The header holds xmax and the bytes per line in 16 bits.
  if (!size.width || !size.height || size.width > 0xFFFF || size.height > 0x10000) return 0;
  const bool paletted = format == PIXEL_P8;
  EDASSERTMSG(!paletted || palette, "ImgPcx: a paletted image needs its palette");
  const uint32_t planes = format == PIXEL_RGB888 ? 3 : 1;
  const bool trailer = planes == 1;
  // A byte coded alone takes at most two.
  const uint64_t most = kHeaderBytes + 2 * uint64_t(size.width) * size.height * planes + (trailer ? kTrailerBytes : 0);
  // Room for the worst case is obtained up front, because the writes through `at` below have no
  // bounds checks.
  if (!ImgFileBegin(out, most)) return 0;

  uint8_t* p = out->Data();
  // The minima and the fields not set below must read as 0; ParsePcx refuses a nonzero byte 64.
  memset(p, 0, kHeaderBytes);
  p[0] = 10;
  p[1] = 5;
  p[2] = 1;
  p[3] = 8;
  ImgPutU16(p + 8, size.width - 1);
  ImgPutU16(p + 10, size.height - 1);
  ImgPutU16(p + 12, 72);
  ImgPutU16(p + 14, 72);
  p[65] = uint8_t(planes);
  ImgPutU16(p + 66, size.width);
  // With one plane, this field alone tells ParsePcx whether the pixels are grey levels or palette
  // indices.
  ImgPutU16(p + 68, format == PIXEL_L8 ? kPaletteInfoGrey : kPaletteInfoColour);

  uint8_t* at = p + kHeaderBytes;
  const uint32_t width = size.width;
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* row = pixels + size_t(y) * width * planes;
    for (uint32_t plane = 0; plane < planes; ++plane) {
      const uint8_t* source = row + (planes == 3 ? 2 - plane : 0);
      for (uint32_t x = 0; x < width;) {
        const uint8_t v = source[size_t(x) * planes];
        uint32_t run = 1;
        while (run < 63 && x + run < width && source[size_t(x + run) * planes] == v) ++run;
        // A value of 192 or more needs a count even when alone, or it would be read as one: 200
        // becomes 0xC1, 200, while a single 5 stays one byte. Runs stop at 63, the most six bits
        // hold, and at the end of the plane row, where the decoder stops too.
        if (run > 1 || v >= 192) *at++ = uint8_t(0xC0 | run);
        *at++ = v;
        x += run;
      }
    }
  }
  // Grey images get a palette as well, a ramp where entry 5 is 0x050505. ParsePcx does not ask for
  // it there, and DecodePcx stops after the last row, before reaching it.
  if (trailer) {
    *at++ = kTrailerMarker;
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t c = paletted ? palette[i] : i * 0x010101u;
      *at++ = uint8_t(c >> 16);
      *at++ = uint8_t(c >> 8);
      *at++ = uint8_t(c);
    }
    // The 16-colour palette of the header: the last 16 entries.
    memcpy(p + 16, at - 48, 48);
  }
  // Cuts the array from the worst case down to the bytes written.
  out->SetCount(uint32_t(at - p));
  return 1;
}

// The DCX page table: pages that each pass the PCX check, halving in size.
struct DcxPages {
  // Offsets are relative to the start of the DCX file. `start` is filled for each listed page,
  // `end` only for the `count` pages kept.
  PcxHeader first;
  uint32_t count;
  uint32_t start[kDcxMaxPages];
  uint32_t end[kDcxMaxPages];
};

bool ParseDcx(const uint8_t* p, uint32_t bytes, DcxPages* pages) {
  if (!p || bytes < 12 || ByteGetU32(p) != kDcxMagic) return false;
  ByteReader in(p + 4, bytes - 4);
  uint32_t offsets = 0;
  // The list ends at a zero offset or after kDcxMaxPages entries, when no zero follows.
  for (uint32_t offset = 0; offsets < kDcxMaxPages; ++offsets) {
    uint32_t previous = offset;
    if (!in.U32(&offset)) return false;  // the file ends inside its offset list
    if (!offset) break;
    // Offsets must strictly rise, since the start of the next page serves as the end of this one.
    if (offsets && offset <= previous) return false;
    pages->start[offsets] = offset;
  }
  if (!offsets) return false;
  const uint64_t tableEnd = 4 + 4 * uint64_t(offsets);
  // Pages past the full chain are ignored: the image holds no level for them.
  uint32_t count = offsets;
  PcxHeader previous{};
  for (uint32_t i = 0; i < count; ++i) {
    // Compares with `offsets`, not `count`: the last page kept still ends where an ignored one
    // begins. Its palette is found from that end, so running on to the end of the file would
    // misplace it.
    const uint32_t start = pages->start[i], end = i + 1 < offsets ? pages->start[i + 1] : bytes;
    if (start < tableEnd || start > end || end > bytes) return false;
    PcxHeader h;
    if (!ParsePcx(p + start, end - start, &h)) return false;
    if (i == 0) {
      pages->first = h;
      const uint32_t chain = ImgLevelCountRaw(h.size);
      if (count > chain) count = chain;
    } else {
      // Each side halves, rounding down, but not below 1: after 5 x 1 comes 2 x 1.
      const ImgSize want{previous.size.width > 1 ? previous.size.width / 2 : 1,
                         previous.size.height > 1 ? previous.size.height / 2 : 1};
      if (h.format != previous.format || h.size.width != want.width || h.size.height != want.height) return false;
    }
    pages->end[i] = end;
    previous = h;
  }
  pages->count = count;
  return true;
}

}  // namespace

// The outputs are passed on only after a successful parse, so `h` is never used unfilled.
bool ImgPcxReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  PcxHeader h;
  return ParsePcx(static_cast<const uint8_t*>(data), bytes, &h) && ImgAnswerOneLevel(h.format, h.size, format, size, levels);
}

void ImgPcxDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette) {
  // Zeroed because the argument check below receives its fields even when parsing fails.
  PcxHeader h{};
  const bool parsed = ParsePcx(static_cast<const uint8_t*>(data), bytes, &h);
  ImgDecodeCheckArgs(levels, parsed, h.format, h.size, format, size, mem, "ImgPcx: a PCX file has one level",
                     "ImgPcx: the data, format or size differ from the header check's, or no image memory");
  DecodePcx(static_cast<const uint8_t*>(data), bytes, h, static_cast<uint8_t*>(mem[0]), palette);
  ImgReadZeroLevels(mem, format, size, 1);
}

// Returns 0 for anything but a single level; ImgDcx is the writer for chains.
uint32_t ImgPcx(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  EDASSERTMSG(mem && out, "ImgPcx: no image or output array");
  if (levels != 1) return 0;
  EDASSERTMSG(mem[0], "ImgPcx: no image");
  return WritePcx(static_cast<const uint8_t*>(mem[0]), palette, format, size, out);
}

// Leaves the three outputs untouched when the data is refused.
bool ImgDcxReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  DcxPages pages;
  if (!ParseDcx(static_cast<const uint8_t*>(data), bytes, &pages)) return false;
  *format = pages.first.format;
  *size = pages.first.size;
  *levels = pages.count;
  return true;
}

void ImgDcxDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette) {
  DcxPages pages;
  const auto* file = static_cast<const uint8_t*>(data);
  EDASSERTMSG(ParseDcx(file, bytes, &pages), "ImgPcx: the header check refuses the data");
  EDASSERTMSG(pages.first.format == format && pages.first.size.width == size.width &&
                  pages.first.size.height == size.height && levels == pages.count,
              "ImgPcx: format, size or level count differ from the header check's");
  EDASSERTMSG(mem, "ImgPcx: no image memory");
  for (uint32_t i = 0; i < levels; ++i) {
    EDASSERTMSG(i < IMG_MAX_LEVELS && mem[i], "ImgPcx: image memory without a level for every page");
    PcxHeader h;
    // The result can be ignored: ParseDcx has already accepted this same range of bytes.
    ParsePcx(file + pages.start[i], pages.end[i] - pages.start[i], &h);
    // Every page brings its palette: the last page's stays.
    DecodePcx(file + pages.start[i], pages.end[i] - pages.start[i], h, static_cast<uint8_t*>(mem[i]), palette);
  }
  ImgReadZeroLevels(mem, format, size, levels);
}

uint32_t ImgDcx(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  EDASSERTMSG(mem && out, "ImgDcx: no image or output array");
  if (levels < 1 || levels > kDcxMaxPages || !size.width || !size.height || levels > ImgLevelCountRaw(size)) {
    return 0;
  }
  // The magic, one offset per level and a closing zero: 20 bytes for three levels. A full table of
  // 1024 has no closing zero, matching where ParseDcx stops.
  const uint32_t tableBytes = 4 + 4 * levels + (levels < kDcxMaxPages ? 4 : 0);
  if (!ImgFileBegin(out, tableBytes)) return 0;
  // Also supplies the zero that ends the list.
  memset(out->Data(), 0, tableBytes);
  ImgPutU32(out->Data(), kDcxMagic);
  Array<uint8_t> page;
  for (uint32_t i = 0; i < levels; ++i) {
    EDASSERTMSG(mem[i], "ImgDcx: no image for a level");
    const ImgSize levelSize{size.width >> i ? size.width >> i : 1, size.height >> i ? size.height >> i : 1};
    // If a level cannot be written or the total would exceed MEM_MAX_REQUEST, the output is
    // emptied, so no partial file is left. The sum is taken in 64 bits to avoid wrapping.
    if (!WritePcx(static_cast<const uint8_t*>(mem[i]), palette, format, levelSize, &page) ||
        uint64_t(out->Count()) + page.Count() > MEM_MAX_REQUEST) {
      out->SetCount(0);
      return 0;
    }
    // Must come before the append, while Count() is still the position where this page begins; for
    // three levels the first is 20.
    ImgPutU32(out->Data() + 4 + 4 * i, out->Count());
    out->Append(page.Data(), page.Count());
  }
  return 1;
}

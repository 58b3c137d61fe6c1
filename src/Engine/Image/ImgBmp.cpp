// Windows bitmaps: the header check, the decoder (plain rows, channel masks,
// 8-bit run-length coding) and the writer, plain or run-length coded.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCompressNone = 0;
constexpr uint32_t kCompressRle8 = 1;
constexpr uint32_t kCompressMasks = 3;

// What the header check learns, and the decoder needs again.
struct BmpHeader {
  PixelFormat format;
  ImgSize size;
  bool topDown;  // a negative height: rows stored from the top
  uint32_t bitsPerPixel;
  uint32_t compression;
  uint32_t dataOffset;
  uint64_t tableStart;  // where a colour table would start
};

// The padded bytes of one stored row.
uint64_t StoredRowBytes(uint32_t bitsPerPixel, uint32_t width) {
  return (uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
}

// A field of the info header; 0 when the header is too short to hold it.
uint32_t InfoField(const void* data, uint32_t bytes, uint32_t infoBytes, uint32_t offset) {
  uint32_t v = 0;
  if (offset + 4 > kFileHeaderBytes + uint64_t(infoBytes) || !ImgFileU32(data, bytes, offset, &v)) return 0;
  return v;
}

bool ParseHeader(const void* data, uint32_t bytes, BmpHeader* h) {
  if (bytes < 30) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t infoBytes = ByteGetU32(p + 14);
  if (infoBytes < 16 || infoBytes > bytes) return false;
  if (p[0] != 'B' || p[1] != 'M' || ByteGetU32(p + 2) != bytes || ByteGetU32(p + 6) != 0) return false;
  const uint32_t dataOffset = ByteGetU32(p + 10);
  if (dataOffset < uint64_t(infoBytes) + kFileHeaderBytes || ByteGetU16(p + 26) != 1) return false;
  const uint32_t bits = ByteGetU16(p + 28);
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  uint32_t compression = kCompressNone;
  if (infoBytes >= 40) {
    compression = InfoField(data, bytes, infoBytes, 30);
    if (compression != kCompressNone && compression != kCompressMasks &&
        !(compression == kCompressRle8 && bits == 8)) {
      return false;
    }
  }
  const uint32_t imageBytes = InfoField(data, bytes, infoBytes, 34);
  const uint32_t colorsUsed = InfoField(data, bytes, infoBytes, 46);
  // Image size and data offset inside the file first: every later read lies before the pixels.
  if (uint64_t(imageBytes) + dataOffset > bytes) return false;

  PixelFormat format;
  if (compression == kCompressMasks && infoBytes >= 40 && bytes > 65) {
    ImgChannelMasks masks{ByteGetU32(p + 62), ByteGetU32(p + 58), ByteGetU32(p + 54), 0};
    if (infoBytes >= 56 && !ImgFileU32(data, bytes, 66, &masks.alpha)) return false;
    if (bits == 8 && colorsUsed && !masks.red && !masks.green && !masks.blue && !masks.alpha) {
      format = PIXEL_P8;
    } else {
      format = ImgFormatFromMasks(masks, false);
      if (format == PIXEL_NONE || ImgFormatBitsPerPixel(format) > bits) return false;
    }
  } else {
    format = bits == 8 ? PIXEL_P8 : bits == 16 ? PIXEL_RGB555 : PIXEL_RGB888;
  }

  const uint64_t tableStart =
      kFileHeaderBytes + uint64_t(infoBytes) + (infoBytes == 40 && compression == kCompressMasks ? 12 : 0);
  if (format == PIXEL_P8 && (infoBytes < 40 || dataOffset < tableStart + 4 * uint64_t(colorsUsed))) return false;

  // A negative height stores the rows from the top; run-length coding cannot.
  const int32_t height = int32_t(ByteGetU32(p + 22));
  const bool topDown = height < 0;
  if (topDown && compression == kCompressRle8) return false;
  const ImgSize size{ByteGetU32(p + 18), topDown ? uint32_t(0) - uint32_t(height) : uint32_t(height)};
  if (!ImgReadCheckSize(format, size, false)) return false;

  if (compression != kCompressRle8) {
    // Every stored row must be there, whatever the image-size field says.
    const uint64_t rows = StoredRowBytes(bits, size.width) * size.height;
    if (imageBytes && imageBytes < rows) return false;
    if (bytes - dataOffset < rows) return false;
  }
  *h = BmpHeader{format, size, topDown, bits, compression, dataOffset, tableStart};
  return true;
}

// Colour table entries B, G, R, x as opaque ARGB; the rest of the 256 opaque black.
void ReadPalette(const uint8_t* file, const BmpHeader& h, uint32_t* palette) {
  const uint64_t gap = h.dataOffset > h.tableStart ? h.dataOffset - h.tableStart : 0;
  const uint32_t entries = gap > 1027 ? 256 : uint32_t(gap / 4);
  ByteReader table(entries ? file + h.tableStart : file, size_t(4 * uint64_t(entries)));
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t* e = i < entries ? table.Take(4) : nullptr;
    palette[i] = 0xFF000000u | (e ? uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0] : 0);
  }
}

void DecodeRows(const uint8_t* file, uint32_t bytes, const BmpHeader& h, uint8_t* pixels) {
  const uint32_t pixelBytes = ImgFormatBitsPerPixel(h.format) / 8;
  const uint32_t storedPixelBytes = h.bitsPerPixel / 8;
  const uint32_t width = h.size.width;
  const size_t rowBytes = size_t(width) * pixelBytes;
  const size_t storedRowBytes = size_t(StoredRowBytes(h.bitsPerPixel, width));
  ByteReader in(file + h.dataOffset, bytes - h.dataOffset);
  for (uint32_t r = 0; r < h.size.height; ++r) {
    const uint8_t* row = in.Take(storedRowBytes);
    EDASSERTMSG(row, "ImgBmp: pixel rows past the end of the file");
    uint8_t* dest = pixels + rowBytes * (h.topDown ? r : h.size.height - 1 - r);
    if (pixelBytes == storedPixelBytes) {
      memcpy(dest, row, rowBytes);
    } else {
      for (uint32_t x = 0; x < width; ++x) memcpy(dest + size_t(x) * pixelBytes, row + size_t(x) * storedPixelBytes, pixelBytes);
    }
  }
}

// The run-length decoder's position (row from the bottom, column). A column
// equal to the width means the row is full: pixel codes that run on past a
// row's end are cut there (writers that code padded rows rely on it) and the
// next (0, 0) only closes the row. Every write stays inside the image.
class RleImage {
 public:
  RleImage(uint8_t* pixels, ImgSize size) : pixels_(pixels), width_(size.width), height_(size.height) {}
  bool Done() const { return row_ >= height_ || (row_ + 1 == height_ && col_ == width_); }
  // n pixels of value v, cut at the row's end.
  void Run(uint32_t n, uint8_t v) {
    const uint32_t span = n < width_ - col_ ? n : width_ - col_;
    memset(Row() + col_, v, span);
    col_ += span;
  }
  void Put(uint8_t v) {
    if (col_ < width_) Row()[col_++] = v;
  }
  // (0, 0): a full row is closed; otherwise the rest of the row (all of it
  // at column 0) becomes 255.
  void EndRow() {
    if (col_ < width_) memset(Row() + col_, 255, width_ - col_);
    ++row_;
    col_ = 0;
  }
  // Moves n pixels on in reading order, setting what it passes to `v`; stops at the image's end.
  void Skip(uint64_t n, uint8_t v) {
    while (!Done()) {
      if (col_ == width_) {
        ++row_;
        col_ = 0;
        continue;
      }
      if (!n) return;
      const uint32_t span = n < width_ - col_ ? uint32_t(n) : width_ - col_;
      memset(Row() + col_, v, span);
      col_ += span;
      n -= span;
    }
  }
  void FillRestOfImage(uint8_t v) { Skip(UINT64_MAX, v); }

 private:
  uint8_t* Row() { return pixels_ + size_t(height_ - 1 - row_) * width_; }

  uint8_t* pixels_;
  uint32_t width_, height_;
  uint32_t row_ = 0, col_ = 0;
};

void DecodeRle8(const uint8_t* file, uint32_t bytes, const BmpHeader& h, uint8_t* pixels) {
  ByteReader in(file + h.dataOffset, bytes - h.dataOffset);
  // Bytes past the end of the data read as 0.
  auto next = [&in]() {
    uint32_t v = 0;
    in.U8(&v);
    return uint8_t(v);
  };
  RleImage image(pixels, h.size);
  while (!image.Done()) {
    // What remains reads as (0, 0) codes: every pixel left becomes 255.
    if (in.AtEnd()) return image.FillRestOfImage(255);
    const uint8_t count = next(), value = next();
    if (count) {
      image.Run(count, value);
      continue;
    }
    switch (value) {
      case 0:
        image.EndRow();
        break;
      case 1:  // end of bitmap
        return image.FillRestOfImage(255);
      case 2: {  // delta: dx on, dy rows up; what it passes over is index 0
        const uint32_t dx = next(), dy = next();
        image.Skip(dx + uint64_t(dy) * h.size.width, 0);
        break;
      }
      default:  // literal bytes, padded to an even count
        for (uint32_t i = 0; i < value; ++i) image.Put(next());
        if (value & 1) next();
        break;
    }
  }
}

// The run-length stream of a P 8 image, or false as soon as it reaches
// `limit` bytes (then the plain layout is no larger).
bool EncodeRle8(const uint8_t* pixels, ImgSize size, uint64_t limit, Array<uint8_t>* out) {
  uint8_t pending[254];
  uint32_t pendingCount = 0;
  auto emit = [out](uint8_t a, uint8_t b) {
    out->Add(a);
    out->Add(b);
  };
  auto flush = [&]() {
    if (pendingCount >= 3) {
      emit(0, uint8_t(pendingCount));
      out->Append(pending, pendingCount);
      if (pendingCount & 1) out->Add(0);
    } else {
      for (uint32_t i = 0; i < pendingCount; ++i) emit(1, pending[i]);
    }
    pendingCount = 0;
  };
  const uint32_t start = out->Count();
  for (uint32_t r = 0; r < size.height; ++r) {
    const uint8_t* row = pixels + size_t(size.height - 1 - r) * size.width;
    for (uint32_t x = 0; x < size.width;) {
      uint32_t run = 1;
      while (run < 255 && x + run < size.width && row[x + run] == row[x]) ++run;
      if (run >= 4) {
        flush();
        emit(uint8_t(run), row[x]);
        x += run;
      } else {
        pending[pendingCount++] = row[x++];
        if (pendingCount == sizeof pending) flush();
      }
    }
    flush();
    emit(0, r + 1 == size.height ? 1 : 0);
    if (out->Count() - start >= limit) return false;
  }
  return true;
}

uint32_t WriteBmp(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                  uint32_t levels, Array<uint8_t>* out, bool allowRle) {
  EDASSERTMSG(mem && mem[0] && out, "ImgBmp: no image or output array");
  const uint32_t properties = ImgPixelFormatInfo(format);
  const bool paletted = properties & IMG_FMT_PALETTE;
  if (levels != 1 || !(properties & (IMG_FMT_RGB | IMG_FMT_PALETTE)) ||
      ((properties & IMG_FMT_RGB) && (properties & IMG_FMT_ALPHA))) {
    return 0;
  }
  EDASSERTMSG(!paletted || palette, "ImgBmp: a paletted image needs its palette");
  const bool masks = format == PIXEL_XRGB8888 || format == PIXEL_RGB565;
  const uint32_t bits = ImgFormatBitsPerPixel(format);
  const uint32_t headerEnd = kFileHeaderBytes + 40 + (masks ? 12 : 0) + (paletted ? 1024 : 0);
  const uint64_t rowBytes = ImgRowBytes(bits, size.width);
  const uint64_t storedRowBytes = StoredRowBytes(bits, size.width);
  const auto* pixels = static_cast<const uint8_t*>(mem[0]);

  uint64_t dataOffset = (headerEnd + 3) & ~3u;
  uint64_t fileBytes = dataOffset + storedRowBytes * size.height;
  uint32_t compression = masks ? kCompressMasks : kCompressNone;
  if (fileBytes > MEM_MAX_REQUEST) return 0;
  if (allowRle && paletted) {
    // The coded stream follows the colour table without padding.
    out->SetCount(0);
    out->GrowToCount(headerEnd);
    if (EncodeRle8(pixels, size, fileBytes - headerEnd, out) && out->Count() < fileBytes) {
      compression = kCompressRle8;
      dataOffset = headerEnd;
      fileBytes = out->Count();
    }
  }
  if (compression != kCompressRle8) {
    ImgFileBegin(out, fileBytes);
    uint8_t* data = out->Data() + dataOffset;
    memset(out->Data() + headerEnd, 0, size_t(dataOffset - headerEnd));
    for (uint32_t r = 0; r < size.height; ++r) {
      uint8_t* row = data + storedRowBytes * r;
      memcpy(row, pixels + rowBytes * (size.height - 1 - r), size_t(rowBytes));
      memset(row + rowBytes, 0, size_t(storedRowBytes - rowBytes));
    }
  }

  uint8_t* h = out->Data();
  memset(h, 0, headerEnd);
  h[0] = 'B';
  h[1] = 'M';
  ImgPutU32(h + 2, uint32_t(fileBytes));
  ImgPutU32(h + 10, uint32_t(dataOffset));
  ImgPutU32(h + 14, 40);
  ImgPutU32(h + 18, size.width);
  ImgPutU32(h + 22, size.height);
  ImgPutU16(h + 26, 1);
  ImgPutU16(h + 28, bits);
  ImgPutU32(h + 30, compression);
  ImgPutU32(h + 34, uint32_t(fileBytes - dataOffset));
  if (masks) {
    const ImgChannelMasks m = ImgFormatChannelMasks(format);
    ImgPutU32(h + 54, m.red);
    ImgPutU32(h + 58, m.green);
    ImgPutU32(h + 62, m.blue);
  }
  if (paletted) {
    ImgPutU32(h + 46, 256);
    ImgPutU32(h + 50, 256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint8_t* e = h + 54 + 4 * i;
      e[0] = uint8_t(palette[i]);
      e[1] = uint8_t(palette[i] >> 8);
      e[2] = uint8_t(palette[i] >> 16);
    }
  }
  return 1;
}

}  // namespace

bool ImgBmpReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  BmpHeader h;
  if (!data || !ParseHeader(data, bytes, &h)) return false;
  *format = h.format;
  *size = h.size;
  *levels = 1;
  return true;
}

void ImgBmpDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette) {
  EDASSERTMSG(levels == 1, "ImgBmp: a bitmap has one level");
  BmpHeader h;
  EDASSERTMSG(data && ParseHeader(data, bytes, &h), "ImgBmp: the header check refuses the data");
  EDASSERTMSG(h.format == format && h.size.width == size.width && h.size.height == size.height,
              "ImgBmp: format or size differ from the header check's");
  EDASSERTMSG(mem && mem[0], "ImgBmp: no image memory");
  const auto* file = static_cast<const uint8_t*>(data);
  if (palette) ReadPalette(file, h, palette);
  auto* pixels = static_cast<uint8_t*>(mem[0]);
  if (h.compression == kCompressRle8) {
    EDASSERTMSG(h.bitsPerPixel == 8, "ImgBmp: run-length coding needs 8 bits");
    DecodeRle8(file, bytes, h, pixels);
  } else {
    DecodeRows(file, bytes, h, pixels);
  }
  ImgReadZeroLevels(mem, format, size, 1);
}

uint32_t ImgBmp(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  return WriteBmp(mem, palette, format, size, levels, out, false);
}

uint32_t ImgBmpRle(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                   uint32_t levels, Array<uint8_t>* out) {
  return WriteBmp(mem, palette, format, size, levels, out, true);
}

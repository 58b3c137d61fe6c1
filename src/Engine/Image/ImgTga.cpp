// TGA files: the header check (with the version-2 footer), the decoder of
// plain and run-length pixel data, and the writer, which codes runs only when
// that makes the file smaller.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

constexpr uint32_t kImgTgaHeaderBytes = 18;
constexpr uint32_t kFooterBytes = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // with its zero byte: 18 bytes
constexpr uint32_t kSignatureBytes = sizeof kSignature;
constexpr uint32_t kDescRightToLeft = 0x10;
constexpr uint32_t kDescTopDown = 0x20;
constexpr uint32_t kTypeRle = 0x8;

// What the header check learns, and the decoder needs again.
struct TgaHeader {
  PixelFormat format;
  ImgSize size;
  uint32_t descriptor;
  bool rle;
  bool hasMap;
  uint32_t mapFirst, mapLength, mapEntryBits;
  uint64_t mapStart;   // where the colour map starts
  uint64_t dataStart;  // where the pixel data starts
  uint64_t dataEnd;    // where it ends: the footer or an area it names, else the file's end
};

bool IsMapEntryBits(uint32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The last 18 bytes are the signature, letters in either case.
bool HasFooter(const uint8_t* p, uint32_t bytes) {
  // A file of 26 bytes or fewer has no room for anything before a footer, and stopping here also
  // keeps the subtraction below from wrapping.
  if (bytes <= kFooterBytes) return false;
  const uint8_t* s = p + bytes - kSignatureBytes;
  for (uint32_t i = 0; i < kSignatureBytes; ++i) {
    uint8_t c = s[i];
    // Only the file's byte is folded, since the signature itself is all capitals. Its closing zero
    // byte is compared too, so text that merely continues after the full stop does not match.
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    if (c != uint8_t(kSignature[i])) return false;
  }
  return true;
}

// Fills `h` only when every check passes; on false it is left as it was. The decoder relies on the
// ranges proved here: palette indices below 256, and dataStart <= dataEnd <= bytes.
bool ImgTgaParseHeader(const void* data, uint32_t bytes, TgaHeader* h) {
  if (!data || bytes < kImgTgaHeaderBytes) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t idBytes = p[0], mapType = p[1], type = p[2];
  const uint32_t mapFirst = ByteGetU16(p + 3), mapLength = ByteGetU16(p + 5), mapEntryBits = p[7];
  const ImgSize size{ByteGetU16(p + 12), ByteGetU16(p + 14)};
  const uint32_t depth = p[16], descriptor = p[17];
  const uint32_t kind = type & 7;
  const bool hasMap = mapType & 1;

  if (kind == 1) {
    if (!hasMap || depth != 8) return false;
  } else if (kind == 2) {
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  } else if (kind == 3) {
    if (depth != 8) return false;
  } else {
    return false;
  }
  const uint32_t alphaBits = descriptor & 0xF;
  // Depths 8 and 32 may have up to 8 alpha bits, while 15, 16 and 24 may have at most one.
  if (alphaBits > 8 || alphaBits > depth || ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1)) {
    return false;
  }
  // Both numbers come from 16-bit fields, so the sum cannot wrap. Keeping it within 256 is what
  // lets the palette reader write entries without a range check of its own.
  if (hasMap && (!mapLength || mapFirst + mapLength > 256 || !IsMapEntryBits(mapEntryBits))) return false;

  const bool rle = type & kTypeRle;
  const uint64_t mapStart = kImgTgaHeaderBytes + uint64_t(idBytes);
  // A map is stepped over even when the pixels do not use it. Entry sizes round up to whole bytes:
  // 15-bit entries take 2, so 256 of them move the pixel data on by 512.
  const uint64_t dataStart = mapStart + (hasMap ? uint64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0);
  // The length of run-length data is unknown until it is decoded, so only its start has to lie
  // within the file; plain data must be there in full.
  const uint64_t minBytes = dataStart + (rle ? 0 : uint64_t(size.width) * size.height * ((depth + 7) / 8));
  if (bytes < minBytes) return false;

  uint64_t dataEnd = bytes;
  if (HasFooter(p, bytes)) {
    if (bytes < minBytes + kFooterBytes) return false;
    const uint32_t footer = bytes - kFooterBytes;
    dataEnd = footer;
    for (uint32_t offset : {ByteGetU32(p + footer), ByteGetU32(p + footer + 4)}) {
      // An offset of 0 means the area is absent. Any other must lie behind the smallest possible
      // pixel data, or dataEnd could fall before dataStart.
      if (offset > bytes || (offset && offset < minBytes)) return false;
      // The nearest area ends the pixel data. In a 1000-byte file the footer starts at 974; with
      // offsets 900 and 0 the data ends at 900.
      if (offset && offset < dataEnd) dataEnd = offset;
    }
  }

  PixelFormat format;
  if (kind == 1) {
    format = PIXEL_P8;
  } else if (depth == 8) {
    // Kinds 2 and 3 both come here at depth 8, and only the alpha count tells a pure alpha image
    // from a grey one.
    format = alphaBits == 8 ? PIXEL_A8 : PIXEL_L8;
  } else if (depth == 16) {
    format = alphaBits ? PIXEL_ARGB1555 : PIXEL_RGB555;
  } else {
    format = depth == 15 ? PIXEL_RGB555 : depth == 24 ? PIXEL_RGB888 : PIXEL_ARGB8888;
  }
  if (!ImgReadCheckSize(format, size, false)) return false;
  *h = TgaHeader{format, size, descriptor, rle, hasMap, mapFirst, mapLength, mapEntryBits, mapStart, dataStart, dataEnd};
  return true;
}

// Spreads 0-31 over 0-255 by repeating the top bits at the bottom: 31 gives 248 + 7 = 255, 16
// gives 128 + 4 = 132, and 0 stays 0.
uint32_t ImgTgaExpand5(uint32_t v) { return v * 8 + v / 4; }

void ImgTgaReadPalette(const uint8_t* file, const TgaHeader& h, uint32_t* palette) {
  // Pixels may use indices the map does not cover, so every entry starts as opaque black.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
  if (!h.hasMap) return;
  const uint32_t entryBytes = (h.mapEntryBits + 7) / 8;
  ByteReader map(file + h.mapStart, size_t(h.mapLength) * entryBytes);
  for (uint32_t i = h.mapFirst; i < h.mapFirst + h.mapLength; ++i) {
    const uint8_t* e = map.Take(entryBytes);
    EDASSERTMSG(e, "ImgTga: colour map past the end of the file");
    if (entryBytes == 2) {
      const uint32_t v = ByteGetU16(e);
      // The || binds before the ?:, so a 15-bit entry is opaque whatever its top bit, and a 16-bit
      // one is opaque only when that bit is set.
      const uint32_t alpha = h.mapEntryBits == 15 || (v & 0x8000) ? 0xFF000000u : 0;
      palette[i] = alpha | ImgTgaExpand5(v >> 10 & 31) << 16 | ImgTgaExpand5(v >> 5 & 31) << 8 | ImgTgaExpand5(v & 31);
    } else {
      palette[i] = (entryBytes == 4 ? uint32_t(e[3]) << 24 : 0xFF000000u) | uint32_t(e[2]) << 16 |
                   uint32_t(e[1]) << 8 | e[0];
    }
  }
}

// Places the pixels in file order: row by row from the first stored row,
// each row left to right unless the descriptor says otherwise.
class Placer {
 public:
  Placer(uint8_t* pixels, const TgaHeader& h, uint32_t pixelBytes)
      : pixels_(pixels),
        width_(h.size.width),
        height_(h.size.height),
        pixelBytes_(pixelBytes),
        topDown_(h.descriptor & kDescTopDown),
        rightToLeft_(h.descriptor & kDescRightToLeft) {}
  bool Done() const { return row_ == height_; }
  // Call only while Done() is false: past the last row the computed position lies outside the
  // image. In a bottom-up 4 x 3 image the first pixel goes to x 0, y 2, which is pixel 8 in
  // memory.
  void Put(const uint8_t* pixel) {
    const uint32_t x = rightToLeft_ ? width_ - 1 - col_ : col_;
    const uint32_t y = topDown_ ? row_ : height_ - 1 - row_;
    memcpy(pixels_ + (size_t(y) * width_ + x) * pixelBytes_, pixel, pixelBytes_);
    if (++col_ == width_) {
      col_ = 0;
      ++row_;
    }
  }

 private:
  uint8_t* pixels_;
  uint32_t width_, height_, pixelBytes_;
  bool topDown_, rightToLeft_;
  uint32_t row_ = 0, col_ = 0;
};

// Ends even on data that stops early: each packet places at least one pixel, and a missing header
// acts as a one-pixel literal of zero bytes. Packets may cross row ends, because the placer does
// the wrapping.
void DecodeRle(ByteReader in, Placer* place, uint32_t pixelBytes) {
  uint8_t pixel[4];
  // A pixel whose bytes run past the data reads its missing bytes as 0.
  auto take = [&]() {
    const size_t n = in.Left() < pixelBytes ? in.Left() : pixelBytes;
    memset(pixel, 0, sizeof pixel);
    memcpy(pixel, in.Take(n), n);
  };
  while (!place->Done()) {
    uint32_t header = 0;  // a missing header byte counts as 0
    in.U8(&header);
    // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
    // followed by four separate pixels.
    const uint32_t count = (header & 0x7F) + 1;
    if (header & 0x80) take();
    // The second test cuts off a last packet that claims more pixels than the image has left.
    for (uint32_t i = 0; i < count && !place->Done(); ++i) {
      if (!(header & 0x80)) take();
      place->Put(pixel);
    }
  }
}

// The run-length form of `pixels` (file order) at `out`, or 0 as soon as it
// would reach `limit` bytes: then the raw form is no larger.
uint64_t EncodeRle(const uint8_t* pixels, ImgSize size, uint32_t pixelBytes, uint8_t* out, uint64_t limit) {
  const uint64_t count = uint64_t(size.width) * size.height;
  const size_t rowBytes = size_t(size.width) * pixelBytes;
  // Pixel i in file order: rows from the bottom up.
  auto at = [&](uint64_t i) {
    const uint64_t row = i / size.width, col = i % size.width;
    return pixels + size_t(size.height - 1 - row) * rowBytes + size_t(col) * pixelBytes;
  };
  uint64_t length = 0;
  // Points into `out` so that the count can grow as pixels are added; null when the next single
  // pixel must open a new packet.
  uint8_t* literalHeader = nullptr;  // the open literal packet's header
  for (uint64_t i = 0; i < count;) {
    const uint8_t* pixel = at(i);
    // Counts the pixels after this one that match it, across row ends too. It stops at 127 because
    // the packet then holds 128, the most a header can express.
    uint32_t equal = 0;
    while (equal < 127 && i + 1 + equal < count && !memcmp(at(i + 1 + equal), pixel, pixelBytes)) ++equal;
    if (equal) {
      // Tested before anything is written, so `out` needs no more than `limit` bytes.
      if (length + 1 + pixelBytes >= limit) return 0;
      out[length] = uint8_t(0x80 | equal);
      memcpy(out + length + 1, pixel, pixelBytes);
      length += 1 + pixelBytes;
      // The run's bytes now follow the literal packet, so adding another pixel to that packet
      // would make its count cover them.
      literalHeader = nullptr;
      i += equal + 1;
      continue;
    }
    // A header of 127 already stands for 128 pixels, so that packet is full.
    const bool open = literalHeader && *literalHeader < 127;
    if (length + (open ? 0 : 1) + pixelBytes >= limit) return 0;
    if (open) {
      // With one-byte pixels 5 5 5 5 7 9 the output is 83 05 01 07 09 in hex, 5 bytes against 6
      // raw. With one 5 fewer both forms take 5 bytes, and the answer is 0.
      ++*literalHeader;
    } else {
      literalHeader = out + length++;
      *literalHeader = 0;
    }
    memcpy(out + length, pixel, pixelBytes);
    length += pixelBytes;
    ++i;
  }
  return length;
}

}  // namespace

bool ImgTgaReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  TgaHeader h;
  return ImgTgaParseHeader(data, bytes, &h) && ImgAnswerOneLevel(h.format, h.size, format, size, levels);
}

void ImgTgaDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette) {
  // Zeroed because the argument check below reads its format and size even when parsing failed.
  TgaHeader h{};
  const bool parsed = ImgTgaParseHeader(data, bytes, &h);
  ImgDecodeCheckArgs(levels, parsed, h.format, h.size, format, size, mem, "ImgTga: a TGA file has one level",
                     "ImgTga: the data, format or size differ from the header check's, or no image memory");
  const auto* file = static_cast<const uint8_t*>(data);
  if (palette) ImgTgaReadPalette(file, h, palette);
  const uint32_t pixelBytes = ImgFormatBitsPerPixel(format) / 8;
  Placer place(static_cast<uint8_t*>(mem[0]), h, pixelBytes);
  // The header check keeps dataEnd at or behind dataStart, so the length cannot wrap.
  ByteReader in(file + h.dataStart, size_t(h.dataEnd - h.dataStart));
  if (h.rle) {
    DecodeRle(in, &place, pixelBytes);
  } else {
    while (!place.Done()) {
      const uint8_t* pixel = in.Take(pixelBytes);
      EDASSERTMSG(pixel, "ImgTga: pixel data past the end of the file");
      place.Put(pixel);
    }
  }
  ImgReadZeroLevels(mem, format, size, 1);
}

uint32_t ImgTga(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  EDASSERTMSG(mem && out, "ImgTga: no image or output array");
  switch (format) {
    case PIXEL_ARGB8888: case PIXEL_ARGB1555: case PIXEL_RGB888: case PIXEL_RGB555:
    case PIXEL_L8: case PIXEL_A8: case PIXEL_P8:
      break;
    default:
      return 0;
  }
  // The header holds each side in 16 bits.
  if (levels != 1 || size.width > 0xFFFF || size.height > 0xFFFF) return 0;
  EDASSERTMSG(mem[0], "ImgTga: no image");
  const bool paletted = format == PIXEL_P8;
  EDASSERTMSG(!paletted || palette, "ImgTga: a paletted image needs its palette");
  const uint32_t bits = ImgFormatBitsPerPixel(format);
  const uint32_t pixelBytes = bits / 8;
  const bool mapAlpha = paletted && ImgPaletteHasAlpha(palette);
  const uint32_t mapBytes = paletted ? 256 * (mapAlpha ? 4 : 3) : 0;
  const uint64_t rawBytes = uint64_t(size.width) * size.height * pixelBytes;
  // Asks for the raw form's size, the largest result possible, since a run-length form is kept
  // only when smaller. The count is cut to the real length at the end.
  if (!ImgFileBegin(out, kImgTgaHeaderBytes + mapBytes + rawBytes + kFooterBytes)) return 0;

  uint8_t* p = out->Data();
  // Fields not set below stay 0, among them the id length, the first map index and the top-down
  // bit, so the rows must be stored bottom up.
  memset(p, 0, kImgTgaHeaderBytes);
  if (paletted) {
    p[1] = 1;
    p[2] = 1;
    ImgPutU16(p + 5, 256);
    p[7] = mapAlpha ? 32 : 24;
    p[17] = 8;
    uint8_t* e = p + kImgTgaHeaderBytes;
    for (uint32_t i = 0; i < 256; ++i) {
      *e++ = uint8_t(palette[i]);
      *e++ = uint8_t(palette[i] >> 8);
      *e++ = uint8_t(palette[i] >> 16);
      if (mapAlpha) *e++ = uint8_t(palette[i] >> 24);
    }
  } else {
    p[2] = bits == 8 ? 3 : 2;
    // On reading, this count separates A8 from L8 and ARGB1555 from RGB555.
    p[17] = uint8_t(ImgFormatAlphaBits(format));
  }
  ImgPutU16(p + 12, size.width);
  ImgPutU16(p + 14, size.height);
  p[16] = uint8_t(bits);

  const auto* pixels = static_cast<const uint8_t*>(mem[0]);
  uint8_t* data = p + kImgTgaHeaderBytes + mapBytes;
  // Encodes straight into the final place; reaching the raw size answers 0.
  uint64_t dataBytes = EncodeRle(pixels, size, pixelBytes, data, rawBytes);
  if (dataBytes) {
    p[2] |= kTypeRle;
  } else {
    const size_t rowBytes = size_t(size.width) * pixelBytes;
    // Overwrites whatever the abandoned encoding left there, last image row first.
    for (uint32_t r = 0; r < size.height; ++r) memcpy(data + rowBytes * r, pixels + rowBytes * (size.height - 1 - r), rowBytes);
    dataBytes = rawBytes;
  }
  uint8_t* footer = data + dataBytes;
  // Two zero offsets: the file has no further areas, and a reader takes the footer as the end of
  // the pixel data.
  memset(footer, 0, 8);
  memcpy(footer + 8, kSignature, kSignatureBytes);
  out->SetCount(uint32_t(kImgTgaHeaderBytes + mapBytes + dataBytes + kFooterBytes));
  return 1;
}

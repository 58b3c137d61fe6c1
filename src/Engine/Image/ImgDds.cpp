// DirectDraw surface files: the header check, the decoders of one surface and
// of a cube map's six faces, and the writer.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

// Reads and writes texture files made of a fixed header followed by tightly packed levels, the
// largest first. Reading takes two steps: the header check reports format, size, level count and
// kind so that the caller can provide memory, then a decoder parses the same bytes again, asserts
// that the caller's arguments agree and copies the levels. No state is kept between the two calls.
// The writer produces a single surface and uses the same code table and channel masks as the
// parser.
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kWrittenHeaderBytes = 124;

// Header flags.
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8;
constexpr uint32_t kFlagPixelFormat = 0x1000, kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000;
// Pixel-format flags.
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlphaOnly = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000, kPfDuDv = 0x80000;
// Caps.
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

// The parameter type admits only arrays of five chars, so four letters and the terminator. The
// first letter lands in the lowest byte, as a little-endian read of the file gives it.
constexpr uint32_t FourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
// The codes of formats 15 to 22, in order.
constexpr uint32_t kBlockCodes[8] = {FourCc("DXT1"), FourCc("DXT2"), FourCc("DXT3"), FourCc("DXT4"),
                                     FourCc("DXT5"), FourCc("DXTA"), FourCc("DXTL"), FourCc("DXTN")};

struct DdsHeader {
  PixelFormat format;
  ImgSize size;
  uint32_t levels;  // reported: what fits, or a cube map's stated count
  uint32_t kind;
  // Counted from the start of the file, magic included.
  uint64_t dataOffset;
};

// Levels lie back to back without padding, so this sum is also the distance from one cube face to
// the next.
uint64_t ChainBytes(PixelFormat format, ImgSize size, uint32_t levels) {
  uint64_t total = 0;
  for (uint32_t k = 0; k < levels; ++k) total += ImgCalcFormatLevelBytes(format, size, k);
  return total;
}

// The first format of the masks' kind whose masks and bits per pixel are the
// file's. Bits count: 24-bit and 32-bit RGB share their masks.
PixelFormat FormatFromMasks(const ImgChannelMasks& masks, bool luminance, uint32_t bitCount) {
  const uint32_t kind = luminance ? IMG_FMT_LUMINANCE : IMG_FMT_RGB;
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const auto format = PixelFormat(f);
    if (!(ImgPixelFormatInfo(format) & kind) || ImgFormatBitsPerPixel(format) != bitCount) continue;
    const ImgChannelMasks m = ImgFormatChannelMasks(format);
    if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha) {
      return format;
    }
  }
  return PIXEL_NONE;
}

PixelFormat PixelFormatOf(const uint8_t* p) {
  const uint32_t flags = ByteGetU32(p + 80), code = ByteGetU32(p + 84), bitCount = ByteGetU32(p + 88);
  // The four-character flag and a nonzero code must come together; either one alone is refused.
  if (ByteGetU32(p + 76) != 32 || bool(flags & kPfFourCc) != (code != 0)) return PIXEL_NONE;
  if (code) {
    for (uint32_t i = 0; i < 8; ++i) {
      // Relies on the block formats being consecutive in the enum, in the order of kBlockCodes.
      // The writer indexes the table the opposite way.
      if (kBlockCodes[i] == code) return PixelFormat(PIXEL_DXT1 + i);
    }
    return PIXEL_NONE;
  }
  const uint32_t red = ByteGetU32(p + 92), green = ByteGetU32(p + 96);
  // Settled before the mask search: only the 16-bit layout with these two masks is accepted, and
  // nothing falls through to the RGB formats.
  if (flags & kPfDuDv) {
    return bitCount == 16 && red == 0xFF && green == 0xFF00 ? PIXEL_VU88 : PIXEL_NONE;
  }
  const bool alphaOnly = flags & kPfAlphaOnly, luminance = flags & kPfLuminance;
  ImgChannelMasks masks{ByteGetU32(p + 100), green, red, ByteGetU32(p + 104)};
  // FormatFromMasks compares all four masks exactly, so fields that the flags do not declare are
  // cleared first; a leftover value there would prevent a match. Luminance keeps its mask in the
  // red field.
  if (alphaOnly || luminance) masks.blue = masks.green = 0;
  if (alphaOnly) masks.red = 0;
  if (!(flags & (kPfAlphaPixels | kPfAlphaOnly))) masks.alpha = 0;
  return FormatFromMasks(masks, luminance, bitCount);
}

// Fills `h` only on success. The 128-byte minimum covers every fixed offset read here and in
// PixelFormatOf, so those reads need no checks of their own.
bool ImgDdsParseHeader(const void* data, uint32_t bytes, DdsHeader* h) {
  if (!data || bytes < 128) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t headerBytes = ByteGetU32(p + 4), flags = ByteGetU32(p + 8), mipCount = ByteGetU32(p + 28);
  if (ByteGetU32(p) != kMagic || (headerBytes != 120 && headerBytes < 124)) return false;
  const uint32_t needed = kFlagHeight | kFlagWidth | kFlagPixelFormat;
  // A file that declares a level count must not state 0; without the flag the count field is
  // ignored and one level is assumed.
  if ((flags & needed) != needed || ((flags & kFlagMipCount) && mipCount < 1)) return false;

  const uint32_t caps2 = ByteGetU32(p + 112);
  uint32_t kind = IMG_DDS_PLAIN;
  if (caps2 & kCaps2Cube) {
    // All six face bits are required, because decoding walks through six consecutive faces. The
    // cube bit is tested before the volume bit and wins if both are set.
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return false;
    kind = IMG_DDS_CUBE;
  } else if (caps2 & kCaps2Volume) {
    kind = IMG_DDS_VOLUME;
  }
  const PixelFormat format = PixelFormatOf(p);
  if (format == PIXEL_NONE) return false;
  // The file stores height before width.
  const ImgSize size{ByteGetU32(p + 16), ByteGetU32(p + 12)};
  if (!ImgReadCheckSize(format, size, kind == IMG_DDS_CUBE)) return false;

  const uint32_t stated = (flags & kFlagMipCount) ? mipCount : 1;
  const uint32_t chain = ImgLevelCountRaw(size);
  const uint64_t dataOffset = 4 + uint64_t(headerBytes);
  // The stated header size may put the data start beyond the file; the guard keeps the unsigned
  // subtraction from wrapping to a huge room.
  const uint64_t room = bytes > dataOffset ? bytes - dataOffset : 0;
  uint32_t levels;
  if (kind == IMG_DDS_CUBE) {
    // Faces follow one another, each with the stated chain: a cube map is
    // read whole or not at all, since a shorter chain would misplace faces 1 to 5.
    if (stated > chain || 6 * ChainBytes(format, size, stated) > room) return false;
    levels = stated;
  } else {
    // Other kinds are shortened to the levels actually present. A 4x4 image at 32 bits has levels
    // of 64, 16 and 4 bytes: with 82 bytes of room, three levels need 84, so two are reported.
    levels = stated < chain ? stated : chain;
    while (levels && ChainBytes(format, size, levels) > room) --levels;
    // Not even the largest level fits.
    if (!levels) return false;
  }
  *h = DdsHeader{format, size, levels, kind, dataOffset};
  return true;
}

// Parses again and checks the decoder's arguments against the header check's answers.
DdsHeader CheckDecodeArgs(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels) {
  DdsHeader h;
  EDASSERTMSG(ImgDdsParseHeader(data, bytes, &h), "ImgDds: the header check refuses the data");
  EDASSERTMSG(h.format == format && h.size.width == size.width && h.size.height == size.height,
              "ImgDds: format or size differ from the header check's");
  // Bounded by the size's full chain, not by the reported count; CopyChain's range check catches
  // levels that the file does not hold.
  EDASSERTMSG(levels >= 1 && levels <= ImgLevelCountRaw(size), "ImgDds: level count out of range");
  return h;
}

// Copies `levels` levels from `at` and zero-fills the rest of the table;
// returns the offset after them.
uint64_t CopyChain(const uint8_t* file, uint32_t bytes, uint64_t at, PixelFormat format, ImgSize size,
                   uint32_t levels, ImgLevelTable mem) {
  EDASSERTMSG(mem, "ImgDds: no image memory");
  for (uint32_t k = 0; k < levels; ++k) {
    const uint64_t n = ImgCalcFormatLevelBytes(format, size, k);
    // Level sizes can saturate at the 64-bit maximum, so `n` is compared with the file size first
    // and then subtracted; testing at + n could wrap.
    EDASSERTMSG(mem[k] && n <= bytes && at <= bytes - n, "ImgDds: level data past the end of the file");
    memcpy(mem[k], file + at, size_t(n));
    at += n;
  }
  ImgReadZeroLevels(mem, format, size, levels);
  return at;
}

}  // namespace

// The outputs are left untouched on failure, and `kind` may be null.
bool ImgDdsRead(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels,
                uint32_t* kind) {
  DdsHeader h;
  if (!ImgDdsParseHeader(data, bytes, &h)) return false;
  *format = h.format;
  *size = h.size;
  *levels = h.levels;
  if (kind) *kind = h.kind;
  return true;
}

// Reads from the start of the data, which for a cube map means face 0. Asking for fewer levels
// than stored works because the largest come first.
void ImgDdsDecodeSurface(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                         ImgLevelTable mem, uint32_t* palette) {
  EDASSERTMSG(!palette, "ImgDds: DDS files carry no palette");
  const DdsHeader h = CheckDecodeArgs(data, bytes, format, size, levels);
  CopyChain(static_cast<const uint8_t*>(data), bytes, h.dataOffset, format, size, levels, mem);
}

void ImgDdsDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable* cube) {
  const DdsHeader h = CheckDecodeArgs(data, bytes, format, size, levels);
  // The count must be exact here: each face begins where the previous chain ended, so a smaller
  // count would read face 1 from the tail of face 0.
  EDASSERTMSG(h.kind == IMG_DDS_CUBE && levels == h.levels, "ImgDds: not a cube map of this level count");
  EDASSERTMSG(cube, "ImgDds: no cube memory");
  uint64_t at = h.dataOffset;
  for (uint32_t face = 0; face < 6; ++face) {
    at = CopyChain(static_cast<const uint8_t*>(data), bytes, at, format, size, levels, cube[face]);
  }
}

// Returns 1 on success and 0 for a format, level count or file size it refuses. The format and
// level checks come before `out` is touched.
uint32_t ImgDds(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  (void)palette;
  EDASSERTMSG(mem && out, "ImgDds: no image or output array");
  const uint32_t properties = ImgPixelFormatInfo(format);
  // R 32F has no masks its reader could match: refused, so every written file reads back.
  if ((properties & IMG_FMT_PALETTE) || format == PIXEL_R32F) return 0;
  if (levels < 1 || levels > ImgLevelCountRaw(size)) return 0;
  const bool block = properties & IMG_FMT_BLOCK;
  const uint32_t bits = ImgFormatBitsPerPixel(format);
  const uint64_t fileBytes = 4 + kWrittenHeaderBytes + ChainBytes(format, size, levels);
  if (!ImgFileBegin(out, fileBytes)) return 0;

  uint8_t* p = out->Data();
  // Fields not set below stay 0. That includes the cube and volume bits, so the result parses as a
  // plain surface.
  memset(p, 0, 128);
  ImgPutU32(p, kMagic);
  ImgPutU32(p + 4, kWrittenHeaderBytes);
  uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;
  uint32_t caps = kCapsTexture;
  // The field at offset 20 holds the whole top level's bytes for block formats and one row's bytes
  // otherwise; the flag tells which. The parser here does not read it.
  if (block) {
    flags |= kFlagLinearSize;
    ImgPutU32(p + 20, uint32_t(ImgCalcFormatLevelBytes(format, size, 0)));
  } else {
    flags |= kFlagPitch;
    ImgPutU32(p + 20, uint32_t(ImgRowBytes(bits, size.width)));
  }
  // A single level is written without the count flag, which the parser takes as one level.
  if (levels > 1) {
    flags |= kFlagMipCount;
    caps |= kCapsMipMap | kCapsComplex;
    ImgPutU32(p + 28, levels);
  }
  ImgPutU32(p + 8, flags);
  ImgPutU32(p + 12, size.height);
  ImgPutU32(p + 16, size.width);
  ImgPutU32(p + 76, 32);
  uint32_t pfFlags = 0;
  if (block) {
    pfFlags = kPfFourCc;
    ImgPutU32(p + 84, kBlockCodes[format - PIXEL_DXT1]);
  } else {
    if (format == PIXEL_VU88) {
      pfFlags = kPfDuDv;
    } else {
      if (properties & IMG_FMT_COLOR) pfFlags |= kPfRgb;
      if (properties & IMG_FMT_INTENSITY) pfFlags |= kPfLuminance;
      // Must follow the colour and intensity tests: alpha beside other channels sets the
      // alpha-pixels flag, while alpha with neither sets the alpha-only flag.
      if (properties & IMG_FMT_ALPHA) pfFlags |= (pfFlags ? kPfAlphaPixels : kPfAlphaOnly);
    }
    const ImgChannelMasks m = ImgFormatChannelMasks(format);
    ImgPutU32(p + 88, bits);
    ImgPutU32(p + 92, m.red);
    ImgPutU32(p + 96, m.green);
    ImgPutU32(p + 100, m.blue);
    ImgPutU32(p + 104, m.alpha);
  }
  ImgPutU32(p + 80, pfFlags);
  ImgPutU32(p + 108, caps);

  // The magic's 4 bytes plus the 124-byte header. The loop adds the same level sizes that
  // ChainBytes summed for fileBytes, so the last copy ends exactly at the file's end.
  uint64_t at = 128;
  for (uint32_t k = 0; k < levels; ++k) {
    const uint64_t n = ImgCalcFormatLevelBytes(format, size, k);
    EDASSERTMSG(mem[k], "ImgDds: a level is missing");
    memcpy(p + at, mem[k], size_t(n));
    at += n;
  }
  return 1;
}

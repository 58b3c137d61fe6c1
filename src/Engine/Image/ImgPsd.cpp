// Flat PSD files: the header check, which also checks every section the
// decoder walks, the decoder of raw and run-length planes, and the raw writer.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

constexpr uint32_t kImgPsdHeaderBytes = 26;
// 256 red bytes, then 256 green, then 256 blue.
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kModeGrey = 1;
constexpr uint32_t kModeIndexed = 2;
constexpr uint32_t kModeRgb = 3;

// What the header check learns, and the decoder needs again.
struct PsdHeader {
  PixelFormat format;
  ImgSize size;
  // Kept apart from the decoded count because the byte-count table of a run-length file has
  // entries for every channel in the file, the ignored ones too.
  uint32_t fileChannels;
  uint32_t channels;  // those decoded: at most the format's bytes per pixel
  // Set for every format, but palette bytes are only known to be there when the format is
  // PIXEL_P8.
  uint64_t paletteStart;
  bool rle;
  uint64_t dataStart;  // after the compression field
};

// A big-endian section length, then that many bytes; false when they are not all there.
bool SkipSection(ByteReader* in, uint32_t* length) {
  const uint8_t* field = in->Take(4);
  if (!field) return false;
  *length = ImgGetBe32(field);
  return in->Take(*length) != nullptr;
}

// Fills the output only on success, so a caller must not read it after false. The decoder indexes
// the file by these results, so a check loosened here has to be made up for there.
bool ImgPsdParseHeader(const void* data, uint32_t bytes, PsdHeader* h) {
  if (!data || bytes < kImgPsdHeaderBytes) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  // Multi-byte fields are big-endian. Only version 1 with 8 bits per channel passes, which lets
  // the decoder treat one byte as one sample.
  if (memcmp(p, "8BPS", 4) || ImgGetBe16(p + 4) != 1 || ImgGetBe16(p + 22) != 8) return false;
  const uint32_t fileChannels = ImgGetBe16(p + 12), mode = ImgGetBe16(p + 24);
  // The file stores height (offset 14) before width (offset 18).
  const ImgSize size{ImgGetBe32(p + 18), ImgGetBe32(p + 14)};
  PixelFormat format;
  if (mode == kModeGrey && fileChannels) {
    format = PIXEL_L8;
  } else if (mode == kModeIndexed && fileChannels == 1) {
    format = PIXEL_P8;
  } else if (mode == kModeRgb && fileChannels >= 3) {
    // With four or more channels the fourth becomes alpha and any later ones are ignored.
    format = fileChannels == 3 ? PIXEL_RGB888 : PIXEL_ARGB8888;
  } else {
    return false;
  }
  if (!ImgReadCheckSize(format, size, false)) return false;

  // Colour-mode data, image resources, layers and masks: each inside the file.
  ByteReader in(p + kImgPsdHeaderBytes, bytes - kImgPsdHeaderBytes);
  uint32_t modeDataBytes = 0, resourceBytes = 0, layerBytes = 0;
  if (!SkipSection(&in, &modeDataBytes) || !SkipSection(&in, &resourceBytes) || !SkipSection(&in, &layerBytes)) {
    return false;
  }
  // The decoder reads all 768 palette bytes without a bounds check of its own, so any other length
  // must be refused here.
  if (format == PIXEL_P8 && modeDataBytes != kPaletteBytes) return false;
  const uint8_t* compressionField = in.Take(2);
  if (!compressionField) return false;
  const uint32_t compression = ImgGetBe16(compressionField);
  if (compression > 1) return false;

  // The smaller of the two counts: a five-channel RGB file decodes as PIXEL_ARGB8888, so 4 of its
  // 5 planes are used; a grey file with two channels uses 1.
  const uint32_t channels = fileChannels < ImgFormatBitsPerPixel(format) / 8 ? fileChannels
                                                                              : ImgFormatBitsPerPixel(format) / 8;
  const uint64_t plane = uint64_t(size.width) * size.height;
  const uint64_t dataStart = uint64_t(in.pos - p);
  if (compression == 0) {
    // Only the decoded planes have to be present; they come first, so a raw file that ends within
    // its extra planes still passes.
    if (in.Left() < plane * channels) return false;
  } else {
    // The byte-count table, one entry per row of every channel, and the rows it counts.
    const uint64_t rows = uint64_t(fileChannels) * size.height;
    if (rows * 2 > in.Left()) return false;
    const uint8_t* table = in.Take(size_t(rows * 2));
    uint64_t coded = 0;
    // The sum covers every channel in the file, so the rows of the decoded channels are sure to
    // fit too.
    for (uint64_t i = 0; i < rows; ++i) coded += ImgGetBe16(table + 2 * i);
    if (coded > in.Left()) return false;
  }
  *h = PsdHeader{format, size, fileChannels, channels, uint64_t(kImgPsdHeaderBytes) + 4, compression == 1, dataStart};
  return true;
}

// The byte of a pixel that channel `c` of `channels` fills.
uint32_t ChannelByte(uint32_t c, uint32_t channels) { return channels == 1 ? 0 : c < 3 ? 2 - c : 3; }

// One channel's run-length rows: each row's packets end at its byte count, a
// packet cut short there is dropped, and the decoded bytes run on from row to
// row but never past the plane.
void DecodeRlePlane(const uint8_t* counts, ByteReader* in, uint32_t height, uint8_t* dest, uint32_t pixelBytes,
                    uint64_t planeBytes) {
  // Counts samples over the whole plane and is not reset per row: a row that decodes short or long
  // shifts the rows after it.
  uint64_t at = 0;
  auto put = [&](uint8_t v) {
    // Samples of one channel lie pixelBytes apart in the interleaved image. Anything beyond the
    // plane is discarded, which keeps corrupt packets from writing outside the image.
    if (at < planeBytes) dest[size_t(at++) * pixelBytes] = v;
  };
  for (uint32_t r = 0; r < height; ++r) {
    const uint32_t count = ImgGetBe16(counts + 2 * size_t(r));
    const uint8_t* row = in->Take(count);
    EDASSERTMSG(row, "ImgPsd: run-length rows past the end of the file");
    // A reader limited to this row's bytes, so a bad packet cannot consume the next row's data.
    ByteReader packets(row, count);
    uint32_t e = 0;
    while (packets.U8(&e)) {
      if (e >= 128) {
        uint32_t v = 0;
        if (!packets.U8(&v)) break;
        // A run repeats its byte 257 - e times: 254 gives 3 copies, 255 gives 2.
        for (uint32_t i = 0; i < 257 - e; ++i) put(uint8_t(v));
      } else {
        // A literal packet holds e + 1 bytes: 4 means 5 bytes follow. If the row has only 3 left,
        // those 3 are still written.
        const size_t n = packets.Left() < e + 1 ? packets.Left() : e + 1;
        const uint8_t* literal = packets.Take(n);
        for (size_t i = 0; i < n; ++i) put(literal[i]);
      }
    }
  }
}

}  // namespace

bool ImgPsdReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  // May stay uninitialised, since the && reads it only after a successful parse.
  PsdHeader h;
  return ImgPsdParseHeader(data, bytes, &h) && ImgAnswerOneLevel(h.format, h.size, format, size, levels);
}

void ImgPsdDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette) {
  // Zeroed because its format and size are passed to the argument check even when parsing failed.
  PsdHeader h{};
  const bool parsed = ImgPsdParseHeader(data, bytes, &h);
  ImgDecodeCheckArgs(levels, parsed, h.format, h.size, format, size, mem, "ImgPsd: a PSD file has one level",
                     "ImgPsd: the data, format or size differ from the header check's, or no image memory");
  const auto* file = static_cast<const uint8_t*>(data);
  if (palette) {
    EDASSERTMSG(format == PIXEL_P8, "ImgPsd: only an indexed file has a palette");
    const uint8_t* rgb = file + h.paletteStart;
    for (uint32_t i = 0; i < 256; ++i) {
      // The palette is stored by colour, so entry 5 takes bytes 5, 261 and 517. Alpha is always
      // set to 255.
      palette[i] = 0xFF000000u | uint32_t(rgb[i]) << 16 | uint32_t(rgb[256 + i]) << 8 | rgb[512 + i];
    }
  }

  const uint32_t pixelBytes = ImgFormatBitsPerPixel(format) / 8;
  const uint64_t plane = uint64_t(size.width) * size.height;
  auto* pixels = static_cast<uint8_t*>(mem[0]);
  // What a short run-length row leaves out is 0.
  if (h.rle) MemZero(pixels, size_t(plane * pixelBytes));
  ByteReader in(file + h.dataStart, size_t(bytes - h.dataStart));
  // Taking the table for all file channels leaves the reader at the first coded row.
  const uint8_t* counts = h.rle ? in.Take(size_t(uint64_t(h.fileChannels) * size.height * 2)) : nullptr;
  EDASSERTMSG(!h.rle || counts, "ImgPsd: byte-count table past the end of the file");
  for (uint32_t c = 0; c < h.channels; ++c) {
    uint8_t* dest = pixels + ChannelByte(c, h.channels);
    if (h.rle) {
      // Each channel's counts start height entries of two bytes after the last: with 100 rows,
      // channel 1 starts at byte 200. The shared reader carries on from where the previous plane's
      // rows ended, so channels must be decoded in order.
      DecodeRlePlane(counts + 2 * size_t(c) * size.height, &in, size.height, dest, pixelBytes, plane);
      continue;
    }
    const uint8_t* source = in.Take(size_t(plane));
    EDASSERTMSG(source, "ImgPsd: planes past the end of the file");
    for (size_t i = 0; i < plane; ++i) dest[i * pixelBytes] = source[i];
  }
  ImgReadZeroLevels(mem, format, size, 1);
}

// Returns 1 on success, and 0 for a format or level count it cannot write or when the output
// cannot be set up. Missing pointers are asserted instead.
uint32_t ImgPsd(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  EDASSERTMSG(mem && out, "ImgPsd: no image or output array");
  if (levels != 1 || (format != PIXEL_ARGB8888 && format != PIXEL_RGB888 && format != PIXEL_L8 &&
                      format != PIXEL_P8)) {
    return 0;
  }
  EDASSERTMSG(mem[0], "ImgPsd: no image");
  const bool paletted = format == PIXEL_P8;
  EDASSERTMSG(!paletted || palette, "ImgPsd: a paletted image needs its palette");
  const uint32_t channels = ImgFormatBitsPerPixel(format) / 8;
  const uint32_t modeDataBytes = paletted ? kPaletteBytes : 0;
  // Fixed header, three section lengths, the palette if there is one, and the compression field:
  // 40 bytes without a palette, 808 with it.
  const uint32_t headerEnd = kImgPsdHeaderBytes + 4 + modeDataBytes + 4 + 4 + 2;
  const uint64_t plane = uint64_t(size.width) * size.height;
  if (!ImgFileBegin(out, headerEnd + plane * channels)) return 0;

  uint8_t* p = out->Data();
  // Also clears the reserved bytes 6 to 11, which nothing below writes.
  memset(p, 0, headerEnd);
  memcpy(p, "8BPS", 4);
  ImgPutBe16(p + 4, 1);
  ImgPutBe16(p + 12, channels);
  ImgPutBe32(p + 14, size.height);
  ImgPutBe32(p + 18, size.width);
  ImgPutBe16(p + 22, 8);
  // PIXEL_ARGB8888 is written as RGB mode too; the channel count of 4 is what makes the header
  // check read it back with alpha.
  ImgPutBe16(p + 24, paletted ? kModeIndexed : channels == 1 ? kModeGrey : kModeRgb);
  ImgPutBe32(p + kImgPsdHeaderBytes, modeDataBytes);
  if (paletted) {
    uint8_t* rgb = p + kImgPsdHeaderBytes + 4;
    for (uint32_t i = 0; i < 256; ++i) {
      // The inverse of the decoder's palette loop, except that palette alpha is not stored and
      // reads back as 255.
      rgb[i] = uint8_t(palette[i] >> 16);
      rgb[256 + i] = uint8_t(palette[i] >> 8);
      rgb[512 + i] = uint8_t(palette[i]);
    }
  }
  // Image resources, layers and masks: empty; compression 0 (raw).
  const auto* pixels = static_cast<const uint8_t*>(mem[0]);
  uint8_t* dest = p + headerEnd;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t* source = pixels + ChannelByte(c, channels);
    // Gathers one channel from the interleaved pixels; the planes come out as red, green, blue,
    // then alpha. The channel count doubles as the pixel stride because each channel is one byte.
    for (size_t i = 0; i < plane; ++i) *dest++ = source[i * channels];
  }
  return 1;
}

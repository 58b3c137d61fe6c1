// Windows bitmaps: the header check's refusals, decoding of plain, mask and
// run-length files, the writer's layouts, and files exchanged with netpbm
// and ImageMagick.
#include "ImgFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A bitmap built field by field; the defaults make a valid 8-bit file.
struct BmpSpec {
  int32_t width = 4;
  int32_t height = 2;
  uint32_t bits = 8;
  uint32_t compression = 0;
  // MakeBmp writes compression, image size and colour count only for 40 bytes or more, as a
  // shorter header has no room for them.
  uint32_t infoBytes = 40;
  bool masks = false;  // red, green, blue after a 40-byte header (or inside a longer one)
  // Used only when masks is set; alpha also needs an info header of at least 56 bytes.
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  // Written as given and not tied to table.size(), so a case can claim colours the file doesn't
  // hold.
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> table;  // colour table entries 0x00RRGGBB
  uint32_t tableGap = 0;        // extra bytes between the table and the pixels
  std::vector<uint8_t> data;    // pixel data as stored
  int64_t imageBytes = -1;      // -1: the data's length
};

// Lays the file out as a 14-byte file header, the info header, optional masks, the colour table,
// the gap and the pixels. Nothing is validated, so a spec can describe a broken file. With the
// defaults and 8 data bytes the pixels start at 54 and the file has 62 bytes.
std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  // Only a 40-byte header needs the 12 extra bytes. In a 56-byte header the masks lie inside, and
  // since 14 + 40 = 54 they keep the same offsets in both layouts.
  const uint32_t masksBytes = s.masks && s.infoBytes == 40 ? 12 : 0;
  const uint32_t tableStart = 14 + s.infoBytes + masksBytes;
  const uint32_t dataOffset = tableStart + 4 * uint32_t(s.table.size()) + s.tableGap;
  // Zero filling matters: the gap and each header field not set below read as 0.
  std::vector<uint8_t> b(dataOffset + s.data.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(&b, 2, uint32_t(b.size()));
  Put32(&b, 10, dataOffset);
  Put32(&b, 14, s.infoBytes);
  Put32(&b, 18, uint32_t(s.width));
  // A negative height goes through unsigned and keeps its two's complement bits, so -2 is stored
  // as 0xFFFFFFFE.
  Put32(&b, 22, uint32_t(s.height));
  Put16(&b, 26, 1);
  Put16(&b, 28, s.bits);
  if (s.infoBytes >= 40) {
    Put32(&b, 30, s.compression);
    // An explicit 0 is stored as 0; only a negative value is replaced by the real length.
    Put32(&b, 34, s.imageBytes < 0 ? uint32_t(s.data.size()) : uint32_t(s.imageBytes));
    Put32(&b, 46, s.colorsUsed);
  }
  if (s.masks) {
    Put32(&b, 54, s.red);
    Put32(&b, 58, s.green);
    Put32(&b, 62, s.blue);
    // Offset 66 is inside the header only from 56 bytes on. After a 40-byte header with masks it
    // is where the colour table or the pixels begin, and a write there would damage them.
    if (s.infoBytes >= 56) Put32(&b, 66, s.alpha);
  }
  for (size_t i = 0; i < s.table.size(); ++i) Put32(&b, tableStart + 4 * i, s.table[i]);
  std::copy(s.data.begin(), s.data.end(), b.begin() + dataOffset);
  return b;
}

// Runs the read path the way a caller must: the header check supplies format, size and level
// count, these size the buffers, and the decoder gets the same values back. Level 0 and the
// palette are copied out, so the result doesn't depend on the image memory.
LoadedImage LoadBmp(const std::vector<uint8_t>& file) {
  LoadedImage out;
  // A refused header returns before ok is set, which is how the tests tell refusal from success.
  if (!ImgBmpReadHeader(file.data(), uint32_t(file.size()), &out.format, &out.size, &out.levels)) return out;
  uint32_t* palette = nullptr;
  const bool paletted = ImgPixelFormatInfo(out.format) & IMG_FMT_PALETTE;
  // The palette is requested only for paletted formats. For the others the pointer stays null, and
  // the copy below is skipped.
  ImgLevelTable mem = ImgMemAlloc(out.format, out.size, 0, paletted ? &palette : nullptr);
  ImgBmpDecode(file.data(), uint32_t(file.size()), out.format, out.size, out.levels, mem, palette);
  const auto* p = static_cast<const uint8_t*>(mem[0]);
  out.pixels.assign(p, p + ImgCalcFormatLevelBytes(out.format, out.size, 0));
  // Has to come before MemFree: the palette came with the same allocation call and gets no free of
  // its own.
  if (palette) out.palette.assign(palette, palette + 256);
  MemFree(mem);
  out.ok = true;
  return out;
}

std::vector<uint8_t> Bytes(const Array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// The unchanged file is accepted first, so each later refusal can be put down to the one thing its
// case changes.
TEST(ImgBmpRead, RefusesBrokenHeaders) {
  // Two rows of 4 bytes make exactly 8, so the cases with image sizes 7 and 9 miss by one byte on
  // either side.
  const BmpSpec good{.data = std::vector<uint8_t>(8, 1)};
  // Each case changes the file description (BmpSpec), or the built file's bytes.
  struct Case {
    const char* name;
    // Runs before the file is built, so the offsets and sizes MakeBmp derives follow the change.
    // Null leaves the good spec as it is.
    void (*spec)(BmpSpec*);
    // Runs on the finished file and patches a single field, leaving the rest as built. Null means
    // no patch.
    void (*bytes)(std::vector<uint8_t>*);
  } cases[] = {
      {"12 bits", [](BmpSpec* s) { s->bits = 12; }, nullptr},
      {"run-length with 24 bits", [](BmpSpec* s) { s->bits = 24, s->compression = 1; }, nullptr},
      {"compression 2", [](BmpSpec* s) { s->compression = 2; }, nullptr},
      {"top-down run-length", [](BmpSpec* s) { s->height = -2, s->compression = 1; }, nullptr},
      {"zero width", [](BmpSpec* s) { s->width = 0; }, nullptr},
      {"negative width", [](BmpSpec* s) { s->width = -4; }, nullptr},
      {"height -2^31", [](BmpSpec* s) { s->height = INT32_MIN; }, nullptr},
      {"image size short of the rows", [](BmpSpec* s) { s->imageBytes = 7; }, nullptr},
      {"image size past the file", [](BmpSpec* s) { s->imageBytes = 9; }, nullptr},
      {"size 0 and rows missing", [](BmpSpec* s) { s->imageBytes = 0, s->data.resize(7); }, nullptr},
      {"colour table without room", [](BmpSpec* s) { s->colorsUsed = 1; }, nullptr},
      {"24-bit masks of a 32-bit format",
       [](BmpSpec* s) {
         // The masks are those of a 32-bit format, and the data holds the full two rows of 4 * 3 =
         // 12 bytes, so missing pixels can't be the reason for the refusal.
         s->bits = 24, s->compression = 3, s->masks = true, s->red = 0xFF0000, s->green = 0xFF00, s->blue = 0xFF;
         s->data.assign(24, 0);
       },
       nullptr},
      {"masks of no format",
       [](BmpSpec* s) {
         // Four bits per channel with a hole at 0x00F0 between green and blue. The 16 data bytes
         // again cover two full rows.
         s->bits = 16, s->compression = 3, s->masks = true, s->red = 0xF000, s->green = 0xF00, s->blue = 0xF;
         s->data.assign(16, 0);
       },
       nullptr},
      {"file size field", nullptr, [](std::vector<uint8_t>* b) { Put32(b, 2, uint32_t(b->size() + 1)); }},
      {"reserved", nullptr, [](std::vector<uint8_t>* b) { (*b)[6] = 1; }},
      {"signature", nullptr, [](std::vector<uint8_t>* b) { (*b)[1] = 'A'; }},
      {"planes", nullptr, [](std::vector<uint8_t>* b) { Put16(b, 26, 2); }},
      {"data offset inside the info header", nullptr, [](std::vector<uint8_t>* b) { Put32(b, 10, 40); }},
      {"info size past the file", nullptr, [](std::vector<uint8_t>* b) { Put32(b, 14, uint32_t(b->size() + 1)); }},
      {"info size 12", nullptr, [](std::vector<uint8_t>* b) { Put32(b, 14, 12); }},
  };
  {
    const std::vector<uint8_t> file = MakeBmp(good);
    PixelFormat f;
    ImgSize size;
    uint32_t levels;
    ASSERT_TRUE(ImgBmpReadHeader(file.data(), uint32_t(file.size()), &f, &size, &levels));
    // A length of 29 ends in the middle of the two-byte bit count at offset 28, so the header
    // can't be read whole.
    EXPECT_FALSE(ImgBmpReadHeader(file.data(), 29, &f, &size, &levels));
  }
  for (const Case& c : cases) {
    // A fresh copy for each case keeps changes from adding up.
    BmpSpec spec = good;
    if (c.spec) c.spec(&spec);
    std::vector<uint8_t> file = MakeBmp(spec);
    if (c.bytes) c.bytes(&file);
    PixelFormat f;
    ImgSize size;
    uint32_t levels;
    EXPECT_FALSE(ImgBmpReadHeader(file.data(), uint32_t(file.size()), &f, &size, &levels)) << c.name;
  }
}

// Run-length codes as stored.
std::vector<uint8_t> Codes(std::initializer_list<int> bytes) {
  // Taking ints lets the cases list plain numbers without narrowing errors; each is cut to its low
  // byte.
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(uint8_t(b));
  return out;
}

// In the run-length cases the value tells how a pixel was left out. Pixels the stream never
// reaches, or that (0, 0) closes off, are 255, while those a delta jumps over are 0. In the delta
// case, (2, 7) fills columns 0 and 1 of the bottom row, the jump goes from column 2 to 5 one row
// up, and the pixels between become 0.
TEST(ImgBmpRead, DecodesFiles) {
  struct Case {
    const char* name;
    // Unless the height is negative, data begins with the bottom row, so the expected pixels list
    // the rows in the opposite order.
    BmpSpec spec;
    PixelFormat format;
    std::vector<uint8_t> pixels;  // level 0, rows from the top
  } cases[] = {
      {"32 bits as RGB 888, every fourth byte dropped",
       {.width = 2, .height = 2, .bits = 32, .data = Codes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
       PIXEL_RGB888,
       Codes({9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7})},
      {"24 bits, rows padded to 4 bytes",
       {.width = 1, .height = 2, .bits = 24, .data = Codes({1, 2, 3, 0, 4, 5, 6, 0})},
       PIXEL_RGB888,
       Codes({4, 5, 6, 1, 2, 3})},
      {"a negative height reads the rows from the top",
       {.width = 1, .height = -2, .bits = 24, .data = Codes({1, 2, 3, 0, 4, 5, 6, 0})},
       PIXEL_RGB888,
       Codes({1, 2, 3, 4, 5, 6})},
      {"16 bits without masks as RGB 555",
       {.width = 2, .height = 1, .bits = 16, .data = Codes({0x1F, 0x7C, 0xE0, 0x03})},
       PIXEL_RGB555,
       Codes({0x1F, 0x7C, 0xE0, 0x03})},
      {"a 56-byte header with an alpha mask gives ARGB 8888",
       {.width = 1, .height = 1, .bits = 32, .compression = 3, .infoBytes = 56, .masks = true,
        .red = 0xFF0000, .green = 0xFF00, .blue = 0xFF, .alpha = 0xFF000000, .data = Codes({1, 2, 3, 4})},
       PIXEL_ARGB8888,
       Codes({1, 2, 3, 4})},
      {"a 40-byte header's masks ignore alpha: XRGB 8888",
       {.width = 1, .height = 1, .bits = 32, .compression = 3, .masks = true, .red = 0xFF0000, .green = 0xFF00,
        .blue = 0xFF, .data = Codes({1, 2, 3, 4})},
       PIXEL_XRGB8888,
       Codes({1, 2, 3, 4})},
      {"RGB 565 masks in 32-bit pixels keep the first two bytes",
       {.width = 2, .height = 1, .bits = 32, .compression = 3, .masks = true, .red = 0xF800, .green = 0x7E0,
        .blue = 0x1F, .data = Codes({1, 2, 3, 4, 5, 6, 7, 8})},
       PIXEL_RGB565,
       Codes({1, 2, 5, 6})},
      {"run-length: a delta (3, 1) from column 2 goes on at column 5 of the next row up",
       {.width = 8, .height = 3, .compression = 1, .data = Codes({2, 7, 0, 2, 3, 1, 1, 9, 0, 1})},
       PIXEL_P8,
       Codes({255, 255, 255, 255, 255, 255, 255, 255,  //
              0, 0, 0, 0, 0, 9, 255, 255,              //
              7, 7, 0, 0, 0, 0, 0, 0})},
      {"run-length: a literal group with its pad byte, then the end of the bitmap",
       {.width = 4, .height = 2, .compression = 1, .data = Codes({0, 3, 1, 2, 3, 0, 0, 1})},
       PIXEL_P8,
       Codes({255, 255, 255, 255, 1, 2, 3, 255})},
      {"run-length: a stream that ends early leaves 255",
       {.width = 4, .height = 2, .compression = 1, .data = Codes({3, 5})},
       PIXEL_P8,
       Codes({255, 255, 255, 255, 5, 5, 5, 255})},
      {"run-length: a literal cut by the file's end reads 0 for the missing bytes",
       {.width = 4, .height = 2, .compression = 1, .data = Codes({0, 5, 1, 2})},
       PIXEL_P8,
       Codes({255, 255, 255, 255, 1, 2, 0, 0})},
      {"run-length: a filled row closed by (0, 0) keeps the next row",
       {.width = 4, .height = 2, .compression = 1, .data = Codes({4, 1, 0, 0, 4, 2, 0, 1})},
       PIXEL_P8,
       Codes({2, 2, 2, 2, 1, 1, 1, 1})},
      {"run-length: a second (0, 0) blanks the next row",
       {.width = 4, .height = 3, .compression = 1, .data = Codes({4, 1, 0, 0, 0, 0, 4, 2, 0, 1})},
       PIXEL_P8,
       Codes({2, 2, 2, 2, 255, 255, 255, 255, 1, 1, 1, 1})},
      {"run-length: (0, 0) at the start blanks the bottom row, mid-row it blanks the rest",
       {.width = 3, .height = 3, .compression = 1, .data = Codes({0, 0, 1, 4, 0, 0, 3, 6})},
       PIXEL_P8,
       Codes({6, 6, 6, 4, 255, 255, 255, 255, 255})},
      {"run-length: runs and literals are cut at a row's end",
       {.width = 3, .height = 2, .compression = 1, .data = Codes({4, 1, 0, 0, 0, 5, 2, 3, 4, 5, 6, 0, 0, 1})},
       PIXEL_P8,
       Codes({2, 3, 4, 1, 1, 1})},
      {"run-length: pixel codes after a filled row are dropped until its (0, 0)",
       {.width = 3, .height = 2, .compression = 1, .data = Codes({3, 7, 1, 0, 0, 0, 4, 8, 9, 9})},
       PIXEL_P8,
       Codes({8, 8, 8, 7, 7, 7})},
      {"run-length: a delta past the image's end stops there",
       {.width = 2, .height = 2, .compression = 1, .data = Codes({1, 3, 0, 2, 255, 255, 7, 7})},
       PIXEL_P8,
       Codes({0, 0, 3, 0})},
  };
  for (const Case& c : cases) {
    const LoadedImage image = LoadBmp(MakeBmp(c.spec));
    // Stops the whole test, since a refused file has no format or pixels worth comparing.
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_EQ(image.format, c.format) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
  }
}

TEST(ImgBmpRead, ColourTable) {
  // Entries B, G, R, x become opaque colours; what the table lacks is opaque black.
  BmpSpec spec{.width = 1, .height = 1, .table = {0x00112233, 0x7F445566}, .data = Codes({1, 0, 0, 0})};
  // The header gives no colour count, so the 8 bytes between header and pixels set it: two
  // entries.
  LoadedImage image = LoadBmp(MakeBmp(spec));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.palette[0], 0xFF112233u);
  // The fourth byte, 0x7F here, is not taken as alpha.
  EXPECT_EQ(image.palette[1], 0xFF445566u);
  EXPECT_EQ(image.palette[2], 0xFF000000u);
  EXPECT_EQ(image.palette[255], 0xFF000000u);

  // A gap above 1,027 bytes reads 256 entries, the bytes after the table included.
  spec.table.assign(256, 0x00ABCDEF);
  // The 256 entries take 1,024 bytes and the gap brings the distance to the pixels to 1,028, just
  // above that limit.
  spec.tableGap = 4;
  image = LoadBmp(MakeBmp(spec));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.palette[255], 0xFFABCDEFu);

  // Compression 3 with all masks 0 and a 40-byte header: the table starts after the masks.
  BmpSpec masked{.width = 1, .height = 1, .compression = 3, .masks = true, .colorsUsed = 1,
                 .table = {0x00010203}, .data = Codes({0, 0, 0, 0})};
  image = LoadBmp(MakeBmp(masked));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.format, PIXEL_P8);
  // The table sits at 14 + 40 + 12 = 66. A reader starting at 54 would take the zero masks as
  // entry 0 and give 0xFF000000.
  EXPECT_EQ(image.palette[0], 0xFF010203u);
}

// The decoder is expected to assert when its arguments don't fit the file, rather than return an
// error. Each call departs from a matching set in one argument: two levels, a length one byte
// short, and a 24-bit format for an 8-bit file.
TEST(ImgBmpRead, DecoderChecksItsArguments) {
  // Has to be in place before the first call that is expected to assert, so that the test can
  // carry on with the next one.
  XqInstallThrowingAssertHook();
  const std::vector<uint8_t> file = MakeBmp(BmpSpec{.data = std::vector<uint8_t>(8, 1)});
  uint32_t* palette = nullptr;
  ImgLevelTable mem = ImgMemAlloc(PIXEL_P8, {4, 2}, 0, &palette);
  EXPECT_XQ_ASSERT(ImgBmpDecode(file.data(), uint32_t(file.size()), PIXEL_P8, {4, 2}, 2, mem, palette), "ImgBmp");
  EXPECT_XQ_ASSERT(ImgBmpDecode(file.data(), uint32_t(file.size()) - 1, PIXEL_P8, {4, 2}, 1, mem, palette), "ImgBmp");
  EXPECT_XQ_ASSERT(ImgBmpDecode(file.data(), uint32_t(file.size()), PIXEL_RGB888, {4, 2}, 1, mem, palette), "ImgBmp");
  MemFree(mem);
}

// Checks the header fields at their byte offsets, then the row order and padding, and finally
// reads the file back through LoadBmp.
TEST(ImgBmpWrite, Layouts) {
  struct Case {
    PixelFormat format;
    uint32_t width;
    // Headers take 54 bytes, plus 12 for masks or 1,024 for a colour table, and two more bring the
    // pixels to a multiple of 4: 56, 68 and 1,080.
    uint32_t dataOffset;
    // The widths are chosen so that most rows need padding to a multiple of 4: three RGB 888
    // pixels are 9 bytes and take 12, five palette indices take 8.
    uint32_t rowBytes;
    uint32_t compression;
  } cases[] = {
      {PIXEL_RGB888, 3, 56, 12, 0},
      {PIXEL_RGB555, 3, 56, 8, 0},
      {PIXEL_RGB565, 3, 68, 8, 3},
      {PIXEL_XRGB8888, 3, 68, 12, 3},
      {PIXEL_P8, 5, 1080, 8, 0},
  };
  uint32_t palette[256];
  // For high i the product passes 24 bits, as 255 * 0x010203 = 0x010100FD, but the OR leaves the
  // top byte at 0xFF.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010203u;
  for (const Case& c : cases) {
    const ImgSize size{c.width, 2};
    std::vector<uint8_t> pixels(size_t(ImgCalcFormatLevelBytes(c.format, size, 0)));
    // Neighbouring bytes and the two rows all differ in value, so swapped rows or shifted columns
    // show up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
    OwnedImage image(c.format, size, pixels.data());
    Array<uint8_t> out;
    out.Add(0xEE);  // the writer replaces what the array held
    ASSERT_EQ(ImgBmp(image.mem, palette, c.format, size, 1, &out), 1u) << c.format;
    ASSERT_EQ(out.Count(), c.dataOffset + 2 * c.rowBytes) << c.format;
    EXPECT_EQ(Get32(out, 2), out.Count());
    EXPECT_EQ(Get32(out, 10), c.dataOffset);
    EXPECT_EQ(Get32(out, 14), 40u);
    // A positive height marks the rows as stored from the bottom.
    EXPECT_EQ(Get32(out, 22), 2u);
    EXPECT_EQ(Get32(out, 30), c.compression);
    EXPECT_EQ(Get32(out, 34), 2 * c.rowBytes);
    if (c.compression == 3) {
      const ImgChannelMasks m = ImgFormatChannelMasks(c.format);
      // The masks follow the 40-byte header directly, at 14 + 40 = 54.
      EXPECT_EQ(Get32(out, 54), m.red);
      EXPECT_EQ(Get32(out, 58), m.green);
      EXPECT_EQ(Get32(out, 62), m.blue);
    }
    if (c.format == PIXEL_P8) {
      EXPECT_EQ(Get32(out, 46), 256u);
      EXPECT_EQ(Get32(out, 50), 256u);
      // Entry 9 is at 54 + 36 = 90. Its alpha of 0xFF is not stored; the fourth byte is 0.
      EXPECT_EQ(Get32(out, 54 + 4 * 9), palette[9] & 0xFFFFFF);
    }
    // The first stored row is the bottom row; padding is zero.
    const uint32_t used = uint32_t(pixels.size() / 2);
    EXPECT_EQ(0, memcmp(out.Data() + c.dataOffset, pixels.data() + used, used)) << c.format;
    for (uint32_t k = used; k < c.rowBytes; ++k) EXPECT_EQ(out[c.dataOffset + k], 0) << c.format;

    const LoadedImage back = LoadBmp(Bytes(out));
    ASSERT_TRUE(back.ok) << c.format;
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.pixels, pixels) << c.format;
  }
}

// Both writers report refusal by returning 0. ARGB 8888 is on the list although the reader accepts
// it, so reading and writing don't cover the same formats.
TEST(ImgBmpWrite, RefusesFormatsAndLevels) {
  for (PixelFormat f : {PIXEL_ARGB8888, PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_A8, PIXEL_L8, PIXEL_AL88, PIXEL_R32F,
                        PIXEL_VU88, PIXEL_DXT1, PIXEL_DXT5}) {
    OwnedImage image(f, {4, 4}, nullptr);
    Array<uint8_t> out;
    EXPECT_EQ(ImgBmp(image.mem, nullptr, f, {4, 4}, 1, &out), 0u) << f;
    EXPECT_EQ(ImgBmpRle(image.mem, nullptr, f, {4, 4}, 1, &out), 0u) << f;
  }
  // RGB 888 is writable with one level, so here only the level count of 2 causes the refusal.
  OwnedImage two(PIXEL_RGB888, {4, 4}, nullptr, 2);
  Array<uint8_t> out;
  EXPECT_EQ(ImgBmp(two.mem, nullptr, PIXEL_RGB888, {4, 4}, 2, &out), 0u);
}

TEST(ImgBmpWrite, RunLength) {
  // All entries may stay 0, because the round trips below compare palette indices and not colours.
  uint32_t palette[256] = {};
  // Flat rows of 300: (255, v), (45, v), (0, 0); the last row ends with (0, 1).
  const ImgSize flat{300, 3};
  std::vector<uint8_t> pixels(900);
  // Rows hold 10, 11 and 12 from the top, so the stream has to begin with 12.
  for (uint32_t y = 0; y < 3; ++y) memset(&pixels[y * 300], int(10 + y), 300);
  OwnedImage image(PIXEL_P8, flat, pixels.data());
  Array<uint8_t> out;
  ASSERT_EQ(ImgBmpRle(image.mem, palette, PIXEL_P8, flat, 1, &out), 1u);
  EXPECT_EQ(Get32(out, 30), 1u);
  // 54 + 1,024 with no padding: unlike the plain layout, the coded stream follows the colour table
  // directly.
  EXPECT_EQ(Get32(out, 10), 1078u);
  const std::vector<uint8_t> stream(out.begin() + 1078, out.end());
  // A count is one byte, so 300 pixels split into 255 + 45. Each row takes 6 bytes, 18 in all
  // instead of 900.
  EXPECT_EQ(stream, Codes({255, 12, 45, 12, 0, 0, 255, 11, 45, 11, 0, 0, 255, 10, 45, 10, 0, 1}));
  EXPECT_EQ(Get32(out, 34), stream.size());
  EXPECT_EQ(LoadBmp(Bytes(out)).pixels, pixels);

  // "bmp" never codes.
  ASSERT_EQ(ImgBmp(image.mem, palette, PIXEL_P8, flat, 1, &out), 1u);
  EXPECT_EQ(Get32(out, 30), 0u);

  // Mixed rows: runs, single bytes, literal groups odd and even, 254-byte groups.
  std::mt19937 random(61);
  const ImgSize mixed{700, 9};
  std::vector<uint8_t> m(700 * 9);
  for (size_t i = 0; i < m.size();) {
    // Kind 0 gives a flat run of up to 300, long enough to pass the 255 limit; the others give 1
    // to 7 random bytes. Groups ignore row ends, so some may continue into the next row, where the
    // writer must split them.
    const uint32_t kind = random() % 3, n = 1 + random() % (kind == 0 ? 300 : 7);
    for (uint32_t k = 0; k < n && i < m.size(); ++k, ++i) m[i] = uint8_t(kind == 0 ? 3 : random());
  }
  OwnedImage mixedImage(PIXEL_P8, mixed, m.data());
  ASSERT_EQ(ImgBmpRle(mixedImage.mem, palette, PIXEL_P8, mixed, 1, &out), 1u);
  // Without this check a fallback to the plain layout would pass the round trip and leave the
  // coder untested.
  EXPECT_EQ(Get32(out, 30), 1u);
  EXPECT_EQ(LoadBmp(Bytes(out)).pixels, m);

  // Noise codes larger than it is: the plain layout is written instead.
  std::vector<uint8_t> noise(64 * 8);
  for (uint8_t& b : noise) b = uint8_t(random());
  OwnedImage noiseImage(PIXEL_P8, {64, 8}, noise.data());
  ASSERT_EQ(ImgBmpRle(noiseImage.mem, palette, PIXEL_P8, {64, 8}, 1, &out), 1u);
  EXPECT_EQ(Get32(out, 30), 0u);
  EXPECT_EQ(Get32(out, 10), 1080u);
  // Rows of 64 bytes need no padding, so the file is the 1,080 bytes before the pixels plus 512.
  EXPECT_EQ(out.Count(), 1080u + 64 * 8);
  EXPECT_EQ(LoadBmp(Bytes(out)).pixels, noise);

  // Another format under "rle" writes what "bmp" writes.
  OwnedImage rgb(PIXEL_RGB888, {2, 2}, nullptr);
  Array<uint8_t> plain;
  ASSERT_EQ(ImgBmp(rgb.mem, nullptr, PIXEL_RGB888, {2, 2}, 1, &plain), 1u);
  ASSERT_EQ(ImgBmpRle(rgb.mem, nullptr, PIXEL_RGB888, {2, 2}, 1, &out), 1u);
  EXPECT_EQ(Bytes(out), Bytes(plain));
}

// ImageMagick's rose: 70 x 46, through several writers.
constexpr ImgSize kRose{70, 46};

TEST(ImgBmpOutside, ReadsFilesOfOtherPrograms) {
  if (!ToolsPresent({"convert", "ppmtobmp"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  struct Case {
    const char* command;
    PixelFormat format;
  } cases[] = {
      {"convert rose: BMP3:-", PIXEL_RGB888},
      {"convert rose: -type Palette -compress None BMP3:-", PIXEL_P8},
      {"convert rose: -type Palette -compress RLE BMP3:-", PIXEL_P8},
      {"convert rose: -colors 16 -compress RLE BMP3:-", PIXEL_P8},
      {"convert rose: -alpha set -channel A -fx 'i/w' +channel BMP:-", PIXEL_ARGB8888},
      {"convert rose: -define bmp:subtype=RGB565 BMP:-", PIXEL_RGB565},
      {"convert rose: ppm:- | ppmtobmp", PIXEL_RGB888},
      {"convert rose: -colors 200 ppm:- | ppmtobmp", PIXEL_P8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(RunTool(c.command, {}, &file)) << c.command;
    const LoadedImage image = LoadBmp(file);
    ASSERT_TRUE(image.ok) << c.command;
    EXPECT_EQ(image.format, c.format) << c.command;
    // ImageMagick decodes the same bytes, so two readers of one file are compared. Colours lost
    // when the file was made don't matter.
    const std::vector<uint32_t> want = MagickArgb(file, "bmp", kRose);
    ASSERT_FALSE(want.empty()) << c.command;
    // ImageMagick widens 5- and 6-bit channels by scaling, we by repeating bits.
    const uint32_t tolerance = c.format == PIXEL_RGB565 ? 1 : 0;
    EXPECT_LE(MaxChannelDiff(ToArgb(image), want, true), tolerance) << c.command;
  }
}

TEST(ImgBmpOutside, OtherProgramsReadOurFiles) {
  if (!ToolsPresent({"convert", "bmptopnm"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(RunTool("convert rose: -depth 8 rgba:-", {}, &rgba));
  ASSERT_EQ(rgba.size(), size_t(kRose.width) * kRose.height * 4);
  std::vector<uint32_t> argb(rgba.size() / 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  // A palette of the rose's first 256 distinct colours, the rest mapped onto it.
  uint32_t palette[256] = {};
  {
    std::vector<uint32_t> seen;
    for (uint32_t c : argb) {
      // Keeps the order of first appearance. The limit of 256 also bounds the linear search for
      // every pixel.
      if (seen.size() < 256 && std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    std::copy(seen.begin(), seen.end(), palette);
  }
  struct Case {
    PixelFormat format;
    bool rle;
    uint32_t tolerance;  // 5- and 6-bit channels widen by scaling there
  } cases[] = {
      {PIXEL_RGB888, false, 0}, {PIXEL_XRGB8888, false, 0}, {PIXEL_RGB565, false, 1},
      {PIXEL_RGB555, false, 1}, {PIXEL_P8, false, 0},       {PIXEL_P8, true, 0},
  };
  for (const Case& c : cases) {
    // Starts without pixels; the ImgBlt call below fills level 0 by converting the rose to the
    // case's format.
    OwnedImage image(c.format, kRose, nullptr);
    void* dest[1] = {image.mem[0]};
    const void* source[1] = {argb.data()};
    ImgBlt(dest, c.format == PIXEL_P8 ? palette : nullptr, c.format, nullptr, source, nullptr, PIXEL_ARGB8888,
           nullptr, kRose, 1, 0, nullptr);
    // Expected colours come from the converted image, not from argb, so precision lost in RGB 565
    // or in the palette isn't charged to the writer.
    const std::vector<uint32_t> want = ToArgb(c.format, kRose, image.mem[0], palette);
    Array<uint8_t> out;
    ASSERT_EQ((c.rle ? ImgBmpRle : ImgBmp)(image.mem, palette, c.format, kRose, 1, &out), 1u);
    // Shows that the rose really was coded, since ImgBmpRle may fall back to the plain layout.
    if (c.rle) EXPECT_EQ(Get32(out, 30), 1u);
    const std::vector<uint8_t> file = Bytes(out);

    // Comes before the RGB 565 skip, so that format is still checked by one outside reader.
    EXPECT_LE(MaxChannelDiff(MagickArgb(file, "bmp", kRose), want, false), c.tolerance) << c.format;
    // bmptopnm takes 16-bit channel masks only from the longer info headers.
    if (c.format == PIXEL_RGB565) continue;
    std::vector<uint8_t> ppm;
    PnmPicture picture;
    ASSERT_TRUE(RunTool("bmptopnm", file, &ppm)) << c.format;
    ASSERT_TRUE(ParsePnm(ppm, &picture)) << c.format;
    ASSERT_EQ(picture.width, kRose.width);
    ASSERT_EQ(picture.height, kRose.height);
    std::vector<uint32_t> got(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const uint8_t* p = &picture.samples[i * picture.channels];
      // A one-channel picture is grey: the multiplication copies the sample into red, green and
      // blue, so 0x40 gives 0xFF404040.
      got[i] = picture.channels == 1 ? 0xFF000000u | p[0] * 0x010101u
                                     : 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    EXPECT_LE(MaxChannelDiff(got, want, false), c.tolerance) << c.format << (c.rle ? " rle" : "");
  }
}

}  // namespace

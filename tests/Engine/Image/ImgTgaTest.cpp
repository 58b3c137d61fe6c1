// TGA files: the header check's refusals, decoding of plain, run-length and
// colour-mapped files, the writer's layouts and run-length coding, and files
// exchanged with ImageMagick and netpbm.
#include "ImgFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

// A TGA file built field by field; the defaults make a valid 2 x 2 RGB 888 file.
struct TgaSpec {
  // Number of filler bytes MakeTga puts between the header and the colour map; the count goes in
  // one header byte, so it must stay below 256.
  uint32_t idBytes = 0;
  uint32_t mapType = 0;
  uint32_t type = 2;
  // These are the header's claims about the map. They are not tied to map.size(), so a case can
  // declare 5 entries and supply none.
  uint32_t mapFirst = 0, mapLength = 0, mapBits = 0;
  uint32_t width = 2, height = 2, depth = 24, descriptor = 0;
  std::vector<uint8_t> map;
  // 2 x 2 pixels of 3 bytes make 12. A case that changes the depth or size has to set data as
  // well, unless the mismatch is what it tests.
  std::vector<uint8_t> data = std::vector<uint8_t>(12, 0x40);
  std::vector<uint8_t> tail;  // between the data and the footer
  bool footer = false;
  // File offsets written into the footer; 0 stands for no such area, and MakeTga ignores both
  // unless footer is set.
  uint32_t extension = 0, developer = 0;
  const char* signature = "TRUEVISION-XFILE.";
};

// Lays the parts out in file order: header, id bytes, map, pixel data, tail, footer. Nothing is
// checked against anything else, so a spec may describe a file that contradicts itself. Header
// bytes 8 to 11, the image origin, stay 0.
std::vector<uint8_t> MakeTga(const TgaSpec& s) {
  std::vector<uint8_t> b(18, 0);
  b[0] = uint8_t(s.idBytes);
  b[1] = uint8_t(s.mapType);
  b[2] = uint8_t(s.type);
  Put16(&b, 3, s.mapFirst);
  Put16(&b, 5, s.mapLength);
  b[7] = uint8_t(s.mapBits);
  Put16(&b, 12, s.width);
  Put16(&b, 14, s.height);
  b[16] = uint8_t(s.depth);
  b[17] = uint8_t(s.descriptor);
  b.insert(b.end(), s.idBytes, 'i');
  b.insert(b.end(), s.map.begin(), s.map.end());
  b.insert(b.end(), s.data.begin(), s.data.end());
  b.insert(b.end(), s.tail.begin(), s.tail.end());
  if (s.footer) {
    const size_t at = b.size();
    // The 26 bytes are two 4-byte offsets and an 18-byte signature. Only 17 signature characters
    // are copied below; the zero fill of this resize supplies the closing NUL. For the default
    // spec the footer starts at 18 + 12 = 30 and the file is 56 bytes long.
    b.resize(at + 26, 0);
    Put32(&b, at, s.extension);
    Put32(&b, at + 4, s.developer);
    memcpy(&b[at + 8], s.signature, 17);
  }
  return b;
}

LoadedLevels LoadTga(const std::vector<uint8_t>& file) { return LoadFile(ImgTgaReadHeader, ImgTgaDecode, file); }

// Runs the header check alone, without decoding, and drops the format, size and level count it
// reports.
bool Accepts(const std::vector<uint8_t>& file) {
  PixelFormat f;
  ImgSize size;
  uint32_t levels;
  return ImgTgaReadHeader(file.data(), uint32_t(file.size()), &f, &size, &levels);
}

TEST(ImgTgaRead, RefusesBrokenHeaders) {
  const TgaSpec good;
  // The unchanged file must pass, with and without a footer; otherwise a refusal below could come
  // from the base file and not from the one thing a case breaks.
  ASSERT_TRUE(Accepts(MakeTga(good)));
  TgaSpec withFooter = good;
  withFooter.footer = true;
  ASSERT_TRUE(Accepts(MakeTga(withFooter)));
  // A case changes the spec, the finished bytes, or both; a null function skips that step. The
  // byte edits reach what a spec cannot say, such as a file cut inside its 18-byte header.
  struct Case {
    const char* name;
    void (*spec)(TgaSpec*);
    void (*bytes)(std::vector<uint8_t>*);
  } cases[] = {
      {"17 bytes", nullptr, [](std::vector<uint8_t>* b) { b->resize(17); }},
      {"kind 0", [](TgaSpec* s) { s->type = 0; }, nullptr},
      {"kind 4", [](TgaSpec* s) { s->type = 4; }, nullptr},
      {"colour-mapped without a map", [](TgaSpec* s) { s->type = 1, s->depth = 8, s->data.resize(4); }, nullptr},
      {"colour-mapped 16-bit",
       [](TgaSpec* s) { s->type = 1, s->mapType = 1, s->mapLength = 1, s->mapBits = 24, s->map.resize(3), s->depth = 16; },
       nullptr},
      {"true-colour 12-bit", [](TgaSpec* s) { s->depth = 12; }, nullptr},
      {"grey 16-bit", [](TgaSpec* s) { s->type = 3, s->depth = 16, s->data.resize(8); }, nullptr},
      {"9 alpha bits", [](TgaSpec* s) { s->depth = 32, s->descriptor = 9, s->data.resize(16); }, nullptr},
      {"2 alpha bits at 16", [](TgaSpec* s) { s->depth = 16, s->descriptor = 2, s->data.resize(8); }, nullptr},
      {"8 alpha bits at 24", [](TgaSpec* s) { s->descriptor = 8; }, nullptr},
      {"map length 0", [](TgaSpec* s) { s->mapType = 1, s->mapBits = 24; }, nullptr},
      {"map past entry 255",
       [](TgaSpec* s) { s->mapType = 1, s->mapFirst = 200, s->mapLength = 57, s->mapBits = 24, s->map.resize(171); },
       nullptr},
      {"map entries of 8 bits", [](TgaSpec* s) { s->mapType = 1, s->mapLength = 1, s->mapBits = 8, s->map.resize(1); },
       nullptr},
      {"map past the end", [](TgaSpec* s) { s->mapType = 1, s->mapLength = 5, s->mapBits = 24, s->data.clear(); },
       nullptr},
      {"pixels one byte short", [](TgaSpec* s) { s->data.resize(11); }, nullptr},
      {"footer over the pixels", [](TgaSpec* s) { s->footer = true; },
       [](std::vector<uint8_t>* b) { b->erase(b->begin() + 29); }},
      {"extension area inside the pixels", [](TgaSpec* s) { s->footer = true, s->extension = 20; }, nullptr},
      {"developer area inside the pixels", [](TgaSpec* s) { s->footer = true, s->developer = 29; }, nullptr},
      {"extension area past the end", [](TgaSpec* s) { s->footer = true, s->extension = 57; }, nullptr},
      {"zero width", [](TgaSpec* s) { s->width = 0, s->data.clear(); }, nullptr},
      {"zero height, run-length", [](TgaSpec* s) { s->type = 10, s->height = 0; }, nullptr},
  };
  // The limits in numbers: map entries 200 to 256 pass the last index 255 although their 57 * 3 =
  // 171 bytes are present. The default pixels occupy bytes 18 to 29, so areas at 20 and 29 lie
  // inside them, and 57 lies past a 56-byte file. Erasing byte 29 pulls the footer one byte into
  // the space the pixels need.
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so no change carries over into the next.
    TgaSpec spec = good;
    if (c.spec) c.spec(&spec);
    std::vector<uint8_t> file = MakeTga(spec);
    if (c.bytes) c.bytes(&file);
    EXPECT_FALSE(Accepts(file)) << c.name;
  }
}

// Taking ints lets the tables use plain literals without casts; each value is narrowed to a byte.
std::vector<uint8_t> Seq(std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// A descriptor without 0x20 stores the bottom row first, so most expectations have their rows
// swapped: bytes 1 to 12 in rows of 6 become 7 to 12, then 1 to 6. Bit 0x10 mirrors each row as
// well, which turns the grey bytes 1, 2, 3, 4 into 4, 3, 2, 1.
TEST(ImgTgaRead, DecodesFiles) {
  struct Case {
    const char* name;
    // In run-length data, a header byte with the top bit set repeats one pixel, and without it
    // announces literal pixels; the low 7 bits hold the count less one. So 0x83 is a run of 4 and
    // 0x01 is 2 literal pixels.
    TgaSpec spec;
    PixelFormat format;
    std::vector<uint8_t> pixels;  // level 0, top row first
  } cases[] = {
      {"true-colour with a colour map: pixels after the map",
       {.mapType = 1, .mapLength = 2, .mapBits = 24, .map = Seq({9, 9, 9, 9, 9, 9}),
        .data = Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
       PIXEL_RGB888,
       Seq({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6})},
      {"16-bit, alpha bits 0", {.depth = 16, .data = Seq({1, 0x80, 2, 0, 3, 0x80, 4, 0})}, PIXEL_RGB555,
       Seq({3, 0x80, 4, 0, 1, 0x80, 2, 0})},
      {"16-bit, alpha bits 1", {.depth = 16, .descriptor = 1, .data = Seq({1, 0x80, 2, 0, 3, 0x80, 4, 0})},
       PIXEL_ARGB1555, Seq({3, 0x80, 4, 0, 1, 0x80, 2, 0})},
      {"15-bit", {.depth = 15, .data = Seq({1, 0, 2, 0, 3, 0, 4, 0})}, PIXEL_RGB555, Seq({3, 0, 4, 0, 1, 0, 2, 0})},
      {"32-bit top-down",
       {.depth = 32, .descriptor = 0x28, .data = Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
       PIXEL_ARGB8888,
       Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
      {"grey right to left", {.type = 3, .depth = 8, .descriptor = 0x10, .data = Seq({1, 2, 3, 4})}, PIXEL_L8,
       Seq({4, 3, 2, 1})},
      {"8 alpha bits at 8", {.type = 3, .depth = 8, .descriptor = 8, .data = Seq({1, 2, 3, 4})}, PIXEL_A8,
       Seq({3, 4, 1, 2})},
      // 3 x 2: a run of 4 fills the bottom row and runs on into the top row.
      {"type 10 packets across the row end",
       {.type = 10, .width = 3, .data = Seq({0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})},
       PIXEL_RGB888,
       Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3})},
      {"run-length data ending inside a pixel and before a header",
       {.type = 11, .depth = 8, .data = Seq({0x01, 5})}, PIXEL_L8, Seq({0, 0, 5, 0})},
      {"run-length data ending at the extension area",
       {.type = 11, .depth = 8, .data = Seq({0x81, 7}), .tail = Seq({0x81, 9}), .footer = true, .extension = 20,
        .signature = "truevision-xfile."},
       PIXEL_L8, Seq({0, 0, 7, 7})},
  };
  // Run-length data that stops early still loads, and the pixels it does not reach are 0. In the
  // last case the extension offset 20 ends the data after one run of two 7s. Had the decoder read
  // on into the tail, the top row would be 9, 9; the lower-case signature shows that the footer is
  // matched without regard to case.
  for (const Case& c : cases) {
    const LoadedLevels image = LoadTga(MakeTga(c.spec));
    // The remaining checks mean nothing for a file that failed to load, so this one stops the
    // test.
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_EQ(image.format, c.format) << c.name;
    EXPECT_EQ(image.levels, 1u) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
  }
}

// The map covers entries 1 and 2 only, and every other entry checked must come out opaque black. A
// 16-bit entry takes its alpha from the top bit, while a 15-bit one is opaque: 0x7C1F gives alpha
// 0 in the first and 255 in the second. Five-bit channels widen by repeating bits, so 16 becomes
// 16 << 3 | 16 >> 2 = 132, which is 0x84.
TEST(ImgTgaRead, ColourMaps) {
  struct Case {
    uint32_t bits;
    std::vector<uint8_t> entries;  // map entries 1 and 2
    uint32_t want1, want2;
  } cases[] = {
      {15, Seq({0x1F, 0x7C, 0x10, 0x02}), 0xFFFF00FF, 0xFF008484},
      {16, Seq({0x1F, 0x7C, 0x10, 0x82}), 0x00FF00FF, 0xFF008484},
      {24, Seq({1, 2, 3, 4, 5, 6}), 0xFF030201, 0xFF060504},
      {32, Seq({1, 2, 3, 4, 5, 6, 7, 8}), 0x04030201, 0x08070605},
  };
  for (const Case& c : cases) {
    // Pixels 0 to 3 name two mapped entries and two outside the map. With mapFirst at 1, an index
    // still means the palette slot itself and is not shifted by the first entry.
    TgaSpec spec{.mapType = 1, .type = 1, .mapFirst = 1, .mapLength = 2, .mapBits = c.bits, .depth = 8,
                 .map = c.entries, .data = Seq({0, 1, 2, 3})};
    const LoadedLevels image = LoadTga(MakeTga(spec));
    ASSERT_TRUE(image.ok) << c.bits;
    ASSERT_EQ(image.format, PIXEL_P8);
    // The indices are unchanged; just the two rows trade places because the file is bottom-up.
    EXPECT_EQ(image.pixels, Seq({2, 3, 0, 1}));
    ASSERT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.palette[0], 0xFF000000u) << c.bits;
    EXPECT_EQ(image.palette[1], c.want1) << c.bits;
    EXPECT_EQ(image.palette[2], c.want2) << c.bits;
    EXPECT_EQ(image.palette[3], 0xFF000000u) << c.bits;
    EXPECT_EQ(image.palette[255], 0xFF000000u) << c.bits;
  }
}

TEST(ImgTgaRead, DecoderChecksItsArguments) {
  const std::vector<uint8_t> file = MakeTga(TgaSpec{});
  OwnedImage image(PIXEL_RGB888, {2, 2}, nullptr);
  // A TGA file holds one image, so a request for 2 levels must assert.
  EXPECT_XQ_ASSERT(ImgTgaDecode(file.data(), uint32_t(file.size()), PIXEL_RGB888, {2, 2}, 2, image.mem, nullptr),
                   "ImgTga");
  // The pixels end at byte 30. Claiming 20 bytes must assert, as the decoder relies on the size
  // that the header check accepted.
  EXPECT_XQ_ASSERT(ImgTgaDecode(file.data(), 20, PIXEL_RGB888, {2, 2}, 1, image.mem, nullptr), "ImgTga");
}

// Gives 256 distinct opaque colours. At i = 255 the product carries into bit 24, but that bit is
// already set by the alpha, so the entry stays opaque. Opacity matters to the callers, because one
// translucent entry changes the size of the written map entries.
uint32_t Palette(uint32_t i) { return 0xFF000000u | i * 0x010203u; }

// Noise does not shrink under run-length coding, so the writer must keep the plain types 1, 2 and
// 3. The file size is then exact: header, map, raw pixels and footer.
TEST(ImgTgaWrite, LayoutsAndRoundTrips) {
  struct Case {
    PixelFormat format;
    uint32_t type, depth, descriptor;
  } cases[] = {
      {PIXEL_ARGB8888, 2, 32, 8}, {PIXEL_ARGB1555, 2, 16, 1}, {PIXEL_RGB888, 2, 24, 0}, {PIXEL_RGB555, 2, 16, 0},
      {PIXEL_L8, 3, 8, 0},        {PIXEL_A8, 3, 8, 8},         {PIXEL_P8, 1, 8, 8},
  };
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = Palette(i);
  // 8-bit and 32-bit noise above the size where literal packets outgrow the raw form.
  for (const ImgSize size : {ImgSize{5, 3}, ImgSize{100, 100}}) {
    for (const Case& c : cases) {
      const size_t pixelBytes = ImgFormatBitsPerPixel(c.format) / 8;
      const size_t raw = size_t(size.width) * size.height * pixelBytes;
      std::vector<uint8_t> pixels = Noise(raw, c.format);
      OwnedImage image(c.format, size, pixels.data());
      const std::vector<uint8_t> file = WriteOver(ImgTga, image, palette);
      // All palette entries are opaque, so the map takes 256 * 3 bytes.
      const size_t mapBytes = c.format == PIXEL_P8 ? 768 : 0;
      ASSERT_EQ(file.size(), 18 + mapBytes + raw + 26) << c.format;
      EXPECT_EQ(file[2], c.type) << c.format;
      EXPECT_EQ(file[16], c.depth) << c.format;
      EXPECT_EQ(file[17], c.descriptor) << c.format;
      // Compares 18 bytes, so the closing NUL is checked too. It must be the last byte of the
      // file, since a footer is located from the end.
      EXPECT_EQ(memcmp(&file[file.size() - 18], "TRUEVISION-XFILE.", 18), 0);
      // The two offsets in front of the signature are 0 because the writer adds neither an
      // extension nor a developer area.
      EXPECT_EQ(Get32(file, file.size() - 26), 0u);
      EXPECT_EQ(Get32(file, file.size() - 22), 0u);
      if (c.format == PIXEL_P8) EXPECT_EQ(file[7], 24u);
      ExpectReadBack(LoadTga(file), c.format, pixels, palette);
    }
  }
}

// The 300 equal pixels split into 128 + 128 + 44, and the last header is 0x80 | 43 = 0xAB. Runs
// pass the ends of the 20-pixel rows. The second picture has a single row, so the bottom-up order
// does not affect its expected bytes.
TEST(ImgTgaWrite, RunLength) {
  struct Case {
    const char* name;
    ImgSize size;
    std::vector<uint8_t> pixels;  // L 8, top row first
    std::vector<uint8_t> data;    // the run-length data written
  } cases[] = {
      {"flat image: runs of 128 across rows", {20, 15}, std::vector<uint8_t>(300, 9),
       Seq({0xFF, 9, 0xFF, 9, 0xAB, 9})},
      {"runs around a literal packet", {10, 1}, Seq({1, 1, 1, 1, 2, 3, 4, 4, 4, 4}),
       Seq({0x83, 1, 0x01, 2, 3, 0x83, 4})},
  };
  for (const Case& c : cases) {
    OwnedImage image(PIXEL_L8, c.size, c.pixels.data());
    Array<uint8_t> out;
    ASSERT_EQ(ImgTga(image.mem, nullptr, PIXEL_L8, c.size, 1, &out), 1u);
    const std::vector<uint8_t> file = ArrayBytes(out);
    // Type 11 is the grey type 3 with the run-length bit 8 added.
    EXPECT_EQ(file[2], 11u) << c.name;
    ASSERT_EQ(file.size(), 18 + c.data.size() + 26) << c.name;
    // Cuts off the 18-byte header and the 26-byte footer; what is left is the packets alone.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.end() - 26), c.data) << c.name;
    EXPECT_EQ(LoadTga(file).pixels, c.pixels) << c.name;
  }
  // A literal packet holds at most 128 pixels; a run at most 128.
  std::vector<uint8_t> row(330, 200);
  // Pixels 0 to 129 differ from their neighbours and must go out as literals; the 200 equal pixels
  // after them form runs.
  for (uint32_t i = 0; i < 130; ++i) row[i] = uint8_t(i);
  OwnedImage image(PIXEL_L8, {330, 1}, row.data());
  Array<uint8_t> out;
  ASSERT_EQ(ImgTga(image.mem, nullptr, PIXEL_L8, {330, 1}, 1, &out), 1u);
  const std::vector<uint8_t> file = ArrayBytes(out);
  // 130 literals split into 128 and 2, taking 129 and 3 bytes; 200 equal pixels split into runs of
  // 128 and 72, taking 2 bytes each.
  ASSERT_EQ(file.size(), 18u + 129 + 3 + 4 + 26);
  EXPECT_EQ(file[18], 0x7F);
  EXPECT_EQ(file[18 + 129], 0x01);
  // The runs start at 18 + 129 + 3 = 150. The second header is 0x80 | 71 = 0xC7.
  EXPECT_EQ(Seq({file[150], file[151], file[152], file[153]}), Seq({0xFF, 200, 0xC7, 200}));
  EXPECT_EQ(LoadTga(file).pixels, row);
}

// The writer picks one entry size for the whole map: 3 bytes while all 256 colours are opaque, 4
// as soon as one is not.
TEST(ImgTgaWrite, ColourMapEntrySize) {
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = Palette(i);
  const std::vector<uint8_t> pixels = Seq({0, 1, 2, 3});
  OwnedImage image(PIXEL_P8, {2, 2}, pixels.data());
  for (const bool alpha : {false, true}) {
    // No pixel uses entry 77, so the choice must come from the palette as a whole and not from the
    // colours in use. The opaque pass writes the original colour back.
    palette[77] = alpha ? 0x80102030 : Palette(77);
    Array<uint8_t> out;
    ASSERT_EQ(ImgTga(image.mem, palette, PIXEL_P8, {2, 2}, 1, &out), 1u);
    EXPECT_EQ(out[1], 1u);
    EXPECT_EQ(out[7], alpha ? 32u : 24u);
    EXPECT_EQ(out.Count(), 18u + (alpha ? 1024 : 768) + 4 + 26);
    const LoadedLevels back = LoadTga(ArrayBytes(out));
    // The full palette must survive, including the alpha 0x80 in the 4-byte form.
    EXPECT_EQ(back.palette, std::vector<uint32_t>(palette, palette + 256)) << alpha;
  }
}

TEST(ImgTgaWrite, RefusesFormatsAndLevels) {
  OwnedImage image(PIXEL_RGB565, {4, 4}, nullptr, 0);
  Array<uint8_t> out;
  // Three elements already in the array show whether a refusal leaves the caller's output alone.
  out.GrowToCount(3);
  for (const PixelFormat f : {PIXEL_RGB565, PIXEL_XRGB8888, PIXEL_ARGB4444, PIXEL_DXT1, PIXEL_R32F}) {
    EXPECT_EQ(ImgTga(image.mem, nullptr, f, {4, 4}, 1, &out), 0u) << f;
  }
  // RGB 555 itself can be written, so the second level is the one reason for this refusal.
  EXPECT_EQ(ImgTga(image.mem, nullptr, PIXEL_RGB555, {4, 4}, 2, &out), 0u);
  EXPECT_EQ(out.Count(), 3u);
}

// Size of ImageMagick's built-in rose picture.
constexpr ImgSize kRose{70, 46};

// Returns an empty vector when the tool fails, so callers must check the size before they use the
// pixels.
std::vector<uint32_t> RosePpmArgb(const char* options = "") {
  std::vector<uint8_t> ppm;
  if (!RunTool(std::string("convert rose: ") + options + " -depth 8 ppm:-", {}, &ppm)) return {};
  return PnmArgb(ppm);
}

// The reference is ImageMagick's reading of the same file, not the original rose. Colours lost
// when the file was made, as in the palette cases, therefore do not count as differences.
TEST(ImgTgaOutside, ReadsFilesOfOtherPrograms) {
  if (!ToolsPresent({"convert", "pamtotga"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  struct Case {
    const char* command;
    uint32_t type;
    PixelFormat format;
  } cases[] = {
      {"convert rose: -compress RLE TGA:-", 10, PIXEL_RGB888},
      {"convert rose: -compress None TGA:-", 2, PIXEL_RGB888},
      {"convert rose: -alpha set -channel A -fx 'i/w' +channel -compress RLE TGA:-", 10, PIXEL_ARGB8888},
      {"convert rose: -colorspace gray -compress RLE TGA:-", 11, PIXEL_L8},
      {"convert rose: -type Palette -compress None TGA:-", 1, PIXEL_P8},
      {"convert rose: ppm:- | pamtotga", 10, PIXEL_RGB888},
      {"convert rose: ppm:- | pamtotga -norle", 2, PIXEL_RGB888},
      {"convert rose: -colors 200 ppm:- | pamtotga -cmap", 9, PIXEL_P8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(RunTool(c.command, {}, &file)) << c.command;
    // Guards the type byte read next, and makes sure that there is more than a bare header.
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(file[2], c.type) << c.command;
    const LoadedLevels image = LoadTga(file);
    ASSERT_TRUE(image.ok) << c.command;
    EXPECT_EQ(image.format, c.format) << c.command;
    // With -auto-orient the tool turns the picture the way its stored orientation asks, to match
    // our decoder's top row first.
    const std::vector<uint32_t> want = MagickArgb(file, "tga", kRose, "-auto-orient");
    ASSERT_FALSE(want.empty()) << c.command;
    EXPECT_EQ(MaxChannelDiff(ToArgb(image), want, true), 0u) << c.command;
  }
}

TEST(ImgTgaOutside, OtherProgramsReadOurFiles) {
  if (!ToolsPresent({"convert", "tgatoppm", "pamdepth"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  const std::vector<uint32_t> rose = RosePpmArgb();
  // An empty result from a failed tool stops the test here, before the pictures are compared.
  ASSERT_EQ(rose.size(), size_t(kRose.width) * kRose.height);
  // Stripes that run-length coding shrinks, and the rose, which it does not.
  std::vector<uint32_t> stripes(rose.size());
  const std::vector<uint32_t>* pictures[] = {&rose, &stripes};
  // Five colours in stretches of 37 pixels, counted on through the row ends. The largest factor
  // gives 4 * 0x332211 = 0xCC8844, so no channel carries into the next.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = 0xFF000000u | uint32_t(i / 37 % 5) * 0x332211u;
  uint32_t palette[256];
  // The product wraps at 32 bits, and its upper 24 bits scatter the colours; every entry is
  // opaque.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i * 0x9E3779B9u >> 8);
  for (const std::vector<uint32_t>* picture : pictures) {
    for (const PixelFormat format : {PIXEL_RGB888, PIXEL_RGB555, PIXEL_L8, PIXEL_P8}) {
      OwnedImage image(format, kRose, nullptr);
      FillFromArgb(&image, *picture, palette);
      // The reference is taken after conversion to the format, so precision lost by going to 5
      // bits, grey or a palette is not blamed on the file.
      const std::vector<uint32_t> want = ToArgb(format, kRose, image.mem[0], palette);
      Array<uint8_t> out;
      ASSERT_EQ(ImgTga(image.mem, palette, format, kRose, 1, &out), 1u);
      const std::vector<uint8_t> file = ArrayBytes(out);
      // Bit 8 of the type marks run-length coding. It is required for the stripes alone, so the
      // outside readers meet that form too.
      if (picture == &stripes) EXPECT_TRUE(file[2] & 8) << format;
      // Both widen 5-bit channels by scaling, we by repeating bits.
      const uint32_t tolerance = format == PIXEL_RGB555 ? 1 : 0;
      EXPECT_LE(MaxChannelDiff(MagickArgb(file, "tga", kRose, "-auto-orient"), want, false), tolerance) << format;
      std::vector<uint8_t> ppm;
      // pamdepth brings the samples to a maximum of 255, the scale of the reference.
      ASSERT_TRUE(RunTool("tgatoppm | pamdepth 255", file, &ppm)) << format;
      EXPECT_LE(MaxChannelDiff(PnmArgb(ppm), want, false), tolerance) << format;
    }
  }
}

}  // namespace

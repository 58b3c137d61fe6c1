// PSD files: the header check's structural refusals, decoding of raw and
// run-length planes, the writer's layout, and files exchanged with ImageMagick.
#include "ImgFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

// Appends the low "bytes" bytes of v, most significant first: PushBe(&b, 0x0102, 2) adds 1, then
// 2. Higher bits are dropped without notice, and bytes may be at most 4, since a shift by 32 or
// more is undefined for a uint32_t.
void PushBe(std::vector<uint8_t>* b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b->push_back(uint8_t(v >> (8 * i)));
}

// A PSD file built field by field; the defaults make a valid raw 2 x 2 RGB file.
struct PsdSpec {
  uint32_t version = 1;
  uint32_t channels = 3;
  uint32_t width = 2, height = 2, depth = 8, mode = 3;
  // MakePsd derives each section's length field from these vectors, so a spec cannot state a wrong
  // length. A test that needs one patches the finished bytes.
  std::vector<uint8_t> modeData, resources, layers;
  uint32_t compression = 0;
  // 12 bytes are 2 * 2 pixels in 3 planes. The data does not follow the other fields, so a spec
  // that changes the size, channels or compression must supply matching data to stay valid.
  std::vector<uint8_t> data = std::vector<uint8_t>(12, 1);  // after the compression field
};

// Field order is the file's order, and tests patch and check bytes by offset. Channels start at
// byte 12, height at 14, width at 18, depth at 22 and mode at 24. With the three sections empty,
// their lengths start at 26, 30 and 34, compression at 38 and pixel data at 40. A default file is
// therefore 52 bytes long.
std::vector<uint8_t> MakePsd(const PsdSpec& s) {
  std::vector<uint8_t> b{'8', 'B', 'P', 'S'};
  PushBe(&b, s.version, 2);
  b.insert(b.end(), 6, 0);
  PushBe(&b, s.channels, 2);
  PushBe(&b, s.height, 4);
  PushBe(&b, s.width, 4);
  PushBe(&b, s.depth, 2);
  PushBe(&b, s.mode, 2);
  for (const auto* section : {&s.modeData, &s.resources, &s.layers}) {
    PushBe(&b, uint32_t(section->size()), 4);
    b.insert(b.end(), section->begin(), section->end());
  }
  PushBe(&b, s.compression, 2);
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

LoadedLevels LoadPsd(const std::vector<uint8_t>& file) { return LoadFile(ImgPsdReadHeader, ImgPsdDecode, file); }

std::vector<uint8_t> Seq(std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Big-endian byte counts followed by the rows.
std::vector<uint8_t> RleData(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> b;
  // The counts of all rows come before the first row, hence two loops: {{0, 1}, {}} becomes 0 2 0
  // 0 0 1.
  for (const auto& r : rows) PushBe(&b, uint32_t(r.size()), 2);
  for (const auto& r : rows) b.insert(b.end(), r.begin(), r.end());
  return b;
}

TEST(ImgPsdRead, RefusesBrokenFiles) {
  const PsdSpec good;
  PixelFormat f;
  ImgSize size;
  uint32_t levels;
  {
    // The unmodified spec has to pass first. Otherwise the refusals below could come from a fault
    // common to all the files and would prove nothing.
    const std::vector<uint8_t> file = MakePsd(good);
    ASSERT_TRUE(ImgPsdReadHeader(file.data(), uint32_t(file.size()), &f, &size, &levels));
    EXPECT_EQ(f, PIXEL_RGB888);
  }
  // A spec edit runs before MakePsd, which keeps the lengths consistent; a bytes edit runs on the
  // finished file and can make a length lie. For example, setting byte 37 to 15 claims 15 bytes of
  // layers where only 52 - 38 = 14 remain, and setting byte 28 to 1 claims 256 bytes of
  // colour-mode data. A null pointer means no edit of that kind.
  struct Case {
    const char* name;
    void (*spec)(PsdSpec*);
    void (*bytes)(std::vector<uint8_t>*);
  } cases[] = {
      {"25 bytes", nullptr, [](std::vector<uint8_t>* b) { b->resize(25); }},
      {"signature", nullptr, [](std::vector<uint8_t>* b) { (*b)[3] = 'T'; }},
      {"version 2", [](PsdSpec* s) { s->version = 2; }, nullptr},
      {"16 bits per channel", [](PsdSpec* s) { s->depth = 16; }, nullptr},
      {"grey without channels", [](PsdSpec* s) { s->mode = 1, s->channels = 0; }, nullptr},
      {"indexed with 2 channels", [](PsdSpec* s) { s->mode = 2, s->channels = 2, s->modeData.resize(768); }, nullptr},
      {"RGB with 2 channels", [](PsdSpec* s) { s->channels = 2; }, nullptr},
      {"CMYK", [](PsdSpec* s) { s->mode = 4, s->channels = 4, s->data.resize(16); }, nullptr},
      {"zero width", [](PsdSpec* s) { s->width = 0; }, nullptr},
      {"colour-mode data past the end", nullptr, [](std::vector<uint8_t>* b) { (*b)[28] = 1; }},
      {"image resources past the end", nullptr, [](std::vector<uint8_t>* b) { (*b)[33] = 0xFF; }},
      {"layers past the end", nullptr, [](std::vector<uint8_t>* b) { (*b)[37] = 15; }},
      {"no compression field", [](PsdSpec* s) { s->data.clear(); }, [](std::vector<uint8_t>* b) { b->resize(39); }},
      {"compression 2", [](PsdSpec* s) { s->compression = 2; }, nullptr},
      {"raw planes one byte short", [](PsdSpec* s) { s->data.resize(11); }, nullptr},
      {"byte-count table short",
       [](PsdSpec* s) { s->compression = 1, s->data = Seq({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }, nullptr},
      {"rows past the data",
       [](PsdSpec* s) {
         s->compression = 1;
         // Three channels of two rows need six counts, 12 bytes in all, and the counts add up to
         // 12 bytes of rows. Dropping the last byte leaves 11, so only the sum of the counts
         // reveals the damage.
         s->data = RleData({{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
         s->data.pop_back();
       },
       nullptr},
      {"indexed with 767 bytes of colour data",
       [](PsdSpec* s) { s->mode = 2, s->channels = 1, s->modeData.resize(767), s->data.resize(4); }, nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so an edit cannot leak into the next one.
    PsdSpec spec = good;
    if (c.spec) c.spec(&spec);
    std::vector<uint8_t> file = MakePsd(spec);
    if (c.bytes) c.bytes(&file);
    EXPECT_FALSE(ImgPsdReadHeader(file.data(), uint32_t(file.size()), &f, &size, &levels)) << c.name;
  }
}

TEST(ImgPsdRead, DecodesFiles) {
  // Five planes of four pixels: channel 0 holds 1 to 4, channel 3 holds 13 to 16, and channel 4
  // holds 17 to 20, which must not appear in the result.
  std::vector<uint8_t> fiveChannels;
  for (int i = 1; i <= 20; ++i) fiveChannels.push_back(uint8_t(i));
  // In run-length data a header n up to 127 is followed by n + 1 literal bytes, and a larger n
  // repeats the next byte 257 - n times: 0xFE gives 3 copies, 128 gives 129. A packet may not read
  // past its row's count, but the output position carries on from row to row. So {2, 9} yields
  // only 9, the next row's 5 and 6 follow directly, and the last pixel stays 0.
  struct Case {
    const char* name;
    PsdSpec spec;
    PixelFormat format;
    // The file stores whole planes, red first, while the expected bytes are interleaved as blue,
    // green, red and then alpha. Planes 1-4, 5-8 and 9-12 thus give 9, 5, 1 for the first pixel.
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"grey with an extra channel: channel 0 only",
       {.channels = 2, .mode = 1, .data = Seq({1, 2, 3, 4, 9, 9, 9, 9})}, PIXEL_L8, Seq({1, 2, 3, 4})},
      {"RGB", {.data = Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}, PIXEL_RGB888,
       Seq({9, 5, 1, 10, 6, 2, 11, 7, 3, 12, 8, 4})},
      {"RGB with 5 channels: alpha from channel 3", {.channels = 5, .data = fiveChannels}, PIXEL_ARGB8888,
       Seq({9, 5, 1, 13, 10, 6, 2, 14, 11, 7, 3, 15, 12, 8, 4, 16})},
      {"run-length header 128 repeats 129 times",
       {.channels = 1, .width = 129, .height = 1, .mode = 1, .compression = 1, .data = RleData({{128, 7}})},
       PIXEL_L8, std::vector<uint8_t>(129, 7)},
      {"run-length rows: literal and repeat",
       {.channels = 1, .width = 3, .mode = 1, .compression = 1, .data = RleData({{2, 1, 2, 3}, {0xFE, 5}})},
       PIXEL_L8, Seq({1, 2, 3, 5, 5, 5})},
      {"run-length channels one after another",
       {.width = 2, .height = 1, .compression = 1, .data = RleData({{1, 1, 2}, {1, 3, 4}, {1, 5, 6}})},
       PIXEL_RGB888, Seq({5, 3, 1, 6, 4, 2})},
      {"run-length packet cut at its row's count",
       {.channels = 1, .mode = 1, .compression = 1, .data = RleData({{2, 9}, {1, 5, 6}})}, PIXEL_L8,
       Seq({9, 5, 6, 0})},
      {"run-length rows too long: the channel ends at the image",
       {.channels = 1, .mode = 1, .compression = 1, .data = RleData({{0xFD, 4}, {0xFE, 6}})}, PIXEL_L8,
       Seq({4, 4, 4, 4})},
      {"run-length rows too short run on; the rest is 0",
       {.channels = 1, .mode = 1, .compression = 1, .data = RleData({{0, 1}, {}})}, PIXEL_L8, Seq({1, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    const LoadedLevels image = LoadPsd(MakePsd(c.spec));
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_EQ(image.format, c.format) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
  }
}

TEST(ImgPsdRead, IndexedPalette) {
  PsdSpec spec{.channels = 1, .mode = 2, .data = Seq({0, 1, 254, 255})};
  // The palette is stored as planes too: 256 reds, then 256 greens, then 256 blues. Entry 5 gets
  // red 5, green 250 and blue 7, which reads back as 0xFF05FA07; the file holds no alpha, so 255
  // is expected.
  for (int i = 0; i < 256; ++i) spec.modeData.push_back(uint8_t(i));
  for (int i = 0; i < 256; ++i) spec.modeData.push_back(uint8_t(255 - i));
  for (int i = 0; i < 256; ++i) spec.modeData.push_back(7);
  const LoadedLevels image = LoadPsd(MakePsd(spec));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.format, PIXEL_P8);
  EXPECT_EQ(image.pixels, Seq({0, 1, 254, 255}));
  ASSERT_EQ(image.palette.size(), 256u);
  EXPECT_EQ(image.palette[0], 0xFF00FF07u);
  EXPECT_EQ(image.palette[5], 0xFF05FA07u);
  EXPECT_EQ(image.palette[255], 0xFFFF0007u);
}

// Arguments the decoder cannot work with are caller errors and must assert, unlike a broken file,
// which the header check refuses by returning false. The first call asks for two levels; the
// second passes 30 bytes, which end right after the first section length.
TEST(ImgPsdRead, DecoderChecksItsArguments) {
  const std::vector<uint8_t> file = MakePsd(PsdSpec{});
  OwnedImage image(PIXEL_RGB888, {2, 2}, nullptr);
  EXPECT_XQ_ASSERT(ImgPsdDecode(file.data(), uint32_t(file.size()), PIXEL_RGB888, {2, 2}, 2, image.mem, nullptr),
                   "ImgPsd");
  EXPECT_XQ_ASSERT(ImgPsdDecode(file.data(), 30, PIXEL_RGB888, {2, 2}, 1, image.mem, nullptr), "ImgPsd");
}

TEST(ImgPsdWrite, LayoutsAndRoundTrips) {
  struct Case {
    PixelFormat format;
    // headerBytes is the offset of the first plane: 40 with empty sections, and 40 + 768 = 808
    // when the palette fills the colour-mode section.
    uint32_t channels, mode, headerBytes;
  } cases[] = {
      {PIXEL_ARGB8888, 4, 3, 40}, {PIXEL_RGB888, 3, 3, 40}, {PIXEL_L8, 1, 1, 40}, {PIXEL_P8, 1, 2, 808}};
  uint32_t palette[256];
  // From i = 85 on, the product needs more than 24 bits. OR-ing it in, instead of adding, keeps
  // the alpha at 255.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x030507u;
  // Unequal sides expose a swap of width and height, which the file stores in the opposite order
  // to ImgSize.
  const ImgSize size{5, 3};
  for (const Case& c : cases) {
    const std::vector<uint8_t> pixels = Noise(size.width * size.height * c.channels, c.format);
    OwnedImage image(c.format, size, pixels.data());
    const std::vector<uint8_t> file = WriteOver(ImgPsd, image, palette);
    // An exact size means raw planes with no row padding. It also has to hold before the fixed
    // offsets below are read.
    ASSERT_EQ(file.size(), c.headerBytes + pixels.size()) << c.format;
    // These offsets are the last bytes of big-endian fields, enough here because every value is
    // below 256.
    EXPECT_EQ(file[13], c.channels);
    EXPECT_EQ(file[25], c.mode);
    EXPECT_EQ(file[17], size.height);
    EXPECT_EQ(file[21], size.width);
    EXPECT_EQ(file[23], 8u);
    // The first plane is red (byte 2), or the one channel.
    EXPECT_EQ(file[c.headerBytes], pixels[c.channels == 1 ? 0 : 2]) << c.format;
    ExpectReadBack(LoadPsd(file), c.format, pixels, palette);
  }
  // Formats without a PSD layout and a second level are refused with a return of 0, and the output
  // array must still be empty after all three calls.
  OwnedImage other(PIXEL_RGB565, size, nullptr);
  Array<uint8_t> out;
  EXPECT_EQ(ImgPsd(other.mem, nullptr, PIXEL_RGB565, size, 1, &out), 0u);
  EXPECT_EQ(ImgPsd(other.mem, nullptr, PIXEL_A8, size, 1, &out), 0u);
  EXPECT_EQ(ImgPsd(other.mem, nullptr, PIXEL_L8, size, 2, &out), 0u);
  EXPECT_EQ(out.Count(), 0u);
}

constexpr ImgSize kRose{70, 46};

// Returns the picture as 0xAARRGGBB values, or an empty vector if the tool fails, so callers must
// check the size before comparing.
std::vector<uint32_t> RoseArgb(const std::string& options) {
  std::vector<uint8_t> rgba;
  if (!RunTool("convert rose: " + options + " -depth 8 rgba:-", {}, &rgba)) return {};
  std::vector<uint32_t> out(rgba.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    out[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return out;
}

TEST(ImgPsdOutside, ReadsFilesOfOtherPrograms) {
  if (!ToolsPresent({"convert"})) GTEST_SKIP() << "ImageMagick missing";
  // ImageMagick writes a layer section (one layer) before the flat image.
  struct Case {
    const char* options;
    PixelFormat format;
  } cases[] = {
      {"-compress None", PIXEL_RGB888},
      {"-compress RLE", PIXEL_RGB888},
      {"-colorspace gray -compress RLE", PIXEL_L8},
      {"-alpha set -channel A -fx i/w +channel -compress RLE", PIXEL_ARGB8888},
      {"-type Palette -compress None", PIXEL_P8},
      {"-type Palette -compress RLE", PIXEL_P8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    // The same options go into the file and into the reference from RoseArgb, so both have
    // undergone the same colour changes.
    ASSERT_TRUE(RunTool(std::string("convert rose: ") + c.options + " psd:-", {}, &file)) << c.options;
    const LoadedLevels image = LoadPsd(file);
    ASSERT_TRUE(image.ok) << c.options;
    EXPECT_EQ(image.format, c.format) << c.options;
    // The picture ImageMagick saved; after a change of colour space, alpha or
    // palette it rounds its 16-bit picture to 8 bits on its own.
    const std::vector<uint32_t> want = RoseArgb(c.options);
    ASSERT_EQ(want.size(), size_t(kRose.width) * kRose.height);
    EXPECT_LE(MaxChannelDiff(ToArgb(image), want, true), c.format == PIXEL_RGB888 ? 0u : 1u) << c.options;
  }
}

TEST(ImgPsdOutside, OtherProgramsReadOurFiles) {
  if (!ToolsPresent({"convert"})) GTEST_SKIP() << "ImageMagick missing";
  // The alpha ramps from 0 in the left column to 69/70 in the right one, so lost or shifted alpha
  // would show.
  const std::vector<uint32_t> rose = RoseArgb("-alpha set -channel A -fx i/w +channel");
  ASSERT_EQ(rose.size(), size_t(kRose.width) * kRose.height);
  // ImageMagick reads no indexed file, its own included.
  for (const PixelFormat format : {PIXEL_ARGB8888, PIXEL_RGB888, PIXEL_L8}) {
    OwnedImage image(format, kRose, nullptr);
    FillFromArgb(&image, rose, nullptr);
    // The reference is read back from the converted image, not taken from rose. What the
    // conversion to L8 or RGB888 loses is then not charged to the writer, and the comparison can
    // demand a difference of 0.
    const std::vector<uint32_t> want = ToArgb(format, kRose, image.mem[0], nullptr);
    Array<uint8_t> out;
    ASSERT_EQ(ImgPsd(image.mem, nullptr, format, kRose, 1, &out), 1u);
    // A fourth channel of a flat file is an extra channel there, not transparency.
    EXPECT_EQ(MaxChannelDiff(MagickArgb(ArrayBytes(out), "psd", kRose), want, false), 0u) << format;
  }
}

}  // namespace

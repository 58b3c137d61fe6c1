// PCX and DCX files: the header checks' refusals, decoding of run-length rows
// and page chains, the writers' layouts, and files exchanged with ImageMagick
// and netpbm.
#include "ImgFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A PCX file built field by field; the defaults make a valid 2 x 2 RGB file.
struct PcxSpec {
  // The defaults must stay valid as a whole, since each refusal case changes as little as it can
  // from them.
  uint32_t manufacturer = 10, version = 5, encoding = 1, bits = 8;
  uint32_t xMin = 0, yMin = 0, xMax = 1, yMax = 1;
  uint32_t reserved = 0, planes = 3;
  int32_t bytesPerLine = -1;  // -1: the width
  uint32_t paletteInfo = 1;
  // Two rows of three planes of two bytes. Values below 192 stand for themselves, so the 12 bytes
  // decode to 12 samples.
  std::vector<uint8_t> data = std::vector<uint8_t>(12, 1);
  bool trailer = false;
  uint32_t marker = 12;
  // A plain function pointer, so the cases can supply lambdas without captures. Null gives an
  // all-black trailer.
  uint32_t (*palette)(uint32_t) = nullptr;  // trailer entries as 0xRRGGBB
};

// Writes the fields without checking them, so that broken headers can be built too. Bytes of the
// 128-byte header not set here stay 0.
std::vector<uint8_t> MakePcx(const PcxSpec& s) {
  std::vector<uint8_t> b(128, 0);
  b[0] = uint8_t(s.manufacturer);
  b[1] = uint8_t(s.version);
  b[2] = uint8_t(s.encoding);
  b[3] = uint8_t(s.bits);
  Put16(&b, 4, s.xMin);
  Put16(&b, 6, s.yMin);
  Put16(&b, 8, s.xMax);
  Put16(&b, 10, s.yMax);
  b[64] = uint8_t(s.reserved);
  b[65] = uint8_t(s.planes);
  // With xMin above xMax the derived width is not usable, so the case for that sets bytesPerLine
  // itself.
  Put16(&b, 66, s.bytesPerLine < 0 ? s.xMax - s.xMin + 1 : uint32_t(s.bytesPerLine));
  Put16(&b, 68, s.paletteInfo);
  b.insert(b.end(), s.data.begin(), s.data.end());
  // The trailer is the marker and 256 entries of three bytes, red first: 769 bytes at the very end
  // of the file.
  if (s.trailer) {
    b.push_back(uint8_t(s.marker));
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t c = s.palette ? s.palette(i) : 0;
      b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  return b;
}

LoadedLevels LoadPcx(const std::vector<uint8_t>& file) { return LoadFile(ImgPcxReadHeader, ImgPcxDecode, file); }
LoadedLevels LoadDcx(const std::vector<uint8_t>& file) { return LoadFile(ImgDcxReadHeader, ImgDcxDecode, file); }

// levelsOut is written only when the check accepts the file, so the caller's value survives a
// refusal.
bool Accepts(ImgReadHeaderFunc check, const std::vector<uint8_t>& file, uint32_t* levelsOut = nullptr) {
  PixelFormat f;
  ImgSize size;
  uint32_t levels;
  const bool ok = check(file.data(), uint32_t(file.size()), &f, &size, &levels);
  if (ok && levelsOut) *levelsOut = levels;
  return ok;
}

// Takes ints so byte lists need no casts; each value is cut to its low byte.
std::vector<uint8_t> Seq(std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

TEST(ImgPcxRead, RefusesBrokenHeaders) {
  const PcxSpec good;
  // The unchanged file must pass first, or the refusals below would prove nothing about the field
  // each one alters.
  ASSERT_TRUE(Accepts(ImgPcxReadHeader, MakePcx(good)));
  // `spec` changes the fields before the file is built, `bytes` the finished file. Two cases probe
  // the lower size bound: 2 rows of 3 planes need at least 6 bytes of data, so 5 are refused, and
  // 2 rows of one plane need 2, so 1 is refused.
  struct Case {
    const char* name;
    void (*spec)(PcxSpec*);
    void (*bytes)(std::vector<uint8_t>*);
  } cases[] = {
      {"127 bytes", [](PcxSpec* s) { s->data.clear(); }, [](std::vector<uint8_t>* b) { b->resize(127); }},
      {"manufacturer 11", [](PcxSpec* s) { s->manufacturer = 11; }, nullptr},
      {"version 4", [](PcxSpec* s) { s->version = 4; }, nullptr},
      {"not run-length coded", [](PcxSpec* s) { s->encoding = 0; }, nullptr},
      {"4 bits per plane", [](PcxSpec* s) { s->bits = 4; }, nullptr},
      {"xmax below xmin", [](PcxSpec* s) { s->xMin = 2, s->bytesPerLine = 2; }, nullptr},
      {"ymax below ymin", [](PcxSpec* s) { s->yMin = 2; }, nullptr},
      {"reserved byte", [](PcxSpec* s) { s->reserved = 1; }, nullptr},
      {"2 planes", [](PcxSpec* s) { s->planes = 2; }, nullptr},
      {"4 planes", [](PcxSpec* s) { s->planes = 4; }, nullptr},
      {"padded rows", [](PcxSpec* s) { s->bytesPerLine = 3; }, nullptr},
      {"palette info 0", [](PcxSpec* s) { s->paletteInfo = 0; }, nullptr},
      {"palette info 3", [](PcxSpec* s) { s->paletteInfo = 3; }, nullptr},
      {"one byte short of a byte per plane row", [](PcxSpec* s) { s->data.resize(5); }, nullptr},
      {"paletted without its trailer",
       [](PcxSpec* s) { s->planes = 1, s->data.assign(800, 1); }, nullptr},
      {"paletted with a wrong marker",
       [](PcxSpec* s) { s->planes = 1, s->data.assign(2, 1), s->trailer = true, s->marker = 10; }, nullptr},
      {"paletted, a byte short of a byte per row",
       [](PcxSpec* s) { s->planes = 1, s->data.assign(1, 1), s->trailer = true; }, nullptr},
  };
  for (const Case& c : cases) {
    PcxSpec spec = good;
    if (c.spec) c.spec(&spec);
    std::vector<uint8_t> file = MakePcx(spec);
    if (c.bytes) c.bytes(&file);
    EXPECT_FALSE(Accepts(ImgPcxReadHeader, file)) << c.name;
  }
}

TEST(ImgPcxRead, DecodesFiles) {
  // A byte of 0xC0 or more holds a run length in its low six bits and is followed by the value:
  // 0xC2, 7 is 7, 7. A run of 3 in a 2-wide row loses its last sample and does not spill into the
  // next row. In the first case row 0 is planes 1 2, 3 4, 5 6, stored as pixels with the last
  // plane first: 5 3 1, 6 4 2. In the last case the data ends after one row, and the second must
  // read as 0 rather than as the marker 12.
  struct Case {
    const char* name;
    PcxSpec spec;
    PixelFormat format;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"three planes per row", {.data = Seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}, PIXEL_RGB888,
       Seq({5, 3, 1, 6, 4, 2, 11, 9, 7, 12, 10, 8})},
      {"grey without a trailer", {.planes = 1, .paletteInfo = 2, .data = Seq({0xC2, 7, 0xC2, 8})}, PIXEL_L8,
       Seq({7, 7, 8, 8})},
      {"a run cut at the row's end", {.planes = 1, .paletteInfo = 2, .data = Seq({0xC3, 7, 0xC2, 8})}, PIXEL_L8,
       Seq({7, 7, 8, 8})},
      {"a run of 0 writes nothing", {.planes = 1, .paletteInfo = 2, .data = Seq({0xC0, 9, 1, 2, 3, 4})}, PIXEL_L8,
       Seq({1, 2, 3, 4})},
      {"bytes of 192 and more in runs of 1",
       {.planes = 1, .paletteInfo = 2, .data = Seq({0xC1, 200, 0xC1, 0xFF, 3, 4})}, PIXEL_L8,
       Seq({200, 255, 3, 4})},
      {"data past the end reads as 0", {.planes = 1, .paletteInfo = 2, .data = Seq({0xC1, 5})}, PIXEL_L8,
       Seq({5, 0, 0, 0})},
      {"a run's value past the end", {.planes = 1, .paletteInfo = 2, .data = Seq({1, 0xC3})}, PIXEL_L8,
       Seq({1, 0, 0, 0})},
      {"paletted, the trailer not read as pixels",
       {.planes = 1, .data = Seq({0xC3, 4}), .trailer = true, .palette = [](uint32_t i) { return i * 0x010203u; }},
       PIXEL_P8, Seq({4, 4, 0, 0})},
  };
  for (const Case& c : cases) {
    const LoadedLevels image = LoadPcx(MakePcx(c.spec));
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_EQ(image.format, c.format) << c.name;
    EXPECT_EQ(image.pixels, c.pixels) << c.name;
    // Trailer entries come back with alpha 255 added, whatever the file holds.
    if (c.format == PIXEL_P8) {
      ASSERT_EQ(image.palette.size(), 256u);
      EXPECT_EQ(image.palette[1], 0xFF010203u);
      EXPECT_EQ(image.palette[255], 0xFF0100FDu);  // the low 24 bits of 255 * 0x010203
    }
  }
}

TEST(ImgPcxRead, DecoderChecksItsArguments) {
  const std::vector<uint8_t> file = MakePcx(PcxSpec{});
  OwnedImage image(PIXEL_RGB888, {2, 2}, nullptr);
  // A PCX file holds one image, so asking for two levels is a caller's error. So is a length of
  // 100, which is less than the header.
  EXPECT_XQ_ASSERT(ImgPcxDecode(file.data(), uint32_t(file.size()), PIXEL_RGB888, {2, 2}, 2, image.mem, nullptr),
                   "ImgPcx");
  EXPECT_XQ_ASSERT(ImgPcxDecode(file.data(), 100, PIXEL_RGB888, {2, 2}, 1, image.mem, nullptr), "ImgPcx");
}

// The product wraps at 32 bits and the shift clears its top byte, leaving room for alpha 255.
// Neighbouring entries get very different colours, so an index that is off by one shows.
uint32_t TestPalette(uint32_t i) { return 0xFF000000u | (i * 0x9E3779B9u >> 8); }

TEST(ImgPcxWrite, Layout) {
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = TestPalette(i);
  struct Case {
    PixelFormat format;
    uint32_t planes, paletteInfo;
    bool trailer;
  } cases[] = {{PIXEL_RGB888, 3, 1, false}, {PIXEL_L8, 1, 2, true}, {PIXEL_P8, 1, 1, true}};
  // An odd width shows that rows are written without padding: bytes per line must be 5, not 6.
  const ImgSize size{5, 3};
  for (const Case& c : cases) {
    const std::vector<uint8_t> pixels = Noise(size.width * size.height * c.planes, c.format);
    OwnedImage image(c.format, size, pixels.data());
    const std::vector<uint8_t> file = WriteOver(ImgPcx, image, palette);
    ASSERT_FALSE(file.empty()) << c.format;
    EXPECT_EQ(Seq({file[0], file[1], file[2], file[3]}), Seq({10, 5, 1, 8}));
    EXPECT_EQ(Get32(file, 4), 0u);
    // Two 16-bit fields read as one word, the lower one first: xMax 4 in the low half and yMax 2
    // in the high half. The corners are inclusive, hence the - 1.
    EXPECT_EQ(Get32(file, 8), (size.height - 1) << 16 | (size.width - 1));
    EXPECT_EQ(Get32(file, 12), 72u << 16 | 72u);
    EXPECT_EQ(file[65], c.planes);
    EXPECT_EQ(Get32(file, 66), c.paletteInfo << 16 | size.width);
    if (c.trailer) {
      const size_t at = file.size() - 769;
      EXPECT_EQ(file[at], 12u);
      // Entry 7 starts at 1 + 3 * 7 = 22 bytes from the marker. Grey images get a ramp as their
      // trailer, so entry 7 is 7, 7, 7.
      const uint32_t entry = c.format == PIXEL_P8 ? palette[7] & 0xFFFFFF : 0x070707u;
      EXPECT_EQ(uint32_t(file[at + 22]) << 16 | uint32_t(file[at + 23]) << 8 | file[at + 24], entry);
      // The header's 16 colours are the trailer's last 16.
      EXPECT_TRUE(std::equal(file.begin() + 16, file.begin() + 64, file.end() - 48));
    } else {
      EXPECT_TRUE(std::all_of(file.begin() + 16, file.begin() + 64, [](uint8_t b) { return b == 0; }));
    }
    ExpectReadBack(LoadPcx(file), c.format, pixels, palette);
  }
  OwnedImage other(PIXEL_ARGB8888, size, nullptr);
  Array<uint8_t> out;
  for (const PixelFormat f : {PIXEL_ARGB8888, PIXEL_RGB565, PIXEL_A8}) {
    // Formats PCX cannot hold are refused by a return of 0, not by an assertion. Two levels are
    // refused in the same way below.
    EXPECT_EQ(ImgPcx(other.mem, nullptr, f, size, 1, &out), 0u) << f;
  }
  EXPECT_EQ(ImgPcx(other.mem, nullptr, PIXEL_L8, size, 2, &out), 0u);
}

TEST(ImgPcxWrite, RunLengthRows) {
  // A run length has six bits, so 70 equal bytes split into 63 (0xFF) and 7 (0xC7). A lone 200
  // needs the prefix 0xC1, since a reader would take the bare byte for a run length.
  struct Case {
    const char* name;
    ImgSize size;
    std::vector<uint8_t> pixels;  // L 8
    std::vector<uint8_t> data;
  } cases[] = {
      {"runs of at most 63", {70, 1}, std::vector<uint8_t>(70, 9), Seq({0xFF, 9, 0xC7, 9})},
      {"a byte of 192 or more alone is coded", {4, 1}, Seq({1, 1, 200, 3}), Seq({0xC2, 1, 0xC1, 200, 3})},
      {"runs stop at the row's end", {2, 2}, Seq({5, 5, 5, 5}), Seq({0xC2, 5, 0xC2, 5})},
  };
  for (const Case& c : cases) {
    OwnedImage image(PIXEL_L8, c.size, c.pixels.data());
    Array<uint8_t> out;
    ASSERT_EQ(ImgPcx(image.mem, nullptr, PIXEL_L8, c.size, 1, &out), 1u);
    const std::vector<uint8_t> file = ArrayBytes(out);
    // A grey file always carries its trailer here, so the size is the 128-byte header, the coded
    // rows and 769 bytes.
    ASSERT_EQ(file.size(), 128 + c.data.size() + 769) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end() - 769), c.data) << c.name;
    EXPECT_EQ(LoadPcx(file).pixels, c.pixels) << c.name;
  }
}

// A DCX file of pages; offsets written as given (0 terminates), then the pages.
std::vector<uint8_t> MakeDcx(const std::vector<std::vector<uint8_t>>& pages, bool terminator = true) {
  // The table is the magic, one offset per page and the optional zero. For three pages with the
  // terminator the first page starts at 4 + 4 * 4 = 20.
  std::vector<uint8_t> b(4 + 4 * (pages.size() + (terminator ? 1 : 0)), 0);
  Put32(&b, 0, 0x3ADE68B1);
  for (size_t i = 0; i < pages.size(); ++i) {
    // The offset is the current end of the file, so it has to be stored before the page is
    // appended.
    Put32(&b, 4 + 4 * i, uint32_t(b.size()));
    b.insert(b.end(), pages[i].begin(), pages[i].end());
  }
  return b;
}

// A grey PCX page of one value.
std::vector<uint8_t> GreyPage(ImgSize size, uint8_t value) {
  std::vector<uint8_t> pixels(size.width * size.height, value);
  OwnedImage image(PIXEL_L8, size, pixels.data());
  Array<uint8_t> out;
  ImgPcx(image.mem, nullptr, PIXEL_L8, size, 1, &out);
  return ArrayBytes(out);
}

TEST(ImgDcxRead, PagesAreLevels) {
  // The sizes follow the mip rule, each side halved rounding down and at least 1: 5 x 3, 2 x 1, 1
  // x 1. Each page has its own value, so levels in the wrong order would show.
  const auto page0 = GreyPage({5, 3}, 1), page1 = GreyPage({2, 1}, 2), page2 = GreyPage({1, 1}, 3);
  const LoadedLevels image = LoadDcx(MakeDcx({page0, page1, page2}));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.format, PIXEL_L8);
  EXPECT_EQ(image.size.width, 5u);
  EXPECT_EQ(image.size.height, 3u);
  ASSERT_EQ(image.levels, 3u);
  EXPECT_EQ(image.levelPixels[0], std::vector<uint8_t>(15, 1));
  EXPECT_EQ(image.levelPixels[1], std::vector<uint8_t>(2, 2));
  EXPECT_EQ(image.levelPixels[2], std::vector<uint8_t>(1, 3));
  uint32_t levels = 0;  // the renderer's name for the check
  EXPECT_TRUE(Accepts(ImgPcxWrappedReadHeader, MakeDcx({page0, page1, page2}), &levels));
  EXPECT_EQ(levels, 3u);
}

TEST(ImgDcxRead, RefusesBrokenFiles) {
  const auto page0 = GreyPage({4, 2}, 1), page1 = GreyPage({2, 1}, 2);
  ASSERT_TRUE(Accepts(ImgDcxReadHeader, MakeDcx({page0, page1})));
  std::vector<uint8_t> rgbPage;
  {
    // The page has the right size for a second level, so its format is the only reason to refuse
    // it.
    OwnedImage image(PIXEL_RGB888, {2, 1}, nullptr);
    Array<uint8_t> out;
    ImgPcx(image.mem, nullptr, PIXEL_RGB888, {2, 1}, 1, &out);
    rgbPage = ArrayBytes(out);
  }
  std::vector<uint8_t> refusedPage = page1;
  refusedPage[0] = 11;
  std::vector<uint8_t> noPages = MakeDcx({});
  // An empty table is 8 bytes. Making it longer than the 11-byte case below keeps the two refusals
  // apart: here the first offset is already the terminator.
  noPages.resize(12);
  // The halving is exact: after 6 x 3 the next page must be 3 x 1, so 2 x 1 is refused. In the
  // last case the 16 bytes hold three ascending offsets and no terminator.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"11 bytes", Seq({0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0})},
      {"no pages", noPages},
      {"second page of the first's size", MakeDcx({page0, GreyPage({4, 2}, 2)})},
      {"second page a third of the first", MakeDcx({GreyPage({6, 3}, 1), GreyPage({2, 1}, 2)})},
      {"second page of another format", MakeDcx({page0, rgbPage})},
      {"a page the PCX check refuses", MakeDcx({page0, refusedPage})},
      {"the file ends inside its offset list", Seq({0xB1, 0x68, 0xDE, 0x3A, 16, 0, 0, 0, 17, 0, 0, 0, 18, 0, 0, 0})},
  };
  for (Case& c : cases) EXPECT_FALSE(Accepts(ImgDcxReadHeader, c.file)) << c.name;

  // Offsets: each must follow the table and the one before, and lie inside the file.
  struct Edit {
    const char* name;
    size_t at;
    uint32_t value;
  } edits[] = {
      {"offsets not ascending", 8, 12},
      {"page inside the offset table", 4, 8},
      {"page past the end", 8, 0xFFFF},
      {"magic", 0, 0x3ADE68B2},
  };
  for (const Edit& e : edits) {
    std::vector<uint8_t> file = MakeDcx({page0, page1});
    Put32(&file, e.at, e.value);
    EXPECT_FALSE(Accepts(ImgDcxReadHeader, file)) << e.name;
  }
}

TEST(ImgDcxRead, FullTableAndPagesPastTheChain) {
  // 1,024 offsets with no terminator: 4 x 4, 2 x 2, then 1 x 1 pages; the
  // pages past the size's full chain of 3 levels are not levels.
  std::vector<std::vector<uint8_t>> pages{GreyPage({4, 4}, 1), GreyPage({2, 2}, 2)};
  while (pages.size() < 1024) pages.push_back(GreyPage({1, 1}, uint8_t(pages.size())));
  // Without the terminator the first page follows the table directly, at 4 + 4 * 1024 = 4100, so a
  // reader that looks for a zero beyond 1,024 entries would take page data for offsets.
  const std::vector<uint8_t> file = MakeDcx(pages, false);
  const LoadedLevels image = LoadDcx(file);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(image.levels, 3u);
  // The value 2 belongs to the first 1 x 1 page, pushed when the list held two pages; a later one
  // would show a higher value.
  EXPECT_EQ(image.levelPixels[2], std::vector<uint8_t>(1, 2));
}

TEST(ImgDcxRead, LastPagesPaletteStays) {
  uint32_t palette[256];
  std::vector<std::vector<uint8_t>> pages;
  for (uint32_t k = 0; k < 2; ++k) {
    // The second page's palette is shifted by one entry, so the two differ in every entry. The
    // modulo keeps the colour within 24 bits: 256 * 0x010101 wraps to 0x010100.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i + k) * 0x010101u % 0x1000000u;
    const ImgSize size{2u >> k, 2u >> k};
    const std::vector<uint8_t> pixels(size.width * size.height, uint8_t(k));
    OwnedImage image(PIXEL_P8, size, pixels.data());
    Array<uint8_t> out;
    ASSERT_EQ(ImgPcx(image.mem, palette, PIXEL_P8, size, 1, &out), 1u);
    pages.push_back(ArrayBytes(out));
  }
  const LoadedLevels image = LoadDcx(MakeDcx(pages));
  ASSERT_TRUE(image.ok);
  // After the loop `palette` holds the second page's colours, which is what the loader must
  // return.
  EXPECT_EQ(image.palette, std::vector<uint32_t>(palette, palette + 256));
}

TEST(ImgDcxWrite, MipChain) {
  const ImgSize size{256, 256};
  OwnedImage image(PIXEL_P8, size, nullptr, 9);
  std::mt19937 random(62);
  for (uint32_t k = 0; k < 9; ++k) {
    auto* p = static_cast<uint8_t*>(image.mem[k]);
    // Just three values give short runs as well as single bytes in the coded rows.
    for (size_t i = 0; i < ImgCalcFormatLevelBytes(PIXEL_P8, size, k); ++i) p[i] = uint8_t(random() % 3);
  }
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = TestPalette(i);
  Array<uint8_t> out;
  // The writer is chosen by the name's extension, so this also covers the way from ImgFileWrite to
  // the DCX writer.
  ASSERT_EQ(ImgFileWrite("mips.dcx", image.mem, palette, PIXEL_P8, size, 9, &out), 1u);
  ASSERT_EQ(Get32(out, 0), 0x3ADE68B1u);
  EXPECT_EQ(Get32(out, 4 + 4 * 9), 0u);
  for (uint32_t k = 0; k < 9; ++k) {
    const uint32_t start = Get32(out, 4 + 4 * k);
    // A page ends where the next begins; the last one ends with the file.
    const uint32_t end = k < 8 ? Get32(out, 4 + 4 * (k + 1)) : out.Count();
    // The magic, nine offsets and the terminator take 4 + 4 * 10 = 44 bytes.
    if (k == 0) EXPECT_EQ(start, 44u);
    // 897 is the 128-byte header plus the 769-byte trailer, the least a paletted page can take
    // before any pixel data.
    ASSERT_GE(end - start, 897u) << k;
    EXPECT_EQ(out[end - 769], 12u) << k;
    EXPECT_EQ(Get32(out, start + 8), ((256u >> k) - 1) << 16 | ((256u >> k) - 1)) << k;
  }
  const LoadedLevels back = LoadDcx(ArrayBytes(out));
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.levels, 9u);
  for (uint32_t k = 0; k < 9; ++k) {
    const auto* p = static_cast<const uint8_t*>(image.mem[k]);
    EXPECT_EQ(back.levelPixels[k], std::vector<uint8_t>(p, p + back.levelPixels[k].size())) << k;
  }
  EXPECT_EQ(back.palette, std::vector<uint32_t>(palette, palette + 256));

  // A 256 x 256 image has nine levels, so 0 and 10 lie just outside the accepted range. RGB 565 is
  // refused because the pages are PCX images.
  EXPECT_EQ(ImgDcx(image.mem, palette, PIXEL_P8, size, 0, &out), 0u);
  EXPECT_EQ(ImgDcx(image.mem, palette, PIXEL_P8, size, 10, &out), 0u);
  EXPECT_EQ(ImgDcx(image.mem, palette, PIXEL_RGB565, size, 1, &out), 0u);
}

constexpr ImgSize kRose{70, 46};

// Returns an empty vector if the tool fails, so callers check the size before comparing pixels.
std::vector<uint32_t> ToolArgb(const std::string& command) {
  std::vector<uint8_t> ppm;
  if (!RunTool(command, {}, &ppm)) return {};
  return PnmArgb(ppm);
}

TEST(ImgPcxOutside, ReadsFilesOfOtherPrograms) {
  if (!ToolsPresent({"convert", "ppmtopcx"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  // Reducing the picture to 200 colours lets it fit a 256-entry palette without loss, so the
  // paletted cases can demand equal pixels just like the 24-bit ones.
  struct Case {
    const char* source;  // a PPM picture
    const char* writer;  // from it, a PCX file
    PixelFormat format;
  } cases[] = {
      {"convert rose: ppm:-", "convert ppm:- pcx:-", PIXEL_RGB888},
      {"convert rose: ppm:-", "ppmtopcx -24bit", PIXEL_RGB888},
      {"convert rose: -colors 200 ppm:-", "ppmtopcx -8bit", PIXEL_P8},
      {"convert rose: -colors 200 ppm:-", "convert ppm:- -type Palette pcx:-", PIXEL_P8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> ppm, file;
    ASSERT_TRUE(RunTool(c.source, {}, &ppm)) << c.writer;
    ASSERT_TRUE(RunTool(std::string(c.writer) + " 2>/dev/null", ppm, &file)) << c.writer;
    const LoadedLevels image = LoadPcx(file);
    ASSERT_TRUE(image.ok) << c.writer;
    EXPECT_EQ(image.format, c.format) << c.writer;
    EXPECT_EQ(MaxChannelDiff(ToArgb(image), PnmArgb(ppm), false), 0u) << c.writer;
  }
}

TEST(ImgPcxOutside, OtherProgramsReadOurFiles) {
  if (!ToolsPresent({"convert", "pcxtoppm"})) GTEST_SKIP() << "ImageMagick or netpbm missing";
  const std::vector<uint32_t> rose = ToolArgb("convert rose: ppm:-");
  ASSERT_EQ(rose.size(), size_t(kRose.width) * kRose.height);
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = TestPalette(i);
  for (const PixelFormat format : {PIXEL_RGB888, PIXEL_L8, PIXEL_P8}) {
    OwnedImage image(format, kRose, nullptr);
    FillFromArgb(&image, rose, palette);
    // The expected picture is read back from the image's own pixels. Grey and paletted formats
    // cannot hold the source colours, so comparing with `rose` would blame the writer for the loss
    // of the conversion.
    const std::vector<uint32_t> want = ToArgb(format, kRose, image.mem[0], palette);
    Array<uint8_t> out;
    ASSERT_EQ(ImgPcx(image.mem, palette, format, kRose, 1, &out), 1u);
    const std::vector<uint8_t> file = ArrayBytes(out);
    std::vector<uint8_t> ppm;
    ASSERT_TRUE(RunTool("pcxtoppm", file, &ppm)) << format;
    EXPECT_EQ(MaxChannelDiff(PnmArgb(ppm), want, false), 0u) << format;
    EXPECT_EQ(MaxChannelDiff(MagickArgb(file, "pcx", kRose), want, false), 0u) << format;
  }
}

TEST(ImgDcxOutside, PagesExchangedWithImageMagick) {
  if (!ToolsPresent({"convert"})) GTEST_SKIP() << "ImageMagick missing";
  // Exactly half of 70 x 46, so the second page qualifies as level 1.
  const ImgSize half{35, 23};
  const std::vector<uint32_t> rose = ToolArgb("convert rose: ppm:-");
  const std::vector<uint32_t> small = ToolArgb("convert rose: -resize 35x23! ppm:-");
  ASSERT_EQ(small.size(), size_t(half.width) * half.height);
  std::vector<uint8_t> file;
  ASSERT_TRUE(RunTool("convert rose: '(' rose: -resize 35x23! ')' dcx:-", {}, &file));
  const LoadedLevels image = LoadDcx(file);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(image.levels, 2u);
  EXPECT_EQ(image.format, PIXEL_RGB888);
  EXPECT_EQ(MaxChannelDiff(ToArgb(PIXEL_RGB888, kRose, image.levelPixels[0].data(), nullptr), rose, false), 0u);
  EXPECT_EQ(MaxChannelDiff(ToArgb(PIXEL_RGB888, half, image.levelPixels[1].data(), nullptr), small, false), 0u);

  // Ours: both pages, one after the other.
  OwnedImage ours(PIXEL_RGB888, kRose, image.levelPixels[0].data(), 2);
  memcpy(ours.mem[1], image.levelPixels[1].data(), image.levelPixels[1].size());
  Array<uint8_t> out;
  // Two levels of a longer possible chain: the writer does not ask for the full one.
  ASSERT_EQ(ImgDcx(ours.mem, nullptr, PIXEL_RGB888, kRose, 2, &out), 1u);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(RunTool("convert dcx:- -depth 8 rgba:-", ArrayBytes(out), &rgba));
  // The tool writes its pages one after the other, so the total size shows that both were read
  // before their pixels are compared.
  ASSERT_EQ(rgba.size(), 4 * (rose.size() + small.size()));
  std::vector<uint32_t> both(rgba.size() / 4);
  for (size_t i = 0; i < both.size(); ++i) {
    // The bytes come as red, green, blue, alpha. Alpha is replaced by 255, as the source format
    // has none.
    both[i] = 0xFF000000u | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  std::vector<uint32_t> want = rose;
  want.insert(want.end(), small.begin(), small.end());
  EXPECT_EQ(MaxChannelDiff(both, want, false), 0u);
}

}  // namespace

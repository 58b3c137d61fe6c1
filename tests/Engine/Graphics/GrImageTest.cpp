// The renderer's image helpers over fixtures written by the image library's
// own writers.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks the renderer's image loading, saving, mip building, blitting, scaling and ATEX expansion.
// Fixtures are built in memory as level tables, turned into file bytes by the image library's
// writers, and passed to the renderer helpers; the results are compared as raw texels or after a
// blit to ARGB. An image is a table of level pointers, and the Image wrapper frees it with MemFree
// when the test scope ends. Bad input from a file is expected to return 0, whereas a wrong call by
// the program is expected to assert. One test swaps a platform file procedure shared by the
// process and must put it back.
struct ImageDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using Image = std::unique_ptr<void*, ImageDeleter>;

// A level count of 0 allocates the full chain down to 1 x 1. The palette pointer is wanted only
// for paletted formats.
Image Alloc(PixelFormat format, ImgSize size, uint32_t levels, uint32_t** palette = nullptr) {
  return Image(ImgMemAlloc(format, size, levels, palette));
}

std::vector<uint8_t> Bytes(const Array<uint8_t>& a) { return {a.Data(), a.Data() + a.Count()}; }

// An 8 x 8 ARGB 8888 image whose texel (x, y) is distinct.
Image Gradient(ImgSize size) {
  Image img = Alloc(PIXEL_ARGB8888, size, 1);
  auto* p = static_cast<uint32_t*>(img.get()[0]);
  // Red is x * 16 and green is y * 16, so texel (1, 2) is 0xFF102040. Values stay distinct up to
  // 16 texels a side; beyond that they repeat.
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) p[y * size.width + x] = 0xFF000000u | x * 16 << 16 | y * 16 << 8 | 0x40;
  return img;
}

std::vector<uint8_t> WriteDds(PixelFormat format, ImgSize size, uint32_t levels, const void* const* mem) {
  Array<uint8_t> out;
  EXPECT_TRUE(ImgDds(mem, nullptr, format, size, levels, &out));
  return Bytes(out);
}

// A cube map from a one-surface DDS: the six-face caps, then the surface's
// levels five more times (faces 1-5 in texels 0x11 * face).
std::vector<uint8_t> CubeFrom(const std::vector<uint8_t>& plain) {
  // The header size is stored right after the 4-byte magic and does not count it, hence the + 4
  // when the surface data is measured below.
  uint32_t headerSize;
  std::memcpy(&headerSize, plain.data() + 4, 4);
  std::vector<uint8_t> cube = plain;
  const uint32_t caps2 = 0xFE00;
  // The second caps word lies 108 bytes into the header, which is byte 112 of the file.
  std::memcpy(cube.data() + 112, &caps2, 4);
  const size_t faceBytes = plain.size() - (headerSize + 4);
  // For an 8 x 8 ARGB image with four levels a face is 256 + 64 + 16 + 4 = 340 bytes, so five
  // faces add 1700.
  for (int face = 1; face < 6; ++face) cube.insert(cube.end(), faceBytes, uint8_t(0x11 * face));
  return cube;
}

TEST(GrImageLoad, PalettedTgaWithoutPaletteOutTakesTheFormatOfItsPalette) {
  struct Case {
    uint32_t alphaOfEntry7;
    PixelFormat expected;
  } cases[] = {{0xFF, PIXEL_RGB888}, {0x80, PIXEL_ARGB8888}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alphaOfEntry7);
    const ImgSize size{4, 4};
    uint32_t* palette = nullptr;
    Image img = Alloc(PIXEL_P8, size, 1, &palette);
    // Entry 255 multiplies out to 0x10100FD. The bit that spills over 24 bits falls on the alpha,
    // which is already all ones, so these entries stay opaque.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010203u;
    // The only entry whose alpha varies: one value below 0xFF is enough to turn the expected
    // format from RGB888 to ARGB8888.
    palette[7] = c.alphaOfEntry7 << 24 | 0x123456;
    // One byte per texel, so 16 bytes cover the 4 x 4 image and each texel points at entry 7.
    std::memset(img.get()[0], 7, 16);
    Array<uint8_t> file;
    ASSERT_TRUE(ImgTga(img.get(), palette, PIXEL_P8, size, 1, &file));

    ImgLevelTable mem = nullptr;
    PixelFormat format = PIXEL_NONE;
    ImgSize got{};
    uint32_t levels = 0;
    // The null palette out is what forces the conversion: the caller has nowhere to receive a
    // palette, so the texels must carry their own colours.
    ASSERT_EQ(GrImageLoad(file.Count(), file.Data(), &mem, nullptr, &format, &got, &levels), 1);
    Image owned(mem);
    EXPECT_EQ(format, c.expected);
    EXPECT_EQ(got.width, 4u);
    // The texel is the palette entry, converted.
    uint32_t argb = 0;
    // A single pointer on the stack serves as a one-level table, and the 1 x 1 blit converts just
    // the first texel into argb.
    void* dst = &argb;
    ImgBlt(&dst, nullptr, PIXEL_ARGB8888, nullptr, mem, nullptr, format, nullptr, {1, 1}, 1, 0, nullptr);
    EXPECT_EQ(argb & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(argb >> 24, c.expected == PIXEL_ARGB8888 ? c.alphaOfEntry7 : 0xFFu);

    // Only the format asked for: the same answer, nothing kept.
    format = PIXEL_NONE;
    // The format depends on the palette's alpha, so it must come out right even though no image is
    // returned.
    ASSERT_EQ(GrImageLoad(file.Count(), file.Data(), nullptr, nullptr, &format, nullptr, nullptr), 1);
    EXPECT_EQ(format, c.expected);

    // Only the size: nothing decoded.
    got = {};
    ASSERT_EQ(GrImageLoad(file.Count(), file.Data(), nullptr, nullptr, nullptr, &got, nullptr), 1);
    EXPECT_EQ(got.height, 4u);

    // With a palette out the image stays paletted.
    uint32_t* palOut = nullptr;
    ASSERT_EQ(GrImageLoad(file.Count(), file.Data(), &mem, &palOut, &format, nullptr, nullptr), 1);
    // The earlier table still belongs to owned; mem now points at a second one that needs its own
    // owner.
    Image owned2(mem);
    EXPECT_EQ(format, PIXEL_P8);
    ASSERT_NE(palOut, nullptr);
    EXPECT_EQ(palOut[7], palette[7]);
  }
}

TEST(GrImageLoad, UnrecognisedDataClearsEveryOut) {
  const uint8_t junk[64] = {1, 2, 3};
  // All outs start with non-zero values, so that the checks can tell a cleared out from an
  // untouched one. The pointers of 1 are never followed.
  ImgLevelTable mem = reinterpret_cast<ImgLevelTable>(1);
  uint32_t* palette = reinterpret_cast<uint32_t*>(1);
  PixelFormat format = PIXEL_ARGB8888;
  ImgSize size{9, 9};
  uint32_t levels = 9;
  EXPECT_EQ(GrImageLoad(sizeof junk, junk, &mem, &palette, &format, &size, &levels), 0);
  EXPECT_EQ(mem, nullptr);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(format, PIXEL_NONE);
  EXPECT_EQ(size.width + size.height + levels, 0u);
  EXPECT_EQ(GrImageLoad(0, junk, &mem, nullptr, &format, &size, &levels), 0);
  // Asking for a palette without asking for the image is a caller's error and asserts, unlike bad
  // data.
  EXPECT_XQ_ASSERT(GrImageLoad(sizeof junk, junk, nullptr, &palette, nullptr, nullptr, nullptr), "GrImage");
  EXPECT_EQ(GrImageLoadFile(u"/nonexistent-folder/none.tga", &mem, nullptr, &format, &size, &levels), 0);
}

TEST(GrImageLoad, DdsCubeOnlyThroughLoadDdsAndOnlyWhenAllSixFacesFit) {
  const ImgSize size{8, 8};
  Image face = Gradient(size);
  Image chain = Alloc(PIXEL_ARGB8888, size, 0);
  ImgBlt(chain.get(), nullptr, PIXEL_ARGB8888, nullptr, face.get(), nullptr, PIXEL_ARGB8888, nullptr, size, 1, 0,
         nullptr);
  // Fills the 4 x 4, 2 x 2 and 1 x 1 levels from level 0, so the DDS carries a whole chain.
  ImgMipGenerate(chain.get(), PIXEL_ARGB8888, size, nullptr, 1, 4);
  const std::vector<uint8_t> plain = WriteDds(PIXEL_ARGB8888, size, 4, chain.get());

  // A plain DDS: no cube, while the general loader takes its surface.
  ImgLevelTable* cube = nullptr;
  PixelFormat format;
  ImgSize got;
  uint32_t levels;
  EXPECT_EQ(GrImageLoadDds(uint32_t(plain.size()), plain.data(), &cube, &format, &got, &levels), 0);
  EXPECT_EQ(cube, nullptr);
  EXPECT_EQ(format, PIXEL_NONE);
  ImgLevelTable mem = nullptr;
  ASSERT_EQ(GrImageLoad(uint32_t(plain.size()), plain.data(), &mem, nullptr, &format, &got, &levels), 1);
  Image owned(mem);
  EXPECT_EQ(std::memcmp(mem[0], face.get()[0], 8 * 8 * 4), 0);

  // A whole cube: six faces; the general loader takes face 0.
  const std::vector<uint8_t> whole = CubeFrom(plain);
  ASSERT_EQ(GrImageLoadDds(uint32_t(whole.size()), whole.data(), &cube, &format, &got, &levels), 1);
  EXPECT_EQ(format, PIXEL_ARGB8888);
  EXPECT_EQ(levels, 4u);
  // The result is indexed by face, then by level.
  EXPECT_EQ(std::memcmp(cube[0][0], face.get()[0], 8 * 8 * 4), 0);
  // Face 5 was filled with 0x11 * 5, and level 3 is its 1 x 1 level, the last bytes of the file.
  // Reading 0x55 there shows that the offsets held through all the faces.
  EXPECT_EQ(static_cast<uint8_t*>(cube[5][3])[0], 0x55);
  // A cube is a table of level tables, so it does not fit the Image wrapper and is freed by hand.
  MemFree(cube);
  ASSERT_EQ(GrImageLoad(uint32_t(whole.size()), whole.data(), &mem, nullptr, &format, &got, &levels), 1);
  Image owned2(mem);
  EXPECT_EQ(std::memcmp(mem[0], face.get()[0], 8 * 8 * 4), 0);

  // The sixth face cut short: refused, nothing read beyond the data.
  for (size_t cut : {size_t{1}, size_t{4}}) {
    // The last level of face 5 is 4 bytes, so a cut of 4 removes it whole and a cut of 1 leaves it
    // partial.
    std::vector<uint8_t> shorter(whole.begin(), whole.end() - cut);
    EXPECT_EQ(GrImageLoadDds(uint32_t(shorter.size()), shorter.data(), &cube, &format, &got, &levels), 0);
    // On the first pass cube still held the freed pointer, so null here means the refusal cleared
    // it.
    EXPECT_EQ(cube, nullptr);
  }
}

TEST(GrImageSave, WriterIsChosenByExtension) {
  const ImgSize size{8, 8};
  Image img = Gradient(size);  // as XRGB 8888 too: the JPEG writer takes only that
  Image dxt = Alloc(PIXEL_DXT1, size, 1);
  std::memset(dxt.get()[0], 0x33, size_t(ImgCalcFormatLevelBytes(PIXEL_DXT1, size, 0)));
  // The extension is what follows the last dot, in either letter case, so the dot in the folder
  // name does not matter. A name without a dot is taken whole as the extension. Nothing after the
  // dot, or an unknown extension, gives 0.
  struct Case {
    const char16_t* name;
    PixelFormat format;
    int result;
    std::vector<uint8_t> head;
  } cases[] = {
      {u"shot.JPG", PIXEL_XRGB8888, 1, {0xFF, 0xD8}},
      {u"jpg", PIXEL_XRGB8888, 1, {0xFF, 0xD8}},
      {u"dir.v2/pic.tga", PIXEL_ARGB8888, 1, {}},
      {u"a.dds", PIXEL_ARGB8888, 1, {'D', 'D', 'S', ' '}},
      {u"b.ATEX", PIXEL_DXT1, 1, {'A', 'T', 'E', 'X'}},
      {u"picture.gif", PIXEL_XRGB8888, 0, {}},
      {u"dds.", PIXEL_ARGB8888, 0, {}},
  };
  for (const Case& c : cases) {
    // Copying each char16_t into a char is enough because the names are plain ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    Array<uint8_t> out;
    out.Add(0xAB);  // the array is reset before the writer fills it
    const void* const* mem = c.format == PIXEL_DXT1 ? dxt.get() : img.get();
    EXPECT_EQ(GrImageSave(&out, c.name, mem, nullptr, c.format, size, 1), c.result);
    if (!c.result) continue;
    // Demands bytes beyond the signature and also keeps the head comparison in range. For the TGA
    // case, which has no head, this is the only check on the content.
    ASSERT_GE(out.Count(), c.head.size() + 2);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + c.head.size()), c.head);
  }
  // A missing output array is a caller's error and asserts, whereas an unknown extension is an
  // ordinary 0.
  EXPECT_XQ_ASSERT(GrImageSave(nullptr, u"a.tga", img.get(), nullptr, PIXEL_ARGB8888, size, 1), "GrImage");
  EXPECT_XQ_ASSERT(GrImageSave(nullptr, u"a.tga", img.get(), nullptr, PIXEL_P8, size, 1), "GrImage");
}

TEST(GrImageSave, SaveFileAnswersOneOnlyForAWholeWrite) {
  const ImgSize size{8, 8};
  Image img = Gradient(size);
  // The process id keeps test runs at the same time out of each other's folder.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/GrImageSave" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::u16string path = std::u16string(dir.begin(), dir.end()) + u"/out.tga";

  ASSERT_EQ(GrImageSaveFile(path.c_str(), img.get(), nullptr, PIXEL_ARGB8888, size, 1), 1);
  ImgLevelTable mem = nullptr;
  ASSERT_EQ(GrImageLoadFile(path.c_str(), &mem, nullptr, nullptr, nullptr, nullptr), 1);
  Image back(mem);
  // ARGB 8888 goes through TGA without loss, so the texels must match byte for byte.
  EXPECT_EQ(std::memcmp(mem[0], img.get()[0], 8 * 8 * 4), 0);

  // A file that cannot be made, an unknown extension.
  EXPECT_EQ(GrImageSaveFile(u"/nonexistent-folder/out.tga", img.get(), nullptr, PIXEL_ARGB8888, size, 1), 0);
  EXPECT_EQ(GrImageSaveFile((path + u".gif").c_str(), img.get(), nullptr, PIXEL_ARGB8888, size, 1), 0);

  // A write the platform fails.
  ExeIoProcs* procs = ExeIoGetProcs();
  const auto saved = procs->fileWrite;
  // The lambda captures nothing, so it converts to the plain function pointer the table holds.
  procs->fileWrite = [](HExeFile, const void*, uint64_t, uint32_t, uint32_t, void*) -> uint32_t { return 112; };
  const int failed = GrImageSaveFile((path + u"2.tga").c_str(), img.get(), nullptr, PIXEL_ARGB8888, size, 1);
  // The table is shared by the process, so it is restored before the result is checked and before
  // other code can write a file.
  procs->fileWrite = saved;
  EXPECT_EQ(failed, 0);
  std::filesystem::remove_all(dir);
}

TEST(GrImageMips, BuildMipsRecomputesTheLowerLevelsThroughArgb) {
  const ImgSize size{256, 64};
  Image img = Alloc(PIXEL_DXT1, size, 0);
  const uint32_t chain = ImgCalcLevelCount(size);
  // The longer side sets the count: 256 halves eight times to reach 1, which with level 0 makes
  // nine.
  ASSERT_EQ(chain, 9u);
  // Level 0 a solid colour; every lower level garbage.
  for (uint32_t k = 0; k < chain; ++k) {
    const size_t bytes = size_t(ImgCalcFormatLevelBytes(PIXEL_DXT1, size, k));
    // The 0x5A filler makes a level that is skipped fail the colour check below. Level 0 is zeroed
    // here, then overwritten block by block; a DXT1 block is 8 bytes.
    std::memset(img.get()[k], k ? 0x5A : 0, bytes);
    if (!k)
      for (size_t b = 0; b < bytes; b += 8) ImgDxtSolidBlock(reinterpret_cast<uint32_t*>(
                                                                 static_cast<uint8_t*>(img.get()[0]) + b),
                                                             0xFF00FF00u, false);
  }
  // A copy of level 0, since the build must read it and leave it unchanged.
  std::vector<uint8_t> level0(static_cast<uint8_t*>(img.get()[0]),
                              static_cast<uint8_t*>(img.get()[0]) + ImgCalcFormatLevelBytes(PIXEL_DXT1, size, 0));
  GrImageBuildMips(img.get(), nullptr, PIXEL_DXT1, size, 1, 0, 1.0f);
  EXPECT_EQ(std::memcmp(img.get()[0], level0.data(), level0.size()), 0);
  for (uint32_t k = 1; k < chain; ++k) {
    SCOPED_TRACE(k);
    // The shorter side reaches 1 first and must stay there: at level 7 the size is 2 x 1, because
    // 64 >> 7 is 0.
    const ImgSize ls{std::max(1u, size.width >> k), std::max(1u, size.height >> k)};
    Image argb = Alloc(PIXEL_ARGB8888, ls, 1);
    // Wrapping the pointer as a one-entry table makes the blit treat level k as its level 0.
    void* level = img.get()[k];
    ImgBlt(argb.get(), nullptr, PIXEL_ARGB8888, nullptr, &level, nullptr, PIXEL_DXT1, nullptr, ls, 1, 0, nullptr);
    for (uint32_t i = 0; i < ls.width * ls.height; ++i)
      ASSERT_EQ(static_cast<uint32_t*>(argb.get()[0])[i], 0xFF00FF00u) << i;
  }
  // Starting the build at level 0 asserts, as no larger level exists to compute it from.
  EXPECT_XQ_ASSERT(GrImageBuildMips(img.get(), nullptr, PIXEL_DXT1, size, 0, 0, 1.0f), "GrImage");
}

TEST(GrImageBltRect, MisalignedOrNonPowerOfTwoArgumentsAreFatal) {
  const ImgSize size{16, 16};
  Image dst = Alloc(PIXEL_DXT5, size, 0);
  Image src = Alloc(PIXEL_ARGB8888, size, 0);
  // DXT data is stored in 4 x 4 blocks, so points and rectangle edges must be multiples of 4. The
  // first four cases each break this once, with a 2 or a 6. In the last, 12 is a multiple of 4, so
  // only the power-of-two rule can refuse it.
  struct Case {
    ImgPoint point;
    ImgRect rect;
    ImgSize dstSize;
  } bad[] = {
      {{2, 0}, {0, 0, 8, 8}, size},   {{0, 6}, {0, 0, 8, 8}, size},  {{0, 0}, {2, 0, 10, 8}, size},
      {{0, 0}, {0, 0, 8, 6}, size},   {{0, 0}, {0, 0, 8, 8}, {16, 12}},
  };
  for (const Case& c : bad) {
    EXPECT_XQ_ASSERT(GrImageBltRect(dst.get(), nullptr, PIXEL_DXT5, c.point, c.dstSize, src.get(), nullptr,
                                    PIXEL_ARGB8888, c.rect, size, 0, 0),
                     "GrImage");
  }
  // Aligned: done.
  GrImageBltRect(dst.get(), nullptr, PIXEL_DXT5, {4, 8}, size, src.get(), nullptr, PIXEL_ARGB8888, {0, 0, 8, 8},
                 size, 0, 0);
}

TEST(GrImageScale, ResamplesAcrossFormats) {
  Image src = Alloc(PIXEL_RGB565, {8, 8}, 1);
  for (uint32_t i = 0; i < 64; ++i) static_cast<uint16_t*>(src.get()[0])[i] = 0xF800;  // red
  Image dst = Alloc(PIXEL_XRGB8888, {4, 2}, 1);
  // The scaler takes pointers to the texels themselves, not level tables. Width shrinks by 2 and
  // height by 4, and a solid colour must survive whatever filter is used.
  GrImageScale(dst.get()[0], nullptr, PIXEL_XRGB8888, {4, 2}, src.get()[0], nullptr, PIXEL_RGB565, {8, 8}, 1.0f);
  // The top byte of XRGB is unused, so it is masked off before the comparison.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint32_t*>(dst.get()[0])[i] & 0xFFFFFF, 0xFF0000u);
  EXPECT_XQ_ASSERT(GrImageScale(dst.get()[0], nullptr, PIXEL_XRGB8888, {0, 2}, src.get()[0], nullptr, PIXEL_RGB565,
                                {8, 8}, 1.0f),
                   "GrImage");
}

TEST(GrImageAtex, OnlyContainerDataIsExpandedAndTheDownloadSlotIsFilled) {
  // The expander table must hold this very function, since callers of that table reach it through
  // the slot.
  EXPECT_EQ(DnBloatGetExpanders()->GrImageLoadAtex, &GrImageLoadAtex);
  const ImgSize size{8, 8};
  Image img = Gradient(size);
  Image dxt = Alloc(PIXEL_DXT1, size, 1);
  // The gradient is packed to DXT1 first, and the container is then written with a single level.
  ImgBlt(dxt.get(), nullptr, PIXEL_DXT1, nullptr, img.get(), nullptr, PIXEL_ARGB8888, nullptr, size, 1, 0, nullptr);
  Array<uint8_t> oneLevel;
  ASSERT_TRUE(ImgAtex(dxt.get(), nullptr, PIXEL_DXT1, size, 1, &oneLevel));
  Array<uint8_t> out;
  ASSERT_EQ(GrImageLoadAtex(oneLevel.Count(), oneLevel.Data(), &out, nullptr), 1);
  PixelFormat format;
  ImgSize got;
  uint32_t levels = 0;
  ASSERT_TRUE(ImgAtexReadHeader(out.Data(), out.Count(), &format, &got, &levels));
  // One level went in and four came out, so the expansion added the 4 x 4, 2 x 2 and 1 x 1 levels.
  EXPECT_EQ(levels, 4u);
  Array<uint8_t> tga;
  ASSERT_TRUE(ImgTga(img.get(), nullptr, PIXEL_ARGB8888, size, 1, &tga));
  // A valid image in another format is still refused: only ATEX data is expanded here.
  EXPECT_EQ(GrImageLoadAtex(tga.Count(), tga.Data(), &out, nullptr), 0);
  // Three bytes cannot hold the four-letter mark, so the data is refused.
  EXPECT_EQ(GrImageLoadAtex(3, "ATE", &out, nullptr), 0);
}

}  // namespace

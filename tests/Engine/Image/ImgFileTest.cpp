// The reader order and the writer choice: which reader takes a file, which
// writer a name chooses, and every writer and reader reached through them.
#include "ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <random>

namespace {

// Drives the reader lookup with bytes and the writer lookup with names, then joins the two in
// round trips. Write builds a file through the writer an extension selects, and Find passes a file
// to the reader lookup, with local outputs for those a test leaves out. Several tests write into
// arrays that already hold bytes, because a successful writer must replace the contents while an
// unmatched name must leave them alone. The last test decodes with the functions of whichever
// reader the lookup returned, so a wrong match shows there as well.
const ImgFileReader* Find(const std::vector<uint8_t>& file, PixelFormat* format = nullptr, ImgSize* size = nullptr,
                          uint32_t* levels = nullptr) {
  PixelFormat f;
  ImgSize s;
  uint32_t l;
  const ImgFileReader* r = ImgFileFindReader(file.data(), uint32_t(file.size()), format ? format : &f,
                                             size ? size : &s, levels ? levels : &l);
  return r;
}

// Fills level k with the byte k + 1, so that levels differ, and hands them to the writer the
// extension selects. A refusal comes back as an empty vector, which ReaderOrder rules out before
// it looks for a reader.
std::vector<uint8_t> Write(const char* extension, PixelFormat format, ImgSize size, uint32_t levels,
                           const uint32_t* palette = nullptr) {
  OwnedImage image(format, size, nullptr, levels);
  for (uint32_t k = 0; k < levels; ++k) {
    memset(image.mem[k], int(k + 1), size_t(ImgCalcFormatLevelBytes(format, size, k)));
  }
  Array<uint8_t> out;
  if (!ImgFileWrite(extension, image.mem, palette, format, size, levels, &out)) return {};
  return ArrayBytes(out);
}

// A PCX file whose header also passes the TGA check as a colour-mapped file.
std::vector<uint8_t> PcxAlsoTga() {
  std::vector<uint8_t> b(128, 0);
  // Read as PCX, these are the signature, version 5, run-length coding and 8 bits a sample. Read
  // as TGA, they are an image ID of 10 bytes, a nonzero colour map type, image type 1
  // (colour-mapped) and the low byte of the first map index.
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  Put16(&b, 4, 0x100);   // xmin: TGA map length 1 (with ymin's low byte)
  Put16(&b, 6, 0x1800);  // ymin: TGA map entries of 24 bits
  // PCX corners are inclusive: 0x101 - 0x100 + 1 = 2 wide and 0x1801 - 0x1800 + 1 = 2 high.
  // Changing a minimum without its maximum changes the picture size and so the pixel data needed
  // below.
  Put16(&b, 8, 0x101);
  Put16(&b, 10, 0x1801);
  Put16(&b, 12, 2);  // TGA width and height
  Put16(&b, 14, 2);
  b[16] = 8;  // TGA depth
  // Three planes of 8 bits make the PCX reading RGB 888, the format the case expects.
  b[65] = 3;
  Put16(&b, 66, 2);
  Put16(&b, 68, 1);
  // 2 rows x 3 planes x 2 bytes a line = 12 bytes. The top two bits of 0x20 are clear, so PCX
  // decoding takes each byte as a literal and not as a run count.
  b.insert(b.end(), 12, 0x20);
  return b;
}

TEST(ImgFileRead, ReaderOrder) {
  uint32_t palette[256] = {};
  const std::vector<uint8_t> pcxAlsoTga = PcxAlsoTga();
  {
    PixelFormat f;
    ImgSize s;
    uint32_t l;
    // Shows that the TGA check accepts this file on its own. Otherwise finding the PCX reader
    // below would say nothing about the order.
    ASSERT_TRUE(ImgTgaReadHeader(pcxAlsoTga.data(), uint32_t(pcxAlsoTga.size()), &f, &s, &l));
    ASSERT_EQ(f, PIXEL_P8);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Can differ from the extension written: attx files are read by atex, and rle files by bmp.
    const char* reader;
    PixelFormat format;
    uint32_t levels;
  } cases[] = {
      {"texture container", Write("atex", PIXEL_DXT1, {8, 8}, 4), "atex", PIXEL_DXT1, 4},
      {"texture container, tiles", Write("attx", PIXEL_DXT5, {8, 8}, 1), "atex", PIXEL_DXT5, 1},
      {"DDS", Write("dds", PIXEL_ARGB8888, {4, 2}, 3), "dds", PIXEL_ARGB8888, 3},
      {"BMP", Write("bmp", PIXEL_RGB888, {3, 2}, 1), "bmp", PIXEL_RGB888, 1},
      {"run-length BMP", Write("rle", PIXEL_P8, {30, 2}, 1, palette), "bmp", PIXEL_P8, 1},
      {"DCX", Write("dcx", PIXEL_L8, {4, 2}, 3), "dcx", PIXEL_L8, 3},
      {"PCX", Write("pcx", PIXEL_RGB888, {4, 2}, 1), "pcx", PIXEL_RGB888, 1},
      {"PSD", Write("psd", PIXEL_ARGB8888, {4, 2}, 1), "psd", PIXEL_ARGB8888, 1},
      {"TGA", Write("tga", PIXEL_ARGB1555, {4, 2}, 1), "tga", PIXEL_ARGB1555, 1},
      {"a PCX file that passes the TGA check too", pcxAlsoTga, "pcx", PIXEL_RGB888, 1},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    PixelFormat format;
    ImgSize size;
    uint32_t levels;
    const ImgFileReader* reader = Find(c.file, &format, &size, &levels);
    ASSERT_NE(reader, nullptr) << c.name;
    EXPECT_STREQ(reader->name, c.reader) << c.name;
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(levels, c.levels) << c.name;
  }

  // Nothing to read: every check refuses, and the answers say so.
  for (const std::vector<uint8_t>& file : {std::vector<uint8_t>{}, std::vector<uint8_t>{'B', 'M'},
                                           std::vector<uint8_t>{10, 5}, std::vector<uint8_t>(17, 0)}) {
    // Nonzero starting values prove that the lookup itself resets the outputs when no reader
    // matches.
    PixelFormat format = PIXEL_RGB888;
    ImgSize size{5, 5};
    uint32_t levels = 5;
    // The 17-byte input is one byte short of a TGA header.
    EXPECT_EQ(Find(file, &format, &size, &levels), nullptr) << file.size();
    EXPECT_EQ(format, PIXEL_NONE);
    EXPECT_EQ(size.width + size.height + levels, 0u);
  }
}

// The text after the last dot of the last path part decides, with ASCII case ignored. "x.tga.bak"
// is therefore looked up as bak and finds no writer, although tga appears in it.
TEST(ImgFileWrite, WriterChoice) {
  struct Case {
    const char* name;
    const char* writer;  // null: none
  } cases[] = {
      {"shot.TGA", "tga"},
      {"tga", "tga"},
      {".tga", "tga"},
      {"shots/v1.2/Shot.TgA", "tga"},
      {"C:\\shots\\a.bmp", "bmp"},
      {"c:shot.Dds", "dds"},
      {"x.rle", "rle"},
      {"x.tga.bak", nullptr},
      {"gif", nullptr},
      {"shot.gif", nullptr},
      {"shots.tga/shot", nullptr},
      {"shots.v2\\tga", nullptr},
      {"x.", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const ImgFileWriter* w = ImgFileFindWriter(c.name);
    if (!c.writer) {
      EXPECT_EQ(w, nullptr) << c.name;
    } else {
      ASSERT_NE(w, nullptr) << c.name;
      EXPECT_STREQ(w->extension, c.writer) << c.name;
    }
  }
  // The extension as the saver sees it.
  EXPECT_STREQ(ImgFileExtension("shots/v1.2/Shot.TgA"), "TgA");
  // Without a dot in the last path part the whole name comes back. That is why a bare "tga" finds
  // its writer but "shots.v2\\tga" does not.
  EXPECT_STREQ(ImgFileExtension("shots.tga/shot"), "shots.tga/shot");
  EXPECT_EQ(ImgFileExtension(u"c:\\a.b\\c.dds"), std::u16string_view(u"dds"));

  // Wide names; case folds for A to Z only.
  EXPECT_STREQ(ImgFileFindWriter(u"Shot.PCX")->extension, "pcx");
  EXPECT_EQ(ImgFileFindWriter(u"shot.p\u017Fd"), nullptr);  // a long s folds to "s" elsewhere

  // Each extension reaches its writer.
  struct Entry {
    const char* extension;
    ImgWriteFunc write;
  } entries[] = {
      {"atex", ImgAtex}, {"attx", ImgAttx}, {"bmp", ImgBmp}, {"dcx", ImgDcx}, {"dds", ImgDds}, {"jpg", ImgJpeg},
      {"pcx", ImgPcx},   {"psd", ImgPsd},   {"raw", ImgRaw}, {"rle", ImgBmpRle}, {"tga", ImgTga},
  };
  for (const Entry& e : entries) {
    const ImgFileWriter* w = ImgFileFindWriter(e.extension);
    ASSERT_NE(w, nullptr) << e.extension;
    // Compares the functions themselves, since a table row with the right extension could still
    // point to another format's writer.
    EXPECT_EQ(w->write, e.write) << e.extension;
  }
}

TEST(ImgFileWrite, UnknownExtensionLeavesTheArray) {
  OwnedImage image(PIXEL_RGB565, {2, 2}, nullptr);
  Array<uint8_t> out;
  const uint8_t held[] = {1, 2, 3};
  out.Append(held, 3);
  EXPECT_EQ(ImgFileWrite("shot.gif", image.mem, nullptr, PIXEL_RGB565, {2, 2}, 1, &out), 0u);
  EXPECT_EQ(ImgFileWrite(u"shots.tga/shot", image.mem, nullptr, PIXEL_RGB565, {2, 2}, 1, &out), 0u);
  ASSERT_EQ(out.Count(), 3u);
  EXPECT_EQ(memcmp(out.Data(), held, 3), 0);
}

TEST(ImgFileWrite, Raw) {
  const std::vector<uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  OwnedImage image(PIXEL_RGB565, {3, 2}, pixels.data());
  Array<uint8_t> out;
  // Longer than the 12 bytes the writer makes (3 x 2 pixels of 2 bytes), so appending, or keeping
  // the old count, would fail the comparison.
  out.GrowToCount(100);
  ASSERT_EQ(ImgFileWrite("frame.RAW", image.mem, nullptr, PIXEL_RGB565, {3, 2}, 1, &out), 1u);
  EXPECT_EQ(ArrayBytes(out), pixels);
  // Block formats by the same formula: 4 bits a pixel.
  OwnedImage dxt(PIXEL_DXT1, {4, 4}, nullptr);
  ASSERT_EQ(ImgRaw(dxt.mem, nullptr, PIXEL_DXT1, {4, 4}, 1, &out), 1u);
  EXPECT_EQ(out.Count(), 8u);
  uint32_t palette[256] = {};
  OwnedImage p8(PIXEL_P8, {2, 2}, nullptr);
  // Raw output has no place for a palette, so P8 is refused even when one is passed.
  EXPECT_EQ(ImgRaw(p8.mem, palette, PIXEL_P8, {2, 2}, 1, &out), 0u);
  // More than one level is refused too; the image here owns only level 0.
  EXPECT_EQ(ImgRaw(image.mem, nullptr, PIXEL_RGB565, {3, 2}, 2, &out), 0u);
}

// Every writer replaces what the array held: the same bytes as into an empty array.
TEST(ImgFileWrite, EveryWriterStartsAtTheArraysStart) {
  struct Case {
    const char* extension;
    PixelFormat format;
    uint32_t levels;
  } cases[] = {
      {"atex", PIXEL_DXT1, 4}, {"attx", PIXEL_DXT5, 1}, {"bmp", PIXEL_RGB888, 1}, {"dcx", PIXEL_L8, 4},
      {"dds", PIXEL_ARGB8888, 2}, {"jpg", PIXEL_XRGB8888, 1}, {"pcx", PIXEL_P8, 1}, {"psd", PIXEL_L8, 1},
      {"raw", PIXEL_RGB565, 1}, {"rle", PIXEL_P8, 1}, {"tga", PIXEL_RGB555, 1},
  };
  uint32_t palette[256] = {};
  for (const Case& c : cases) {
    OwnedImage image(c.format, {8, 8}, nullptr, c.levels);
    for (uint32_t k = 0; k < c.levels; ++k) {
      const size_t bytes = size_t(ImgCalcFormatLevelBytes(c.format, {8, 8}, k));
      memcpy(image.mem[k], Noise(bytes, k).data(), bytes);
    }
    // Used without a null check because WriterChoice covers these same extensions.
    const ImgWriteFunc write = ImgFileFindWriter(c.extension)->write;
    Array<uint8_t> fresh;
    if (!write(image.mem, palette, c.format, {8, 8}, c.levels, &fresh)) {
      EXPECT_STREQ(c.extension, "jpg");  // only the encoder of the host may be missing
      continue;
    }
    // WriteOver starts from kWriteOverHeld bytes. Only a shorter file can reveal old bytes left
    // behind its end.
    ASSERT_LT(fresh.Count(), kWriteOverHeld) << c.extension;
    EXPECT_EQ(WriteOver(write, image, palette), ArrayBytes(fresh)) << c.extension;
  }
}

// Every format the TGA, PSD, PCX and DCX writers take, through the writer
// table into an array that already holds data, and back through the reader order.
TEST(ImgFileWrite, RoundTripsThroughTheTables) {
  struct Case {
    const char* extension;
    PixelFormat format;
    uint32_t levels;
  } cases[] = {
      {"tga", PIXEL_ARGB8888, 1}, {"tga", PIXEL_ARGB1555, 1}, {"tga", PIXEL_RGB888, 1}, {"tga", PIXEL_RGB555, 1},
      {"tga", PIXEL_L8, 1},       {"tga", PIXEL_A8, 1},       {"tga", PIXEL_P8, 1},     {"psd", PIXEL_ARGB8888, 1},
      {"psd", PIXEL_RGB888, 1},   {"psd", PIXEL_L8, 1},       {"psd", PIXEL_P8, 1},     {"pcx", PIXEL_RGB888, 1},
      {"pcx", PIXEL_L8, 1},       {"pcx", PIXEL_P8, 1},       {"dcx", PIXEL_RGB888, 4}, {"dcx", PIXEL_L8, 1},
      {"dcx", PIXEL_P8, 4},
  };
  uint32_t palette[256];
  // The product wraps at 32 bits and the shift keeps its upper 24 bits as colour, so entry 1 is
  // 0xFF9E3779.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i * 0x9E3779B9u >> 8);
  palette[3] &= 0x7FFFFFFF;  // alpha below 255: TGA stores 32-bit entries
  std::mt19937 random(62);
  // Odd sides exercise row padding, and four levels run the full chain: 13 x 9, 6 x 4, 3 x 2, 1 x
  // 1.
  const ImgSize size{13, 9};
  for (const Case& c : cases) {
    OwnedImage image(c.format, size, nullptr, c.levels);
    for (uint32_t k = 0; k < c.levels; ++k) {
      auto* p = static_cast<uint8_t*>(image.mem[k]);
      // Runs and noise, so both codings of the run-length writers show.
      for (size_t i = 0; i < ImgCalcFormatLevelBytes(c.format, size, k); ++i) p[i] = uint8_t(i % 40 < 20 ? 7 : random());
    }
    Array<uint8_t> out;
    // Far more than any of these files needs, so stale 0xEE bytes after the end would make the
    // array differ from the fresh one.
    out.GrowToCount(70000);
    memset(out.Data(), 0xEE, 70000);
    ASSERT_EQ(ImgFileWrite(c.extension, image.mem, palette, c.format, size, c.levels, &out), 1u) << c.extension;
    Array<uint8_t> fresh;
    ImgFileWrite(c.extension, image.mem, palette, c.format, size, c.levels, &fresh);
    EXPECT_EQ(ArrayBytes(out), ArrayBytes(fresh)) << c.extension << " " << c.format;

    const std::vector<uint8_t> file = ArrayBytes(out);
    PixelFormat format;
    ImgSize readSize;
    uint32_t levels;
    const ImgFileReader* reader = Find(file, &format, &readSize, &levels);
    ASSERT_NE(reader, nullptr) << c.extension << " " << c.format;
    EXPECT_STREQ(reader->name, c.extension);
    // Uses the check and decoder of the reader just found, not ones picked by extension.
    const LoadedLevels back = LoadFile(reader->readHeader, reader->decode, file);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, c.format);
    // Must stop the test on a mismatch, because the loop below indexes the loaded levels by
    // c.levels.
    ASSERT_EQ(back.levels, c.levels);
    for (uint32_t k = 0; k < c.levels; ++k) {
      const auto* p = static_cast<const uint8_t*>(image.mem[k]);
      EXPECT_TRUE(back.levelPixels[k] == std::vector<uint8_t>(p, p + back.levelPixels[k].size()))
          << c.extension << " " << c.format << " level " << k;
    }
    if (c.format == PIXEL_P8) {
      // PSD and PCX store opaque colours only.
      std::vector<uint32_t> want(palette, palette + 256);
      // Only entry 3 is affected, from 0x7FDAA66D back to 0xFFDAA66D; the others are opaque
      // already.
      if (strcmp(c.extension, "tga") != 0) want[3] |= 0xFF000000u;
      EXPECT_EQ(back.palette, want) << c.extension;
    }
  }
}

}  // namespace

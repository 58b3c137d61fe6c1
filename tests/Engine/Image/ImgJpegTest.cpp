// The JPEG writer: what it refuses, each failing step of the encoder, the
// permanent failure of a failed open, and real files read by the libjpeg
// tools and ImageMagick against cjpeg's own encode of the same pixels.
#include "ImgFileTestSupport.h"
#include "Host/Jpeg/HostJpegApi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ImgJpegTest : public ::testing::Test {
 protected:
  // The injected fault, the writer's memory of a failed open and the counters outlast a single
  // test. They are cleared on both sides, since a remembered failure would make later saves return
  // 0.
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }
  static void Restore() {
    HostJpegTestSetFault(HOST_JPEG_FAULT_NONE);
    ImgJpegTestReset();
    HostJpegTestResetCounts();
  }
};

// An XRGB 8888 picture from RGB samples; the unused byte holds junk.
std::vector<uint32_t> Xrgb(const PnmPicture& p) {
  // Needs three samples per pixel, which the caller asserts before passing a picture in. Samples
  // 10, 20, 30 become 0x5A0A141E.
  std::vector<uint32_t> out(size_t(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* s = &p.samples[3 * i];
    out[i] = 0x5A000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
  }
  return out;
}

uint32_t Save(const std::vector<uint32_t>& pixels, PixelFormat format, ImgSize size, uint32_t levels,
              Array<uint8_t>* out) {
  // Both entries point to the same pixels, so that a request for two levels has a valid address
  // for each and is refused for its count alone.
  const void* mem[2] = {pixels.data(), pixels.data()};
  return ImgJpeg(mem, nullptr, format, size, levels, out);
}

// Peak signal-to-noise ratio of two RGB pictures of the same size.
double Psnr(const PnmPicture& a, const PnmPicture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const double d = double(a.samples[i]) - double(b.samples[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.samples.size());
  // Identical pictures would divide by zero, so they get a fixed high value. A mean squared error
  // of 65.025 gives 10 * log10(1000) = 30 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Each refused call differs from the accepted one at the end in a single argument: format, level
// count, width or height. The attempt counter shows that the refusal comes before the encoder is
// opened, and the last call shows that the counter does move.
TEST_F(ImgJpegTest, RefusesWithoutOpening) {
  const std::vector<uint32_t> pixels(16, 0);
  Array<uint8_t> out;
  EXPECT_EQ(Save(pixels, PIXEL_ARGB8888, {4, 4}, 1, &out), 0u);
  EXPECT_EQ(Save(pixels, PIXEL_RGB888, {4, 4}, 1, &out), 0u);
  EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {4, 4}, 2, &out), 0u);
  EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {0, 4}, 1, &out), 0u);
  EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {4, 0}, 1, &out), 0u);
  EXPECT_EQ(HostJpegTestOpenAttempts(), 0u);
  EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {4, 4}, 1, &out), 1u);
  EXPECT_EQ(HostJpegTestOpenAttempts(), 1u);
}

TEST_F(ImgJpegTest, EachFailingStepReturnsZero) {
  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
  struct Case {
    HostJpegFault fault;
    bool permanent;  // a failed open is never retried
  } cases[] = {
      {HOST_JPEG_FAULT_OPEN, true},
      {HOST_JPEG_FAULT_NO_ENCODER, true},
      {HOST_JPEG_FAULT_IMAGE, false},
      {HOST_JPEG_FAULT_ENCODE, false},
  };
  for (const Case& c : cases) {
    // Clears the permanent failure left by the case before, which would otherwise hide the next
    // fault.
    Restore();
    HostJpegTestSetFault(c.fault);
    Array<uint8_t> out;
    // Old content makes the count check below meaningful: a failed save has to empty the array,
    // not just leave it alone.
    for (int i = 0; i < 100; ++i) out.Add(uint8_t(i));
    EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {64, 64}, 1, &out), 0u) << c.fault;
    EXPECT_EQ(out.Count(), 0u) << c.fault;  // never a partial file
    HostJpegTestSetFault(HOST_JPEG_FAULT_NONE);
    EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {64, 64}, 1, &out), c.permanent ? 0u : 1u) << c.fault;
    EXPECT_EQ(Save(pixels, PIXEL_XRGB8888, {64, 64}, 1, &out), c.permanent ? 0u : 1u) << c.fault;
    // One attempt is right for both kinds. After a failed open the later saves give up without
    // trying again; after a failed image or encode step they reuse the encoder that is already
    // open.
    EXPECT_EQ(HostJpegTestOpenAttempts(), 1u) << c.fault;
  }
}

TEST_F(ImgJpegTest, ArrayHoldsExactlyTheFile) {
  std::vector<uint32_t> pixels(200 * 120);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 40503u ^ (i >> 3) * 2654435761u);
  Array<uint8_t> fresh, used;
  // The second array starts with 70000 foreign bytes. Equal results show that none of them survive
  // before or after the file.
  for (int i = 0; i < 70000; ++i) used.Add(0xEE);
  ASSERT_EQ(Save(pixels, PIXEL_XRGB8888, {200, 120}, 1, &fresh), 1u);
  ASSERT_EQ(Save(pixels, PIXEL_XRGB8888, {200, 120}, 1, &used), 1u);
  // Keeps the index Count() - 2 below within the array.
  ASSERT_GE(fresh.Count(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(fresh.begin(), fresh.end()), std::vector<uint8_t>(used.begin(), used.end()));
  // A JPEG stream starts with the SOI marker FF D8 and ends with the EOI marker FF D9, so trailing
  // bytes or a cut-off end would show here.
  EXPECT_EQ(fresh[0], 0xFF);
  EXPECT_EQ(fresh[1], 0xD8);
  EXPECT_EQ(fresh[fresh.Count() - 2], 0xFF);
  EXPECT_EQ(fresh[fresh.Count() - 1], 0xD9);
}

TEST_F(ImgJpegTest, FilesMatchTheReferenceEncoder) {
  if (!ToolsPresent({"convert", "identify", "cjpeg", "djpeg"})) GTEST_SKIP() << "ImageMagick or libjpeg tools missing";
  // These names are pictures built into ImageMagick, so the test needs no image files of its own.
  for (const char* name : {"logo:", "rose:", "wizard:"}) {
    std::vector<uint8_t> ppm;
    PnmPicture source;
    ASSERT_TRUE(RunTool(std::string("convert ") + name + " -depth 8 ppm:-", {}, &ppm)) << name;
    ASSERT_TRUE(ParsePnm(ppm, &source)) << name;
    ASSERT_EQ(source.channels, 3u);
    const ImgSize size{source.width, source.height};

    Array<uint8_t> out;
    ASSERT_EQ(Save(Xrgb(source), PIXEL_XRGB8888, size, 1, &out), 1u) << name;
    const std::vector<uint8_t> ours(out.begin(), out.end());

    std::vector<uint8_t> quality;
    // %Q is ImageMagick's estimate of the quality, taken from the quantization tables in the file.
    ASSERT_TRUE(RunTool("identify -format %Q jpg:-", ours, &quality)) << name;
    EXPECT_EQ(std::string(quality.begin(), quality.end()), "95") << name;

    std::vector<uint8_t> reference, decoded;
    PnmPicture oursDecoded, referenceDecoded;
    ASSERT_TRUE(RunTool("djpeg -pnm", ours, &decoded)) << name;
    ASSERT_TRUE(ParsePnm(decoded, &oursDecoded)) << name;
    ASSERT_TRUE(RunTool("cjpeg -quality 95 | djpeg -pnm", ppm, &decoded)) << name;
    ASSERT_TRUE(ParsePnm(decoded, &referenceDecoded)) << name;
    // Psnr walks both sample arrays by one index, so the sizes have to agree before it is called.
    ASSERT_EQ(oursDecoded.width, source.width) << name;
    ASSERT_EQ(oursDecoded.height, source.height) << name;
    ASSERT_EQ(oursDecoded.channels, 3u) << name;
    // Swapped red and blue, or a lower quality, costs far more than 0.1 dB.
    EXPECT_NEAR(Psnr(oursDecoded, source), Psnr(referenceDecoded, source), 0.1) << name;
  }
}

}  // namespace

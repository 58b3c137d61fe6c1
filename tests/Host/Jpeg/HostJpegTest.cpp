// The JPEG encoder: rows read at their stride without touching the unused
// bytes, output larger than one buffer delivered in order, a sink that
// refuses, and arguments it cannot encode.
#include "Host/Jpeg/HostJpegApi.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Collected {
  std::vector<uint8_t> bytes;
  size_t refuseAfter = SIZE_MAX;  // refuse the call that would pass this many bytes
  uint32_t calls = 0;
};

bool Collect(void* user, const uint8_t* bytes, size_t count) {
  auto* c = static_cast<Collected*>(user);
  ++c->calls;
  if (c->bytes.size() + count > c->refuseAfter) return false;
  c->bytes.insert(c->bytes.end(), bytes, bytes + count);
  return true;
}

class HostJpegTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(HostJpegOpen()); }
  void TearDown() override { HostJpegClose(); }

  // Noise codes large: several of the encoder's buffers.
  static std::vector<uint32_t> Noise(uint32_t height, uint32_t stride) {
    std::mt19937 random(7);
    std::vector<uint32_t> p(size_t(stride) * height);
    for (uint32_t& v : p) v = random();
    return p;
  }
  static Collected Encode(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t stride,
                          size_t refuseAfter = SIZE_MAX, bool* ok = nullptr) {
    Collected c;
    c.refuseAfter = refuseAfter;
    const bool done = HostJpegEncode(pixels.data(), width, height, stride * 4, 95, HostJpegSink{&c, Collect});
    if (ok) *ok = done;
    return c;
  }
};

TEST_F(HostJpegTest, StrideAndUnusedBytes) {
  const uint32_t width = 300, height = 200, stride = 320;
  std::vector<uint32_t> padded = Noise(height, stride);
  std::vector<uint32_t> packed(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) packed[y * width + x] = padded[y * stride + x] & 0xFFFFFF;
  }
  bool ok = false;
  const Collected a = Encode(padded, width, height, stride, SIZE_MAX, &ok);
  ASSERT_TRUE(ok);
  const Collected b = Encode(packed, width, height, width, SIZE_MAX, &ok);
  ASSERT_TRUE(ok);
  EXPECT_GT(a.calls, 1u);
  EXPECT_EQ(a.bytes, b.bytes);
  ASSERT_GE(a.bytes.size(), 4u);
  EXPECT_EQ(a.bytes[0], 0xFF);
  EXPECT_EQ(a.bytes[1], 0xD8);
  EXPECT_EQ(a.bytes[a.bytes.size() - 1], 0xD9);
}

TEST_F(HostJpegTest, RefusingSinkFailsTheEncodeOnly) {
  const std::vector<uint32_t> pixels = Noise(256, 256);
  bool ok = true;
  const Collected whole = Encode(pixels, 256, 256, 256, SIZE_MAX, &ok);
  ASSERT_TRUE(ok);
  Encode(pixels, 256, 256, 256, 1, &ok);
  EXPECT_FALSE(ok);
  // The encoder is ready again for the next picture.
  const Collected again = Encode(pixels, 256, 256, 256, SIZE_MAX, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(again.bytes, whole.bytes);
}

TEST_F(HostJpegTest, RefusesWhatItCannotEncode) {
  const std::vector<uint32_t> pixels(64, 0);
  Collected c;
  const HostJpegSink sink{&c, Collect};
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 0, 8, 32, 95, sink));
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 8, 0, 32, 95, sink));
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 8, 8, 28, 95, sink));  // stride below the width
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 8, 8, 32, 0, sink));
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 8, 8, 32, 101, sink));
  const std::vector<uint32_t> wide(70000, 0);
  EXPECT_FALSE(HostJpegEncode(wide.data(), 70000, 1, 280000, 95, sink));  // beyond JPEG's sides
  EXPECT_TRUE(c.bytes.empty());
  HostJpegClose();
  EXPECT_FALSE(HostJpegEncode(pixels.data(), 8, 8, 32, 95, sink));
}

}  // namespace

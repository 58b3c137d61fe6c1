// Unpackers of ARGB 8888 and DXT5 and their registry.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cstring>

namespace {

uint32_t KeyHash(PixelFormat format, uint32_t key) { return uint32_t(format) * 0x9E3779B1u ^ key; }

// A local static is built on first use, so it exists whichever static unpacker registers first. It
// is also destroyed after them, so their destructors can still remove themselves.
Hash<ImgUnpacker>& ImgUnpackRegistry() {
  static Hash<ImgUnpacker> registry(HASH_LINK_OFFSET(ImgUnpacker, link));
  return registry;
}

template <uint32_t Key>
void UnpackArgb8888(void* pixels, ImgSize size) {
  uint32_t* p = static_cast<uint32_t*>(pixels);
  const size_t n = size_t(size.width) * size.height;
  // Only the top byte changes; the colour bits are kept.
  for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0xFFFFFF) | ImgUnpackAlpha(p[i] >> 24, Key) << 24;
}

template <uint32_t Key>
void UnpackDxt5(void* pixels, ImgSize size) {
  uint32_t* block = static_cast<uint32_t*>(pixels);
  // Partial blocks count as whole ones: 5 x 3 pixels make 2 x 1 blocks.
  const size_t n = size_t((size.width + 3) / 4) * ((size.height + 3) / 4);
  for (size_t b = 0; b < n; ++b, block += 4) {
    uint32_t table[8];
    ImgDxtAlphaTable(block[0] & 0xFF, block[0] >> 8 & 0xFF, table);
    // Joins the 48 index bits, 16 from the first word and 32 from the second. Texel i has the
    // three bits from 3 * i up, so texel 15 uses bits 45 to 47.
    const uint64_t bits = (uint64_t(block[0]) >> 16) | uint64_t(block[1]) << 16;
    uint32_t texels[16];
    uint32_t any = 0;
    for (int i = 0; i < 16; ++i) {
      const uint32_t a = table[bits >> (3 * i) & 7];
      any |= a;
      texels[i] = ImgUnpackAlpha(a, Key) << 24;
    }
    // An all-zero block maps to itself under both keys; every other block,
    // whatever its end points, is re-encoded from its mapped values.
    if (!any) continue;
    ImgDxtAlphaBlock(block, texels);
  }
}

const ImgUnpacker s_argbKey1(PIXEL_ARGB8888, 1, UnpackArgb8888<1>);
const ImgUnpacker s_argbKey0(PIXEL_ARGB8888, 0, UnpackArgb8888<0>);
const ImgUnpacker s_dxt5Key1(PIXEL_DXT5, 1, UnpackDxt5<1>);
const ImgUnpacker s_dxt5Key0(PIXEL_DXT5, 0, UnpackDxt5<0>);

}  // namespace

ImgUnpacker::ImgUnpacker(PixelFormat format_, uint32_t key_, ImgUnpackFunc unpack_)
    : format(format_), key(key_), unpack(unpack_), link{} {
  ImgUnpackRegistry().Add(this, KeyHash(format, key));
}

ImgUnpacker::~ImgUnpacker() { ImgUnpackRegistry().Remove(this); }

const ImgUnpacker* ImgUnpackFind(PixelFormat format, uint32_t key) {
  // Different pairs can share a hash, so both fields are compared as well.
  return ImgUnpackRegistry().Find(KeyHash(format, key),
                         [&](const ImgUnpacker& u) { return u.format == format && u.key == key; });
}

uint32_t ImgUnpackRegisteredCount() { return ImgUnpackRegistry().Count(); }

void ImgUnpack(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount, uint32_t key) {
  const ImgUnpacker* unpacker = ImgUnpackFind(format, key);
  EDASSERTMSG(unpacker, "ImgUnpack: no unpacker for this format and key");
  for (uint32_t level = 0; level < levelCount; ++level) {
    unpacker->unpack(levels[level], size);
    // Each level halves, rounding down but never below 1: 5 x 2, then 2 x 1, then 1 x 1.
    size.width = size.width > 1 ? size.width / 2 : 1;
    size.height = size.height > 1 ? size.height / 2 : 1;
  }
}

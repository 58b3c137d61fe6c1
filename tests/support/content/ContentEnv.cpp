// The environment and cube map blocks of the map forge.
#include "support/content/ContentEnv.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {
// Serialises environment and cube map descriptions into byte blocks, and builds small uncompressed
// DDS images in memory. Out is the shared appender: a block or image is written front to back into
// its vector, which is then returned, so statement order is the file layout. The two block writers
// emit an id byte before each sub-chunk. The image builders share DdsHeader, which stops before
// the caps words, so each caller must append those five words before its pixels.
struct Out {
  ContentBytes b;
  void U8(uint32_t v) { b.push_back(uint8_t(v)); }
  // Low byte first, so 0x1234 goes out as 34 12; U32 builds on this and is little-endian too.
  void U16(uint32_t v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(v), U16(v >> 16); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  template <size_t N>
  void Bytes(const std::array<uint8_t, N>& a) {
    for (uint8_t x : a) U8(x);
  }
  void Sel(const ContentEnvSelection& s) {
    for (uint16_t x : s) U16(x);
  }
};
}  // namespace

// Readers find a sub-chunk by walking the ones before it, as no lengths are stored; a field added
// or dropped here shifts everything after it. Counts are 16-bit, so a table can hold at most 65535
// entries.
ContentBytes ContentEnvBlock(const ContentEnv& env) {
  Out o;
  o.U32(env.magic);
  o.U32(env.version);
  o.U8(0), o.U16(uint32_t(env.clouds.size()));
  for (const auto& e : env.clouds)
    o.U8(e.opacity), o.U8(e.fade), o.U32(e.altitude), o.U8(e.scale), o.U8(e.scroll), o.U16(e.texture);
  o.U8(1), o.U16(uint32_t(env.tints.size()));
  for (const auto& e : env.tints) o.U8(e.base), o.U8(e.saturation), o.U8(e.amount), o.Bytes(e.color);
  o.U8(2), o.U16(uint32_t(env.fogs.size()));
  for (const auto& e : env.fogs)
    o.Bytes(e.color), o.U32(e.start), o.U32(e.end), o.U32(uint32_t(e.range2Start)), o.U32(uint32_t(e.range2End));
  o.U8(3), o.U16(uint32_t(env.lights.size()));
  for (const auto& e : env.lights) o.Bytes(e.ambient), o.U8(e.ambientIntensity), o.Bytes(e.sun), o.U8(e.sunIntensity);
  o.U8(4), o.U16(uint32_t(env.extraNames.size()));
  for (uint16_t e : env.extraNames) o.U16(e);
  o.U8(5), o.U16(uint32_t(env.skies.size()));
  for (const auto& e : env.skies) {
    o.U8(e.a);
    for (uint16_t t : e.textures) o.U16(t);
    o.U16(e.sunTexture), o.U8(e.hazeWidth), o.U16(e.scroll1), o.U16(e.scroll2), o.U8(e.sunSize);
    // The default version 0x10 has a zero high half and gives 15-byte entries; 0x10010 would add
    // this byte and make them 16.
    if (env.version >> 16) o.U8(e.hazeOffset);
  }
  o.U8(6), o.U16(uint32_t(env.waters.size()));
  for (const auto& e : env.waters) {
    o.U8(e.kind), o.U32(e.flags);
    for (float p : e.params) o.F32(p);
    o.Bytes(e.colorA), o.Bytes(e.colorB), o.U16(e.textureA), o.U16(e.textureB);
  }
  o.U8(7), o.U16(uint32_t(env.winds.size()));
  for (const auto& e : env.winds) o.U8(e.azimuth), o.U8(e.elevation), o.U8(e.gust), o.U8(e.speed);
  // The defaults are a single record, so no count follows the id.
  o.U8(8), o.Sel(env.defaults), o.U8(env.sunAngle);
  o.U8(9), o.U16(uint32_t(env.regions.size()));
  for (const auto& r : env.regions)
    o.Sel(r.selection), o.U32(uint32_t(r.x)), o.U32(uint32_t(r.y)), o.U32(r.inner), o.U32(r.outer);
  o.U8(11), o.U16(uint32_t(env.tags.size()));
  for (const auto& t : env.tags) o.U16(t.number), o.U16(t.region), o.U8(t.flags);
  if (env.outlineChunk || !env.outlines.empty()) {
    o.U8(12), o.U16(uint32_t(env.outlines.size()));
    for (const auto& l : env.outlines) {
      // The point count is a single byte, so an outline may have at most 255 points.
      o.U8(uint32_t(l.points.size())), o.U16(l.region);
      for (const auto& p : l.points) o.F32(p[0]), o.F32(p[1]);
    }
  }
  if (env.end) o.U8(255);
  return o.b;
}

ContentBytes ContentCubeBlock(const ContentCube& cube) {
  Out o;
  o.U8('C'), o.U8('U'), o.U8('B'), o.U8('E');
  o.U32(cube.version);
  o.U8(0), o.U16(uint32_t(cube.samples.size()));
  for (const auto& s : cube.samples) {
    o.U32(uint32_t(s.dds.size())), o.F32(s.x), o.F32(s.y), o.F32(s.z), o.U32(s.flags);
    o.b.insert(o.b.end(), s.dds.begin(), s.dds.end());
  }
  if (cube.end) o.U8(255);
  return o.b;
}

namespace {

// A DDS file of `edge` x `edge` 32-bit ARGB pixels of one level, up to its
// caps words.
void DdsHeader(Out& o, uint32_t edge) {
  // Signature and header take 128 bytes: 108 are written here and the caller's five words supply
  // the last 20.
  o.U8('D'), o.U8('D'), o.U8('S'), o.U8(' ');
  o.U32(124);
  o.U32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  o.U32(edge), o.U32(edge), o.U32(edge * 4), o.U32(0), o.U32(1);
  for (int i = 0; i < 11; ++i) o.U32(0);
  o.U32(32), o.U32(0x41), o.U32(0), o.U32(32);  // RGB with alpha, 32 bits
  o.U32(0x00FF0000), o.U32(0x0000FF00), o.U32(0x000000FF), o.U32(0xFF000000);
}

}  // namespace

ContentBytes ContentCubeDds(uint32_t edge, const std::array<uint32_t, 6>& faces) {
  Out o;
  DdsHeader(o, edge);
  // 0xFE00 is the cube map bit 0x200 plus the six face bits 0x400 to 0x8000.
  o.U32(0x1008), o.U32(0xFE00), o.U32(0), o.U32(0), o.U32(0);  // complex texture, all six faces
  for (uint32_t colour : faces)
    for (uint32_t i = 0; i < edge * edge; ++i) o.U32(colour);
  return o.b;
}

ContentBytes ContentSolidDds(uint32_t edge, uint32_t argb) {
  Out o;
  DdsHeader(o, edge);
  o.U32(0x1000), o.U32(0), o.U32(0), o.U32(0), o.U32(0);  // a plain texture
  for (uint32_t i = 0; i < edge * edge; ++i) o.U32(argb);
  return o.b;
}

namespace {

// A plain one-level DDS of `edge` pixels, each texel texel(d, dx, dy) with
// (dx, dy) its offset from the middle and d that distance over the radius.
template <typename Texel>
ContentBytes RadialDds(uint32_t edge, Texel texel) {
  Out o;
  DdsHeader(o, edge);
  o.U32(0x1000), o.U32(0), o.U32(0), o.U32(0), o.U32(0);
  // With edge 32 the middle is 15.5 and the radius 15, so even the nearest border texels lie at d
  // of about 1.03, outside the disc. The edge must exceed 2 to keep the radius positive.
  const float middle = (float(edge) - 1) / 2, radius = float(edge) / 2 - 1;
  for (uint32_t y = 0; y < edge; ++y)
    for (uint32_t x = 0; x < edge; ++x) {
      const float dx = float(x) - middle, dy = float(y) - middle;
      o.U32(texel(std::sqrt(dx * dx + dy * dy) / radius, dx, dy));
    }
  return o.b;
}

}  // namespace

ContentBytes ContentSelectRingDds(uint32_t kind, uint32_t edge) {
  return RadialDds(edge, [&](float d, float dx, float dy) {
    // The band from 0.75 to 0.95 of the radius, strongest at 0.85.
    float v = std::max(0.0f, 1 - std::fabs(d - 0.85f) / 0.1f);
    // Clears a strip along both axes, which cuts the band at four places; at edge 64 offsets up to
    // 3.5 are cleared, making gaps 8 texels wide.
    if (kind == 0 && std::min(std::fabs(dx), std::fabs(dy)) < float(edge) / 16) v = 0;
    const uint32_t c = uint32_t(255 * v + 0.5f);
    return c << 24 | c << 16 | c << 8 | c;
  });
}

ContentBytes ContentShadowBlobDds(uint32_t edge) {
  return RadialDds(edge, [](float d, float, float) {
    // Halfway out, d = 0.5 gives 255 * 0.75, cut to 191. The test on d keeps a negative value from
    // being converted to unsigned.
    const uint32_t v = d < 1 ? uint32_t(255 * (1 - d * d)) : 0;
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
}

// The occluder and shore blocks of the map forge.
#include "support/content/ContentShore.h"

#include <bit>

namespace {
// Writes the occluder and shore blocks straight into a little-endian byte buffer, with their
// sub-chunk ids placed by hand. Counts pass through Counted, so a test can declare more or fewer
// entries than follow; the loops still write the real ones.
struct Out {
  ContentBytes b;
  void U8(uint32_t v) { b.push_back(uint8_t(v)); }
  void U16(uint32_t v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(v), U16(v >> 16); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
};

// Zero is a given count too: only a negative value falls back to the actual size.
uint32_t Counted(int32_t given, size_t actual) { return given < 0 ? uint32_t(actual) : uint32_t(given); }
}  // namespace

ContentBytes ContentOccludersBlock(const ContentOccluders& block) {
  Out o;
  o.U32(block.magic), o.U32(block.version);
  o.U8(0), o.U16(Counted(block.count, block.occluders.size()));
  for (const ContentOccluder& occluder : block.occluders) {
    // This count is one byte, so a declared 300 is stored as 44.
    o.U8(Counted(occluder.declared, occluder.points.size())), o.U32(occluder.id);
    for (const auto& p : occluder.points) o.F32(p[0]), o.F32(p[1]), o.F32(p[2]);
  }
  if (block.end) o.U8(255);
  return o.b;
}

ContentOccluder ContentOccluderQuad(uint32_t id, float x, float y, float half) {
  // The corners run around the square, not in rows. The declared count is left at -1, so it
  // follows the points.
  return {id, {{x - half, y - half, 0}, {x + half, y - half, 0}, {x + half, y + half, 0}, {x - half, y + half, 0}}};
}

ContentBytes ContentShoresBlock(const ContentShores& block) {
  Out o;
  o.U32(block.magic), o.U32(block.version);
  o.U32(Counted(block.count, block.chains.size()));
  for (const ContentShoreChain& chain : block.chains) {
    o.U32(chain.flags), o.F32(chain.height), o.F32(chain.alpha), o.F32(chain.frequency);
    o.U32(Counted(chain.declared, chain.points.size()));
    for (const auto& p : chain.points) o.F32(p[0]), o.F32(p[1]);
    o.U32(chain.texture);
  }
  if (block.end) o.U8(255), o.U32(0);
  return o.b;
}

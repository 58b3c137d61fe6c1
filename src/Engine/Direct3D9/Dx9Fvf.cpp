// Device vertex codes: the translation from the renderer's vertex formats, the
// declarations for codes plain FVF cannot express, and their per-device cache.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrGeoInternal.h"

#include <bit>
#include <cstddef>

// Vertex layouts reach the device in two steps: a renderer format becomes a device code, and the
// code is set either directly as FVF or, when it has an extension bit, through a vertex
// declaration. A declaration is built from the code's element list on first use and kept in a hash
// table that belongs to the device record, so later draws only look it up. The element offsets
// must agree with the component order and stride of the vertices in the buffers.
struct Dx9DeclEntry {
  HashLink link;
  uint32_t code;
  HostGfxDecl* decl;   // one reference, held by the entry
};

struct Dx9DeclCache {
  Hash<Dx9DeclEntry> table{HASH_LINK_OFFSET(Dx9DeclEntry, link), HASH_INITIAL_BUCKETS};
};

namespace {

// Renderer bits and the device bits they become, tried in order; a row takes
// its bits only when all of them are present.
struct FvfRow {
  uint32_t gr, device;
};
// The palette row must stay ahead of the plain position row. For position with palette it takes
// both bits; the other way round the palette bit would be left over and trip the final assertion
// of Dx9FvfFromGr.
constexpr FvfRow kRows[] = {
    {GR_FVF_POSITION | GR_FVF_PALETTE, HOST_GFX_FVF_XYZB1 | HOST_GFX_FVF_LASTBETA_COLOR},
    {GR_FVF_POSITION, HOST_GFX_FVF_XYZ},
    {GR_FVF_NORMAL, HOST_GFX_FVF_NORMAL},
    {GR_FVF_TANGENT, DX9_FVF_TANGENT},
    {GR_FVF_BINORMAL, DX9_FVF_BINORMAL},
    {GR_FVF_COLOR, HOST_GFX_FVF_DIFFUSE},
    {GR_FVF_PACKED_FRAME, DX9_FVF_PACKED_FRAME},
};

uint32_t HashCode(uint32_t code) { return HashCalc(&code, sizeof code); }

// The caller passes its own __LINE__, so the fatal report names the device call that failed.
void Check(HostGfxResult result, unsigned line) {
  if (HostGfxFailed(result)) Dx9CheckResult(result, "Dx9Fvf", line);
}

}  // namespace

uint32_t Dx9FvfFromGr(uint32_t grFormat) {
  EDASSERTMSG(!(grFormat & GR_FVF_PACKED_FRAME) || !(grFormat & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BINORMAL)),
              "Dx9Fvf: a packed frame with a normal, tangent or binormal");
  uint32_t left = grFormat;
  uint32_t code = 0;
  if (const uint32_t tex = (left & GR_FVF_TEX_MASK) >> 8) {
    // The count is the highest set plus one, not the number of bits: sets 0 and 2 give the mask
    // 0b101, width 3, so the unused set 1 keeps its place and its 8 bytes.
    code |= uint32_t(std::bit_width(tex)) << HOST_GFX_FVF_TEXCOUNT_SHIFT;
    left &= ~GR_FVF_TEX_MASK;
  }
  for (const FvfRow& row : kRows) {
    if ((left & row.gr) != row.gr) continue;
    code |= row.device;
    left &= ~row.gr;
  }
  EDASSERTMSG(left == 0, "Dx9Fvf: a vertex component without a device form");
  return code;
}

uint32_t Dx9FvfStride(uint32_t grFormat) { return GrFvfVertexSize(GrFvfRunFormat(grFormat)); }

uint32_t Dx9FvfElements(uint32_t code, HostGfxVertexElement out[DX9_DECL_ELEMENTS_MAX]) {
  uint32_t n = 0;
  uint16_t offset = 0;
  // Each element starts where the previous one ended, so the order of the calls is the memory
  // layout. Position, blend index, normal and one texture set land at 0, 12, 16 and 28, which
  // makes 36 bytes and a result of 5 with the end marker.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t bytes) {
    out[n++] = {0, offset, type, HOST_GFX_DECLMETHOD_DEFAULT, usage, index};
    offset = uint16_t(offset + bytes);
  };
  add(HOST_GFX_DECLTYPE_FLOAT3, HOST_GFX_DECLUSAGE_POSITION, 0, 12);
  if ((code & HOST_GFX_FVF_POSITION_MASK) == HOST_GFX_FVF_XYZB1)
    add(HOST_GFX_DECLTYPE_COLOR, HOST_GFX_DECLUSAGE_BLENDINDICES, 0, 4);
  if (code & HOST_GFX_FVF_NORMAL) add(HOST_GFX_DECLTYPE_FLOAT3, HOST_GFX_DECLUSAGE_NORMAL, 0, 12);
  // The colour sits where the vertex layout has it, before tangent and
  // binormal, so the offsets match the buffer's stride for every code.
  if (code & HOST_GFX_FVF_DIFFUSE) add(HOST_GFX_DECLTYPE_COLOR, HOST_GFX_DECLUSAGE_COLOR, 0, 4);
  if (code & DX9_FVF_TANGENT) add(HOST_GFX_DECLTYPE_FLOAT3, HOST_GFX_DECLUSAGE_TANGENT, 0, 12);
  if (code & DX9_FVF_BINORMAL) add(HOST_GFX_DECLTYPE_FLOAT3, HOST_GFX_DECLUSAGE_BINORMAL, 0, 12);
  if (code & DX9_FVF_PACKED_FRAME) {
    add(HOST_GFX_DECLTYPE_COLOR, HOST_GFX_DECLUSAGE_NORMAL, 0, 4);
    add(HOST_GFX_DECLTYPE_COLOR, HOST_GFX_DECLUSAGE_TANGENT, 0, 4);
    add(HOST_GFX_DECLTYPE_COLOR, HOST_GFX_DECLUSAGE_BINORMAL, 0, 4);
  }
  const uint32_t sets = (code & HOST_GFX_FVF_TEXCOUNT_MASK) >> HOST_GFX_FVF_TEXCOUNT_SHIFT;
  // Keeps the writes inside the caller's array: eight sets with all the other elements and the
  // marker come to exactly 18.
  EDASSERTMSG(sets <= 8, "Dx9Fvf: more than eight texture sets");
  for (uint32_t i = 0; i < sets; ++i) add(HOST_GFX_DECLTYPE_FLOAT2, HOST_GFX_DECLUSAGE_TEXCOORD, uint8_t(i), 8);
  out[n++] = HOST_GFX_DECL_END;
  return n;
}

HostGfxDecl* Dx9FvfDeclaration(Dx9Device* device, uint32_t code) {
  HostGfxVertexElement elements[DX9_DECL_ELEMENTS_MAX];
  Dx9FvfElements(code, elements);
  HostGfxDecl* decl = nullptr;
  if (HostGfxFailed(device->direct3d->CreateDecl(elements, &decl))) return nullptr;
  return decl;
}

void Dx9FvfApply(Dx9Device* device, uint32_t code) {
  if (!(code & DX9_FVF_EXTENSION)) {
    Check(device->direct3d->SetFvf(code), __LINE__);
    return;
  }
  EDASSERTMSG(!(code & DX9_FVF_PACKED_FRAME) || !(code & (HOST_GFX_FVF_NORMAL | DX9_FVF_TANGENT | DX9_FVF_BINORMAL)),
              "Dx9Fvf: a packed frame with a normal, tangent or binormal");
  if (!device->declCache) device->declCache = new Dx9DeclCache;
  Hash<Dx9DeclEntry>& table = device->declCache->table;
  const uint32_t hash = HashCode(code);
  // Different codes can share a hash, so the full code decides the match.
  Dx9DeclEntry* entry = table.Find(hash, [code](const Dx9DeclEntry& e) { return e.code == code; });
  if (!entry) {
    HostGfxDecl* decl = Dx9FvfDeclaration(device, code);
    if (!decl) return;   // the next draw with this code tries again
    // The entry takes over the reference that creation returned; Dx9FvfReleaseCache gives it back.
    entry = new Dx9DeclEntry{{}, code, decl};
    table.Add(entry, hash);
  }
  Check(device->direct3d->SetDecl(entry->decl), __LINE__);
}

void Dx9FvfReleaseCache(Dx9Device* device) {
  Dx9DeclCache* cache = device->declCache;
  if (!cache) return;
  device->declCache = nullptr;
  while (Dx9DeclEntry* entry = cache->table.First()) {
    // The link lives inside the entry, so it leaves the table before the entry is deleted.
    cache->table.Remove(entry);
    HostGfxRelease(entry->decl);
    delete entry;
  }
  delete cache;
}

uint32_t Dx9FvfCachedCount(const Dx9Device* device) {
  return device->declCache ? device->declCache->table.Count() : 0;
}

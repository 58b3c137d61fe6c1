// The map's cube maps: the block reader, the nearest-sample query and the
// chunk table's row.
#include "Engine/Environment/CubeMapApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <bit>

namespace {
constexpr uint32_t kMagic = 0x45425543;  // "CUBE"
// Bytes ahead of each sample's texture data: its length at offset 0, x, y and z at 4, 8 and 12,
// the flags at 16.
constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kEndId = 255;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kWhite = 0xFFFFFFFF;

inline float F32(const uint8_t* p) { return std::bit_cast<float>(ByteGetU32(p)); }

// Both sides must be powers of two of at least 4: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails.
// Zero would pass the bit test, so the size comparison has to stay.
bool SizeFits(ImgSize s) {
  return s.width > 3 && s.height > 3 && !(s.width & (s.width - 1)) && !(s.height & (s.height - 1));
}

// Has no failure result: a texture that cannot be used becomes plain white, so one bad image does
// not make Read refuse the whole block.
HGrTextureCube LoadSample(const uint8_t* data, uint32_t n) {
  ImgLevelTable* cube = nullptr;
  PixelFormat format = PIXEL_NONE;
  ImgSize size{0, 0};
  uint32_t levels = 0;
  if (GrImageLoadDds(n, data, &cube, &format, &size, &levels) && cube) {
    // The texture asserts on sizes it cannot hold: such a file is as unreadable.
    const bool paletted = format >= PIXEL_FORMAT_COUNT || (ImgPixelFormatInfo(format) & IMG_FMT_PALETTE);
    // On this path the texture takes over the level table; only a refused image reaches the
    // MemFree below.
    if (SizeFits(size) && levels && !paletted) return GrTextureCubeCreate(cube, format, size, levels, GR_TEX_TAKE_OVER);
    MemFree(cube);
  }
  LogMsg(2, "Failed to load cubeMap sample cube texture data.");
  return GrBuildSolidCubeTexture(kWhite, 0);
}

bool Read(CubeMapSet* set, ByteReader* r) {
  uint32_t magic = 0, version = 0, count = 0;
  if (!r->U32(&magic) || !r->U32(&version) || magic != kMagic || version != CUBEMAP_VERSION) return false;
  if (!MsChunkRead(MapDataForm::Stripped, r, 0) || !r->U16(&count)) return false;
  // Each sample needs at least its header, so 100 bytes left admit a count of 5 at most. Checked
  // before Reserve, so a false count cannot ask for storage the block could never fill.
  if (r->Left() / kHeaderSize < count) return false;
  set->samples.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* h = r->Take(kHeaderSize);
    if (!h) return false;
    const uint32_t n = ByteGetU32(h);
    const uint8_t* data = r->Take(n);
    if (!data) return false;
    // From here the set owns the texture, so when a later sample fails, CubeMapImport's
    // CubeMapDestroy closes those already read.
    set->samples.Add({F32(h + 4), F32(h + 8), F32(h + 12), LoadSample(data, n), ByteGetU32(h + 16)});
  }
  return MsChunkRead(MapDataForm::Stripped, r, kEndId);
}

void Create(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->cubeMaps, "cube maps made twice");
  map->cubeMaps = CubeMapCreateEmpty();
}

bool Import(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
            MsProgress*, MapState* map) {
  EDASSERTMSG(!map->cubeMaps, "cube maps made twice");
  // A refused block leaves null here, which the map queries answer with null.
  map->cubeMaps = CubeMapImport(size, data, names);
  return map->cubeMaps != nullptr;
}

void Destroy(MapDataForm, MapState* map) {
  CubeMapDestroy(map->cubeMaps);
  // Cleared so that a later Create or Import passes its assertion.
  map->cubeMaps = nullptr;
}

// The initialiser registers the chunk's handlers during static initialisation; the bool exists
// only to run it.
[[maybe_unused]] const bool s_row = [] {
  MapChunkTypeRegister(MAP_CHUNK_CUBEMAP, Create, Import, Destroy, nullptr);
  return true;
}();
}  // namespace

CubeMapSet* CubeMapCreateEmpty() { return new CubeMapSet(); }

CubeMapSet* CubeMapImport(uint32_t size, const void* data, const wchar*) {
  CubeMapSet* set = CubeMapCreateEmpty();
  // Null data is read as an empty block, so the first read in Read fails and the import is
  // refused.
  ByteReader r(data, data ? size : 0);
  if (!Read(set, &r)) {
    LogMsg(2, "Cube map data is malformed");
    CubeMapDestroy(set);
    return nullptr;
  }
  return set;
}

void CubeMapDestroy(CubeMapSet* set) {
  if (!set) return;
  for (const CubeMapSample& s : set->samples) HandleClose(s.texture);
  if (set->fallback) HandleClose(set->fallback);
  delete set;
}

HGrTextureCube CubeMapFindAt(CubeMapSet* set, float x, float y, float z) {
  if (set->samples.IsEmpty()) {
    if (!set->fallback) set->fallback = GrBuildSolidCubeTexture(kGrey, 0);
    return set->fallback;
  }
  const CubeMapSample* best = nullptr;
  float least = 0;
  for (const CubeMapSample& s : set->samples) {
    const float dx = s.x - x, dy = s.y - y, dz = s.z - z;
    const float d = dx * dx + dy * dy + dz * dz;
    // Squared distances order samples as true distances do, so no root is needed. For a point at x
    // = 4, samples at x = 0 and x = 10 give 16 and 36, and the first wins.
    if (!best || d < least) best = &s, least = d;
  }
  return best->texture;
}

HGrTextureCube CubeMapGet(const CubeMapSet* set, uint32_t kind) {
  if (!set || kind != 1 || set->samples.IsEmpty()) return nullptr;
  const CubeMapSample& first = set->samples[0];
  if (!(first.flags & CUBEMAP_FLAG_GLOBAL)) return nullptr;
  // The caller owns this reference and must close it, unlike the handle from CubeMapFindAt, which
  // stays the set's.
  return HandleDuplicate(first.texture);
}

bool MapRectContainsPoint(float x0, float y0, float x1, float y1, float x, float y) {
  // Half-open, so rectangles that share an edge never both claim a point: x = 10 lies in 10 to 20,
  // not in 0 to 10.
  return x0 <= x && x < x1 && y0 <= y && y < y1;
}

HGrTextureCube MapGetCubeMapAt(float x, float y, float z) {
  MapState* map = MapGetCurrent();
  // CubeMapFindAt dereferences its set, so null is caught here; CubeMapGet checks for itself.
  return map && map->cubeMaps ? CubeMapFindAt(map->cubeMaps, x, y, z) : nullptr;
}

HGrTextureCube MapGetCubeMap(uint32_t kind) {
  MapState* map = MapGetCurrent();
  return map ? CubeMapGet(map->cubeMaps, kind) : nullptr;
}

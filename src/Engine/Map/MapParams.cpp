// The map parameters: bounds in whole blocks, the format flags and the
// map's guid, stored scrambled with a key made from the map's file name.
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapParamsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/PartitionApi.h"

#include <cmath>

namespace {
// The chunk's payload: magic, version, bounds (x0, y0, x1, y1), flags, guid.
struct ParamsLayout {
  // Byte offsets into a packed payload: the version takes a single byte, so the bounds start at 5
  // and later fields are unaligned, which is why the import reads them with MapGetU32 and
  // MapGetF32.
  static constexpr size_t magic = 0, version = 4, bounds = 5, flags = 21, guid = 25, size = 41;
};
static_assert(ParamsLayout::size == 4 + 1 + 4 * 4 + 4 + 4 * 4);

// The terrain's grid and the partitions over the bounds (at their smallest
// cell factor, 8) hold a map of the largest extent.
static_assert(MAP_MAX_EXTENT == float(TRN_CREATE_MAX_SIDE) * TRN_CELL_SIZE);
static_assert(MAP_MAX_EXTENT <= float(PARTITION_MAX_CELLS) * 8 * 96);

bool BoundsUsable(const MapRect& b) {
  for (const float v : {b.x0, b.y0, b.x1, b.y1})
    if (!(std::fabs(v) <= MAP_MAX_EXTENT)) return false;  // NaN too
  // The corner limit alone would let a map span twice the extent, from -MAP_MAX_EXTENT to
  // MAP_MAX_EXTENT, so width and height are tested too. The strict order refuses empty rectangles.
  return b.x0 < b.x1 && b.y0 < b.y1 && b.x1 - b.x0 <= MAP_MAX_EXTENT && b.y1 - b.y0 <= MAP_MAX_EXTENT;
}
}  // namespace

MapRect MapParamsCenteredBounds(float width, float height) {
  const int32_t bx = MathRoundToInt(width / MAP_BLOCK_SIZE);
  const int32_t by = MathRoundToInt(height / MAP_BLOCK_SIZE);
  // Multiplying the rounded count back exposes a fraction: 4000 units round to 1 block, and 3072
  // differs from 4000.
  EDASSERTMSG(float(bx) * MAP_BLOCK_SIZE == width, "map width is not a whole number of blocks");
  EDASSERTMSG(float(by) * MAP_BLOCK_SIZE == height, "map height is not a whole number of blocks");
  // An odd count puts the spare block on the right or top, keeping the edges on block boundaries:
  // 5 blocks wide gives left = 2, so x runs from -6144 to 9216.
  const int32_t left = bx / 2, bottom = by / 2;
  return {-float(left) * MAP_BLOCK_SIZE, -float(bottom) * MAP_BLOCK_SIZE, float(bx - left) * MAP_BLOCK_SIZE,
          float(by - bottom) * MAP_BLOCK_SIZE};
}

void MapParamsSetFormat(MapParams* params, uint32_t format) {
  EDASSERT(params && format <= 0xFF);
  // Only bits 24-31 are replaced; format 3 puts 0x03000000 there and MAP_FLAG_FORMAT3 is left as
  // it was.
  params->flags = (params->flags & ~(0xFFu << MAP_FLAG_FORMAT_SHIFT)) | format << MAP_FLAG_FORMAT_SHIFT;
  MdlTexSetShaderMode(format >= 3 ? 1 : 0);
}

void MapParamsInit(MapParams* params, float width, float height) {
  EDASSERT(params);
  params->bounds = MapParamsCenteredBounds(width, height);
  params->flags = 0;
  MapParamsSetFormat(params, 3);
  params->flags |= MAP_FLAG_FORMAT3;
  params->guid = {};
}

static uint32_t GuidKey(const wchar* fileName) {
  EDASSERTMSG(fileName && fileName[0], "a map's file name must not be empty");
  // The shift binds before the xor, so only the second hash is doubled. A one-character name
  // hashes its terminator as an empty string there, which is why the name must not be empty.
  return StrHashIW(fileName) ^ StrHashIW(fileName + 1) << 1;
}

bool MapParamsImport(MapParams* params, const wchar* fileName, uint32_t size, const void* data) {
  EDASSERT(params);
  const uint32_t key = GuidKey(fileName);
  if (size < ParamsLayout::size || !data) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (MapGetU32(p + ParamsLayout::magic) != MAP_PARAMS_MAGIC) return false;
  if (p[ParamsLayout::version] != MAP_PARAMS_VERSION) return false;

  const MapRect bounds = {MapGetF32(p + ParamsLayout::bounds), MapGetF32(p + ParamsLayout::bounds + 4),
                          MapGetF32(p + ParamsLayout::bounds + 8), MapGetF32(p + ParamsLayout::bounds + 12)};
  if (!BoundsUsable(bounds)) {
    LogMsg(2, "Map parameters: bounds (%g, %g) to (%g, %g) are no map's", double(bounds.x0), double(bounds.y0),
           double(bounds.x1), double(bounds.y1));
    return false;
  }
  // Nothing is written to params before this point, so each refusal above leaves it untouched.
  params->bounds = bounds;
  params->flags = MapGetU32(p + ParamsLayout::flags);
  if (MapParamsGetFormat(*params) == 0) MapParamsSetFormat(params, 1);
  if (MapParamsGetFormat(*params) >= 3) params->flags |= MAP_FLAG_FORMAT3;
  // Xor undoes itself, so the same key restores each word; another file name gives another guid,
  // not a failure.
  for (uint32_t i = 0; i < 4; ++i) params->guid.words[i] = MapGetU32(p + ParamsLayout::guid + 4 * i) ^ key;
  return true;
}

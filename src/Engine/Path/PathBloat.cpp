// Expansion of a packed path block: the seeds and the stored checksum come
// from the block, everything else is built here from the map's terrain,
// outlines and groundcover; the checksum of what was built is compared with
// the stored one so that a client with different path maps can warn.
#include "Engine/Path/PathDataApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Services/MsPathPackApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstring>

namespace {
// Expands a packed path block in one pass over the reader, appending each chunk to the output as
// it goes. The packed side supplies chunks 7 and 14 and the end chunk, in that order; chunks 8, 12
// and 13 are built here between those reads. The planes are gathered first, then written, and the
// gathered input also supplies the prop list. A false return can leave chunks already appended to
// the output.
constexpr MapDataForm kBloatIn = MapDataForm::Stripped;
constexpr MapDataForm kBloatOut = MapDataForm::Bloated;
constexpr uint32_t kBloatZoneLevel = 2;  // the solid placements of levels 2 to 4

void BloatPutU16(uint32_t v, Array<uint8_t>* out) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  out->Append(b, 2);
}
void BloatPutU32(uint32_t v, Array<uint8_t>* out) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}

// Covers everything from behind the 4-byte length field to the end of the output, so it must run
// before the next chunk is appended. With the length at 20 and 100 bytes written, it takes the 76
// bytes from 24 on. The length itself is left out, so patching it later does not change the
// result.
uint32_t PayloadCrc(const Array<uint8_t>& out, uint32_t lengthOffset) {
  const uint32_t start = lengthOffset + 4;
  return Crc32(0, out.Data() + start, out.Count() - start);
}

void BloatPush(MsProgress* progress, float weight) {
  if (progress) MsProgressPush(progress, weight);
}
void BloatPop(MsProgress* progress) {
  if (progress) MsProgressPop(progress);
}
}  // namespace

bool PathBloat(const MapBloatContext* context, uint32_t size, const void* block, MsProgress* progress,
               Array<uint8_t>* out) {
  EDASSERTMSG(block || !size, "PathApi: no block");
  EDASSERTMSG(out, "PathApi: no output");
  // The version is the top byte of the flags: 0x02000001 gives 2.
  const uint32_t formatVersion = context->params.flags >> 24;
  ByteReader reader(block, size);

  MsPathPack header;
  if (!MsPathPackRead(kBloatIn, &reader, &header) || header.magic != MS_PATH_MAGIC ||
      header.version != MS_PATH_VERSION) {
    return false;
  }
  if (header.stamp == MS_PATH_STAMP_INVALID) {
    LogMsg(2, "Path data: the packed block's stamp is invalid");
    return false;
  }
  MsPathPackWrite(kBloatOut, header.stamp, out);

  // Seeds.
  uint32_t seedCount = 0;
  const uint8_t* seedBytes = nullptr;
  if (!MsChunkRead(kBloatIn, &reader, 7) || !reader.U16(&seedCount)) return false;
  // The bytes are claimed before the vector is filled, so a count larger than the block is refused
  // here.
  if (!(seedBytes = reader.Take(size_t(seedCount) * 8))) {
    LogMsg(2, "Path data: %u seed points run past the block", seedCount);
    return false;
  }
  std::vector<PathSeedPoint> seeds(seedCount);
  // The copy gives the gathering step typed points, while the output below takes the stored bytes
  // unchanged.
  if (seedCount) std::memcpy(seeds.data(), seedBytes, size_t(seedCount) * 8);
  // The size is known beforehand, so no patch is needed: 3 seeds give 2 + 24 = 26 bytes.
  MsChunkWriteHeader(kBloatOut, 7, 2 + 8 * seedCount, nullptr, out);
  BloatPutU16(seedCount, out);
  out->Append(seedBytes, seedCount * 8);

  // Planes.
  uint32_t checksum = 0, lengthOffset = 0;
  PathDataInput input;
  // The two stages weigh 0.2 and 0.8, and each is popped before its result is tested, so a failure
  // leaves the progress record balanced.
  BloatPush(progress, 0.2f);
  const bool gathered = PathDataGather(formatVersion, context->params.bounds, context->params.flags, seedCount,
                                       seeds.data(), context->terrain, context->props, context->collision,
                                       progress, &input);
  BloatPop(progress);
  if (!gathered) return false;
  MsChunkWriteHeader(kBloatOut, 8, 0, &lengthOffset, out);
  BloatPush(progress, 0.8f);
  const bool written = PathDataWrite(kBloatOut, input.propPlanes.Count(), input, progress, out);
  BloatPop(progress);
  if (!written) return false;
  // Only chunks 8 and 13 enter the checksum, joined by exclusive or. The seeds and the prop list
  // are not part of it.
  checksum ^= PayloadCrc(*out, lengthOffset);
  MsChunkPatchLength(kBloatOut, lengthOffset, out);

  // The props' planes.
  MsChunkWriteHeader(kBloatOut, 12, 2 + 2 * input.propPlanes.Count(), nullptr, out);
  BloatPutU16(input.propPlanes.Count(), out);
  for (uint16_t id : input.propPlanes) BloatPutU16(id, out);

  // Obstacles.
  std::vector<PathObstaclePlacement> circles;
  // Without zones the list stays empty, but chunk 13 is still written and still counts in the
  // checksum.
  if (context->zones) {
    Array<ZnPlacement> placements{64};
    ZnCollectPlacements(context->zones, kBloatZoneLevel, true, &placements);
    for (const ZnPlacement& p : placements) circles.push_back({p.position[0], p.position[1], p.radius});
  }
  const MapRect& b = context->params.bounds;
  // PathObstacleBuild expects minimum x, minimum y, maximum x, maximum y.
  const float rect[4] = {b.x0, b.y0, b.x1, b.y1};
  PathObstacleGrid grid;
  if (!PathObstacleBuild(rect, uint32_t(circles.size()), circles.data(), &grid)) return false;
  MsChunkWriteHeader(kBloatOut, 13, 0, &lengthOffset, out);
  PathObstacleWrite(&grid, out);
  checksum ^= PayloadCrc(*out, lengthOffset);
  MsChunkPatchLength(kBloatOut, lengthOffset, out);

  // Checksum and end.
  uint32_t stored = 0;
  if (!MsChunkRead(kBloatIn, &reader, 14) || !reader.U32(&stored)) return false;
  // Five bytes: the stored checksum and the flag.
  MsChunkWriteHeader(kBloatOut, 14, 5, nullptr, out);
  BloatPutU32(stored, out);
  // A difference does not fail the expansion. It is only recorded in this byte, next to the stored
  // checksum.
  const uint8_t outOfSync = stored != checksum ? 1 : 0;
  out->Append(&outOfSync, 1);
  if (!MsChunkRead(kBloatIn, &reader, MS_CHUNK_END)) return false;
  MsChunkWriteHeader(kBloatOut, MS_CHUNK_END, 0, nullptr, out);
  return true;
}

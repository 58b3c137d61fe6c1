// Expansion of a packed terrain block: the packed sub-chunks (no lengths,
// coded heights, bit-packed lists, no intensities) rewritten in the form the
// import reads, and the terrain row's expansion step of the map's chunk table.
#include "Engine/Map/TrnLightApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kTile = TRN_MAP_TILE;
constexpr uint32_t kPackedHeaderSize = 9;
constexpr float kElevationScale = 282.74335f;  // 90 pi, then / 45720: steps of pi / 508
constexpr float kElevationRecip = 0.000021872265f;
constexpr float kLevelStep = 0.007843138f;  // 2 / 255
constexpr float kViewStep = TRN_CHUNK_SIZE;

// State handed from step to step. StepHeader sets the grid size and elevation, StepHeights sets
// heightsAt, and later steps rely on them; `failure` holds the reason that TrnBloat logs.
struct Bloat {
  const float* bounds;
  ByteReader r{nullptr, size_t(0)};
  Array<uint8_t>* out;
  uint32_t width = 0, height = 0;
  float elevation = 0;
  // An offset stays right even if later appends move the array's storage, which a pointer would
  // not.
  uint32_t heightsAt = 0;  // the height payload's offset in the output
  const char* failure = nullptr;

  bool Fail(const char* why) {
    failure = why;
    return false;
  }
  // Widened before multiplying, so that a large grid cannot wrap before StepHeader compares it
  // with the limit.
  uint64_t Cells() const { return uint64_t(width) * height; }
};

// Stores the low byte first whatever the host's byte order.
void PutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}
void PutF32(Array<uint8_t>* out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }
void Header(Array<uint8_t>* out, uint32_t id, uint32_t length) {
  MsChunkWriteHeader(MapDataForm::Bloated, id, length, nullptr, out);
}

// The packed id `id` must come next.
bool Expect(Bloat* b, uint32_t id) { return MsChunkRead(MapDataForm::Stripped, &b->r, id); }
// Whether the next packed id is `id`, consuming it only then.
bool Optional(Bloat* b, uint32_t id) {
  // A packed id is a single byte. On a mismatch or at the end of the data the cursor stays put, so
  // the next step sees the same byte.
  if (b->r.Left() == 0 || *b->r.pos != id) return false;
  b->r.pos += 1;
  return true;
}

// The version is one byte in the packed block and is widened to 32 bits in the output.
bool StepMagic(Bloat* b) {
  uint32_t magic = 0, version = 0;
  if (!b->r.U32(&magic) || !b->r.U8(&version)) return b->Fail("block header cut short");
  if (magic != TRN_DATA_MAGIC || version != TRN_DATA_VERSION) return b->Fail("wrong magic or version");
  PutU32(b->out, magic);
  PutU32(b->out, version);
  return true;
}

// The nine bytes are a 32-bit word, the elevation, two bytes copied as they are and two levels.
// From the low end the word holds 6 bits of view distance, 2 bits that must be 2, 8 bits that must
// be 96, then height and width in tiles less one. A top byte of 3 therefore means a width of 4
// tiles.
bool StepHeader(Bloat* b) {
  const uint8_t* h = Expect(b, TRN_DATA_HEADER) ? b->r.Take(kPackedHeaderSize) : nullptr;
  if (!h) return b->Fail("header missing or cut short");
  const uint32_t a = MapGetU32(h);
  if ((a >> 6 & 3) != 2 || (a >> 8 & 0xFF) != 96) return b->Fail("header of another layout");
  b->width = ((a >> 24) + 1) * kTile;
  b->height = ((a >> 16 & 0xFF) + 1) * kTile;
  // The header allows grids far beyond what the import takes: refused before
  // anything is written rather than expanded into a block the import rejects.
  if (b->Cells() > TRN_BLOAT_MAX_CELLS) return b->Fail("grid above the import's limit");
  const float* bounds = b->bounds;
  // The comparison is exact, without tolerance: the map's extent must equal the cell size times
  // the grid on both axes.
  if (bounds[2] - bounds[0] != TRN_CELL_SIZE * float(b->width) ||
      bounds[3] - bounds[1] != TRN_CELL_SIZE * float(b->height)) {
    return b->Fail("map bounds do not match the grid");
  }
  // The result is in radians: a byte of 254 gives 254 * pi / 508, a quarter turn. StepIntensity
  // later takes the light's direction from it.
  b->elevation = float(h[4]) * kElevationScale * kElevationRecip;
  Header(b->out, TRN_DATA_HEADER, TRN_DATA_HEADER_SIZE);
  PutU32(b->out, b->width);
  PutU32(b->out, b->height);
  PutF32(b->out, float(a & 63) * kViewStep);
  PutF32(b->out, b->elevation);
  b->out->Append(h + 5, 2);
  PutF32(b->out, float(h[7]) * kLevelStep);
  PutF32(b->out, float(h[8]) * kLevelStep);
  return true;
}

// The payload's floats, straight in the output when it is aligned for them.
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(float) == 0; }

// Reserves the whole payload in the output first and decodes into it. If decoding fails, the
// reserved bytes stay until TrnBloat cuts the output back.
bool StepHeights(Bloat* b) {
  if (!Expect(b, TRN_DATA_HEIGHTS)) return b->Fail("heights missing");
  const uint32_t bytes = uint32_t(b->Cells() * sizeof(float));
  Header(b->out, TRN_DATA_HEIGHTS, bytes);
  b->heightsAt = b->out->Count();
  b->out->GrowToCount(b->heightsAt + bytes);
  const uint8_t* cursor = b->r.pos;
  // Taken after the growth so that it points into the storage as it now stands.
  uint8_t* dst = b->out->Data() + b->heightsAt;
  bool ok;
  if (Aligned(dst)) {
    ok = TrnHeightDecode(b->width, b->height, &cursor, b->r.end, reinterpret_cast<float*>(dst));
  } else {
    // Whatever precedes the payload in the output can leave it misaligned for floats; decoding
    // then goes through an aligned buffer and is copied over.
    std::vector<float> heights(size_t(b->Cells()));
    ok = TrnHeightDecode(b->width, b->height, &cursor, b->r.end, heights.data());
    if (ok) std::memcpy(dst, heights.data(), bytes);
  }
  if (!ok) return b->Fail("height tiles malformed or cut short");
  b->r.pos = cursor;
  return true;
}

// For grids whose packed and expanded payloads are identical: only the header changes, gaining a
// length. Reading past the end of the block fails the step.
bool Copy(Bloat* b, uint32_t id, uint64_t bytes) {
  const uint8_t* p = Expect(b, id) ? b->r.Take(size_t(bytes)) : nullptr;
  if (!p) return b->Fail("grid missing or cut short");
  Header(b->out, id, uint32_t(bytes));
  b->out->Append(p, uint32_t(bytes));
  return true;
}

bool StepTexIndex(Bloat* b) { return Copy(b, TRN_DATA_TEXINDEX, b->Cells()); }
// Two bits per cell, hence a quarter of the cell count in bytes.
bool StepBitMap2(Bloat* b) { return Copy(b, TRN_DATA_BITMAP2, b->Cells() / 4); }

// 8 bits n, 3 bits w, n values of w bits, most significant bit first.
bool List(Bloat* b, uint32_t id) {
  uint32_t n = 0;
  if (!Expect(b, id) || !b->r.U8(&n)) return b->Fail("list missing");
  // An empty list would leave out a sub-chunk the import needs: the block
  // would be expanded only to be refused when loaded.
  if (n == 0) return b->Fail("empty list");
  // Points back at the count byte, so that bit positions are measured from the start of the list:
  // 8 bits of n and 3 of w put the first value at bit 11.
  const uint8_t* start = b->r.pos - 1;
  const uint32_t w = b->r.Left() ? uint32_t(*b->r.pos >> 5) : 0;
  // Rounds 11 + w * n bits up to whole bytes, 18 being 11 + 7. Three values of 5 bits take 26
  // bits: (15 + 18) / 8 = 4 bytes.
  const size_t length = (size_t(w) * n + 18) / 8;
  if (w == 0) return b->Fail("list of zero-bit values");
  if (size_t(b->r.end - start) < length) return b->Fail("list cut short");
  // The expanded list is the count byte and one byte per value. As w is at most 7, each value fits
  // its byte.
  Header(b->out, id, n + 1);
  b->out->Add(uint8_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < w; ++k) {
      // With w = 5, value 1 starts at bit 16, the top bit of the third byte.
      const size_t bit = 11 + size_t(i) * w + k;
      v = v << 1 | (start[bit >> 3] >> (7 - (bit & 7)) & 1);
    }
    b->out->Add(uint8_t(v));
  }
  b->r.pos = start + length;
  return true;
}

bool StepByteTable(Bloat* b) { return List(b, TRN_DATA_BYTETABLE); }
bool StepFlagTable(Bloat* b) { return List(b, TRN_DATA_FLAGTABLE); }

// Reads nothing from the packed block: the intensities are computed from the heights already in
// the output and a light direction in the x-z plane. It must therefore run after StepHeader and
// StepHeights.
bool StepIntensity(Bloat* b) {
  const float light[3] = {std::cos(b->elevation), 0.0f, std::sin(b->elevation)};
  // Collected apart from the output because `heights` may be read straight from there; appending
  // to it meanwhile could move the storage.
  Array<uint8_t> bytes;
  const uint8_t* heights = b->out->Data() + b->heightsAt;
  if (Aligned(heights)) {
    TrnIntensityBuild(b->width, b->height, light, reinterpret_cast<const float*>(heights), &bytes);
  } else {
    std::vector<float> copy(size_t(b->Cells()));
    std::memcpy(copy.data(), heights, copy.size() * sizeof(float));
    TrnIntensityBuild(b->width, b->height, light, copy.data(), &bytes);
  }
  Header(b->out, TRN_DATA_INTENSITY, bytes.Count());
  b->out->Append(bytes.Data(), bytes.Count());
  return true;
}

// The packed sub-chunk may be absent, but the expanded one is written regardless, then from the
// set as TrnShadowSetInit leaves it.
bool StepShadows(Bloat* b) {
  TrnShadowSet set;
  TrnShadowSetInit(&set, b->width / kTile, b->height / kTile);
  if (Optional(b, TRN_DATA_SHADOWS)) {
    const uint8_t* cursor = b->r.pos;
    if (!TrnShadowSetRead(&set, &cursor, b->r.end)) return b->Fail("shadow blobs cut short");
    b->r.pos = cursor;
  }
  uint32_t lengthAt = 0;
  // The length is unknown until the set is written, so the header goes out with 0 and is patched
  // afterwards.
  MsChunkWriteHeader(MapDataForm::Bloated, TRN_DATA_SHADOWS, 0, &lengthAt, b->out);
  TrnShadowSetWrite(&set, b->out);
  MsChunkPatchLength(MapDataForm::Bloated, lengthAt, b->out);
  return true;
}

// Shares its id with the two-bit grid and is told from it only by position: StepBitMap2 has
// already consumed the first occurrence.
bool StepShine(Bloat* b) {
  if (!Optional(b, TRN_DATA_BITMAP2)) return true;
  const uint8_t* p = b->r.Take(TRN_DATA_SHINE_SIZE);
  if (!p) return b->Fail("shine parameters cut short");
  Header(b->out, TRN_DATA_BITMAP2, TRN_DATA_SHINE_SIZE);
  b->out->Append(p, TRN_DATA_SHINE_SIZE);
  return true;
}

bool StepEnd(Bloat* b) {
  if (!Expect(b, MS_CHUNK_END)) return b->Fail("end missing");
  Header(b->out, MS_CHUNK_END, 0);
  return true;
}

struct BloatStep {
  float weight;
  bool (*run)(Bloat*);
};
// The order is that of the sub-chunks in the stream, so it cannot be changed freely. Header comes
// before all that use the grid size, heights before intensity, and the grid before the shine
// parameters of the same id.
constexpr BloatStep kSteps[] = {
    {0.04f, StepMagic},     {0.10f, StepHeader},    {0.10f, StepHeights},   {0.10f, StepTexIndex},
    {0.10f, StepByteTable}, {0.10f, StepFlagTable}, {0.10f, StepBitMap2},   {0.10f, StepIntensity},
    {0.10f, StepShadows},   {0.04f, StepShine},     {0.04f, StepEnd},
};
}  // namespace

// Appends the expanded block to whatever `output` already holds. On failure the output returns to
// its former count and the step's reason is logged.
bool TrnBloat(const float bounds[4], uint32_t size, const void* data, MsProgress* progress, Array<uint8_t>* output) {
  EDASSERTMSG(data || size == 0, "TrnDataBloat");
  EDASSERTMSG(output && bounds && progress, "TrnDataBloat");
  Bloat b;
  b.bounds = bounds;
  // Null data with size 0 passes the assertion above; the reader still gets a non-null pointer,
  // and StepMagic then fails for want of bytes.
  b.r = ByteReader(data ? data : "", size);
  b.out = output;
  const uint32_t before = output->Count();
  for (uint32_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    MsProgressPush(progress, kSteps[i].weight);
    if (!kSteps[i].run(&b)) {
      progress->ranges.Pop();  // dropped unreported, as the map's expansion does
      LogMsg(2, "Terrain: expansion failed at step %u: %s.", i, b.failure);
      output->SetCount(before);  // no partial block is left behind
      return false;
    }
    MsProgressPop(progress);
    MsProgressReport(progress, 0);
  }
  return true;
}

// ---- The terrain row's expansion step ---------------------------------------------------

namespace {
constexpr wchar kNoNames[2] = {0, 0};

bool TerrainBloat(MapDataForm target, int32_t kind, uint32_t size, const void* data, const wchar* names,
                  MapBloatContext* context, MsProgress* progress, Array<uint8_t>* output) {
  EDASSERTMSG(kind == MAP_KIND_CLIENT, "Clients cannot bloat server maps");
  // Any other target form needs no work here and counts as success.
  if (target != MapDataForm::Bloated) return true;
  const MapRect& r = context->params.bounds;
  const float bounds[4] = {r.x0, r.y0, r.x1, r.y1};
  // Other chunks' output may precede this block; the import below is given only the bytes added
  // from here on.
  const uint32_t before = output->Count();
  MsProgressPush(progress, 0.5f);
  if (!TrnBloat(bounds, size, data, progress, output)) {
    progress->ranges.Pop();
    return false;
  }
  MsProgressPop(progress);
  MsProgressReport(progress, 0);
  MsProgressPush(progress, 0.5f);
  EDASSERTMSG(!context->terrain, "terrain made twice");
  context->terrain = TrnImport(bounds, context->params.flags, output->Count() - before, output->Data() + before,
                               names ? names : kNoNames, progress);
  // The zones' step runs first and their placement stands on this terrain;
  // a packed map without a zones chunk has none to hand it to.
  if (context->terrain && context->zones) ZnSetTerrain(context->zones, context->terrain);
  MsProgressPop(progress);
  return true;
}

void TerrainBloatFree(MapBloatContext* context) {
  if (!context->terrain) return;
  // The zones let go of the terrain before it is destroyed, so they are not left with a dangling
  // pointer.
  if (context->zones) ZnSetTerrain(context->zones, nullptr);
  TrnDestroy(context->terrain);
  context->terrain = nullptr;
}

// The initialiser runs for its side effect: it registers the terrain's expansion and release steps
// at static initialisation.
[[maybe_unused]] const bool s_bloatRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_TERRAIN, nullptr, nullptr, nullptr, TerrainBloat, TerrainBloatFree);
  return true;
}();
}  // namespace

// The environment block: eight tables of settings groups, the default
// selection, regions, tags and optional region outlines, each a sub-chunk of
// the packed form (an id byte, no length). Counts are checked against the
// bytes left before anything is made, so a bad block allocates little.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/EnvInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <bit>
#include <cmath>

namespace {
// A byte of 255 gives 0.996, so these fractions stay just below 1.
constexpr float kByte = 0.00390625f;        // x / 256
constexpr float kCloudScale = 0.05859375f;  // x * 15 / 256
constexpr float kAngle = 0.024543693f;      // x * 2 pi / 256
constexpr float kScroll = 3.0517578e-05f;   // x / 32768
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// Stands for no name, and in a tag for no region.
constexpr uint32_t kNoName = 0xFFFF;
constexpr uint32_t kTableCount = 8;
// Bytes per entry, by table id. The sky entry, id 5, has a longer form, so readers take its size
// from skySize instead.
constexpr uint32_t kEntrySize[kTableCount] = {10, 6, 19, 8, 2, 15, 57, 4};
constexpr uint32_t kSkyLongSize = 16;
// Eight 16-bit indices, one for each table.
constexpr uint32_t kSelectionSize = 16;
constexpr uint32_t kDefaultSize = kSelectionSize + 1;
// A selection, then the centre's x and y and the inner and outer radius, four bytes each.
constexpr uint32_t kRegionSize = 32;
constexpr uint32_t kTagSize = 5;
constexpr uint32_t kOutlineHeader = 3;
constexpr uint32_t kPointSize = 8;
constexpr uint32_t kEnvDataEndId = 255;
constexpr uint32_t kMaxWaterKind = 3;
constexpr uint32_t kWaterFlagMask = 7;

inline float EnvDataF32(const uint8_t* p) { return std::bit_cast<float>(ByteGetU32(p)); }
inline int32_t I32(const uint8_t* p) { return std::bit_cast<int32_t>(ByteGetU32(p)); }

struct Table {
  // Points into the block being read and is valid only while that data is.
  const uint8_t* entries = nullptr;
  uint32_t count = 0;
};

// What the readers share while one block is read.
struct ImportContext {
  EnvState* env;
  ByteReader reader;
  // Pointers into the caller's name list; they must be interned before the settings outlive the
  // import.
  Array<const wchar*> names{64};
  Table tables[kTableCount];
  uint32_t skySize = 15;
  bool haveDefaults = false;
};

using Reader = bool (*)(ImportContext* c, uint32_t id);

bool SubChunk(ImportContext* c, uint32_t id) {
  return MsChunkRead(MapDataForm::Stripped, &c->reader, id);
}

// A missing name counts as success with a null pointer; an index past the list fails the import.
bool Name(const ImportContext* c, const uint8_t* p, const wchar** out) {
  const uint32_t index = ByteGetU16(p);
  if (index == kNoName) {
    *out = nullptr;
    return true;
  }
  if (index >= c->names.Count()) {
    LogMsg(2, "Environment name index %u beyond the %u names of the chunk", index, c->names.Count());
    return false;
  }
  *out = c->names[index];
  return true;
}

bool ReadTable(ImportContext* c, uint32_t id) {
  uint32_t count = 0;
  if (!SubChunk(c, id) || !c->reader.U16(&count)) return false;
  // The sub-chunk id is also the table's index. Sub-chunks carry no length, so a wrong entry size
  // here would put the following reads out of step.
  const uint32_t size = id == 5 ? c->skySize : kEntrySize[id];
  const uint8_t* at = c->reader.Take(size_t(count) * size);
  if (!at) return false;
  c->tables[id] = {at, count};
  return true;
}

void Copy3(uint8_t* out, const uint8_t* p) { out[0] = p[0], out[1] = p[1], out[2] = p[2]; }
void Copy4(uint8_t* out, const uint8_t* p) { out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3]; }

// Fills the settings from a selection record; names are the chunk's, not yet interned.
bool Fill(const ImportContext* c, const uint8_t* sel, EnvSettings* s) {
  // All eight indices are checked before an entry is read. A later failure leaves the settings
  // half filled with the chunk's name pointers, so the caller must discard them without releasing
  // the names.
  uint32_t index[kTableCount];
  const uint8_t* e[kTableCount];
  for (uint32_t t = 0; t < kTableCount; ++t) {
    index[t] = ByteGetU16(sel + 2 * t);
    if (index[t] >= c->tables[t].count) return false;
    e[t] = c->tables[t].entries + size_t(index[t]) * (t == 5 ? c->skySize : kEntrySize[t]);
  }
  const uint8_t* p = e[0];
  s->cloudOpacity = p[0] * kByte;
  s->cloudFade = p[1] * kByte;
  s->cloudAltitude = float(ByteGetU32(p + 2));
  // The scale starts at 1: a byte of 16 gives 16 * 15 / 256 + 1 = 1.9375.
  s->cloudScale = p[6] * kCloudScale + 1.0f;
  s->cloudScroll = p[7] * kByte;
  if (!Name(c, p + 8, &s->cloudTexture)) return false;
  p = e[1];
  s->tintBase = p[0] * kByte;
  s->tintSaturation = p[1] * kByte;
  s->tintAmount = p[2] * kByte;
  Copy3(s->tintColor, p + 3);
  p = e[2];
  Copy3(s->fogColor, p);
  s->fogStart = float(ByteGetU32(p + 3));
  s->fogEnd = float(ByteGetU32(p + 7));
  // This pair is signed, unlike the fog distances before it.
  s->range2Start = float(I32(p + 11));
  s->range2End = float(I32(p + 15));
  p = e[3];
  Copy3(s->ambientColor, p);
  s->ambientIntensity = p[3] * kByte;
  Copy3(s->sunColor, p + 4);
  s->sunIntensity = p[7] * kByte;
  if (!Name(c, e[4], &s->extraName)) return false;
  p = e[5];
  s->skyA = p[0] * kByte;
  for (int i = 0; i < 3; ++i)
    if (!Name(c, p + 1 + 2 * i, &s->skyTexture[i])) return false;
  if (!Name(c, p + 7, &s->sunTexture)) return false;
  s->hazeWidth = p[9] * kByte;
  // Centres the 16-bit value on zero: 32768 is no scroll, 49152 is 0.5 and 0 is -1.
  s->scroll1 = float(ByteGetU16(p + 10)) * kScroll - 1.0f;
  s->scroll2 = float(ByteGetU16(p + 12)) * kScroll - 1.0f;
  s->sunSize = p[14] * kByte;
  // The shorter sky entry has no sixteenth byte, so the offset is 0 there.
  s->hazeOffset = c->skySize == kSkyLongSize ? p[15] * kByte : 0.0f;
  p = e[6];
  if (p[0] > kMaxWaterKind) return false;
  s->waterKind = p[0];
  // Bits outside the mask are dropped quietly, whereas an unknown water kind fails the record.
  s->waterFlags = ByteGetU32(p + 1) & kWaterFlagMask;
  for (int i = 0; i < 10; ++i) s->water[i] = EnvDataF32(p + 5 + 4 * i);
  Copy4(s->waterColorA, p + 45);
  Copy4(s->waterColorB, p + 49);
  if (!Name(c, p + 53, &s->waterTextureA) || !Name(c, p + 55, &s->waterTextureB)) return false;
  p = e[7];
  s->windAzimuth = p[0] * kAngle;
  s->windElevation = p[1] * kAngle;
  // Angles past a quarter turn are turned into negative ones: a byte of 240 is 5.89, which becomes
  // -0.39.
  if (s->windElevation > kHalfPi) s->windElevation -= kTwoPi;
  s->windGust = p[2] * kByte;
  s->windSpeed = p[3] * 3.90625f;

  constexpr uint32_t kBits[kTableCount] = {ENV_GROUP_CLOUD, ENV_GROUP_TINT,  ENV_GROUP_FOG,   ENV_GROUP_LIGHTS,
                                           ENV_GROUP_EXTRA, ENV_GROUP_SKY,   ENV_GROUP_WATER, ENV_GROUP_WIND};
  // Index 0 means the record does not set that group. The values of entry 0 are still copied in,
  // but the group's bit stays clear; indices 3, 0, 0, 0, 0, 0, 0, 1 give cloud and wind.
  s->groups = 0;
  for (uint32_t t = 0; t < kTableCount; ++t)
    if (index[t]) s->groups |= kBits[t];
  return true;
}

bool ReadDefault(ImportContext* c, uint32_t id) {
  const uint8_t* p;
  if (!SubChunk(c, id) || !(p = c->reader.Take(kDefaultSize))) return false;
  EnvSettings& d = c->env->defaults.s;
  // The old defaults own interned names, which have to be released before Fill overwrites the
  // pointers.
  EnvSettingsRelease(&d);
  d.cloudTexture = d.extraName = d.sunTexture = d.waterTextureA = d.waterTextureB = nullptr;
  d.skyTexture[0] = d.skyTexture[1] = d.skyTexture[2] = nullptr;
  // Fill does not touch the sun angle, so it is set here and the regions inherit it through their
  // copy of the defaults.
  d.sunAngle = p[kSelectionSize] * kAngle;
  if (!Fill(c, p, &d)) {
    // Names left as the chunk's pointers would be released later: clear them.
    d = EnvSettingsDefault();
    return false;
  }
  EnvSettingsIntern(&d);
  // The defaults count as setting all groups. This has to follow Fill, which works out the bits
  // from the indices.
  d.groups = 0xFFFFFFFFu;
  c->haveDefaults = true;
  return true;
}

bool ReadRegions(ImportContext* c, uint32_t id) {
  uint32_t count = 0;
  if (!SubChunk(c, id) || !c->reader.U16(&count)) return false;
  // Dividing the bytes left avoids a product that could overflow: 100 bytes hold at most 3
  // regions.
  if (c->reader.Left() / kRegionSize < count) return false;
  Array<EnvRegion*>& regions = c->env->regions;
  regions.Reserve(regions.Count() + count);
  const EnvSettings& d = c->env->defaults.s;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = c->reader.Take(kRegionSize);
    auto* region = new EnvRegion();
    // The copy supplies what a region record lacks, so the defaults must have been read. The
    // copied names are borrowed; when Fill succeeds it has replaced them all.
    region->s = d;
    region->s.centreX = float(I32(p + 16));
    region->s.centreY = float(I32(p + 20));
    const float inner = float(ByteGetU32(p + 24));
    const float outer = float(ByteGetU32(p + 28));
    // Radii are kept squared: 300 is stored as 90000.
    region->s.innerSq = inner * inner;
    region->s.outerSq = outer * outer;
    if (!Fill(c, p, &region->s)) {
      delete region;  // its names are the chunk's, never interned
      return false;
    }
    EnvSettingsIntern(&region->s);
    regions.Add(region);
  }
  // A blend weighs each region once and the defaults: room for them all, not
  // as the camera reaches them.
  for (Array<EnvKeyWeight>* keys : {&c->env->cloudKeys, &c->env->skyKeys}) keys->Reserve(regions.Count() + 1);
  return true;
}

bool ReadTags(ImportContext* c, uint32_t id) {
  uint32_t count = 0;
  if (!SubChunk(c, id) || !c->reader.U16(&count)) return false;
  if (c->reader.Left() / kTagSize < count) return false;
  EnvState* env = c->env;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = c->reader.Take(kTagSize);
    // Regions must have been read by now, as the tag is tied to one by its index or, with no
    // region, to the defaults.
    const uint32_t region = ByteGetU16(p + 2);
    if (region != kNoName && region >= env->regions.Count()) {
      LogMsg(2, "Environment tag names region %u of %u", region, env->regions.Count());
      return false;
    }
    auto* tag = new EnvTag{ByteGetU16(p), region == kNoName ? -1 : int32_t(region), p[4]};
    // The list holds repeated tags too, while the lookup keeps the first of a number. The owner
    // below ends up pointing at its last tag.
    env->tagList.Add(tag);
    env->tags.emplace(tag->number, tag);  // a repeated number: lookups find the first
    EnvRegion* owner = region == kNoName ? &env->defaults : env->regions[region];
    owner->tag = tag;
  }
  return true;
}

bool ReadOutlines(ImportContext* c, uint32_t id) {
  const uint8_t* mark = c->reader.pos;
  if (!SubChunk(c, id)) {
    c->reader.pos = mark;  // optional: the next sub-chunk is another
    return true;
  }
  uint32_t count = 0;
  if (!c->reader.U16(&count)) return false;
  // Tests merely that the headers could fit; the points vary in number and are taken per outline
  // below.
  if (c->reader.Left() / kOutlineHeader < count) return false;
  EnvState* env = c->env;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* h = c->reader.Take(kOutlineHeader);
    if (!h) return false;
    const uint32_t n = h[0];
    const uint32_t region = ByteGetU16(h + 1);
    const uint8_t* points = c->reader.Take(size_t(n) * kPointSize);
    if (!points) return false;
    if (region >= env->regions.Count()) {
      LogMsg(2, "Environment outline names region %u of %u", region, env->regions.Count());
      return false;
    }
    EnvRegion* r = env->regions[region];
    for (uint32_t k = 0; k < n; ++k) r->outline.Add({EnvDataF32(points + k * kPointSize), EnvDataF32(points + k * kPointSize + 4)});
    // An outline without points leaves the region's own centre and radii in force.
    if (r->outline.IsEmpty()) continue;
    Vec2 centre;
    float largest;
    // The outline replaces the region's centre and outer distance; the inner one stays as read. A
    // second outline for the same region adds to its points, and the average then covers both.
    PointsAverage(r->outline, &centre, &largest);
    r->s.centreX = centre.x;
    r->s.centreY = centre.y;
    r->s.outerSq = largest;
  }
  return true;
}

// In block order; sub-chunk 10 has no reader.
constexpr Reader kReaders[13] = {ReadTable, ReadTable,   ReadTable,  ReadTable, ReadTable, ReadTable,   ReadTable,
                                 ReadTable, ReadDefault, ReadRegions, nullptr,  ReadTags,  ReadOutlines};

// The names lie end to end, each with its terminator, and an empty one ends the list. A name's
// index is its place in that order.
void SplitNames(const wchar* names, Array<const wchar*>* out) {
  if (!names) return;
  for (const wchar* p = names; *p; p += StrLenW(p) + 1) out->Add(p);
}

bool DataImport(ImportContext* c) {
  uint32_t magic = 0, version = 0;
  if (!c->reader.U32(&magic) || !c->reader.U32(&version)) return false;
  if (magic != ENV_MAGIC || (version & 0xFFFF) != ENV_VERSION_LOW) return false;
  // Must be settled before the tables are read. The low half of the version has to match; a
  // nonzero high half means 16-byte sky entries.
  c->skySize = (version >> 16) ? kSkyLongSize : kEntrySize[5];
  // The order matters: selections need the tables, regions the defaults, and tags and outlines the
  // regions.
  for (uint32_t id = 0; id < 13; ++id)
    if (kReaders[id] && !kReaders[id](c, id)) return false;
  // The closing id has to come right after the last sub-chunk, which also catches a block whose
  // sizes went out of step.
  return SubChunk(c, kEnvDataEndId);
}
}  // namespace

EnvState* EnvImport(const MapRect& area, uint32_t size, const void* data, const wchar* names,
                    const TrnTerrain* terrain, MapWater* water) {
  auto* env = new EnvState();
  // Without data the size is taken as 0, so the first read fails and the import ends as malformed.
  ImportContext c{env, ByteReader(data, data ? size : 0), Array<const wchar*>(64), {}};
  SplitNames(names, &c.names);
  if (!DataImport(&c)) {
    LogMsg(2, "Environment data is malformed");
    // Frees whatever was read before the failure. On success the caller owns the result.
    EnvFree(env);
    return nullptr;
  }
  if (!EnvSetUp(env, area, terrain, water)) {
    EnvFree(env);
    return nullptr;
  }
  return env;
}

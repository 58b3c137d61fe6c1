// Lights, light zones and the light-slot cache.
#include "Engine/Graphics/GrLightInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"

#include <cmath>
#include <cstring>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Keeps lights in zones, picks the ones that reach a given bound and maps them to a small set of
// light slots. A zone holds its lights as members and files the enabled ones either in a light
// list or, when they are point lights with a finite radius and the zone has an index, in that
// index. GrLightChoose walks the zones and has GrLightRecordSlot append a set-light command when a
// light does not own its slot. Changing a light's data releases its slot, so the next use sends it
// again. The slot cache, the zone pointers and the gather buffer are globals shared by all zones.
static const uint32_t kListOffset = static_cast<uint32_t>(offsetof(CIGrLight, listLink));
static const uint32_t kMemberOffset = static_cast<uint32_t>(offsetof(CIGrLight, memberLink));
static const uint32_t kIndexOffset = static_cast<uint32_t>(offsetof(CIGrLight, index));
#pragma GCC diagnostic pop

namespace {

constexpr float kGrLightInf = std::numeric_limits<float>::infinity();
constexpr float kInv255 = 0.003921569f;
constexpr uint32_t kLightKey = HandleKey("grlt");
constexpr uint32_t kZoneKey = HandleKey("grlz");

CIGrLightZone* g_defaultZone = nullptr;  // one reference
CIGrLightZone* g_currentZone = nullptr;  // not counted: zones clear it as they go
// Largest number of lights a single ChooseFromZone call has taken since the last
// GrLightStatisticHook.
uint32_t g_frameMaximum = 0;
Array<void*> g_gathered(64);  // the index query's results, reused

// The slot cache: entry i is slot i. The entries form one list by index,
// taken from the front and moved to the back when used.
struct SlotCache {
  // Null marks a free slot. Free entries stand before owned ones in the list: owned entries go to
  // the back and released ones to the front, and GrLightSlotsReleaseHook relies on this.
  CIGrLight* owner[GR_LIGHT_SLOTS];
  uint8_t prev[GR_LIGHT_SLOTS + 1];  // index GR_LIGHT_SLOTS is the head
  uint8_t next[GR_LIGHT_SLOTS + 1];

  // Builds a ring closed by the head. With four slots, next runs 0, 1, 2, 3, 4 (the head) and back
  // to 0, while prev[0] is 4.
  void Reset() {
    for (uint32_t i = 0; i <= GR_LIGHT_SLOTS; ++i) {
      prev[i] = static_cast<uint8_t>(i == 0 ? GR_LIGHT_SLOTS : i - 1);
      next[i] = static_cast<uint8_t>(i == GR_LIGHT_SLOTS ? 0 : i + 1);
      if (i < GR_LIGHT_SLOTS) owner[i] = nullptr;
    }
  }
  void Unlink(uint32_t e) {
    next[prev[e]] = next[e];
    prev[next[e]] = prev[e];
  }
  void InsertAfter(uint32_t e, uint32_t at) {
    prev[e] = static_cast<uint8_t>(at);
    next[e] = next[at];
    prev[next[at]] = static_cast<uint8_t>(e);
    next[at] = static_cast<uint8_t>(e);
  }
  void ToBack(uint32_t e) {
    Unlink(e);
    // The last entry is read after Unlink. If e was itself the last one, reading it earlier would
    // link e to itself.
    InsertAfter(e, prev[GR_LIGHT_SLOTS]);
  }
  void ToFront(uint32_t e) {
    Unlink(e);
    InsertAfter(e, GR_LIGHT_SLOTS);
  }
};
SlotCache MakeCache() {
  SlotCache c;
  c.Reset();
  return c;
}
SlotCache g_grLightCache = MakeCache();

CIGrLight* LightOf(HGrLight handle) {
  EDASSERTMSG(handle, "GrLight: null light handle");
  return static_cast<CIGrLight*>(HandleGetObject(handle, kLightKey));
}
CIGrLightZone* ZoneOf(HGrLightZone handle) {
  EDASSERTMSG(handle, "GrLight: null zone handle");
  return static_cast<CIGrLightZone*>(HandleGetObject(handle, kZoneKey));
}

void ReleaseSlot(CIGrLight* light) {
  // The owner test is needed because a light keeps its slot number after another light has taken
  // the slot; without it, a release would throw out the new owner.
  if (g_grLightCache.owner[light->slot] == light) {
    g_grLightCache.owner[light->slot] = nullptr;
    g_grLightCache.ToFront(light->slot);
  }
}

void ReadColor(const uint32_t* color, float intensity, float out[3]) {
  EDASSERTMSG(color, "GrLight: null colour");
  // Blue, green, red: the value's low three bytes.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((*color >> (8 * i)) & 0xFF) * intensity * kInv255;
}

// Decides between index and light list. It depends on type, radius and the zone's index, so a
// change to the radius or the index must be followed by UpdateMembership.
bool Indexable(const CIGrLight* light, const CIGrLightZone* zone) {
  return light->type == GR_LIGHT_POINT && zone->index && std::isfinite(light->radius);
}

// Puts an enabled light in the index or the light list, or a disabled one in neither.
void UpdateMembership(CIGrLight* light) {
  CIGrLightZone* zone = light->zone;
  if (!light->enabled) {
    if (ListLinkIsLinked(&light->listLink)) zone->lights.Unlink(light);
    // This also runs for point lights that were in the light list and not in the index, such as
    // those with an infinite radius.
    if (zone->index && light->type == GR_LIGHT_POINT) PartitionRemove(zone->index, light);
    return;
  }
  if (Indexable(light, zone)) {
    // Serves both a first insertion and a move, since every change of position or radius comes
    // through here.
    PartitionUpdateRadius(zone->index, light, light->position.x, light->position.y, light->radius);
    // Room for a query to gather every light the index holds, so that the
    // first query of a crowded place costs no heap call.
    g_gathered.Reserve(zone->index->linked);
    if (ListLinkIsLinked(&light->listLink)) zone->lights.Unlink(light);
    return;
  }
  // Reached by a point light whose radius has become infinite: it leaves the index and joins the
  // list below.
  if (zone->index && light->type == GR_LIGHT_POINT) PartitionRemove(zone->index, light);
  if (ListLinkIsLinked(&light->listLink)) return;
  // Lights are chosen in list order, so directional lights get slots first.
  if (light->type == GR_LIGHT_DIRECTIONAL) {
    zone->lights.AddHead(light);
  } else {
    zone->lights.AddTail(light);
  }
}

void DropIndex(CIGrLightZone* zone) {
  if (!zone->index) return;
  PartitionClear(zone->index);
  delete zone->index;
  zone->index = nullptr;
}

// Moves every enabled light into its place for the zone's current index.
void Regroup(CIGrLightZone* zone) {
  // Walking members here is sound because UpdateMembership changes the list and index links but
  // leaves the member link alone.
  for (CIGrLight* light : zone->members) UpdateMembership(light);
}

void SetArea(CIGrLightZone* zone, const float area[4], uint32_t factor) {
  // The old index goes first; its lights fall back to the light list, so
  // none is lost when the new area is refused or does not reach them.
  EDASSERTMSG(PartitionFactorValid(factor), "GrLightZoneSetArea: cell factor not a power of two in 2..32");
  DropIndex(zone);
  // With the index gone, Indexable is false for every light, so each enabled one ends up in the
  // light list and stays selectable if a check below returns early.
  Regroup(zone);
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(area[i])) {
      LogMsg(1, "GrLightZoneSetArea: area (%g, %g, %g, %g) is not finite; the zone keeps no index.\n", area[0],
             area[1], area[2], area[3]);
      return;
    }
  }
  uint32_t columns, rows;
  PartitionCounts(area, factor, &columns, &rows);
  if (columns > PARTITION_MAX_CELLS || rows > PARTITION_MAX_CELLS) {
    LogMsg(1, "GrLightZoneSetArea: area of %u x %u cells is above %u; the zone keeps no index.\n", columns, rows,
           PARTITION_MAX_CELLS);
    return;
  }
  zone->index = new Partition();
  zone->index->linkOffset = kIndexOffset;
  PartitionInit(zone->index, area, factor);
  // Area and factor are stored only once an index exists, and GrLightZoneClone reads them only
  // under the same condition.
  std::memcpy(zone->area, area, sizeof(zone->area));
  zone->factor = factor;
  // The second pass moves enabled point lights of finite radius out of the list and into the new
  // index.
  Regroup(zone);
}

// The caller receives the zone with one reference and must release it or keep it.
CIGrLightZone* NewZone(uint32_t flags) {
  auto* zone = new CIGrLightZone();
  zone->flags = flags;
  zone->AddRef();
  return zone;
}

// Creates the default zone on first use. It becomes current only when no other zone has been
// selected.
CIGrLightZone* DefaultZone() {
  if (!g_defaultZone) {
    g_defaultZone = NewZone(0);
    if (!g_currentZone) g_currentZone = g_defaultZone;
  }
  return g_defaultZone;
}

CIGrLight* NewLight(CIGrLightZone* zone, uint32_t type, bool owned) {
  auto* light = new CIGrLight();
  light->type = type;
  light->zone = zone;
  light->ownedByZone = owned;
  // An ordinary light keeps its zone alive. A clone does not, because the zone holds the clone's
  // reference instead; counting both ways would form a cycle that never frees.
  if (!owned) zone->AddRef();
  zone->members.AddTail(light);
  light->AddRef();
  return light;
}

HGrLight CreateInZone(CIGrLightZone* zone, uint32_t type, const uint32_t* color, float intensity) {
  // An unknown type yields a null handle before anything is allocated.
  if (type > GR_LIGHT_POINT) return nullptr;
  CIGrLight* light = NewLight(zone, type, false);
  ReadColor(color, intensity, light->diffuse);
  UpdateMembership(light);
  HGrLight handle = HandleCreate(light, "HGrLight", kLightKey);
  light->Release();
  return handle;
}

// Tests the cube around the light against the bound: a light at x = 10 with radius 4 spans 6 to 14
// on that axis.
bool Overlaps(const CIGrLight* light, const GrBound& bound) {
  Vec3 lo{light->position.x - light->radius, light->position.y - light->radius, light->position.z - light->radius};
  Vec3 hi{light->position.x + light->radius, light->position.y + light->radius, light->position.z + light->radius};
  return GrBoundBoxOverlap(bound, lo, hi) != 0;
}

// Records a chosen light; false when no slot is left.
bool Take(CIGrDevice* device, CIGrLight* light, uint32_t* partMask, uint32_t* batchMask, uint32_t* count) {
  uint32_t slot = GrLightRecordSlot(device, light, *batchMask);
  if (slot == GR_LIGHT_NO_SLOT) return false;
  *partMask |= 1u << slot;
  *batchMask |= 1u << slot;
  ++*count;
  return true;
}

// Takes lights from the list first, then from the index. A return of 0 means the slots ran out;
// bits already set in both masks stay set, and the frame maximum is not updated.
int ChooseFromZone(CIGrDevice* device, CIGrLightZone* zone, const GrBound& bound, int pointLights,
                   uint32_t* partMask, uint32_t* batchMask) {
  uint32_t count = 0;
  for (CIGrLight* light : zone->lights) {
    EDASSERTMSG(!Indexable(light, zone), "GrLight: bounded point light outside the index");
    // The box test is skipped for an infinite range, which is what directional lights keep from
    // construction.
    if (std::isfinite(light->range) && !Overlaps(light, bound)) continue;
    if (light->type == GR_LIGHT_POINT && !pointLights) continue;
    if (!Take(device, light, partMask, batchMask, &count)) return 0;
  }
  if (zone->index && pointLights) {
    float r = bound.radius;
    // The index is queried in x and y only. A bound centred at (10, 20) with radius 5 asks for 5
    // to 15 by 15 to 25; height is left to the Overlaps test below.
    float rect[4] = {bound.centre.x - r, bound.centre.y - r, bound.centre.x + r, bound.centre.y + r};
    PartitionQueryRect(zone->index, PartitionCellRange(zone->index, rect));
    g_gathered.SetCount(0);
    PartitionCollect(zone->index, &g_gathered);
    for (void* item : g_gathered) {
      auto* light = static_cast<CIGrLight*>(item);
      if (std::isfinite(light->range) && !Overlaps(light, bound)) continue;
      if (!Take(device, light, partMask, batchMask, &count)) return 0;
    }
  }
  if (count >= g_frameMaximum) g_frameMaximum = count;
  return 1;
}

void RecordSetLight(CIGrDevice* device, const CIGrLight* light, uint32_t slot) {
  uint8_t* rec = GrDeviceAppendCommand(device, GrRec::LIGHT_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_LIGHT);
  GrWr32(rec, GrRec::LIGHT_SLOT, slot);
  GrWr32(rec, GrRec::LIGHT_TYPE, light->type);
  for (uint32_t i = 0; i < 3; ++i) {
    GrWrF32(rec, GrRec::LIGHT_DIFFUSE + 4 * i, light->diffuse[i]);
    GrWrF32(rec, GrRec::LIGHT_AMBIENT + 4 * i, light->ambient[i]);
  }
  // For a directional light these three values are its direction, which GrLightSetDirection stores
  // in position.
  GrWrF32(rec, GrRec::LIGHT_POSITION, light->position.x);
  GrWrF32(rec, GrRec::LIGHT_POSITION + 4, light->position.y);
  GrWrF32(rec, GrRec::LIGHT_POSITION + 8, light->position.z);
  GrWrF32(rec, GrRec::LIGHT_RANGE, light->range);
  GrWrF32(rec, GrRec::LIGHT_RADIUS, light->radius);
}

// A vector (turned) or a point (turned and moved) by the top of the object stack.
Vec3 ByObjectTop(const Vec3& v, bool point) {
  const auto& m = GrTransGetTop(GR_STACK_OBJECT)->m;
  auto row = [&](int i) {
    // With a row of 2, 0, 0, 5 and v.x = 3, a vector gives 6 and a point gives 11, as only a point
    // takes the fourth column.
    float r = m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z;
    return point ? r + m[i][3] : r;
  };
  return {row(0), row(1), row(2)};
}

}  // namespace

// A new point light is unbounded, so it stays in the light list until GrLightSetRange gives it a
// finite radius.
CIGrLight::CIGrLight() : range(kGrLightInf), radius(kGrLightInf) {}

CIGrLight::~CIGrLight() {
  // No cache entry may name a destroyed light.
  ReleaseSlot(this);
  if (!zone) return;
  // Marking the light disabled makes UpdateMembership take it out of both the list and the index.
  enabled = 0;
  UpdateMembership(this);
  zone->members.Unlink(this);
  CIGrLightZone* old = zone;
  zone = nullptr;
  // The release comes last, since it may destroy the zone; by then the light is no longer linked
  // into it.
  if (!ownedByZone) old->Release();
}

CIGrLightZone::CIGrLightZone() : lights(kListOffset), members(kMemberOffset) {}

CIGrLightZone::~CIGrLightZone() {
  DropIndex(this);
  lights.UnlinkAll();
  // Only clones are left: ordinary lights hold the zone.
  while (CIGrLight* light = members.First()) {
    members.Unlink(light);
    // Clearing the zone first makes the light's destructor return early instead of touching a zone
    // that is being torn down.
    light->zone = nullptr;
    light->Release();
  }
  if (g_defaultZone == this) g_defaultZone = nullptr;
  // The default pointer is cleared just before, so when this zone was both default and current,
  // the current zone becomes null rather than dangling.
  if (g_currentZone == this) g_currentZone = g_defaultZone;
}

HGrLight GrLightCreate(uint32_t type, const uint32_t* color, float intensity) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  return CreateInZone(DefaultZone(), type, color, intensity);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint32_t* color, float intensity) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  return CreateInZone(ZoneOf(zone), type, color, intensity);
}

static void SetEnabled(HGrLight handle, uint32_t enabled) {
  CIGrLight* light = LightOf(handle);
  if (light->enabled == enabled) return;
  light->enabled = enabled;
  UpdateMembership(light);
  // Giving up the slot lets other lights take it sooner, and a light enabled again is sent afresh.
  ReleaseSlot(light);
}
void GrLightDisable(HGrLight light) { SetEnabled(light, 0); }
void GrLightEnable(HGrLight light) { SetEnabled(light, 1); }

void GrLightSetColor(HGrLight handle, const uint32_t* color, float intensity) {
  CIGrLight* light = LightOf(handle);
  // Only the ambient part changes here; the colour given at creation goes to diffuse, as in
  // GrLightSetDiffuse.
  ReadColor(color, intensity, light->ambient);
  ReleaseSlot(light);
}

void GrLightSetDiffuse(HGrLight handle, const uint32_t* color, float intensity) {
  CIGrLight* light = LightOf(handle);
  ReadColor(color, intensity, light->diffuse);
  ReleaseSlot(light);
}

void GrLightSetRange(HGrLight handle, float range, float radius) {
  CIGrLight* light = LightOf(handle);
  EDASSERTMSG(light->type == GR_LIGHT_POINT, "GrLightSetRange: not a point light");
  if (light->range == range && light->radius == radius) return;
  light->range = range;
  light->radius = radius;
  ReleaseSlot(light);
  // A new radius can move the light between list and index, so membership is settled after both
  // values are stored.
  UpdateMembership(light);
}

void GrLightSetDirection(HGrLight handle, const Vec3& direction, int transform) {
  CIGrLight* light = LightOf(handle);
  EDASSERTMSG(light->type == GR_LIGHT_DIRECTIONAL, "GrLightSetDirection: not a directional light");
  Vec3 v = transform ? ByObjectTop(direction, false) : direction;
  float scale = Vec3LengthSq(v);
  // The fast root takes only finite non-zero values; a vector without a
  // direction is kept as zero, which lights nothing.
  if (scale > 0.0f && std::isfinite(scale)) {
    // The squared length is replaced by its inverse root: (0, 3, 4) gives 25, then about 0.2, and
    // the vector becomes roughly (0, 0.6, 0.8).
    MathFastRsqrt(&scale);
    v = Vec3Scaled(v, scale);
  } else {
    v = {};
  }
  light->position = v;
  ReleaseSlot(light);
}

void GrLightSetPosition(HGrLight handle, const Vec3& position, int transform) {
  CIGrLight* light = LightOf(handle);
  EDASSERTMSG(light->type == GR_LIGHT_POINT, "GrLightSetPosition: not a point light");
  Vec3 p = transform ? ByObjectTop(position, true) : position;
  // An unchanged position keeps the slot, which avoids sending the light again.
  if (p.x == light->position.x && p.y == light->position.y && p.z == light->position.z) return;
  light->position = p;
  ReleaseSlot(light);
  UpdateMembership(light);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  CIGrLightZone* zone = NewZone(flags);
  HGrLightZone handle = HandleCreate(zone, "HGrLightZone", kZoneKey);
  zone->Release();
  return handle;
}

void GrLightZoneSetCurrent(HGrLightZone zone) { g_currentZone = ZoneOf(zone); }
// The result is null while no default zone exists; GrLightChoose accepts that.
void GrLightZoneResetCurrent() { g_currentZone = g_defaultZone; }

void GrLightZoneSetArea(HGrLightZone zone, const float area[4], uint32_t factor) {
  EDASSERTMSG(area, "GrLightZoneSetArea: null area");
  // A null handle stands for the default zone, which is created if needed.
  SetArea(zone ? ZoneOf(zone) : DefaultZone(), area, factor);
}

CIGrLightZone* GrLightZoneGetCurrent() { return g_currentZone; }
CIGrLightZone* GrLightZoneGetDefault() { return g_defaultZone; }

// Returns the slot holding this light's data, or GR_LIGHT_NO_SLOT when the batch already uses
// every slot. Slots set in batchMask are not given to another light, as that would replace data
// the batch refers to.
uint32_t GrLightRecordSlot(CIGrDevice* device, CIGrLight* light, uint32_t batchMask) {
  if (g_grLightCache.owner[light->slot] == light) {
    g_grLightCache.ToBack(light->slot);  // the back end still has it
    return light->slot;
  }
  uint32_t entry = GR_LIGHT_NO_SLOT;
  // The light's former slot is tried first. The mask test still matters for a free slot, because a
  // light changed in mid-batch releases its slot while the batch keeps the bit.
  if (!g_grLightCache.owner[light->slot] && !(batchMask & (1u << light->slot))) {
    entry = light->slot;
  } else {
    // From the front come free slots, then owned ones from the least recently used. With the order
    // 0, 2, 1 and a batchMask of binary 101, slots 0 and 2 are passed over and 1 is taken.
    for (uint32_t e = g_grLightCache.next[GR_LIGHT_SLOTS]; e != GR_LIGHT_SLOTS; e = g_grLightCache.next[e]) {
      if (!(batchMask & (1u << e))) {
        entry = e;
        break;
      }
    }
  }
  if (entry == GR_LIGHT_NO_SLOT) return GR_LIGHT_NO_SLOT;
  // An evicted owner keeps its slot number and is sent again at its next use.
  g_grLightCache.owner[entry] = light;
  g_grLightCache.ToBack(entry);
  light->slot = entry;
  RecordSetLight(device, light, entry);
  return entry;
}

// Tries extra, then the given or current zone, then the default zone unless the chosen zone is
// exclusive. partMask starts empty at each call, while batchMask gathers bits across calls and is
// the caller's to clear. Earlier zones get slots first when they run short.
int GrLightChoose(CIGrDevice* device, CIGrLightZone* zone, CIGrLightZone* extra, const GrBound& bound,
                  int pointLights, uint32_t* partMask, uint32_t* batchMask) {
  *partMask = 0;
  if (extra && !ChooseFromZone(device, extra, bound, pointLights, partMask, batchMask)) return 0;
  if (!zone) zone = g_currentZone;
  if (!zone) return 1;
  if (!ChooseFromZone(device, zone, bound, pointLights, partMask, batchMask)) return 0;
  if (zone != g_defaultZone && !(zone->flags & GR_LIGHT_ZONE_EXCLUSIVE) && g_defaultZone) {
    return ChooseFromZone(device, g_defaultZone, bound, pointLights, partMask, batchMask);
  }
  return 1;
}

CIGrLightZone* GrLightZoneClone(CIGrLightZone* source) {
  CIGrLightZone* zone = NewZone(source->flags);
  // The index is set up before any light is added, so each clone is filed once, directly in its
  // final place.
  if (source->index) SetArea(zone, source->area, source->factor);
  // Every enabled light: those in the list, in the index, and bounded ones
  // outside the area, which the index holds nowhere.
  for (CIGrLight* from : source->members) {
    if (!from->enabled) continue;
    CIGrLight* light = NewLight(zone, from->type, true);
    std::memcpy(light->diffuse, from->diffuse, sizeof(light->diffuse));
    std::memcpy(light->ambient, from->ambient, sizeof(light->ambient));
    light->position = from->position;
    light->range = from->range;
    light->radius = from->radius;
    // The number is only a preference: the cache still names the source light as owner, so the
    // clone gets a slot of its own when first used.
    light->slot = from->slot;
    // This must follow the copies above, because position and radius decide where the light is
    // filed.
    UpdateMembership(light);
  }
  return zone;
}

void GrLightSlotsReleaseHook(uint32_t) {
  // Walks from the back and stops at the first free entry, since the ones before it are free too.
  // No relinking is needed, as every entry ends up free.
  for (uint32_t e = g_grLightCache.prev[GR_LIGHT_SLOTS]; e != GR_LIGHT_SLOTS && g_grLightCache.owner[e];) {
    g_grLightCache.owner[e] = nullptr;
    e = g_grLightCache.prev[e];
  }
}

void GrLightStatisticHook(uint32_t) {
  GrPerfCount(5, g_frameMaximum);
  g_frameMaximum = 0;
}

uint32_t GrLightFrameMaximum() { return g_frameMaximum; }
// The slot is not range-checked and must be below GR_LIGHT_SLOTS.
CIGrLight* GrLightSlotOwner(uint32_t slot) { return g_grLightCache.owner[slot]; }

void GrLightTestReset() {
  if (g_defaultZone) {
    CIGrLightZone* zone = g_defaultZone;
    // The globals are cleared before the release. Ordinary lights may keep the old zone alive
    // longer, and its later destruction then leaves a newer default zone untouched.
    g_defaultZone = nullptr;
    if (g_currentZone == zone) g_currentZone = nullptr;
    zone->Release();
  }
  g_currentZone = nullptr;
  g_grLightCache.Reset();
  g_frameMaximum = 0;
}

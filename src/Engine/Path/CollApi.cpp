// Collision outlines: reading the block, turning it into path build input,
// and the collision row of the map's chunk table.
#include "Engine/Path/CollApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapFileApi.h"

namespace {
// Reads the map's collision block into a CollSet and flattens that set into the vertex and edge
// point lists of the path build. The chunk table row decides how much is read: an import leaves an
// empty set on the map, while the expansion parses the block into the bloat context. Whoever holds
// a set releases it through CollDestroy, since the outlines are separate heap objects that the
// set's array only points to.
constexpr uint32_t kCollHeaderBytes = 9;
constexpr uint32_t kCollPointBytes = 9;

// Coordinates are stored as signed whole numbers, so the bits are converted by value, not
// reinterpreted: 0xFFFFFFFF becomes -1.0.
float CollFloatOf(const uint8_t* p) { return float(int32_t(ByteGetU32(p))); }

void CollRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->collision, "collision outlines made twice");
  map->collision = CollCreateEmpty();
}

// A loaded map keeps no outlines: only the expansion parses them.
bool CollRowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                   MsProgress*, MapState* map) {
  EDASSERTMSG(!map->collision, "collision outlines made twice");
  map->collision = CollLoad(size, data, 0);
  return map->collision != nullptr;
}

void CollRowDestroy(MapDataForm, MapState* map) {
  EDASSERTMSG(map->collision, "collision outlines destroyed without a set");
  CollDestroy(map->collision);
  map->collision = nullptr;
}

bool CollRowBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*,
                  MapBloatContext* context, MsProgress*, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  EDASSERTMSG(!context->collision, "collision outlines made twice");
  if (size) output->Append(static_cast<const uint8_t*>(data), size);
  // A map without the chunk still gets a set, an empty one, so null here means only a refused
  // block.
  context->collision = data ? CollLoad(size, data, 1) : CollCreateEmpty();
  return context->collision != nullptr;
}

void CollRowBloatFree(MapBloatContext* context) {
  if (!context->collision) return;
  CollDestroy(context->collision);
  context->collision = nullptr;
}

[[maybe_unused]] const bool s_collRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_COLLISION, CollRowCreate, CollRowImport, CollRowDestroy, CollRowBloat,
                       CollRowBloatFree);
  return true;
}();
}  // namespace

CollSet* CollCreateEmpty() { return new CollSet; }

CollSet* CollLoad(uint32_t size, const void* data, uint32_t parse) {
  CollSet* set = new CollSet;
  if (!parse) return set;
  ByteReader reader(data, data ? size : 0);
  const uint8_t* head = reader.Take(kCollHeaderBytes);
  // Take gives null for a block shorter than the header, so that test has to come before the bytes
  // are looked at.
  if (!head || ByteGetU32(head) != COLL_MAGIC || head[4] != 0) {
    CollDestroy(set);
    return nullptr;
  }
  const uint32_t outlineCount = ByteGetU16(head + 5);
  const uint32_t total = ByteGetU16(head + 7);
  // Both counts are 16-bit, so what they reserve stays small whatever the data.
  set->outlines.Reserve(outlineCount);
  set->points.GrowToCount(total);
  uint32_t used = 0;
  for (uint32_t i = 0; i < outlineCount; ++i) {
    uint32_t n = 0;
    // used never passes total, so the subtraction cannot wrap. With total 10 and used 7, an
    // outline of 3 points passes and one of 4 is refused, which keeps points[used++] inside the
    // array.
    if (!reader.U8(&n) || n > total - used) {
      CollDestroy(set);
      return nullptr;
    }
    set->outlines.Add(new CollOutline{i, n, used, 1});
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* p = reader.Take(kCollPointBytes);
      if (!p) {
        CollDestroy(set);
        return nullptr;
      }
      set->points[used++] = {CollFloatOf(p), CollFloatOf(p + 4), p[8]};
    }
  }
  return set;
}

void CollDestroy(CollSet* set) {
  if (!set) return;
  for (CollOutline* o : set->outlines) delete o;
  delete set;
}

void CollToPathSegments(const CollSet* set, Array<PrOutlineVertex>* vertices, Array<Vec2>* edgePoints) {
  if (!set) return;
  uint32_t link = COLL_LINK_FIRST;
  bool open = false;
  for (const CollOutline* o : set->outlines) {
    // An empty outline adds no vertex, so the 0x02 mark below would land on the last vertex of an
    // earlier outline.
    if (!o->count) continue;
    for (uint32_t k = 0; k < o->count; ++k) {
      const CollPoint& p = set->points[o->first + k];
      PrOutlineVertex v{p.x, p.y, 0, 0, 0, 0, 0};
      // An open link is closed before this point may start its own. With A and B flagged and C
      // not, the list becomes A B, B C: B ends one pair and begins the next.
      if (open) {
        edgePoints->Add(Vec2{p.x, p.y});
        open = false;
      }
      if (p.flags & 3) {
        // With both bits set the marks combine to 0x1C.
        if (p.flags & 1) v.flags |= 0x0C;
        if (p.flags & 2) v.flags |= 0x14;
        edgePoints->Add(Vec2{p.x, p.y});
        v.link = uint16_t(link++);
        open = true;
      }
      vertices->Add(v);
    }
    (*vertices)[vertices->Count() - 1].flags |= 0x02;
  }
  if (open) {
    // Nothing closes it: keep the points paired for the flood's wall marks.
    const Vec2 dangling = (*edgePoints)[edgePoints->Count() - 1];
    // The last edge point is the open link's start, because the next one added would have closed
    // it. Its vertex keeps the link number and marks.
    edgePoints->SetCount(edgePoints->Count() - 1);
    LogMsg(2, "Collision outline link at (%g, %g) has no end point", double(dangling.x), double(dangling.y));
  }
}

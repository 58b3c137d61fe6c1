// Reading the expanded path block into a set. The block comes from the
// data archive, where it can be damaged: every count is checked against the
// bytes left before anything is allocated, every index against its array,
// every link list against the sides that use it, and any contradiction
// refuses the whole block.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Engine/Path/PathBuildApi.h"
#include "Engine/Services/MsChunkApi.h"
#include "Engine/Services/MsPathPackApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstring>
#include <vector>

namespace {

constexpr MapDataForm kForm = MapDataForm::Bloated;
constexpr uint32_t kPlaneSubChunks = 10;
// The least bytes a plane takes: ten sub-chunk headers, the counts and the root byte.
constexpr uint64_t kPlaneMinBytes = kPlaneSubChunks * MS_CHUNK_HEADER_SIZE + 32 + 1;
constexpr uint32_t kTrapezoidBytes = 44;
constexpr uint32_t kLinkBytes = 9;
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

enum : uint32_t {
  SUB_COUNTS = 0,
  SUB_VERTICES = 1,
  SUB_TRAPEZOIDS = 2,
  SUB_ROOT = 3,
  SUB_LINES = 4,
  SUB_POINTS = 5,
  SUB_LEAVES = 6,
  SUB_LINKS = 9,
  SUB_LISTS = 10,
  SUB_SEEDS = 11,
  CHUNK_PLANES = 8,
  CHUNK_PROPS = 12,
  CHUNK_OBSTACLES = 13,
  CHUNK_SYNC = 14,
};

// Links waiting for, or found by, their partner on another plane.
struct LinkKey {
  HashLink link;
  uint32_t key;
  PathLink* pathLink;
};

struct Importer {
  PathMapData* data;
  ByteReader* reader;
  PathPlane* plane = nullptr;
  uint32_t planeIndex = 0;
  uint32_t nodeIds = 0;
  uint32_t trapezoidIds = 0;
  Hash<LinkKey> links{HASH_LINK_OFFSET(LinkKey, link)};
  TBlockPool<LinkKey> keys{"PathLinkKey"};

  Importer(PathMapData* d, ByteReader* r) : data(d), reader(r) {}
  ~Importer() {
    while (LinkKey* k = links.First()) {
      links.Remove(k);
      keys.Delete(k);
    }
  }
};

float GetF32(const uint8_t* p) {
  uint32_t bits = ByteGetU32(p);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// One sub-chunk's payload: the header with the id, then `need` bytes that
// must lie inside the stated length; the cursor ends past the payload.
const uint8_t* TakePayload(ByteReader* r, uint32_t id, uint64_t need) {
  uint32_t length = 0;
  if (!MsChunkRead(kForm, r, id, &length)) return nullptr;
  if (need > length) return nullptr;
  return r->Take(length);
}

// A top-level chunk's payload as a reader of its own; the outer cursor moves past it.
bool TakeChunk(ByteReader* r, uint32_t id, ByteReader* chunk) {
  uint32_t length = 0;
  if (!MsChunkRead(kForm, r, id, &length)) return false;
  const uint8_t* p = r->Take(length);
  *chunk = ByteReader(p, p + length);
  return true;
}

// A child reference: none, a leaf, a point node or a line node of this plane.
bool ResolveChild(const PathPlane& plane, uint32_t ref, PathTreeNode** out) {
  if (ref == kNoIndex) {
    *out = nullptr;
    return true;
  }
  if (ref >= 0x80000000u) {
    const uint32_t i = ref - 0x80000000u;
    if (i >= plane.leafCount) return false;
    *out = &plane.leaves[i];
  } else if (ref >= 0x40000000u) {
    const uint32_t i = ref - 0x40000000u;
    if (i >= plane.pointCount) return false;
    *out = &plane.points[i];
  } else {
    if (ref >= plane.lineCount) return false;
    *out = &plane.lines[ref];
  }
  return true;
}

bool ResolveTrapezoid(const PathPlane& plane, uint32_t index, bool noneAllowed, PathTrapezoid** out) {
  if (index == kNoIndex && noneAllowed) {
    *out = nullptr;
    return true;
  }
  if (index >= plane.trapezoidCount) return false;
  *out = &plane.trapezoids[index];
  return true;
}

template <typename T>
T* Carve(uint8_t** at, uint32_t n) {
  *at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(*at) + 15) & ~uintptr_t(15));
  T* p = reinterpret_cast<T*>(*at);
  *at += size_t(n) * sizeof(T);
  return n ? p : nullptr;
}

bool ReadCounts(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_COUNTS, 32);
  if (!p) return false;
  uint32_t c[8];
  for (uint32_t i = 0; i < 8; ++i) c[i] = ByteGetU32(p + 4 * i);
  const uint32_t seeds = c[0], vertices = c[1], trapezoids = c[2], lines = c[3], points = c[4], leaves = c[5],
                 links = c[6], lists = c[7];
  // The records of the nine sub-chunks that follow must fit in what is left.
  const uint64_t need = 8ull * seeds + 8ull * vertices + uint64_t(kTrapezoidBytes) * trapezoids + 16ull * lines +
                        12ull * points + 4ull * leaves + 4ull * lists + uint64_t(kLinkBytes) * links +
                        (kPlaneSubChunks - 1) * MS_CHUNK_HEADER_SIZE + 1;
  if (need > im->reader->Left()) return false;
  // Side link indices are 16-bit with 0xFFFF meaning none.
  if (links > PATH_NO_LINK) return false;
  plane.seedCount = seeds;
  plane.trapezoidCount = trapezoids;
  plane.lineCount = lines;
  plane.pointCount = points;
  plane.leafCount = leaves;
  plane.linkCount = links;
  plane.listCount = lists;
  const size_t bytes = 16 * 7 + size_t(seeds) * sizeof(PathSeedPoint) + size_t(trapezoids) * sizeof(PathTrapezoid) +
                       size_t(lines) * sizeof(PathLineNode) + size_t(points) * sizeof(PathPointNode) +
                       size_t(leaves) * sizeof(PathLeafNode) + size_t(lists) * sizeof(PathTrapezoid*) +
                       size_t(links) * sizeof(PathLink);
  plane.block = MEMALLOC(bytes, MEM_FLAG_ZERO);
  uint8_t* at = static_cast<uint8_t*>(plane.block);
  plane.seeds = Carve<PathSeedPoint>(&at, seeds);
  plane.trapezoids = Carve<PathTrapezoid>(&at, trapezoids);
  plane.lines = Carve<PathLineNode>(&at, lines);
  plane.points = Carve<PathPointNode>(&at, points);
  plane.leaves = Carve<PathLeafNode>(&at, leaves);
  plane.lists = Carve<PathTrapezoid*>(&at, lists);
  plane.links = Carve<PathLink>(&at, links);
  plane.vertices.SetCapacity(vertices, 0);
  return true;
}

bool ReadSeeds(Importer* im) {
  // The stored length is twice the payload: the size comes from the count.
  PathPlane& plane = *im->plane;
  uint32_t id = 0;
  const uint8_t* header = im->reader->Take(MS_CHUNK_HEADER_SIZE);
  if (!header) return false;
  id = header[0];
  if (id != SUB_SEEDS) return false;
  const uint8_t* p = im->reader->Take(size_t(plane.seedCount) * 8);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.seedCount; ++i) plane.seeds[i] = {GetF32(p + 8 * i), GetF32(p + 8 * i + 4)};
  return true;
}

bool ReadVertices(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint32_t n = plane.vertices.Capacity();
  const uint8_t* p = TakePayload(im->reader, SUB_VERTICES, 8ull * n);
  if (!p) return false;
  plane.vertices.SetCapacity(n, n);
  for (uint32_t i = 0; i < n; ++i) plane.vertices[i] = {GetF32(p + 8 * i), GetF32(p + 8 * i + 4)};
  return true;
}

bool ReadTrapezoids(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_TRAPEZOIDS, uint64_t(kTrapezoidBytes) * plane.trapezoidCount);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.trapezoidCount; ++i, p += kTrapezoidBytes) {
    PathTrapezoid& t = plane.trapezoids[i];
    t.id = im->trapezoidIds++;
    for (uint32_t k = 0; k < 2; ++k) {
      if (!ResolveTrapezoid(plane, ByteGetU32(p + 4 * k), true, &t.high[k])) return false;
      if (!ResolveTrapezoid(plane, ByteGetU32(p + 8 + 4 * k), true, &t.low[k])) return false;
    }
    t.leftLink = uint16_t(ByteGetU16(p + 16));
    t.rightLink = uint16_t(ByteGetU16(p + 18));
    if (t.leftLink != PATH_NO_LINK && t.leftLink >= plane.linkCount) return false;
    if (t.rightLink != PATH_NO_LINK && t.rightLink >= plane.linkCount) return false;
    t.highY = GetF32(p + 20);
    t.lowY = GetF32(p + 24);
    t.highLeftX = GetF32(p + 28);
    t.highRightX = GetF32(p + 32);
    t.lowLeftX = GetF32(p + 36);
    t.lowRightX = GetF32(p + 40);
  }
  return true;
}

bool ReadRoot(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_ROOT, 1);
  if (!p) return false;
  // A kind whose array is empty leaves the plane without a tree: nothing locates on it.
  switch (p[0]) {
    case 0: plane.root = plane.lineCount ? &plane.lines[0] : nullptr; return true;
    case 1: plane.root = plane.pointCount ? &plane.points[0] : nullptr; return true;
    case 2: plane.root = plane.leafCount ? &plane.leaves[0] : nullptr; return true;
    default: return false;
  }
}

bool Vertex(const PathPlane& plane, uint32_t index, PathSeedPoint* out) {
  if (index >= plane.vertices.Count()) return false;
  *out = plane.vertices[index];
  return true;
}

bool ReadLines(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_LINES, 16ull * plane.lineCount);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.lineCount; ++i, p += 16) {
    PathLineNode& n = plane.lines[i];
    n.kind = PATH_NODE_LINE;
    n.id = ++im->nodeIds;
    PathSeedPoint upper, lower;
    if (!Vertex(plane, ByteGetU32(p), &upper) || !Vertex(plane, ByteGetU32(p + 4), &lower)) return false;
    n.x = upper.x;
    n.y = upper.y;
    n.dx = lower.x - upper.x;
    n.dy = lower.y - upper.y;
    if (!ResolveChild(plane, ByteGetU32(p + 8), &n.negative)) return false;
    if (!ResolveChild(plane, ByteGetU32(p + 12), &n.positive)) return false;
  }
  return true;
}

bool ReadPoints(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_POINTS, 12ull * plane.pointCount);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.pointCount; ++i, p += 12) {
    PathPointNode& n = plane.points[i];
    n.kind = PATH_NODE_POINT;
    n.id = ++im->nodeIds;
    PathSeedPoint v;
    if (!Vertex(plane, ByteGetU32(p), &v)) return false;
    n.x = v.x;
    n.y = v.y;
    if (!ResolveChild(plane, ByteGetU32(p + 4), &n.above)) return false;
    if (!ResolveChild(plane, ByteGetU32(p + 8), &n.below)) return false;
  }
  return true;
}

bool ReadLeaves(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_LEAVES, 4ull * plane.leafCount);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.leafCount; ++i, p += 4) {
    PathLeafNode& n = plane.leaves[i];
    n.kind = PATH_NODE_LEAF;
    n.id = ++im->nodeIds;
    if (!ResolveTrapezoid(plane, ByteGetU32(p), false, &n.trapezoid)) return false;
  }
  return true;
}

bool ReadLists(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_LISTS, 4ull * plane.listCount);
  if (!p) return false;
  for (uint32_t i = 0; i < plane.listCount; ++i, p += 4) {
    if (!ResolveTrapezoid(plane, ByteGetU32(p), false, &plane.lists[i])) return false;
  }
  return true;
}

// A link's list holds the trapezoids of its plane whose side it is, as the
// builder writes them: no more than a side holds, each side once, and no
// entry shared with another link. A route search walks the twin's whole list
// from every trapezoid beside a link, so lists beyond that would let a small
// block make one search take time in the square of its size.
bool ListEntryUsable(const PathPlane& plane, uint32_t link, uint32_t entry, uint8_t* taken, uint8_t* sides) {
  if (taken[entry]) return false;
  taken[entry] = 1;
  const PathTrapezoid* t = plane.lists[entry];
  uint8_t& listed = sides[t - plane.trapezoids];
  for (const uint8_t side : {1, 2}) {
    if ((side == 1 ? t->leftLink : t->rightLink) != link || (listed & side)) continue;
    listed |= side;
    return true;
  }
  return false;
}

bool ReadLinks(Importer* im) {
  PathPlane& plane = *im->plane;
  const uint8_t* p = TakePayload(im->reader, SUB_LINKS, uint64_t(kLinkBytes) * plane.linkCount);
  if (!p) return false;
  const uint32_t planes = im->data->planes.Count();
  // Per list entry whether a link took it; per trapezoid its sides listed (1 left, 2 right).
  std::vector<uint8_t> taken(plane.listCount), sides(plane.trapezoidCount);
  for (uint32_t i = 0; i < plane.linkCount; ++i, p += kLinkBytes) {
    PathLink& l = plane.links[i];
    const uint32_t count = ByteGetU16(p), first = ByteGetU16(p + 2), other = ByteGetU16(p + 4),
                   linkId = ByteGetU16(p + 6);
    if (uint64_t(first) + count > plane.listCount || count >= PATH_BUILD_LINK_SIDE_LIMIT) return false;
    for (uint32_t k = first; k < first + count; ++k)
      if (!ListEntryUsable(plane, i, k, taken.data(), sides.data())) return false;
    // A link to a plane the block does not have could never be crossed.
    if (other >= planes) return false;
    l.ownPlane = uint16_t(im->planeIndex);
    l.otherPlane = uint16_t(other);
    l.flags = p[8];
    l.count = count;
    l.first = plane.lists ? plane.lists + first : nullptr;
    l.twin = nullptr;
    const uint32_t want = linkId | other << 16;
    LinkKey* partner = im->links.Find(HashDword(want), [want](const LinkKey& k) { return k.key == want; });
    if (partner) {
      if (partner->pathLink->twin) return false;  // paired twice
      partner->pathLink->twin = &l;
      l.twin = partner->pathLink;
    }
    LinkKey* mine = im->keys.New();
    mine->key = linkId | im->planeIndex << 16;
    mine->pathLink = &l;
    im->links.Add(mine, HashDword(mine->key));
  }
  return true;
}

bool ReadPlanes(Importer* im) {
  ByteReader chunk(nullptr, nullptr);
  if (!TakeChunk(im->reader, CHUNK_PLANES, &chunk)) return false;
  uint32_t count = 0;
  if (!chunk.U32(&count)) return false;
  // Plane indices are 16-bit in the links.
  if (count > 0xFFFFu || uint64_t(count) * kPlaneMinBytes > chunk.Left()) return false;
  PathMapData* data = im->data;
  data->planes.SetCapacity(count, 0);
  for (uint32_t i = 0; i < count; ++i) data->planes.AddNew();  // value-initialised: zeroed
  ByteReader* outer = im->reader;
  im->reader = &chunk;
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; ++i) {
    im->plane = &data->planes[i];
    im->planeIndex = i;
    ok = ReadCounts(im) && ReadSeeds(im) && ReadVertices(im) && ReadTrapezoids(im) && ReadRoot(im) &&
         ReadLines(im) && ReadPoints(im) && ReadLeaves(im) && ReadLists(im) && ReadLinks(im);
    im->plane->vertices.FreeStorage();
  }
  im->reader = outer;
  data->trapezoidCount = im->trapezoidIds;
  return ok;
}

bool ReadProps(Importer* im) {
  PathMapData* data = im->data;
  ByteReader chunk(nullptr, nullptr);
  if (!TakeChunk(im->reader, CHUNK_PROPS, &chunk)) return false;
  uint32_t n = 0;
  if (!chunk.U16(&n)) return false;
  const uint32_t planes = data->planes.Count();
  if (n > planes || planes == 0) return false;
  const uint8_t* entries = chunk.Take(2ull * n);
  if (!entries) return false;
  data->planes[0].prop = -1;
  data->planes[0].subPlane = -1;
  data->propEntries.SetCapacity(n, 0);  // never grown again: the table links into it
  int32_t sub = 0;
  for (uint32_t i = 1; i < n; ++i) {
    const int32_t prop = int32_t(ByteGetU16(entries + 2 * i));
    sub = (i > 1 && prop == data->planes[i - 1].prop) ? sub + 1 : 0;
    data->planes[i].prop = prop;
    data->planes[i].subPlane = sub;
    PathPropPlaneEntry* e = data->propEntries.AddNew();
    e->key = uint32_t(prop) << 16 | uint32_t(sub);
    e->plane = i;
    data->propPlanes.Add(e, e->key);
  }
  return true;
}

bool ReadObstacles(Importer* im) {
  ByteReader chunk(nullptr, nullptr);
  return TakeChunk(im->reader, CHUNK_OBSTACLES, &chunk) && PathObstacleRead(&im->data->obstacles, chunk.pos, chunk.end);
}

bool ReadSync(Importer* im) {
  const uint8_t* p = TakePayload(im->reader, CHUNK_SYNC, 5);
  if (!p) return false;
  if (p[4]) im->data->outOfSync = 1;
  return true;
}

bool ReadHeader(Importer* im) {
  MsPathPack header;
  if (!MsPathPackRead(kForm, im->reader, &header)) return false;
  return MsPathPackValid(header);
}

bool SkipSeeds(Importer* im) { return MsChunkSkip(kForm, im->reader); }

bool ReadEnd(Importer* im) {
  uint32_t length = 0;
  return MsChunkRead(kForm, im->reader, MS_CHUNK_END, &length);
}

void ProgressPush(MsProgress* progress, float weight) {
  if (progress) MsProgressPush(progress, weight);
}
void ProgressPop(MsProgress* progress) {
  if (progress) MsProgressPop(progress);
}

}  // namespace

PathMapSet* PathImport(const uint32_t guid[4], uint32_t byteCount, const void* block, MsProgress* progress) {
  EDASSERTMSG(block || byteCount == 0, "PathDataImport: block");
  struct Step {
    bool (*read)(Importer*);
    float weight;
  };
  static const Step kSteps[] = {
      {ReadHeader, 0},    {SkipSeeds, 0},     {ReadPlanes, 0.9f}, {ReadProps, 0.1f},
      {ReadObstacles, 0}, {ReadSync, 0},      {ReadEnd, 0},
  };
  PathMapSet* set = new PathMapSet;
  set->data = new PathMapData;
  for (uint32_t i = 0; i < 4; ++i) set->data->guid[i] = guid ? guid[i] : 0;
  ByteReader reader(block, byteCount);
  bool ok = true;
  {
    Importer im(set->data, &reader);
    for (const Step& step : kSteps) {
      ProgressPush(progress, step.weight);
      ok = step.read(&im);
      ProgressPop(progress);
      if (!ok) break;
    }
  }
  if (!ok) {
    delete set;
    return nullptr;
  }
  PathMapSetPrepare(set);
  return set;
}

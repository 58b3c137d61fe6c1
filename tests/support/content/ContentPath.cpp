/*
 * Writes path, collision and location blocks as little-endian bytes, and builds the sample planes
 * that go into path blocks. In the expanded form a sub-chunk is an id byte, a 32-bit length and a
 * payload; the packed forms leave the lengths out. A plane pairs trapezoids with a search tree of
 * point nodes, line nodes and leaves that refer to each other by tagged indices. Other helpers
 * walk an expanded path block again to recompute its checksum or read its out-of-sync byte.
 */
#include "support/content/ContentPath.h"

#include <cstring>

namespace {

void U8(ContentBytes* out, uint32_t v) { out->push_back(uint8_t(v)); }
void U16(ContentBytes* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void U32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void F32(ContentBytes* out, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  U32(out, v);
}
// A length of zero or more is stored in place of the payload's size; the payload itself is written
// whole either way.
void Sub(ContentBytes* out, uint32_t id, const ContentBytes& payload, int64_t length = -1) {
  U8(out, id);
  U32(out, length < 0 ? uint32_t(payload.size()) : uint32_t(length));
  out->insert(out->end(), payload.begin(), payload.end());
}
// Only a negative count means the real size. Zero is an override like any other, so a stored 0 can
// stand before a list that has entries.
uint32_t Count(int64_t given, size_t size) { return given < 0 ? uint32_t(size) : uint32_t(given); }

void PutPlane(ContentBytes* out, const ContentPathPlane& p) {
  // The order of the counts is not the order of the sub-chunks below: links are counted before
  // lists but written after them.
  const size_t sizes[8] = {p.seeds.size(),  p.vertices.size(), p.trapezoids.size(), p.lines.size(),
                           p.points.size(), p.leaves.size(),   p.links.size(),      p.lists.size()};
  ContentBytes b;
  for (int i = 0; i < 8; ++i) U32(&b, Count(p.counts[i], sizes[i]));
  Sub(out, 0, b);
  b.clear();
  for (const ContentPathXY& s : p.seeds) F32(&b, s[0]), F32(&b, s[1]);
  // The stored length of the seed points is twice their payload.
  Sub(out, 11, b, int64_t(16) * Count(p.counts[0], sizes[0]));
  b.clear();
  for (const ContentPathXY& v : p.vertices) F32(&b, v[0]), F32(&b, v[1]);
  Sub(out, 1, b);
  b.clear();
  for (const ContentPathTrapezoid& t : p.trapezoids) {
    U32(&b, t.high[0]), U32(&b, t.high[1]), U32(&b, t.low[0]), U32(&b, t.low[1]);
    U16(&b, t.leftLink), U16(&b, t.rightLink);
    F32(&b, t.highY), F32(&b, t.lowY);
    F32(&b, t.highLeftX), F32(&b, t.highRightX), F32(&b, t.lowLeftX), F32(&b, t.lowRightX);
  }
  Sub(out, 2, b);
  // One byte gives only the kind of the root: 0 a line node, 1 a point node, 2 a leaf. The
  // builders here therefore keep the root as entry 0 of its own list.
  Sub(out, 3, ContentBytes{p.root});
  b.clear();
  for (const ContentPathLineNode& n : p.lines) U32(&b, n.upper), U32(&b, n.lower), U32(&b, n.negative), U32(&b, n.positive);
  Sub(out, 4, b);
  b.clear();
  for (const ContentPathPointNode& n : p.points) U32(&b, n.vertex), U32(&b, n.above), U32(&b, n.below);
  Sub(out, 5, b);
  b.clear();
  for (uint32_t leaf : p.leaves) U32(&b, leaf);
  Sub(out, 6, b);
  b.clear();
  for (uint32_t entry : p.lists) U32(&b, entry);
  Sub(out, 10, b);
  b.clear();
  for (const ContentPathLink& l : p.links) {
    U16(&b, l.count), U16(&b, l.first), U16(&b, l.otherPlane), U16(&b, l.id), U8(&b, l.flags);
  }
  Sub(out, 9, b);
}

ContentPathTrapezoid Trapezoid(float highY, float lowY, float hl, float hr, float ll, float lr) {
  ContentPathTrapezoid t;
  t.highY = highY;
  t.lowY = lowY;
  t.highLeftX = hl;
  t.highRightX = hr;
  t.lowLeftX = ll;
  t.lowRightX = lr;
  return t;
}

// The whole tree is one leaf, so no node tests a point against the trapezoid's edges; Bounded adds
// those tests.
ContentPathPlane SingleLeaf(const ContentPathTrapezoid& t) {
  ContentPathPlane p;
  p.trapezoids = {t};
  p.leaves = {0};
  p.root = 2;
  return p;
}

// A tree that answers the trapezoid only between its edges and sides: point
// nodes on its high-left and low-left corners, line nodes along its sides.
ContentPathPlane Bounded(const ContentPathTrapezoid& t) {
  ContentPathPlane p = SingleLeaf(t);
  p.vertices = {{t.highLeftX, t.highY}, {t.lowLeftX, t.lowY}, {t.highRightX, t.highY}, {t.lowRightX, t.lowY}};
  p.points = {{0, CONTENT_PATH_NONE, ContentPathPoint(1)}, {1, ContentPathLine(0), CONTENT_PATH_NONE}};
  // Inside lies on the positive side of the left side and the negative side of the right.
  p.lines = {{0, 1, CONTENT_PATH_NONE, ContentPathLine(1)}, {2, 3, ContentPathLeaf(0), CONTENT_PATH_NONE}};
  p.root = 1;
  return p;
}

// Builds the search tree over a lattice by halving it, appending to a plane it does not own. A
// leaf names trapezoid r0 * columns + c0, so the trapezoids must be stored row by row.
struct LatticeBuilder {
  ContentPathPlane* plane;
  uint32_t columns;
  float cell;

  // Covers columns c0 to c1 and rows r0 to r1, the ends not included, and returns the reference of
  // the node made. Both spans must be at least 1, since the recursion ends only at a single cell.
  uint32_t Build(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1) {
    if (c1 - c0 == 1 && r1 - r0 == 1) {
      plane->leaves.push_back(r0 * columns + c0);
      return ContentPathLeaf(uint32_t(plane->leaves.size() - 1));
    }
    // The longer span is cut, rows on a tie. Three columns by two rows are first cut at column 1;
    // the single column on the left is then cut at row 1.
    if (r1 - r0 >= c1 - c0) {
      const uint32_t rm = (r0 + r1) / 2;
      const uint32_t index = uint32_t(plane->points.size());
      plane->vertices.push_back({float(c0) * cell, float(rm) * cell});
      // The node is stored before its children so that the first one gets index 0, as the root
      // needs. The children are filled in later by index, because the recursion may grow the list
      // and move its elements.
      plane->points.push_back({uint32_t(plane->vertices.size() - 1), 0, 0});
      const uint32_t above = Build(c0, c1, rm, r1);
      const uint32_t below = Build(c0, c1, r0, rm);
      plane->points[index].above = above;
      plane->points[index].below = below;
      return ContentPathPoint(index);
    }
    const uint32_t cm = (c0 + c1) / 2;
    const uint32_t index = uint32_t(plane->lines.size());
    // The line runs from its high end to its low end, which puts the larger x on the positive
    // side, as in Bounded.
    plane->vertices.push_back({float(cm) * cell, float(r1) * cell});
    plane->vertices.push_back({float(cm) * cell, float(r0) * cell});
    const uint32_t upper = uint32_t(plane->vertices.size() - 2);
    plane->lines.push_back({upper, upper + 1, 0, 0});
    const uint32_t right = Build(cm, c1, r0, r1);
    const uint32_t left = Build(c0, cm, r0, r1);
    plane->lines[index].positive = right;
    plane->lines[index].negative = left;
    return ContentPathLine(index);
  }
};

}  // namespace

ContentBytes ContentPathBytes(const ContentPathBlock& block) {
  ContentBytes out;
  U32(&out, block.magic);
  U32(&out, block.version);
  U32(&out, block.stamp);
  ContentBytes b;
  U16(&b, uint32_t(block.seeds.size()));
  for (const ContentPathXY& s : block.seeds) F32(&b, s[0]), F32(&b, s[1]);
  Sub(&out, block.firstId, b);
  b.clear();
  U32(&b, Count(block.planeCount, block.planes.size()));
  // The planes follow one another with no length of their own; only chunk 8 as a whole has one.
  for (const ContentPathPlane& p : block.planes) PutPlane(&b, p);
  Sub(&out, 8, b);
  b.clear();
  U16(&b, Count(block.propCount, block.props.size()));
  for (uint16_t prop : block.props) U16(&b, prop);
  Sub(&out, 12, b);
  b.clear();
  U16(&b, block.grid.columns), U16(&b, block.grid.rows), U16(&b, uint32_t(block.grid.circles.size()));
  // Three bytes a cell. No count of the cells is stored, only columns and rows.
  for (const auto& c : block.grid.cells) U8(&b, c[0]), U16(&b, c[1]);
  for (const ContentPathCircle& c : block.grid.circles) F32(&b, c.x), F32(&b, c.y), F32(&b, c.radius);
  Sub(&out, 13, b);
  b.clear();
  U32(&b, block.checksum);
  U8(&b, block.outOfSync);
  Sub(&out, 14, b);
  // The end mark is a full sub-chunk with length 0, five bytes in all. Without it
  // ContentPathChunks fails.
  if (block.end) Sub(&out, 255, {});
  return out;
}

ContentPathPlane ContentPathOneTrapezoid() { return SingleLeaf(Trapezoid(100, 0, 20, 80, 0, 100)); }

// Two squares share the edge y = 100 and name each other as neighbours. The point node on that
// edge leads above to trapezoid 0 and below to trapezoid 1.
ContentPathPlane ContentPathStacked() {
  ContentPathPlane p;
  p.trapezoids = {Trapezoid(200, 100, 0, 100, 0, 100), Trapezoid(100, 0, 0, 100, 0, 100)};
  p.trapezoids[0].low[0] = 1;
  p.trapezoids[1].high[0] = 0;
  p.vertices = {{50, 100}};
  p.points = {{0, ContentPathLeaf(0), ContentPathLeaf(1)}};
  p.leaves = {0, 1};
  p.root = 1;
  return p;
}

// Both high corners lie at x = 50, so the high edge has no length.
ContentPathPlane ContentPathTriangle() { return Bounded(Trapezoid(100, 0, 50, 50, 0, 100)); }

ContentPathPlane ContentPathRoom(float half) { return Bounded(Trapezoid(half, -half, -half, half, -half, half)); }

// The room's right side and the step's left side each use link 0 of their own plane. The two links
// share id 1 and name each other's plane, 1 and 0.
ContentPathBlock ContentPathLinked() {
  ContentPathPlane room = ContentPathRoom();
  room.trapezoids[0].rightLink = 0;
  room.lists = {0};
  room.links = {{1, 0, 1, 1, 0}};
  ContentPathPlane step = SingleLeaf(Trapezoid(50, -50, 192, 292, 192, 292));
  step.trapezoids[0].leftLink = 0;
  step.lists = {0};
  step.links = {{1, 0, 0, 1, 0}};
  ContentPathBlock block = ContentPathBlockOf({room, step});
  block.props = {0, 3};
  return block;
}

// One plane per prop: three props give the room and two leaf planes of equal shape. An empty list
// still gives the room.
ContentPathBlock ContentPathPropPlanes(const std::vector<uint16_t>& props) {
  std::vector<ContentPathPlane> planes{ContentPathRoom()};
  for (size_t i = 1; i < props.size(); ++i) planes.push_back(SingleLeaf(Trapezoid(50, -50, 292, 392, 292, 392)));
  ContentPathBlock block = ContentPathBlockOf(std::move(planes));
  block.props = props;
  return block;
}

// With 3 columns, column 1 of row 2 is trapezoid 2 * 3 + 1 = 7; when touching, its neighbours are
// 4 below and, if there is a row 3, 10 above. Side neighbours are not set. Columns and rows must
// be at least 1 for the builder.
ContentPathPlane ContentPathLattice(uint32_t columns, uint32_t rows, float cell, bool touching) {
  ContentPathPlane p;
  p.trapezoids.reserve(size_t(columns) * rows);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const float x0 = float(c) * cell, x1 = float(c + 1) * cell;
      ContentPathTrapezoid t = Trapezoid(float(r + 1) * cell, float(r) * cell, x0, x1, x0, x1);
      if (touching && r + 1 < rows) t.high[0] = (r + 1) * columns + c;
      if (touching && r > 0) t.low[0] = (r - 1) * columns + c;
      p.trapezoids.push_back(t);
    }
  }
  LatticeBuilder builder{&p, columns, cell};
  const uint32_t root = builder.Build(0, columns, 0, rows);
  // The reference's high bits tell its kind; a lattice of one cell gives 2, a leaf.
  p.root = root >= 0x80000000u ? 2 : root >= 0x40000000u ? 1 : 0;
  return p;
}

ContentPathBlock ContentPathBlockOf(std::vector<ContentPathPlane> planes) {
  ContentPathBlock block;
  block.seeds = {{0, 0}};
  block.planes = std::move(planes);
  return block;
}

// ---- Packed blocks the expansion reads --------------------------------------------------

ContentBytes ContentPathPackedBytes(const ContentPathPacked& block) {
  ContentBytes out;
  U32(&out, block.magic);
  // The version is one byte here but four in the expanded form.
  U8(&out, block.version);
  U32(&out, block.stamp);
  U8(&out, 7);
  U16(&out, Count(block.seedCount, block.seeds.size()));
  for (const ContentPathXY& s : block.seeds) F32(&out, s[0]), F32(&out, s[1]);
  // Without sync the block stops right after the seeds, with neither checksum nor end mark.
  if (!block.sync) return out;
  U8(&out, 14);
  U32(&out, block.checksum);
  U8(&out, 255);
  return out;
}

namespace {
// The payloads of an expanded block's top-level sub-chunks by id; false when it does not parse.
bool ContentPathChunks(const uint8_t* block, size_t size, std::vector<std::pair<uint32_t, ContentBytes>>* chunks) {
  // Skips magic, version and stamp, 4 bytes each. Chunks found before a failure stay in the list,
  // so callers must check the result first.
  size_t at = 12;
  while (at + 5 <= size) {
    const uint32_t id = block[at];
    uint32_t length;
    memcpy(&length, block + at + 1, 4);
    if (id == 255) return true;
    // Chunk 8's plane sub-chunks carry their own lengths: its length covers them.
    if (at + 5 + size_t(length) > size) return false;
    chunks->push_back({id, ContentBytes(block + at + 5, block + at + 5 + length)});
    at += 5 + size_t(length);
  }
  return false;
}

uint32_t ContentCrc32(const ContentBytes& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    // One bit at a time: 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so
    // the polynomial is mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
}  // namespace

// XORs the CRCs of the plane and grid payloads, without their ids and lengths. It gives 0 when the
// block does not parse.
uint32_t ContentPathBuiltChecksum(const uint8_t* block, size_t size) {
  std::vector<std::pair<uint32_t, ContentBytes>> chunks;
  if (!ContentPathChunks(block, size, &chunks)) return 0;
  uint32_t sum = 0;
  for (const auto& [id, payload] : chunks) {
    if (id == 8 || id == 13) sum ^= ContentCrc32(payload);
  }
  return sum;
}

// The byte follows the 4-byte checksum in chunk 14; -1 means no parse, or no such chunk of exactly
// 5 bytes.
int ContentPathOutOfSync(const uint8_t* block, size_t size) {
  std::vector<std::pair<uint32_t, ContentBytes>> chunks;
  if (!ContentPathChunks(block, size, &chunks)) return -1;
  for (const auto& [id, payload] : chunks) {
    if (id == 14 && payload.size() == 5) return payload[4];
  }
  return -1;
}

ContentBytes ContentCollisionBytes(const ContentCollision& block) {
  ContentBytes out;
  size_t points = 0;
  // The header holds the total over all outlines: outlines of 4 and 3 points give 7. Each outline
  // then repeats its own count in one byte, which holds at most 255.
  for (const auto& o : block.outlines) points += o.size();
  U32(&out, block.magic);
  U8(&out, block.version);
  U16(&out, Count(block.outlineCount, block.outlines.size()));
  U16(&out, Count(block.pointCount, points));
  for (const auto& o : block.outlines) {
    U8(&out, uint32_t(o.size()));
    for (const ContentCollPoint& p : o) {
      U32(&out, uint32_t(p.x));
      U32(&out, uint32_t(p.y));
      U8(&out, p.flags);
    }
  }
  return out;
}

namespace {
// Packed records hold angle then value as integers; expanded ones hold value then angle as floats.
ContentBytes ContentLocationsOf(const ContentLocations& block, bool packed) {
  ContentBytes out;
  U32(&out, block.magic);
  U32(&out, block.version);
  for (const auto& [id, records] : block.subs) {
    ContentBytes b;
    U16(&b, uint32_t(records.size()));
    for (const ContentLocRecord& r : records) {
      F32(&b, r.x), F32(&b, r.y);
      if (packed) {
        U8(&b, r.angle);
        U16(&b, r.value);
      } else {
        // Value 32768 becomes 32767.5, and angle 64 becomes about 1.5708, a quarter turn in
        // radians.
        F32(&b, float(r.value) * (65535.0f / 65536.0f));
        F32(&b, float(r.angle) * 0.024543693f);
      }
    }
    if (packed) {
      U8(&out, id);
      out.insert(out.end(), b.begin(), b.end());
    } else {
      Sub(&out, id, b);
    }
  }
  if (block.end) {
    if (packed) U8(&out, 255);
    else Sub(&out, 255, {});
  }
  return out;
}
}  // namespace

ContentBytes ContentLocationsPacked(const ContentLocations& block) { return ContentLocationsOf(block, true); }
ContentBytes ContentLocationsBloated(const ContentLocations& block) { return ContentLocationsOf(block, false); }

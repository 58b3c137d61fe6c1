// Geometry of draws on the recording executor with the scripted callback
// table: geoset caching, processor skinning, sorted indices and dynasets.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "support/graphics/Dx9RecordedDevice.h"
#include "support/graphics/GrScripted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the vertex and index pieces a draw gets from Dx9WriteGeoset and Dx9WriteDynaset. The
// fixture installs a scripted callback table that supplies geosets, bone matrices and depth rows,
// and hands the writers a raw draw record. The tests then read two logs: the recorded device
// calls, where a buffer lock stands for one write, and the script's own log and counters. Clearing
// the device log leaves the script's alone, so locks count from the last clear and marks from the
// start of the test.
constexpr uint32_t kGeoset = 7, kDynaset = 9;

// A quad of two triangles: position and one texture set, or with a palette
// index whose last vertex holds `lastPalette`. Vertex z is its depth.
GrScripted::Geoset Quad(bool palette, uint32_t lastPalette = 0) {
  GrScripted::Geoset g;
  g.format = GR_FVF_POSITION | GR_FVF_TEX0 | (palette ? GR_FVF_PALETTE : 0);
  g.vertexCount = 4;
  const uint32_t stride = GrFvfVertexSize(g.format);
  g.vertices.resize(size_t(stride) * 4);
  for (uint32_t v = 0; v < 4; ++v) {
    // Vertex v lies at x = v and z = v, so the first triangle has depths 0, 1, 2 and the second 1,
    // 2, 3.
    const float xyz[3] = {float(v), 0.0f, float(v)};
    std::memcpy(&g.vertices[size_t(v) * stride], xyz, 12);
    // The palette index sits between the 12 position bytes and the texture set. Vertices 0 to 2
    // name their own number, so the quad's highest index is the larger of 2 and lastPalette.
    if (palette) std::memcpy(&g.vertices[size_t(v) * stride + 12], v == 3 ? &lastPalette : &v, 4);
  }
  g.indices = {0, 1, 2, 1, 2, 3};   // the second triangle is the farther one
  g.verticesInUse = 4;
  return g;
}

class Dx9GeometryTest : public Dx9RecordedDeviceTest {
 protected:
  void SetUp() override {
    Dx9RecordedDeviceTest::SetUp();
    Dx9TestSetCallbacks(scripted.Table());
    scripted.geosets[kGeoset] = Quad(false);
    // Eight bone matrices of 16 floats, each the identity: 5 * d walks the diagonal at 0, 5, 10
    // and 15.
    scripted.transforms.assign(16 * 8, 0.0f);
    for (uint32_t m = 0; m < 8; ++m)
      for (uint32_t d = 0; d < 4; ++d) scripted.transforms[16 * m + 5 * d] = 1.0f;
    // The row picks z alone, which makes a vertex's depth equal to its number.
    scripted.depthRows = {0, 0, 1, 0};
    // Well above the palette indices Quad is given here, so only a test that lowers it reaches the
    // limit.
    device.boneLimit = 20;
  }
  void TearDown() override {
    // The base goes first, while the table is still installed. The table is then taken out because
    // it belongs to a member that dies with the fixture.
    Dx9RecordedDeviceTest::TearDown();
    Dx9TestSetCallbacks(nullptr);
  }
  // Fields are copied to their byte offsets in a zeroed record, so whatever is not put here reads
  // as zero.
  std::vector<uint8_t> Record(uint32_t id, uint32_t flags = 0) {
    std::vector<uint8_t> r(GrRec::PART_BYTES);
    auto put = [&](uint32_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
    put(GrRec::PART_MODEL, 3);
    put(GrRec::PART_INDEX, 0);
    put(GrRec::PART_GEOMETRY, id);
    put(GrRec::PART_CAMERA, 5);
    put(GrRec::PART_FLAGS, flags);
    return r;
  }
  Dx9GeometryOut Geoset(uint32_t drawFlags = 0, uint32_t materialFlags = 0) {
    Dx9GeometryOut out;
    Dx9WriteGeoset(&device, materialFlags, Record(kGeoset, drawFlags).data(), &out);
    return out;
  }
  size_t Locks() const { return rec.CountCalls(HostGfxOp::LockBuffer); }
  // The 7 is kGeoset written out, so this text has to change with the constant.
  size_t Marks() const {
    size_t n = 0;
    for (const std::string& line : scripted.log) n += line == "mark 4 7";
    return n;
  }
  // Reading back takes a lock of its own, which the recorder counts too, so Locks() has to be
  // checked before this is called. The size is in bytes, two for each index.
  std::vector<uint16_t> IndicesOf(Dx9BufferAlloc* alloc) {
    auto* p = static_cast<const uint16_t*>(Dx9BufferLock(&device, alloc));
    std::vector<uint16_t> out(p, p + alloc->size / 2);
    Dx9BufferUnlock(&device, alloc);
    return out;
  }

  GrScripted scripted;
};

TEST_F(Dx9GeometryTest, AGeosetIsWrittenOnceUntilItIsForgotten) {
  Dx9GeometryOut first = Geoset();
  ASSERT_NE(first.vertices, nullptr);
  ASSERT_NE(first.indices, nullptr);
  EXPECT_EQ(first.code, 0x102u);
  EXPECT_EQ(first.vertexCount, 4u);
  EXPECT_EQ(first.preTransformed, 0);
  EXPECT_EQ(Locks(), 2u);
  EXPECT_EQ(Marks(), 1u);

  rec.ClearLog();
  Dx9GeometryOut second = Geoset();
  EXPECT_EQ(Locks(), 0u) << "cached";
  EXPECT_EQ(second.vertices, first.vertices);
  EXPECT_EQ(second.indices, first.indices);
  // Counter 14 grows by the geoset's four vertices on cached draws as well, so two draws give 8.
  // Counter 15 takes the vertices skinned on the processor.
  EXPECT_EQ(scripted.perf[14], 8u);
  EXPECT_EQ(scripted.perf[15], 0u);

  // The renderer's forget of kind 4 drops both pieces; the next draw writes.
  Dx9GetHook(DX9_HOOK_FORGET_GEOSET)(&device, kGeoset, nullptr, 0);
  Dx9BufferFrameEnd(&device);
  Geoset();
  EXPECT_EQ(Locks(), 2u);
  EXPECT_EQ(Marks(), 2u);

  // A compacted buffer drops its pieces: the cache notices and writes again.
  Dx9BufferDestroyAll(&device);
  rec.ClearLog();
  EXPECT_NE(Geoset().vertices, nullptr);
  EXPECT_EQ(Locks(), 2u);
}

TEST_F(Dx9GeometryTest, SortedDrawsNeverUseOrKeepTheIndexCache) {
  Dx9GeometryOut plain = Geoset();
  EXPECT_EQ(IndicesOf(plain.indices), (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
  rec.ClearLog();
  Dx9GeometryOut sorted = Geoset(DX9_SORT_MAX);
  EXPECT_EQ(sorted.vertices, plain.vertices) << "vertices stay cached";
  EXPECT_NE(sorted.indices, plain.indices);
  EXPECT_EQ(Locks(), 1u) << "the indices only";
  // The depth sums are 1 + 2 + 3 = 6 against 0 + 1 + 2 = 3, so the second triangle comes out
  // first.
  EXPECT_EQ(IndicesOf(sorted.indices), (std::vector<uint16_t>{1, 2, 3, 0, 1, 2})) << "farthest first";
  // The sorted draw dropped the cached indices: the next plain draw writes them.
  rec.ClearLog();
  Dx9GeometryOut again = Geoset();
  EXPECT_EQ(Locks(), 1u);
  EXPECT_EQ(IndicesOf(again.indices), (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
}

TEST_F(Dx9GeometryTest, SkinningOnTheProcessorByCompatibilityOrBoneLimit) {
  struct Case {
    uint32_t compat, boneLimit, lastPalette;
    bool skinned;
  };
  // The last two rows have 4 as their highest palette index. A limit of 4 covers indices 0 to 3
  // and cannot hold it; a limit of 5 can. The first row is far below its limit and is skinned
  // because of the flag alone.
  const Case cases[] = {
      {DX9_COMPAT_CPU_SKINNING, 20, 0, true},
      {0, 4, 4, true},    // at the limit
      {0, 5, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compat << " " << c.boneLimit << " " << c.lastPalette);
    // Drops the pieces the previous row cached, since the geoset keeps its id while its content
    // changes.
    Dx9BufferDestroyAll(&device);
    scripted.perf.clear();
    scripted.geosets[kGeoset] = Quad(true, c.lastPalette);
    device.adapter.compatFlags = c.compat;
    device.boneLimit = c.boneLimit;
    Dx9GeometryOut out = Geoset();
    ASSERT_NE(out.vertices, nullptr);
    EXPECT_EQ(out.preTransformed, c.skinned ? 1 : 0);
    EXPECT_EQ(out.code, c.skinned ? 0x102u : 0x8106u);
    // Position and texture set take 12 + 8 = 20 bytes; the palette index adds 4 and is needed only
    // when the device does the skinning.
    EXPECT_EQ(out.vertices->elementSize, c.skinned ? 20u : 24u);
    EXPECT_EQ(scripted.perf[c.skinned ? 15 : 14], 4u);
    // Skinned vertices are dynamic: written again at every draw.
    rec.ClearLog();
    Geoset();
    // The one lock is for the vertices; the indices stay cached either way.
    EXPECT_EQ(Locks(), c.skinned ? 1u : 0u);
  }
}

TEST_F(Dx9GeometryTest, OutputFormatsFollowTheMaterial) {
  struct Case {
    uint32_t source, material, output;
  };
  // Bits 0x4, 0x10 and 0x20 are the separate vectors, 0x40 the packed frame. 0x135 loses 0x34 and
  // gains 0x40, which gives 0x141. The last row asks for a normal and the packed frame at once,
  // and the frame wins, as a format cannot hold both.
  const Case cases[] = {
      {0x101, 0, 0x101},
      {0x101, 0x80000, 0x105},          // lit without colour: a normal
      {0x109, 0x80000, 0x109},          // lit with colour: none
      {0x109, 0x100000, 0x10D},         // generated coordinates: a normal
      {0x135, 0x200000, 0x141},         // the three vectors become the packed frame
      {0x105, 0x200000, 0x141},
      {0x141, 0x200000, 0x141},
      {0x101, 0x280000, 0x141},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dx9GeosetOutputFormat(c.source, c.material), c.output) << std::hex << c.source << " " << c.material;
}

TEST_F(Dx9GeometryTest, AThrowingWriteLeavesNothingCachedAndIsLoggedOnce) {
  Dx9GeometryTestReset();
  LogCapture* capture = LogCaptureBegin(0);
  scripted.throwOnWrite = true;
  EXPECT_EQ(Geoset().vertices, nullptr);
  EXPECT_EQ(Geoset().vertices, nullptr);
  Dx9GeometryOut out;
  // With the two geoset draws this makes three throwing writes, and one logged line is expected
  // for all of them.
  scripted.dynasets[kDynaset] = {GR_FVF_POSITION, 3, 0, 0};
  Dx9WriteDynaset(&device, Record(kDynaset).data(), &out);
  EXPECT_EQ(out.vertices, nullptr);
  EXPECT_EQ(Marks(), 0u);
  std::vector<std::string> lines;
  int level;
  while (const wchar* text = LogCaptureNext(capture, &level)) {
    std::string line;
    for (; *text; ++text) line += char(*text);
    if (line.find("Exception while outputting") != std::string::npos) lines.push_back(line);
  }
  LogCaptureEnd(capture);
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only there, so this tests the start of the line.
  EXPECT_EQ(lines[0].rfind("Exception while outputting static geoset vertices to 0x", 0), 0u) << lines[0];
  // Four vertices of 20 bytes each.
  EXPECT_NE(lines[0].find(" size 80."), std::string::npos) << lines[0];
  scripted.throwOnWrite = false;
  rec.ClearLog();
  EXPECT_NE(Geoset().vertices, nullptr);
  EXPECT_EQ(Locks(), 2u);
}

TEST_F(Dx9GeometryTest, DynasetsAreWrittenEveryDrawIntoDynamicPieces) {
  // Five vertices and nine indices: the expected indices run from 0 to 4 and start over.
  scripted.dynasets[kDynaset] = {GR_FVF_POSITION | GR_FVF_COLOR, 5, 9, 1};
  for (int draw = 0; draw < 2; ++draw) {
    rec.ClearLog();
    Dx9GeometryOut out;
    Dx9WriteDynaset(&device, Record(kDynaset).data(), &out);
    ASSERT_NE(out.vertices, nullptr);
    ASSERT_NE(out.indices, nullptr);
    EXPECT_EQ(out.code, 0x42u);
    EXPECT_EQ(out.vertexCount, 5u);
    EXPECT_EQ(out.preTransformed, 1);
    EXPECT_EQ(Locks(), 2u);
    EXPECT_EQ(IndicesOf(out.indices), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0, 1, 2, 3}));
  }
  // Without indices there is no index piece.
  scripted.dynasets[kDynaset].indexCount = 0;
  Dx9GeometryOut out;
  Dx9WriteDynaset(&device, Record(kDynaset).data(), &out);
  EXPECT_NE(out.vertices, nullptr);
  EXPECT_EQ(out.indices, nullptr);
}

}  // namespace

// Expansion of a delivered model file from the input: no crash, no read
// outside the input, the answer 0 or 1, the collision header always written,
// and an expanded geometry chunk that re-reads by its record layouts, ends
// exactly, and stays within the output cap plus a constant times the input.
//
// Layout: pieces cut at kCut. The first is the model: u8 container type,
// then chunks: u8 selector (chunk 3000 + selector % 10), u16 length, the
// bytes; whatever is missing ends the file; a piece that is already a
// container is taken as it is. The model is file 0x100 of an in-memory
// default archive; the pieces after it go, in pairs, to the expanded and the
// delivered stream of the animation files 0x101 to 0x104 (an empty piece
// leaves the stream out), so the model's list of animation files reaches
// nesting, cycles and refused skeletons. Whatever was expanded is then
// stored as the model's bloated stream and loaded as its two definitions,
// which are destroyed again. Seeds are container files of the builder.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/fakes/MemArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

// Walks an expanded geometry chunk by its header counts and record layouts;
// true when every section is there and the chunk ends after the last.
static bool Reread(const uint8_t* chunk, uint32_t size) {
  MdlCursor r(chunk, size);
  const uint8_t* h = r.Take(MdlGeoHeader::SIZE);
  if (!h) return false;
  const uint32_t flags = MdlGet(h, MdlGeoHeader::sectionFlags);
  const uint64_t X = MdlGet(h, MdlGeoHeader::extendedStages);
  auto take = [&](uint64_t count, uint64_t bytes) { return r.TakeArray(count, bytes) != nullptr; };
  if (!take(MdlGet(h, MdlGeoHeader::lightCount), MdlLight::SIZE)) return false;
  for (uint32_t k = 0; k < MdlGet(h, MdlGeoHeader::lightTrackCount); ++k) {
    const uint8_t* t = r.Peek(MdlLightTrackHead::SIZE);
    if (!t || !take(1, MdlLightTrackSize(MdlGet(t, MdlLightTrackHead::colourKeys), MdlGet(t, MdlLightTrackHead::keysA),
                                         MdlGet(t, MdlLightTrackHead::keysB), MdlGet(t, MdlLightTrackHead::keysD))))
      return false;
  }
  const uint64_t M = MdlGet(h, MdlGeoHeader::stageMaterialCount), B = MdlGet(h, MdlGeoHeader::binaryMaterialCount);
  if (M && (!take(M, MdlStageMaterial::SIZE) ||
            !take(MdlGet(h, MdlGeoHeader::stageCount), X ? MDL_STAGE_BYTES_EXTENDED : MDL_STAGE_BYTES)))
    return false;
  if (B) {
    const uint64_t C = MdlGet(h, MdlGeoHeader::constantCount);
    if (!take(B, MdlBinaryMaterial::SIZE) || !take(MdlGet(h, MdlGeoHeader::textureRefCount), X ? 4 : 3) ||
        !take(C, 8))
      return false;
    for (uint64_t k = 0; k < C; ++k) {
      const void* zero = std::memchr(r.pos, 0, r.Left());
      if (!zero || !take(1, uint64_t(static_cast<const uint8_t*>(zero) - r.pos) + 1)) return false;
    }
    if (!take(MdlGet(h, MdlGeoHeader::valueCount), 8)) return false;
  }
  if (flags & MDL_GEO_CLOTH) {
    uint32_t bytes = 0, count = 0;
    if (!r.U32(&bytes) || !r.U32(&count)) return false;
    uint64_t total = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* head = r.Peek(MdlClothHead::SIZE);
      uint64_t record = 0;
      if (!head || !MdlClothRecordSize(head, &record) || !take(1, record)) return false;
      total += record;
    }
    if (total != bytes) return false;
  }
  const uint64_t a = MdlGet(h, MdlGeoHeader::lightningCount);
  if (a) {
    const uint8_t* records = r.TakeArray(a, MdlLightning::SIZE);
    if (!records) return false;
    uint64_t endpoints = 0, points = 0;
    for (uint64_t k = 0; k < a; ++k) {
      endpoints += MdlGet(records + k * MdlLightning::SIZE, MdlLightning::endpointCount);
      points += MdlGet(records + k * MdlLightning::SIZE, MdlLightning::pointCount);
    }
    if (!take(endpoints, MDL_LIGHTNING_ENDPOINT_SIZE) || !take(points, MDL_LIGHTNING_POINT_SIZE)) return false;
  }
  for (uint32_t k = 0; k < MdlGet(h, MdlGeoHeader::geosetCount); ++k) {
    const uint8_t* g = r.Take(MdlGeosetHead::SIZE);
    if (!g) return false;
    const uint64_t n1 = MdlGet(g, MdlGeosetHead::indexCount1), n2 = MdlGet(g, MdlGeosetHead::indexCount2);
    const uint64_t n3 = MdlGet(g, MdlGeosetHead::indexCount3), V = MdlGet(g, MdlGeosetHead::vertexCount);
    const uint64_t vertexSize = MdlVertexSize(MdlGet(g, MdlGeosetHead::vertexFormat));
    const uint64_t indices = n1 + (n2 != n1 ? n2 : 0) + (n3 != n2 ? n3 : 0);
    if (!take(indices, 2) || !take(V, vertexSize) || !take(MdlGet(g, MdlGeosetHead::groupCount), 4) ||
        !take(MdlGet(g, MdlGeosetHead::boneIndexCount), 4) || !take(MdlGet(g, MdlGeosetHead::itemCount), 12))
      return false;
  }
  auto meshes = [&](uint64_t n, uint32_t words) {
    for (uint64_t k = 0; k < n; ++k) {
      const uint8_t* m = r.Peek(4 * words);
      if (!m || !take(1, 4 * words + 2 * uint64_t(ByteGetU32(m + 4 * (words - 2))) +
                             12 * uint64_t(ByteGetU32(m + 4 * (words - 1)))))
        return false;
    }
    return true;
  };
  if (!meshes(MdlGet(h, MdlGeoHeader::collisionCount), 2) || !meshes(MdlGet(h, MdlGeoHeader::unreadCount), 3))
    return false;
  if (MdlGet(h, MdlGeoHeader::streakCount) &&
      (!take(MdlGet(h, MdlGeoHeader::streakCount), 16) || !take(MdlGet(h, MdlGeoHeader::segmentCount), 84)))
    return false;
  for (uint32_t k = 0; k < MdlGet(h, MdlGeoHeader::visibilityObjectCount); ++k) {
    uint32_t n = 0;
    if (!r.U32(&n) || !take(n, 8)) return false;
  }
  if (!take(1, MdlGet(h, MdlGeoHeader::cloudSize))) return false;
  return r.AtEnd();
}

namespace {

constexpr uint8_t kCut[8] = {0xFE, 'X', 'q', 'A', 'n', 'i', 'm', 0xFE};
constexpr uint32_t kModelId = 0x100, kAnimFiles = 4;

struct Piece {
  const uint8_t* data;
  size_t size;
};

std::vector<Piece> Cut(const uint8_t* data, size_t size) {
  std::vector<Piece> pieces;
  const uint8_t* end = data + size;
  for (const uint8_t* at = data;;) {
    const uint8_t* cut = std::search(at, end, kCut, kCut + sizeof kCut);
    pieces.push_back({at, size_t(cut - at)});
    if (cut == end || pieces.size() == 1 + 2 * kAnimFiles) break;
    at = cut + sizeof kCut;
  }
  return pieces;
}

// The in-memory archive, made once: the layer stays registered for the
// process, emptied before each input.
MemArchive& Archive() {
  static MemArchive* memory = [] {
    auto* m = new MemArchive;
    uint32_t error = 0;
    if (HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr))
      FileSetDefaultArchive(archive);
    return m;
  }();
  return *memory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  if (inputSize > (1u << 22)) return 0;
  const std::vector<Piece> pieces = Cut(input, inputSize);
  MemArchive& memory = Archive();
  for (uint32_t id = kModelId; id <= kModelId + kAnimFiles; ++id) {
    for (uint32_t stream : {MDL_STREAM_DELIVERED, MDL_STREAM_BLOATED_MODEL}) memory.Remove(id, stream);
  }
  for (size_t k = 1; k < pieces.size(); ++k) {
    if (!pieces[k].size) continue;
    memory.Add(kModelId + 1 + uint32_t(k - 1) / 2, k % 2 ? MDL_STREAM_BLOATED_MODEL : MDL_STREAM_DELIVERED,
               MemArchive::Bytes(pieces[k].data, pieces[k].data + pieces[k].size));
  }
  const uint8_t* data = pieces[0].data;
  const size_t size = pieces[0].size;
  std::vector<uint8_t> file;
  if (RiffGetFileType(uint32_t(size), data)) {
    file.assign(data, data + size);
  } else {
    ByteReader r(data, size);
    uint32_t type = 0;
    if (!r.U8(&type)) return 0;
    file = {'f', 'f', 'b', 'q', uint8_t(1 + type % 8)};
    uint32_t selector = 0, length = 0;
    while (r.U8(&selector) && r.U16(&length)) {
      const uint32_t n = length < r.Left() ? length : uint32_t(r.Left());
      const uint8_t* bytes = r.Take(n);
      for (uint32_t v : {3000 + selector % 10, n}) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
      }
      file.insert(file.end(), bytes, bytes + n);
    }
  }
  HRiff delivered = RiffOpen(0, uint32_t(file.size()), file.data());
  if (!delivered) return 0;
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  memory.Add(kModelId, MDL_STREAM_DELIVERED, file);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kModelId, name);
  const int result = MdlExpandChunks(name, delivered, bloated, collision);
  Check(result == 0 || result == 1);
  uint32_t length = 0;
  Check(RiffFindChunk(collision, MDL_CHUNK_COLLISION_HEADER, &length) && length == MdlCollisionHeader::SIZE);
  RiffReleaseChunk(collision, MDL_CHUNK_COLLISION_HEADER);
  const auto* geometry = static_cast<const uint8_t*>(RiffFindChunk(bloated, MDL_CHUNK_GEOMETRY, &length));
  if (geometry) {
    Check(length >= MdlGeoHeader::SIZE && Reread(geometry, length));
    Check(length <= MDL_EXPAND_OUTPUT_MAX + 64 * uint64_t(inputSize) + 4096);
    RiffReleaseChunk(bloated, MDL_CHUNK_GEOMETRY);
  }
  Array<uint8_t> stored;
  RiffSerialize(bloated, &stored);
  HandleClose(delivered);
  HandleClose(bloated);
  HandleClose(collision);

  // Loading builds renderer geosets, which belong to the interactive context.
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  memory.Add(kModelId, MDL_STREAM_BLOATED_MODEL, MemArchive::Bytes(stored.begin(), stored.end()));
  ModelGeometryDef* geometryDef = nullptr;
  ModelAnimationDef* animationDef = nullptr;
  ModelLoad(name, &geometryDef, &animationDef, nullptr);
  Check(geometryDef && animationDef);
  delete geometryDef;
  delete animationDef;
  Check(!ModelDefExists(MODEL_DEF_ANIMATION, name));
  ExeSetContext(previous);
  return 0;
}

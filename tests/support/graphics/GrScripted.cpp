/*
 * Serves a back end's callbacks from plain test data. The slots are free functions that carry no
 * object pointer, so those that need data find the live GrScripted through s_current, which the
 * constructor sets and the destructor clears. The back end gets one constant table, while the test
 * fills or changes the object's fields between calls. Calls that write or notify mostly leave a
 * line in the log, in call order, for the test to compare. Unscripted textures, geosets and
 * dynasets abort when looked up; texture lists, cameras and graphs have default answers instead.
 */
#include "support/graphics/GrScripted.h"

#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Image/ImgApi.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::atomic<GrScripted*> s_current{nullptr};

// Ends the process when no GrScripted is alive, so callers can use the reference unchecked.
GrScripted& S() {
  GrScripted* s = s_current.load();
  if (!s) {
    std::fprintf(stderr, "GrScripted: a callback without a scripted table\n");
    std::abort();
  }
  return *s;
}

// Four floats make one vector and a remainder is dropped: 10 floats count as 2. The pointer leads
// into the test's own vector, so resizing that vector invalidates it.
void GetVectors(uint32_t, uint32_t* count, const float** vectors) {
  *count = uint32_t(S().vectors.size() / 4);
  *vectors = S().vectors.empty() ? nullptr : S().vectors.data();
}
// An option not set in the current mode answers 0 and leaves *value untouched.
int GetOption(uint32_t, uint32_t option, uint32_t* value) { return S().Option(S().mode, option, value); }
int GetMode(uint32_t, uint32_t* mode) {
  if (!S().modeKnown) return 0;
  *mode = S().mode;
  return 1;
}
void* GetWindowParam(uint32_t) { return nullptr; }
const char* GetTitle(uint32_t) { return S().title.c_str(); }
void SetOption(uint32_t, uint32_t mode, uint32_t option, uint32_t value, int mark) {
  // Must come first: it aborts on a mode or option out of range, which keeps the shift below
  // within 32 bits.
  S().SetOption(mode, option, value);
  // Marks count for the current mode only. With mode 2 current, marking option 5 of mode 2 adds
  // 0x20; marking it for mode 1 stores and logs the value but leaves `marked` alone.
  if (mark && mode == S().mode) S().marked |= 1u << option;
  S().log.push_back("set " + std::to_string(mode) + " " + std::to_string(option) + " " + std::to_string(value) + " " +
                    std::to_string(mark));
}
void SetMode(uint32_t, uint32_t mode, int reset) {
  S().mode = mode;
  S().log.push_back("mode " + std::to_string(mode) + " " + std::to_string(reset));
}
void OnReset(uint32_t) {
  ++S().resets;
  S().log.push_back("reset");
}

const GrScripted::Texture& TextureOf(uint32_t id) {
  auto it = S().textures.find(id);
  if (it == S().textures.end()) {
    std::fprintf(stderr, "GrScripted: texture %u is not scripted\n", id);
    std::abort();
  }
  return it->second;
}

// An unscripted id aborts before anything is logged. The pitch is in bytes and may exceed the
// row's own size; the padding is not written.
void Blt(uint32_t id, void* dst, uint32_t format, uint32_t pitch, uint32_t level) {
  const GrScripted::Texture& t = TextureOf(id);
  S().log.push_back("blt " + std::to_string(id) + " " + std::to_string(format) +
                    (level ? " " + std::to_string(level) : std::string()));
  // Levels above 0 leave the destination as it was. Otherwise `argb` must hold width x height
  // texels, as the loop does not check its size.
  if (t.argb.empty() || level) return;
  for (uint32_t y = 0; y < t.height; ++y) {
    auto* row = static_cast<uint8_t*>(dst) + size_t(y) * pitch;
    for (uint32_t x = 0; x < t.width; ++x) {
      uint32_t p = t.argb[size_t(y) * t.width + x];
      switch (format) {
        case PIXEL_A8: row[x] = uint8_t(p >> 24); break;
        case PIXEL_ARGB8888: std::memcpy(row + 4 * x, &p, 4); break;
        case PIXEL_RGB565: {
          // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040C0 gives 0x8000 | 0x0200
          // | 0x0018 = 0x8218. Alpha is lost.
          auto v = uint16_t((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
          std::memcpy(row + 2 * x, &v, 2);
          break;
        }
        default:
          std::fprintf(stderr, "GrScripted: copy to format %u is not scripted\n", format);
          std::abort();
      }
    }
  }
}
void GetSize(uint32_t id, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
  const GrScripted::Texture& t = TextureOf(id);
  size[0] = t.width;
  size[1] = t.height;
  *levels = t.levels;
  *flags = t.flags;
}
// Unlike the other texture queries, this one accepts an unknown id and answers 0.
int Exists(uint32_t id) { return S().textures.count(id) ? 1 : 0; }
uint32_t GetType(uint32_t id) { return TextureOf(id).type; }
int GetUploadFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits) {
  const GrScripted::Texture& t = TextureOf(id);
  // Attempts count from 0. Past the last alternative the answer is 0 and both outputs stay
  // unwritten, which ends a caller's search.
  if (attempt >= t.upload.size()) return 0;
  *format = t.upload[attempt].format;
  *bits = t.upload[attempt].bits;
  return 1;
}
void CubeBlt(uint32_t id, uint32_t face, void*, uint32_t format, uint32_t, uint32_t level) {
  // Looked up only for its abort on an unscripted id; no face pixels are written.
  TextureOf(id);
  S().log.push_back("cube " + std::to_string(id) + " " + std::to_string(face) + " " + std::to_string(format) + " " +
                    std::to_string(level));
}
void BltRect(uint32_t id, void* const*, uint32_t format, const int32_t*, const uint32_t*, const uint32_t*,
             const int32_t rect[4], uint32_t levels) {
  TextureOf(id);
  S().log.push_back("rect " + std::to_string(id) + " " + std::to_string(format) + " " + std::to_string(rect[0]) + " " +
                    std::to_string(rect[1]) + " " + std::to_string(rect[2]) + " " + std::to_string(rect[3]) + " " +
                    std::to_string(levels));
}
void Discard(uint32_t id) { S().log.push_back("discard " + std::to_string(id)); }

const GrScripted::Geoset& GeosetOf(uint32_t id) {
  auto it = S().geosets.find(id);
  if (it == S().geosets.end()) {
    std::fprintf(stderr, "GrScripted: geoset %u is not scripted\n", id);
    std::abort();
  }
  return it->second;
}
const GrScripted::Dynaset& DynasetOf(uint32_t id) {
  auto it = S().dynasets.find(id);
  if (it == S().dynasets.end()) {
    std::fprintf(stderr, "GrScripted: dynaset %u is not scripted\n", id);
    std::abort();
  }
  return it->second;
}
// The pointers handed out lead into the map's entry. Adding other geosets leaves them valid;
// resizing this one's vectors does not.
void GeosetIndices(uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* inUse) {
  const GrScripted::Geoset& g = GeosetOf(id);
  *count = uint32_t(g.indices.size());
  *indices = g.indices.data();
  *inUse = g.verticesInUse;
}
void GeosetStreams(uint32_t id, uint32_t* count, const void** vertices, uint32_t* format) {
  const GrScripted::Geoset& g = GeosetOf(id);
  *count = g.vertexCount;
  *vertices = g.vertices.data();
  *format = g.format;
}
void OutputSimple(void* dst, uint32_t dstFormat, const void* src, uint32_t srcFormat, uint32_t count,
                  const void* transforms) {
  // Throws before the conversion starts, so the destination is still untouched.
  if (S().throwOnWrite) throw std::runtime_error("scripted write failure");
  GrFvfOutputVerticesSimple(dst, dstFormat, src, srcFormat, count, transforms);
}
void MarkUsed(uint32_t, uint32_t kind, uint32_t id) {
  S().log.push_back("mark " + std::to_string(kind) + " " + std::to_string(id));
}
void PerfAdd(uint32_t counter, uint32_t value) { S().perf[counter] += value; }
// No count goes back with the rows, so the test must script as many as the back end will read.
void CameraParams(uint32_t, uint32_t, uint32_t, const float** rows) { *rows = S().depthRows.data(); }
void Transforms(uint32_t, uint32_t, const void** first) { *first = S().transforms.data(); }
uint32_t GeomFormat(uint32_t id) { return DynasetOf(id).format; }
uint32_t GeomIndexCount(uint32_t id) { return DynasetOf(id).indexCount; }
uint32_t GeomVertexCount(uint32_t id) { return DynasetOf(id).vertexCount; }
uint32_t GeomOutput(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
                    uint32_t id, uint32_t, const void*, int* preTransformed, uint32_t) {
  if (S().throwOnWrite) throw std::runtime_error("scripted write failure");
  // A fixed fill byte lets a test tell written vertices from untouched memory. The caller's counts
  // set the amount, not the dynaset's.
  std::memset(vertices, 0x5A, size_t(vertexCount) * GrFvfVertexSize(GrFvfRunFormat(format)));
  // Indices wrap to stay inside the vertices: 6 indices over 4 vertices give 0 1 2 3 0 1.
  // vertexCount must not be 0 when indices are asked for.
  for (uint32_t i = 0; i < indexCount; ++i) indices[i] = uint16_t(i % vertexCount);
  *preTransformed = DynasetOf(id).preTransformed;
  return 1;
}

int MatIsReady(uint32_t stateId) { return S().fileStates.count(stateId) ? 1 : 0; }
// A state with an empty chunk answers null but still fills in its flags and transform indices, so
// null here does not mean an unknown state.
const void* MatShaderData(uint32_t stateId, uint32_t, uint32_t* stateFlags, uint32_t* count, const uint32_t** indices) {
  auto it = S().fileStates.find(stateId);
  if (it == S().fileStates.end()) std::abort();   // the back end asks file forms only
  const GrScripted::FileState& f = it->second;
  *stateFlags = f.stateFlags;
  *count = uint32_t(f.transforms.size());
  *indices = f.transforms.empty() ? nullptr : f.transforms.data();
  return f.chunk.empty() ? nullptr : f.chunk.data();
}

void TextureList(uint32_t id, uint32_t* count, const uint32_t** ids) {
  auto it = S().textureLists.find(id);
  *count = it == S().textureLists.end() ? 0 : uint32_t(it->second.size());
  *ids = *count ? it->second.data() : nullptr;
}
void CameraMatrices(uint32_t id, float view[16], float projection[16], float eye[3]) {
  S().log.push_back("camera " + std::to_string(id));
  // The count check comes first because operator[] alone would add an entry for an unknown id.
  const GrScripted::Camera c = S().cameras.count(id) ? S().cameras[id] : GrScripted::Camera{};
  std::memcpy(view, c.view, sizeof c.view);
  std::memcpy(projection, c.projection, sizeof c.projection);
  std::memcpy(eye, c.eye, sizeof c.eye);
}
void BumpMatrices(uint32_t, uint32_t, const uint32_t*, const float** values) {
  *values = S().bumpValues.empty() ? nullptr : S().bumpValues.data();
}
void TexTransforms(uint32_t, uint32_t, const uint32_t*, const uint32_t*, const float** matrices) {
  *matrices = S().texTransforms.empty() ? nullptr : S().texTransforms.data();
}
void GraphGet(uint32_t id, const wchar** title, uint32_t* seriesCount, const wchar* const** names,
              const uint32_t** colors, float range[2], uint32_t* toggleCount, const wchar* const** labels,
              uint32_t* mask) {
  // The name and label pointer arrays must outlive the call, hence static. The next call for a
  // scripted graph rebuilds them, so earlier arrays are good only until then.
  static std::vector<const wchar*> s_names, s_labels;
  auto it = S().graphs.find(id);
  if (it == S().graphs.end()) {
    *seriesCount = 0;
    // Only the series count is written here; a caller must test it before reading the other
    // outputs.
    return;
  }
  const GrScripted::Graph& g = it->second;
  s_names.clear();
  s_labels.clear();
  for (const auto& n : g.series) s_names.push_back(n.c_str());
  for (const auto& l : g.toggles) s_labels.push_back(l.c_str());
  *title = g.title.c_str();
  *seriesCount = uint32_t(g.series.size());
  *names = s_names.data();
  *colors = g.colors.data();
  range[0] = g.range[0];
  range[1] = g.range[1];
  *toggleCount = uint32_t(g.toggles.size());
  *labels = s_labels.data();
  *mask = g.toggleMask;
}
void GraphSet(uint32_t id, uint32_t mask) {
  S().log.push_back("graph " + std::to_string(id) + " " + std::to_string(mask));
}

DdiCallbacks MakeTable() {
  // Zeroed first, so every slot not assigned below stays null.
  DdiCallbacks c{};
  c.deviceGetVectors = GetVectors;
  c.deviceGetOption = GetOption;
  c.deviceGetMode = GetMode;
  c.deviceGetWindowParam = GetWindowParam;
  c.deviceGetTitle = GetTitle;
  c.deviceSetOption = SetOption;
  c.deviceSetMode = SetMode;
  c.deviceOnReset = OnReset;
  c.texBlt = Blt;
  c.texGetSize = GetSize;
  c.texExists = Exists;
  c.texGetType = GetType;
  c.texGetUploadFormat = GetUploadFormat;
  c.texCubeBlt = CubeBlt;
  c.texBltRect = BltRect;
  c.texDiscardPixels = Discard;
  c.geomGetFormat = GeomFormat;
  c.geomGetIndexCount = GeomIndexCount;
  c.geomGetVertexCount = GeomVertexCount;
  c.geomOutput = GeomOutput;
  // Goes straight to the renderer's conversion, so throwOnWrite has no effect on this slot.
  c.fvfOutputVertices = GrFvfOutputVertices;
  c.fvfOutputVerticesSimple = OutputSimple;
  c.geosetGetIndices = GeosetIndices;
  c.geosetGetStreams = GeosetStreams;
  c.idMarkUsed = MarkUsed;
  c.matGetShaderData = MatShaderData;
  c.matIsReady = MatIsReady;
  c.perfAdd = PerfAdd;
  c.cameraParams = CameraParams;
  c.modelGetTransforms = Transforms;
  c.matGetState = TextureList;
  c.cameraMatrices = CameraMatrices;
  c.modelGetBumpMatrices = BumpMatrices;
  c.modelGetTexTransforms = TexTransforms;
  c.perfGraphGet = GraphGet;
  c.perfGraphSet = GraphSet;
  return c;
}
// Holds function pointers and no test data, so one table serves each GrScripted in turn.
const DdiCallbacks s_table = MakeTable();

}  // namespace

GrScripted::GrScripted() {
  GrScripted* none = nullptr;
  // Swaps only when the pointer is null, so a second object made while the first lives aborts
  // instead of taking over its callbacks.
  if (!s_current.compare_exchange_strong(none, this)) {
    std::fprintf(stderr, "GrScripted: two tables at once\n");
    std::abort();
  }
}

// Lets the next test make its own object. The table's address stays valid, but a slot that needs
// data aborts from here on.
GrScripted::~GrScripted() { s_current = nullptr; }

const DdiCallbacks* GrScripted::Table() const { return &s_table; }

void GrScripted::SetOption(uint32_t mode, uint32_t option, uint32_t value) {
  if (mode >= kModes || option >= kOptions) std::abort();
  m_values[mode][option] = value;
  m_set[mode] |= 1u << option;
}

void GrScripted::ClearOption(uint32_t mode, uint32_t option) {
  if (mode >= kModes || option >= kOptions) std::abort();
  // Drops the set bit only; the old value stays stored but cannot be read until the option is set
  // again.
  m_set[mode] &= ~(1u << option);
}

bool GrScripted::Option(uint32_t mode, uint32_t option, uint32_t* value) const {
  // The range test must precede the array access. Out of range reads as not set here, where the
  // two setters abort.
  if (mode >= kModes || option >= kOptions || !(m_set[mode] >> option & 1)) return false;
  *value = m_values[mode][option];
  return true;
}

// Null when no object is alive, unlike S(), which aborts.
GrScripted* GrScripted::Current() { return s_current.load(); }

// Twelve floats make one transform, so 24 floats count as 2. The model and part are ignored: all
// parts get the same rows.
void GrScripted::PartRows(uint32_t, uint32_t, uint32_t* count, const float** rows) {
  *count = uint32_t(S().partRows.size() / 12);
  *rows = S().partRows.data();
}

#pragma once
// The scripted callback table: stands in for the renderer behind a back end.
// Each slot answers from the test's data below and logs what the back end
// wrote, so a back-end test needs no renderer objects. Slots a test does not
// script are null; the back-end parts that read them add their answers here.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DdiCallbacks;

class GrScripted {
 public:
  static constexpr uint32_t kModes = 3, kOptions = 26;

  // One table at a time: the slots reach it through a process-wide pointer.
  GrScripted();
  ~GrScripted();
  GrScripted(const GrScripted&) = delete;
  GrScripted& operator=(const GrScripted&) = delete;

  const DdiCallbacks* Table() const;

  // Options of each mode, with their set bits (slot 3 reads the current mode's).
  void SetOption(uint32_t mode, uint32_t option, uint32_t value);
  void ClearOption(uint32_t mode, uint32_t option);
  bool Option(uint32_t mode, uint32_t option, uint32_t* value) const;
  uint32_t mode = 2;
  bool modeKnown = true;        // slot 4 answers 0 when false
  std::string title = "Scripted";
  std::vector<float> vectors;   // slot 2: four floats a plane

  // Textures for slots 30-37. Slot 31 copies `argb` as "A 8", "ARGB 8888" or
  // "RGB 565" (level 0; with no pixels it only logs); 34 answers the size,
  // `levels` and `flags`; 35 the `upload` alternatives in order; 36 `type`.
  struct Texture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;   // top row first
    uint32_t type = 0, levels = 1, flags = 0;
    struct Upload {
      uint32_t format, bits;
    };
    std::vector<Upload> upload{};
  };
  std::map<uint32_t, Texture> textures;

  // What the back end wrote and called, one line each: "set <mode> <option>
  // <value> <mark>", "mode <mode> <reset>", "reset", "blt <id> <format>"
  // (" <level>" added above level 0), "cube <id> <face> <format> <level>",
  // "rect <id> <format> <left> <top> <right> <bottom> <levels>", "discard <id>".
  std::vector<std::string> log;
  // Geometry slots 10-17, 20, 39 and 40. Geosets (16, 17) by id; the vertex
  // conversions (14, 15) are the renderer's own. Slot 18 logs "mark <kind> <id>",
  // slot 20 adds into `perf`; a geoset in `throwOnWrite` makes slot 15 throw.
  struct Geoset {
    uint32_t format = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t verticesInUse = 0;
  };
  std::map<uint32_t, Geoset> geosets;
  struct Dynaset {
    uint32_t format = 0, vertexCount = 0, indexCount = 0;
    int preTransformed = 0;
  };
  std::map<uint32_t, Dynaset> dynasets;   // slot 13 fills vertex bytes 0x5A and indices 0..n-1
  std::vector<float> transforms;          // slot 40: the part's matrices
  std::vector<float> depthRows;           // slot 39: four floats a matrix
  std::map<uint32_t, uint32_t> perf;
  bool throwOnWrite = false;
  // Material slots 26 and 29: a state with an entry here is a file form whose
  // image holds `chunk` (empty: no shader chunk), with its state flags and its
  // creator's transform indices.
  struct FileState {
    std::vector<uint8_t> chunk;
    uint32_t stateFlags = 0;
    std::vector<uint32_t> transforms;
  };
  std::map<uint32_t, FileState> fileStates;
  // Draw slots 0, 38, 42 and 43. Slot 0 answers a texture list by id (empty
  // when not scripted); 38 a camera (identity when not scripted) and logs
  // "camera <id>"; 42 and 43 the bump values (4 a stage) and texture
  // matrices (16 a stage). PartRows answers `partRows` as a part's
  // transforms of three rows each (the draw code's direct read).
  std::map<uint32_t, std::vector<uint32_t>> textureLists;
  struct Camera {
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float eye[3] = {};
  };
  std::map<uint32_t, Camera> cameras;
  std::vector<float> partRows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  static void PartRows(uint32_t modelId, uint32_t part, uint32_t* count, const float** rows);
  std::vector<float> bumpValues, texTransforms;
  // Performance graphs for slot 21 (a graph not here has no series); slot 22
  // logs "graph <id> <mask>".
  struct Graph {
    std::u16string title;
    std::vector<std::u16string> series;
    std::vector<uint32_t> colors;
    float range[2] = {0, 100};
    std::vector<std::u16string> toggles;
    uint32_t toggleMask = 0;
  };
  std::map<uint32_t, Graph> graphs;
  uint32_t marked = 0;          // options stored with marking, as change bits would be: 1 << option
  uint32_t resets = 0;

  static GrScripted* Current();

 private:
  uint32_t m_values[kModes][kOptions] = {};
  uint32_t m_set[kModes] = {};
};

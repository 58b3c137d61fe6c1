#pragma once
// A stand-in for the outside path-finding library, for the adapter's tests:
// it answers the library's interfaces from a tiny grid mesh in a format of
// its own (FakePeMeshBytes). Cells are `cell` units square from the origin,
// row 0 at y 0; a blocked cell or a point beyond the grid is off the mesh
// (cell -1); the height of cell (c, r) is 100 + c + 10 r and grows upward. A
// collision is the first cell side the straight move crosses into a blocked
// or missing cell, oriented with the free side negative; a path is the start,
// the centres of the cells of a shortest 4-neighbour walk between, and the end.
#include "Engine/Path/PeApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakePeMesh {
  int32_t columns = 0, rows = 0, cell = 0;
  std::vector<uint8_t> blocked;  // columns x rows, row 0 first
};
std::vector<uint8_t> FakePeMeshBytes(const FakePeMesh& mesh);

class FakePeRoot;

// The library as loaded; installs itself as the adapter's loader while it lives.
class FakePathEngine final : public PeLibrary {
 public:
  explicit FakePathEngine(bool hasEntry = true);
  ~FakePathEngine();
  FakePathEngine(const FakePathEngine&) = delete;
  FakePathEngine& operator=(const FakePathEngine&) = delete;

  bool HasEntry() override { return hasEntry_; }
  PeRoot* Entry(PeErrorHandler* handler) override;
  void Unload() override { events.push_back("unload"); }

  // Reports an error through the handler the adapter gave the entry.
  int ReportError(const char* kind, const char* description);

  std::vector<std::string> events;    // "entry", "shape", "mesh", "prepare1", "prepare2", "release", "unload"
  std::vector<int32_t> shapePoints;   // as the adapter made its shape
  std::string meshFormat;
  bool refuseMesh = false;

 private:
  bool hasEntry_;
  PeLoadFn previous_ = nullptr;
  PeErrorHandler* handler_ = nullptr;
  FakePeRoot* root_ = nullptr;
};

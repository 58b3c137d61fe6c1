#pragma once
// Maps for the camera's tests and benchmark: an empty client map, current
// while the object lives, whose terrain heights come from a function of the
// vertex position and whose sight data holds the given boxes (volume flags
// 0xC: the camera's sight test meets them). The map lives in a property
// block of its own, as the map module's tests run it.
#include "Base/rtl/RtlMathApi.h"

#include <functional>
#include <vector>

struct MapState;
struct PropSet;

struct GmCamSightBox {
  Vec3 centre, half;
};

// The benchmarks' rolling hills: heights between about -700 and 100.
float GmCamHills(float x, float y);

class GmCamTestMap {
 public:
  using Height = std::function<float(float x, float y)>;
  // A square map of `size` units a side around (0, 0).
  GmCamTestMap(float size, const Height& height, const std::vector<GmCamSightBox>& boxes = {});
  // The same map made current in the running property block (whose clients
  // stay reachable), replacing any map it has; destroyed with the object.
  struct InPlace {};
  GmCamTestMap(InPlace, float size, const Height& height);
  ~GmCamTestMap();
  GmCamTestMap(const GmCamTestMap&) = delete;
  GmCamTestMap& operator=(const GmCamTestMap&) = delete;

  // The terrain drawn for a viewer at `viewer`: the terrain line profile
  // follows the drawn triangles, which exist only once a view built them.
  void View(const Vec3& viewer);

  MapState* map = nullptr;

 private:
  void Build(float size, const Height& height, const std::vector<GmCamSightBox>& boxes);

  PropSet* previous_ = nullptr;
  PropSet* block_ = nullptr;
  void* context_ = nullptr;
};

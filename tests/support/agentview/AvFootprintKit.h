#pragma once
// The footprints' fixture: the agent view kit's map with both print
// textures in the archive; Start makes the footprint material of either
// mode, and the module is shut down at the end. Helpers step a foot onto the
// ground, find an area's group and read its vertex set as the module wrote it.
#include "Engine/Graphics/GrGeoInternal.h"
#include "AgentView/AvFootprintInternal.h"
#include "support/agentview/AvKit.h"

#include <cstring>
#include <vector>

class AvFootprintKit : public AvKit {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The device's capabilities chosen for either mode, then the module started.
  void Start(bool shaded);
  // A print of the ground's foot at (x, y).
  static void Step(float x, float y, float scale = 1, uint32_t kind = 0, Vec2 facing = {1, 0}, uint32_t plane = 0);
  static const AvFpGroup* GroupAt(float x, float y) { return AvFootprintKitGroupAt(x, y); }
  static CIGrDynaset* Set(const AvFpGroup* g) { return dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(g->geometry)); }
  template <typename V>
  static std::vector<V> Held(const AvFpGroup* g) {
    CIGrDynaset* d = Set(g);
    EXPECT_EQ(d->vertexSize, sizeof(V));
    std::vector<V> out(d->vertexCount);
    std::memcpy(static_cast<void*>(out.data()), d->vertexBytes.Data(), out.size() * sizeof(V));
    return out;
  }
  static uint32_t Prints(const AvFpGroup* g) { return g ? uint32_t(g->queue.size() - g->queueFirst) : 0; }

 public:
  // The group of the area holding (x, y), or null.
  static const AvFpGroup* AvFootprintKitGroupAt(float x, float y);
};

// Puts the plain print texture into the archive.
void AvFootprintKitPutTexture(MemArchive* archive);
// The plain vertices of the newest print in the area of `near` (empty
// without one): the quad's four corners come first.
std::vector<AvFpPlainVertex> AvFootprintKitLastPrint(const Vec3& near);

// One print built on its own over the kit's ground at (x, y), facing `angle`
// radians from +x: the frame it was built in and its pieces.
struct AvFpKitPrint {
  Vec3 foot, axis, normal;
  float scale;
  std::vector<AvFpBuiltVertex> vertices;
  std::vector<uint16_t> indices;
};
AvFpKitPrint AvFootprintKitBuild(float x, float y, float angle, float scale, uint32_t kind = 0, uint32_t row = 0);

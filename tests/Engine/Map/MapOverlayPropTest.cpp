// Map overlays on a prop's walkable plane: the ring gathers the prop's
// surface under it through the model's own ray with the ring's radius, and a
// plane or prop the map does not hold is no surface.
#include "Engine/Map/MapOverlayInternal.h"

#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Props/PrInternal.h"
#include "support/content/ContentProps.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMovpPropModelId = 0x7B20;

class MapOverlayPropTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    texture = GrTextureCreateTarget({16, 16}, 1);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    HandleCloseSafe(texture);
    ModelFixture::TearDown();
  }
  HMapOverlay Circle(float radius) {
    const HandleRec* t = texture;
    return MapOverlayCreate(1, &t, radius, nullptr);
  }
  std::vector<HandleRec*> Draw() {
    Array<HandleRec*> list;
    MapOverlayListDraw(map->overlays, map, 0, &list);
    return std::vector<HandleRec*>(list.begin(), list.end());
  }
  static MapOverlay* O(HMapOverlay h) { return MapOverlayFromHandle(h); }

  MsProgress progress;
  MapState* map = nullptr;
  HGrTexture texture = nullptr;
};

// A square of 80 units a side 100 units above the prop's origin (two triangles
// split along a diagonal), as the prop's first collision mesh.
ContentModel MovpPropModel() {
  ContentModel m = ContentModelTriangle();
  ContentModelCollisionMesh mesh;
  mesh.positions = {{-40, -40, -100}, {40, -40, -100}, {40, 40, -100}, {-40, 40, -100}};
  mesh.indices = {0, 2, 1, 0, 3, 2};
  m.collisionMeshes.push_back(mesh);
  return m;
}

TEST_F(MapOverlayPropTest, ARingOnAPropPlaneLiesOnThePropsSurface) {
  // Plane 1 of the path maps belongs to prop 1.
  PathSetPtr path = PathBuiltImport({PathBuildOne(PathBuildGroundWithDoor()).bytes,
                                     PathBuildOne(PathBuildPropRoom(0, 100), 1).bytes});
  ASSERT_TRUE(path);
  PathDestroy(map->path);
  map->path = path.release();
  const std::u16string names = ContentPropsNameList({PutModel(MovpPropModel(), kMovpPropModelId)});
  ContentProps props;
  props.props.resize(2);
  props.props[0].position = {-2000, -2000, 0};
  props.props[1].position = {150, 50, 0};
  const ContentBytes bytes = ContentPropsBloated(props);
  if (map->props) PrDestroy(map->props);
  map->props = PrImport(map->params.bounds, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
  ASSERT_TRUE(map->props);
  PrBuildModel(map->props, map->props->props[1]);
  HModel model = PrGetPropModel(map->props, 1);
  ASSERT_TRUE(model);

  // Inside one triangle, 28 units from the diagonal: a small ring meets that
  // triangle, a wide one both, as the model's own ray gathers them.
  const PathPosition at = {170, 30, 1, nullptr};
  for (float radius : {1.0f, 35.0f}) {
    SCOPED_TRACE(radius);
    HMapOverlay h = Circle(radius);
    MapOverlaySet(h, at, {1, 0});
    Draw();
    MapOverlay* o = O(h);
    ASSERT_TRUE(o->geoset && o->model);
    HandleRec* own = nullptr;
    uint32_t key = 0, changed = 0;
    float height = 0;
    MapQueryAltitude(at, &height, radius);
    ModelIntersectRay(model, {at.x, at.y, height}, 1, radius, &own, &key, &changed);
    ASSERT_TRUE(own);
    EXPECT_EQ(o->key, key);
    EXPECT_EQ(GrGeosetGetVertexCount(o->geoset), radius < 10 ? 3u : 6u);
    HandleClose(own);
    HandleClose(h);
  }
  // A plane the path maps lack, and a prop the props lack, are no surface.
  for (int32_t plane : {9, 0}) {
    SCOPED_TRACE(plane);
    HMapOverlay h = Circle(10);
    if (plane == 0) map->path->data->planes[1].prop = 7;
    MapOverlaySet(h, {170, 30, 1 + (plane == 9 ? 8 : 0), nullptr}, {1, 0});
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(O(h)->geoset, nullptr);
    HandleClose(h);
  }
  HandleClose(model);
}

}  // namespace

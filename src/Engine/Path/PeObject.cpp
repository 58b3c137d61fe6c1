// The outside path-finding adapter's object: loading the library, the error
// handler the library reports through, the agent shape, the mesh of map
// chunk 22, and the chunk's row of the map's chunk type table.
#include "Engine/Path/PeInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include <new>

const int32_t kPeShape[PE_SHAPE_POINTS * 2] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};

namespace {

// The library is a closed build for another platform: nothing loads here.
PeLibrary* NoLibrary(const char*) { return nullptr; }
PeLoadFn s_load = NoLibrary;

class ErrorHandler final : public PeErrorHandler {
 public:
  void Destroy(int freeSelf) override {
    if (freeSelf) delete this;
  }
  int Report(const char* kind, const char* description, const char* const*) override {
    LogMsgW(2, u"Path error (%S): %S", kind ? kind : "", description ? description : "");
    return 0;
  }
};

}  // namespace

PeLoadFn PeTestSetLoader(PeLoadFn load) {
  const PeLoadFn previous = s_load;
  s_load = load ? load : NoLibrary;
  return previous == NoLibrary ? nullptr : previous;
}

PeAdapter* PeCreate() {
  PeAdapter* adapter = new PeAdapter;
  PeLibrary* library = s_load("PathEngine.dll");
  if (!library) return adapter;
  if (!library->HasEntry()) {
    library->Unload();
    return adapter;
  }
  adapter->library = library;
  adapter->handler = new ErrorHandler;
  adapter->root = library->Entry(adapter->handler);
  if (adapter->root) adapter->shape = adapter->root->MakeShape(PE_SHAPE_POINTS, kPeShape);
  return adapter;
}

PeAdapter* PeCreateWithMesh(uint32_t size, const void* data) {
  PeAdapter* adapter = PeCreate();
  if (size == 0 || !data || !adapter->root) return adapter;
  adapter->mesh = adapter->root->LoadMesh("tok", data, size, nullptr);
  if (!adapter->mesh) {
    PeDestroy(adapter);
    return nullptr;
  }
  adapter->mesh->PrepareForShape1(adapter->shape, nullptr);
  adapter->mesh->PrepareForShape2(adapter->shape, nullptr);
  return adapter;
}

void PeDestroy(PeAdapter* adapter) {
  if (!adapter) return;
  // The root goes while the library that made it is still there.
  if (adapter->root) adapter->root->Release();
  if (adapter->handler) adapter->handler->Destroy(1);
  if (adapter->library) adapter->library->Unload();
  delete adapter;
}

namespace {

void PeObjectRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->pathEngine, "path-finding adapter made twice");
  map->pathEngine = PeCreate();
}

// The mesh is the library's own data, handed over whole and never read here.
bool PeObjectRowImport(MapDataForm form, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
               MsProgress*, MapState* map) {
  EDASSERTMSG(!map->pathEngine, "path-finding adapter made twice");
  if (form != MapDataForm::Bloated) return false;
  map->pathEngine = PeCreateWithMesh(data ? size : 0, data);
  return map->pathEngine != nullptr;
}

void PeObjectRowDestroy(MapDataForm, MapState* map) {
  PeDestroy(map->pathEngine);
  map->pathEngine = nullptr;
}

[[maybe_unused]] const bool s_peObjectRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_PATHENGINE, PeObjectRowCreate, PeObjectRowImport, PeObjectRowDestroy, nullptr);
  return true;
}();

}  // namespace

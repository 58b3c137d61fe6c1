#pragma once
// Recording rows of the map's chunk type table: while alive, every type that
// the table gives operations gets operations that record their arguments
// (create and destroy only where the type has them), imports that accept any
// chunk unless told to fail, and expansion steps that run the test's
// procedure when it set one (none: the step writes nothing, so the data is
// copied). The types named in `keep` keep their rows. Header only.
#include "Engine/Map/MapFileApi.h"
#include "support/fakes/MapRows.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MapRowCall {
  std::string op;  // "create", "import", "destroy", "bloat"
  uint32_t type = 0;
  MapDataForm form = MapDataForm::Raw;
  int32_t kind = -1;
  float width = 0, height = 0;  // create
  uint32_t flags = 0;           // import
  std::u16string fileName;      // import
  bool hasData = false;
  std::vector<uint8_t> data;
  bool hasNames = false;
  std::vector<std::u16string> names;  // as the double-zero-terminated list holds them
  float progress = 0;                 // the progress value when called
};

class MapRecordingRows {
 public:
  using Step = std::function<bool(const MapRowCall& call, MapBloatContext* context, MsProgress* progress,
                                  Array<uint8_t>* output)>;

  explicit MapRecordingRows(std::vector<uint32_t> keep = {MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS}) {
    Current() = this;
    Install(keep, std::make_index_sequence<MAP_CHUNK_TYPE_COUNT>());
  }
  ~MapRecordingRows() {
    rows_.clear();
    Current() = nullptr;
  }
  MapRecordingRows(const MapRecordingRows&) = delete;
  MapRecordingRows& operator=(const MapRecordingRows&) = delete;

  // The types of the calls of one operation, in order.
  std::vector<uint32_t> Types(const std::string& op) const {
    std::vector<uint32_t> types;
    for (const MapRowCall& c : calls)
      if (c.op == op) types.push_back(c.type);
    return types;
  }
  const MapRowCall* Find(const std::string& op, uint32_t type) const {
    for (const MapRowCall& c : calls)
      if (c.op == op && c.type == type) return &c;
    return nullptr;
  }

  std::vector<MapRowCall> calls;
  uint32_t failImport = ~0u;  // this type's import answers false
  Step steps[MAP_CHUNK_TYPE_COUNT];

  // The table's operations per type: which have a create and a destroy.
  // (The visibility data's create makes nothing: a map without that chunk has none.)
  static bool HasCreate(uint32_t type) { return !(type == 0 || type == 1 || type == 5 || type == 11 || type == 13); }
  static bool HasDestroy(uint32_t type) { return HasCreate(type) && type != 7 && type != 12; }
  static bool HasImport(uint32_t type) { return !(type == 1 || type == 5 || type == 11 || type == 13); }

 private:
  static MapRecordingRows*& Current() {
    static MapRecordingRows* current = nullptr;
    return current;
  }
  static MapRowCall Call(const char* op, uint32_t type, MapDataForm form, int32_t kind = -1) {
    MapRowCall c;
    c.op = op;
    c.type = type;
    c.form = form;
    c.kind = kind;
    return c;
  }
  static void Names(const wchar* names, MapRowCall* call) {
    call->hasNames = names != nullptr;
    for (const wchar* p = names; p && *p;) {
      call->names.emplace_back(p);
      p += call->names.back().size() + 1;
    }
  }
  static void Data(uint32_t size, const void* data, MapRowCall* call) {
    call->hasData = data != nullptr;
    if (data) call->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  }

  template <uint32_t T>
  static void Create(float width, float height, int32_t kind, MapDataForm form, MsProgress* progress, MapState*) {
    MapRowCall c = Call("create", T, form, kind);
    c.width = width;
    c.height = height;
    c.progress = progress->value;
    Current()->calls.push_back(c);
  }
  template <uint32_t T>
  static bool Import(MapDataForm form, const wchar* fileName, int32_t kind, uint32_t flags, uint32_t size,
                     const void* data, const wchar* names, MsProgress* progress, MapState*) {
    MapRowCall c = Call("import", T, form, kind);
    c.flags = flags;
    c.fileName = fileName;
    Data(size, data, &c);
    Names(names, &c);
    c.progress = progress->value;
    Current()->calls.push_back(c);
    return Current()->failImport != T;
  }
  template <uint32_t T>
  static void Destroy(MapDataForm form, MapState*) {
    Current()->calls.push_back(Call("destroy", T, form));
  }
  template <uint32_t T>
  static bool Bloat(MapDataForm target, int32_t kind, uint32_t size, const void* data, const wchar* names,
                    MapBloatContext* context, MsProgress* progress, Array<uint8_t>* output) {
    MapRowCall c = Call("bloat", T, target, kind);
    Data(size, data, &c);
    Names(names, &c);
    c.progress = progress->value;
    Current()->calls.push_back(c);
    const Step& step = Current()->steps[T];
    return step ? step(c, context, progress, output) : true;
  }

  template <uint32_t T>
  void InstallOne(const std::vector<uint32_t>& keep) {
    for (uint32_t k : keep)
      if (k == T) return;
    MapChunkTypeInfo row;
    if (HasCreate(T)) row.create = Create<T>;
    if (HasImport(T)) row.import = Import<T>;
    if (HasDestroy(T)) row.destroy = Destroy<T>;
    if (HasImport(T)) row.bloat = Bloat<T>;
    rows_.push_back(std::make_unique<ScopedMapChunkRow>(T, row));
  }
  template <size_t... T>
  void Install(const std::vector<uint32_t>& keep, std::index_sequence<T...>) {
    (InstallOne<uint32_t(T)>(keep), ...);
  }

  std::vector<std::unique_ptr<ScopedMapChunkRow>> rows_;
};

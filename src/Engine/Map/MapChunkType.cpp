// The chunk type table and the kind table. The table is reached through a
// function so that the modules that fill its rows from their static
// initialisers find it made whatever the order of initialisation.
#include "Engine/Map/MapFileApi.h"

#include "Base/rtl/AssertApi.h"

namespace {
MapChunkTypeInfo* Table() {
  // Rows are positional: a type's number is its index, so a name inserted or dropped here would
  // shift the later types onto wrong rows. The rows start with a name alone, and the operations
  // stay null until MapChunkTypeRegister fills them.
  static MapChunkTypeInfo table[MAP_CHUNK_TYPE_COUNT] = {
      {"Header"},       {"Editor (old)"}, {"Terrain"},        {"Zones"},  {"Props"},   {"Obsolete (1)"},
      {"Water"},        {"Mission"},      {"Path"},           {"Environment"},         {"Locations"},
      {"Obsolete (2)"}, {"Map Parameters"},                   {"Editor"}, {"Collision"},
      {"Light"},        {"Shore"},        {"Sight"},          {"Sound"},  {"CubeMap"}, {"VisData"},
      {"Occluders"},    {"PathEngine"},
  };
  return table;
}

// The order matters. Type 12 comes right after the header because the loader takes the map's size
// from the parameters' bounds whenever it makes a later type empty. Destruction walks the same
// list backwards. Types 5 and 11 are absent.
constexpr MapKindInfo kFullList = {
    21,
    {{0}, {12}, {1}, {4}, {3}, {14}, {19}, {2}, {7}, {6}, {8}, {9}, {10}, {15}, {16}, {17}, {18}, {20}, {21}, {22}, {13}},
    MapDataForm::Raw,
    1,
};

// Works on a copy, so kFullList itself keeps its form; the count, list and container carry over.
constexpr MapKindInfo WithForm(MapKindInfo kind, MapDataForm form) {
  kind.form = form;
  return kind;
}

// Kind 3 lists what kind 1 lists, read Bloated.
constexpr MapKindInfo kKinds[MAP_KIND_COUNT] = {
    {19,
     {{0}, {12}, {4}, {3}, {14}, {19}, {2}, {7}, {6}, {8}, {9}, {10}, {15}, {16}, {17}, {18}, {20}, {21}, {22}},
     MapDataForm::Bloated,
     3},
    kFullList,
    {9, {{0}, {12}, {4, true}, {2, true}, {7}, {8}, {10}, {17}, {22}}, MapDataForm::Bloated, 1},
    WithForm(kFullList, MapDataForm::Bloated),
};
}  // namespace

uint32_t MapChunkId(uint32_t type, MapDataForm form, bool names) {
  // The two range checks keep the fields from overlapping: a type of 0x1000000 would read as the
  // name-list bit. Type 12 with names gives 0x0100000C before the form is added at bit 28.
  EDASSERTMSG(type <= 0xFFFFFF, "map chunk type out of range");
  EDASSERTMSG(uint32_t(form) <= 15, "map data form out of range");
  return type | (names ? MAP_CHUNK_NAMES_BIT : 0) | uint32_t(form) << MAP_CHUNK_FORM_SHIFT;
}

const char* MapDataFormName(MapDataForm form) {
  switch (form) {
    case MapDataForm::Raw: return "Raw";
    case MapDataForm::Stripped: return "Stripped";
    case MapDataForm::Bloated: return "Bloated";
  }
  // Reached by a value that is none of the three enumerators, which MapChunkId accepts up to 15.
  return "Stripped";
}

const MapChunkTypeInfo& MapChunkTypeGetInfo(uint32_t type) {
  EDASSERTMSG(type < MAP_CHUNK_TYPE_COUNT, "map chunk type above 22");
  return Table()[type];
}

void MapChunkTypeRegister(uint32_t type, MapChunkCreateFn create, MapChunkImportFn import, MapChunkDestroyFn destroy,
                          MapChunkBloatFn bloat, MapChunkBloatFreeFn bloatFree) {
  EDASSERTMSG(type < MAP_CHUNK_TYPE_COUNT, "map chunk type above 22");
  MapChunkTypeInfo& row = Table()[type];
  // A null argument is skipped, so several modules can fill one row in turn, but an operation
  // cannot be cleared this way. A later non-null one replaces the earlier.
  if (create) row.create = create;
  if (import) row.import = import;
  if (destroy) row.destroy = destroy;
  if (bloat) row.bloat = bloat;
  if (bloatFree) row.bloatFree = bloatFree;
}

MapChunkTypeInfo MapChunkTypeTestSwap(uint32_t type, const MapChunkTypeInfo& row) {
  EDASSERTMSG(type < MAP_CHUNK_TYPE_COUNT, "map chunk type above 22");
  MapChunkTypeInfo& slot = Table()[type];
  const MapChunkTypeInfo old = slot;
  const char* name = slot.name;
  // The whole row is overwritten, null operations included, so unlike registration this can clear
  // an operation. The name is put back afterwards.
  slot = row;
  slot.name = name;
  return old;
}

const MapKindInfo& MapKindGetInfo(int32_t kind) {
  EDASSERTMSG(kind >= 0 && kind < MAP_KIND_COUNT, "map kind above 3");
  return kKinds[kind];
}

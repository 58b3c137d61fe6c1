// Mannequins: stand-alone dressed player composites that the server places
// in the world, drawn with the agents. The server's indices are checked here
// rather than trusted: one past the table's bound is logged and dropped.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/CpsApi.h"

namespace {

// Keeps a table of mannequin records by index, each owning a composite and a model handle. Placing
// stores position and facing; setting rebuilds the composite, dresses it and applies the stored
// placement, so placing comes first. Collecting adds the models near a point to a draw list.
// Releasing drops the handles but keeps the record, and only AvMannequinDestroyAll deletes
// records.
constexpr uint32_t AV_MANNEQUIN_MAX = 64;
constexpr uint32_t AV_MANNEQUIN_ITEMS_MAX = 5;
constexpr uint32_t AV_MANNEQUIN_CREATE_FLAGS = 2;  // full model detail
constexpr uint32_t AV_MANNEQUIN_SEQUENCE = 0x8985FC38;
constexpr float AV_MANNEQUIN_SCALE = 2.5f;
constexpr float AV_MANNEQUIN_DRAW_RANGE_SQ = 5000.0f * 5000.0f;

Array<MannequinRec*>& AvMannequinTable() {
  static Array<MannequinRec*> table(64);
  return table;
}

bool AvMannequinIndexValid(const char* op, uint32_t index) {
  if (index < AV_MANNEQUIN_MAX) return true;
  LogMsg(2, "%s: mannequin index %u is past 63", op, index);
  return false;
}

// Grows the table with null slots up to `index`, so callers check the bound first. Records are
// allocated singly, and their pointers stay valid when the table grows.
MannequinRec* AvMannequinEntry(uint32_t index) {
  Array<MannequinRec*>& table = AvMannequinTable();
  while (table.Count() <= index) table.Add(nullptr);
  if (!table[index]) table[index] = new MannequinRec{};
  return table[index];
}

void AvMannequinReleaseEntry(MannequinRec* m) {
  HandleReleaseIfSet(&m->composite);
  HandleReleaseIfSet(&m->model);
}

}  // namespace

// Stores the values without touching an existing model; AvMannequinSet passes them on when it
// builds one.
void AvMannequinPlace(uint32_t index, const float position[3], float facingX, float facingY) {
  if (!AvMannequinIndexValid("AvMannequinPlace", index)) return;
  MannequinRec* m = AvMannequinEntry(index);
  for (int i = 0; i < 3; ++i) m->position[i] = position[i];
  m->facing[0] = facingX;
  m->facing[1] = facingY;
}

void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* compositeIds,
                    const uint32_t* dyes, const uint32_t* colours) {
  if (!AvMannequinIndexValid("AvMannequinSet", index)) return;
  MannequinRec* m = AvMannequinEntry(index);
  // Drops the previous composite and model before the handles are overwritten, so setting an index
  // again does not leak them.
  AvMannequinReleaseEntry(m);
  m->composite = CpsCreatePlayer(AV_MANNEQUIN_CREATE_FLAGS, 0, appearance, m->position, &m->model, nullptr);

  // The server's list: at most five items, none of id 0.
  uint32_t ids[AV_MANNEQUIN_ITEMS_MAX];
  uint32_t n = 0;
  bool skipped = count > AV_MANNEQUIN_ITEMS_MAX;
  // `ids` is packed while the inputs keep their own index, so dyes and colours stay with their
  // item. Seven items with the second of id 0 give four set items, n = 4 and one log line.
  for (uint32_t i = 0; i < count && i < AV_MANNEQUIN_ITEMS_MAX; ++i) {
    if (!compositeIds[i]) {
      skipped = true;
      continue;
    }
    CpsSetItem(m->composite, compositeIds[i], dyes[i], colours[i]);
    ids[n++] = compositeIds[i];
  }
  if (skipped) LogMsg(2, "AvMannequinSet: mannequin %u: %u items given, items of id 0 or past five skipped", index, count);

  Array<uint32_t> files(64);
  CpsCollectManifest(n, ids, &files);
  if (files.Count()) WorldSvcGet().DnRequestFiles(files.Count(), files.Data(), DN_REQ_BACKGROUND);

  const float forward[3] = {m->facing[0], m->facing[1], 0};
  ModelSetPosition(m->model, m->position, forward);
  ModelPlaySequence(m->model, AV_MANNEQUIN_SEQUENCE, 0);
  ModelSetScale(m->model, AV_MANNEQUIN_SCALE);
}

// An index without a record is ignored and creates none. The placement survives for a later
// AvMannequinSet.
void AvMannequinRelease(uint32_t index) {
  Array<MannequinRec*>& table = AvMannequinTable();
  if (index < table.Count() && table[index]) AvMannequinReleaseEntry(table[index]);
}

void AvMannequinCollect(const Vec3& point, ModelDrawList* models) {
  for (MannequinRec* m : AvMannequinTable()) {
    if (!m || !m->model) continue;
    const float dx = m->position[0] - point.x, dy = m->position[1] - point.y, dz = m->position[2] - point.z;
    // Compares squares to avoid a root. The bound is exclusive: an offset of (3000, 4000, 0) is
    // exactly 5000 away and is not drawn.
    if (dx * dx + dy * dy + dz * dz < AV_MANNEQUIN_DRAW_RANGE_SQ) ModelUpdateForDraw(m->model, models, 0, 0);
  }
}

void AvMannequinDestroyAll() {
  Array<MannequinRec*>& table = AvMannequinTable();
  // Iterates by reference so that clearing `m` clears the slot itself. The table holds raw
  // pointers, so the records must be deleted before its storage goes.
  for (MannequinRec*& m : table) {
    if (!m) continue;
    AvMannequinReleaseEntry(m);
    EDASSERTMSG(!m->composite && !m->model, "AvMannequin.cpp: mannequin freed while it holds a model");
    delete m;
    m = nullptr;
  }
  table.FreeStorage();
}

// Counts slots, gaps included: using index 9 first gives 10, not 1.
uint32_t AvMannequinTestTableSize() { return AvMannequinTable().Count(); }

// Null for a gap as well as past the end; unlike AvMannequinEntry it creates nothing.
const MannequinRec* AvMannequinTestEntry(uint32_t index) {
  Array<MannequinRec*>& table = AvMannequinTable();
  return index < table.Count() ? table[index] : nullptr;
}

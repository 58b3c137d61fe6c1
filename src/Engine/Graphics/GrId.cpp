// Renderer object ids: one manager per kind, and per device which ids the back
// end holds a copy of and which textures it must make ready.
#include "Engine/Graphics/GrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kSetStep = 64;

// The kind's manager: entry 0 reserved, every operation under its lock.
GrIdManager g_managers[GR_ID_KINDS] = {
#define GR_MGR GrIdManager(IDMGR_FLAG_RESERVE_ZERO | IDMGR_FLAG_LOCKED)
    GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR, GR_MGR,
#undef GR_MGR
};

// Bit i of word w stands for id 32w + i.
using GrIdSet = Array<uint32_t>;

struct GrIdDeviceRow {
  GrIdSet used[GR_ID_KINDS] = {GrIdSet(kSetStep), GrIdSet(kSetStep), GrIdSet(kSetStep), GrIdSet(kSetStep),
                               GrIdSet(kSetStep), GrIdSet(kSetStep), GrIdSet(kSetStep), GrIdSet(kSetStep),
                               GrIdSet(kSetStep), GrIdSet(kSetStep), GrIdSet(kSetStep)};
  GrIdSet prepare = GrIdSet(kSetStep);
  uint32_t prepareCount = 0;
};

// Drawing thread only. Rows are allocated once per device id and kept.
Array<GrIdDeviceRow*> g_rows;
bool g_kindUsed[GR_ID_KINDS];

// The rows are freed at exit, before the array that holds them (declared
// first, so destroyed last); otherwise they would outlive every pointer to
// them and count as leaks.
struct RowsFreedAtExit {
  ~RowsFreedAtExit() {
    for (GrIdDeviceRow*& row : g_rows) {
      delete row;
      row = nullptr;
    }
  }
} g_rowsFreedAtExit;

GrIdDeviceRow* RowFor(uint32_t deviceId) {
  EDASSERTMSG(deviceId != 0 && deviceId != GR_ID_NONE, "GrId: bad device id");
  while (g_rows.Count() <= deviceId) g_rows.Add(nullptr);
  GrIdDeviceRow*& row = g_rows[deviceId];
  if (!row) row = new GrIdDeviceRow;
  return row;
}

GrIdDeviceRow* RowIfAny(uint32_t deviceId) { return deviceId < g_rows.Count() ? g_rows[deviceId] : nullptr; }

void SetBit(GrIdSet* set, uint32_t id) {
  uint32_t word = id / 32;
  // New words start empty (growing leaves them unset).
  for (uint32_t n = set->Count(); n <= word; ++n) set->Add(0);
  (*set)[word] |= 1u << (id % 32);
}

bool TestAndClear(GrIdSet* set, uint32_t id) {
  uint32_t word = id / 32;
  if (word >= set->Count()) return false;
  uint32_t bit = 1u << (id % 32);
  if (!((*set)[word] & bit)) return false;
  (*set)[word] &= ~bit;
  return true;
}

bool Holds(const GrIdSet& set, uint32_t id) {
  uint32_t word = id / 32;
  return word < set.Count() && (set[word] >> (id % 32) & 1);
}

}  // namespace

GrIdManager* GrIdManagerOf(uint32_t kind) {
  EDASSERTMSG(kind < GR_ID_KINDS, "grint");
  return &g_managers[kind];
}

uint32_t GrIdRegister(GrIdManager* mgr, CIGrObject* object) {
  EDASSERTMSG(object, "GrIdRegister: null object");
  return mgr->New(object);
}

CIGrObject* GrIdLookup(GrIdManager* mgr, uint32_t id) { return mgr->Get(id); }

void GrIdRelease(GrIdManager* mgr, uint32_t id) { mgr->Free(id); }

int GrIdExists(GrIdManager* mgr, uint32_t id) { return mgr->Find(id) != nullptr; }

CIGrObject::~CIGrObject() {
  EDASSERTMSG((kind < GR_ID_KINDS) == (id != GR_ID_NONE), "grint: object destroyed with its id");
  EDASSERTMSG(kind == GR_ID_NONE_KIND, "grint: object destroyed with its id");
}

CIGrObject* GrObjectFromHandle(uint32_t kind, HandleRec* handle) {
  // Kinds without a handle of their own have no key.
  static const uint32_t kKeys[GR_ID_KINDS] = {0, HandleKey("grdv"), HandleKey("grgm"), 0, HandleKey("grgm"),
                                              HandleKey("grmd"), HandleKey("grpg"), 0, HandleKey("grmp"),
                                              HandleKey("grmp"), 0};
  EDASSERTMSG(kind < GR_ID_KINDS && kKeys[kind], "grint");
  CHandleObject* base = HandleGetObject(handle, kKeys[kind]);
  // Every handle made under a renderer family's key holds a renderer object,
  // so it needs no type query (this runs for every model of every draw); a
  // keyless handle opens under any key and must still prove its type.
  CIGrObject* object = handle && handle->accessKey == kKeys[kind] ? static_cast<CIGrObject*>(base)
                                                                  : dynamic_cast<CIGrObject*>(base);
  EDASSERTMSG(object, "grint");
  if (object->kind != kind) {
    LogMsg(1, "Unexpected type on id object.  Expected %u, got %u.\n", kind, object->kind);
    EdAssertFail("grint", __FILE__, __LINE__);
  }
  return object;
}

void GrObjectRegister(CIGrObject* object, uint32_t kind) {
  static uint64_t s_grIdSerial = 0;
  object->id = GrIdRegister(GrIdManagerOf(kind), object);
  object->kind = kind;
  object->serial = ++s_grIdSerial;
}

void GrObjectReleaseId(CIGrObject* object) {
  EDASSERTMSG(object->id != GR_ID_NONE, "grint");
  EDASSERTMSG(object->kind < GR_ID_KINDS, "grint");
  GrIdMarkChanged(object->kind, object->id);
  GrIdRelease(GrIdManagerOf(object->kind), object->id);
  object->id = GR_ID_NONE;
  object->kind = GR_ID_NONE_KIND;
}

void GrIdMarkUsed(uint32_t deviceId, uint32_t kind, uint32_t id) {
  EDASSERTMSG(kind < GR_ID_KINDS, "GrIdMarkUsed: kind");
  SetBit(&RowFor(deviceId)->used[kind], id);
  g_kindUsed[kind] = true;
}

void GrIdMarkChanged(uint32_t kind, uint32_t id) {
  EDASSERTMSG(kind < GR_ID_KINDS, "GrIdMarkChanged: kind");
  if (!g_kindUsed[kind]) return;
  for (uint32_t dev = g_rows.Count(); dev-- > 1;) {
    GrIdDeviceRow* row = g_rows[dev];
    if (!row || !TestAndClear(&row->used[kind], id)) continue;
    uint8_t* rec = GrDeviceReserveCommand(dev, 0, GrRec::FORGET_BYTES);
    GrWr32(rec, GR_CMD_TYPE, GR_CMD_FORGET_OBJECT);
    GrWr32(rec, GrRec::FORGET_KIND, kind);
    GrWr32(rec, GrRec::FORGET_ID, id);
  }
}

void GrIdMarkPrepared(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float priority) {
  EDASSERTMSG(!(priority < 0.0f), "GrIdMarkPrepared: negative priority");
  GrIdDeviceRow* row = RowFor(deviceId);
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] == GR_ID_NONE) continue;
    if (count <= 31 && !(mask >> i & 1)) continue;
    if (Holds(row->prepare, ids[i])) continue;
    SetBit(&row->prepare, ids[i]);
    ++row->prepareCount;
  }
}

void GrIdFlushBegin(uint32_t deviceId) {
  GrIdDeviceRow* row = RowIfAny(deviceId);
  if (!row) return;
  // Array 1 keeps room for an update of every texture and a prepare record
  // naming every texture id, and the id sets a bit for every id, each as
  // many as the kind's table has room for: a frame that uses, updates or
  // prepares more textures, or ids higher than before, makes no heap call
  // unless the table itself grows.
  const uint64_t textures = GrIdManagerOf(GR_ID_TEXTURE)->SlotCapacity();
  const uint64_t prepareWords = std::max<uint64_t>(row->prepare.Count(), textures / 32 + 1);
  GrDeviceReserveArray(deviceId, 1,
                       GrRec::UPDATE_BYTES * textures + GrRec::PREPARE_BYTES_BASE + 4 * prepareWords);
  row->prepare.Reserve(uint32_t(prepareWords));
  for (uint32_t kind = 0; kind < GR_ID_KINDS; ++kind)
    row->used[kind].Reserve(GrIdManagerOf(kind)->SlotCapacity() / 32 + 1);
  if (row->prepare.IsEmpty()) return;
  uint32_t words = row->prepare.Count();
  uint8_t* rec = GrDeviceReserveCommand(deviceId, 1, GrRec::PREPARE_BYTES_BASE + 4 * words);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_PREPARE_TEXTURES);
  GrWr32(rec, GrRec::PREPARE_COUNT, words);
  std::memcpy(rec + GrRec::PREPARE_WORDS, row->prepare.Data(), 4 * size_t{words});
}

void GrIdFlushEnd(uint32_t deviceId) {
  GrIdDeviceRow* row = RowIfAny(deviceId);
  if (!row) return;
  for (uint32_t& word : row->prepare) word = 0;
  row->prepareCount = 0;
}

void GrIdRecordTextureUpdate(uint32_t textureId, const uint32_t rect[4]) {
  if (!g_kindUsed[GR_ID_TEXTURE]) return;
  for (uint32_t dev = g_rows.Count(); dev-- > 1;) {
    GrIdDeviceRow* row = g_rows[dev];
    if (!row || !Holds(row->used[GR_ID_TEXTURE], textureId)) continue;
    uint8_t* rec = GrDeviceReserveCommand(dev, 1, GrRec::UPDATE_BYTES);
    GrWr32(rec, GR_CMD_TYPE, GR_CMD_UPDATE_TEXTURE);
    GrWr32(rec, GrRec::UPDATE_TEX_ID, textureId);
    for (uint32_t i = 0; i < 4; ++i) GrWr32(rec, GrRec::UPDATE_LEFT + 4 * i, rect[i]);
  }
}

void GrIdFreeDeviceRow(uint32_t deviceId) {
  GrIdDeviceRow* row = RowIfAny(deviceId);
  if (!row) return;
  // The row stays, empty: its sets give their memory back.
  *row = GrIdDeviceRow();
}

void GrIdTestResetRows() {
  for (GrIdDeviceRow*& row : g_rows) {
    delete row;
    row = nullptr;
  }
  g_rows.SetCount(0);
  for (bool& used : g_kindUsed) used = false;
}

// The file dependency table: records by base id from a block pool, their
// dependency lists one after another in one shared array, and the expansion
// of requests into every file they need, dependencies first.
#include "Archive/FcDepApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/OsLockApi.h"

namespace {

constexpr uint32_t kRecordBuckets = 2048;
// The table grows past its first buckets rather than letting chains of a
// large table grow long.
constexpr uint32_t kRecordBucketLimit = 1u << 18;
constexpr uint32_t kEmittedBuckets = 65536;

}  // namespace

struct LookupFileDepend {
  HashLink link;  // by base id, in load order
  uint32_t baseId;
  uint32_t versionId;
  uint32_t depCount;
  uint32_t depFirst;  // index into the shared dependency array
  bool expanding;     // its expansion is on the stack (breaks cycles)
};

struct SortFileDepend {
  HashLink link;  // by base id, in emission order
  uint32_t baseId;
  uint32_t versionId;
};

struct FcDepExpandState {
  // Record references; the low bit marks one whose dependencies are done.
  Array<uintptr_t> stack;
  Hash<SortFileDepend> emitted{HASH_LINK_OFFSET(SortFileDepend, link), kEmittedBuckets, kEmittedBuckets};
  TBlockPool<SortFileDepend> nodes{"SortFileDepend"};
};

namespace {

struct DepTable {
  Hash<LookupFileDepend> records{HASH_LINK_OFFSET(LookupFileDepend, link), kRecordBuckets,
                                 kRecordBucketLimit};
  TBlockPool<LookupFileDepend> pool{"LookupFileDepend"};
  Array<uint32_t> deps;
};

OsCritSec s_lock = OS_CRITSEC_STATIC_INIT;
DepTable* s_table = nullptr;  // made by the first load

// Walks a stored table, calling visit(version, base, first dependency byte,
// dependency count) for each record once the whole record is known good.
// Stops at the first fault and returns its code.
template <typename Visit>
uint32_t ParseTable(uint32_t size, const void* data, Visit&& visit) {
  if (!data) size = 0;
  ByteReader reader(data, size);
  uint32_t head = 0;
  if (!reader.U32(&head)) return FC_DEP_ERROR_SHORT;
  if (head) return FC_DEP_ERROR_HEAD;
  while (!reader.AtEnd()) {
    if (reader.Left() < 8) return FC_DEP_ERROR_SHORT;
    uint32_t version = 0, base = 0;
    reader.U32(&version);
    reader.U32(&base);
    if (!version) return FC_DEP_ERROR_VERSION;
    if (!base) return FC_DEP_ERROR_BASE;
    if ((version | base) & FC_DEP_RETIRED_BIT || version < base) return FC_DEP_ERROR_RANGE;
    const uint8_t* first = reader.pos;
    uint32_t count = 0;
    for (;;) {
      uint32_t dep = 0;
      if (!reader.U32(&dep)) return FC_DEP_ERROR_UNTERMINATED;
      if (!dep) break;
      if (dep & FC_DEP_RETIRED_BIT) return FC_DEP_ERROR_RANGE;
      ++count;
    }
    visit(version, base, first, count);
  }
  return FC_DEP_OK;
}

LookupFileDepend* FindRecord(uint32_t baseId) {
  if (!s_table) return nullptr;
  return s_table->records.Find(baseId, [baseId](const LookupFileDepend& r) { return r.baseId == baseId; });
}

void Emit(FcDepExpandState* st, const LookupFileDepend* record) {
  uint32_t baseId = record->baseId;
  if (st->emitted.Find(baseId, [baseId](const SortFileDepend& n) { return n.baseId == baseId; })) return;
  SortFileDepend* node = st->nodes.New();
  node->baseId = baseId;
  node->versionId = record->versionId;
  st->emitted.Add(node, baseId);
}

bool IsEmitted(const FcDepExpandState* st, uint32_t baseId) {
  return st->emitted.Find(baseId, [baseId](const SortFileDepend& n) { return n.baseId == baseId; }) != nullptr;
}

uintptr_t Ref(LookupFileDepend* record, bool done) { return reinterpret_cast<uintptr_t>(record) | (done ? 1 : 0); }

}  // namespace

uint32_t FcDepLoad(uint32_t size, const void* data) {
  // Checked whole before anything is added, so a bad table adds nothing.
  uint32_t records = 0, depIds = 0;
  uint32_t code = ParseTable(size, data, [&](uint32_t, uint32_t, const uint8_t*, uint32_t count) {
    ++records;
    depIds += count;
  });
  if (code) return code;

  OsLockScope lock(&s_lock);
  if (!s_table) s_table = new DepTable;
  DepTable& t = *s_table;
  const uint32_t depsBefore = t.deps.Count();
  t.deps.SetCapacity(depsBefore + depIds, depsBefore);
  LookupFileDepend* firstAdded = nullptr;
  bool duplicate = false;
  ParseTable(size, data, [&](uint32_t version, uint32_t base, const uint8_t* first, uint32_t count) {
    if (duplicate) return;
    if (FindRecord(base)) {
      duplicate = true;
      return;
    }
    LookupFileDepend* r = t.pool.New();
    r->baseId = base;
    r->versionId = version;
    r->depCount = count;
    r->depFirst = t.deps.Count();
    r->expanding = false;
    for (uint32_t i = 0; i < count; ++i) t.deps.Add(ByteGetU32(first + 4 * i));
    t.records.Add(r, base);
    if (!firstAdded) firstAdded = r;
  });
  if (!duplicate) return FC_DEP_OK;

  // Takes back what this load added: its records are the last ones in load order.
  for (LookupFileDepend* r = firstAdded; r;) {
    LookupFileDepend* next = t.records.Next(r);
    t.records.Remove(r);
    t.pool.Delete(r);
    r = next;
  }
  t.deps.SetCapacity(depsBefore, depsBefore);
  return FC_DEP_ERROR_DUPLICATE;
}

void FcDepFree() {
  OsLockScope lock(&s_lock);
  if (!s_table) return;
  // The pool takes its blocks back whole; the hash only needs its items unlinked.
  while (LookupFileDepend* r = s_table->records.First()) s_table->records.Remove(r);
  delete s_table;
  s_table = nullptr;
}

void FcDepExpand(Array<FcDepPair>* pairs, FcDepExpandState** state, bool noDependencies) {
  EDASSERT(pairs && state);
  OsLockScope lock(&s_lock);
  if (!*state) *state = new FcDepExpandState;
  FcDepExpandState* st = *state;
  Array<uintptr_t>& stack = st->stack;
  stack.SetCount(0);

  for (uint32_t i = pairs->Count(); i-- > 0;) {
    if (LookupFileDepend* r = FindRecord((*pairs)[i].baseId)) stack.Add(Ref(r, noDependencies));
  }
  while (!stack.IsEmpty()) {
    uintptr_t top = stack.Pop();
    auto* r = reinterpret_cast<LookupFileDepend*>(top & ~uintptr_t(1));
    if (top & 1) {
      r->expanding = false;
      Emit(st, r);
      continue;
    }
    // Already emitted, or an ancestor of itself (a cycle): nothing more to do.
    if (r->expanding || IsEmitted(st, r->baseId)) continue;
    if (!r->depCount) {
      Emit(st, r);
      continue;
    }
    r->expanding = true;
    stack.Add(Ref(r, true));
    const uint32_t* dep = s_table->deps.Data() + r->depFirst;
    for (uint32_t i = 0; i < r->depCount; ++i) {
      LookupFileDepend* d = FindRecord(dep[i]);
      if (!d) {
        LogMsg(2, "FcDep (%#x, %#x:%#x)", dep[i], r->versionId, r->baseId);
        continue;
      }
      if (!d->expanding) stack.Add(Ref(d, false));
    }
  }

  // The output, emptying the set node by node as it goes.
  pairs->SetCount(0);
  pairs->Reserve(st->emitted.Count());
  while (SortFileDepend* node = st->emitted.First()) {
    pairs->Add({node->versionId, node->baseId});
    st->emitted.Remove(node);
    st->nodes.Delete(node);
  }
}

void FcDepExpandFree(FcDepExpandState* state) {
  if (!state) return;
  EDASSERT(state->emitted.Count() == 0);
  delete state;
}

void FcDepListAll(Array<FcDepPair>* out) {
  EDASSERT(out);
  OsLockScope lock(&s_lock);
  if (!s_table) return;
  out->Reserve(out->Count() + s_table->records.Count());
  for (const LookupFileDepend* r : s_table->records) out->Add({r->versionId, r->baseId});
}

uint32_t FcDepParse(uint32_t size, const void* data, Array<FcDepPair>* out) {
  EDASSERT(out);
  const uint32_t before = out->Count();
  uint32_t code = ParseTable(size, data, [out](uint32_t version, uint32_t base, const uint8_t*, uint32_t) {
    out->Add({version, base});
  });
  if (code) out->SetCount(before);
  return code;
}

uint32_t FcDepParseChecked(uint32_t size, const void* data, Array<FcDepPair>* out) {
  uint32_t code = FcDepParse(size, data, out);
  if (code) LogMsg(2, "FcDep2 (%u)", code);
  return code;
}

// The frame id manager: ids index a table of records; freed ids come back
// last in, first out, but never within the tick that freed them.
#include "Base/rtl/AssertApi.h"
#include "Engine/Frame/FrInternal.h"

namespace {

FrameRec* const kDying = reinterpret_cast<FrameRec*>(uintptr_t(0xFFFFFFFFu));

using IdTable = FrIdTable;
inline IdTable& Ids() { return g_frIds; }

}  // namespace

// Namespace scope, not a function's static, so the hot lookups skip the
// guard; it allocates nothing until the first frame.
FrIdTable g_frIds;
uint64_t g_frTearDowns = 0;

FrId FrIdTake(FrameRec* frame) {
  IdTable& t = Ids();
  if (t.records.IsEmpty()) {
    t.records.Add(nullptr);  // id 0 is never handed out
    t.stacks.Add(nullptr);
  }
  if (!t.free.IsEmpty()) {
    FrId id = t.free.Pop();
    t.records[id] = frame;
    t.stacks[id] = &frame->handlers;
    return id;
  }
  t.stacks.Add(&frame->handlers);
  return t.records.Add(frame) - 1;
}

void FrIdRetire(FrId id) {
  IdTable& t = Ids();
  EDASSERTMSG(FrIsValid(id), "IdMgr: retiring an id not valid");
  t.records[id] = kDying;
  t.stacks[id] = nullptr;
  t.pending.Add(id);
}

void FrReleaseIds() {
  IdTable& t = Ids();
  for (FrId id : t.pending) {
    EDASSERTMSG(id < t.records.Count(), "IdMgr: pending id beyond the table");
    EDASSERTMSG(t.records[id] != nullptr, "IdMgr: pending id already free");
    t.records[id] = nullptr;
    t.free.Add(id);
  }
  t.pending.SetCount(0);
}

FrameRec* FrGetRecord(FrId id) {
  EDASSERTMSG(id, "FrApi: frame id 0");
  return FrFromId(id);
}

void FrAssertId(FrId id) { (void)FrGetRecord(id); }

int FrExists(FrId id) { return FrIsValid(id); }

// Every live record, for the test reset; the table back to its start.
void FrIdTestEach(void (*proc)(FrameRec*)) {
  IdTable& t = Ids();
  for (uint32_t i = 1; i < t.records.Count(); ++i)
    if (FrIsValid(i)) proc(t.records[i]);
  t.records.SetCount(t.records.IsEmpty() ? 0 : 1);
  t.stacks.SetCount(t.stacks.IsEmpty() ? 0 : 1);
  t.free.SetCount(0);
  t.pending.SetCount(0);
}

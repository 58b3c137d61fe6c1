// The device command stream: three arrays per device, the flush and the back-end kinds.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTexInternal.h"

#include "Base/rtl/AssertApi.h"

namespace {

// Until the back end's module fills kind 1, Direct3D cannot be loaded.
uint32_t GrBackEndMissing(uint32_t, uint32_t, const void*) { return GR_DDI_NO_DIRECT3D; }

// g_builtIn is never written and holds what a null proc restores; g_entries below is the table a
// flush really calls. Both are indexed by back-end kind, and slot 0 is null because the asserts on
// kind keep it from being used.
GrBackEndProc g_builtIn[GR_BACKEND_KINDS] = {nullptr, GrBackEndMissing, DdiStubProcess};
GrBackEndProc g_entries[GR_BACKEND_KINDS] = {nullptr, GrBackEndMissing, DdiStubProcess};
GrFlushHook g_flushHooks[GR_FLUSH_HOOK_COUNT] = {GrTex2dPreFlush};

}  // namespace

uint32_t DdiStubProcess(uint32_t, uint32_t, const void*) { return GR_DDI_UNAVAILABLE; }

// Hands back the entry it replaces, so a caller can install its own and later restore the old one.
// A null proc brings back the built-in entry, which means g_entries[1] and g_entries[2] are never
// null.
GrBackEndProc GrBackEndSetEntry(uint32_t kind, GrBackEndProc proc) {
  EDASSERT(kind == GR_BACKEND_D3D9 || kind == GR_BACKEND_STUB);
  GrBackEndProc old = g_entries[kind];
  g_entries[kind] = proc ? proc : g_builtIn[kind];
  return old;
}

GrBackEndProc GrBackEndGetEntry(uint32_t kind) {
  EDASSERT(kind == GR_BACKEND_D3D9 || kind == GR_BACKEND_STUB);
  return g_entries[kind];
}

// Unlike a back-end entry, a null hook has no built-in to fall back on: the slot stays empty and
// the flush skips it.
GrFlushHook GrFlushSetHook(uint32_t slot, GrFlushHook hook) {
  EDASSERT(slot < GR_FLUSH_HOOK_COUNT);
  const GrFlushHook old = g_flushHooks[slot];
  g_flushHooks[slot] = hook;
  return old;
}

void GrDeviceStreamInit(CIGrDevice* device, uint32_t backEndKind) {
  device->flushing = GR_NOT_FLUSHING;
  device->backEnd = backEndKind;
  GrObjectRegister(device, GR_ID_DEVICE);
}

void GrDeviceStreamFree(CIGrDevice* device) {
  EDASSERT(device->flushing == GR_NOT_FLUSHING);
  GrIdFreeDeviceRow(device->id);
  GrObjectReleaseId(device);
}

uint8_t* GrDeviceReserveCommand(uint32_t deviceId, uint32_t array, uint32_t bytes) {
  EDASSERT(array < GR_ARRAY_COUNT);
  CIGrObject* object = GrIdLookup(GrIdManagerOf(GR_ID_DEVICE), deviceId);
  EDASSERTMSG(object && object->kind == GR_ID_DEVICE, "grint");
  CIGrDevice* device = static_cast<CIGrDevice*>(object);
  // The array being sent is read by the back end and emptied afterwards, so a record added to it
  // now could be lost. It moves on by one: during array 1 it goes to 2 and still leaves in this
  // flush, during array 2 it wraps to 0 and waits for the next.
  if (array == device->flushing) array = (array + 1) % GR_ARRAY_COUNT;
  return GrCommandAppendTo(&device->commands[array], bytes);
}

void GrDeviceReserveArray(uint32_t deviceId, uint32_t array, uint64_t bytes) {
  EDASSERT(array < GR_ARRAY_COUNT);
  CIGrObject* object = GrIdLookup(GrIdManagerOf(GR_ID_DEVICE), deviceId);
  EDASSERTMSG(object && object->kind == GR_ID_DEVICE, "grint");
  Array<uint8_t>& commands = static_cast<CIGrDevice*>(object)->commands[array];
  if (bytes > commands.Capacity() && bytes <= UINT32_MAX) commands.Reserve(uint32_t(bytes));
}

// Picks the array by the same rule as GrDeviceReserveCommand does for array 2. It only makes room
// ahead of time: a need beyond 32 bits is ignored.
void GrDeviceReserveAppend(CIGrDevice* device, uint64_t bytes) {
  Array<uint8_t>& array = device->commands[device->flushing == 2 ? 0 : 2];
  const uint64_t need = array.Count() + bytes;
  if (need > array.Capacity() && need <= UINT32_MAX) array.Reserve(uint32_t(need));
}

int GrDeviceFlush(CIGrDevice* device) {
  EDASSERTMSG(device->flushing == GR_NOT_FLUSHING, "GrDeviceFlush: flush during a flush");
  GrIdFlushBegin(device->id);
  // Hooks run before any array is marked as being sent, so the records they add leave in this same
  // flush.
  for (GrFlushHook hook : g_flushHooks)
    if (hook) hook(device->id);
  int result = 1;
  for (uint32_t i = 0; i < GR_ARRAY_COUNT; ++i) {
    device->flushing = i;
    Array<uint8_t>& array = device->commands[i];
    if (array.IsEmpty()) continue;
    EDASSERT(device->backEnd == GR_BACKEND_D3D9 || device->backEnd == GR_BACKEND_STUB);
    uint32_t answer = g_entries[device->backEnd](device->id, array.Count(), array.Data());
    // Capacity stays: a steady frame allocates nothing.
    array.SetCount(0);
    result = answer == GR_DDI_OK ? 1 : 0;
  }
  device->flushing = GR_NOT_FLUSHING;
  GrIdFlushEnd(device->id);
  return result;
}

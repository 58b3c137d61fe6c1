// Command buffers reach the back end's entry as bytes. Whatever the bytes,
// DdiProcess answers a result code or stops on a fatal assertion of a broken
// invariant; it never reads outside the buffer, and every handler and hook
// it calls receives a record that lies inside it with the size of its type.
// Address fields are the recorder's own pointers, so the one the entry
// itself follows (the create record's callback table) is set to a real table.
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Stop {};

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

void Inside(const uint8_t* record, uint32_t bytes) {
  if (!record || record < g_begin || bytes > uint32_t(g_end - record) || bytes < GR_CMD_HEAD) abort();
  if (GrRd32(record, GR_CMD_TYPE) != GR_CMD_DRAW_BATCH && GrRd32(record, GR_CMD_SIZE) != bytes) abort();
}

uint32_t Handler(Dx9Device*, const uint8_t* record, uint32_t bytes) {
  // The create record of the harness itself lies outside the fuzzed buffer.
  if (GrRd32(record, GR_CMD_TYPE) != GR_CMD_CREATE_DEVICE || (record >= g_begin && record < g_end))
    Inside(record, bytes);
  return GrRd32(record, GR_CMD_SIZE) % 10;  // any result code
}

void Hook(Dx9Device*, uint32_t, const uint8_t* record, uint32_t bytes) {
  if (record) Inside(record, bytes);
}

void ThrowingAssert(const char*, const char*, unsigned) { throw Stop{}; }

void Setup() {
  for (uint32_t t = 0; t < GR_CMD_TYPE_COUNT; ++t) Dx9SetHandler(t, Handler);
  for (uint32_t s = 0; s < DX9_HOOK_COUNT; ++s) Dx9SetHook(s, Hook);
  EdAssertSetHook(ThrowingAssert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> buffer(data, data + size);
  // Records start at multiples of 4: give every head that reads as a create
  // record a real callback table.
  for (size_t at = 0; at + GrRec::CREATE_BYTES <= buffer.size(); at += 4)
    if (GrRd32(&buffer[at], GR_CMD_SIZE) == GrRec::CREATE_BYTES &&
        GrRd32(&buffer[at], GR_CMD_TYPE) == GR_CMD_CREATE_DEVICE)
      GrWrAddr(&buffer[at], GrRec::CREATE_CALLBACKS, &g_grDdiCallbacks);

  Dx9DdiTestReset();
  uint8_t create[GrRec::CREATE_BYTES] = {};
  GrWr32(create, GR_CMD_SIZE, GrRec::CREATE_BYTES);
  GrWr32(create, GR_CMD_TYPE, GR_CMD_CREATE_DEVICE);
  GrWrAddr(create, GrRec::CREATE_CALLBACKS, &g_grDdiCallbacks);
  g_begin = buffer.data();
  g_end = buffer.data() + buffer.size();
  try {
    DdiProcess(1, sizeof create, create);
    uint32_t result = DdiProcess(1, uint32_t(buffer.size()), buffer.data());
    if (result > GR_DDI_NO_HANDLER) abort();
  } catch (const Stop&) {
    // A broken invariant of the recorder: fatal in the program.
  }
  Dx9DdiTestReset();
  return 0;
}

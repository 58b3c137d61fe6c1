// The back end's entry: the device table, the drawing-thread check, the
// precision step and the dispatch of records to their handlers.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Platform/Os/OsApi.h"

#include <cstring>
#include <thread>

namespace {

// Device indices are the renderer's device ids, which are dense; an index far
// beyond them is refused rather than grown into.
constexpr uint32_t kMaxDevices = 0x1000;
constexpr uint32_t kFpuSingle = 0;

// Constant initialisation matters here: other files register their handlers from static
// initialisers, which may run before this file's own. A table filled at run time could wipe what
// they had already stored.
constinit Dx9Handler g_handlers[GR_CMD_TYPE_COUNT] = {};
constinit Dx9Hook g_hooks[DX9_HOOK_COUNT] = {};

// Owns the device records, indexed by device id. A null entry in the middle is a free id and must
// stay, or the devices after it would change their index.
Array<Dx9Device*> g_devices(8, ARRAY_FLAG_ZERO_FILL);  // grown with null entries
std::thread::id g_drawingThread;  // default: none recorded
// One copy serves all devices, so the table named by the latest create record replaces the one
// before it.
DdiCallbacks g_callbacks;

// The exact byte size of each record type's fixed part (0: no layout here:
// 19, 22-25 and 31 are answered without reading a field).
constexpr uint32_t kSizes[GR_CMD_TYPE_COUNT] = {
    GrRec::CLEAR_BYTES,          GrRec::PLANES_BYTES_BASE,    GrRec::DESTROY_WINDOW_BYTES, GrRec::COPY_TEX_BYTES,
    GrRec::CURSOR_BYTES,         GrRec::DESTROY_DEVICE_BYTES, GrRec::FEATURES_BYTES,       GrRec::INFO_BYTES,
    GrRec::WINDOW_BYTES,         GrRec::FOG_BYTES,            GrRec::FADE_BYTES,           GrRec::IME_BYTES,
    GrRec::CREATE_BYTES,         GrRec::RESET_BYTES,          GrRec::PERF_OVERLAY_BYTES,   GrRec::PRESENT_BYTES,
    GrRec::CAPTURE_BYTES,        GrRec::APPLY_BYTES,          GrRec::TARGET_BYTES,         0,
    GrRec::VIEWPORT_BYTES,       GrRec::BATCH_BYTES,          0,                           0,
    0,                           0,                           GrRec::QUERY_BYTES,          GrRec::MODES_BYTES,
    GrRec::FORGET_BYTES,         GrRec::LIGHT_BYTES,          GrRec::GRAPH_BYTES,          0,
    GrRec::VALIDATE_BYTES,       GrRec::PREPARE_BYTES_BASE,   GrRec::UPDATE_BYTES,
};

// Whether a record of `size` bytes fits its type's layout, trailing planes
// (1) and texture words (33) included.
bool FitsLayout(uint32_t type, const uint8_t* record, uint32_t size) {
  if (type >= GR_CMD_TYPE_COUNT || kSizes[type] == 0) return true;
  // Must come before the counts are read below, as they lie in the fixed part and a shorter record
  // might not hold them.
  if (size < kSizes[type]) return false;
  // The sum is done in 64 bits because the count comes from the record. In 32 bits a count of
  // 0x10000000 times 16 would wrap to 0 and pass for a record without planes.
  if (type == GR_CMD_SET_PLANES)
    return uint64_t(size) == GrRec::PLANES_BYTES_BASE + uint64_t(GrRd32(record, GrRec::PLANES_COUNT)) * 16;
  if (type == GR_CMD_PREPARE_TEXTURES)
    return uint64_t(size) == GrRec::PREPARE_BYTES_BASE + uint64_t(GrRd32(record, GrRec::PREPARE_COUNT)) * 4;
  return size == kSizes[type];
}

uint32_t RunHandler(uint32_t type, Dx9Device* device, const uint8_t* record, uint32_t bytes) {
  Dx9Handler handler = g_handlers[type];
  return handler ? handler(device, record, bytes) : GR_DDI_UNAVAILABLE;
}

void RunHook(uint32_t slot, Dx9Device* device, uint32_t id, const uint8_t* record, uint32_t bytes) {
  if (Dx9Hook hook = g_hooks[slot]) hook(device, id, record, bytes);
}

// Null entries at the end of the table go; with none left the drawing thread
// is forgotten, so that another thread may draw next.
void TrimDeviceTable() {
  // Entries A, null, B, null shrink to A, null, B: the gap before B stays.
  uint32_t count = g_devices.Count();
  while (count && !g_devices[count - 1]) --count;
  g_devices.SetCount(count);
  if (count == 0) g_drawingThread = std::thread::id();
}

// kPartFree lists the same parts in reverse, so the part set up last is freed first. A new part
// belongs in both lists.
const Dx9HookSlot kPartInit[] = {DX9_HOOK_LIGHTS_INIT, DX9_HOOK_GEOSET_CACHES_INIT, DX9_HOOK_SHADER_OBJECTS_INIT,
                                 DX9_HOOK_TEXTURES_INIT};
const Dx9HookSlot kPartFree[] = {DX9_HOOK_TEXTURES_FREE, DX9_HOOK_SHADER_OBJECTS_FREE, DX9_HOOK_GEOSET_CACHES_FREE,
                                 DX9_HOOK_LIGHTS_FREE};

// Copies the callback table, builds the parts, stores the device and then runs the create handler.
// The callbacks come first because handlers and hooks reach the renderer through them. If the
// handler fails, its result is returned but the device record stays in the table until a destroy
// record arrives.
uint32_t CreateDevice(uint32_t deviceIndex, Dx9Device* existing, const uint8_t* record, uint32_t bytes) {
  EDASSERTMSG(!existing, "Dx9Ddi: create record for a device that exists");
  const void* table = reinterpret_cast<const void*>(uintptr_t(GrRdAddr(record, GrRec::CREATE_CALLBACKS)));
  EDASSERTMSG(table, "Dx9Ddi: create record without a callback table");
  std::memcpy(&g_callbacks, table, sizeof g_callbacks);
  auto* device = new Dx9Device();
  device->index = deviceIndex;
  for (Dx9HookSlot slot : kPartInit) RunHook(slot, device, deviceIndex, nullptr, 0);
  g_devices[deviceIndex] = device;
  return RunHandler(GR_CMD_CREATE_DEVICE, device, record, bytes);
}

void FreeDevice(Dx9Device* device) {
  for (Dx9HookSlot slot : kPartFree) RunHook(slot, device, device->index, nullptr, 0);
  device->planes.FreeStorage();
  delete device;
}

// The handler runs first because it still uses the parts that FreeDevice takes down. The record is
// freed whatever the handler returns.
uint32_t DestroyDevice(uint32_t deviceIndex, Dx9Device* device, const uint8_t* record, uint32_t bytes) {
  uint32_t result = RunHandler(GR_CMD_DESTROY_DEVICE, device, record, bytes);
  FreeDevice(device);
  g_devices[deviceIndex] = nullptr;
  TrimDeviceTable();
  return result;
}

uint32_t Forget(Dx9Device* device, const uint8_t* record, uint32_t bytes) {
  uint32_t kind = GrRd32(record, GrRec::FORGET_KIND);
  uint32_t id = GrRd32(record, GrRec::FORGET_ID);
  Dx9HookSlot slot;
  switch (kind) {
    case GR_ID_GEOSET: slot = DX9_HOOK_FORGET_GEOSET; break;
    case GR_ID_PERF_GRAPH: slot = DX9_HOOK_FORGET_GRAPH; break;
    case GR_ID_MAT_STATE: slot = DX9_HOOK_DESTROY_SHADER_OBJECT; break;
    case GR_ID_TEXTURE: slot = DX9_HOOK_RELEASE_TEXTURE; break;
    // No slot is chosen on this path, so the code after the switch relies on EdAssertFail not
    // returning.
    default: EdAssertFail("Dx9Ddi: forget record of a kind the back end never marks", __FILE__, __LINE__);
  }
  RunHook(slot, device, id, record, bytes);
  return GR_DDI_OK;
}

}  // namespace

Dx9FpuSingleScope::Dx9FpuSingleScope() : previous(OsSetFpuPrecision(kFpuSingle)) {}
Dx9FpuSingleScope::~Dx9FpuSingleScope() { OsSetFpuPrecision(previous); }

// Returns the handler it replaces, so a caller can put it back later. Storing null makes records
// of that type answer GR_DDI_UNAVAILABLE.
Dx9Handler Dx9SetHandler(uint32_t type, Dx9Handler handler) {
  EDASSERT(type < GR_CMD_TYPE_COUNT);
  Dx9Handler previous = g_handlers[type];
  g_handlers[type] = handler;
  return previous;
}

Dx9Handler Dx9GetHandler(uint32_t type) {
  EDASSERT(type < GR_CMD_TYPE_COUNT);
  return g_handlers[type];
}

Dx9Hook Dx9SetHook(uint32_t slot, Dx9Hook hook) {
  EDASSERT(slot < DX9_HOOK_COUNT);
  Dx9Hook previous = g_hooks[slot];
  g_hooks[slot] = hook;
  return previous;
}

void Dx9RunHook(uint32_t slot, Dx9Device* device, uint32_t id) {
  EDASSERT(slot < DX9_HOOK_COUNT);
  RunHook(slot, device, id, nullptr, 0);
}

Dx9Hook Dx9GetHook(uint32_t slot) {
  EDASSERT(slot < DX9_HOOK_COUNT);
  return g_hooks[slot];
}

// Checks one record's framing and runs it. A step of 0 tells DdiProcess that the record's length
// cannot be relied on, which ends the buffer. A step above 0 lets it go on to the next record,
// even when the result is an error.
uint32_t DdiExecute(uint32_t deviceIndex, Dx9Device* device, const uint8_t* record, uint32_t bytes,
                    uint32_t* step) {
  *step = 0;
  if (bytes < GR_CMD_HEAD) return GR_DDI_NO_HANDLER;
  uint32_t size = GrRd32(record, GR_CMD_SIZE);
  uint32_t type = GrRd32(record, GR_CMD_TYPE);
  // The order of these tests matters: FitsLayout reads fields of the record, so the size must
  // already be known to lie within the buffer.
  if (size < GR_CMD_HEAD || size % 4 || size > bytes || !FitsLayout(type, record, size)) return GR_DDI_NO_HANDLER;
  *step = size;
  // The step is already set, so a record of an unknown type is passed over and the records after
  // it still run.
  if (type >= GR_CMD_TYPE_COUNT) return GR_DDI_NO_HANDLER;

  switch (type) {
    case GR_CMD_UNUSED_19:
    case GR_CMD_DRAW_MATERIAL:
    case GR_CMD_UNUSED_31:
      return GR_DDI_NO_HANDLER;
    // These belong inside a draw batch, whose total length is stepped over as a whole. Meeting one
    // here means that it was written outside a batch.
    case GR_CMD_DRAW_STATE:
    case GR_CMD_DRAW_DYNASET_PART:
    case GR_CMD_DRAW_GEOSET_PART:
      EdAssertFail("Encountered draw command outside of draw batch", __FILE__, __LINE__);
    case GR_CMD_CREATE_DEVICE:
    case GR_CMD_DESTROY_DEVICE:
      // Every record of a buffer runs on the entry taken at its start, which
      // these two change: nothing may follow them.
      EDASSERTMSG(size == bytes, "Dx9Ddi: a create or destroy record is not the last of its buffer");
      if (type == GR_CMD_CREATE_DEVICE) return CreateDevice(deviceIndex, device, record, size);
      EDASSERTMSG(device, "Dx9Ddi: destroy record without a device");
      return DestroyDevice(deviceIndex, device, record, size);
    // Runs with or without a device. DdiProcess may have grown the table just to hold this index,
    // and the trim undoes that; with no device left it also frees the claim on the drawing thread.
    case GR_CMD_QUERY_DEVICE: {
      uint32_t result = RunHandler(type, device, record, size);
      TrimDeviceTable();
      return result;
    }
    case GR_CMD_ENUM_MODES:
      return RunHandler(type, device, record, size);
    default:
      break;
  }

  // Every other record runs on a device record.
  EDASSERTMSG(device, "Dx9Ddi: record for a device that does not exist");
  switch (type) {
    case GR_CMD_DRAW_BATCH: {
      // The record's own size covers the batch head alone, while the total also spans the commands
      // inside it. It gets its own check against the buffer, and a bad one sets the step back to
      // 0.
      uint32_t total = GrRd32(record, GrRec::BATCH_TOTAL);
      if (total < GrRec::BATCH_BYTES || total % 4 || total > bytes) {
        *step = 0;
        return GR_DDI_NO_HANDLER;
      }
      *step = total;
      // The batch is consumed without drawing while a scene is open on a lost or dropping device.
      // With no scene open it still goes to its handler.
      if ((device->lost || device->drop) && device->sceneOpen) return GR_DDI_OK;
      return RunHandler(type, device, record, total);
    }
    case GR_CMD_FORGET_OBJECT:
      return Forget(device, record, size);
    case GR_CMD_PERF_GRAPH:
      RunHandler(type, device, record, size);
      return GR_DDI_OK;
    case GR_CMD_VALIDATE_MATERIAL:
      if (!device->direct3d) return GR_DDI_NO_DEVICE;
      if (device->lost) return GR_DDI_LOST;
      return RunHandler(type, device, record, size);
    case GR_CMD_PREPARE_TEXTURES:
      if (device->direct3d && !device->lost) RunHook(DX9_HOOK_PREPARE_TEXTURES, device, 0, record, size);
      return GR_DDI_OK;
    case GR_CMD_UPDATE_TEXTURE: {
      uint32_t id = GrRd32(record, GrRec::UPDATE_TEX_ID);
      // A lost device has its texture released in place of updated.
      RunHook(device->lost ? DX9_HOOK_RELEASE_TEXTURE : DX9_HOOK_UPDATE_TEXTURE, device, id, record, size);
      return GR_DDI_OK;
    }
    default:
      return RunHandler(type, device, record, size);
  }
}

// Runs a buffer of records in order and returns the last one's result, so an earlier error does
// not show when a later record succeeds. An empty buffer gives GR_DDI_OK.
uint32_t DdiProcess(uint32_t deviceIndex, uint32_t bytes, const void* data) {
  std::thread::id self = std::this_thread::get_id();
  if (g_drawingThread == std::thread::id()) g_drawingThread = self;
  EDASSERTMSG(g_drawingThread == self, "Dx9Ddi: DdiProcess called from a second thread");
  if (deviceIndex >= kMaxDevices) {
    LogMsg(1, "DdiProcess (device %u): device index out of range", deviceIndex);
    // Gives up the drawing thread claimed a few lines above if no device exists, so a bad index
    // does not tie the back end to this thread.
    TrimDeviceTable();
    return GR_DDI_NO_DEVICE;
  }
  if (g_devices.Count() <= deviceIndex) g_devices.GrowToCount(deviceIndex + 1);
  Dx9Device* device = g_devices[deviceIndex];

  Dx9FpuSingleScope precision;
  const auto* at = static_cast<const uint8_t*>(data);
  uint32_t result = GR_DDI_OK;
  while (bytes) {
    uint32_t step = 0;
    result = DdiExecute(deviceIndex, device, at, bytes, &step);
    // Loss and dropping are not errors to the caller: the device keeps them in its own fields and
    // the remaining records still run.
    if (result == GR_DDI_LOST || result == GR_DDI_DROPPED) result = GR_DDI_OK;
    if (step == 0) {
      // A record that does not fit its layout: the rest of the buffer cannot be framed.
      LogMsg(1, "DdiProcess (device %u): bad record at byte %u", deviceIndex,
             uint32_t(at - static_cast<const uint8_t*>(data)));
      return GR_DDI_NO_HANDLER;
    }
    at += step;
    bytes -= step;
  }
  return result;
}

const DdiCallbacks& Dx9Callbacks() { return g_callbacks; }

Dx9Device* Dx9DeviceAt(uint32_t deviceIndex) {
  return deviceIndex < g_devices.Count() ? g_devices[deviceIndex] : nullptr;
}

uint32_t Dx9DeviceTableCount() { return g_devices.Count(); }

bool Dx9HasDrawingThread() { return g_drawingThread != std::thread::id(); }

void Dx9TestSetCallbacks(const DdiCallbacks* table) {
  if (table) std::memcpy(&g_callbacks, table, sizeof g_callbacks);
  else g_callbacks = {};
}

// Frees the devices without running the destroy handler or the part hooks. The callbacks, handlers
// and hooks stay set.
void Dx9DdiTestReset() {
  for (Dx9Device* device : g_devices) {
    if (!device) continue;
    device->planes.FreeStorage();
    Dx9TexturesFree(device);
    delete device;
  }
  g_devices.FreeStorage();
  g_drawingThread = std::thread::id();
}

// The renderer's kind 1 is this back end.
static const bool s_entryFilled = (GrBackEndSetEntry(GR_BACKEND_D3D9, DdiProcess), true);

// The graphics device: back-end choice, options and the pending-change mask,
// frames and scenes, recorded state, operations executed at once, the frame
// time, the ordered destruction and the back end's device callbacks.
#include "Engine/Graphics/GrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Image/ImgApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsCodePageApi.h"

// Keeps the engine's side of a graphics device and turns calls on it into command records, which
// GrDeviceFlush hands to the back end. Options, mode and title are just stored and marked in
// pendingChanges; SendChanges later sends that mask, and the back end reads the values through the
// GrDeviceCb functions at the end. A frame runs from BeginScene, which any clear or present
// triggers, to GrDevicePresent, and may hold several scenes. A null handle means the current
// device, which is shared by the whole program along with the chosen back end and the frame-time
// smoothing. Queries and resets bypass the stream and call the back end's entry directly.
#define GRDEV_ASSERT(expr) EDASSERTMSG(expr, "GrDev")

// In slot order; a module fills its own slot when it is built.
GrDeviceHook g_grDeviceHooks[GR_HOOK_COUNT] = {
    GrFontEndFrameHook,  // GR_HOOK_FONT_UPKEEP
    GrLightStatisticHook,  // GR_HOOK_LIGHT_STATISTIC
    GrPerfEndFrameHook,  // GR_HOOK_PERF_SNAPSHOT
    GrTex2dBudgetResetHook,  // GR_HOOK_TEX2D_BUDGET_RESET
    GrMatFilePollHook,   // GR_HOOK_MATERIAL_FILE_POLL
    GrTex2dUpkeepHook,   // GR_HOOK_TEX2D_UPKEEP
    GrTexCubePollHook,   // GR_HOOK_CUBE_CACHE_POLL
    FntColorAgeHook,     // GR_HOOK_GLYPH_COLOR_AGE
    GrModelQueueClearHook,  // GR_HOOK_QUEUE_CLEAR
    GrLightSlotsReleaseHook,  // GR_HOOK_LIGHT_SLOTS_RELEASE
    GrTransReleaseCamerasHook,  // GR_HOOK_CAMERAS_RELEASE
    FntColorFreeAllHook,  // GR_HOOK_GLYPH_COLOR_FREE_ALL
};

namespace {

// The change bit of each option, ORed into the pending-change mask when the
// option is stored with marking for the current mode.
constexpr uint32_t kOptionChangeBits[GR_OPTION_COUNT] = {
    0x1,    0x4,    0x8,    0x10,   0x20,    0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,      0,     0,     0,     0,     0,      0,      0,      0,
};
constexpr uint32_t GR_OPTION_SHADER_LEVEL = 9;
constexpr uint32_t GR_SHADER_LEVEL_DEFAULT = 3;
// Change bits for state that is not an option. They must stay clear of the bits in
// kOptionChangeBits, since both share pendingChanges.
constexpr uint32_t GR_CHANGE_PLANES = 0x2;
constexpr uint32_t GR_CHANGE_FOG = 0x40;
constexpr uint32_t GR_CHANGE_TITLE = 0x10000;
constexpr uint32_t GR_CHANGE_VIEWPORT = 0x40000;
// A bit of the feature mask a query returns. It has the same number as GR_CHANGE_VIEWPORT but
// belongs to a different word.
constexpr uint32_t GR_FEATURE_UNUSABLE = 0x40000;
constexpr uint32_t GR_FEATURES_DISABLEABLE = 0xC08000;
constexpr uint32_t GR_IME_OPERATIONS = 7;
constexpr float GR_HITCH_SECONDS = 0.25f;
constexpr uint32_t GR_VECTORS_MAX = 0x10000;  // shader constants: far more than any back end has

// Program-wide, drawing thread only.
CIGrDevice* g_current;
// Raised in GrDeviceCreate and lowered in the destructor; reaching 0 releases what the devices
// share.
uint32_t g_liveDevices;
uint32_t g_chosenBackEnd;  // 0 until chosen
// The running average of frame times, and the time measured but not yet handed out by
// GrDeviceSmoothFrameTime.
float g_smoothAverage, g_smoothCarry;
// A duplicate handle owned here, from EvtGrAttach until ExitHook closes it.
HGrDevice g_attached;

void CallHook(uint32_t slot, uint32_t deviceId) {
  if (GrDeviceHook hook = g_grDeviceHooks[slot]) hook(deviceId);
}

CIGrDevice* DeviceOfId(uint32_t deviceId) { return static_cast<CIGrDevice*>(GrCbLookup(GR_ID_DEVICE, deviceId)); }

// Options are kept per mode, and the bit in setMask tells a stored 0 from an option never set. A
// change bit is raised just for the current mode: storing option 16 there adds 0x82400, while
// storing it for another mode waits until SetModeOf switches over.
void StoreOption(CIGrDevice* d, uint32_t mode, uint32_t option, uint32_t value, bool mark) {
  GRDEV_ASSERT(mode < GR_MODE_COUNT);
  GRDEV_ASSERT(option < GR_OPTION_COUNT);
  d->options[mode][option] = value;
  d->setMask[mode] |= 1u << option;
  if (mark && mode == d->mode) d->pendingChanges |= kOptionChangeBits[option];
}

void SetModeOf(CIGrDevice* d, uint32_t mode, bool reset) {
  GRDEV_ASSERT(mode < GR_MODE_COUNT);
  // Another mode brings a whole other set of options, so everything is marked at once. Without
  // reset the mode changes and nothing is sent for it.
  if (mode != d->mode && reset) d->pendingChanges = GR_CHANGES_ALL;
  d->mode = mode;
}

// The record carries the mask alone, not the values.
int SendChanges(CIGrDevice* d) {
  if (!d->pendingChanges) return 1;
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::APPLY_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_APPLY_CHANGES);
  GrWr32(rec, GrRec::APPLY_MASK, d->pendingChanges);
  int result = GrDeviceFlush(d);
  // A failed flush keeps the mask, so the next call sends the same changes again.
  if (result) d->pendingChanges = 0;
  return result;
}

// Values the back end writes back (window size, position) are current when read.
void RefreshOutsideFrame(CIGrDevice* d) {
  // Inside a frame nothing is sent, and the getters answer with what is stored at that moment.
  if (!d->frameBegun) SendChanges(d);
}

// Can be called repeatedly: an open scene is left as it is. frameBegun outlives the scene, since
// EndScene clears inScene but GrDevicePresent alone clears frameBegun. Pending changes are flushed
// before the scene counts as open.
void BeginScene(CIGrDevice* d) {
  d->frameBegun = 1;
  if (d->inScene) return;
  if (d->pendingChanges) SendChanges(d);
  d->inScene = 1;
}

int EndScene(CIGrDevice* d) {
  GRDEV_ASSERT(d->inScene);
  // The flush comes before the two hooks, so the queue and the light slots still stand while the
  // back end works through the records.
  int result = GrDeviceFlush(d);
  CallHook(GR_HOOK_QUEUE_CLEAR, d->id);
  CallHook(GR_HOOK_LIGHT_SLOTS_RELEASE, d->id);
  d->inScene = 0;
  return result;
}

// Records made outside a frame carry 0 and have the next change send apply them.
uint32_t ApplyNow(CIGrDevice* d, uint32_t changeBit) {
  if (d->frameBegun) return 1;
  d->pendingChanges |= changeBit;
  return 0;
}

// Records the top of the fog stack. The stack is never empty: GrDeviceCreate adds the first entry
// and GrDevicePopFog refuses to remove the last.
void RecordFog(CIGrDevice* d) {
  const GrFogEntry& top = d->fog[d->fog.Count() - 1];
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::FOG_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_FOG);
  GrWr32(rec, GrRec::FOG_COLOR, top.color);
  GrWrF32(rec, GrRec::FOG_START, top.fogStart);
  GrWrF32(rec, GrRec::FOG_END, top.fogEnd);
  GrWr32(rec, GrRec::FOG_APPLY_NOW, ApplyNow(d, GR_CHANGE_FOG));
}

void RecordFade(CIGrDevice* d) {
  const GrFogEntry& top = d->fog[d->fog.Count() - 1];
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::FADE_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_FADE_RANGE);
  GrWrF32(rec, GrRec::FADE_START, top.fadeStart);
  GrWrF32(rec, GrRec::FADE_END, top.fadeEnd);
  // The fade range has no change bit of its own and shares the fog's.
  GrWr32(rec, GrRec::FADE_APPLY_NOW, ApplyNow(d, GR_CHANGE_FOG));
}

int RecordAndFlush(CIGrDevice* d, uint32_t type, uint32_t bytes, uint32_t offset, uint32_t value) {
  uint8_t* rec = GrDeviceAppendCommand(d, bytes);
  GrWr32(rec, GR_CMD_TYPE, type);
  // Offset 0 means the record has no value to write, as with the destroy record.
  if (offset) GrWr32(rec, offset, value);
  return GrDeviceFlush(d);
}

uint32_t KindOrChosen(uint32_t kind) {
  if (kind == GR_BACKEND_NONE) kind = GrDeviceSelectBackEnd();
  GRDEV_ASSERT(kind == GR_BACKEND_D3D9 || kind == GR_BACKEND_STUB);
  return kind;
}

// Record 26 on the stack, straight to a kind's entry.
uint32_t Query(uint32_t kind, uint32_t deviceIndex, uint32_t nameLength, wchar* name, uint32_t* features,
               uint32_t* videoMemory) {
  // Built by hand, so the size field is written here too, which the records appended to a stream
  // do not need. Device id 0 goes with it because a query may run before any device exists.
  uint8_t rec[GrRec::QUERY_BYTES] = {};
  GrWr32(rec, GR_CMD_SIZE, GrRec::QUERY_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_QUERY_DEVICE);
  GrWr32(rec, GrRec::QUERY_INDEX, deviceIndex);
  // Length and buffer are cross-checked: a null name sends length 0, and length 0 sends a null
  // buffer, so the back end never gets one without the other.
  GrWr32(rec, GrRec::QUERY_NAME_LEN, name ? nameLength : 0);
  GrWrAddr(rec, GrRec::QUERY_NAME_BUF, nameLength ? name : nullptr);
  GrWrAddr(rec, GrRec::QUERY_FEATURES, features);
  GrWrAddr(rec, GrRec::QUERY_VIDEO_MEMORY, videoMemory);
  return GrBackEndGetEntry(kind)(0, GrRec::QUERY_BYTES, rec);
}

void ExitHook() {
  GRDEV_ASSERT(g_attached);
  // g_attached is cleared before the close, because closing may destroy the device and run its
  // hooks, which must not find it still attached.
  HandleRec* handle = g_attached;
  g_attached = nullptr;
  HandleClose(handle);
}

}  // namespace

// Returns the old hook so it can be put back. Null is allowed and leaves the slot idle, as
// CallHook skips it.
GrDeviceHook GrDeviceSetHook(uint32_t slot, GrDeviceHook hook) {
  GRDEV_ASSERT(slot < GR_HOOK_COUNT);
  GrDeviceHook old = g_grDeviceHooks[slot];
  g_grDeviceHooks[slot] = hook;
  return old;
}

// ---- Creation and selection ---------------------------------------------------------

uint32_t GrDeviceSelectBackEnd() {
  if (g_chosenBackEnd) return g_chosenBackEnd;
  // Stored before the probing, so Direct 3D remains the answer when neither kind passes. The
  // failure then shows up when a device is created.
  g_chosenBackEnd = GR_BACKEND_D3D9;
  // The stub is asked first. Its built-in entry answers GR_DDI_UNAVAILABLE, so it wins only if
  // another entry was installed with GrBackEndSetEntry. The result is kept, so an entry installed
  // later does not change the choice.
  for (uint32_t kind : {GR_BACKEND_STUB, GR_BACKEND_D3D9}) {
    uint32_t features = 0;
    if (Query(kind, 0, 0, nullptr, &features, nullptr) == GR_DDI_OK && !(features & GR_FEATURE_UNUSABLE)) {
      g_chosenBackEnd = kind;
      break;
    }
  }
  return g_chosenBackEnd;
}

static int DeviceInit(CIGrDevice* d, uint32_t backEndKind, uint32_t deviceIndex, CIGrDevice* parent) {
  d->backEnd = backEndKind ? backEndKind : GrDeviceSelectBackEnd();
  GRDEV_ASSERT(d->backEnd == GR_BACKEND_D3D9 || d->backEnd == GR_BACKEND_STUB);
  // A child starts with its parent's options, which overwrite the shader level defaults from
  // GrDeviceCreate. The title is duplicated because each device frees its own.
  if (parent) {
    std::memcpy(d->options, parent->options, sizeof d->options);
    std::memcpy(d->setMask, parent->setMask, sizeof d->setMask);
    d->mode = parent->mode;
    GRDEV_ASSERT(!d->title);
    if (parent->title) d->title = StrDupA(parent->title);
  }
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::CREATE_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_CREATE_DEVICE);
  GrWr32(rec, GrRec::CREATE_INDEX, deviceIndex);
  GrWrAddr(rec, GrRec::CREATE_CALLBACKS, &g_grDdiCallbacks);
  // Sending the create record at once gives the caller the back end's verdict.
  return GrDeviceFlush(d);
}

HGrDevice GrDeviceCreate(uint32_t backEndKind, uint32_t deviceIndex, HGrDevice parent) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  GRDEV_ASSERT(backEndKind < GR_BACKEND_KINDS);
  // A null parent means no parent. The test is needed because GrDeviceFromHandle would turn null
  // into the current device.
  CIGrDevice* parentDevice = parent ? GrDeviceFromHandle(parent) : nullptr;
  auto* d = new CIGrDevice;
  // The kind is a placeholder until DeviceInit sets the real one; GrDeviceFlush asserts on it if
  // there is anything to send.
  GrDeviceStreamInit(d, GR_BACKEND_NONE);
  // Set together with the live count, since the destructor does its work, including lowering that
  // count, only when created is true.
  d->created = true;
  ++g_liveDevices;
  d->fog.Add(GrFogEntry{});
  // Stored in every mode without marking, so the level is defined whichever mode is chosen and no
  // change is queued for it.
  for (uint32_t mode = 0; mode < GR_MODE_COUNT; ++mode)
    StoreOption(d, mode, GR_OPTION_SHADER_LEVEL, GR_SHADER_LEVEL_DEFAULT, false);
  d->lastPresent = TimeGetFileTime();
  static const wchar* const kSeries[] = {u"Time", u"Smooth time"};
  static const uint32_t kColors[] = {0xFF4040FFu, 0xFFFFFF00u};
  static const float kRange[] = {0.0f, 100.0f};
  d->frameGraph = GrPerfGraphNew(u"Frame Time (ms)", 2, kSeries, kColors, kRange, 0, nullptr);
  HGrDevice handle = HandleCreate(d, "HGrDevice", HandleKey("grdv"));
  if (!DeviceInit(d, backEndKind, deviceIndex, parentDevice)) {
    HandleClose(handle);  // sends the destroy record and frees it
    return nullptr;
  }
  // The first device that succeeds becomes current. Later ones need GrDeviceSetCurrent, and a
  // failed one never gets here.
  if (!g_current) g_current = d;
  return handle;
}

// The order matters: hooks and the destroy record need the id and the stream, so they come first,
// then the references are dropped, and the storage and the id go last.
CIGrDevice::~CIGrDevice() {
  if (!created) return;
  CallHook(GR_HOOK_QUEUE_CLEAR, id);
  CallHook(GR_HOOK_FONT_UPKEEP, id);
  // The destroy record is the last the device sends: alone in its flush.
  RecordAndFlush(this, GR_CMD_DESTROY_DEVICE, GrRec::DESTROY_DEVICE_BYTES, 0, 0);
  GrIdFreeDeviceRow(id);
  if (debugView) debugView->Release();
  if (cursorTexture) cursorTexture->Release();
  if (renderTarget) renderTarget->Release();
  MemFree(title);
  if (frameGraph) frameGraph->Release();
  debugView = nullptr;
  cursorTexture = renderTarget = nullptr;
  title = nullptr;
  frameGraph = nullptr;
  // No other device takes over: until one is created or set, GrDeviceExists answers 0 and a null
  // handle asserts.
  if (g_current == this) g_current = nullptr;
  // Cameras and glyph colours are shared between devices, so they go with the last one. The id is
  // still registered when the hooks receive it.
  if (--g_liveDevices == 0) {
    CallHook(GR_HOOK_CAMERAS_RELEASE, id);
    CallHook(GR_HOOK_GLYPH_COLOR_FREE_ALL, id);
  }
  for (Array<uint8_t>& array : commands) array.FreeStorage();
  vectors.FreeStorage();
  fog.FreeStorage();
  GrObjectReleaseId(this);
}

// Null stands for the current device, which must exist. Nearly every call taking a handle here
// resolves it this way.
CIGrDevice* GrDeviceFromHandle(HGrDevice device) {
  if (!device) {
    GRDEV_ASSERT(g_current);
    return g_current;
  }
  return static_cast<CIGrDevice*>(GrObjectFromHandle(GR_ID_DEVICE, device));
}

void GrDeviceSetCurrent(HGrDevice device) { g_current = GrDeviceFromHandle(device); }
int GrDeviceExists() { return g_current != nullptr; }
uint32_t GrDeviceGetCurrentId() { return g_current ? g_current->id : GR_ID_NONE; }
// Answers the automatic choice, or 0 before GrDeviceSelectBackEnd has run. It does not trigger the
// choice, and a device created with an explicit kind may differ.
uint32_t GrDeviceGetBackEndKind() { return g_chosenBackEnd; }

int GrDeviceQueryBackEnd(uint32_t kind, uint32_t deviceIndex, uint32_t nameLength, wchar* name,
                         uint32_t* features, uint32_t* videoMemory) {
  // Outputs are cleared first, so a failed query leaves an empty name and zeros instead of old
  // values.
  if (name && nameLength) name[0] = 0;
  if (features) *features = 0;
  if (videoMemory) *videoMemory = 0;
  return Query(KindOrChosen(kind), deviceIndex, nameLength, name, features, videoMemory) == GR_DDI_OK;
}

int GrDeviceEnumerate(uint32_t kind, uint32_t deviceIndex, uint32_t modeIndex, uint32_t* width, uint32_t* height,
                      uint32_t* bits, uint32_t* refresh) {
  // All four outputs are required here, unlike in GrDeviceQueryBackEnd, and they stay 0 when the
  // back end has no answer.
  GRDEV_ASSERT(width && height && bits && refresh);
  *width = *height = *bits = *refresh = 0;
  uint8_t rec[GrRec::MODES_BYTES] = {};
  GrWr32(rec, GR_CMD_SIZE, GrRec::MODES_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_ENUM_MODES);
  GrWr32(rec, GrRec::MODES_INDEX, deviceIndex);
  GrWr32(rec, GrRec::MODES_MODE, modeIndex);
  GrWrAddr(rec, GrRec::MODES_WIDTH, width);
  GrWrAddr(rec, GrRec::MODES_HEIGHT, height);
  GrWrAddr(rec, GrRec::MODES_BITS, bits);
  GrWrAddr(rec, GrRec::MODES_REFRESH, refresh);
  return GrBackEndGetEntry(KindOrChosen(kind))(0, GrRec::MODES_BYTES, rec) == GR_DDI_OK;
}

// ---- Options and changes -------------------------------------------------------------

void GrDeviceSetOption(HGrDevice device, uint32_t mode, uint32_t option, uint32_t value) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // These two options cannot be set by callers; the back end can still store them through
  // GrDeviceCbSetOption.
  GRDEV_ASSERT(option != 23 && option != 24);
  StoreOption(d, mode, option, value, true);
}

uint32_t GrDeviceGetModeOption(HGrDevice device, uint32_t mode, uint32_t option) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(mode < GR_MODE_COUNT && option < GR_OPTION_COUNT);
  RefreshOutsideFrame(d);
  // An option never stored in this mode reads as 0. With setMask 0x200, option 9 shifts down to 1
  // and its value is returned, while option 8 gives 0.
  return d->setMask[mode] >> option & 1 ? d->options[mode][option] : 0;
}

uint32_t GrDeviceGetOption(HGrDevice device, uint32_t option) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(option < GR_OPTION_COUNT);
  RefreshOutsideFrame(d);
  // The device may have no valid mode, in which case there is no row of options to read.
  if (d->mode >= GR_MODE_COUNT) return 0;
  return d->setMask[d->mode] >> option & 1 ? d->options[d->mode][option] : 0;
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) { SetModeOf(GrDeviceFromHandle(device), mode, true); }

uint32_t GrDeviceGetMode(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  RefreshOutsideFrame(d);
  return d->mode;
}

int GrDeviceSendChanges(HGrDevice device) { return SendChanges(GrDeviceFromHandle(device)); }

int GrDeviceCommitOptions(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Refused inside a scene, because sending flushes the stream in the middle of it.
  GRDEV_ASSERT(!d->inScene);
  return SendChanges(d);
}

// Takes an id and sends nothing, unlike GrDeviceGetOption, so it cannot start a flush within a
// flush.
uint32_t GrDeviceGetShaderLevel(uint32_t deviceId) {
  CIGrDevice* d = DeviceOfId(deviceId);
  if (d->mode >= GR_MODE_COUNT || !(d->setMask[d->mode] >> GR_OPTION_SHADER_LEVEL & 1))
    return GR_SHADER_LEVEL_DEFAULT;
  return d->options[d->mode][GR_OPTION_SHADER_LEVEL];
}

// ---- Frame and scene ---------------------------------------------------------------

void GrDeviceBeginScene(HGrDevice device) { BeginScene(GrDeviceFromHandle(device)); }

int GrDeviceEndScene(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Opens a scene if none is open, which sends pending changes and satisfies the assert in
  // EndScene.
  BeginScene(d);
  return EndScene(d);
}

// Evens out frame times without losing any: what is not handed out stays in the carry and returns
// an eighth at a time. With average 0.016 and carry 0, a frame of 0.024 moves the average to
// 0.017, answers 0.017 and carries 0.007. A following 0.016 gives average 0.016875, answers
// 0.01775 and leaves 0.00525.
float GrDeviceSmoothFrameTime(float seconds) {
  // A hitch is passed on whole together with the carry. The average is left alone, so one long
  // frame does not slow the next ones.
  if (seconds >= GR_HITCH_SECONDS) {
    float answer = seconds + g_smoothCarry;
    g_smoothCarry = 0.0f;
    return answer;
  }
  g_smoothAverage += (seconds - g_smoothAverage) * 0.125f;
  float answer = g_smoothCarry * 0.125f + g_smoothAverage;
  g_smoothCarry += seconds - answer;
  return answer;
}

void GrDevicePresent(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // A frame with no drawing still gets a scene here, so its pending changes are sent and EndScene
  // below has one to close.
  BeginScene(d);
  GRDEV_ASSERT(d->frameBegun);
  if (d->frameGraph) {
    uint64_t now = TimeGetFileTime();
    // File time counts in steps of 100 ns, so a difference of 166667 becomes about 16.67 ms.
    float ms = float(double(now - d->lastPresent) * 0.0001);
    const float sample[2] = {ms, GrDeviceSmoothFrameTime(ms * 0.001f) * 1000.0f};
    GrPerfGraphSampleObject(d->frameGraph, sample);
    d->lastPresent = now;
  }
  // Appended before EndScene, whose flush delivers it along with the last scene's records.
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::PRESENT_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_PRESENT);
  GrWr32(rec, GrRec::PRESENT_WAS_RESET, d->resetSincePresent);
  // Cleared before the flush, so a reset reported during it is kept for the next present.
  d->resetSincePresent = 0;
  if (d->inScene) EndScene(d);
  d->frameBegun = 0;
  // Runs the upkeep slots in table order, once the frame is closed. The slots after
  // GR_HOOK_GLYPH_COLOR_AGE are called at the end of a scene or in the destructor instead.
  for (uint32_t slot = GR_HOOK_FONT_UPKEEP; slot <= GR_HOOK_GLYPH_COLOR_AGE; ++slot) CallHook(slot, d->id);
}

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* argb) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  BeginScene(d);
  uint32_t color = argb ? *argb : 0;
  // Debug views 2 and 3 override the caller: flag 1 is forced on and the colour replaced, even if
  // the caller asked for neither.
  if (d->debugView && d->debugView->clearOverride) {
    flags |= 1;
    color = GR_DEBUG_CLEAR_COLOR;
  }
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::CLEAR_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_CLEAR);
  GrWr32(rec, GrRec::CLEAR_FLAGS, flags);
  GrWr32(rec, GrRec::CLEAR_COLOR, color);
}

// ---- Recorded state ------------------------------------------------------------------

void GrDeviceSetFog(HGrDevice device, const uint32_t* argb, float start, float end) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(argb);
  // The values are kept in the top entry as well as recorded, so that GrDevicePopFog can send them
  // again.
  GrFogEntry& top = d->fog[d->fog.Count() - 1];
  top.color = *argb;
  top.fogStart = start;
  top.fogEnd = end;
  RecordFog(d);
}

void GrDeviceSetFadeRange(HGrDevice device, float start, float end) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GrFogEntry& top = d->fog[d->fog.Count() - 1];
  top.fadeStart = start;
  top.fadeEnd = end;
  RecordFade(d);
}

uint32_t GrDevicePushFog(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Taken as a copy, not a reference, because Add may move the storage it would point into.
  // Nothing is recorded, as the new top equals the old one. The result is the new depth, 2 after
  // the first push.
  GrFogEntry top = d->fog[d->fog.Count() - 1];
  d->fog.Add(top);
  return d->fog.Count();
}

void GrDevicePopFog(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(d->fog.Count() > 1);
  d->fog.SetCount(d->fog.Count() - 1);
  // An entry holds fog and fade range together, so both are sent again to bring the back end to
  // the uncovered entry.
  RecordFog(d);
  RecordFade(d);
}

// Edges are fractions of the whole from 0 to 1, in order. Equal edges pass, so an empty viewport
// is accepted.
void GrDeviceSetViewport(HGrDevice device, float x0, float y0, float x1, float y1) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Written so that a NaN fails every comparison.
  GRDEV_ASSERT(0.0f <= x0 && 0.0f <= y0 && x0 <= x1 && y0 <= y1 && x1 <= 1.0f && y1 <= 1.0f);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::VIEWPORT_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_VIEWPORT);
  GrWrF32(rec, GrRec::VIEWPORT_X0, x0);
  GrWrF32(rec, GrRec::VIEWPORT_Y0, y0);
  GrWrF32(rec, GrRec::VIEWPORT_X1, x1);
  GrWrF32(rec, GrRec::VIEWPORT_Y1, y1);
  GrWr32(rec, GrRec::VIEWPORT_APPLY_NOW, ApplyNow(d, GR_CHANGE_VIEWPORT));
}

void GrDeviceSetPlanes(HGrDevice device, uint32_t count, const float* planes) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(count == 0 || planes);
  // The record grows with the count and must fit in one array step. A count of 0 is valid: it
  // sends the header alone, and planes may then be null.
  size_t bytes = size_t{GrRec::PLANES_BYTES_BASE} + size_t{GrRec::PLANES_BYTES_EACH} * count;
  GRDEV_ASSERT(bytes <= GR_ARRAY_STEP);
  uint8_t* rec = GrDeviceAppendCommand(d, uint32_t(bytes));
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_PLANES);
  GrWr32(rec, GrRec::PLANES_APPLY_NOW, ApplyNow(d, GR_CHANGE_PLANES));
  GrWr32(rec, GrRec::PLANES_COUNT, count);
  if (count) std::memcpy(rec + GrRec::PLANES_DATA, planes, size_t{GrRec::PLANES_BYTES_EACH} * count);
}

// Makes no record and marks no change; the back end picks the values up through
// GrDeviceCbGetVectors. Gaps are filled with zeros, so setting index 5 on an empty array creates
// six vectors.
void GrDeviceSetVector(HGrDevice device, uint32_t index, const float value[4]) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(value);
  GRDEV_ASSERT(index < GR_VECTORS_MAX);
  while (d->vectors.Count() <= index) d->vectors.Add(GrVec4{});
  std::memcpy(d->vectors[index].v, value, sizeof(GrVec4));
}

void GrDeviceSetTitle(HGrDevice device, const wchar* title) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(title);
  // A double-byte code page needs at most two bytes per unit.
  size_t units = StrLenW(title);
  GRDEV_ASSERT(units < 0x10000);
  // Room for the worst case plus the terminator: 3 units take 7 bytes. The assert above keeps the
  // size well inside an int.
  int size = int(2 * units + 1);
  auto* ansi = static_cast<char*>(MEMALLOC(size_t(size), 0));
  OsWideToAnsi(ansi, title, size);
  MemFree(d->title);
  d->title = ansi;
  // Just marked here; the text is read through GrDeviceCbGetTitle once the changes are sent.
  d->pendingChanges |= GR_CHANGE_TITLE;
}

void GrDeviceDisableFeatures(HGrDevice device, uint32_t mask) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(mask & GR_FEATURES_DISABLEABLE);
  RecordAndFlush(d, GR_CMD_CLEAR_FEATURES, GrRec::FEATURES_BYTES, GrRec::FEATURES_MASK, mask);
}

void GrDeviceImeControl(HGrDevice device, uint32_t operation, uint32_t value1, uint32_t value2) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(!d->inScene);
  GRDEV_ASSERT(operation < GR_IME_OPERATIONS);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::IME_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_IME);
  GrWr32(rec, GrRec::IME_OP, operation);
  GrWr32(rec, GrRec::IME_VALUE1, value1);
  GrWr32(rec, GrRec::IME_VALUE2, value2);
  // Flushed at once, so the operation does not wait for the end of a scene.
  GrDeviceFlush(d);
}

void GrDeviceSetDebugView(HGrDevice device, uint32_t view) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(view <= GR_DEBUG_VIEW_MAX);
  if (d->debugView) d->debugView->Release();
  // Cleared before GrDebugCreate runs, so the member never points to the released object
  // meanwhile.
  d->debugView = nullptr;
  d->debugView = GrDebugCreate(view);
  // Kept apart from the object because views 0 and 1 have none, and the getter must still tell
  // them apart.
  d->debugViewNumber = view;
}

uint32_t GrDeviceGetDebugView(HGrDevice device) { return GrDeviceFromHandle(device)->debugViewNumber; }

// ---- Executed at once ------------------------------------------------------------------

void* GrDeviceGetWindow(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(!d->inScene);
  // Changes go first, so the window is asked for after the back end has received the current
  // settings.
  SendChanges(d);
  void* window = nullptr;
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::WINDOW_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_GET_WINDOW);
  GrWrAddr(rec, GrRec::WINDOW_OUT, &window);
  // The back end writes through the address of the local during this flush. If it writes nothing,
  // the answer is null.
  GrDeviceFlush(d);
  return window;
}

int GrDeviceCapture(HGrDevice device, uint32_t pixelFormat, const uint32_t size[2], void* pixels) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRDEV_ASSERT(pixels && size);
  // Neither blocks nor a palette can be written row by row from the back buffer.
  GRDEV_ASSERT(pixelFormat < PIXEL_FORMAT_COUNT &&
               !(ImgPixelFormatInfo(PixelFormat(pixelFormat)) & (IMG_FMT_BLOCK | IMG_FMT_PALETTE)));
  // Closing the scene flushes what was drawn so far, so the capture comes after it. The frame
  // itself stays open.
  if (d->inScene) EndScene(d);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::CAPTURE_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_CAPTURE);
  // The back end gets the address of GrDeviceCaptureDone and calls it with the source pixels and
  // the destination given here.
  GrWrAddr(rec, GrRec::CAPTURE_ROUTINE, reinterpret_cast<const void*>(&GrDeviceCaptureDone));
  GrWr32(rec, GrRec::CAPTURE_FORMAT, pixelFormat);
  GrWr32(rec, GrRec::CAPTURE_WIDTH, size[0]);
  GrWr32(rec, GrRec::CAPTURE_HEIGHT, size[1]);
  GrWrAddr(rec, GrRec::CAPTURE_PIXELS, pixels);
  return GrDeviceFlush(d);
}

void GrDeviceCaptureDone(void* dstPixels, uint32_t dstFormat, uint32_t* dstSize, const void* srcPixels,
                         uint32_t srcFormat, uint32_t* srcSize, uint32_t srcPitch) {
  PixelFormat dst = PixelFormat(dstFormat);
  // Destination rows are packed without padding: 100 pixels of 24 bits make 300 bytes. The product
  // is formed in 64 bits so a wide row cannot overflow before the division.
  uint32_t dstPitch = uint32_t(uint64_t{dstSize[0]} * ImgFormatBitsPerPixel(dst) / 8);
  if (!srcPixels) {
    // Sized by the destination's own format, so a narrower format is not overrun.
    std::memset(dstPixels, 0, size_t{dstPitch} * dstSize[1]);
    return;
  }
  // Only the area both images have is copied, without scaling: 640x480 into 800x600 fills the
  // first 640x480 and leaves the rest of the destination untouched.
  ImgSize common = {dstSize[0] < srcSize[0] ? dstSize[0] : srcSize[0],
                    dstSize[1] < srcSize[1] ? dstSize[1] : srcSize[1]};
  if (!common.width || !common.height) return;
  GRDEV_ASSERT(srcFormat < PIXEL_FORMAT_COUNT &&
               !(ImgPixelFormatInfo(PixelFormat(srcFormat)) & (IMG_FMT_BLOCK | IMG_FMT_PALETTE)));
  void* const dstLevels[1] = {dstPixels};
  const void* const srcLevels[1] = {srcPixels};
  ImgBlt(dstLevels, nullptr, dst, &dstPitch, srcLevels, nullptr, PixelFormat(srcFormat), &srcPitch, common, 1, 0,
         nullptr);
}

void GrDeviceReset(HGrDevice device) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Queued records are delivered before the reset, which then goes straight to the entry and not
  // through the stream.
  GrDeviceFlush(d);
  uint8_t rec[GrRec::RESET_BYTES];
  GrWr32(rec, GR_CMD_SIZE, GrRec::RESET_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_RESET_DEVICE);
  GrBackEndGetEntry(d->backEnd)(d->id, GrRec::RESET_BYTES, rec);
  ++d->resetCount;
}

// GrDeviceReset and GrDeviceOnReset both raise this, so look for a changed value, not for a step
// of one.
uint32_t GrDeviceGetResetCount(HGrDevice device) { return GrDeviceFromHandle(device)->resetCount; }

// ---- Event layer ------------------------------------------------------------------------

void EvtGrAttach(HGrDevice device) {
  GRDEV_ASSERT(device);
  GRDEV_ASSERT(!g_attached);
  // The duplicate keeps the device alive even if the caller closes its own handle; ExitHook gives
  // it up. One device can be attached at a time.
  g_attached = HandleDuplicate(device);
  EvtSetExitHook(ExitHook);
  if (!GrDeviceCommitOptions(g_attached))
    EdAssertFail("Failed to validate Gr device", __FILE__, __LINE__);  // no device, no program
}

void EvtGrTestRunExitHook() {
  // The hook is removed first, since a second run would find g_attached null and assert.
  EvtSetExitHook(nullptr);
  ExitHook();
}

// Returns the choice of back end and the smoothing to their starting state, so one test does not
// affect the next.
void GrDeviceTestReset() {
  g_chosenBackEnd = 0;
  g_smoothAverage = g_smoothCarry = 0.0f;
  if (g_attached) EvtGrTestRunExitHook();
}

// ---- Callbacks for the back end ---------------------------------------------------------

void GrDeviceCbGetVectors(uint32_t deviceId, uint32_t* count, const float** vectors) {
  CIGrDevice* d = DeviceOfId(deviceId);
  *count = d->vectors.Count();
  *vectors = d->vectors.IsEmpty() ? nullptr : d->vectors[0].v;
}

int GrDeviceCbGetOption(uint32_t deviceId, uint32_t option, uint32_t* value) {
  CIGrDevice* d = DeviceOfId(deviceId);
  GRDEV_ASSERT(d->mode < GR_MODE_COUNT);
  GRDEV_ASSERT(option < GR_OPTION_COUNT);
  // Unlike GrDeviceGetOption, this tells an unset option from a stored 0: it returns 0 and leaves
  // value untouched.
  if (!(d->setMask[d->mode] >> option & 1)) return 0;
  *value = d->options[d->mode][option];
  return 1;
}

int GrDeviceCbGetMode(uint32_t deviceId, uint32_t* mode) {
  CIGrDevice* d = DeviceOfId(deviceId);
  if (d->mode >= GR_MODE_COUNT) return 0;
  *mode = d->mode;
  return 1;
}

void* GrDeviceCbGetWindowParam(uint32_t deviceId) {
  DeviceOfId(deviceId);
  return nullptr;
}

// The text belongs to the device and is freed by the next GrDeviceSetTitle.
const char* GrDeviceCbGetTitle(uint32_t deviceId) {
  CIGrDevice* d = DeviceOfId(deviceId);
  return d->title ? d->title : "Untitled";
}

// With mark 0 the value is stored without becoming a pending change, so something the back end
// reports is not sent back to it.
void GrDeviceCbSetOption(uint32_t deviceId, uint32_t mode, uint32_t option, uint32_t value, int mark) {
  StoreOption(DeviceOfId(deviceId), mode, option, value, mark != 0);
}

void GrDeviceCbSetMode(uint32_t deviceId, uint32_t mode, int reset) {
  SetModeOf(DeviceOfId(deviceId), mode, reset != 0);
}

// Called by the back end. The flag travels in the next present record, while the count lets others
// notice the reset later.
void GrDeviceOnReset(uint32_t deviceId) {
  CIGrDevice* d = DeviceOfId(deviceId);
  d->resetSincePresent = 1;
  ++d->resetCount;
}

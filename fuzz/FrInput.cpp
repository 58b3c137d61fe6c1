// Mouse, keyboard, character and input-method events from outside bytes,
// sent through the event system to a fixed tree of frames whose procedures,
// steered by the same bytes, create and destroy frames, move the focus,
// start and cancel drags, register hotkeys, push and pop handlers and listen
// while they receive messages, also while they are torn down. Nothing may
// crash or leak and no framework assertion may fire: each one is a broken
// invariant.
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Platform/Evt/EvtInputApi.h"

#include <cstring>
#include <vector>

namespace {

struct Input {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  uint32_t Byte() { return p < end ? *p++ : 0; }
  uint32_t Word() { return Byte() | Byte() << 8; }
  bool Done() const { return p >= end; }
};
Input g_in;
std::vector<FrId> g_frames;
uint32_t g_depth = 0;

// A frame the procedures may act on: alive and made (destroying a frame
// while it is being made is a program error the framework stops on; a kept
// id may name a new frame that is).
bool Made(FrId id) { return FrExists(id) && (FrGetRecord(id)->state & FR_STATE_CREATED); }

FrId Pick() {
  if (g_frames.empty()) return 0;
  FrId id = g_frames[g_in.Byte() % g_frames.size()];
  return Made(id) && id != FrGetRoot() ? id : 0;
}

uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

FrId Make(FrId parent, uint32_t style) {
  FrId f = FrCreate(parent, style, 0, Proc, 0, nullptr);
  if (!FrExists(f)) return 0;
  float x = float(g_in.Byte() % 16) * 60, y = float(g_in.Byte() % 12) * 60;
  FrSetRect(f, {x, y}, {float(40 + g_in.Byte() % 200), float(40 + g_in.Byte() % 200)});
  if (FrExists(f)) FrSetTransparent(f, 0);
  g_frames.push_back(f);
  return f;
}

// One step a procedure or the driver takes, chosen by the input.
void Act(FrId self) {
  // Past the input every byte reads 0, which would pick the same step for
  // ever (a dying frame making a child whose end makes another...).
  if (g_depth > 6 || g_in.Done()) return;
  ++g_depth;
  static const uint32_t kStyles[] = {0, FR_STYLE_MODAL, FR_STYLE_MENU, FR_STYLE_POPUP, FR_STYLE_HIDDEN,
                                     FR_STYLE_DISABLED, FR_STYLE_MODAL | FR_STYLE_POPUP, FR_STYLE_OVERLAY};
  switch (g_in.Byte() % 20) {
    case 0: if (FrExists(self)) Make(self, kStyles[g_in.Byte() % 8]); break;
    case 1: if (Made(self) && self != FrGetRoot()) FrDestroy(self); break;
    case 2: if (FrId f = Pick()) FrDestroy(f); break;
    case 3: FrSetFocus(Pick()); break;
    case 4: if (FrId f = Pick()) FrAddHotkey(f, g_in.Byte() % 2 ? g_in.Byte() % 117 : 128 + g_in.Byte() % 4, g_in.Byte() & 0x3F); break;
    case 5: if (FrId f = Pick()) FrRemoveHotkey(f, g_in.Byte() % 117, g_in.Byte() & 0x3F); break;
    case 6: if (FrId f = Pick()) FrSetKeyListener(f, g_in.Byte() & 0x3F); break;
    case 7: if (FrId f = Pick()) FrRemoveKeyListener(f); break;
    case 8: if (FrId f = Pick()) FrClearHotkeys(f); break;
    case 9: if (FrId f = Pick()) FrBeginDrag(f, g_in.Byte() % 3, g_in.Byte() & 1, 1, nullptr, 0); break;
    case 10: FrCancelDrag(); break;
    case 11: if (FrId f = Pick()) FrShow(f, g_in.Byte() & 1); break;
    case 12: if (FrId f = Pick()) FrEnable(f, g_in.Byte() & 1); break;
    case 13: {
      uint32_t map[FR_KEY_COUNT];
      for (uint32_t i = 0; i < FR_KEY_COUNT; ++i) map[i] = i;
      for (uint32_t n = g_in.Byte() % 8; n-- > 0;) map[g_in.Byte() % FR_KEY_COUNT] = 128 + g_in.Byte() % 4;
      FrSetKeyMap(FR_KEY_COUNT, map);
      break;
    }
    case 14: if (FrId f = Pick()) FrSetLayer(f, int32_t(g_in.Byte() % 3)); break;
    case 15: if (FrId f = Pick()) FrSetTransparent(f, g_in.Byte() & 1); break;
    case 16: if (FrId f = Pick()) FrBringToFront(f); break;
    case 17: if (FrId f = Pick()) FrClose(f); break;
    case 18: if (FrId f = Pick()) FrAddHandler(f, Proc, 0); break;
    case 19:
      // The top, when the frame keeps another below it.
      if (FrId f = Pick(); f && FrGetRecord(f)->handlers.entries.Count() > 1)
        FrPopHandler(f, FrGetRecord(f)->handlers.entries.Count() - 1);
      break;
    default: break;
  }
  --g_depth;
}

uint32_t Proc(const FrMsgRec* msg, uintptr_t, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_CHAR: case FR_MSG_KEY_DOWN: case FR_MSG_FOCUS: case FR_MSG_KEY_UP:
    case FR_MSG_MOUSE_DOWN: case FR_MSG_MOUSE_UP: case FR_MSG_HOVER: case FR_MSG_DRAG_END:
    case FR_MSG_DROP: case FR_MSG_DROP_TARGET: case FR_MSG_ENABLED_CHANGED: case FR_MSG_SHOWN_CHANGED:
    case FR_MSG_DETACH:  // a dying frame's handler may end others, its parent too, or push handlers
      if (g_in.Byte() % 3 == 0) Act(msg->frameId);
      return 0;
    default:
      if (msg->message >= FR_MSG_IME_FIRST && msg->message <= FR_MSG_IME_LAST && g_in.Byte() % 3 == 0) Act(msg->frameId);
      return 0;
  }
}

void Send(uint32_t type, const void* data, uint32_t size) {
  EvtDispatchEvent(EvtGetContext(), type, size, data, false, false);
}

// A back end that takes every record and draws nothing: the framework's
// drawing runs, but no device is needed.
uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t NullBackEnd(uint32_t, uint32_t bytes, const void* data) {
  const auto* b = static_cast<const uint8_t*>(data);
  uint32_t result = 0;
  for (uint32_t at = 0; at + 8 <= bytes;) {
    uint32_t size = Rd32(b + at), type = Rd32(b + at + 4);
    if (size < 8 || size > bytes - at) break;
    if (type == 8 && size >= 16) {
      uint64_t addr;
      std::memcpy(&addr, b + at + 8, 8);
      if (addr) *reinterpret_cast<uintptr_t*>(addr) = 0x5157;  // the window
    }
    result = type == 19 || type == 31 || type > 34 ? GR_DDI_NO_HANDLER : type == 26 ? GR_DDI_NO_DEVICE : 0;
    // A batch (21) carries its records inside: its answer is the answer.
    if (type == 21) return 0;
    at += size;
  }
  return result;
}

// The interactive context and a device for one input, undone afterwards.
struct World {
  PropSet* old;
  PropSet* block;
  HGrDevice device;
  World() {
    old = ExeGetContext();
    clockMode = TimeGetClockMode();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    TimeSetClockMode(TIME_MODE_CONTEXT);
    TimeSetFake(1000, TIME_FILETIME_2001);
    previous = GrBackEndSetEntry(GR_BACKEND_D3D9, NullBackEnd);
    device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
    if (!device) __builtin_trap();
    GrDeviceSetMode(device, 2);
  }
  ~World() {
    // The renderer's own state goes as the graphics fixture undoes it.
    GrTransTestReset();
    GrDeviceTestReset();
    HandleClose(device);
    GrIdTestResetRows();
    GrBackEndSetEntry(GR_BACKEND_D3D9, previous);
    TimeSetClockMode(clockMode);
    ExeSetContext(old);
    PropDestroy(block);
  }
  GrBackEndProc previous;
  uint32_t clockMode;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World world;
  std::vector<uint8_t> copy(data, data + size);
  g_in = {copy.data(), copy.data() + size};
  g_frames.clear();
  g_depth = 0;
  const uint32_t screen[2] = {1024, 768};
  Send(EVT_CLIENT_SIZE, screen, sizeof screen);
  FrStartup(world.device);
  // The fixed tree: ten frames under the root, two children under each.
  g_frames.push_back(FrGetRoot());
  for (uint32_t i = 0; i < 10; ++i) {
    FrId top = Make(0, 0);
    for (uint32_t j = 0; j < 2 && top; ++j) Make(top, 0);
  }
  while (!g_in.Done()) {
    uint32_t op = g_in.Byte() % 14;
    switch (op) {
      case 0: case 1: {
        EvtKeyData k = {g_in.Byte() % 118, g_in.Byte() & 1 ? 0x4000u : 0u, g_in.Byte() & 7};
        Send(op == 0 ? EVT_KEY_DOWN : EVT_KEY_UP, &k, sizeof k);
        break;
      }
      case 2: {
        EvtCharData c = {g_in.Word(), g_in.Byte() & 1 ? 0x4000u : 0u, g_in.Byte() & 7};
        Send(EVT_CHAR, &c, sizeof c);
        break;
      }
      case 3: {
        uint32_t type = 15 + g_in.Byte() % 9;
        uint8_t bytes[64] = {};
        uint32_t n = g_in.Byte() % sizeof bytes;
        for (uint32_t i = 0; i < n; ++i) bytes[i] = uint8_t(g_in.Byte());
        if (type == 19) n = 12;
        Send(type, bytes, n);
        break;
      }
      case 4: case 5: case 6: case 7: case 8: {
        static const uint32_t kTypes[] = {EVT_MOUSE_DOWN, EVT_MOUSE_UP, EVT_MOUSE_MOVE, EVT_MOUSE_CAPTURED_MOVE,
                                          EVT_MOUSE_WHEEL};
        EvtMouseData m = {g_in.Byte() % 5, g_in.Byte() & 1, float(g_in.Byte()) / 255.0f,
                          float(g_in.Byte()) / 255.0f, g_in.Byte() & 31, g_in.Byte() & 7};
        if (op == 6 || op == 7) m.value = 0;
        if (op == 8) m.value = uint32_t(int32_t(g_in.Byte()) - 128);
        Send(kTypes[op - 4], &m, sizeof m);
        break;
      }
      case 9: Send(30, nullptr, 0); break;
      case 10: {
        const uint32_t sizes[2] = {g_in.Byte() % 4 ? 1024u : 0u, g_in.Byte() % 4 ? 768u : 0u};
        Send(EVT_CLIENT_SIZE, sizes, sizeof sizes);
        break;
      }
      case 11: {
        const uint32_t ms = 16;
        Send(EVT_TICK, &ms, sizeof ms);
        Send(EVT_DRAW, &ms, sizeof ms);
        break;
      }
      default: Act(FrGetRoot()); break;
    }
    FrId focus = FrGetFocus();
    if (focus && !FrExists(focus)) __builtin_trap();
  }
  FrShutdown();
  FrTestReset();
  EvtGrTestRunExitHook();
  return 0;
}

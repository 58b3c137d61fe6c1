// A keyed game session, as the game session target builds it, with the frame
// framework started and a vendor window that adds a page for every dialog
// notice (0x100000B3), opened as the game view opens it; a bag selector and
// a quantity edit beside it hear the item client's bag events. The input is
// a sequence of messages: a byte choosing the message id among the vendor
// services' and the item client's, a length byte and the message's wire
// bytes after its id, each received on its own and followed by a frame. No
// input may fail an assertion, crash, read or write out of bounds, or let
// the heap grow past the caps.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/FrFuzzWorld.h"
#include "support/fakes/MsWorldRecorder.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/MsConnRecorder.h"
#include "support/worldstate/WsWorldStub.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr size_t kVsMaxInput = 1 << 14;
constexpr uint8_t kVsKey[MSG_KEY_SIZE] = {0x3C, 0x91, 0x07, 0xE8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55};
constexpr size_t kVsHeapBound = size_t{64} << 20;
// The vendor services' messages, then the item client's.
constexpr uint16_t kVsIds[] = {120, 132, 133, 134, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
                               213, 214, 216, 217, 225, 226, 248, 250, 313, 314, 315, 316, 317, 318, 319, 321,
                               322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 334, 335, 336, 337, 338,
                               339, 340, 341, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355,
                               356, 357, 358, 360, 361, 362, 363, 364, 365, 367, 368, 369};
constexpr int32_t kVsHostChild = 6, kVsBagsChild = 1, kVsQuantityChild = 2;

size_t VsHeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

void VsDiscard(void*, const void*, uint32_t) {}

// The game view's side of a dialog notice: row 55 for kind 6, else row 54;
// a fresh notice re-makes the window; the record goes to it as message 70.
void VsOpen(FrId host, const VnPageRecord* rec) {
  if (!rec) return;
  const bool npc = rec->kind == VN_PAGE_GUILD_FACTION;
  const int32_t child = int32_t(GM_CHILD_WINDOW_FIRST) + (npc ? 55 : 54);
  FrId window = FrGetChild(host, child);
  if (rec->fresh && window) {
    FrDestroy(window);
    window = 0;
  }
  if (!window) {
    window = FrCreate(host, 0x20, child, npc ? VnFrameProc : VendorProc, 0, npc ? u"NPCInteract" : u"Vendor");
    if (!window) abort();
    FrAddHandler(window, UiCtlDlgProc, npc ? 0x41 : 0x59);
    FrSetRect(window, Vec2{200, 100}, Vec2{400, 500});
  }
  FrSendMsg(window, VN_FRAME_MSG_ADD_PAGE, reinterpret_cast<uintptr_t>(rec), 0);
}

uint32_t VsHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GameEvtCharDialog::kNumber) {
    VsOpen(msg->frameId, GameEvtRecordOf<GameEvtCharDialog>(p1));
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kVsMaxInput) return 0;
  static const bool registered = MsgChannelFind(0, MSG_SIDE_CLIENT) || (GcGameRegister(), true);
  (void)registered;

  const size_t heapBefore = VsHeapInUse();
  {
    FrFuzzWorld frames;
    PrDefaultsScope prefs;
    AvRecorderScope av;
    WsWorldStub world;
    MsWorldRecorder msWorld;
    g_msConnCalls.clear();
    MsCliSetConnProcs(&kMsConnRecorder);

    const FrId host = FrCreate(FrGetRoot(), 128, kVsHostChild, VsHostProc, 0, nullptr);
    if (!host) abort();
    FrSetRect(host, Vec2{0, 0}, Vec2{1024, 768});
    FrListen(host, GameEvtCharDialog::kNumber);
    FrSetRect(FrCreate(host, 0, kVsBagsChild, VnBagSelectProc, 0, u"BagSelect"), Vec2{10, 10}, Vec2{200, 32});
    const VnQuantityParams quantity{1, 250, 1};
    FrSetRect(FrCreate(host, 0, kVsQuantityChild, VnQuantityProc, reinterpret_cast<uintptr_t>(&quantity), u"VnQuantity"),
              Vec2{10, 60}, Vec2{120, 24});

    MsgConn* conn = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    if (conn) {
      MsgConnKeyBoth(conn, kVsKey);
      MsgConnSetOutput(conn, VsDiscard, nullptr);
      GcGameTestSetConnection(conn);
      Rc4State cipher;
      MsgCipherInit(&cipher, MSG_KEY_SIZE, kVsKey);
      ByteReader in(data, size);
      std::vector<uint8_t> plain, wire;
      uint32_t choice = 0, length = 0;
      while (in.U8(&choice) && in.U8(&length)) {
        const uint16_t id = kVsIds[choice % (sizeof kVsIds / sizeof kVsIds[0])];
        plain.assign({uint8_t(id), uint8_t(id >> 8)});
        for (uint32_t i = 0, b = 0; i < length && in.U8(&b); ++i) plain.push_back(uint8_t(b));
        wire.resize(plain.size());
        MsgCipherApply(&cipher, uint32_t(plain.size()), plain.data(), wire.data());
        if (!MsgConnReceive(conn, wire.data(), uint32_t(wire.size()), nullptr)) break;
        AgClockAdvance(16);
        FrFuzzWorld::Frame();
        if (VsHeapInUse() > heapBefore + kVsHeapBound) __builtin_trap();
      }
      av->RunDeferred();
      world.downloads.CompleteAll();
      MsgConnFlush(conn);
      if (!av->Broken().empty()) {
        for (const std::string& line : av->Broken()) fprintf(stderr, "agent view: %s\n", line.c_str());
        __builtin_trap();
      }
      GcGameTestSetConnection(nullptr);
      MsgConnClose(conn, 0, 0);
    }
    FrDestroy(host);
    MsCliSetConnProcs(nullptr);
  }
  if (VsHeapInUse() > heapBefore + kVsHeapBound) __builtin_trap();
  return 0;
}

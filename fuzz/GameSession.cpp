// A game session's received bytes: the first byte says how many cut lengths
// follow, each cutting the rest into receives; the rest is the plain message
// stream of channel 0, enciphered with a fixed key and fed to a keyed
// connection. Every channel-0 table is registered, behind the clients that
// the world-state modules' factories make for a fresh interactive context,
// over the recording agent view and the world stub (map and downloads), with
// the mission client's connection procedures as a started program has them
// (recorded: the program opens cluster 0 before any game connection).
// Each receive is followed by a frame of the client world, which follows the
// agents' tracks. After the bytes, the agent view's deferred actions run and every download
// wait completes, as the game would let them later. No input may fail an
// assertion, crash, read or write out of bounds, break one of the agent
// view's preconditions, or let the heap grow past the caps.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "support/fakes/MsWorldRecorder.h"
#include "support/worldstate/MsConnRecorder.h"
#include "support/worldstate/WsWorldStub.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr uint8_t kKey[MSG_KEY_SIZE] = {0x5A, 0x17, 0xE3, 0x08, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
// What a session may hold on the heap beyond its start: above every
// module's cap on what a run of messages may make it keep.
constexpr size_t kHeapBound = size_t{64} << 20;

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

void Discard(void*, const void*, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cutCount = data[0] % 16;
  if (size < 1 + cutCount) return 0;
  std::vector<uint32_t> cuts;
  for (size_t i = 0; i < cutCount; ++i) cuts.push_back(data[1 + i] + 1u);
  const uint8_t* stream = data + 1 + cutCount;
  const size_t length = size - 1 - cutCount;

  // Another target of the binary may have registered the game channel.
  static const bool registered = MsgChannelFind(0, MSG_SIDE_CLIENT) || (GcGameRegister(), true);
  (void)registered;

  const size_t heapBefore = HeapInUse();
  {
    PropSet* const saved = ExeGetContext();
    PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(context);
    AvRecorderScope av;
    WsWorldStub world;
    MsWorldRecorder msWorld;
    g_msConnCalls.clear();
    MsCliSetConnProcs(&kMsConnRecorder);

    MsgConn* conn = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    if (conn) {
      MsgConnKeyBoth(conn, kKey);
      MsgConnSetOutput(conn, Discard, nullptr);
      GcGameTestSetConnection(conn);
      Rc4State cipher;
      MsgCipherInit(&cipher, MSG_KEY_SIZE, kKey);
      std::vector<uint8_t> wire(length);
      MsgCipherApply(&cipher, uint32_t(length), stream, wire.data());
      size_t at = 0, k = 0;
      while (at < length) {
        size_t n = cuts.empty() ? length - at : cuts[k++ % cuts.size()];
        if (n > length - at) n = length - at;
        if (!MsgConnReceive(conn, wire.data() + at, uint32_t(n), nullptr)) break;
        at += n;
        AgClockAdvance(16);
        if (HeapInUse() > heapBefore + kHeapBound) __builtin_trap();
      }
      // What the clients left for later.
      av->RunDeferred();
      world.downloads.CompleteAll();
      MsgConnFlush(conn);
      if (HeapInUse() > heapBefore + kHeapBound) __builtin_trap();
      if (!av->Broken().empty()) {
        // Say which precondition broke: the trap alone names only this line.
        for (const std::string& line : av->Broken()) fprintf(stderr, "agent view: %s\n", line.c_str());
        __builtin_trap();
      }
      GcGameTestSetConnection(nullptr);
      MsgConnClose(conn, 0, 0);
    }
    ExeSetContext(saved);
    PropDestroy(context);
    MsCliSetConnProcs(nullptr);
  }
  return 0;
}

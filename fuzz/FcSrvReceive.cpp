// Server bytes for the current file server, delivered in pieces the input
// chooses, as the socket layer would (unconsumed bytes come again in front of
// the next piece). The first two bytes pick the piece sizes, the selector,
// whether requests are outstanding and whether the file client takes files.
// Nothing may crash, consume more than it was given or hand the file client
// a file larger than the protocol allows.
#include "Archive/FcSrvApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool s_accept = true;

int OnFile(uintptr_t, uint32_t, uint32_t, uint32_t size, uint32_t count, const uint8_t* data) {
  Check(size >= 1 && size <= FC_FILE_MAX && count >= 1 && count <= FC_FILE_MAX && data);
  return s_accept ? 1 : 0;
}

int Send(HExeSocket, const void*, uint32_t length) {
  Check(length >= 4 && length <= 8 + 4 + 8 * FC_BATCH_MAX);
  return 1;
}
void Shutdown(HExeSocket, int) {}

void Setup() {
  static const bool done = [] {
    ExeAddrSetResolver([](const char*, uint32_t*, uint32_t) -> uint32_t { return 0; });
    ExeIoProcs* procs = ExeIoGetProcs();
    procs->socketSend = Send;
    procs->socketShutdown = Shutdown;
    static FcSrvClient client{};
    client.setServer = [](uintptr_t, uint32_t, uint32_t, uint32_t) {};
    client.onFileData = OnFile;
    client.onCancelAnswer = [](uintptr_t, uint32_t) {};
    FcSrvStart(&client, 0, nullptr);
    std::atexit(FcSrvStop);  // before the platform stops its timers
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  Setup();
  const uint8_t pick = data[0];
  uint32_t rng = data[1] * 2654435761u + 1;
  s_accept = !(pick & 0x80);
  FcSrvSetSelector(pick & 1);
  FcSrvSetBusy(pick & 2);
  static uint8_t dummySocket;
  FcSrvTestAttachCurrent(0x0100007F, 0, &dummySocket, 400123, 9001);
  std::vector<uint8_t> pending;
  size_t at = 2;
  while (at < size) {
    rng = rng * 1103515245u + 12345u;
    size_t piece = (pick & 4) ? 1 + (rng >> 16) % 64 : 1 + (rng >> 16) % 2920;
    if (piece > size - at) piece = size - at;
    pending.insert(pending.end(), data + at, data + at + piece);
    at += piece;
    uint32_t consumed = 0;
    int keep = FcSrvTestReceive(&dummySocket, pending.data(), uint32_t(pending.size()), &consumed);
    Check(consumed <= pending.size());
    if (!keep) break;
    pending.erase(pending.begin(), pending.begin() + consumed);
    // What waits is never a whole frame of at most 1,460 bytes.
    Check(pending.size() < FC_FRAME_IN_PLACE_MAX + 4);
  }
  FcSrvStats stats;
  FcSrvGetStats(&stats);
  Check(stats.fileReceived <= stats.fileCount);
  FcSrvTestReset();
  return 0;
}

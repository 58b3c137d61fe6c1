#pragma once
// The file client's server connections: finds the twelve numbered file
// servers, connects to several at once, keeps the quickest as the current
// server, fails over when it stops answering, and speaks the file-server
// protocol with it (request batches, file transfers in frames,
// acknowledgements with an adaptive window, keep-alives, cancels).
//
// Everything runs under the server lock: socket notices on "W9xSock", lookup
// answers on "ExeLookup", the 300 ms timer on "ExeTimer". The calls into the
// file client (FcSrvClient) are made with the server lock released; the file
// client calls in here holding its own lock, so its lock comes first.
#include "Base/rtl/BaseTypesApi.h"

struct PropSet;

// What the connections tell the file client.
struct FcSrvClient {
  uintptr_t user;
  // A server became current (its hello answer's values), or none is (zeros).
  void (*setServer)(uintptr_t user, uint32_t baseFileId, uint32_t depTableId, uint32_t third);
  // A whole file arrived; 1 when taken, 0 when the client never asked for it.
  int (*onFileData)(uintptr_t user, uint32_t versionId, uint32_t checksum, uint32_t size,
                    uint32_t count, const uint8_t* data);
  // The server's answer to a cancel: the last version it had taken on.
  void (*onCancelAnswer)(uintptr_t user, uint32_t versionId);
};

// Host-name flags of FcSrvStart: names end with '.' (fully qualified).
constexpr uint32_t FC_HOST_QUALIFIED = 1;

// The server numbers and their groups.
constexpr uint32_t FC_SRV_NUMBERS = 12;
constexpr uint32_t FC_SRV_GROUPS = 3;
uint32_t FcSrvGroupOf(uint32_t number);  // 1..12

// Ids of the hello answer below which a server is refused.
constexpr uint32_t FC_SRV_MIN_DEP_TABLE_ID = 4097;
constexpr uint32_t FC_SRV_MIN_BASE_FILE_ID = 4102;

// Frame limits.
constexpr uint32_t FC_FRAME_HEAD = 4;
constexpr uint32_t FC_FRAME_IN_PLACE_MAX = 1460;  // longer frames are reassembled
constexpr uint32_t FC_FRAME_MAX = 32772;
constexpr uint32_t FC_FILE_MAX = 0x3F00000;       // largest file size and byte count
constexpr uint32_t FC_BATCH_MAX = 16;             // pairs per request batch
constexpr uint32_t FC_HELLO_BYTES = 21;
constexpr uint8_t FC_SEQ_START = 0xF1;

// Window sizes.
constexpr uint32_t FC_WINDOW_MIN = 512;
constexpr uint32_t FC_WINDOW_MAX = 32768;
constexpr uint32_t FC_WINDOW_START_0 = 16384;
constexpr uint32_t FC_WINDOW_START_1 = 512;

// Server states of FcSrvState.
constexpr uint32_t FC_SRV_LOOKING = 0;
constexpr uint32_t FC_SRV_CONNECTING = 1;
constexpr uint32_t FC_SRV_CURRENT = 2;
constexpr uint32_t FC_SRV_NONE_FOUND = 4;

struct FcSrvStats {
  uint32_t fileReceived;  // bytes of the file in transfer so far (0 without one)
  uint32_t fileCount;     // bytes it announced (0 without one)
  uint64_t totalBytes;    // data bytes received in all
};

// Loads the port setting from archive file 1, looks the host names up and
// starts the timer (run with `block` current). `client` is copied.
void FcSrvStart(const FcSrvClient* client, uint32_t hostFlags, PropSet* block);
// Stops the timer, closes every connection, cancels lookups and frees every
// node, waiting at most the stop limit (10 s) before it gives up with a log line.
void FcSrvStop();
// Sends a request batch (1 to 16 pairs of version id, have id) to the current
// server, behind an acknowledgement when bytes wait for one. Nothing without
// a current server.
void FcSrvSendBatch(const uint32_t (*pairs)[2], uint32_t count);
void FcSrvSendCancel();
// Requests are outstanding (the idle limit is 30 s, not 360 s).
void FcSrvSetBusy(bool busy);
void FcSrvSetSelector(uint32_t selector);
// Closes the current server's connection and chooses another.
void FcSrvDropCurrent();
uint32_t FcSrvState();
void FcSrvGetStats(FcSrvStats* out);
// The port in use; the setting (or 6112) before FcSrvStart.
uint32_t FcGetClientPort();

// ---- Test seams ---------------------------------------------------------------
// The two ports (0: 6112 and 80 again), so no test binds a port below 1024.
void FcSrvTestSetPorts(uint32_t primary, uint32_t alternate);
// FcSrvStop's limit in ms (0: 10,000 again).
void FcSrvTestSetStopLimit(uint32_t ms);
// The current server's address word (network order), 0 without one.
uint32_t FcSrvTestCurrentAddr();
// Nodes known (one per address looked up).
uint32_t FcSrvTestNodeCount();
// The timer's procedure, for a test that drives it without the timer thread.
void FcSrvTestTick();
// Adds a node for `addr` (network order) in `group`, connected through
// `socket` and current with the given hello values, as a hello answer would
// leave it; the start has run without lookups. For the parser's fuzzing.
void FcSrvTestAttachCurrent(uint32_t addr, uint32_t group, void* socket, uint32_t baseFileId,
                            uint32_t depTableId);
// Forgets every node and the transfer at once (nodes attached as above only).
void FcSrvTestReset();
// Delivers received bytes to the node of `socket` as the socket layer would;
// returns the notice's result (0: the connection is dropped) and the bytes consumed.
int FcSrvTestReceive(void* socket, uint8_t* data, uint32_t count, uint32_t* consumed);

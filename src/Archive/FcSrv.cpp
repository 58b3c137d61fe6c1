// The file client's server connections and the file-server protocol.
#include "Archive/FcSrvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/DnsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/RandomApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Exe/ExeTimerApi.h"
#include "Platform/Os/OsApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kDefaultPort = 6112;
constexpr uint32_t kAlternatePort = 80;
constexpr uint32_t kMaxConnects = 5;
// Connects under way and open connections of one group together; kMaxConnects limits just the
// connects under way, over all groups.
constexpr uint32_t kGroupOpenMax = 2;
constexpr int32_t kGroupQuietMs = 5000;
constexpr int32_t kNodeRetryMs = 10000;
constexpr int32_t kSettleMinMs = 3000;
constexpr int32_t kLookupEveryMs = 30000;
constexpr uint32_t kSlowAnswerMs = 200;
constexpr uint32_t kSwitchMarginMs = 50;
constexpr int32_t kTimerMs = 300;
constexpr int32_t kKeepAliveMs = 300000;
constexpr int32_t kIdleBusyMs = 30000;
constexpr int32_t kIdleMs = 360000;
// With a tick every 300 ms, 17 ticks put the save about 5.1 seconds after the change.
constexpr uint32_t kPortSaveTicks = 17;
constexpr uint32_t kStopLimitMs = 10000;
constexpr uint32_t kStopStepMs = 10;
// Indexed by the selector, like FcServerNode::window.
constexpr int32_t kRoundTripMs[2] = {10000, 500};
constexpr uint32_t kTripsToChange = 4;

// Client frame types.
constexpr uint8_t kTypeHello = 0;
constexpr uint8_t kTypeBatch = 3;
constexpr uint8_t kTypeAck = 7;
constexpr uint8_t kTypeKeepAlive = 8;
constexpr uint8_t kTypeCancel = 15;
constexpr uint8_t kTypeWindow = 16;

// Node flags.
constexpr uint32_t kReady = 1;         // answered the hello
constexpr uint32_t kSwitchPort = 4;    // switch the port before the next connect
constexpr uint32_t kAnswered = 0x100;  // answered since its connect started

// Indexed by the lookup number, which starts at 1, so entry 0 is a filler. Number 3, for example,
// belongs to group 2.
const uint8_t kGroupOf[FC_SRV_NUMBERS + 1] = {0, 0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

// One server address and the state of its connection. A node outlives its connections: it is
// reused for later attempts, and ResetConnection brings the per-connection values back to their
// start. It may be freed only while it is neither connecting nor holding a socket, because the
// socket notices carry a plain pointer to it.
struct FcServerNode {
  SockAddr addr{};
  uint32_t group = 0;
  uint32_t flags = 0;
  bool connecting = false;
  HExeSocket socket = nullptr;
  uint32_t latency = 0;
  // Set when a connect starts or fails and when the node is dropped. The retry waits, the settling
  // test in Choose and the latency are all measured from here.
  uint32_t stateTime = 0;
  uint32_t recvTime = 0;
  uint32_t activityTime = 0;  // last receive or keep-alive sent
  uint32_t hello[3] = {};     // the value at 4, the dependency table id, the base file id
  uint8_t clientSeq = FC_SEQ_START;
  uint8_t serverSeq = FC_SEQ_START;
  uint32_t seqTime = 0;
  uint32_t fast = 0, slow = 0;
  // The size the server is taken to know. OnServerSeq sends a window frame just when the wanted
  // size differs from it.
  uint32_t announced = FC_WINDOW_START_0;
  // One size per selector value; each grows and shrinks while its selector is in use.
  uint32_t window[2] = {FC_WINDOW_START_0, FC_WINDOW_START_1};
  // File bytes received since the last acknowledgement.
  uint32_t unacked = 0;
  std::unique_ptr<uint8_t[]> reasm;  // FC_FRAME_MAX bytes while reassembling
  // reasmEnd is the full length of the long frame being collected, header included; 0 means none
  // is being collected.
  uint32_t reasmFill = 0, reasmEnd = 0;
};

struct Transfer {
  bool active = false;
  uint32_t version = 0, size = 0, count = 0, checksum = 0;
  std::vector<uint8_t> data;
};

// Everything here is guarded by `lock`. The nodes are owned through `groups` and `byAddr`, which
// hold the same pointers, so a node has to enter and leave both together.
struct FcSrvState {
  OsCritSec lock = OS_CRITSEC_STATIC_INIT;
  int depth = 0;  // how often the lock is held (calls out need exactly once)
  FcSrvClient client{};
  bool started = false;
  bool stopping = false;
  uint32_t hostFlags = 0;
  // The order matters: ConnectSome takes the first node that may connect and moves it to the end.
  std::vector<FcServerNode*> groups[FC_SRV_GROUPS];  // in list order
  std::unordered_map<uint32_t, FcServerNode*> byAddr;
  FcServerNode* current = nullptr;
  // Raised when a connect starts and lowered when it fails or its connection closes, so
  // established connections count too.
  uint32_t groupOpen[FC_SRV_GROUPS] = {};
  // Connects still under way over all groups; unlike groupOpen it goes down as soon as the
  // connection stands.
  uint32_t connects = 0;
  uint32_t lookups = 0;   // bit n: the lookup of number n is under way
  uint32_t resolved = 0;  // bit n: number n has been resolved
  bool lookedUp = false;
  uint32_t lastLookup = 0;
  uint32_t selector = 0;
  bool busy = false;
  Transfer transfer;
  uint64_t totalBytes = 0;
  uint32_t port = kDefaultPort;
  uint32_t portSave = 0;  // timer ticks until the port is saved; 0: none pending
  ExeTimerRec* timer = nullptr;
  uint32_t primaryPort = kDefaultPort, alternatePort = kAlternatePort;
  uint32_t stopLimit = kStopLimitMs;
};

FcSrvState s_fcSrv;

// The profile of archive file 1; used by one thread at a time.
std::mutex s_profileLock;
// Open from FcSrvStart to FcSrvStop, and null outside that span.
HProfile s_profile = nullptr;

// Holds the server lock for a scope and counts the holds. The count changes with the lock held, so
// CallOut can trust what it reads.
class Locked {
 public:
  Locked() {
    OsLock(&s_fcSrv.lock);
    ++s_fcSrv.depth;
  }
  ~Locked() {
    --s_fcSrv.depth;
    OsUnlock(&s_fcSrv.lock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Runs `call` with the server lock released (the file client takes its own).
template <class F>
auto CallOut(F&& call) {
  // CallOut gives up one hold. If there were a second, the lock would stay taken during the call,
  // and a thread that holds the file client's lock and waits for this one could deadlock with it.
  EDASSERTMSG(s_fcSrv.depth == 1, "FcSrv: a call into the file client with the server lock held twice");
  struct Relock {
    Relock() {
      --s_fcSrv.depth;
      OsUnlock(&s_fcSrv.lock);
    }
    ~Relock() {
      OsLock(&s_fcSrv.lock);
      ++s_fcSrv.depth;
    }
  } released;
  // The lock is taken again when `released` goes out of scope, after the result has been made.
  // Other threads may have run in between, so callers must look again at nodes and at `current`
  // afterwards.
  return call();
}

uint32_t Now() { return ExeTimeGetMs(); }
int32_t Age(uint32_t t) { return ExeTimeDiff(Now(), t); }

// Writes the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// `length` counts the header as well as the body, so a frame without a body has the length
// FC_FRAME_HEAD.
void PutHead(uint8_t* p, uint8_t seq, uint8_t type, uint32_t length) {
  p[0] = seq;
  p[1] = type;
  p[2] = uint8_t(length);
  p[3] = uint8_t(length >> 8);
}

// The 21 bytes every connection starts with.
struct Hello {
  uint8_t bytes[FC_HELLO_BYTES];
  Hello() {
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = 1;
    // The frame starts after five lead bytes, and its length of 16 fills the block exactly: 5 + 16
    // = 21. The body words not set here stay 0.
    PutHead(bytes + 5, FC_SEQ_START, kTypeHello, 16);
    Put32(bytes + 9, 1);
  }
};
const Hello kHello;

// Without a socket the data is dropped silently, so callers need not test for one.
void Send(FcServerNode* node, const uint8_t* data, uint32_t length) {
  if (node->socket) ExeSocketSend(node->socket, data, length);
}

// A body-less frame, or one with u32 words.
void SendWords(FcServerNode* node, uint8_t type, const uint32_t* words, uint32_t count) {
  uint8_t frame[FC_FRAME_HEAD + 8];
  // The buffer has room for the header and two words.
  EDASSERT(count <= 2);
  PutHead(frame, node->clientSeq, type, FC_FRAME_HEAD + 4 * count);
  for (uint32_t i = 0; i < count; ++i) Put32(frame + FC_FRAME_HEAD + 4 * i, words[i]);
  Send(node, frame, FC_FRAME_HEAD + 4 * count);
}

// Sends the window of the selector in use and notes it as announced, so the same size is not sent
// again after the next round trip.
void AnnounceWindow(FcServerNode* node) {
  uint32_t words[2] = {4, node->window[s_fcSrv.selector]};
  node->announced = words[1];
  SendWords(node, kTypeWindow, words, 2);
}

// The acknowledgement frame (the bytes since the last one, which become 0).
uint32_t PutAck(FcServerNode* node, uint8_t* frame) {
  // The frame carries the current client sequence, so a caller that wants to move the sequence on
  // must call AdvanceSeq first.
  PutHead(frame, node->clientSeq, kTypeAck, 8);
  Put32(frame + FC_FRAME_HEAD, node->unacked);
  node->unacked = 0;
  return 8;
}
void SendAck(FcServerNode* node) {
  uint8_t frame[8];
  Send(node, frame, PutAck(node, frame));
}

// The client sequence moves on only once the server has echoed it.
void AdvanceSeq(FcServerNode* node) {
  // Until the echo comes, further frames go out under the same number, so seqTime times one round
  // trip at a time. With both at 5 the client moves to 6 and then stays there until the server has
  // sent a 6.
  if (node->serverSeq != node->clientSeq) return;
  ++node->clientSeq;
  node->seqTime = Now();
}

// The server echoed the next sequence: a round trip completed.
void OnServerSeq(FcServerNode* node) {
  ++node->serverSeq;
  // Adapts the window to the round-trip time. With selector 1 (500 ms), up to 500 ms is fast, 1000
  // ms or more is slow, and anything between clears both counts. Four fast trips in a row double
  // the window, four slow ones halve it, within FC_WINDOW_MIN and FC_WINDOW_MAX.
  const uint32_t sel = s_fcSrv.selector;
  const int32_t t = kRoundTripMs[sel];
  const int32_t elapsed = Age(node->seqTime);
  uint32_t& window = node->window[sel];
  if (elapsed > t && elapsed < 2 * t) {
    node->fast = node->slow = 0;
  } else if (elapsed <= t) {
    if (node->slow) {
      // A trip of the other kind just breaks the run; it is not counted as the first of a new one.
      node->fast = node->slow = 0;
    } else if (++node->fast >= kTripsToChange) {
      window = std::min(window * 2, FC_WINDOW_MAX);
      node->fast = node->slow = 0;
    }
  } else if (node->fast) {
    node->fast = node->slow = 0;
  } else if (++node->slow >= kTripsToChange) {
    // Below twice the minimum, halving would go under the limit, so the minimum itself is taken.
    window = window >= 2 * FC_WINDOW_MIN ? window / 2 : FC_WINDOW_MIN;
    node->fast = node->slow = 0;
  }
  if (window != node->announced) AnnounceWindow(node);
}

// recvTime decides when a silent server is dropped, activityTime when the next keep-alive is due.
void StampReceive(FcServerNode* node) { node->recvTime = node->activityTime = Now(); }

void ForgetTransfer() {
  s_fcSrv.transfer.active = false;
  // Assigning an empty vector gives the memory back, which clear() would not. The other fields
  // keep their values; OnFileStart still logs the version after this call.
  s_fcSrv.transfer.data = std::vector<uint8_t>();
}

// Drops a node's standing; the current server's loss is told to the file client.
void DropNode(FcServerNode* node) {
  // A fresh stateTime also holds the node back from a new connect for kNodeRetryMs and its group
  // for kGroupQuietMs. The socket is left alone: callers shut it down or close it themselves.
  node->stateTime = Now();
  node->flags &= ~kReady;
  if (node != s_fcSrv.current) return;
  // Cleared before the call out, so that other threads already see no current server while the
  // lock is released.
  s_fcSrv.current = nullptr;
  ForgetTransfer();
  if (s_fcSrv.client.setServer) {
    // A copy, because FcSrvStop may clear the shared one while the lock is released.
    const FcSrvClient client = s_fcSrv.client;
    CallOut([&] { client.setServer(client.user, 0, 0, 0); });
  }
}

void Shutdown(FcServerNode* node) {
  // The socket pointer stays set; the closed notice clears it.
  if (node->socket) ExeSocketShutdown(node->socket, 1);
}

int SocketEvent(HExeSocket socket, uint32_t event, void* record, uintptr_t* userSlot);

uint32_t NodePort(const FcServerNode* node) { return SockAddrGetPort(&node->addr); }

// Starts at most one connect per group and call. `which` names a group, and any value from
// FC_SRV_GROUPS up means all of them. Does nothing while a server is current or a stop is under
// way.
void ConnectSome(uint32_t which) {
  if (s_fcSrv.current || s_fcSrv.stopping) return;
  const uint32_t first = which < FC_SRV_GROUPS ? which : 0;
  const uint32_t last = which < FC_SRV_GROUPS ? which : FC_SRV_GROUPS - 1;
  for (uint32_t grp = first; grp <= last && s_fcSrv.connects < kMaxConnects; ++grp) {
    std::vector<FcServerNode*>& list = s_fcSrv.groups[grp];
    if (s_fcSrv.groupOpen[grp] >= kGroupOpenMax) continue;
    bool quiet = true;
    // One recent change holds up the whole group, so its attempts start at least 5 seconds apart.
    // New nodes are dated 10 seconds back and do not hold it up.
    for (FcServerNode* n : list) quiet = quiet && Age(n->stateTime) >= kGroupQuietMs;
    if (!quiet) continue;
    auto it = std::find_if(list.begin(), list.end(), [](FcServerNode* n) {
      return !n->connecting && !n->socket && Age(n->stateTime) >= kNodeRetryMs;
    });
    if (it == list.end()) continue;
    FcServerNode* node = *it;
    list.erase(it);
    list.push_back(node);  // the group's next attempt takes another node
    node->stateTime = Now();
    if (node->flags & kSwitchPort) {
      // Any port but the alternate one changes to the alternate, and the alternate changes to the
      // primary. With the defaults, a saved port of 5000 is followed by 80, then 6112, then 80
      // again.
      SockAddrSetPort(NodePort(node) == s_fcSrv.alternatePort ? s_fcSrv.primaryPort : s_fcSrv.alternatePort, &node->addr);
    }
    // The flags describe one attempt, so the marks of the last one must go before the next starts.
    node->flags &= ~(kSwitchPort | kAnswered | kReady);
    // Raised before the connect starts, because its notices lower them again.
    ++s_fcSrv.groupOpen[grp];
    ++s_fcSrv.connects;
    node->connecting = true;
    uint32_t error = ExeSocketConnect(&node->socket, &node->addr, SocketEvent,
                                      reinterpret_cast<uintptr_t>(node), kHello.bytes,
                                      FC_HELLO_BYTES, 0, 0);
    if (!node->socket) {  // no socket could be made: no notice follows
      LOG_AT(2, "FcSrv: connect failed at once (%u)", error);
      node->connecting = false;
      node->flags |= kSwitchPort;
      --s_fcSrv.groupOpen[grp];
      --s_fcSrv.connects;
    }
  }
}

void Choose();

// Makes `best` the current server and shuts down the connections of all other nodes. The nodes
// themselves stay, to be tried again if this server is lost. The call out comes last because the
// lock is released during it and `best` may be gone afterwards.
void TakeServer(FcServerNode* best) {
  for (auto& [addr, node] : s_fcSrv.byAddr) {
    if (node != best) Shutdown(node);
  }
  s_fcSrv.current = best;
  StampReceive(best);
  AnnounceWindow(best);
  const uint32_t port = NodePort(best);
  if (port != s_fcSrv.port) {
    s_fcSrv.port = port;
    // The save waits for the countdown in Tick; another change before it ends starts it again.
    s_fcSrv.portSave = kPortSaveTicks;
  }
  if (s_fcSrv.client.setServer) {
    const FcSrvClient client = s_fcSrv.client;
    // Copied while the lock is still held; the node must not be read during the call.
    const uint32_t base = best->hello[2], dep = best->hello[1], third = best->hello[0];
    CallOut([&] { client.setServer(client.user, base, dep, third); });
  }
}

// Takes the ready node with the lowest latency as the current server, if it answered fast enough
// or there is nothing left worth waiting for. It runs after every event that can change the answer
// and returns without effect when there is nothing to do.
void Choose() {
  for (;;) {
    if (s_fcSrv.stopping) return;
    FcServerNode* best = nullptr;
    bool allSettled = true;
    for (uint32_t grp = 0; grp < FC_SRV_GROUPS; ++grp) {
      FcServerNode* groupBest = nullptr;
      uint32_t nodes = 0, ready = 0, answeredOrWaiting = 0;
      for (FcServerNode* n : s_fcSrv.groups[grp]) {
        ++nodes;
        const int32_t age = Age(n->stateTime);
        if (n->flags & kReady) {
          ++ready;
          if (!groupBest || n->latency < groupBest->latency) groupBest = n;
        }
        // A node without an answer counts once its last change is over 3 but under 10 seconds old:
        // it has had a fair chance.
        if ((n->flags & kReady) || (age > kSettleMinMs && age < kNodeRetryMs)) ++answeredOrWaiting;
      }
      // A group is settled if it is empty, has a ready node, or has enough nodes that had their
      // chance. With three nodes and none ready, min(3, 2) = 2 of them are enough.
      const bool settled = nodes == 0 || ready > 0 || answeredOrWaiting >= std::min(nodes, kGroupOpenMax);
      allSettled = allSettled && settled;
      if (groupBest && (!best || groupBest->latency < best->latency)) best = groupBest;
    }
    if (!best || best == s_fcSrv.current) return;
    // An answer under 200 ms is taken at once; a slower one waits until every group is settled, as
    // a better one may still come.
    if (best->latency >= kSlowAnswerMs && !allSettled) return;
    if (s_fcSrv.current) {
      // A switch must gain at least 50 ms. Against a best of 200 ms, a current server at 240 ms
      // stays and one at 250 ms is replaced.
      if (s_fcSrv.current->latency < best->latency + kSwitchMarginMs) return;
      const SockAddr addr = best->addr;
      DropNode(s_fcSrv.current);  // the lock is released meanwhile
      // `best` may have been freed or dropped, or another thread may have chosen a server, while
      // the lock was out. The node is therefore looked up again by its address, and the choice
      // starts over if it no longer holds.
      auto found = s_fcSrv.byAddr.find(addr.addr);
      if (found == s_fcSrv.byAddr.end() || !(found->second->flags & kReady) || s_fcSrv.current) continue;
      best = found->second;
    }
    TakeServer(best);
    return;
  }
}

// ---- Frames from the server ------------------------------------------------------

// A protocol error: logged; the caller drops the server.
bool FcSrvFail(const char* what, uint32_t value) {
  LOG_AT(2, "FcSrv: %s (%u); the server is dropped", what, value);
  return false;
}

bool OnHelloAnswer(FcServerNode* node, ByteReader body) {
  uint32_t skip, stored, dep, base, override;
  // The reader starts at the frame header, so the first word skips it. With the 12 bytes passed
  // over, the fields fill the 32 bytes that kMin asks for.
  if (!body.U32(&skip) || !body.U32(&stored) || !body.U32(&dep) || !body.U32(&base) || !body.Take(12) ||
      !body.U32(&override))
    return FcSrvFail("a short hello answer", uint32_t(body.Left()));
  // A nonzero last word replaces the base file id, and the checks below then apply to the
  // replacement.
  if (override) base = override;
  // Ids the file client could never complete a file with.
  for (uint32_t id : {dep, base}) {
    const uint32_t floor = id == dep ? FC_SRV_MIN_DEP_TABLE_ID : FC_SRV_MIN_BASE_FILE_ID;
    if (id < floor || (id & 0x80000000u)) return FcSrvFail("hello answer with a bad id", id);
  }
  node->hello[0] = stored;
  node->hello[1] = dep;
  node->hello[2] = base;
  node->flags |= kReady | kAnswered;
  // Measured from the start of the connect, so it includes setting up the connection as well as
  // the hello exchange. A negative age counts as 0.
  node->latency = uint32_t(std::max(0, Age(node->stateTime)));
  Choose();
  return true;
}

bool OnFileStart(ByteReader body) {
  // One file at a time: a second start before the first is complete is a protocol error.
  if (s_fcSrv.transfer.active) {
    ForgetTransfer();
    return FcSrvFail("a file start during a transfer", s_fcSrv.transfer.version);
  }
  uint32_t skip, version, size, count, checksum;
  if (!body.U32(&skip) || !body.U32(&version) || !body.U32(&size) || !body.U32(&count) || !body.U32(&checksum))
    return FcSrvFail("a short file start", uint32_t(body.Left()));
  if (size < 1 || size > FC_FILE_MAX) return FcSrvFail("a file size out of range", size);
  // `count` is the number of bytes that will arrive and is what the data is measured against;
  // `size` is just handed on to the file client. Checking the count here also bounds the reserve
  // below.
  if (count < 1 || count > FC_FILE_MAX) return FcSrvFail("a byte count out of range", count);
  Transfer& t = s_fcSrv.transfer;
  t.active = true;
  t.version = version;
  t.size = size;
  t.count = count;
  t.checksum = checksum;
  t.data.clear();
  t.data.reserve(count);
  return true;
}

bool FcSrvOnFileData(FcServerNode* node, ByteReader body) {
  body.Take(FC_FRAME_HEAD);
  Transfer& t = s_fcSrv.transfer;
  if (!t.active) return FcSrvFail("file data without a file", uint32_t(body.Left()));
  const uint32_t n = uint32_t(body.Left());
  // The stored bytes never exceed the count, so the subtraction cannot wrap.
  if (n > t.count - t.data.size()) {
    ForgetTransfer();
    return FcSrvFail("file data past the byte count", n);
  }
  const uint8_t* bytes = body.Take(n);
  t.data.insert(t.data.end(), bytes, bytes + n);
  node->unacked += n;
  s_fcSrv.totalBytes += n;
  const bool complete = t.data.size() == t.count;
  if (complete) {
    // The bytes are moved out and the transfer is ended before the lock is released, so nothing
    // that runs meanwhile can touch them. They live until this block ends; the file client's
    // pointer is not valid after its call.
    std::vector<uint8_t> data = std::move(t.data);
    const uint32_t version = t.version, checksum = t.checksum, size = t.size, count = t.count;
    ForgetTransfer();
    const FcSrvClient client = s_fcSrv.client;
    // Without a callback the file counts as taken.
    int taken = 1;
    if (client.onFileData) {
      taken = CallOut([&] { return client.onFileData(client.user, version, checksum, size, count, data.data()); });
    }
    if (!taken) return FcSrvFail("a file the client did not ask for", version);
    if (node != s_fcSrv.current) return true;  // dropped meanwhile; no one to acknowledge
  }
  // A full window's worth is acknowledged under a new sequence number, which starts the timing of
  // a round trip. The rest of a finished file is acknowledged at once if the client is not busy;
  // otherwise it waits for the next batch or a full window.
  if (node->unacked >= node->window[s_fcSrv.selector]) {
    AdvanceSeq(node);
    SendAck(node);
  } else if (complete && !s_fcSrv.busy) {
    SendAck(node);
  }
  return true;
}

bool HandleFrame(FcServerNode* node, const uint8_t* frame, uint32_t length) {
  const uint8_t type = frame[1];
  // Types 1 and 2 are let through because a server answers the hello before it can be chosen.
  if (node != s_fcSrv.current && type != 1 && type != 2) return FcSrvFail("a frame from a server not current", type);
  // The least length per type, header included; 0 marks a type that is not accepted. Type 6 needs
  // 5 bytes, the header and at least one byte of data.
  static constexpr uint32_t kMin[17] = {0, 8, 32, 0, 0, 20, 5, 0, 0, 4, 0, 0, 0, 0, 0, 8, 0};
  // The range test must come first, as it guards the table index.
  if (type >= 17 || !kMin[type]) return FcSrvFail("a frame of an unknown type", type);
  if (length < kMin[type]) return FcSrvFail("a short frame", length);
  ByteReader body(frame, length);
  switch (type) {
    case 2:
      return OnHelloAnswer(node, body);
    case 5:
      return OnFileStart(body);
    case 6:
      return FcSrvOnFileData(node, body);
    case 15: {
      uint32_t skip, version;
      if (!body.U32(&skip) || !body.U32(&version)) return FcSrvFail("a short cancel answer", uint32_t(body.Left()));
      const FcSrvClient client = s_fcSrv.client;
      if (client.onCancelAnswer) CallOut([&] { client.onCancelAnswer(client.user, version); });
      return true;
    }
    default:
      return true;  // 1 and 9: nothing to do
  }
}

// Takes what it can of the received bytes; false on a protocol error.
bool OnReceive(FcServerNode* node, const uint8_t* data, uint32_t count, uint32_t* consumed) {
  // Any received bytes count as a sign of life, even if they do not complete a frame.
  StampReceive(node);
  ByteReader in(data, count);
  for (;;) {
    *consumed = uint32_t(count - in.Left());
    if (!node->socket) return true;  // closed while the lock was released
    // Collects a long frame over several receives. If it has 3000 bytes and 1200 come first,
    // reasmFill stands at 1200 and the next 1800 complete it. The header was just peeked at, so it
    // is copied along with the body.
    if (node->reasmEnd) {
      const uint32_t want = node->reasmEnd - node->reasmFill;
      const uint32_t n = uint32_t(std::min<size_t>(want, in.Left()));
      std::memcpy(node->reasm.get() + node->reasmFill, in.Take(n), n);
      node->reasmFill += n;
      if (node->reasmFill < node->reasmEnd) {
        *consumed = count;
        return true;
      }
      const uint32_t length = node->reasmEnd;
      // Cleared before the frame is handled, so the next pass reads a new header.
      node->reasmEnd = node->reasmFill = 0;
      if (!HandleFrame(node, node->reasm.get(), length)) return false;
      continue;
    }
    const uint8_t* head = in.Peek(FC_FRAME_HEAD);
    // Less than a header is left unconsumed, to be seen again with more behind it.
    if (!head) return true;
    const uint8_t seq = head[0];
    const uint32_t length = ByteGetU16(head + 2);
    // The cast makes the number wrap, so 0 is accepted after 255.
    if (seq != node->serverSeq && seq != uint8_t(node->serverSeq + 1)) return FcSrvFail("a bad sequence", seq);
    if (length < FC_FRAME_HEAD || length > FC_FRAME_MAX) return FcSrvFail("a bad frame length", length);
    // Done as soon as the header is seen. If the frame is still incomplete, the next receive finds
    // the sequence equal, and the round trip is not counted twice.
    if (seq != node->serverSeq) OnServerSeq(node);
    if (length > FC_FRAME_IN_PLACE_MAX) {
      // Allocated with the first long frame and kept for later ones until the connection closes.
      if (!node->reasm) node->reasm.reset(new uint8_t[FC_FRAME_MAX]);
      node->reasmEnd = length;
      node->reasmFill = 0;
      continue;
    }
    const uint8_t* frame = in.Take(length);
    if (!frame) return true;  // the rest comes with the next receive
    if (!HandleFrame(node, frame, length)) return false;
  }
}

// ---- Socket notices ------------------------------------------------------------

void ResetConnection(FcServerNode* node) {
  StampReceive(node);
  // Matches the hello, which went out with FC_SEQ_START.
  node->clientSeq = node->serverSeq = FC_SEQ_START;
  node->seqTime = Now();
  node->window[0] = FC_WINDOW_START_0;
  node->window[1] = FC_WINDOW_START_1;
  node->announced = FC_WINDOW_START_0;
  node->fast = node->slow = node->unacked = 0;
  node->reasmEnd = node->reasmFill = 0;
}

// The one handler for all socket notices. It returns 1 to keep the connection and 0 to let it go.
// The lock is held throughout, except during calls to the file client.
int SocketEvent(HExeSocket socket, uint32_t event, void* record, uintptr_t* userSlot) {
  Locked hold;
  switch (event) {
    case SOCK_EVENT_CONNECT_FAILED: {
      auto* node = reinterpret_cast<FcServerNode*>(static_cast<SockConnectRecord*>(record)->user);
      node->connecting = false;
      node->socket = nullptr;  // the socket layer frees it
      node->flags |= kSwitchPort;
      node->stateTime = Now();
      // A failed connect gives back both counts. An established one gives back `connects` here at
      // the connected notice and groupOpen when it closes.
      --s_fcSrv.groupOpen[node->group];
      --s_fcSrv.connects;
      ConnectSome(node->group);
      Choose();
      return 0;
    }
    case SOCK_EVENT_CONNECTED: {
      auto* node = reinterpret_cast<FcServerNode*>(static_cast<SockConnectRecord*>(record)->user);
      *userSlot = reinterpret_cast<uintptr_t>(node);
      node->connecting = false;
      --s_fcSrv.connects;
      ResetConnection(node);
      // Once a server is current every other connection goes; the port
      // worked, so it is kept for the next attempt.
      if (!s_fcSrv.stopping && !s_fcSrv.current) return 1;
      // With this mark the closed notice does not ask for a port switch.
      node->flags |= kAnswered;
      return 0;
    }
    case SOCK_EVENT_CLOSED: {
      auto* node = reinterpret_cast<FcServerNode*>(*userSlot);
      if (!node) return 0;
      // The connection closed without a valid hello answer, so the next attempt tries the other
      // port.
      if (!(node->flags & kAnswered)) node->flags |= kSwitchPort;
      const uint32_t group = node->group;
      --s_fcSrv.groupOpen[group];
      node->reasm.reset();
      node->reasmEnd = node->reasmFill = 0;
      // While the lock is out for the file client the node keeps its socket,
      // so a stop cannot free it under us.
      DropNode(node);
      ExeSocketClose(socket);
      node->socket = nullptr;  // from here on a stop may free the node
      ConnectSome(group);
      Choose();
      return 0;
    }
    case SOCK_EVENT_RECEIVED: {
      auto* node = reinterpret_cast<FcServerNode*>(*userSlot);
      auto* rec = static_cast<SockReceiveRecord*>(record);
      // Data from a socket the node no longer uses is ignored.
      if (!node || node->socket != socket) return 0;
      if (OnReceive(node, rec->data, rec->count, &rec->consumed)) return 1;
      // The node keeps its socket pointer until the closed notice, which does the rest of the
      // bookkeeping.
      DropNode(node);
      Choose();
      return 0;
    }
    default:
      return 1;
  }
}

// ---- Lookups --------------------------------------------------------------------

void OnResolved(uintptr_t user, const wchar*, uint32_t count, const SockAddr* addrs) {
  const uint32_t number = uint32_t(user);
  Locked hold;
  // Cleared even during a stop, because FcSrvStop waits for this mask to become 0.
  s_fcSrv.lookups &= ~(1u << number);
  if (s_fcSrv.stopping) return;
  const uint32_t grp = kGroupOf[number];
  for (uint32_t i = 0; i < count; ++i) {
    // An address that several numbers lead to keeps its first node and group.
    if (s_fcSrv.byAddr.count(addrs[i].addr)) continue;
    auto* node = new FcServerNode;
    node->addr = addrs[i];
    node->group = grp;
    node->stateTime = Now() - kNodeRetryMs;  // may connect at once
    s_fcSrv.byAddr[addrs[i].addr] = node;
    s_fcSrv.groups[grp].push_back(node);
  }
  if (!count) return;
  s_fcSrv.resolved |= 1u << number;
  ConnectSome(grp);
  Choose();
}

struct LookupName {
  uint32_t number;
  wchar name[160];
};

// Names to look up, chosen under the lock; the lookups start outside it.
std::vector<LookupName> PickLookups(bool force) {
  std::vector<LookupName> out;
  // Yields nothing during a stop or, unless forced, within 30 seconds of the last pick. Otherwise
  // it yields the numbers that are neither resolved nor being looked up.
  if (s_fcSrv.stopping) return out;
  if (!force && s_fcSrv.lookedUp && Age(s_fcSrv.lastLookup) < kLookupEveryMs) return out;
  s_fcSrv.lookedUp = true;
  s_fcSrv.lastLookup = Now();
  uint32_t numbers[FC_SRV_NUMBERS];
  uint32_t n = 0;
  for (uint32_t i = 1; i <= FC_SRV_NUMBERS; ++i) {
    if (!(s_fcSrv.resolved & (1u << i))) numbers[n++] = i;
  }
  // Guards the remainder below against a division by zero.
  if (n) {
    RandomObj rng;
    RandomInit(&rng, Now(), 0);
    // Random swaps vary the order in which the names are asked for; 12 open numbers get 24 swaps.
    for (uint32_t k = 0; k < 2 * n; ++k) std::swap(numbers[RandomUint(&rng) % n], numbers[RandomUint(&rng) % n]);
  }
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t bit = 1u << numbers[k];
    if (s_fcSrv.lookups & bit) continue;
    // Marked before the lookup starts, so a second pick meanwhile cannot start it again.
    s_fcSrv.lookups |= bit;
    LookupName& row = out.emplace_back();
    row.number = numbers[k];
    DnsNameFormat(0, u"File", numbers[k], 1, CountOf(row.name), row.name,
                  (s_fcSrv.hostFlags & FC_HOST_QUALIFIED) ? DNS_NAME_QUALIFIED : 0);
  }
  return out;
}

void StartLookups(const std::vector<LookupName>& names, uint32_t port) {
  // OnResolved takes the lock itself and may call the file client, which needs the lock held just
  // once, so this must run without it.
  for (const LookupName& row : names) ExeAddrLookup(nullptr, OnResolved, row.name, port, row.number);
}

// ---- Port setting ---------------------------------------------------------------

const wchar* PortFileName(wchar name[FILE_NAME_CHARS]) {
  FileIdToName(1, name);
  return name;
}

// The port setting of archive file 1. With `keep`, the profile stays open
// for the saves that follow a change.
uint32_t LoadPort(bool keep) {
  uint32_t def;
  {
    // Read before the profile lock is taken. FcSrvStop takes the profile lock while holding the
    // server lock, so nesting them the other way round here could deadlock.
    Locked hold;
    def = s_fcSrv.primaryPort;
  }
  std::lock_guard<std::mutex> hold(s_profileLock);
  HProfile profile = s_profile;
  if (!profile) {
    profile = ProfileCreate();
    wchar name[FILE_NAME_CHARS];
    ProfileLoad(profile, PortFileName(name));
  }
  uint32_t port = ProfileGetInt(profile, u"File", u"ClientPort", def, 0);
  // 0 and anything above 65535 fall back to the primary port.
  if (port == 0 || port > 0xFFFF) {
    LOG_AT(1, "FcSrv: ClientPort %u is not a port; %u is used", port, def);
    port = def;
  }
  if (keep) {
    s_profile = profile;
  } else if (profile != s_profile) {
    HandleClose(profile);
  }
  return port;
}

void SavePort(uint32_t port) {
  std::lock_guard<std::mutex> hold(s_profileLock);
  // Nothing is saved once FcSrvStop has closed the profile.
  if (!s_profile) return;
  ProfileSetInt(s_profile, u"File", u"ClientPort", port, 0);
  wchar name[FILE_NAME_CHARS];
  if (!ProfileSave(s_profile, PortFileName(name))) LOG_AT(1, "FcSrv: ClientPort %u could not be saved", port);
}

void CloseProfile() {
  std::lock_guard<std::mutex> hold(s_profileLock);
  if (s_profile) HandleClose(s_profile);
  s_profile = nullptr;
}

// ---- Timer ---------------------------------------------------------------------

void Tick() {
  std::vector<LookupName> names;
  uint32_t port = 0, save = 0;
  {
    Locked hold;
    if (s_fcSrv.portSave && --s_fcSrv.portSave == 0) save = s_fcSrv.port;
    if (FcServerNode* node = s_fcSrv.current) {
      // When idle, the keep-alive goes out after 300 seconds and the drop comes at 360, which
      // leaves the server a minute to send something. While busy, the limit is 30 seconds.
      if (Age(node->activityTime) >= kKeepAliveMs) {
        SendWords(node, kTypeKeepAlive, nullptr, 0);
        node->activityTime = Now();
      }
      if (Age(node->recvTime) >= (s_fcSrv.busy ? kIdleBusyMs : kIdleMs)) {
        LOG_AT(2, "FcSrv: the server has been silent too long; it is dropped");
        // Must come before DropNode, which releases the lock; the node may be gone after that.
        Shutdown(node);
        DropNode(node);
        Choose();
      }
    } else {
      names = PickLookups(false);
      port = s_fcSrv.port;
      ConnectSome(FC_SRV_GROUPS);
      Choose();
    }
  }
  StartLookups(names, port);
  if (save) SavePort(save);
}

int32_t FcSrvTimerProc(uintptr_t) {
  Tick();
  return kTimerMs;
}

// The node must have no socket and no connect under way, and it must be in its group's list. The
// lock must be held.
void FreeNode(FcServerNode* node) {
  s_fcSrv.byAddr.erase(node->addr.addr);
  auto& list = s_fcSrv.groups[node->group];
  list.erase(std::find(list.begin(), list.end(), node));
  delete node;
}

// The initialiser registers the port query, so it works without FcSrvStart; FcGetClientPort then
// reads the saved setting.
const bool s_fcSrvDriverFilled = [] {
  ExeDriverGetServices()->fcGetClientPort = [] { return FcGetClientPort(); };
  return true;
}();

}  // namespace

uint32_t FcSrvGroupOf(uint32_t number) {
  EDASSERT(number >= 1 && number <= FC_SRV_NUMBERS);
  return kGroupOf[number];
}

void FcSrvStart(const FcSrvClient* client, uint32_t hostFlags, PropSet* block) {
  const uint32_t port = LoadPort(true);
  std::vector<LookupName> names;
  {
    Locked hold;
    EDASSERTMSG(!s_fcSrv.started, "FcSrvStart: already started");
    s_fcSrv.started = true;
    s_fcSrv.stopping = false;
    // Without a client all callbacks are null, and each call out tests for that.
    s_fcSrv.client = client ? *client : FcSrvClient{};
    s_fcSrv.hostFlags = hostFlags;
    s_fcSrv.port = port;
    names = PickLookups(true);
  }
  StartLookups(names, port);
  ExeTimerCreate(&s_fcSrv.timer, FcSrvTimerProc, kTimerMs, 0, block);
}

// Stops in order: the timer, the sockets, the lookups, then a wait for the notices that release
// the nodes. It must be called without the server lock, which those notices need.
void FcSrvStop() {
  if (s_fcSrv.timer) ExeTimerKill(s_fcSrv.timer, true);
  s_fcSrv.timer = nullptr;
  {
    Locked hold;
    if (!s_fcSrv.started) return;
    // From here on ConnectSome, Choose and PickLookups return at once. The flag stays set until
    // the next FcSrvStart, so late notices start nothing new.
    s_fcSrv.stopping = true;
    for (auto& [addr, node] : s_fcSrv.byAddr) Shutdown(node);
  }
  ExeAddrCancel(OnResolved, 0);
  ExeSocketRecheck(SocketEvent, 0);  // settles connects still under way
  bool done = false;
  // Each pass frees the nodes whose connections have ended; the lock is released between passes to
  // let the notices in. With the default limit it sleeps at most 1000 times 10 ms.
  for (uint32_t waited = 0;; waited += kStopStepMs) {
    {
      Locked hold;
      // Collected first, because FreeNode erases from byAddr and would invalidate the running
      // iterator.
      std::vector<FcServerNode*> idle;
      for (auto& [addr, node] : s_fcSrv.byAddr) {
        if (!node->connecting && !node->socket) idle.push_back(node);
      }
      for (FcServerNode* node : idle) FreeNode(node);
      done = !s_fcSrv.lookups && s_fcSrv.byAddr.empty();
    }
    if (done || waited >= s_fcSrv.stopLimit) break;
    OsSleepMs(kStopStepMs);
  }
  Locked hold;
  if (!done) {
    // Nodes still holding sockets stay allocated: their notices may yet come.
    LOG_AT(1, "FcSrvStop: gave up waiting for %u nodes and lookups %#x", uint32_t(s_fcSrv.byAddr.size()), s_fcSrv.lookups);
  }
  ForgetTransfer();
  s_fcSrv.current = nullptr;
  s_fcSrv.client = FcSrvClient{};
  s_fcSrv.started = false;
  s_fcSrv.resolved = 0;
  s_fcSrv.lookedUp = false;
  s_fcSrv.busy = false;
  s_fcSrv.selector = 0;
  s_fcSrv.portSave = 0;
  s_fcSrv.totalBytes = 0;
  // After giving up, late notices still lower these counts; from 0 the unsigned values would wrap.
  if (done) {
    std::fill(std::begin(s_fcSrv.groupOpen), std::end(s_fcSrv.groupOpen), 0u);
    s_fcSrv.connects = 0;
  }
  CloseProfile();
}

void FcSrvSendBatch(const uint32_t (*pairs)[2], uint32_t count) {
  EDASSERT(count >= 1 && count <= FC_BATCH_MAX);
  Locked hold;
  FcServerNode* node = s_fcSrv.current;
  // Without a current server the batch is dropped and the caller is not told.
  if (!node) return;
  // Comes first, so that the acknowledgement and the batch carry the same sequence number.
  AdvanceSeq(node);
  uint8_t frame[8 + FC_FRAME_HEAD + 8 * FC_BATCH_MAX];
  // A pending acknowledgement travels in front of the batch in the same send. Three pairs make a
  // frame of 4 + 24 = 28 bytes, or 36 with the acknowledgement.
  uint32_t at = node->unacked ? PutAck(node, frame) : 0;
  PutHead(frame + at, node->clientSeq, kTypeBatch, FC_FRAME_HEAD + 8 * count);
  at += FC_FRAME_HEAD;
  for (uint32_t i = 0; i < count; ++i, at += 8) {
    Put32(frame + at, pairs[i][0]);
    Put32(frame + at + 4, pairs[i][1]);
  }
  Send(node, frame, at);
}

void FcSrvSendCancel() {
  Locked hold;
  if (s_fcSrv.current) SendWords(s_fcSrv.current, kTypeCancel, nullptr, 0);
}

void FcSrvSetBusy(bool busy) {
  Locked hold;
  s_fcSrv.busy = busy;
  // Going busy cuts the silence limit from 360 to 30 seconds. Without the fresh stamp, a server
  // that had been quiet for 40 seconds would be dropped at the next tick.
  if (busy && s_fcSrv.current) StampReceive(s_fcSrv.current);
}

void FcSrvSetSelector(uint32_t selector) {
  EDASSERT(selector <= 1);
  Locked hold;
  s_fcSrv.selector = selector;
  // The other window takes effect at once, so the server must be told now and not after the next
  // round trip.
  if (s_fcSrv.current) AnnounceWindow(s_fcSrv.current);
}

void FcSrvDropCurrent() {
  Locked hold;
  if (!s_fcSrv.current) return;
  Shutdown(s_fcSrv.current);
  DropNode(s_fcSrv.current);
  Choose();
}

uint32_t FcSrvState() {
  Locked hold;
  if (s_fcSrv.current) return FC_SRV_CURRENT;
  // Known addresses count as connecting even while they all wait for their next retry.
  if (!s_fcSrv.byAddr.empty()) return FC_SRV_CONNECTING;
  return s_fcSrv.lookups ? FC_SRV_LOOKING : FC_SRV_NONE_FOUND;
}

void FcSrvGetStats(FcSrvStats* out) {
  Locked hold;
  out->fileReceived = s_fcSrv.transfer.active ? uint32_t(s_fcSrv.transfer.data.size()) : 0;
  out->fileCount = s_fcSrv.transfer.active ? s_fcSrv.transfer.count : 0;
  // File bytes since the start, including those of files that were never completed.
  out->totalBytes = s_fcSrv.totalBytes;
}

uint32_t FcGetClientPort() {
  {
    Locked hold;
    // The port in use may be newer than the saved one, as the save is delayed. The lock is given
    // up before LoadPort, which takes it again itself.
    if (s_fcSrv.started) return s_fcSrv.port;
  }
  return LoadPort(false);
}

void FcSrvTestSetPorts(uint32_t primary, uint32_t alternate) {
  Locked hold;
  // 0 restores the default. LoadPort also falls back to this port, so it has to be set before
  // FcSrvStart to have an effect there.
  s_fcSrv.primaryPort = primary ? primary : kDefaultPort;
  s_fcSrv.alternatePort = alternate ? alternate : kAlternatePort;
}

void FcSrvTestSetStopLimit(uint32_t ms) {
  Locked hold;
  s_fcSrv.stopLimit = ms ? ms : kStopLimitMs;
}

uint32_t FcSrvTestCurrentAddr() {
  Locked hold;
  return s_fcSrv.current ? s_fcSrv.current->addr.addr : 0;
}

void FcSrvTestTick() { Tick(); }

uint32_t FcSrvTestNodeCount() {
  Locked hold;
  return uint32_t(s_fcSrv.byAddr.size());
}

// Makes a ready node with the given socket current without a connect or a hello. The client must
// be started and the address new.
void FcSrvTestAttachCurrent(uint32_t addr, uint32_t group, void* socket, uint32_t baseFileId,
                            uint32_t depTableId) {
  Locked hold;
  EDASSERT(s_fcSrv.started && group < FC_SRV_GROUPS && !s_fcSrv.byAddr.count(addr));
  auto* node = new FcServerNode;
  node->addr.family = SOCK_ADDR_FAMILY_INET;
  node->addr.addr = addr;
  SockAddrSetPort(s_fcSrv.port, &node->addr);
  node->group = group;
  node->socket = static_cast<HExeSocket>(socket);
  node->stateTime = Now();
  ResetConnection(node);
  node->flags = kReady | kAnswered;
  node->hello[1] = depTableId;
  node->hello[2] = baseFileId;
  s_fcSrv.byAddr[addr] = node;
  s_fcSrv.groups[group].push_back(node);
  // Balances the closed notice, which lowers this count; `connects` stays as it is because no
  // connect was under way.
  ++s_fcSrv.groupOpen[group];
  TakeServer(node);
}

void FcSrvTestReset() {
  Locked hold;
  for (auto& list : s_fcSrv.groups) {
    // Frees nodes even if they hold sockets, so no notice for them may come afterwards.
    for (FcServerNode* node : list) delete node;
    list.clear();
  }
  s_fcSrv.byAddr.clear();
  s_fcSrv.current = nullptr;
  ForgetTransfer();
  std::fill(std::begin(s_fcSrv.groupOpen), std::end(s_fcSrv.groupOpen), 0u);
  s_fcSrv.connects = 0;
}

int FcSrvTestReceive(void* socket, uint8_t* data, uint32_t count, uint32_t* consumed) {
  HExeSocket s = static_cast<HExeSocket>(socket);
  // Stays 0 if no node has this socket; SocketEvent then returns 0 and consumes nothing.
  uintptr_t slot = 0;
  {
    // The scope ends before SocketEvent is called; a second hold would trip the check in CallOut.
    Locked hold;
    for (auto& [addr, node] : s_fcSrv.byAddr) {
      if (node->socket == s) slot = reinterpret_cast<uintptr_t>(node);
    }
  }
  SockReceiveRecord rec{};
  rec.data = data;
  rec.count = count;
  int keep = SocketEvent(s, SOCK_EVENT_RECEIVED, &rec, &slot);
  *consumed = rec.consumed;
  return keep;
}

// The game-server connection: the travel and connect requests, the protocol
// callback of protocol 0, the key exchange's hand-over to the agent world,
// the goodbye with its close timer, and the connection's own messages.
// Everything runs on the interactive context.
#include "Net/Connection/GcGameApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "GcGameProto.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Msg/MsgApi.h"
#include "Net/Msg/MsgProtoApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kMessageTravelWithValue = 37;
constexpr uint32_t kMessageTravel = 41;
constexpr uint32_t kMessageGoodbye = 9;
constexpr uint32_t kMessageFrameRate = 11;
constexpr uint32_t kFramesWhenUnknown = 40;
constexpr uint32_t kServerTextChars = 256;

// `conn` is set from the accepted connected event until the closed event, and every send goes
// through it. `reason` stays 0 while nothing has gone wrong, and the first value stored wins until
// the next connect resets it. A non-zero `connectCmd` is what holds back the next connect request.
// `up` and `maySayGoodbye` are both raised by the key exchange, but the goodbye lowers only the
// second.
struct GcGameState {
  MsgConn* conn;
  int32_t reason;
  uint32_t connectCmd;  // the connect request that owns the connection
  uint32_t recordId;
  bool up;
  bool maySayGoodbye;
  bool closeTimerArmed;
};
GcGameState s_game{};
GcGameHooks s_hooks{};

uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Without a connection the message is dropped silently, so callers need no check of their own.
void GcGameCmdSend(std::initializer_list<uintptr_t> words) {
  if (s_game.conn) MsgConnSend(s_game.conn, words.begin(), uint32_t(words.size()));
}

class GcTravelCommand final : public GcCommand {
 public:
  GcTravelCommand() : GcCommand(GC_KIND_REQUEST | GC_KIND_TRAVEL | GC_REQ_TRAVEL, GC_PROTOCOL_AUTH) {}
  // A word A whose low five bits are 2 carries the 16-byte value; the others
  // (negative ones too) the u32 value.
  void Request() override {
    // Word A 34 is 32 + 2, so its low five bits are 2 and message 37 goes out; word A 11 gives
    // message 41. The sign test comes first because -30 also has low bits of 2, yet must take the
    // u32 form.
    const bool withValue16 = int32_t(rec.wordA) >= 0 && (rec.wordA & 31) == 2;
    // The words are pointer-sized, so one slot can hold either the address of `rec.value16` or the
    // plain number.
    const uintptr_t last = withValue16 ? P(rec.value16) : rec.value;
    const uintptr_t words[] = {withValue16 ? kMessageTravelWithValue : kMessageTravel,
                               commandId,
                               rec.wordA,
                               rec.wordB,
                               rec.wordC,
                               uint32_t(rec.territory),
                               last};
    GcAuthSend(words, 7);
  }
  // The territory sent with the request is replaced by the one that comes with the address, and
  // `Complete` then makes that one current.
  void OnAddress(const SockAddr& address, uint32_t territory) override {
    rec.address = address;
    rec.territory = int32_t(territory);
  }
  // The event is posted on failure too, with whatever the record holds by then, so a receiver must
  // look at `result` before using the address or key. The current territory changes on success
  // alone.
  void Complete() override {
    rec.result = result;
    if (result == GC_RESULT_OK) GcSetCurrentTerritory(rec.territory);
    GcPostEvent(GC_EVENT_TRAVEL, &rec, sizeof rec);
    kind |= GC_KIND_ACCOUNT_CHANGED;
  }
  GcTravelRecord rec{};
};

class GcConnectCommand final : public GcCommand {
 public:
  GcConnectCommand() : GcCommand(GC_KIND_REQUEST | GC_KIND_TRAVEL | GC_REQ_GAME_CONNECT, GC_PROTOCOL_GAME) {}
  bool Run() override {
    // The id is cleared when the connect fails or the socket is closed. After a goodbye this can
    // take the whole close delay, and a new connect has to wait for it.
    if (s_game.connectCmd) return false;  // the previous connection is being made or closed
    GcAccountClearPing();
    GcGameGreeting greeting{};
    greeting.kind = 5;
    greeting.twelve = 12;
    greeting.build = AppGetBuildId();
    greeting.one = 1;
    greeting.map = rec.map;
    greeting.district = rec.district;
    greeting.key = rec.key;
    // Both identities come from the account module at this moment, so identity B is whatever was
    // last set there, not a field of this request.
    GcAccountGetIdentities(greeting.identityA, greeting.identityB);
    greeting.value1 = rec.value1;
    greeting.value2 = rec.value2;
    EDASSERTMSG(!s_game.connectCmd, "GcGameConnect: a connection is owned already");
    s_game.connectCmd = commandId;
    // This has to be reset before the connection starts: `GcGameCmdOnConnected` turns away a
    // socket while a reason is set.
    s_game.reason = 0;
    GcConnStart(GC_PROTOCOL_GAME, rec.address, &greeting, sizeof greeting);
    return true;
  }
  // Nothing is sent here because the greeting already carries the request; the answer arrives
  // through `GcGameOnKeyed`.
  void Request() override {}
  void Complete() override {
    rec.result = result;
    GcPostEvent(GC_EVENT_GAME_CONNECT, &rec, sizeof rec);
  }
  GcConnectRecord rec{};
};

// Takes over a fresh socket by building the message connection that does the key exchange. It
// refuses an event of the wrong size, a second connection, and a socket that arrives after
// `GcGameDisconnect` has already set a reason.
bool GcGameCmdOnConnected(HExeSocket socket, uint32_t size, const void* data) {
  GcConnectedEvent event;
  if (size != sizeof event || s_game.reason != 0 || s_game.conn) return false;
  memcpy(&event, data, sizeof event);
  uint32_t keySize = 0;
  const void* key = MsgServerKey(&keySize);
  s_game.conn = MsgConnCreate(socket, GCGAME_CHANNEL, GcGameOnKeyed, keySize, key, sizeof event.random, event.random);
  // The local copy of the random bytes is wiped before the null check, so the failing path clears
  // it as well.
  MemWipe(event.random, sizeof event.random);
  if (!s_game.conn) return false;
  s_game.recordId = event.recordId;
  return true;
}

void OnCloseTimer(const EvtDispatchInfo*, const void*) {
  // Lowered before the close, so that `GcGameOnClosed` does not try to kill a timer that has
  // already fired.
  s_game.closeTimerArmed = false;
  GcConnCloseProtocol(GC_PROTOCOL_GAME);
}

constexpr uint32_t kModulesMax = 16;
// One procedure per module.
struct GcModuleProcs {
  void (*procs[kModulesMax])();
  uint32_t count;
  void Add(void (*proc)(), const char* noRoom) {
    EDASSERTMSG(proc && count < kModulesMax, noRoom);
    procs[count++] = proc;
  }
  void RunAll() const {
    for (uint32_t i = 0; i < count; ++i) procs[i]();
  }
};
// Filled from static initialisers of other files: built on first use.
GcModuleProcs& RowModules() {
  static GcModuleProcs modules{};
  return modules;
}
GcModuleProcs& EndProcs() {
  static GcModuleProcs procs{};
  return procs;
}
}  // namespace

// ---- Hand-over to the agent world -----------------------------------------------------------

void AgWorldSetConnection(MsgConn* conn) {
  if (s_hooks.setWorldConnection) s_hooks.setWorldConnection(conn);
}

// Ends the key exchange. If the code does not complete the connect request, 0 is returned and the
// connection is neither marked up nor handed over. Otherwise the flags are raised before the
// hand-over, so the agent world receives a connection that already counts as up.
int GcGameOnKeyed(void*, uint32_t code) {
  if (!GcCommandComplete(s_game.connectCmd, code)) {
    if (code) LogMsg(1, "GcGame: the server refused the connection (code %u)", code);
    return 0;
  }
  MsgConnSocketCall(s_game.conn, 0);
  GcJoinFlushGroup(s_game.conn);
  s_game.up = true;
  s_game.maySayGoodbye = true;
  AgWorldSetConnection(s_game.conn);
  return 1;
}

// Brings the state back to where another connect can start, whether or not a message connection
// was ever made. `reason` is left alone so that `GcGameFailureReason` can still answer afterwards.
// The modules' end procedures run last, when `GcGameConnection` already returns null.
void GcGameOnClosed() {
  if (s_game.conn) MsgConnClose(s_game.conn, 0, 0);
  s_game.conn = nullptr;
  s_game.recordId = 0;
  s_game.connectCmd = 0;
  s_game.up = s_game.maySayGoodbye = false;
  // A close timer left running would fire later and close the next game connection, since it
  // closes by protocol and not by record.
  if (s_game.closeTimerArmed) {
    s_game.closeTimerArmed = false;
    EvtKillTimer(OnCloseTimer, 0);
  }
  AgWorldSetConnection(nullptr);
  EndProcs().RunAll();
}

// ---- The connection's own messages ----------------------------------------------------------

int GcGameOnResult(void* record, void*) {
  const auto* rec = static_cast<const uint8_t*>(record);
  GcCommandComplete(MsgRecU32(rec, 4), MsgRecU32(rec, 8));
  return 1;
}

// Failing the receive on purpose closes the connection; a reason already
// set is kept.
int GcGameOnReason(void* record, void*) {
  const int32_t reason = int32_t(MsgRecU32(static_cast<const uint8_t*>(record), 4));
  if (s_game.reason == 0) s_game.reason = reason;
  LogMsg(2, "GcGame: the server ends the connection (reason %d)", reason);
  return 0;
}

// Turns the frame time into frames per second: 16 ms gives 1000 / 16 = 62. A time of 0 would
// divide by zero, so 40 is sent in its place.
int GcGameOnFrameQuery(void*, void*) {
  const uint32_t frameTime = s_hooks.frameTime ? s_hooks.frameTime() : 0;
  GcGameCmdSend({kMessageFrameRate, frameTime ? 1000 / frameTime : kFramesWhenUnknown});
  return 1;
}

// An outlier is dropped, but the ping display is still told.
int GcGameOnPing(void* record, void*) {
  const uint32_t sample = MsgRecU32(static_cast<const uint8_t*>(record), 4);
  if (sample > GC_PING_MAX) {
    GcPostEvent(GC_EVENT_PING, nullptr, 0);
  } else {
    GcAddPingSample(sample);
  }
  return 1;
}

// Two fixed fields of 256 characters follow the first 12 bytes. With two-byte characters the first
// text starts at byte 12 and the second at 12 + 512 = 524.
int GcGameOnText(void* record, void*) {
  const auto* rec = static_cast<const uint8_t*>(record);
  const auto* first = reinterpret_cast<const wchar*>(rec + 12);
  const auto* second = reinterpret_cast<const wchar*>(rec + 12 + kServerTextChars * sizeof(wchar));
  GcPostServerText(MsgRecU32(rec, 4), MsgRecU32(rec, 8), first, second);
  return 1;
}

// ---- Entry points -----------------------------------------------------------------------------

void GcGameAddRows(void (*registerRows)()) {
  RowModules().Add(registerRows, "GcGameAddRows: no room for another module");
}

void GcGameAddEndProc(void (*forget)()) { EndProcs().Add(forget, "GcGameAddEndProc: no room for another module"); }

// The connection's own rows go in first, then the modules'. The module list survives
// `GcGameUnregister`, so a later start registers the same rows again.
void GcGameRegister() {
  GcGameProtoRegister();
  RowModules().RunAll();
}
void GcGameUnregister() { GcGameProtoUnregister(); }

// The table is copied, so the caller's need not outlive the call; null puts back the empty table.
void GcGameSetHooks(const GcGameHooks* hooks) { s_hooks = hooks ? *hooks : GcGameHooks{}; }
const GcGameHooks* GcGameGetHooks() { return &s_hooks; }

MsgConn* GcGameConnection() { return s_game.conn; }

int32_t GcGameFailureReason() { return s_game.reason; }

void GcTravelAnswer(uint32_t cmd, uint32_t wordA, uint32_t wordB, const uint8_t* address, uint32_t key) {
  GcCommand* c = GcCommandFind(cmd);
  // An answer may come for a command that is gone or no longer waiting, and is then ignored. The
  // number test is also what makes the cast below valid.
  if (!c || c->state != GC_CMD_WAIT_ANSWER || (c->kind & GC_KIND_NUMBER_MASK) != GC_REQ_TRAVEL) return;
  auto* t = static_cast<GcTravelCommand*>(c);
  t->rec.wordA = wordA;
  t->rec.wordB = wordB;
  memcpy(&t->rec.address, address, sizeof t->rec.address);
  t->rec.key = key;
  // Completing comes last because it posts the record, which must hold the answer's words, address
  // and key by then.
  GcCommandComplete(cmd, GC_RESULT_OK);
}

void GcTravelRequest() {
  GcCommandCancel(GC_CANCEL_TRAVEL);
  auto* t = new GcTravelCommand;
  t->rec.wordA = 11;
  t->rec.territory = GcGetCurrentTerritory();
  GcRunCommands();
}

void GcTravelRequestTo(uint32_t wordA, uint32_t wordB, uint32_t wordC, int32_t territory, const wchar* characterName,
                       const uint8_t identity[16], const uint8_t value16[16], uint32_t value) {
  // -3 is replaced at once, so the request carries a real territory number even if the current one
  // changes later.
  if (territory == GC_TRAVEL_CURRENT_TERRITORY) territory = GcGetCurrentTerritory();
  GcCommandCancel(GC_CANCEL_TRAVEL);
  GcAccountSetCharacterName(characterName);
  uint8_t zero[16] = {};
  // Without an identity sixteen zero bytes are stored, so that the one from an earlier travel does
  // not end up in the next greeting.
  GcAccountSetIdentityB(identity ? identity : zero);
  auto* t = new GcTravelCommand;
  t->rec.wordA = wordA;
  t->rec.wordB = wordB;
  t->rec.wordC = wordC;
  t->rec.territory = territory;
  t->rec.value = value;
  if (identity) memcpy(t->rec.identityB, identity, 16);
  if (value16) memcpy(t->rec.value16, value16, 16);
  GcRunCommands();
}

// The request may not start at once: `GcConnectCommand::Run` declines while an earlier connection
// still holds `connectCmd`.
void GcGameConnect(uint32_t map, uint32_t district, const SockAddr& address, uint32_t key, uint32_t value1,
                   uint32_t value2) {
  GcCommandCancel(GC_CANCEL_CONNECT);
  auto* c = new GcConnectCommand;
  c->rec.map = map;
  c->rec.district = district;
  c->rec.address = address;
  c->rec.key = key;
  c->rec.value1 = value1;
  c->rec.value2 = value2;
  GcRunCommands();
}

// Can be called repeatedly: the goodbye is sent once and the timer armed once. The flush pushes
// the message out now, and the delayed close leaves it time to arrive.
void GcGameDisconnect() {
  if (s_game.reason == 0) s_game.reason = GC_GAME_LEFT;
  if (s_game.maySayGoodbye) {
    s_game.maySayGoodbye = false;
    GcGameCmdSend({kMessageGoodbye});
    MsgConnFlush(s_game.conn);
  }
  // Before the connected event there is nobody to say goodbye to, so the attempt is closed without
  // the delay.
  if (!s_game.conn) return GcConnCloseProtocol(GC_PROTOCOL_GAME);
  if (s_game.closeTimerArmed) return;
  s_game.closeTimerArmed = true;
  EvtSetTimer(OnCloseTimer, 0, GC_GAME_CLOSE_SECONDS);
}

uint32_t GcGameOnSocket(uint32_t event, HExeSocket socket, uint32_t size, const void* data, void**) {
  switch (event) {
    case GC_SRV_CONNECT_FAILED:
      if (s_game.reason == 0) s_game.reason = GC_GAME_CONNECT_FAILED;
      // A failed connect frees the slot here, because no socket was opened that could later report
      // itself closed.
      s_game.connectCmd = 0;
      return 1;
    case GC_SRV_CONNECTED:
      return GcGameCmdOnConnected(socket, size, data) ? 1 : 0;
    case GC_SRV_LOST:
      if (s_game.reason == 0) s_game.reason = GC_GAME_LOST;
      // Event 31 is for connections that finished the key exchange; an earlier loss just leaves
      // its reason behind. After a goodbye `up` is still true, so a loss then posts reason 1 and
      // not 7.
      if (s_game.up) {
        const uint32_t reason = uint32_t(s_game.reason);
        if (EvtContext* context = EvtGetContext()) EvtPost(context, 0, GC_EVENT_GAME_LOST, &reason, sizeof reason);
      }
      return 1;
    case GC_SRV_CLOSED:
      GcGameOnClosed();
      return 1;
    case GC_SRV_DATA:
      // Data that arrives without a message connection is accepted and dropped. Otherwise a failed
      // receive returns 0 to the caller.
      return s_game.conn ? uint32_t(MsgConnReceive(s_game.conn, data, size, nullptr) ? 1 : 0) : 1;
    default:
      EdAssertFail("GcGameOnSocket: unknown event", __FILE__, __LINE__);
      return 0;
  }
}

// Setting the same connection again runs no end procedure, nor does setting one where there was
// none. The replaced connection itself is not closed.
void GcGameTestSetConnection(MsgConn* conn) {
  const bool ended = s_game.conn && s_game.conn != conn;
  s_game.conn = conn;
  if (ended) EndProcs().RunAll();
}

void GcGameTestReset() {
  EDASSERTMSG(!s_game.conn, "GcGameTestReset: a game connection is open");
  s_game = GcGameState{};
  s_hooks = GcGameHooks{};
}

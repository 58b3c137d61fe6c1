// Received bytes of a message connection: the first bytes choose a channel
// and how the rest is cut into receives; the rest goes to a connection still
// in its handshake (clear records) and to one keyed with a fixed key (the
// bytes are enciphered first, so the input is the plain message stream).
// Every table of the channel is behind its recording fake; the
// authentication channel's messages go to a current connection object, the
// game channel's own rows to the game connection's handlers (no connection),
// the game modules' rows of the same channel to their clients' fakes. No
// input may fail an assertion, crash or read or write out of bounds.
#include "AcctProtoFake.h"
#include "AgProtoFake.h"
#include "CharProtoFake.h"
#include "ItemProtoFake.h"
#include "MissionProtoFake.h"
#include "PartyProtoFake.h"
#include "TradeProtoFake.h"
#include "CiProtoFake.h"
#include "GcAuthProtoFake.h"
#include "GcGameProto.h"
#include "GdProtoFake.h"
#include "GuProtoFake.h"
#include "MsgTestProtoFake.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Proto/CommMsgApi.h"
#include "support/fakes/MsWorldRecorder.h"

#include <cstring>
#include <vector>

// The rows of the test table written by hand: walk their records as a
// handler would.
int TstRecvGroupByHand(void* record, void*) {
  uint32_t n;
  memcpy(&n, static_cast<uint8_t*>(record) + 8, 4);
  return n <= 4;
}
int TstRecvTableByHand(void* record, void*) {
  uint32_t n;
  memcpy(&n, static_cast<uint8_t*>(record) + 4, 4);
  return n <= 128;
}

namespace {
// The channels with tables; later protocols add theirs.
constexpr uint32_t kChannels[] = {0x7E, GCAUTH_CHANNEL, GCGAME_CHANNEL};
constexpr uint8_t kKey[MSG_KEY_SIZE] = {0x13, 0x37, 0xC0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The authentication channel is registered by call, once for the run.
void RegisterAuth() {
  // Another target of the replay binary may have registered them.
  static const bool registered = MsgChannelFind(GCAUTH_CHANNEL, MSG_SIDE_CLIENT) || (GcAuthProtoRegister(), true);
  // The game channel with every game module's rows.
  static const bool game = MsgChannelFind(GCGAME_CHANNEL, MSG_SIDE_CLIENT) || (GcGameRegister(), true);
  (void)registered;
  (void)game;
}

void Feed(MsgConn* conn, uint32_t channel, const uint8_t* p, size_t size, const std::vector<uint32_t>& cuts) {
  // The authentication channel's handlers work on a current connection object.
  GcAuthConnection* auth = channel == GCAUTH_CHANNEL ? GcAuthTestAttach(conn) : nullptr;
  void* user = auth;
  size_t at = 0, k = 0;
  while (at < size) {
    size_t n = cuts.empty() ? size - at : cuts[k++ % cuts.size()];
    if (n > size - at) n = size - at;
    if (!MsgConnReceive(conn, p + at, uint32_t(n), user)) {
      // Receiving stays off: one more call must say so without reading.
      if (MsgConnReceive(conn, p + at, uint32_t(n), user)) __builtin_trap();
      break;
    }
    at += n;
  }
  if (auth) GcAuthTestDetach(auth);
}

// Every game module's client (account, cinematic, gadget, guild, item,
// party, trade, mission, agent), the mission world and the communication block's
// relay procedure behind their fakes for one input, the context's own
// restored after.
struct BlockFakes {
  AcctClient* const savedAcct = AcctClientGet();
  CiClient* const savedCi = CiClientGet();
  GdClient* const savedGd = GdClientGet();
  GuClient* const savedGu = GuClientGet();
  ItClient* const savedIt = ItClientGet();
  PyClient* const savedPy = PyClientGet();
  TrdClient* const savedTrd = TrdClientGet();
  MsClient* const savedMs = MsClientGet();
  AgClient* const savedAg = AgClientGet();
  const CommRelayFn savedRelay = CommRelayGet();
  AcctClientRecorder acct;
  CiClientRecorder ci;
  GdClientRecorder gd;
  GuClientRecorder gu;
  ItClientRecorder it;
  PyClientRecorder py;
  TrdClientRecorder trd;
  MsClientRecorder ms;
  AgClientRecorder ag;
  MsWorldRecorder world;  // the mission block's map and agent view
  BlockFakes() {
    AcctClientSet(&acct);
    CiClientSet(&ci);
    GdClientSet(&gd);
    GuClientSet(&gu);
    ItClientSet(&it);
    PyClientSet(&py);
    TrdClientSet(&trd);
    MsClientSet(&ms);
    AgClientSet(&ag);
    CommRelaySet(Relayed);
  }
  ~BlockFakes() {
    AcctClientSet(savedAcct);
    CiClientSet(savedCi);
    GdClientSet(savedGd);
    GuClientSet(savedGu);
    ItClientSet(savedIt);
    PyClientSet(savedPy);
    TrdClientSet(savedTrd);
    MsClientSet(savedMs);
    AgClientSet(savedAg);
    CommRelaySet(savedRelay);
  }
  // The communication block's relay request (it has no client), taken whatever its slot.
  static int Relayed(uint32_t) { return 1; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t channel = kChannels[data[0] % (sizeof kChannels / sizeof kChannels[0])];
  const size_t cutCount = data[1] % 16;
  if (size < 2 + cutCount) return 0;
  std::vector<uint32_t> cuts;
  for (size_t i = 0; i < cutCount; ++i) cuts.push_back(data[2 + i] + 1u);
  const uint8_t* stream = data + 2 + cutCount;
  const size_t length = size - 2 - cutCount;

  RegisterAuth();
  MsgTestClientRecorder recorder;
  MsgTestClientSet(&recorder);
  GcAuthClientRecorder answers;
  GcAuthClientSet(&answers);
  CharClient* const savedChar = CharClientGet();
  CharClientRecorder character;
  CharClientSet(&character);
  BlockFakes blocks;

  MsgConn* clear = MsgConnAlloc(nullptr, channel, MSG_STATE_KEY_EXCHANGE);
  if (!clear) {
    CharClientSet(savedChar);
    return 0;
  }
  MsgConnSetSecret(clear, MSG_KEY_SIZE, kKey);
  Feed(clear, channel, stream, length, cuts);
  MsgConnClose(clear, 0, 0);

  MsgConn* keyed = MsgConnAlloc(nullptr, channel, MSG_STATE_KEY_EXCHANGE);
  MsgConnKeyBoth(keyed, kKey);
  Rc4State cipher;
  MsgCipherInit(&cipher, MSG_KEY_SIZE, kKey);
  std::vector<uint8_t> wire(length);
  MsgCipherApply(&cipher, uint32_t(length), stream, wire.data());
  Feed(keyed, channel, wire.data(), length, cuts);
  MsgConnClose(keyed, 0, 0);

  MsgTestClientSet(nullptr);
  GcAuthClientSet(nullptr);
  CharClientSet(savedChar);
  return 0;
}

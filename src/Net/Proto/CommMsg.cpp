// The communication protocol block: the handler of the relay request, the
// sender of a chat line and the block's registration.
#include "Base/rtl/LogApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Msg/MsgProtoApi.h"
#include "Net/Proto/CommMsgApi.h"
#include "Net/Proto/GameSendApi.h"

namespace {

struct CommBlockInit {
  CommBlockInit() { GcGameAddRows(CommProtoRegister); }
} s_commMsgInit;

// Constant-initialised: the chat module may install its procedure from a
// static initialiser of its own.
CommRelayFn s_relay = nullptr;

}  // namespace

void CommRelaySet(CommRelayFn relay) { s_relay = relay; }
CommRelayFn CommRelayGet() { return s_relay; }

// f1 INT4 at 4.
int CommOnMsg265(void* record, void*) {
  const uint32_t slot = MsgRecU32(static_cast<const uint8_t*>(record), 4);
  if (!s_relay) {
    LogMsg(2, "CommOnMsg265 (%u): no relay procedure", slot);
    return 1;
  }
  return s_relay(slot);
}

int CommCliMsgSend106(uint32_t target, const wchar* text) {
  GameRecord r(106);
  return r.Word(target).Text(text, COMM_MSG_TEXT_CHARS).Send();
}

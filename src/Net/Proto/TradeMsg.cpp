// The trade protocol block: the senders and the block's registration (every
// handler is made from the table).
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/TradeMsgApi.h"

namespace {
struct TradeBlockInit {
  TradeBlockInit() {
    TrdProtoHook();
    GcGameAddRows(TrdProtoRegister);
  }
} s_tradeMsgInit;
}  // namespace

int TrdCliMsgSend0(uint32_t value) { return GameSendWords(0, value); }
int TrdCliMsgSend1() { return GameSendWords(1); }
int TrdCliMsgSend2(uint32_t item, uint32_t quantity) { return GameSendWords(2, item, quantity); }
int TrdCliMsgSend3(uint32_t gold) { return GameSendWords(3, gold); }
int TrdCliMsgSend4() { return GameSendWords(4); }
int TrdCliMsgSend5(uint32_t item, uint32_t quantity) { return GameSendWords(5, item, quantity); }
int TrdCliMsgSend6() { return GameSendWords(6); }
int TrdCliMsgSend7() { return GameSendWords(7); }

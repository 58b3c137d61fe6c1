// The item protocol block: the handlers that shape their fields before
// calling the item client (the others are made from the table), the
// senders, and the block's registration.
#include "Base/rtl/AssertApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/ItemMsgApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint8_t* ItemMsgRec(void* record) { return static_cast<const uint8_t*>(record); }

struct ItemBlockInit {
  ItemBlockInit() {
    ItProtoHook();
    GcGameAddRows(ItProtoRegister);
  }
} s_itemMsgInit;

// Messages 359 and 366: f1, f2, then a list of at most three words. Words
// past its count would be what an earlier message left in the record: they
// go as zero.
void PassThreeWords(const uint8_t* rec, void (ItClient::*op)(uint32_t, uint32_t, const uint32_t*)) {
  const uint32_t n = std::min(MsgRecU32(rec, 12), 3u);  // the parser keeps it within
  uint32_t words[3] = {};
  if (n) memcpy(words, MsgRecAt(rec, 16), 4 * n);
  if (ItClient* c = ItClientGet()) (c->*op)(MsgRecU32(rec, 4), MsgRecU32(rec, 8), words);
}

// Message 312's delay: the 32 bits read as float seconds, in whole
// milliseconds rounded to the nearest. The item timers take 0 to
// IT_MSG_DELAY_MAX_MS: NaN and values at or below 0 give 0, longer delays
// the longest.
uint32_t DelayMs(uint32_t bits) {
  float seconds;
  memcpy(&seconds, &bits, 4);
  if (!(seconds > 0)) return 0;  // NaN too
  const float ms = seconds * 1000.0f;
  if (!(ms < float(IT_MSG_DELAY_MAX_MS))) return IT_MSG_DELAY_MAX_MS;
  return uint32_t(std::nearbyint(ms));
}

}  // namespace

int ReturnOne(void*, void*) { return 1; }

// ---- Handlers written by hand ----------------------------------------------------------------

// The server's delay is float seconds; the client gets milliseconds.
int ItOnMsg312(void* record, void*) {
  const uint8_t* rec = ItemMsgRec(record);
  if (ItClient* c = ItClientGet()) c->ItCliRecvMsg312(MsgRecU32(rec, 4), MsgRecU32(rec, 8), DelayMs(MsgRecU32(rec, 12)));
  return 1;
}

int ItOnMsg359(void* record, void*) {
  PassThreeWords(ItemMsgRec(record), &ItClient::ItCliRecvMsg359);
  return 1;
}

int ItOnMsg366(void* record, void*) {
  PassThreeWords(ItemMsgRec(record), &ItClient::ItCliRecvMsg366);
  return 1;
}

// ---- Senders ---------------------------------------------------------------------------------

int ItCliMsgSend107(uint32_t f1) { return GameSendWords(107, f1); }
int ItCliMsgSend108(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(108, f1, f2, f3); }
int ItCliMsgSend109(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(109, f1, f2, f3, f4); }
int ItCliMsgSend111(uint32_t f1) { return GameSendWords(111, f1); }

int ItCliMsgSend112(uint32_t a, uint32_t n, const uint32_t* values) {
  n = std::min(n, IT_MSG_VALUES_MAX);
  GameRecord r(112);
  return r.Word(a).Word(n).Array(values, 4 * n, 4 * IT_MSG_VALUES_MAX).Send();
}

int ItCliMsgSend113(uint32_t a, uint32_t b) { return GameSendWords(113, a, b + 1); }
int ItCliMsgSend114(uint32_t f1, uint32_t f2) { return GameSendWords(114, f1, f2); }
int ItCliMsgSend115(uint32_t f1, uint32_t f2) { return GameSendWords(115, f1, f2); }
int ItCliMsgSend118(uint32_t f1) { return GameSendWords(118, f1); }
int ItCliMsgSend120(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(120, f1, f2, f3); }
int ItCliMsgSend121(uint32_t f1) { return GameSendWords(121, f1); }
int ItCliMsgSend122(uint32_t f1, uint32_t f2) { return GameSendWords(122, f1, f2); }
int ItCliMsgSend123(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(123, f1, f2, f3, f4); }
int ItCliMsgSend125(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(125, f1, f2, f3); }
int ItCliMsgSend126() { return GameSendWords(126); }
int ItCliMsgSend127() { return GameSendWords(127); }
int ItCliMsgSend128() { return GameSendWords(128); }
int ItCliMsgSend129(uint32_t f1) { return GameSendWords(129, f1); }
int ItCliMsgSend130(uint32_t f1, uint32_t f2) { return GameSendWords(130, f1, f2); }
// The byte holds the slot plus one: any free slot (255) goes as 0, the
// value that 256 leaves in a byte.
int ItCliMsgSend131(uint32_t a, uint32_t b, uint32_t c) {
  return GameSendWords(131, a, b, c == IT_MSG_SLOT_ANY ? 0u : c + 1);
}
int ItCliMsgSend132(uint32_t f1) { return GameSendWords(132, f1); }
int ItCliMsgSend133(uint32_t f1, uint32_t f2) { return GameSendWords(133, f1, f2); }
int ItCliMsgSend134(uint32_t f1, uint32_t f2) { return GameSendWords(134, f1, f2); }
int ItCliMsgSend135() { return GameSendWords(135); }
int ItCliMsgSend136() { return GameSendWords(136); }
int ItCliMsgSend138(uint32_t f1, uint32_t f2) { return GameSendWords(138, f1, f2); }
int ItCliMsgSend139(uint32_t f1) { return GameSendWords(139, f1); }

int ItCliMsgSend140(uint32_t a, uint32_t b, uint32_t n, const uint32_t* values, uint32_t c, uint32_t d, uint32_t e) {
  EDASSERTMSG(n <= IT_MSG_SHORTS_MAX, "ItCliMsgSend140: more than 3 values");
  uint16_t shorts[IT_MSG_SHORTS_MAX + 1] = {};
  for (uint32_t i = 0; i < n; ++i) shorts[i] = uint16_t(values[i]);
  GameRecord r(140);
  r.Word(a).Word(b).Word(n).Array(shorts, 2 * n, sizeof shorts);
  return r.Word(c).Word(d).Word(e).Send();
}

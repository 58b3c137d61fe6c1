// The party protocol block: the handlers that shape their fields before
// calling the party client (the others are made from the table), the
// senders, and the block's registration.
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/PartyMsgApi.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t* PartyMsgRec(void* record) { return static_cast<const uint8_t*>(record); }

struct PartyBlockInit {
  PartyBlockInit() {
    PyProtoHook();
    GcGameAddRows(PyProtoRegister);
  }
} s_partyMsgInit;

// Message 476's record: the count at 4, its 16 two-byte elements from 8, the
// group's count at 40 and its records of three words from 44.
constexpr uint32_t kShortsAt = 8;
constexpr uint32_t kGroupAt = 8 + 2 * PY_MSG_SHORTS_MAX;
constexpr uint32_t kRecordWords = 3;

}  // namespace

// ---- Handlers written by hand ----------------------------------------------------------------

// The 16-bit values go as words (zero-extended); the records as they are.
int PyOnMsg476(void* record, void*) {
  const uint8_t* rec = PartyMsgRec(record);
  const uint32_t n = std::min(MsgRecU32(rec, 4), PY_MSG_SHORTS_MAX);  // the parser keeps both within
  const uint32_t k = std::min(MsgRecU32(rec, kGroupAt), PY_MSG_RECORDS_MAX);
  uint32_t values[PY_MSG_SHORTS_MAX];
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t v;
    memcpy(&v, MsgRecAt(rec, kShortsAt + 2 * i), 2);
    values[i] = v;
  }
  uint32_t records[kRecordWords * PY_MSG_RECORDS_MAX];
  if (k) memcpy(records, MsgRecAt(rec, kGroupAt + 4), 4 * kRecordWords * k);
  if (PyClient* c = PyClientGet()) c->PyCliRecvMsg476(n, values, k, records);
  return 1;
}

// Party 473 and mission 417: the text as it came.
int PyOnMsg473(void* record, void*) {
  if (PyClient* c = PyClientGet()) c->PyCliRecvMsg473(reinterpret_cast<const wchar*>(MsgRecAt(PartyMsgRec(record), 4)));
  return 1;
}

// An empty text goes as none.
int PyOnMsg478(void* record, void*) {
  const uint8_t* rec = PartyMsgRec(record);
  wchar first;
  memcpy(&first, MsgRecAt(rec, 12), 2);
  const wchar* text = first ? reinterpret_cast<const wchar*>(MsgRecAt(rec, 12)) : nullptr;
  if (PyClient* c = PyClientGet()) c->PyCliSetMode(MsgRecU32(rec, 4), MsgRecU32(rec, 8), text);
  return 1;
}

// ---- Senders ---------------------------------------------------------------------------------

int PyCliMsgSend159() { return GameSendWords(159); }
int PyCliMsgSend160() { return GameSendWords(160); }
int PyCliMsgSend161() { return GameSendWords(161); }
int PyCliMsgSend162(uint32_t f1) { return GameSendWords(162, f1); }
int PyCliMsgSend163(uint32_t f1) { return GameSendWords(163, f1); }
int PyCliMsgSend164(uint32_t f1) { return GameSendWords(164, f1); }
int PyCliMsgSend165(uint32_t f1) { return GameSendWords(165, f1); }
int PyCliMsgSend166(uint32_t f1) { return GameSendWords(166, f1); }
int PyCliMsgSend167(uint32_t f1) { return GameSendWords(167, f1); }

int PyCliMsgSend168(const wchar* text) {
  GameRecord r(168);
  return r.Text(text, 20).Send();
}

int PyCliMsgSend169() { return GameSendWords(169); }
int PyCliMsgSend170() { return GameSendWords(170); }

int PyCliMsgSend171(uint32_t a, const wchar* text) {
  GameRecord r(171);
  return r.Word(a).Text(text, 64).Send();
}

int PyCliMsgSend172(uint32_t f1) { return GameSendWords(172, f1); }
int PyCliMsgSend173(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(173, f1, f2, f3); }
int PyCliMsgSend174() { return GameSendWords(174); }
int PyCliMsgSend175(uint32_t f1) { return GameSendWords(175, f1); }
int PyCliMsgSend176(uint32_t f1) { return GameSendWords(176, f1); }

int PyCliMsgSend177(uint32_t a, const wchar* text, uint32_t b) {
  GameRecord r(177);
  return r.Word(a).Text(text, 32).Word(b).Send();
}

int PyCliMsgSend178() { return GameSendWords(178); }
int PyCliMsgSend179(uint32_t f1) { return GameSendWords(179, f1); }
int PyCliMsgSend180(uint32_t f1) { return GameSendWords(180, f1); }
int PyCliMsgSend181(uint32_t f1) { return GameSendWords(181, f1); }
int PyCliMsgSend182(uint32_t f1) { return GameSendWords(182, f1); }

int PyCliMsgSend183(const uint8_t* key, uint32_t b) {
  GameRecord r(183);
  return r.Array(key, PY_MSG_KEY_SIZE, PY_MSG_KEY_SIZE).Word(b).Send();
}

int PyCliMsgSend184(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return GameSendWords(184, a, b, c, d & 0xFF, e);
}

int PyCliMsgSend185(uint32_t f1) { return GameSendWords(185, f1); }

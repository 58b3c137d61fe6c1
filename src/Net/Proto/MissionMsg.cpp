// The mission protocol block: the handlers that shape their fields before
// calling the mission client or reach other services (the others are made
// from the table), the senders, and the block's registration.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/MsnScoreApi.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t* MissionMsgRec(void* record) { return static_cast<const uint8_t*>(record); }

struct MissionBlockInit {
  MissionBlockInit() {
    MsProtoHook();
    GcGameAddRows(MsProtoRegister);
  }
} s_missionMsgInit;

MsWorld* s_world = nullptr;

uint32_t MissionMsgField(const uint8_t* rec, uint32_t n) { return MsgRecU32(rec, 4 * n); }
const wchar* Text(const uint8_t* rec, uint32_t offset) { return reinterpret_cast<const wchar*>(MsgRecAt(rec, offset)); }
// An empty text goes as none.
const wchar* TextOrNull(const uint8_t* rec, uint32_t offset) {
  wchar first;
  memcpy(&first, MsgRecAt(rec, offset), 2);
  return first ? Text(rec, offset) : nullptr;
}
const uint32_t* Words(const uint8_t* rec, uint32_t offset) {
  return reinterpret_cast<const uint32_t*>(MsgRecAt(rec, offset));
}
uint32_t SignExtend8(uint32_t v) { return uint32_t(int32_t(int8_t(uint8_t(v)))); }

// Messages 374 and 377 (every field one word): {f1, f2, f3, f4, f6 to f19,
// f21, f20, f22, f23, the current Unix time less f5}.
constexpr uint32_t kEntryWords = 23;
void StandingsEntry(const uint8_t* rec, uint32_t* entry) {
  uint32_t n = 0;
  for (uint32_t f : {1, 2, 3, 4}) entry[n++] = MissionMsgField(rec, f);
  for (uint32_t f = 6; f <= 19; ++f) entry[n++] = MissionMsgField(rec, f);
  for (uint32_t f : {21, 20, 22, 23}) entry[n++] = MissionMsgField(rec, f);
  entry[n++] = TimeGetUnixTime() - MissionMsgField(rec, 5);
}

// Messages 393 to 395: the name as 8-bit text of at most 128 bytes.
void Name8(const uint8_t* rec, char* name) { StrUtf16ToUtf8(name, Text(rec, 4), MSN_VALUE_NAME_CHARS); }
constexpr uint32_t kAfterName = 4 + 2 * 128;

// Messages 410 and 425: the server's file time less ours, as two words.
void TimeOffset(const uint8_t* rec, uint32_t offset, uint32_t* lo, uint32_t* hi) {
  uint64_t server;
  memcpy(&server, MsgRecAt(rec, offset), 8);
  const uint64_t diff = server - TimeGetFileTime();
  *lo = uint32_t(diff);
  *hi = uint32_t(diff >> 32);
}
float Facing(uint32_t byte) { return float(byte) * MS_MSG_FACING_STEP; }

// Message 407's group: at most eight names of 20 characters.
constexpr uint32_t kFeatNames = 8, kFeatNameChars = 20;
// Message 418's group: at most two records.
constexpr uint32_t kObserveRecords = 2, kObserveTextChars = 48;
struct ObserveRecord {
  uint32_t words[9];
  wchar text[kObserveTextChars];
};
static_assert(sizeof(ObserveRecord) == 132);

}  // namespace

void MsWorldSet(MsWorld* world) { s_world = world; }
MsWorld* MsWorldGet() { return s_world; }

// ---- Handlers written by hand ----------------------------------------------------------------

int MsOnMsg374(void* record, void*) {
  uint32_t entry[kEntryWords];
  StandingsEntry(MissionMsgRec(record), entry);
  if (MsClient* c = MsClientGet()) c->MsCliTournAdd(entry);
  return 1;
}

int MsOnMsg377(void* record, void*) {
  uint32_t entry[kEntryWords];
  StandingsEntry(MissionMsgRec(record), entry);
  if (MsClient* c = MsClientGet()) c->MsCliTournReplace(MissionMsgField(MissionMsgRec(record), 1), entry);
  return 1;
}

// f1 INT2 at 4, f2 STR64 at 8, f3 STR6 at 136, f4 at 148, f5 to f20 from 152.
int MsOnMsg381(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  wchar name[33], tag[6];
  StrCopyW(name, Text(rec, 8), 33);
  StrCopyW(tag, Text(rec, 136), 6);
  const uint32_t f4 = MsgRecU32(rec, 148);
  if (MsClient* c = MsClientGet()) c->MsCliTournAddRecord(MsgRecU32(rec, 4), name, tag, f4 == 65535 ? ~0u : f4, Words(rec, 152));
  return 1;
}

int MsOnMsg393(void* record, void*) {
  char name[MSN_VALUE_NAME_CHARS];
  Name8(MissionMsgRec(record), name);
  if (MsClient* c = MsClientGet()) c->MsCliConfigSetValue(name, MsgRecU32(MissionMsgRec(record), kAfterName));
  return 1;
}

int MsOnMsg394(void* record, void*) {
  char name[MSN_VALUE_NAME_CHARS];
  Name8(MissionMsgRec(record), name);
  if (MsClient* c = MsClientGet()) c->MsCliConfigSetText(name, Text(MissionMsgRec(record), kAfterName));
  return 1;
}

int MsOnMsg395(void* record, void*) {
  char name[MSN_VALUE_NAME_CHARS];
  Name8(MissionMsgRec(record), name);
  if (MsClient* c = MsClientGet()) c->MsCliConfigSetValueB(name, MsgRecU32(MissionMsgRec(record), kAfterName));
  return 1;
}

int MsOnMsg399(void*, void*) {
  MsCliMsgSend144();
  if (MsClient* c = MsClientGet()) c->MsCliRecvMsg399();
  return 1;
}

// The time comes in milliseconds; the fade takes seconds.
int MsOnMsg404(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  if (s_world) s_world->MapEnvFade(MissionMsgField(rec, 1), MissionMsgField(rec, 2), float(MissionMsgField(rec, 3)) * 0.001f);
  return 1;
}

// f1 to f5 at 4 to 20, f6 STR64 at 24, the group's count at 152 and its
// names of 40 bytes from 156. The parser leaves what follows a text's
// terminator as it was: the names go on in a zeroed copy.
int MsOnMsg407(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  const uint32_t k = std::min(MsgRecU32(rec, 152), kFeatNames);  // the parser keeps it within
  wchar names[kFeatNames][kFeatNameChars] = {};
  for (uint32_t i = 0; i < k; ++i) StrCopyW(names[i], Text(rec, 156 + 2 * kFeatNameChars * i), kFeatNameChars);
  if (MsClient* c = MsClientGet())
    c->MsCliFeatAdd(MissionMsgField(rec, 1), MissionMsgField(rec, 2), MissionMsgField(rec, 3), MissionMsgField(rec, 4), MissionMsgField(rec, 5), Text(rec, 24), k,
                    reinterpret_cast<const uint32_t*>(names));
  return 1;
}

int MsOnMsg409(void* record, void*) {
  if (MsClient* c = MsClientGet()) c->MsCliRecvMsg409(0, MissionMsgField(MissionMsgRec(record), 1) == 2 ? 1 : 0);
  return 1;
}

// f1 at 4, f2 VEC2 at 8, f3 at 16, f4 at 20, f5 at 24, f6 BYTES8 at 28.
int MsOnMsg410(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  uint32_t lo, hi;
  TimeOffset(rec, 28, &lo, &hi);
  if (MsClient* c = MsClientGet())
    c->MsCliMapStart(lo, hi, MsgRecU32(rec, 4), MsgRecPoint(rec, 8, 16).Ptr(), Facing(MsgRecU32(rec, 20)),
                     MsgRecU32(rec, 24));
  return 1;
}

// The server's load: a float fraction, kept as its bits.
int MsOnMsg415(void* record, void*) {
  GcSetServerLoad(MissionMsgField(MissionMsgRec(record), 1));
  return 1;
}

int MsOnMsg416(void* record, void*) {
  if (s_world) s_world->AvPlayMusic(MissionMsgField(MissionMsgRec(record), 1));
  return 1;
}

// f1 to f6 at 4 to 24, the group's count at 28 and its records of 132
// bytes from 32: nine words and a text of 48 characters, copied clean.
int MsOnMsg418(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  const uint32_t k = std::min(MsgRecU32(rec, 28), kObserveRecords);
  ObserveRecord records[kObserveRecords] = {};
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t at = 32 + uint32_t(sizeof(ObserveRecord)) * i;
    memcpy(records[i].words, MsgRecAt(rec, at), sizeof records[i].words);
    StrCopyW(records[i].text, Text(rec, at + sizeof records[i].words), kObserveTextChars);
  }
  if (MsClient* c = MsClientGet())
    c->MsCliObserveAdd(Words(rec, 4), k, reinterpret_cast<const uint32_t*>(records));
  return 1;
}

// f1 at 4, f2 and f3 STR122 at 8 and 252, f4 to f8 from 496.
int MsOnMsg421(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  const uint32_t pair[2] = {MsgRecU32(rec, 508), MsgRecU32(rec, 512)};
  if (MsClient* c = MsClientGet())
    c->MsCliProgressAdd(MsgRecU32(rec, 4), TextOrNull(rec, 8), TextOrNull(rec, 252), pair,
                        SignExtend8(MsgRecU32(rec, 496)), MsgRecU32(rec, 500), MsgRecU32(rec, 504));
  return 1;
}

int MsOnMsg423(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  if (MsClient* c = MsClientGet())
    c->MsCliProgressSetValues(MissionMsgField(rec, 1), Words(rec, 20), SignExtend8(MissionMsgField(rec, 2)), MissionMsgField(rec, 3), MissionMsgField(rec, 4));
  return 1;
}

int MsOnMsg424(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  if (MsClient* c = MsClientGet()) c->MsCliProgressSetTexts(MsgRecU32(rec, 4), TextOrNull(rec, 8), TextOrNull(rec, 252));
  return 1;
}

// f1 to f7 at 4 to 28, f8 VEC2 at 32, f9 at 40, f10 at 44, f11 at 48, f12
// STR20 at 52, f13 BYTES8 at 92.
int MsOnMsg425(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  uint32_t lo, hi;
  TimeOffset(rec, 92, &lo, &hi);
  if (MsClient* c = MsClientGet())
    c->MsCliMapEnter(Words(rec, 4), MissionMsgField(rec, 6), Text(rec, 52), lo, hi, MissionMsgField(rec, 7), MsgRecPoint(rec, 32, 40).Ptr(),
                     Facing(MsgRecU32(rec, 44)), MsgRecU32(rec, 48));
  return 1;
}

// f1 BYTES24 at 4, f2 to f6 from 28.
int MsOnMsg426(void* record, void*) {
  const uint8_t* rec = MissionMsgRec(record);
  GcSetCurrentTerritory(int32_t(SignExtend8(MsgRecU32(rec, 32))));
  if (MsClient* c = MsClientGet())
    c->MsCliGameConnect(MsgRecU32(rec, 28), MsgRecU32(rec, 36), MsgRecU32(rec, 40), Words(rec, 4), MsgRecU32(rec, 44));
  return 1;
}

int MsOnMsg431(void* record, void*) {
  const uint32_t f1 = MissionMsgField(MissionMsgRec(record), 1);
  if (!s_world) return 1;
  if (f1 <= 1) {
    s_world->MapStartFireworks(f1);
  } else if (f1 == 2) {
    s_world->MapStopFireworks();
  }
  return 1;
}

// ---- Senders ---------------------------------------------------------------------------------

int MsCliMsgSend142() { return GameSendWords(142); }
int MsCliMsgSend143() { return GameSendWords(143); }
int MsCliMsgSend144() { return GameSendWords(144); }

int MsCliMsgSend145(const wchar* text, const uint8_t* block) {
  GameRecord r(145);
  return r.Text(text, 20).Array(block, MS_MSG_BLOCK_SIZE, MS_MSG_BLOCK_SIZE).Send();
}

int MsCliMsgSend146() { return GameSendWords(146); }
int MsCliMsgSend147(uint32_t f1, uint32_t f2) { return GameSendWords(147, f1, f2); }
int MsCliMsgSend148(uint32_t f1) { return GameSendWords(148, f1); }
int MsCliMsgSend150() { return GameSendWords(150); }

int MsCliMsgSend151() {
  uint8_t id[16];
  GcGetMachineId(id);
  GameRecord r(151);
  return r.Array(id, sizeof id, sizeof id).Send();
}

int MsCliMsgSend152(uint32_t f1, uint32_t f2) { return GameSendWords(152, f1, f2); }

int MsCliMsgSend153(uint32_t n, const uint8_t* bytes) {
  EDASSERTMSG(n <= MS_MSG_BYTES_MAX, "MsCliMsgSend153: more than 112 bytes");
  static constexpr uint8_t kNone = 0;
  const uintptr_t args[] = {153, n, reinterpret_cast<uintptr_t>(n ? bytes : &kNone)};
  return GameSendArgs(args, 3);
}

int MsCliMsgSend154(uint32_t f1) { return GameSendWords(154, f1); }
int MsCliMsgSend155(uint32_t f1) { return GameSendWords(155, f1); }
int MsCliMsgSend156(uint32_t f1) { return GameSendWords(156, f1); }
int MsCliMsgSend157(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(157, f1, f2, f3); }

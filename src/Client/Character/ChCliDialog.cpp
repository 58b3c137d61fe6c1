// The character client: dialog and service window notices. The server names
// the dialog partner, sends lists of values in pieces (collected in A and B)
// and then a message that tells a window what to show; each becomes one game
// event with the collected lists, which are emptied once delivered. The
// records point into the lists: listeners copy what they keep.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"

#include <algorithm>
#include <cstring>

namespace {

// The notice kinds that carry something: 204's pairs, 206's two forms.
constexpr uint32_t kDialogKindPairs = 10;
constexpr uint32_t kDialogKindTwoBytes = 12;
constexpr uint32_t kDialogKindOneByte = 13;
constexpr uint32_t kDialogBit31 = 0x80000000u;
constexpr uint32_t kDialogHeroesMax = 32;
constexpr uint32_t kDialogHeroWords = sizeof(GameEvtHeroWords) / sizeof(uint32_t);

ChCliDialogState s_dialog;

// Appends what fits of a list message; the rest is dropped with a line.
void Collect(Array<uint32_t>* list, const char* op, uint32_t count, const uint32_t* values) {
  const uint32_t room = CH_CLI_COLLECT_MAX - std::min(list->Count(), CH_CLI_COLLECT_MAX);
  if (count > room) LogMsg(2, "%s: %u values past the bound of %u dropped", op, count - room, CH_CLI_COLLECT_MAX);
  list->Append(values, std::min(count, room));
}

// Every notice carries the partner and the fresh flag, which it then clears.
void SendDialog(GameEvtCharDialogRec* rec) {
  rec->partner = s_dialog.partner;
  rec->fresh = s_dialog.fresh;
  GameEvtSend<GameEvtCharDialog>(rec);
  s_dialog.fresh = 0;
}

GameEvtCharDialogRec DialogRec(uint32_t kind, uint32_t value = 0) {
  GameEvtCharDialogRec rec{};
  rec.kind = kind;
  rec.value = value;
  return rec;
}

}  // namespace

ChCliDialogState* ChCliDialogStateGet() { return &s_dialog; }

// ---- Lists -------------------------------------------------------------------------------

void ChCliCollectA(uint32_t count, const uint32_t* values) {
  if (ChCliContext* c = ChCliGetContext()) Collect(&c->collectedA, "ChCliCollectA", count, values);
}

void ChCliCollectB(uint32_t count, const uint32_t* values) {
  if (ChCliContext* c = ChCliGetContext()) Collect(&c->collectedB, "ChCliCollectB", count, values);
}

void ChCliCollectAB(uint32_t toB, uint32_t count, const uint32_t* values) {
  ChCliContext* c = ChCliGetContext();
  if (c) Collect(toB ? &c->collectedB : &c->collectedA, "ChCliCollectAB", count, values);
}

// ---- The dialog ---------------------------------------------------------------------------

void ChCliSetDialogPartner(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  if (c && c->ownObject) ChCliTurnTowards(c->ownObject, agent);
  s_dialog.partner = agent;
  s_dialog.fresh = 1;
}

void ChCliDialogNotice196(uint32_t kind, uint32_t value) {
  GameEvtCharDialogRec rec = DialogRec(kind, value);
  SendDialog(&rec);
}

// The text notice: A's first value stands apart, the others follow as a list.
void ChCliDialogNotice198(uint32_t kind, const wchar* text) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  Array<uint32_t>& a = c->collectedA;
  if (a.IsEmpty()) {
    LogMsg(2, "ChCliDialogNotice198 (kind %u): no collected value", kind);
    return;
  }
  GameEvtCharDialogRec rec = DialogRec(kind);
  rec.scale = 1.0f;
  rec.first = a[0];
  rec.count = a.Count() - 1;
  rec.values = a.Data() + 1;
  rec.text = text;
  SendDialog(&rec);
  a.SetCount(0);
}

void ChCliDialogNotice200(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* values) {
  GameEvtCharDialogRec rec = DialogRec(kind, value);
  rec.count = count;
  rec.values = values;
  SendDialog(&rec);
}

void ChCliDialogNotice201(uint32_t kind, uint32_t first, uint32_t second) {
  GameEvtCharDialogRec rec = DialogRec(kind);
  rec.first = first;
  rec.second = second;
  SendDialog(&rec);
}

void ChCliDialogNotice202(uint32_t kind, uint32_t value) {
  GameEvtCharDialogRec rec = DialogRec(kind);
  rec.first = value;
  SendDialog(&rec);
}

// The value travels as the server's 32 bits: a window that reads a price
// factor reads them as a float.
void ChCliDialogNotice203(uint32_t kind, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  GameEvtCharDialogRec rec = DialogRec(kind);
  rec.first = value;
  rec.count = c->collectedA.Count();
  rec.values = c->collectedA.Data();
  SendDialog(&rec);
  c->collectedA.SetCount(0);
}

// Only the paired list is shown; every kind consumes A.
void ChCliDialogNotice204(uint32_t kind) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (kind == kDialogKindPairs) {
    Array<GameEvtCharDialogPair> pairs(16);
    for (uint32_t v : c->collectedA) pairs.Add({v & ~kDialogBit31, v >> 31});
    GameEvtCharDialogRec rec = DialogRec(kind);
    rec.pairCount = pairs.Count();
    rec.pairs = pairs.Data();
    SendDialog(&rec);
  }
  c->collectedA.SetCount(0);
}

void ChCliDialogNotice206(uint32_t kind, uint32_t value, uint32_t first, uint32_t second) {
  if (kind != kDialogKindTwoBytes && kind != kDialogKindOneByte) return;
  GameEvtCharDialogRec rec = DialogRec(kind);
  rec.first = value;
  rec.second = first;
  if (kind == kDialogKindTwoBytes) rec.third = second;
  SendDialog(&rec);
}

// ---- Service windows ---------------------------------------------------------------------

// The records come built by the message's handler, at most 32.
void ChCliHeroUnlockList(uint32_t value, uint32_t count, const uint32_t* records) {
  GameEvtCharHeroRecord heroes[kDialogHeroesMax];
  const uint32_t n = std::min(count, kDialogHeroesMax);
  for (uint32_t i = 0; i < n; ++i) memcpy(heroes[i].words, records + i * kDialogHeroWords, sizeof heroes[i].words);
  GameEvtCharHeroUnlockRec rec{value, n, heroes};
  GameEvtSend<GameEvtCharHeroUnlock>(&rec);
}

void ChCliServiceNotice133(uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  GameEvtCharServiceListRec rec{value, c->collectedA.Count(), c->collectedA.Data()};
  GameEvtSend<GameEvtCharService133>(&rec);
  c->collectedA.SetCount(0);
}

// The two lists pair up value by value; lists of different lengths cannot
// be shown and are dropped.
void ChCliServiceNotice134(uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (c->collectedA.Count() == c->collectedB.Count()) {
    GameEvtCharServiceTradeRec rec{value, c->collectedA.Count(), c->collectedA.Data(), c->collectedB.Data()};
    GameEvtSend<GameEvtCharService134>(&rec);
  } else {
    LogMsg(2, "ChCliServiceNotice134 (value %u): lists of %u and %u values", value, c->collectedA.Count(),
           c->collectedB.Count());
  }
  c->collectedA.SetCount(0);
  c->collectedB.SetCount(0);
}

void ChCliServiceNotice199(uint32_t first, uint32_t second) {
  GameEvtCharPairRec rec{first, second};
  GameEvtSend<GameEvtCharService199>(&rec);
}

void ChCliServiceNotice205(uint32_t value) {
  GameEvtCharValueRec rec{value};
  GameEvtSend<GameEvtCharService205>(&rec);
}

void ChCliServiceNotice213() {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  GameEvtCharServiceListsBARec rec{c->collectedB.Count(), c->collectedB.Data(), c->collectedA.Count(),
                                   c->collectedA.Data()};
  GameEvtSend<GameEvtCharService213>(&rec);
  c->collectedA.SetCount(0);
  c->collectedB.SetCount(0);
}

void ChCliServiceNotice214() { GameEvtSend<GameEvtCharService214>(); }

void ChCliServiceNotice226(uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  GameEvtCharServiceListsRec rec{value, c->collectedA.Count(), c->collectedA.Data(), c->collectedB.Count(),
                                 c->collectedB.Data()};
  GameEvtSend<GameEvtCharService226>(&rec);
  c->collectedA.SetCount(0);
  c->collectedB.SetCount(0);
}

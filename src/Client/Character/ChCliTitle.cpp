// The character client: titles, counters, faction values, the visibility
// flags and the player value. The server's numbers that index a table are
// checked against the world's index bound, and a message that would break
// the current title record's life (a second one, or a change without one) is
// dropped with a log line; the windows' queries keep their assertions.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"

#include <cstring>

namespace {

// The chat line of counter 9's gains, and the strings of a rank's texts.
constexpr uint32_t kTitleChatCounter = 9;
constexpr uint32_t kTitleTextCounterLine = 84410;
constexpr uint32_t kTitleTextTenths = 33145;
constexpr uint32_t kTitleTextRank = 33146;
constexpr uint32_t kTitleTextFemale = 10;
constexpr uint32_t kTitleTextMale = 11;

// The floating-number style of the counters whose gains show one; -1: none.
int32_t GainStyle(uint32_t counter) {
  switch (counter) {
    case 1: return 0;
    case 3: return 1;
    case 5: return 3;
    case 11: return 2;
    default: return -1;
  }
}

// Drops a message naming a number at or above the server's bound.
bool TitleRefused(const char* op, const char* what, uint32_t n) {
  if (n < WORLD_INDEX_LIMIT) return false;
  LogMsg(2, "%s (%s %u): %s number out of range", op, what, n, what);
  return true;
}

void SetTitleValues(ChCliTitleRecord* t, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  t->rec.value1 = a;
  t->rec.value2 = b;
  t->rec.value3 = c;
  t->rec.value4 = d;
  t->rec.value5 = e;
  t->rec.value6 = f;
}

// Shows every counter change that is still hidden, once: the windows hear of
// each changed counter, and counter 9's gain goes to the chat. The reset
// clears the mark, so a refresh queued before it may wait beside one queued
// after it: whichever runs second finds the mark clear and does nothing.
void ChCliCounterRefresh() {
  ChCliContext* c = ChCliGetContext();
  if (!c || !c->counterRefreshPending) return;
  c->counterRefreshPending = 0;
  uint32_t changed = 0;
  for (uint32_t n = 0; n < CH_CLI_COUNTERS; ++n) {
    if (c->counters[n][1] == c->counters[n][0]) continue;
    c->counters[n][1] = c->counters[n][0];
    changed |= 1u << n;
  }
  for (uint32_t n = 0; n < CH_CLI_COUNTERS; ++n) {
    if (!(changed & (1u << n))) continue;
    GameEvtSend<GameEvtCharCounterChanged>(n);
    if (n != kTitleChatCounter) continue;
    const uint32_t value = c->counters[n][1];
    CommCliPostText(COMM_CHANNEL_SYSTEM, TextFormatId(kTitleTextCounterLine, 1, value, 2, ChCliCounterTier(value), 0));
  }
}

// The current title record for a change; null, logged when the client has one
// but no track began.
ChCliTitleRecord* CurrentTitle(const char* op) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return nullptr;
  if (!c->pendingTitle) LogMsg(2, "%s: no title track", op);
  return c->pendingTitle;
}

template <class E>
void SetFaction(uint32_t i, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  c->factions[i] = value;
  GameEvtSend<E>();
}

template <typename T>
T& GrowTo(Array<T>& table, uint32_t n) {
  if (table.Count() <= n) table.GrowToCount(n + 1);
  return table[n];
}

}  // namespace

// ---- Messages ----------------------------------------------------------------------------

void ChCliTitleBegin(const wchar* name, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  ChCliContext* ctx = ChCliGetContext();
  if (!ctx) return;
  if (ctx->pendingTitle) {
    LogMsg(2, "ChCliTitleBegin: a title track exists already");
    return;
  }
  auto* t = new ChCliTitleRecord;
  t->name.Set(name);
  t->rec.name = t->name.Get();
  SetTitleValues(t, a, b, c, d, e, f);
  ctx->pendingTitle = t;
  GameEvtSend<GameEvtCharTitleBegun>(&t->rec);
}

void ChCliTitleSetName(const wchar* name) {
  ChCliTitleRecord* t = CurrentTitle("ChCliTitleSetName");
  if (!t) return;
  t->name.Set(name);
  t->rec.name = t->name.Get();
  GameEvtSend<GameEvtCharTitleRenamed>(&t->rec);
}

void ChCliTitleSetValues(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  ChCliTitleRecord* t = CurrentTitle("ChCliTitleSetValues");
  if (!t) return;
  SetTitleValues(t, a, b, c, d, e, f);
  GameEvtSend<GameEvtCharTitleValues>(&t->rec);
}

// A counter set while it shows 0, or to what it shows, is no news to the windows.
void ChCliSetCounters(const uint32_t* values) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  for (uint32_t n = 0; n < CH_CLI_COUNTERS; ++n) {
    const uint32_t old = c->counters[n][1];
    c->counters[n][0] = c->counters[n][1] = values[n];
    if (old != 0 && old != values[n]) GameEvtSend<GameEvtCharCounterChanged>(n);
  }
}

void ChCliSetFaction1(uint32_t value) { SetFaction<GameEvtCharFaction1>(0, value); }
void ChCliSetFaction2(uint32_t value) { SetFaction<GameEvtCharFaction2>(1, value); }
void ChCliSetFaction3(uint32_t value) { SetFaction<GameEvtCharFaction3>(2, value); }
void ChCliSetFaction4(uint32_t value) { SetFaction<GameEvtCharFaction4>(3, value); }

// The change is signed; a loss updates the value but floats no number.
void ChCliAddCounter(uint32_t n, uint32_t change) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (n >= CH_CLI_COUNTERS) {
    LogMsg(2, "ChCliAddCounter (counter %u, change %d): counter number out of range", n, int32_t(change));
    return;
  }
  c->counters[n][0] += change;
  if (c->ownObject && int32_t(change) >= 0) {
    const uint32_t own = c->ownObject->agentId;
    if (n == 0) {
      AvCharShowGain(own, change);
    } else if (const int32_t style = GainStyle(n); style >= 0) {
      AvCharShowCounterGain(own, uint32_t(style), change);
    }
  }
  if (c->counterRefreshPending) return;
  c->counterRefreshPending = 1;
  AvDeferAction(ChCliCounterRefresh);
}

void ChCliSetVisibilityFlags(uint32_t bits, uint32_t mask) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  c->visibilityFlags = bits | (c->visibilityFlags & ~mask);
  GameEvtCharVisibilityRec rec{mask, c->visibilityFlags};
  GameEvtSend<GameEvtCharVisibility>(&rec);
}

void ChCliSetTitleRank(uint32_t n, const uint32_t* values, const wchar* text) {
  ChCliContext* c = ChCliGetContext();
  if (!c || TitleRefused("ChCliSetTitleRank", "rank", n)) return;
  ChCliTitleRank& rank = GrowTo(c->titleRanks, n);
  rank.flags = values[0];
  rank.value = values[1];
  rank.text.Set(text);
}

void ChCliSetPlayerValue(uint32_t n, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c || TitleRefused("ChCliSetPlayerValue", "player", n)) return;
  GrowTo(c->players, n).value = value;
  GameEvtCharPlayerValueRec rec{n, value};
  GameEvtSend<GameEvtCharPlayerValue>(&rec);
}

// Only a title that message 247 has written takes a value: an entry that
// exists because the table grew past it waits for its own.
void ChCliSetTitleValue(uint32_t n, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c || n >= c->titles.Count() || !c->titles[n].text2.IsSet()) return;
  c->titles[n].words[CH_CLI_TITLE_VALUE] = value;
  GameEvtSend<GameEvtCharTitleChanged>(n);
}

void ChCliSetTitle(uint32_t n, const uint32_t* words, const wchar* text1, const wchar* text2) {
  ChCliContext* c = ChCliGetContext();
  if (!c || TitleRefused("ChCliSetTitle", "title", n)) return;
  ChCliTitleEntry& title = GrowTo(c->titles, n);
  memcpy(title.words, words, sizeof title.words);
  title.text1.Set(text1);
  // A title's second text marks it written (message 246 reads it), so a
  // missing one still sets it, empty.
  title.text2.Set(text2 ? text2 : u"");
  GameEvtSend<GameEvtCharTitleChanged>(n);
}

void ChCliTitleClear(Array<ChCliTitleEntry>* titles) { titles->FreeStorage(); }

// ---- Queries -----------------------------------------------------------------------------

uint32_t ChCliCounterTier(uint32_t value) {
  if (value >= 16) return 15;
  if (value <= 10) return 5;
  return 10;
}

uint32_t ChCliGetCharWord(uint32_t n) {
  EDASSERTMSG(n < CH_CLI_COUNTERS, "ChCliApi.cpp: counter number out of range");
  const ChCliContext* c = ChCliGetContext();
  return c ? c->counters[n][1] : 0;
}

uint32_t ChCliCompareCounters13() {
  const uint32_t one = ChCliGetCharWord(1), three = ChCliGetCharWord(3);
  if (one == three) return 4;
  return three > one ? 1 : 0;
}

uint32_t ChCliGetFaction1() { return ChCliGetContext() ? ChCliGetContext()->factions[0] : 0; }
uint32_t ChCliGetFaction2() { return ChCliGetContext() ? ChCliGetContext()->factions[1] : 0; }
uint32_t ChCliGetFaction3() { return ChCliGetContext() ? ChCliGetContext()->factions[2] : 0; }
uint32_t ChCliGetFaction4() { return ChCliGetContext() ? ChCliGetContext()->factions[3] : 0; }

uint32_t ChCliTestVisibilityFlag(uint32_t bit) {
  EDASSERTMSG(bit < CH_CLI_VISIBILITY_BITS, "ChCliApi.cpp: visibility bit out of range");
  return (ChCliGetVisibilityFlags() >> bit) & 1;
}

uint32_t ChCliGetVisibilityFlags() { return ChCliGetContext() ? ChCliGetContext()->visibilityFlags : 0; }

const ChCliTitleEntry* ChCliGetTitleEntry(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  EDASSERTMSG(c && n < c->titles.Count(), "ChCliApi.cpp: title number past the table");
  return &c->titles[n];
}

uint32_t ChCliGetTitleWord(uint32_t n, uint32_t word) {
  EDASSERTMSG(word < CH_CLI_TITLE_WORDS, "ChCliApi.cpp: title word out of range");
  const ChCliContext* c = ChCliGetContext();
  return c && n < c->titles.Count() ? c->titles[n].words[word] : 0;
}

void ChCliGetTitleRankValues(uint32_t n, uint32_t* flags, uint32_t* value) {
  const ChCliContext* c = ChCliGetContext();
  const bool known = c && n < c->titleRanks.Count();
  *flags = known ? c->titleRanks[n].flags : 0;
  *value = known ? c->titleRanks[n].value : 0;
}

const wchar* ChCliGetTitleText1(uint32_t n) { return ChCliGetTitleEntry(n)->text1.Get(); }
const wchar* ChCliGetTitleText2(uint32_t n) { return ChCliGetTitleEntry(n)->text2.Get(); }

uint32_t ChCliGetTitleValue(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  return c && n < c->titles.Count() ? c->titles[n].words[CH_CLI_TITLE_VALUE] : 0;
}

int32_t ChCliNextTitle(uint32_t* cursor) {
  const ChCliContext* c = ChCliGetContext();
  const uint32_t count = c ? c->titles.Count() : 0;
  for (uint32_t n = *cursor; n < count; ++n) {
    if (c->titles[n].words[CH_CLI_TITLE_VALUE] == 0) continue;
    *cursor = n + 1;
    return int32_t(n);
  }
  if (*cursor < count) *cursor = count;
  return -1;
}

const ChCliTitleRank* ChCliGetTitleRank(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  EDASSERTMSG(c && n < c->titleRanks.Count(), "ChCliApi.cpp: rank number past the table");
  return &c->titleRanks[n];
}

uint32_t ChCliGetTitleRankCount() {
  const ChCliContext* c = ChCliGetContext();
  return c ? c->titleRanks.Count() : 0;
}

const wchar* ChCliFormatRankValue(const ChCliTitleRank* rank) {
  if (rank->flags & CH_CLI_RANK_FLAG_TENTHS)
    return TextFormatId(kTitleTextTenths, 1, rank->value / 10, 2, rank->value % 10, 0);
  return TextFormatId(TextIdNumber, 1, rank->value, 0);
}

// The rank's text is the server's: one that is not an encoded string (or a
// rank never written) stands as no text, so the composed string stays well formed.
const wchar* ChCliGetEntryText(uint32_t n, uint32_t sexFlag, uint32_t compose) {
  const ChCliTitleRank* rank = ChCliGetTitleRank(n);
  if (!compose) return rank->text.Get();
  const wchar* text = TextIsEncoded(rank->text.Get()) ? rank->text.Get() : TextFromId(TextIdNone);
  const wchar* value = ChCliFormatRankValue(rank);
  return TextAppendIdFormat(TextFromId(sexFlag ? kTitleTextFemale : kTitleTextMale), kTitleTextRank, 10, text, 11,
                            value, 0);
}

// The decoded character summary, its codec through the message layer and its
// one writer.
#include "Ui/UiChSummaryApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Net/Proto/MsnScoreApi.h"

#include <cstring>

namespace {

// Converts a character's summary between its stored bytes and a record, and brings that record up
// to date from current values. Decoding handles two very short forms directly and passes longer
// data through the message layer's block, which encoding fills in the opposite direction. Updating
// compares before it writes and reports whether anything changed. The one piece of shared state is
// a small table of characters whose oversized summary has been logged.
constexpr uint32_t kUiChSummaryShortForm = 8;
constexpr uint32_t kUiChSummaryOutpostFlag = 0x400;
constexpr uint32_t kUiChSummaryProfessionField = 3;
// Characters whose oversized summary was logged already; beyond the table the
// log line is simply repeated.
constexpr uint32_t kUiChSummaryLoggedMax = 64;
uint8_t g_uiChSummaryLogged[kUiChSummaryLoggedMax][16];
uint32_t g_uiChSummaryLoggedCount = 0;

// True when the caller should log: the identity is not in the table yet. It is stored on the way
// out while there is room, so the next call for the same character answers false.
bool UiChSummaryNoteOversize(const uint8_t identity[16]) {
  for (uint32_t i = 0; i < g_uiChSummaryLoggedCount; ++i)
    if (!memcmp(g_uiChSummaryLogged[i], identity, 16)) return false;
  if (g_uiChSummaryLoggedCount < kUiChSummaryLoggedMax) memcpy(g_uiChSummaryLogged[g_uiChSummaryLoggedCount++], identity, 16);
  return true;
}

// Sets the map but marks the district and guild hall as none; UiChSummaryHasGuildHall reads four
// zero words as no hall.
void UiChSummaryNoPlace(UiChSummary* summary, uint32_t map) {
  summary->map = map;
  summary->district = UI_CH_DISTRICT_NONE;
  memset(summary->guildHall, 0, sizeof summary->guildHall);
}

// What the record stores for a campaign: a PvP character belongs to none of campaign 1.
uint32_t UiChSummaryStoredCampaign(uint32_t pvp, uint32_t campaign) { return pvp && campaign == 1 ? 0 : campaign; }

// Compares in order, so the same items in another order count as a change. The new values are
// narrowed to the stored widths first: a dye of 0x10005 is stored as 5 and must equal 5 here, or
// the update would report a change each time.
bool UiChSummarySameItems(const UiChSummary& summary, const UiChSummaryValues& v) {
  if (summary.items.Count() != v.count) return false;
  for (uint32_t i = 0; i < v.count; ++i) {
    const UiChSummaryItem& item = summary.items[i];
    if (item.id != v.ids[i] || item.dye != uint16_t(v.dyes[i]) || item.colour != uint8_t(v.colours[i])) return false;
  }
  return true;
}

}  // namespace

UiChSummary::UiChSummary() { UiChSummaryClear(this, 0); }

void UiChSummaryInit(UiChSummary* summary) {
  summary->items.FreeStorage();
  UiChSummaryClear(summary, 0);
}

// Campaign starts at 1, not 0. Items, pvp and flag are not touched here; UiChSummaryInit frees the
// items itself.
void UiChSummaryClear(UiChSummary* summary, uint32_t map) {
  summary->appearance = 0;
  summary->campaign = 1;
  summary->level = 0;
  summary->secondary = 0;
  UiChSummaryNoPlace(summary, map);
}

// False for too many bytes, a null pointer with a length, or data the message layer refuses; the
// record is then cleared with map 0. The converted output is optional and is set to 0 first, so
// the early exits leave it defined.
bool UiChSummaryDecode(UiChSummary* summary, uint32_t length, const uint8_t* bytes, uint32_t* converted) {
  if (converted) *converted = 0;
  if (length > UI_CH_SUMMARY_MAX || (length && !bytes)) {
    UiChSummaryClear(summary, 0);
    return false;
  }
  // The 8-byte form supplies the appearance from its first four bytes and no place. Campaign,
  // level, secondary and items keep what the record held before.
  if (length == kUiChSummaryShortForm) {
    summary->appearance = ByteGetU32(bytes);
    UiChSummaryNoPlace(summary, 0);
    return true;
  }
  // A single zero byte is handled like the short form, with appearance 0. It has to be caught
  // before the message layer gets the bytes.
  if (length == 1 && bytes[0] == 0) {
    summary->appearance = 0;
    UiChSummaryNoPlace(summary, 0);
    return true;
  }
  MsnSummary block;
  uint32_t older = 0;
  if (!MsCliDecodeSummary(length, bytes, &block, &older)) {
    UiChSummaryClear(summary, 0);
    return false;
  }
  if (converted) *converted = older;
  summary->appearance = block.a;
  summary->campaign = block.kind;
  summary->guildHall[0] = block.b;
  summary->guildHall[1] = block.c;
  summary->guildHall[2] = block.d;
  summary->guildHall[3] = block.e;
  summary->items.GrowToCount(block.n);
  for (uint32_t i = 0; i < block.n; ++i)
    summary->items[i] = {block.entryA[i], uint16_t(block.entryB[i]), uint8_t(block.entryC[i])};
  summary->level = block.p;
  summary->map = block.x;
  summary->district = block.y;
  summary->pvp = block.q;
  summary->secondary = block.r;
  summary->flag = block.s;
  return true;
}

// Tests the size before the entry's bytes are handed on. UiChSummaryDecode would refuse the length
// too, but here the character is known, so the message can be limited to once per identity while
// the table has room.
bool UiChSummaryDecodeEntry(UiChSummary* summary, const GcCharacterEntry& entry, uint32_t* converted) {
  if (entry.appearanceSize > UI_CH_SUMMARY_MAX) {
    if (UiChSummaryNoteOversize(entry.identity))
      LogMsg(2, "UiChSummaryDecodeEntry: a summary of %u bytes is longer than the entry's %u", entry.appearanceSize,
             UI_CH_SUMMARY_MAX);
    if (converted) *converted = 0;
    UiChSummaryClear(summary, 0);
    return false;
  }
  return UiChSummaryDecode(summary, entry.appearanceSize, entry.appearance, converted);
}

// Resetting the count is enough, since the search does not look past it.
void UiChSummaryTestForgetLogged() { g_uiChSummaryLoggedCount = 0; }

// The field pairs must mirror those in UiChSummaryDecode, or a summary would not survive a round
// trip.
void UiChSummaryEncode(const UiChSummary& summary, Array<uint8_t>* out) {
  MsnSummary block = {};
  block.a = summary.appearance;
  block.kind = summary.campaign;
  block.b = summary.guildHall[0];
  block.c = summary.guildHall[1];
  block.d = summary.guildHall[2];
  block.e = summary.guildHall[3];
  // Items past UI_CH_SUMMARY_ITEMS are left out, which keeps the loop inside the block's arrays.
  block.n = summary.items.Count() < UI_CH_SUMMARY_ITEMS ? summary.items.Count() : UI_CH_SUMMARY_ITEMS;
  for (uint32_t i = 0; i < block.n; ++i) {
    block.entryA[i] = summary.items[i].id;
    block.entryB[i] = summary.items[i].dye;
    block.entryC[i] = summary.items[i].colour;
  }
  block.p = summary.level;
  block.x = summary.map;
  block.y = summary.district;
  block.q = summary.pvp;
  block.r = summary.secondary;
  block.s = summary.flag;
  MsCliEncodeSummary(block, out);
}

// Answers true when the record was changed. If just the map differs and the place is not kept, the
// result is false and the old map stays; if the level differs as well, the level is written and
// the old map still stays.
bool UiChSummaryUpdate(UiChSummary* summary, const UiChSummaryValues& v) {
  EDASSERTMSG(!v.count || (v.ids && v.dyes && v.colours), "UiChSummaryUpdate: items without their arrays");
  // Compared as it would be stored, so that a PvP character of campaign 1 is
  // not a change every time.
  const uint32_t campaign = UiChSummaryStoredCampaign(v.pvp, v.campaign);
  bool same = summary->pvp == v.pvp && summary->appearance == v.appearance && summary->level == v.level &&
              summary->campaign == campaign && summary->secondary == v.secondary && summary->flag == v.flag &&
              UiChSummarySameItems(*summary, v);
  // The place counts only where it is kept: a place that would not be stored
  // is no change either.
  const bool keepsPlace =
      v.outpost && (v.map >= CONST_MAP_COUNT || !(ConstGetMission(v.map)->words[MISSION_W_FLAGS] & kUiChSummaryOutpostFlag));
  if (same && keepsPlace)
    same = !memcmp(summary->guildHall, v.guildHall, sizeof summary->guildHall) && summary->map == v.map &&
           summary->district == v.district;
  if (same) return false;

  if (keepsPlace) {
    summary->map = v.map;
    summary->district = v.district;
    memcpy(summary->guildHall, v.guildHall, sizeof summary->guildHall);
  }
  summary->appearance = v.appearance;
  summary->level = v.level;
  summary->campaign = campaign;
  summary->secondary = v.secondary;
  summary->pvp = v.pvp;
  summary->flag = v.flag;
  summary->items.GrowToCount(v.count);
  for (uint32_t i = 0; i < v.count; ++i) summary->items[i] = {v.ids[i], uint16_t(v.dyes[i]), uint8_t(v.colours[i])};
  return true;
}

// An index past the end gives false and zeros in the outputs, so callers do not read stale values.
// The colour output may be left null without an assertion.
bool UiChSummaryGetItem(const UiChSummary& summary, uint32_t index, uint32_t* id, uint32_t* dye, uint32_t* colour) {
  EDASSERTMSG(id, "UiChSummaryGetItem: no item id output");
  EDASSERTMSG(dye, "UiChSummaryGetItem: no dye output");
  const bool found = index < summary.items.Count();
  const UiChSummaryItem item = found ? summary.items[index] : UiChSummaryItem{0, 0, 0};
  if (id) *id = item.id;
  if (dye) *dye = item.dye;
  if (colour) *colour = item.colour;
  return found;
}

// The profession is unpacked from field 3 of the appearance word, so it is available after a
// short-form decode too.
uint32_t UiChSummaryGetProfession(const UiChSummary& summary) {
  return ChCliUnpackField(kUiChSummaryProfessionField, summary.appearance);
}

bool UiChSummaryHasGuildHall(const UiChSummary& summary) {
  return (summary.guildHall[0] | summary.guildHall[1] | summary.guildHall[2] | summary.guildHall[3]) != 0;
}

#pragma once
// The character summary: what the authentication server keeps with every
// character of the account (its look, campaign, professions, level and last
// place), as every pre-game screen reads it. The bytes are the message
// layer's summary encoding; this is the decoded record and its one writer.
#include "Base/rtl/ArrayApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstddef>
#include <cstdint>

// The character-list entry as the pre-game screens read it.
static_assert(offsetof(GcCharacterEntry, status) == 0);          // pending state: non-zero hides the entry
static_assert(offsetof(GcCharacterEntry, appearanceSize) == 4);  // summary length
static_assert(offsetof(GcCharacterEntry, identity) == 8);
static_assert(offsetof(GcCharacterEntry, name) == 24);           // 20 characters, zero-terminated
static_assert(offsetof(GcCharacterEntry, appearance) == 64);     // the summary bytes
static_assert(offsetof(GcCharacterEntry, value) == 128);         // refusal code

constexpr uint32_t UI_CH_REFUSAL_NONE = 0;     // the character may be played
constexpr uint32_t UI_CH_REFUSAL_RENAME = 107; // it must take a new name first
constexpr uint32_t UI_CH_SUMMARY_MAX = GC_APPEARANCE_MAX;  // summary bytes an entry holds
constexpr uint32_t UI_CH_SUMMARY_ITEMS = 5;
constexpr uint32_t UI_CH_DISTRICT_NONE = 0x6E657762;

struct UiChSummaryItem {
  uint32_t id;      // composite item id
  uint16_t dye;     // dye word
  uint8_t colour;   // dye colour byte; 0 without a custom dye
};

struct UiChSummary {
  UiChSummary();
  uint32_t appearance;     // packed appearance word (field 3 profession, 6 sex)
  uint32_t campaign;       // 0 none, 1-5
  uint32_t guildHall[4];   // the hall's guild identity; zero when none
  Array<UiChSummaryItem> items{21};  // up to five visible items
  uint32_t level;
  uint32_t map;            // map id of the last place
  uint32_t district;       // district code of the last place
  uint32_t pvp = 0;        // a PvP character
  uint32_t secondary;      // secondary profession; 0 or above 10 none
  uint32_t flag = 0;       // third one-bit value (the item kinds 17 and 19 are shown only with it)
};

// Construction: the empty item array and UiChSummaryClear with 0.
void UiChSummaryInit(UiChSummary* summary);
// Appearance 0, campaign 1, level 0, map `map`, no district, secondary 0, no
// guild hall; the items, the PvP bit and the flag stay.
void UiChSummaryClear(UiChSummary* summary, uint32_t map);
// Decodes a summary of `length` bytes: 8 bytes are the short form (the first
// word the appearance), one zero byte the empty form, every other length the
// message layer's encoding. Above UI_CH_SUMMARY_MAX bytes, or bytes the
// decoder refuses, the record is cleared with 0 and the answer is false.
// `converted` (may be null) tells that the bytes had an older version.
bool UiChSummaryDecode(UiChSummary* summary, uint32_t length, const uint8_t* bytes, uint32_t* converted);
// The same for an entry of the character list; a length above the entry's 64
// bytes is logged (once for each character) and decodes as a failure.
bool UiChSummaryDecodeEntry(UiChSummary* summary, const GcCharacterEntry& entry, uint32_t* converted);
// For tests: forgets which characters' oversized summaries were logged.
void UiChSummaryTestForgetLogged();
// Appends the encoded summary (at most five items) to `out`.
void UiChSummaryEncode(const UiChSummary& summary, Array<uint8_t>* out);

// The character's values as the game has them now.
struct UiChSummaryValues {
  uint32_t pvp;
  uint32_t outpost;  // the character stands where its place is kept
  uint32_t map;
  uint32_t district;
  uint32_t guildHall[4];
  uint32_t appearance;
  uint32_t campaign;
  uint32_t count;    // items
  const uint32_t* ids;
  const uint32_t* dyes;
  const uint32_t* colours;
  uint32_t secondary;
  uint32_t level;
  uint32_t flag;
};
// Stores the values and answers true, or answers false when they hold
// nothing new. The place is kept (and compared) only with the outpost flag,
// and then only for a map above 876 or one whose record lacks flag 0x400; a
// PvP character of campaign 1 is stored (and compared) with campaign 0.
bool UiChSummaryUpdate(UiChSummary* summary, const UiChSummaryValues& values);
// Item `index`: true and its values, or false and zeros beyond the items.
// `id` and `dye` must be given; `colour` may be null.
bool UiChSummaryGetItem(const UiChSummary& summary, uint32_t index, uint32_t* id, uint32_t* dye, uint32_t* colour);
// The primary profession (field 3 of the appearance word).
uint32_t UiChSummaryGetProfession(const UiChSummary& summary);
bool UiChSummaryHasGuildHall(const UiChSummary& summary);

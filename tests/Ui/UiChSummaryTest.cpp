// The character summary: decoding the server's bytes (short, empty, current
// and older encodings, and what is refused), the one writer's change rules,
// the encode-decode round trip and the readers.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Net/Proto/MsnScoreApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using UiChSumBytes = std::vector<uint8_t>;

// A summary record with every field set, `items` of them filled.
MsnSummary UiChSumBlock(uint32_t items) {
  MsnSummary s = {};
  s.a = 0x12345678;
  s.kind = 3;
  s.b = 0x11;
  s.c = 0x22;
  s.d = 0x33;
  s.e = 0x44;
  s.n = items;
  // Every entry is filled whatever the count says, so only the count limits what a decoder may
  // take. Entry 2 holds 102, 0x202 and 9; the values differ by slot and by array, which exposes a
  // mix-up of either.
  for (uint32_t i = 0; i < MSN_SUMMARY_ENTRIES; ++i) {
    s.entryA[i] = 100 + i;
    s.entryB[i] = 0x200 + i;
    s.entryC[i] = 7 + i;
  }
  s.p = 20;
  s.x = 248;
  s.y = 0x01020304;
  s.q = 1;
  s.r = 6;
  s.s = 1;
  return s;
}

// Copied to a vector so that tests can alter, cut or lengthen the packed bytes.
UiChSumBytes UiChSumPack(const MsnSummary& s) {
  Array<uint8_t> out;
  MsnSummaryPack(s, &out);
  return UiChSumBytes(out.begin(), out.end());
}

// A version-3 record: the guild words one word later, entries of four bytes.
UiChSumBytes UiChSumVersion3() {
  // 37 bytes: the entry count sits at offset 32 and one four-byte entry follows at 33 to 36.
  // Values are stored low byte first, so 0x78, 0x56 reads as 0x5678.
  UiChSumBytes b(37, 0);
  b[0] = 3;
  b[2] = 7;                                   // map
  b[8] = 0x78, b[9] = 0x56;                   // appearance
  b[16] = 0x11;                               // first guild-hall word
  b[32] = 1;                                  // one entry
  b[33] = 42, b[35] = 5;                      // id 42, dye 5
  return b;
}

// A record whose decoding leaves marks the failure must wipe.
UiChSummary* UiChSumDirty(UiChSummary* s) {
  // Each value differs from what clearing leaves, so a field that was missed shows. The record is
  // returned to let the call be nested. Every call adds another item.
  s->appearance = 9;
  s->campaign = 4;
  s->level = 12;
  s->map = 33;
  s->district = 1;
  s->guildHall[2] = 5;
  s->secondary = 3;
  s->items.Add({1, 2, 3});
  return s;
}

// The fields clearing with `map` sets.
void UiChSumExpectCleared(const UiChSummary& s, uint32_t map) {
  EXPECT_EQ(s.appearance, 0u);
  // The cleared campaign is 1, not 0. Items, pvp and flag are left out here because clearing does
  // not touch them.
  EXPECT_EQ(s.campaign, 1u);
  EXPECT_EQ(s.level, 0u);
  EXPECT_EQ(s.map, map);
  EXPECT_EQ(s.district, UI_CH_DISTRICT_NONE);
  EXPECT_EQ(s.secondary, 0u);
  EXPECT_FALSE(UiChSummaryHasGuildHall(s));
}

// An empty vector passes size 0 with a pointer that may be null, so the decoder must go by the
// size before it reads.
bool UiChSumDecode(UiChSummary* s, const UiChSumBytes& b, uint32_t* converted) {
  return UiChSummaryDecode(s, uint32_t(b.size()), b.data(), converted);
}

}  // namespace

TEST(UiChSummary, ConstructionAndClearing) {
  UiChSummary s;
  UiChSumExpectCleared(s, 0);
  EXPECT_EQ(s.items.Step(), 21u);
  // With the one that UiChSumDirty adds, this makes the two items expected after clearing.
  s.items.Add({5, 6, 7});
  s.pvp = 1;
  s.flag = 1;
  UiChSummaryClear(UiChSumDirty(&s), 77);
  UiChSumExpectCleared(s, 77);
  // The items and the two one-bit values are not the clearing's.
  EXPECT_EQ(s.items.Count(), 2u);
  EXPECT_EQ(s.pvp, 1u);
  EXPECT_EQ(s.flag, 1u);
}

TEST(UiChSummary, ShortAndEmptyFormsKeepTheRest) {
  struct Case {
    const char* name;
    UiChSumBytes bytes;
    uint32_t appearance;
  };
  // The longer form starts with the appearance, low byte first: 78 56 34 12 gives 0x12345678. The
  // single zero byte stands for an empty summary with appearance 0.
  const Case cases[] = {
      {"8 bytes", {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 0x12345678},
      {"one zero byte", {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiChSummary s;
    UiChSumDirty(&s);
    // A value the decoder never gives, so the 0 below proves that it was written.
    uint32_t converted = 5;
    ASSERT_TRUE(UiChSumDecode(&s, c.bytes, &converted));
    EXPECT_EQ(converted, 0u);
    EXPECT_EQ(s.appearance, c.appearance);
    // The place is reset although these forms carry none, so a stale map is not shown for the
    // character.
    EXPECT_EQ(s.map, 0u);
    EXPECT_EQ(s.district, UI_CH_DISTRICT_NONE);
    EXPECT_FALSE(UiChSummaryHasGuildHall(s));
    // Campaign, level and items are those the record had.
    EXPECT_EQ(s.campaign, 4u);
    // A full clearing would have left level 0 and campaign 1; the short forms must not go through
    // it.
    EXPECT_EQ(s.level, 12u);
    EXPECT_EQ(s.secondary, 3u);
    ASSERT_EQ(s.items.Count(), 1u);
    EXPECT_EQ(s.items[0].id, 1u);
  }
}

TEST(UiChSummary, FullEncodingFillsEveryField) {
  UiChSummary s;
  uint32_t converted = 9;
  // Packed by the protocol's own writer, so the test checks the decoder against that layout and
  // not against UiChSummaryEncode.
  ASSERT_TRUE(UiChSumDecode(&s, UiChSumPack(UiChSumBlock(5)), &converted));
  EXPECT_EQ(converted, 0u);
  EXPECT_EQ(s.appearance, 0x12345678u);
  EXPECT_EQ(s.campaign, 3u);
  EXPECT_EQ(s.guildHall[0], 0x11u);
  EXPECT_EQ(s.guildHall[3], 0x44u);
  ASSERT_EQ(s.items.Count(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.items[i].id, 100 + i);
    EXPECT_EQ(s.items[i].dye, 0x200 + i);
    EXPECT_EQ(s.items[i].colour, 7 + i);
  }
  EXPECT_EQ(s.level, 20u);
  EXPECT_EQ(s.map, 248u);
  EXPECT_EQ(s.district, 0x01020304u);
  EXPECT_EQ(s.pvp, 1u);
  EXPECT_EQ(s.secondary, 6u);
  EXPECT_EQ(s.flag, 1u);

  // Fewer items shrink the array; the out flag may be left out.
  ASSERT_TRUE(UiChSumDecode(&s, UiChSumPack(UiChSumBlock(2)), nullptr));
  EXPECT_EQ(s.items.Count(), 2u);
}

TEST(UiChSummary, OlderVersionIsConverted) {
  UiChSummary s;
  uint32_t converted = 0;
  // The result is the current layout; the flag alone tells the caller that the bytes were of an
  // older version.
  ASSERT_TRUE(UiChSumDecode(&s, UiChSumVersion3(), &converted));
  EXPECT_EQ(converted, 1u);
  EXPECT_EQ(s.appearance, 0x5678u);
  EXPECT_EQ(s.map, 7u);
  EXPECT_EQ(s.guildHall[0], 0x11u);
  ASSERT_EQ(s.items.Count(), 1u);
  EXPECT_EQ(s.items[0].id, 42u);
  EXPECT_EQ(s.items[0].dye, 5u);
  EXPECT_EQ(s.items[0].colour, 0u);
}

TEST(UiChSummary, RefusedBytesClearTheRecord) {
  UiChSumBytes six = UiChSumPack(UiChSumBlock(5));
  // Raising the count to six also needs room for a sixth entry, hence the five zero bytes;
  // otherwise the record would merely be cut short.
  six[MSN_SUMMARY_HEAD - 5] = 6;  // the count byte
  six.insert(six.end(), 5, 0);
  UiChSumBytes truncated = UiChSumPack(UiChSumBlock(3));
  // One byte short, so the last of the three entries is incomplete.
  truncated.pop_back();
  UiChSumBytes tooLong(UI_CH_SUMMARY_MAX + 1, 0);
  const UiChSumBytes packed = UiChSumPack(UiChSumBlock(1));
  // The front is a well-formed record with one item; what is wrong is the zeros that bring the
  // whole to one byte over the maximum.
  std::copy(packed.begin(), packed.end(), tooLong.begin());
  struct Case {
    const char* name;
    UiChSumBytes bytes;
  };
  // A single byte is accepted only when it is zero, and a first byte of 7 names a version the
  // decoder does not know.
  const Case cases[] = {
      {"one non-zero byte", {1}},
      {"six items", six},
      {"truncated", truncated},
      {"65 bytes", tooLong},
      {"no bytes", {}},
      {"a version from the future", {7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiChSummary s;
    UiChSumDirty(&s);
    uint32_t converted = 5;
    EXPECT_FALSE(UiChSumDecode(&s, c.bytes, &converted));
    EXPECT_EQ(converted, 0u);
    // Refusal clears the record in full, campaign and level included, so no half-decoded or
    // earlier character is left to be shown.
    UiChSumExpectCleared(s, 0);
  }
}

TEST(UiChSummary, EntryLongerThanItsBytesFailsAndIsLoggedOncePerCharacter) {
  GcCharacterEntry entry = {};
  // The entry is zeroed, so its one byte is 0.
  entry.appearanceSize = 1;  // the empty form
  UiChSummary s;
  EXPECT_TRUE(UiChSummaryDecodeEntry(&s, entry, nullptr));

  // Exactly 16 characters fill the identity, without a terminator. The identity is what separates
  // one character's log line from another's.
  memcpy(entry.identity, "UiChSummaryLong1", 16);
  // Close to the 32-bit limit: adding 16 would wrap to 0, so the size has to be compared as it is,
  // before any arithmetic.
  entry.appearanceSize = 0xFFFFFFF0;
  // An identity logged earlier would stay silent and upset the counts below.
  UiChSummaryTestForgetLogged();
  LogLines log;
  UiChSumDirty(&s);
  uint32_t converted = 3;
  EXPECT_FALSE(UiChSummaryDecodeEntry(&s, entry, &converted));
  EXPECT_EQ(converted, 0u);
  UiChSumExpectCleared(s, 0);
  // The same character fails again but adds no line, so the count stays at 1.
  EXPECT_FALSE(UiChSummaryDecodeEntry(&s, entry, nullptr));
  EXPECT_EQ(log.Count("longer than the entry"), 1u);
  // One changed bit makes it another character, which gets a line of its own.
  entry.identity[0] ^= 1;
  EXPECT_FALSE(UiChSummaryDecodeEntry(&s, entry, nullptr));
  EXPECT_EQ(log.Count("longer than the entry"), 2u);
  UiChSummaryTestForgetLogged();
}

TEST(UiChSummary, EncodeThenDecodeGivesTheSameFields) {
  UiChSummary s;
  ASSERT_TRUE(UiChSumDecode(&s, UiChSumPack(UiChSumBlock(4)), nullptr));
  Array<uint8_t> bytes;
  UiChSummaryEncode(s, &bytes);
  // The decoder refuses anything longer, so the writer must keep within the same limit.
  ASSERT_LE(bytes.Count(), UI_CH_SUMMARY_MAX);
  UiChSummary back;
  // Decoded into a fresh record, so every equal field must have come through the bytes.
  ASSERT_TRUE(UiChSummaryDecode(&back, bytes.Count(), bytes.Data(), nullptr));
  EXPECT_EQ(back.appearance, s.appearance);
  EXPECT_EQ(back.campaign, s.campaign);
  EXPECT_EQ(0, memcmp(back.guildHall, s.guildHall, sizeof s.guildHall));
  EXPECT_EQ(back.level, s.level);
  EXPECT_EQ(back.map, s.map);
  EXPECT_EQ(back.district, s.district);
  EXPECT_EQ(back.pvp, s.pvp);
  EXPECT_EQ(back.secondary, s.secondary);
  EXPECT_EQ(back.flag, s.flag);
  ASSERT_EQ(back.items.Count(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.items[i].id, s.items[i].id);
    EXPECT_EQ(back.items[i].dye, s.items[i].dye);
    EXPECT_EQ(back.items[i].colour, s.items[i].colour);
  }
}

namespace {

// A map without the outpost flag 0x400.
uint32_t UiChSumPlainMap() {
  // Gives the lowest such map. When there is none the test is marked as failed, but 0 is still
  // returned and the caller goes on.
  for (uint32_t map = 0; map < CONST_MAP_COUNT; ++map)
    if (!(ConstGetMission(map)->words[MISSION_W_FLAGS] & 0x400)) return map;
  ADD_FAILURE() << "every map has flag 0x400";
  return 0;
}

// Owns the arrays that UiChSummaryValues only points to, so it must outlive the values built from
// it.
struct UiChSumItems {
  uint32_t ids[3] = {11, 12, 13};
  uint32_t dyes[3] = {1, 2, 3};
  uint32_t colours[3] = {0, 43, 0};
};

UiChSummaryValues UiChSumValues(const UiChSumItems& items) {
  // outpost stays 0, so the map, district and guild hall given here are not taken up unless a test
  // sets it.
  UiChSummaryValues v = {};
  v.map = 248;
  v.district = 0x0A0B0C0D;
  v.guildHall[1] = 0x99;
  v.appearance = 0xABCD;
  v.campaign = 2;
  v.count = 3;
  v.ids = items.ids;
  v.dyes = items.dyes;
  v.colours = items.colours;
  v.secondary = 4;
  v.level = 15;
  return v;
}

}  // namespace

TEST(UiChSummary, UpdateStoresOnlyChanges) {
  UiChSumItems items;
  struct Case {
    const char* name;
    // The lambdas capture nothing, which lets them be stored as plain function pointers. Each
    // changes one thing, in the values or in the item arrays.
    void (*change)(UiChSummaryValues*, UiChSumItems*);
  };
  // The same items in another order count as a change, as does a smaller count over unchanged
  // arrays. Place is absent because these values are outside an outpost.
  const Case cases[] = {
      {"appearance", [](UiChSummaryValues* v, UiChSumItems*) { v->appearance ^= 1; }},
      {"level", [](UiChSummaryValues* v, UiChSumItems*) { v->level += 1; }},
      {"campaign", [](UiChSummaryValues* v, UiChSumItems*) { v->campaign = 5; }},
      {"secondary", [](UiChSummaryValues* v, UiChSumItems*) { v->secondary = 0; }},
      {"pvp", [](UiChSummaryValues* v, UiChSumItems*) { v->pvp = 1; }},
      {"flag", [](UiChSummaryValues* v, UiChSumItems*) { v->flag = 1; }},
      {"two items swapped", [](UiChSummaryValues*, UiChSumItems* i) { std::swap(i->ids[0], i->ids[1]); }},
      {"a dye", [](UiChSummaryValues*, UiChSumItems* i) { i->dyes[2] = 9; }},
      {"a dye colour", [](UiChSummaryValues*, UiChSumItems* i) { i->colours[0] = 1; }},
      {"an item fewer", [](UiChSummaryValues* v, UiChSumItems*) { v->count = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiChSummary s;
    UiChSumItems changed = items;
    // The values point into `changed`, so altering an array below is seen through them without
    // building them again. Each case starts from its own copy.
    UiChSummaryValues v = UiChSumValues(changed);
    EXPECT_TRUE(UiChSummaryUpdate(&s, v));
    // The second call reports no change, which shows that the first stored everything it compared.
    EXPECT_FALSE(UiChSummaryUpdate(&s, v));
    c.change(&v, &changed);
    EXPECT_TRUE(UiChSummaryUpdate(&s, v));
    EXPECT_FALSE(UiChSummaryUpdate(&s, v));
    uint32_t id = 0, dye = 0, colour = 0;
    // Only v.count items are read back, so the case with an item fewer stops at two.
    for (uint32_t i = 0; i < v.count; ++i) {
      ASSERT_TRUE(UiChSummaryGetItem(s, i, &id, &dye, &colour));
      EXPECT_EQ(id, changed.ids[i]);
      EXPECT_EQ(dye, changed.dyes[i]);
      EXPECT_EQ(colour, changed.colours[i]);
    }
    EXPECT_EQ(s.appearance, v.appearance);
    EXPECT_EQ(s.level, v.level);
    EXPECT_EQ(s.secondary, v.secondary);
    EXPECT_EQ(s.flag, v.flag);
  }
}

TEST(UiChSummary, PvpCharacterOfCampaignOneIsStoredWithNone) {
  UiChSumItems items;
  UiChSummaryValues v = UiChSumValues(items);
  v.pvp = 1;
  v.campaign = 1;
  UiChSummary s;
  EXPECT_TRUE(UiChSummaryUpdate(&s, v));
  // The pair pvp 1, campaign 1 is stored as campaign 0. The comparison must use that converted
  // value; held against the raw 1, the stored 0 would look like a change on every call.
  EXPECT_EQ(s.campaign, 0u);
  EXPECT_EQ(s.pvp, 1u);
  // The same values again are no change, although 1 is not what is stored.
  EXPECT_FALSE(UiChSummaryUpdate(&s, v));
  // Without pvp the same campaign 1 is kept as given, so both fields change.
  v.pvp = 0;
  EXPECT_TRUE(UiChSummaryUpdate(&s, v));
  EXPECT_EQ(s.campaign, 1u);
}

TEST(UiChSummary, PlaceIsStoredOnlyWhereTheOutpostRuleAllows) {
  const uint32_t flagged = kGdMapsFlag400[0];
  const uint32_t plain = UiChSumPlainMap();
  struct Case {
    const char* name;
    uint32_t outpost, map;
    bool stored;
  };
  // The place is kept only with outpost set and a map without the flag. Map 900 has no entry in
  // the table and counts as one without it.
  const Case cases[] = {
      {"outside an outpost", 0, plain, false},
      {"outside an outpost, a map past the table", 0, 900, false},
      {"a map without flag 0x400", 1, plain, true},
      {"a map past the table", 1, 900, true},
      {"a map with flag 0x400", 1, flagged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiChSumItems items;
    UiChSummary s;
    // An old place unlike the new one, so that keeping and replacing can be told apart.
    s.map = 5;
    s.district = 6;
    s.guildHall[0] = 7;
    UiChSummaryValues v = UiChSumValues(items);
    v.outpost = c.outpost;
    v.map = c.map;
    // True even where the place is refused, because the other fields are new to this record.
    EXPECT_TRUE(UiChSummaryUpdate(&s, v));
    EXPECT_EQ(s.map, c.stored ? c.map : 5u);
    EXPECT_EQ(s.district, c.stored ? v.district : 6u);
    EXPECT_EQ(s.guildHall[0], c.stored ? 0u : 7u);
    // The four words are replaced as a whole: the new value sets only word 1, so word 0 falls from
    // 7 to 0 when stored, and neither moves when refused.
    EXPECT_EQ(s.guildHall[1], c.stored ? 0x99u : 0u);
    // The place is a change only where it would be kept.
    EXPECT_FALSE(UiChSummaryUpdate(&s, v));
    v.district ^= 1;
    // A new district counts only where it would be stored. Otherwise each call would report a
    // change that is never kept.
    EXPECT_EQ(UiChSummaryUpdate(&s, v), c.stored);
    EXPECT_FALSE(UiChSummaryUpdate(&s, v));
  }
}

TEST(UiChSummary, Readers) {
  UiChSummary s;
  ASSERT_TRUE(UiChSumDecode(&s, UiChSumPack(UiChSumBlock(2)), nullptr));
  uint32_t id = 9, dye = 9, colour = 9;
  // The colour may be left out, whereas the id and the dye are required and assert when null.
  EXPECT_TRUE(UiChSummaryGetItem(s, 1, &id, &dye, nullptr));
  EXPECT_EQ(id, 101u);
  EXPECT_EQ(dye, 0x201u);
  // Two items make 2 the first index past the end. The call fails and zeroes the outputs, so the
  // caller is not left with the previous item's values.
  EXPECT_FALSE(UiChSummaryGetItem(s, 2, &id, &dye, &colour));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(dye, 0u);
  EXPECT_EQ(colour, 0u);
  EXPECT_XQ_ASSERT(UiChSummaryGetItem(s, 0, nullptr, &dye, &colour), "item id");
  EXPECT_XQ_ASSERT(UiChSummaryGetItem(s, 0, &id, nullptr, &colour), "dye");

  for (uint32_t profession : {0u, 1u, 10u}) {
    // The other two fields are not zero, so a reader taking bits beyond the profession's own would
    // give a wrong number.
    s.appearance = ChCliPackField(3, profession) | ChCliPackField(6, 1) | ChCliPackField(0, 5);
    EXPECT_EQ(UiChSummaryGetProfession(s), profession);
  }
  EXPECT_TRUE(UiChSummaryHasGuildHall(s));
  for (uint32_t word = 0; word < 4; ++word) {
    memset(s.guildHall, 0, sizeof s.guildHall);
    // One word alone is enough, whichever it is. Only the top bit is set, so a test for a positive
    // signed value or of the low bits would miss it.
    s.guildHall[word] = 0x80000000;
    EXPECT_TRUE(UiChSummaryHasGuildHall(s)) << word;
  }
}

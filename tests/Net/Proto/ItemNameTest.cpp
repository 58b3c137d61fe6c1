// The item name composer, compared by structure through the text fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/rtl/LogApi.h"
#include "Net/Proto/ItemNameFakes.h"
#include "Net/Proto/ItemNameInternal.h"
#include "support/TestAssert.h"

namespace {

// Packs modifier words by hand, runs them through the composer and compares the results, rendered
// as template ids with numbered arguments, against literal strings. The fixture's Build starts
// from a new composer on each call, so no flag or pending line passes from one case to the next;
// tests that need a particular state fill or keep a composer of their own. In an expected string a
// lone 2 is the line break, and a 2472 part carries the secondary texts gathered along a run. The
// order of the words matters: a name-part word affects its successor, and END closes a run.
constexpr uint32_t END = 0x80000, HIDE = 0x40000;
// The id starts at bit 20, b fills bits 8 to 17 and a bits 0 to 7, which leaves 18, 19, 30 and 31
// for the marks that tests add with |. Only b is cut to its width; an a above 0xFF would spill
// into b. Some rows read both fields as one number: W(581, 0x34, 2) holds 0x234 and shows 564.
constexpr uint32_t W(uint32_t id, uint32_t a = 0, uint32_t b = 0) { return id << 20 | (b & 0x3FF) << 8 | a; }
// A name-part word: n is the part, bit 0 the suffix, bit 17 a special name.
constexpr uint32_t Part(uint32_t id, uint32_t n, bool suffix, bool special = false) {
  // n must stay below 0x10000, or its shifted bits would reach the special mark in bit 17.
  return id << 20 | n << 1 | (suffix ? 1 : 0) | (special ? 0x20000 : 0);
}

struct Built {
  std::string full, single, desc;
};

class ItemName : public ::testing::Test {
 protected:
  // The three texts are rendered before the composer goes out of scope, so callers compare plain
  // strings. A text that was not made is expected as an empty string.
  Built Build(uint32_t type, uint32_t options, uint32_t itemFlags, std::vector<uint32_t> mods,
              uint32_t quantity = 1, uint32_t amount = 0, uint32_t g = 0) {
    ItemNameComposer c;
    HText full = nullptr, single = nullptr, desc = nullptr;
    ItemNameBuild(&c, text.Literal("Sword"), quantity, type, 0, options, itemFlags, amount, g,
                  uint32_t(mods.size()), mods.data(), &full, &single, &desc);
    return {FakeItemText::Render(full), FakeItemText::Render(single), FakeItemText::Render(desc)};
  }
  // The arguments stand in another order than in Build: words first, then type, options and item
  // flags. Type 1 is the default because it has no type header or footer that would mix with the
  // modifier lines.
  std::string Desc(std::vector<uint32_t> mods, uint32_t type = 1, uint32_t options = 0, uint32_t flags = 0) {
    return Build(type, options, flags, std::move(mods)).desc;
  }
  FakeItemText text;
  FakeItemConsts consts;
};

// Below 1000 the plain number is shown, and that includes 0 although it divides evenly. An exact
// multiple of 1000 uses 2499 in both forms. Only a remainder makes the short form (2500) and the
// long form (2501) differ: 4294967295 splits into 4294967 and 295.
TEST_F(ItemName, Amount) {
  struct Case { uint32_t value; bool shortForm; const char* expect; };
  const Case cases[] = {
      {0, true, "2498{1:0}"},     {999, false, "2498{1:999}"},       {2000, true, "2499{1:2}"},
      {2000, false, "2499{1:2}"}, {1500, true, "2500{1:1,2:500}"}, {1500, false, "2501{1:1,2:500}"},
      {0xFFFFFFFF, true, "2500{1:4294967,2:295}"},
  };
  for (const Case& c : cases) EXPECT_EQ(FakeItemText::Render(ItemNameAmount(c.value, c.shortForm)), c.expect) << c.value;
}

// The second argument picks a companion text for 1 to 3, counted from 2393, so 1 gives 2394 and 3
// gives 2396. With 0 or 4 the attribute's own text stands alone.
TEST_F(ItemName, AttribText) {
  EXPECT_EQ(FakeItemText::Render(ItemNameAttribText(7, 0)), "30007");
  EXPECT_EQ(FakeItemText::Render(ItemNameAttribText(7, 1)), "2443{10:30007,11:2394}");
  EXPECT_EQ(FakeItemText::Render(ItemNameAttribText(7, 3)), "2443{10:30007,11:2396}");
  EXPECT_EQ(FakeItemText::Render(ItemNameAttribText(7, 4)), "30007");
}

// Item flags can add a header without any option, while the header named after the type needs
// option 0x40. Some flags work only together or against each other: 0x4002 needs both its bits and
// a fitting type, and 0x4000000 takes away the line of 0x8000000.
TEST_F(ItemName, HeaderByItemFlagTypeAndOption) {
  struct Case { uint32_t type, options, flags; const char* desc; };
  const Case cases[] = {
      {1, 0, 0x800000, "2453"},        {1, 0, 0x8000000, "55327"},     {1, 0, 0xC000000, ""},
      {1, 0, 0x4002, "70534"},         {0, 0, 0x4002, ""},             {1, 0, 0x4000, ""},
      {0, 0x40, 0, "2461"},            {8, 0x40, 0, "2454"},           {11, 0x40, 0, "2457"},
      {11, 0x40, 0x20, "2458"},        {11, 0x40, 0x20120, ""},        {17, 0x40, 0, "2461"},
      {21, 0x40, 0, "2460"},           {2, 0x40, 0, ""},               {0, 0, 0, ""},
      {1, 0, 0x200000, "2452"},        {32, 0, 0x200000, "2451"},      {5, 0, 0x200000, ""},
      // Lists 0, 1 and 2 in order, joined by line breaks.
      {0, 0x40, 0x8800000, "2461 2 2453 2 55327"},
      // Coloured: kind 2 resolves by the item flags, kind 0 and 1 have their own templates.
      {1, 0x41, 0x800010, "2371{10:2453}"},
      {0, 0x41, 0xC00000, "2363{10:2461} 2 2370{10:2453}"},
      {1, 0x1, 0x200000, "2366{10:2452}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.type, c.options, c.flags, {}).desc, c.desc) << c.type << " " << c.flags;
}

TEST_F(ItemName, Runs) {
  // One run without any line end; runs split at bit 19.
  EXPECT_EQ(Desc({W(514, 3), W(515, 0, 40)}), "2430{1:3,10:2372} 2431{1:60,10:2374} 2472{10:2485}");
  // END on the first word closes its run, so the secondary text 2485 comes out before the line
  // break. Without END, as above, it waits until the last word of the shared run. 515 shows what
  // is left of 100, here 100 - 40 = 60.
  EXPECT_EQ(Desc({W(514, 3) | END, W(515, 0, 40)}), "2430{1:3,10:2372} 2472{10:2485} 2 2431{1:60,10:2374}");
  // Hidden words and words with both top bits are skipped.
  EXPECT_EQ(Desc({W(514, 3) | HIDE, W(515, 0, 40) | 0xC0000000, W(516, 0, 10)}), "2431{1:90,10:2375}");
  // A percentage of more than 100 shows 0.
  EXPECT_EQ(Desc({W(516, 0, 250)}), "2431{1:0,10:2375}");
  // Type 17 shows no modifiers.
  EXPECT_EQ(Desc({W(514, 3)}, 17), "");
}

// The attribute words come before the modifier but are printed after it. Both go into a single
// 2472 part, joined by 2475, instead of opening one each.
TEST_F(ItemName, RequirementsShareOneSecondaryPart) {
  const std::vector<uint32_t> mods = {W(1, 7, 4), W(14, 2, 5), W(581, 12)};
  EXPECT_EQ(Desc(mods), "2438{1:12,10:2377} 2472{10:2473{1:7,10:30004} 2475 2483{1:2,10:30005}}");
  // Requirement marking with a pending requirement, and coloured lines.
  EXPECT_EQ(Desc(mods, 1, 0x201), "2366{10:2438{1:12,10:2377}} 2369{10:2472{10:2473{1:7,10:30004} 2475 2483{1:2,10:30005}}}");
  // Word 3 is secondary text too, but leaves no requirement pending, so with the same options its
  // part keeps the 2366 of the main line where the attribute words got 2369.
  EXPECT_EQ(Desc({W(3), W(581, 12)}, 1, 0x201), "2366{10:2438{1:12,10:2377}} 2366{10:2472{10:2477}}");
}

// The 581 after each tested word supplies a main line for the secondary text to follow. A null
// expectation means that the word adds nothing and the main line stands alone, as with the
// out-of-table value 13 of word 11.
TEST_F(ItemName, SecondaryWords) {
  struct Case { uint32_t word; const char* secondary; };
  const Case cases[] = {
      {W(3), "2477"},          {W(4), "2480"},          {W(5, 0, 2), "2476{10:35002}"},
      {W(5, 0, 14), "2476{10:3}"}, {W(6, 0, 30) | 0x80000000, "2473{1:30,10:2390}"},
      {W(8, 0, 3), "2479{10:33003}"}, {W(9), "2484"},   {W(10), "2496"},  {W(12), "2489"},
      {W(13), "2495"},         {W(17), "2490"},         {W(18), "52062"}, {W(19), "52064"},
      {W(11, 0, 2), "52124{10:931}"}, {W(20, 0, 29), "52125{10:51773}"}, {W(11, 0, 13), nullptr},
      {W(15, 0, 7), "27726{1:7}"}, {W(16, 0, 7), "31874{1:7}"}, {W(2), nullptr},
  };
  for (const Case& c : cases) {
    std::string expect = "2438{1:1,10:2377}";
    // The null check has to come first, since a std::string cannot be built from a null pointer.
    if (c.secondary) expect += std::string(" 2472{10:") + c.secondary + "}";
    EXPECT_EQ(Desc({c.word, W(581, 1)}), expect) << std::hex << c.word;
  }
  // Word 6 without the requirement mark makes the whole line, in list 2.
  EXPECT_EQ(Desc({W(581, 1), W(6, 0, 30)}), "2474{1:30,10:2389}");
  // In the case above, word 6 replaced the unfinished line of 581. Here END has already put the
  // 580 line away, so both lines survive.
  EXPECT_EQ(Desc({W(580, 0, 1) | END, W(6, 0, 30)}), "2464{1:1} 2 2474{1:30,10:2389}");
}

TEST_F(ItemName, NamePartsActOnTheNextWordOnly) {
  // An empty suffix part lets the next attribute word name the suffix.
  EXPECT_EQ(Build(1, 0, 0, {Part(7, 0, true), W(606, 4, 9)}).full, "2355{10:'Sword',11:30009}");
  // 514 comes between the empty part and 606 and uses up the chance to name the suffix, so the
  // name stays bare.
  EXPECT_EQ(Build(1, 0, 0, {Part(7, 0, true), W(514, 1), W(606, 4, 9)}).full, "'Sword'");
  EXPECT_EQ(Build(1, 0, 0, {Part(7, 3, false)}).full, "2352{10:'Sword',11:40003}");
  EXPECT_EQ(Build(1, 0, 0, {Part(595, 3, false)}).full, "2352{10:'Sword',11:40003}");
  // The first prefix wins.
  EXPECT_EQ(Build(1, 0, 0, {Part(7, 3, false), Part(7, 4, false)}).full, "2352{10:'Sword',11:40003}");
  // Items marked 0x10 without 0x10000000 take no prefix.
  EXPECT_EQ(Build(1, 0, 0x10, {Part(7, 3, false)}).full, "'Sword'");
  // A special name is a line for most types and the name itself for type 8.
  Built b = Build(1, 0, 0, {Part(7, 4, false, true)});
  EXPECT_EQ(b.full, "'Sword'");
  EXPECT_EQ(b.desc, "56261{10:40004}");
  b = Build(8, 0, 0, {Part(7, 4, false, true)});
  EXPECT_EQ(b.full, "56261{10:40004}");
  EXPECT_EQ(b.desc, "");
  // Option 0x100 skips the name-part word and the word after it.
  b = Build(1, 0x100, 0, {Part(7, 3, false), W(514, 3), W(581, 2)});
  // 514 is lost together with the name part, which is why its secondary text 2485 is absent below;
  // 581 is the first word that counts again.
  EXPECT_EQ(b.full, "'Sword'");
  EXPECT_EQ(b.desc, "2438{1:2,10:2377}");
}

// A quantity other than 1, or the plural flag even at 1, selects a template with the count as
// argument 1. The base name is argument 10. A suffix is argument 12 when a prefix takes 11, and
// moves to 11 when it stands alone. The composer is filled by hand, so flag combinations are
// tested without finding words that lead to them.
TEST_F(ItemName, FinalNames) {
  struct Case { bool p, s, alt, plural; uint32_t qty; const char* expect; };
  const Case cases[] = {
      {false, false, false, false, 1, "'Sword'"},
      {false, false, false, false, 5, "2357{1:5,10:'Sword'}"},
      {false, false, false, true, 1, "2357{1:1,10:'Sword'}"},
      {true, true, false, false, 2, "2359{1:2,10:'Sword',11:'P',12:'S'}"},
      {true, true, true, false, 2, "2360{1:2,10:'Sword',11:'P',12:'S'}"},
      {true, false, true, false, 2, "2358{1:2,10:'Sword',11:'P'}"},
      {false, true, false, false, 2, "2361{1:2,10:'Sword',11:'S'}"},
      {false, true, true, false, 2, "2362{1:2,10:'Sword',11:'S'}"},
      {true, true, false, false, 1, "2353{10:'Sword',11:'P',12:'S'}"},
      {true, true, true, false, 1, "2354{10:'Sword',11:'P',12:'S'}"},
      {true, false, false, false, 1, "2352{10:'Sword',11:'P'}"},
      {false, true, false, false, 1, "2355{10:'Sword',11:'S'}"},
      {false, true, true, false, 1, "2356{10:'Sword',11:'S'}"},
  };
  for (const Case& k : cases) {
    ItemNameComposer c;
    c.baseName = text.Literal("Sword");
    if (k.p) c.prefix = text.Literal("P");
    if (k.s) c.suffix = text.Literal("S");
    if (k.alt) c.flags |= ITEMNAME_F_ALT_SUFFIX;
    if (k.plural) c.flags |= ITEMNAME_F_PLURAL;
    EXPECT_EQ(FakeItemText::Render(ItemNameFinal(&c, k.qty)), k.expect);
  }
  // A base name is a precondition: without one the call asserts instead of returning an empty
  // name.
  ItemNameComposer none;
  EXPECT_XQ_ASSERT(ItemNameFinal(&none, 1), "base name");
}

// The name takes its colour from the item flags, with 0x10000000 changing the result of 0x10. With
// no flags it also depends on the description: a resolved line turns 2365 into 2367, so the lines
// must be built before the name is wrapped.
TEST_F(ItemName, ColouredNameByItemFlags) {
  struct Case { uint32_t flags; std::vector<uint32_t> mods; uint32_t wrap; };
  const Case cases[] = {
      {0x10000010, {}, 65820}, {0x10, {}, 2371}, {0x20000, {}, 2368}, {0x400000, {}, 2370},
      {0, {W(514, 1)}, 2367},  // a line of kind 2 was resolved by the item's flags
      {0, {}, 2365},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Build(1, 1, c.flags, c.mods).full, std::to_string(c.wrap) + "{10:'Sword'}") << std::hex << c.flags;
}

TEST_F(ItemName, AmountsAndFooters) {
  // Type 20 names its amount.
  Built b = Build(20, 0, 0, {}, 3, 7);
  // The count shown is the amount 7, not the quantity 3, and the single name carries no count.
  EXPECT_EQ(b.full, "2357{1:7,10:'Sword'}");
  EXPECT_EQ(b.single, "'Sword'");
  // The amount line: quantity x amount, saturated.
  EXPECT_EQ(Build(1, 0x80, 1, {}, 1500, 2).desc, "2442{10:2393,11:2499{1:3}}");
  // Without saturation 0xFFFFFFFF x 2 would wrap to 0xFFFFFFFE and end in 294 instead of 295.
  EXPECT_EQ(Build(1, 0x80, 1, {}, 0xFFFFFFFF, 2).desc, "2442{10:2393,11:2500{1:4294967,2:295}}");
  EXPECT_EQ(Build(20, 0x80, 1, {}, 1500, 2).desc, "");
  EXPECT_EQ(Build(3, 0x80, 1, {}, 1500, 2).desc, "");
  EXPECT_EQ(Build(1, 0x80, 0, {}, 1500, 2).desc, "");
  // The quantity suffix: a footer of kind 8 and 71729 after the name.
  b = Build(1, 0x8, 0, {}, 1, 0, 2500);
  // The figure comes from the last argument, g, not from the quantity: 2500 gives 2 and 500. With
  // g at 0 the name gets no addition even though option 0x8 is set.
  EXPECT_EQ(b.desc, "2442{10:71728,11:2500{1:2,2:500}}");
  EXPECT_EQ(b.full, "'Sword' 71729");
  EXPECT_EQ(Build(1, 0x8, 0, {}, 1, 0, 0).full, "'Sword'");
  EXPECT_EQ(Build(1, 0x9, 0, {}, 1, 0, 2000).desc, "71727{10:2442{10:71728,11:2499{1:2}}}");
  // Type footers.
  const uint32_t footers[][2] = {{0, 2462}, {17, 2462}, {8, 2455}, {10, 2456}, {14, 2459}, {31, 2463}, {33, 771}, {34, 770}};
  for (auto& f : footers) EXPECT_EQ(Build(f[0], 0x20, 0, {}).desc, std::to_string(f[1])) << f[0];
  EXPECT_EQ(Build(1, 0x20, 0, {}).desc, "");
}

// Signed fields choose the template by sign and print the magnitude: ten-bit 0x3FB in 527 is -5
// and gives 2430 with 5, while +5 gives 2436. Row 649 does the same over 18 bits, where 0x3FFFD is
// -3. Several rows also depend on their neighbours or on the item type, for example 587, which
// makes a line for type 8 and none for type 1.
TEST_F(ItemName, ModifierRows) {
  struct Case { uint32_t type, flags; std::vector<uint32_t> mods; const char* desc; };
  const Case cases[] = {
      {1, 0, {W(513, 4)}, "2430{1:4,10:2372} 2472{10:2484}"},
      {1, 0, {W(514, 3)}, "2430{1:3,10:2372} 2472{10:2485}"},
      {1, 0, {W(527, 0, 5)}, "2436{1:5,10:2372}"},
      {1, 0, {W(527, 0, 0x3FB)}, "2430{1:5,10:2372}"},
      {1, 0, {W(579, 6, 12), W(578, 40)}, "2436{1:6,10:30012} 2472{10:2494{10:31040}}"},
      {1, 0, {W(580, 0, 7)}, "2464{1:7}"},
      {1, 0, {W(581, 0x34, 2)}, "2438{1:564,10:2377}"},
      {1, 0, {W(582, 41)}, "2468{10:31041} 2472{10:2481}"},
      {1, 0, {W(583, 41)}, "2471{10:31041} 2472{10:2481}"},
      {1, 0, {W(584, 0, 2)}, "2440{10:35002}"},
      {1, 0, {W(584, 0, 2), W(514, 1), W(584, 0, 3)}, "2430{1:1,10:2372} 2441{10:35003} 2472{10:2485}"},
      {8, 0, {W(587, 0, 4)}, "2443{10:2380,11:35004}"},
      {1, 0, {W(587, 0, 4)}, ""},
      {1, 0, {W(589, 0, 1)}, "2442{10:2378,11:34001}"},
      {1, 0, {W(589, 0, 3)}, ""},
      {1, 0, {W(600, 40), W(601, 2)}, "32040{1:40015} 2472{10:2481}"},
      {1, 0, {W(600, 41)}, "32041{1:41000} 2472{10:2482}"},
      {1, 0, {W(603, 0, 4)}, "37404{10:37287}"},
      {8, 0x4000000, {W(603, 0, 4)}, "37404{10:56363{10:37287}}"},
      {2, 0, {W(620)}, "2442{10:120620,11:51815} 2 2442{10:120620,11:51816} 2 2442{10:120620,11:51817}"},
      {20, 0, {W(621)}, "120802 2 120803"},
      {1, 0, {649u << 20 | 0x3FFFD}, "2430{1:3,10:2069}"},
      {1, 0, {649u << 20 | 3}, "2436{1:3,10:2069}"},
      {1, 0, {W(576, 1), W(633, 1, 2), W(650, 1)}, ""},
      {1, 0, {W(530, 9)}, "2437{1:9,10:120530}"},
  };
  for (const Case& c : cases) {
    std::string mods;
    // The mask drops the two top bits, so a failure message lists the bare ids.
    for (uint32_t w : c.mods) mods += std::to_string(w >> 20 & 0x3FF) + " ";
    EXPECT_EQ(Build(c.type, 0, c.flags, c.mods).desc, c.desc) << mods;
  }
}

TEST_F(ItemName, ModifierRowsNameTheItem) {
  // 578 and 579 with the suffix flag name the suffix; 587 with the prefix
  // flag names the profession's prefix; 589 names the suffix in its own templates.
  EXPECT_EQ(Build(1, 0, 0, {W(579, 6, 12), Part(7, 0, true), W(578, 40)}).full, "2355{10:'Sword',11:31040}");
  // 579 names the suffix here because it directly follows the empty part; in the case above it
  // came first and the suffix went to 578.
  EXPECT_EQ(Build(1, 0, 0, {Part(7, 0, true), W(579, 6, 12)}).full, "2355{10:'Sword',11:30012}");
  // The test keeps this composer to read the profession and the flag afterwards. Null is passed
  // for the two texts it does not want.
  ItemNameComposer c;
  HText full = nullptr;
  const uint32_t mods[] = {Part(7, 0, false), W(587, 0, 4)};
  ItemNameBuild(&c, text.Literal("Sword"), 1, 1, 0, 0, 0, 0, 0, 2, mods, &full, nullptr, nullptr);
  EXPECT_EQ(FakeItemText::Render(full), "2352{10:'Sword',11:36004}");
  EXPECT_EQ(c.profession, 4u);
  EXPECT_TRUE(c.flags & ITEMNAME_F_PROFESSION_PREFIX);
  EXPECT_EQ(Build(1, 0, 0, {W(589, 0, 3)}, 2).full, "2362{1:2,10:'Sword',11:34003}");
  EXPECT_EQ(Build(1, 0, 0, {W(589, 0, 1)}).full, "2356{10:'Sword',11:34001}");
}

// Looking up each row's id must return that very row, so a repeated id would fail here. The bounds
// match the three lists and the line kinds that can be flushed; kind 9 asserts.
TEST_F(ItemName, ModifierTableCoversEveryKind) {
  uint32_t count = 0;
  const ItemModRow* rows = ItemModRows(&count);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(ItemModFind(rows[i].id), &rows[i]);
    EXPECT_LE(rows[i].list, 2);
    EXPECT_LE(rows[i].kind, 8);
    // Every row makes a line or changes state; each is safe alone.
    Build(1, 1, 0, {W(rows[i].id, 4, 1)});
  }
  // Having no row does not mean having no effect: 513 still makes a line in ModifierRows.
  for (uint32_t id : {513u, 576u, 586u, 588u, 590u, 597u, 604u, 612u, 614u, 616u, 630u, 633u, 647u, 650u})
    EXPECT_EQ(ItemModFind(id), nullptr) << id;
}

// The sink is a plain function without a context argument, so the collected texts have to live in
// a global, which the test clears before use.
std::vector<std::u16string> g_logged;
void Collect(int, const wchar* t) { g_logged.push_back(t); }

// Counts messages that contain the text, not occurrences inside one message. Narrowing each
// character is enough for the ASCII phrases searched for.
size_t CountLogged(const char* text) {
  size_t n = 0;
  for (const auto& s : g_logged) {
    std::string narrow(s.begin(), s.end());
    n += narrow.find(text) != std::string::npos;
  }
  return n;
}

// Bad words are mixed with good ones to show that skipping one leaves the rest intact. Places are
// hit more than once, such as name parts 549 and 600, yet each phrase must be logged once. The
// 1000 for 578 is split into 0xE8 and 3, which W packs back into one number.
TEST_F(ItemName, OutOfRangeWordsAreSkippedAndLoggedOncePerPlace) {
  g_logged.clear();
  LogAddSink(Collect);
  const std::vector<uint32_t> mods = {
      W(1, 1, 51),  W(14, 1, 60), W(8, 0, 12),  W(8, 0, 40),  Part(7, 549, false), Part(7, 600, true),
      W(587, 0, 14), W(587, 0, 20), W(589, 0, 14), W(633, 1, 51), W(578, 1000 & 0xFF, 1000 >> 8),
      W(514, 3), W(606, 1, 70), Part(7, 3, false), W(581, 2)};
  const Built b = Build(1, 0, 0, mods);
  LogRemoveSink(Collect);
  EXPECT_EQ(b.desc, "2430{1:3,10:2372} 2438{1:2,10:2377} 2472{10:2485}");
  // The first prefix wins, so 40003 also proves that the bad part 549 did not occupy the prefix.
  EXPECT_EQ(b.full, "2352{10:'Sword',11:40003}");
  EXPECT_EQ(CountLogged("unknown attribute"), 1u);
  EXPECT_EQ(CountLogged("unknown table entry"), 1u);
  EXPECT_EQ(CountLogged("unknown name part"), 1u);
  EXPECT_EQ(CountLogged("unknown profession"), 1u);
  EXPECT_EQ(CountLogged("unknown item text"), 1u);
  EXPECT_EQ(CountLogged("unknown skill"), 1u);
}

TEST_F(ItemName, FlushOfABadKindIsAnInternalError) {
  ItemNameComposer c;
  c.line = text.Literal("x");
  c.lineKind = 9;
  EXPECT_XQ_ASSERT(ItemNameFlush(&c), "line kind");
  // The line is still there after the failed flush, so correcting the kind is enough to bring it
  // out.
  c.lineKind = 1;
  ItemNameFlush(&c);
  EXPECT_EQ(FakeItemText::Render(ItemNameJoinLists(&c)), "'x'");
  ItemNameComposer empty;
  EXPECT_EQ(ItemNameJoinLists(&empty), nullptr);
}

}  // namespace

// The template windows' shared pieces: the equipment check and its items'
// profession, the per-slot requests that apply an equipment template, the
// refusal texts, the encode check, the storage menu's items, their disabled
// state and the records it broadcasts, and the summary's heading order,
// attribute line, equipment icons and code request.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Inventory/InvEquipmentApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "support/LogLines.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmTemplatesKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

class TemplatesPiecesTest : public GmTemplatesKit {};

// An entry: slot, item, the upgrades, the dye word.
struct Entry {
  uint32_t slot, item;
  std::vector<uint32_t> upgrades;
  uint32_t style;
};
EquipTemplate Tpl(std::initializer_list<Entry> entries) {
  EquipTemplate t{};
  for (const Entry& e : entries) {
    EquipTemplateEntry& out = t.entries[t.count++];
    out.slot = e.slot, out.item = e.item, out.style = e.style;
    out.extraCount = uint32_t(e.upgrades.size());
    for (uint32_t k = 0; k < out.extraCount; ++k) out.extras[k] = e.upgrades[k];
  }
  return t;
}

const EquipTemplate* Ptr(const EquipTemplate& t) { return &t; }

// The leading string id of an encoded text (0 for none).
uint32_t TextId(const wchar* text) {
  if (!text) return 0;
  uint32_t id = 0;
  uint64_t key = 0;
  TextParseStringRef(text, TextTermOf(text), &id, &key);
  return id;
}

// The check of equipment, as one table: the player without flag 11 fails
// with no reason; only slots 2 and up count; an item's profession comes from
// the item, else from its upgrades (the first one's wins, being read last);
// another profession than the character's sets bit 16.
TEST_F(TemplatesPiecesTest, EquipmentCheck) {
  Hero(6);
  struct Case {
    const char* what;
    uint32_t flags, agent;
    EquipTemplate tpl;
    int pass;
    uint32_t reasons, profession;
  } cases[] = {
      {"the player without flag 11", 0, kGmVendorKitOwnAgent, Tpl({{2, kPvpHelm, {}, 0}}), 0, 0, 11},
      {"a helm of the player's profession", 0x800, kGmVendorKitOwnAgent, Tpl({{2, kPvpHelm, {}, 0}}), 1, 0, 1},
      {"the same helm for Kai", 0x800, kGmPvpKitHero, Tpl({{2, kPvpHelm, {}, 0}}), 0, 16, 1},
      {"weapons are not judged", 0x800, kGmPvpKitHero, Tpl({{0, kPvpAxe, {}, 0}}), 1, 0, 11},
      {"no item: the upgrades, first wins", 0x800, kGmPvpKitHero,
       Tpl({{3, 0, {kPvpEnchanting, kPvpHonour}, 0}}), 0, 16, 1},
      {"an item of another profession", 0x800, kGmVendorKitOwnAgent, Tpl({{3, kPvpAxe2, {}, 0}}), 0, 16, 2},
      {"a slot no bag has (server data) is passed over", 0x800, kGmVendorKitOwnAgent, Tpl({{9, kPvpAxe2, {}, 0}}),
       1, 0, 11},
      {"items of any profession", 0x800, kGmVendorKitOwnAgent, Tpl({{4, kPvpCoat, {kPvpInsignia}, 0}}), 1, 0,
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnFlags(c.flags);
    uint32_t reasons = 99, profession = 99;
    EXPECT_EQ(EquipTemplateCheck(c.agent, &c.tpl, &reasons, &profession), c.pass);
    EXPECT_EQ(reasons, c.reasons);
    EXPECT_EQ(profession, c.profession);
  }
}

// Applying equipment slot by slot, as one table: a normal item stays; an
// entry's item goes into an empty or PvP slot; an entry without an item
// leaves the player's empty slot alone but sends item 0 for a hero.
TEST_F(TemplatesPiecesTest, EquipmentApplyPerSlot) {
  Hero(6);
  struct Case {
    const char* what;
    uint32_t agent;
    uint32_t slotFlags;  // of the item in slot 2; ~0u: empty
    uint32_t item;
    std::vector<Ids> sent;
  } cases[] = {
      {"player, empty slot, entry item", kGmVendorKitOwnAgent, ~0u, kPvpHelm,
       {{kGmPvpKitBag, kPvpHelm, 3, 2, 255, kPvpInsignia}}},
      {"player, empty slot, no item", kGmVendorKitOwnAgent, ~0u, 0, {}},
      {"player, normal item stays", kGmVendorKitOwnAgent, 0, kPvpHelm, {}},
      {"player, PvP item replaced", kGmVendorKitOwnAgent, 0x10000000, kPvpHelm,
       {{kGmPvpKitBag, kPvpHelm, 3, 2, 255, kPvpInsignia}}},
      {"hero, empty slot, no item", kGmPvpKitHero, ~0u, 0, {{kGmPvpKitHeroBag, 0, 3, 2, 255, kPvpInsignia}}},
  };
  uint32_t itemId = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.slotFlags != ~0u) Equip(++itemId, 7, c.slotFlags, 2);
    Frame();
    Requests(140);
    // A hero's helm check refuses another profession: the entries here name items of any.
    const EquipTemplate tpl = Tpl({{2, c.agent == kGmPvpKitHero ? 0 : c.item, {kPvpInsignia}, 3}});
    ASSERT_TRUE(EquipTemplateCheck(c.agent, &tpl, nullptr, nullptr));
    EquipTemplateApply(c.agent, &tpl);
    Frame();
    EXPECT_EQ(Creations(), c.sent);
    if (c.slotFlags != ~0u) Unequip(itemId, 5);
    Frame();
  }
}

// A PvP item in the slot, and a hero's slots, as one table: the player's own
// PvP item is made again from its index with the entry's upgrades when the
// entry names no item; a hero's is replaced by item 0; an entry's item
// replaces a PvP item for both; a hero's normal item stays. Each case has a
// slot of its own, filled before the template is applied.
TEST_F(TemplatesPiecesTest, EquipmentApplyOverPvpItems) {
  Hero(6);
  constexpr uint32_t kPvp = 0x10000000, kNormal = 0, kEmpty = ~0u;
  struct Case {
    const char* what;
    uint32_t agent, slot, flags, item;
    std::vector<Ids> sent;
  } cases[] = {
      {"player, PvP item, no entry item: its own index", kGmVendorKitOwnAgent, 3, kPvp, 0,
       {{kGmPvpKitBag, kPvpHelm, 3, 3, 255, kPvpInsignia}}},
      {"player, PvP item, entry item", kGmVendorKitOwnAgent, 4, kPvp, kPvpCoat,
       {{kGmPvpKitBag, kPvpCoat, 3, 4, 255, kPvpInsignia}}},
      {"hero, PvP item, no entry item: item 0", kGmPvpKitHero, 2, kPvp, 0,
       {{kGmPvpKitHeroBag, 0, 3, 2, 255, kPvpInsignia}}},
      {"hero, PvP item, entry item", kGmPvpKitHero, 0, kPvp, kPvpSword,
       {{kGmPvpKitHeroBag, kPvpSword, 3, 0, 255, kPvpInsignia}}},
      {"hero, normal item stays", kGmPvpKitHero, 1, kNormal, kPvpBow, {}},
      {"hero, empty slot, entry item", kGmPvpKitHero, 4, kEmpty, kPvpCoat,
       {{kGmPvpKitHeroBag, kPvpCoat, 3, 4, 255, kPvpInsignia}}},
  };
  uint32_t itemId = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.flags != kEmpty) {
      const bool hero = c.agent == kGmPvpKitHero;
      Equip(++itemId, 7, c.flags, c.slot, hero ? kGmPvpKitHeroBag : kGmPvpKitBag,
            hero ? kGmPvpKitHeroEquipBag : kGmPvpKitEquipBag);
      // The PvP item's index is its modifier 630.
      const uint32_t index = (630u << 20) | kPvpHelm;
      if (c.flags == kPvp) ItCliItemSetDetails(itemId, 0, 1, u"\u0108\u0107Own\u0001", 1, &index);
    }
    Frame();
    Requests(140);
    const EquipTemplate tpl = Tpl({{c.slot, c.item, {kPvpInsignia}, 3}});
    ASSERT_TRUE(EquipTemplateCheck(c.agent, &tpl, nullptr, nullptr));
    EquipTemplateApply(c.agent, &tpl);
    Frame();
    EXPECT_EQ(Creations(), c.sent);
  }
}

// The refusal texts by reason bits: the profession wins over the chapters,
// both chapters have their own text, the unlock comes last, and bit 1 alone
// has none.
TEST_F(TemplatesPiecesTest, ReasonTexts) {
  struct Case {
    uint32_t reasons, id;
  } cases[] = {{16 | 4 | 2, 47356}, {4 | 8, 47353}, {4 | 2, 47354}, {8, 47355}, {2, 47352}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasons);
    EXPECT_EQ(TextId(TemplateReasonText(kGmVendorKitOwnAgent, c.reasons, 2, 3)), c.id);
  }
  EXPECT_EQ(TextId(TemplateKindText(0, 0)), 54246u);
  EXPECT_EQ(TextId(TemplateKindText(0, 1)), 54245u);
}

// What the code can hold: twelve attributes, no primary profession, slot 8
// and a style the decoder refuses are never handed to the encoder.
TEST_F(TemplatesPiecesTest, EncodeCheck) {
  SkillTemplate skill{};
  skill.primary = 1;
  skill.attribCount = 11;
  EXPECT_TRUE(SkillTemplateEncodable(&skill));
  skill.attribCount = 12;
  EXPECT_FALSE(SkillTemplateEncodable(&skill));
  skill.attribCount = 0;
  skill.primary = 0;
  EXPECT_FALSE(SkillTemplateEncodable(&skill));
  skill.primary = 11;
  EXPECT_FALSE(SkillTemplateEncodable(&skill));
  EXPECT_TRUE(EquipTemplateEncodable(Ptr(Tpl({{7, kPvpHelm, {30, 31, 32}, 13}}))));
  EXPECT_FALSE(EquipTemplateEncodable(Ptr(Tpl({{8, kPvpHelm, {}, 0}}))));
  EXPECT_FALSE(EquipTemplateEncodable(Ptr(Tpl({{2, kPvpHelm, {}, 1}}))));
  EXPECT_FALSE(EquipTemplateEncodable(Ptr(Tpl({{2, 340, {}, 0}}))));
}

// The menu's items by kind and character: load and save of the kind, the
// manager, then the code item; without a character no load or save; kind 2
// the manager alone. Each is disabled while its window is open; the code
// item follows the code window of the menu's own kind.
TEST_F(TemplatesPiecesTest, StorageMenuItems) {
  struct Case {
    const char* what;
    uint32_t agent, kind;
    std::vector<uint32_t> open;
    Strings items;
  } cases[] = {
      {"equipment of the player", kGmVendorKitOwnAgent, 1, {}, {"1", "3", "2", "0"}},
      {"skills without a character", 0, 0, {}, {"2", "0"}},
      {"no kind", kGmVendorKitOwnAgent, 2, {}, {"2"}},
      {"equipment load window open", kGmVendorKitOwnAgent, 1, {2}, {"1-", "3", "2", "0"}},
      {"skill load window open, equipment menu", kGmVendorKitOwnAgent, 1, {3}, {"1", "3", "2", "0"}},
      {"manager open", kGmVendorKitOwnAgent, 0, {4}, {"1", "3", "2-", "0"}},
      {"skill code window open, skill menu", kGmVendorKitOwnAgent, 0, {1}, {"1", "3", "2", "0-"}},
      {"equipment code window open, skill menu", kGmVendorKitOwnAgent, 0, {0}, {"1", "3", "2", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool& o : windowOpen) o = false;
    for (uint32_t i : c.open) windowOpen[i] = true;
    const FrId menu = Menu(c.agent, c.kind);
    const Vec2 size = FrGetPreferredSize(menu, Vec2{200, 200});
    EXPECT_EQ(size.x, 23.0f);
    EXPECT_EQ(size.y, 23.0f);
    OpenList(menu);
    EXPECT_EQ(Items(menu), c.items);
    FrDestroy(menu);
    Frame();
  }
}

// An open or close of a window of the menu's kind rebuilds the open list
// with the window's new state; one of the other kind leaves it.
TEST_F(TemplatesPiecesTest, StorageMenuGoesStale) {
  const FrId menu = Menu(kGmVendorKitOwnAgent, 1);
  OpenList(menu);
  ASSERT_EQ(Items(menu), (Strings{"1", "3", "2", "0"}));
  windowOpen[5] = true;
  GameEvtGmTemplateOpenRec skills{0, kGmVendorKitOwnAgent, 0, nullptr};
  GameEvtSend<GameEvtGmTemplateSave>(&skills);
  EXPECT_EQ(Items(menu), (Strings{"1", "3", "2", "0"})) << "a skill window does not concern the menu";
  GameEvtGmTemplateOpenRec equip{1, kGmVendorKitOwnAgent, 0, nullptr};
  GameEvtSend<GameEvtGmTemplateSave>(&equip);
  EXPECT_EQ(Items(menu), (Strings{"1", "3-", "2", "0"}));
  windowOpen[5] = false;
  GameEvtGmTemplateCloseRec closed{5};
  GameEvtSend<GameEvtGmTemplateClose>(&closed);
  EXPECT_EQ(Items(menu), (Strings{"1", "3", "2", "0"}));
}

// A chosen item broadcasts its window's request with the menu's kind and character.
TEST_F(TemplatesPiecesTest, StorageMenuChoices) {
  const FrId menu = Menu(kGmPvpKitHero, 1);
  for (uint32_t value : {0u, 1u, 2u, 3u}) FrNotifyParent(FrGetChild(menu, 0), 7, value, 0);
  EXPECT_EQ(heard, (Strings{"code 41 1 |", "load 1 41", "manage 1", "save 1 41"}));
}

// A skill template from the player: ranks of 0 are left out, 3068 on the
// bar is kept as 411; a thirteenth ranked attribute is logged and left out,
// and the twelve kept are more than the code holds.
TEST_F(TemplatesPiecesTest, SkillTemplateFromTheCharacter) {
  Attribute(1, 10);
  Attribute(2, 0);
  Attribute(3, 7);
  Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({3068, 5, 0, 0, 0, 0, 0, 9})},
             {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  SkillTemplate tpl{};
  SkillTemplateFromCharacter(kGmVendorKitOwnAgent, &tpl);
  EXPECT_EQ(tpl.primary, 1u);
  EXPECT_EQ(Ids(tpl.attribIds, tpl.attribIds + tpl.attribCount), (Ids{1, 3}));
  EXPECT_EQ(Ids(tpl.attribValues, tpl.attribValues + tpl.attribCount), (Ids{10, 7}));
  EXPECT_EQ(Ids(tpl.skills, tpl.skills + 8), (Ids{411, 5, 0, 0, 0, 0, 0, 9}));
  EXPECT_TRUE(SkillTemplateEncodable(&tpl));

  for (uint32_t a = 4; a <= 14; ++a) Attribute(a, 1);
  LogLines log;
  SkillTemplateFromCharacter(kGmVendorKitOwnAgent, &tpl);
  EXPECT_EQ(tpl.attribCount, 12u);
  EXPECT_TRUE(log.Has("more than 12 ranked"));
  EXPECT_FALSE(SkillTemplateEncodable(&tpl));
}

// The skill a template records for a bar's skill, as one table: a variant
// stands for its counterpart, 3068 is kept as 411, others as they are.
TEST_F(TemplatesPiecesTest, TemplateSkillIds) {
  const ConstSkillRec* variant = ConstGetSkill(kGdSkillVariant);
  ASSERT_NE(variant->counterpart, 3422u);
  const uint32_t plain = kGdSkillOfProfession[1];
  struct Case {
    uint32_t bar, recorded;
  } cases[] = {{kGdSkillVariant, variant->counterpart}, {3068, 411}, {plain, plain}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    EXPECT_EQ(TemplateSkillId(c.bar), c.recorded);
  }
  Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({kGdSkillVariant, plain, 0, 0, 0, 0, 0, 0})},
             {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  SkillTemplate tpl{};
  SkillTemplateFromCharacter(kGmVendorKitOwnAgent, &tpl);
  EXPECT_EQ(tpl.skills[0], variant->counterpart);
  EXPECT_EQ(tpl.skills[1], plain);
}

// Applying skills sends the attribute set (count, ids, ranks) and then the
// bar's eight skills; the secondary profession's request only when the
// template uses it.
TEST_F(TemplatesPiecesTest, SkillTemplateApplyRequests) {
  Attribute(1, 10);
  Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})},
             {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  SkillTemplate tpl{};
  tpl.primary = 1;
  tpl.attribCount = 2;
  tpl.attribIds[0] = 1, tpl.attribValues[0] = 12;
  tpl.attribIds[1] = 3, tpl.attribValues[1] = 9;
  const uint32_t bar[8] = {5, 0, 9, 0, 0, 0, 0, 411};
  std::copy(bar, bar + 8, tpl.skills);
  uint32_t reasons = 99;
  ASSERT_TRUE(SkillTemplateCheck(kGmVendorKitOwnAgent, &tpl, &reasons));
  EXPECT_EQ(reasons, 0u);
  SentIds();
  SkillTemplateApply(kGmVendorKitOwnAgent, &tpl);
  Frame();
  const Ids sent = SentIds();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 71u), 0) << "an unused secondary is not asked for";
  const auto first16 = std::find(sent.begin(), sent.end(), 16u), first99 = std::find(sent.begin(), sent.end(), 99u);
  ASSERT_NE(first16, sent.end());
  ASSERT_NE(first99, sent.end());
  EXPECT_LT(first16, first99);
  // Again for each request's words (each read takes every request sent so far).
  SkillTemplateApply(kGmVendorKitOwnAgent, &tpl);
  Frame();
  const std::vector<Ids> bars = Requests(99);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(Ids(bars[0].end() - 8, bars[0].end()), Ids(bar, bar + 8));
  SkillTemplateApply(kGmVendorKitOwnAgent, &tpl);
  Frame();
  const std::vector<Ids> sets = Requests(16);
  ASSERT_EQ(sets.size(), 1u);
  for (uint32_t w : {1u, 12u, 3u, 9u}) EXPECT_NE(std::find(sets[0].begin(), sets[0].end(), w), sets[0].end()) << w;
}

// The skill check's reasons, as one table: mission flag 4 gives bit 1 alone
// and stops; another instance type bit 1; another primary bit 16; a used
// secondary of the player's own character is judged by its chapter in mask
// B (with flag 11) or A (without), bit 8 or 4 for the mask it is missing
// from, and bit 2 when it is not unlocked; an unused secondary, or a hero's,
// is never refused for them.
TEST_F(TemplatesPiecesTest, SkillCheckReasons) {
  Hero(1);
  // A secondary profession 2 and an attribute of it (not only for primaries).
  uint32_t attrib2 = 51;
  for (uint32_t a = 0; a <= 50 && attrib2 == 51; ++a)
    if (TemplateAttribProfession(a) == 2 && !TemplateAttribIsPrimaryOnly(a)) attrib2 = a;
  ASSERT_NE(attrib2, 51u) << "the demo rules have no attribute of profession 2";
  const uint32_t chapter = 1u << ConstGetProfessionChapter(2);
  struct Case {
    const char* what;
    bool observing;
    uint32_t instance, primary;
    bool used, hero, flag11, inA, inB, unlocked;
    int pass;
    uint32_t reasons;
  } cases[] = {
      {"all well", false, 0, 1, true, false, true, true, true, true, 1, 0},
      {"observing stops at once", true, 0, 2, true, false, true, false, false, false, 0, 1},
      {"another instance type", false, 1, 1, true, false, true, true, true, true, 0, 1},
      {"another primary", false, 0, 2, false, false, true, true, true, true, 0, 16},
      {"flag 11: missing from B", false, 0, 1, true, false, true, true, false, true, 0, 8},
      {"flag 11: in B, missing from A counts not", false, 0, 1, true, false, true, false, true, true, 1, 0},
      {"no flag 11: missing from A", false, 0, 1, true, false, false, false, true, true, 0, 4},
      {"missing from both", false, 0, 1, true, false, false, false, false, true, 0, 12},
      {"not unlocked", false, 0, 1, true, false, true, true, true, false, 0, 2},
      {"unused secondary", false, 0, 1, false, false, false, false, false, false, 1, 0},
      {"a hero's secondary", false, 0, 1, true, true, false, false, false, false, 1, 0},
  };
  MsCliContext* ms = MsCliGetContext();
  const uint32_t instanceBefore = ms->instanceType, flagsBefore = ms->instanceFlags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnFlags(c.flag11 ? 0x800 : 0);
    ms->instanceType = c.instance;
    ms->instanceFlags = c.observing ? MS_CLI_FLAG_OBSERVING : 0;
    ms->maskW1 = c.inA ? chapter : 0, ms->maskW3 = 0, ms->maskW4 = c.inB ? chapter : 0;
    const uint32_t agent = c.hero ? kGmPvpKitHero : kGmVendorKitOwnAgent;
    Send(183, {{1, std::to_string(agent)}, {2, c.unlocked ? "4" : "0"}});
    SkillTemplate tpl{};
    tpl.primary = c.primary, tpl.secondary = 2;
    if (c.used) tpl.attribCount = 1, tpl.attribIds[0] = attrib2, tpl.attribValues[0] = 5;
    uint32_t reasons = 99;
    EXPECT_EQ(SkillTemplateCheck(agent, &tpl, &reasons), c.pass);
    EXPECT_EQ(reasons, c.reasons);
  }
  ms->instanceType = instanceBefore, ms->instanceFlags = flagsBefore;
  ms->maskW1 = ms->maskW2 = ms->maskW3 = ms->maskW4 = MS_CLI_MASK_UNSET;
}

// Another primary profession for the character refuses with bit 16, and
// the refusal names it.
TEST_F(TemplatesPiecesTest, SkillTemplateOfAnotherProfession) {
  SkillTemplate tpl{};
  tpl.primary = 2;
  uint32_t reasons = 0;
  EXPECT_FALSE(SkillTemplateCheck(kGmVendorKitOwnAgent, &tpl, &reasons));
  EXPECT_EQ(reasons, uint32_t(TEMPLATE_REASON_PROFESSION));
  EXPECT_EQ(TextId(TemplateReasonText(kGmVendorKitOwnAgent, reasons, tpl.primary, tpl.secondary)), 47356u);
}

// The equipment pane's template button (child 16) and the deck builder's
// are this menu: the seam's slot is filled, and the pane hands it its kind
// and character.
TEST_F(TemplatesPiecesTest, TheEquipmentPaneHoldsTheMenu) {
  const FrId pane = view().Open(62, InvEquipmentProc);
  FrSetRect(pane, {10, 10}, {260, 400});
  Frame();
  const FrId menu = FrGetChild(pane, INV_EQUIP_CHILD_TEMPLATES);
  ASSERT_NE(menu, 0u);
  EXPECT_TRUE(FrHasHandler(FrGetChild(menu, 0), UiCtlDropMenuProc));
  OpenList(menu);
  EXPECT_FALSE(Items(menu).empty());
}

// ---- Summary -----------------------------------------------------------------------------------
class TemplatesSummaryTest : public GmTemplatesKit {
 protected:
  FrId Summary(uint32_t style = 0) {
    const FrId s = view().Open(61, TemplatesSummaryProc, 0, style);
    FrSetRect(s, {10, 10}, {300, 200});
    return s;
  }
  // The source text of the heading (a plain text) or of a marked-up line.
  static std::u16string Source(FrId text) {
    Array<wchar> out(128);
    if (FrHasHandler(text, CtlTextMlProc)) CtlTextMlGetSourceText(text, &out);
    else FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&out));
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  static std::u16string Literal(const char16_t* s) {
    TextArray a(128);
    TextArrayAppendIdFormat(&a, 8, 7, s, 0);
    return a.Data();
  }
  // The skill each watched icon was last given (GM_SKIMG_SKILL).
  static std::map<FrId, uint32_t>& IconSkills() {
    static std::map<FrId, uint32_t> skills;
    return skills;
  }
  static uint32_t IconSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == GM_SKIMG_SKILL) IconSkills()[msg->frameId] = uint32_t(p1);
    return FrCallNextProc(msg, p1, p2);
  }
};

// The note wins over the title, the title over nothing; an empty note gives the title back.
TEST_F(TemplatesSummaryTest, HeadingOrder) {
  const FrId s = Summary();
  SkillTemplate tpl{};
  tpl.primary = 1;
  const std::u16string title = Literal(u"Title"), note = Literal(u"Note");
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_TITLE, reinterpret_cast<uintptr_t>(title.c_str()), 0);
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
  EXPECT_EQ(Source(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_HEADING)), title);
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_NOTE, reinterpret_cast<uintptr_t>(note.c_str()), 0);
  EXPECT_EQ(Source(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_HEADING)), note);
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_NOTE, 0, 0);
  EXPECT_EQ(Source(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_HEADING)), title);
  EXPECT_NE(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILLS), 0u);
  EXPECT_EQ(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_EQUIP), 0u);
}

// Attributes of ranks 12, 9 and 9 (A, B, C) are listed C, B, A; the primary
// of another profession than the character's is in the warning mark-up.
TEST_F(TemplatesSummaryTest, SkillLines) {
  const FrId s = Summary();
  SkillTemplate tpl{};
  tpl.primary = 2;
  tpl.attribCount = 3;
  const uint32_t ids[3] = {1, 2, 3}, ranks[3] = {12, 9, 9};
  for (uint32_t i = 0; i < 3; ++i) tpl.attribIds[i] = ids[i], tpl.attribValues[i] = ranks[i];
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_AGENT, kGmVendorKitOwnAgent, 0);
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
  const FrId part = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILLS);
  TextArray want(128);
  for (uint32_t i : {2u, 1u, 0u}) {
    if (i != 2) TextArrayAppendId(&want, 9);
    TextArrayAppendIdFormat(&want, 47348, 1, ranks[i], 10, TextFromId(ConstGetAttributeNameId(ids[i])), 0);
  }
  EXPECT_EQ(Source(FrGetChild(part, TEMPLATES_SKILLS_CHILD_ATTRIBS)), std::u16string(want.Data()));
  TextArray warn(128);
  TextArrayAppendIdFormat(&warn, 8, 7, u"<c=@Warning>", 0);
  TextArrayAppendId(&warn, ConstGetProfessionNameId(2));
  TextArrayAppendIdFormat(&warn, 8, 7, u"</c>", 0);
  EXPECT_EQ(Source(FrGetChild(part, TEMPLATES_SKILLS_CHILD_PROFESSIONS)), std::u16string(warn.Data()));
  tpl.primary = 1;
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
  EXPECT_EQ(Source(FrGetChild(part, TEMPLATES_SKILLS_CHILD_PROFESSIONS)),
            std::u16string(TextFromId(ConstGetProfessionNameId(1))));
}

// The skills a summary shows, by the map, as one table: on a map of the
// alternate display a skill with a counterpart shows it (a variant keeps
// its own); on a sealed-deck map 411 shows as 3068.
TEST_F(TemplatesSummaryTest, SkillFormsByMap) {
  // A usable non-variant skill with a counterpart, and a map of each form.
  uint32_t paired = 0;
  for (uint32_t id = 1; id < 3422 && !paired; ++id) {
    const ConstSkillRec* rec = ConstGetSkill(id);
    if (rec->usable == 1 && rec->counterpart < 3422 && rec->counterpart != id && !(rec->flags & 0x400000)) paired = id;
  }
  ASSERT_NE(paired, 0u);
  MsCliContext* ms = MsCliGetContext();
  const uint32_t mapBefore = ms->mapId;
  auto alternate = [] {
    return (MsCliGetMapFlags() & 0x40000) != 0 || MsCliGetMapKind() == 4;
  };
  uint32_t plainMap = CONST_MAP_COUNT, alternateMap = CONST_MAP_COUNT;
  for (uint32_t map = 1; map < CONST_MAP_COUNT; ++map) {
    ms->mapId = map;
    if (ConstIsSealedDeckMap(map)) continue;
    if (alternate() && alternateMap == CONST_MAP_COUNT) alternateMap = map;
    if (!alternate() && plainMap == CONST_MAP_COUNT) plainMap = map;
  }
  const uint32_t sealedMap = kGdMapsSealedDeck[0];
  ms->mapId = sealedMap;
  ASSERT_FALSE(alternate()) << "the demo's first sealed-deck map shows the alternate display";
  ASSERT_LT(alternateMap, CONST_MAP_COUNT) << "the demo has no map of the alternate display";
  ASSERT_LT(plainMap, CONST_MAP_COUNT);
  const uint32_t counterpart = ConstGetSkill(paired)->counterpart;
  struct Case {
    const char* what;
    uint32_t map;
    Ids shown;
  } cases[] = {
      {"plain map", plainMap, {kGdSkillVariant, paired, 411}},
      {"alternate display", alternateMap, {kGdSkillVariant, counterpart, 411}},
      {"sealed deck", sealedMap, {kGdSkillVariant, paired, 3068}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ms->mapId = c.map;
    const FrId s = Summary();
    SkillTemplate tpl{};
    tpl.primary = 1;
    tpl.skills[0] = kGdSkillVariant, tpl.skills[1] = paired, tpl.skills[2] = 411;
    // The summary makes its part with the first template; watch its icons from then on.
    FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
    const FrId skills = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_NE(skills, 0u);
    IconSkills().clear();
    for (int32_t i = 0; i < 3; ++i) FrAddHandler(FrGetChild(skills, i), IconSpy, 0);
    tpl.skills[7] = 1;  // another template, so that the part shows it again
    FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
    Ids shown;
    for (int32_t i = 0; i < 3; ++i) shown.push_back(IconSkills()[FrGetChild(skills, i)]);
    EXPECT_EQ(shown, c.shown);
    FrDestroy(s);
  }
  ms->mapId = mapBefore;
}

// An entry with two upgrades shows two upgrade icons and hides the third;
// entries after the last are hidden; a passive summary of equipment is at
// least 400 wide.
TEST_F(TemplatesSummaryTest, EquipmentIcons) {
  const FrId s = Summary(TEMPLATES_SUMMARY_STYLE_PASSIVE);
  const EquipTemplate tpl = Tpl({{2, kPvpHelm, {kPvpInsignia, kPvpFurious}, 0}, {4, 0, {}, 0}});
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_EQUIP, reinterpret_cast<uintptr_t>(&tpl), 0);
  const FrId part = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_EQUIP);
  ASSERT_NE(part, 0u);
  const int32_t shown[] = {1, 11, 21}, hidden[] = {31, 2, 12, 3, 7};
  for (int32_t id : shown) EXPECT_TRUE(FrIsVisible(FrGetChild(part, id))) << id;
  for (int32_t id : hidden) EXPECT_FALSE(FrIsVisible(FrGetChild(part, id))) << id;
  EXPECT_GE(FrGetPreferredSize(s, Vec2{1000, 1000}).x, 400.0f);
  EXPECT_EQ(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
}

// The code button asks for the code window with no character, the kind, the code and the heading.
TEST_F(TemplatesSummaryTest, CodeButton) {
  const FrId s = Summary(TEMPLATES_SUMMARY_STYLE_CODE);
  EXPECT_EQ(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE), 0u) << "no part, no button";
  SkillTemplate tpl{};
  tpl.primary = 1;
  tpl.skills[0] = 5;
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&tpl), 0);
  const FrId button = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE);
  ASSERT_NE(button, 0u);
  FrNotifyParent(button, 6, 0, 0);
  StrCharArrayW code(128);
  AcctSkillTemplateEncode(&tpl, &code);
  std::string narrow;
  for (uint32_t i = 0; i + 1 < code.Count(); ++i) narrow += char(code[i]);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].substr(0, 9 + narrow.size()), "code 0 0 " + narrow);
}

// A stored template shows its name as the heading; a file that does not
// decode shows 47349 and one that cannot be read (gone since the scan) 47351, with no part; a
// change of the shown file (0x10000005) is followed.
TEST_F(TemplatesSummaryTest, StoredTemplates) {
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(ACCT_TEMPLATE_SKILL, root);
  std::string folder;
  for (const wchar* c = root; *c; ++c) folder += *c == u'\\' ? '/' : char(*c);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Broken.txt") << "!!!!";
  std::ofstream(folder + "/Gone.txt") << "OQAAAAAAAAAAAAAAAAAA";
  SkillTemplate good{};
  good.primary = 1;
  good.skills[0] = 5;
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Good", &good, &result), 1);
  AcctTemplateLoadKind(ACCT_TEMPLATE_SKILL);
  for (int i = 0; i < 20 && !AcctTemplateKindLoaded(ACCT_TEMPLATE_SKILL); ++i) Frame();
  // Listed, then taken away: the file cannot be read (a permission would not stop every user).
  std::filesystem::remove(folder + "/Gone.txt");
  auto idOf = [](const char16_t* name) {
    uint32_t cursor = 0;
    while (AcctTemplateNextInFolder(ACCT_TEMPLATE_SKILL, u"", &cursor))
      if (std::u16string(AcctTemplateName(cursor)) == name) return cursor;
    return 0u;
  };
  struct Case {
    const char16_t* name;
    uint32_t error;  // 0: shown with its part
  } cases[] = {{u"Good", 0}, {u"Broken", TEMPLATES_TEXT_UNDECODABLE}, {u"Gone", TEMPLATES_TEXT_UNREADABLE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const uint32_t id = idOf(c.name);
    ASSERT_NE(id, 0u);
    const FrId s = Summary();
    FrSendMsg(s, TEMPLATES_SUMMARY_MSG_STORED, id, 0);
    EXPECT_EQ(Source(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_HEADING)), Literal(c.name));
    const FrId error = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_ERROR);
    EXPECT_EQ(error ? Source(error) : std::u16string(), c.error ? std::u16string(TextFromId(c.error)) : u"");
    EXPECT_EQ(FrGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILLS) != 0, c.error == 0);
    FrDestroy(s);
  }
  // The good file rewritten with another primary: the summary shown follows it.
  const FrId s = Summary();
  FrSendMsg(s, TEMPLATES_SUMMARY_MSG_STORED, idOf(u"Good"), 0);
  good.primary = 2;
  ASSERT_EQ(AcctTemplateSaveSkill(0, u"Good", &good, &result), 1);
  const FrId part = FrGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILLS);
  ASSERT_NE(part, 0u);
  EXPECT_EQ(Source(FrGetChild(part, TEMPLATES_SKILLS_CHILD_PROFESSIONS)),
            std::u16string(TextFromId(ConstGetProfessionNameId(2))));
  std::filesystem::remove_all(folder);
}

// The list's tooltip of a stored equipment template: a passive summary of
// the file, at least 400 wide.
TEST_F(TemplatesSummaryTest, TooltipOfAStoredTemplate) {
  const EquipTemplate tpl = Tpl({{2, kPvpHelm, {kPvpInsignia}, 0}});
  uint32_t result = 0;
  ASSERT_EQ(AcctTemplateSaveEquip(0, u"Helm", &tpl, &result), 1);
  AcctTemplateLoadKind(ACCT_TEMPLATE_EQUIP);
  for (int i = 0; i < 20 && !AcctTemplateKindLoaded(ACCT_TEMPLATE_EQUIP); ++i) Frame();
  uint32_t id = 0, cursor = 0;
  while (AcctTemplateNextInFolder(ACCT_TEMPLATE_EQUIP, u"", &cursor))
    if (std::u16string(AcctTemplateName(cursor)) == u"Helm") id = cursor;
  ASSERT_NE(id, 0u);
  const TemplatesTipRec rec{id, kGmVendorKitOwnAgent};
  const FrId tip = view().Open(63, TemplatesTipProc, reinterpret_cast<uintptr_t>(&rec));
  const FrId summary = FrGetChild(tip, 0);
  ASSERT_NE(summary, 0u);
  EXPECT_TRUE(FrTestStyle(summary, TEMPLATES_SUMMARY_STYLE_PASSIVE));
  const FrId part = FrGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
  ASSERT_NE(part, 0u);
  EXPECT_TRUE(FrIsVisible(FrGetChild(part, 1)));
  EXPECT_GE(FrGetPreferredSize(tip, Vec2{1000, 1000}).x, 400.0f);
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(ACCT_TEMPLATE_EQUIP, root);
  std::string folder;
  for (const wchar* c = root; *c; ++c) folder += *c == u'\\' ? '/' : char(*c);
  std::filesystem::remove_all(folder);
}

}  // namespace

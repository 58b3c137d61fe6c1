// The PvP equipment window opened as the game view's row 38: the pages'
// tables and the upgrade fit, the lists a page builds for the player and a
// hero and their order, the creation button's two waits, the refresh from
// the server's bag template, the creation request the server half decodes
// with its confirmation and notice, and the dye shared between pages.
#include "Client/Const/ConstApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "support/LogLines.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/GmPvpKit.h"
#include "support/content/ContentUi.h"
#include "Game/View/GmContextApi.h"
#include "Engine/Text/TextApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;

class VnPvpItemCreateTest : public GmPvpKit {};

TEST_F(VnPvpItemCreateTest, PagesAndUpgradeFit) {
  struct PageCase {
    uint32_t page, slot;
    Ids types;
  } pages[] = {{0, 0, {5, 15, 26, 32, 35}}, {1, 0, {2, 22, 27, 28, 36}}, {2, 1, {12, 24, 39}}, {3, 4, {16}},
               {4, 2, {7}},                 {5, 6, {13}},                {6, 3, {19}},           {7, 5, {4}},
               {8, 9, {}}};
  for (const PageCase& c : pages) {
    EXPECT_EQ(PvpPageSlot(c.page), c.slot) << c.page;
    const PvpTypeList list = PvpPageTypes(c.page);
    EXPECT_EQ(Ids(list.types, list.types + list.count), c.types) << c.page;
  }
  struct FitCase {
    uint32_t item;
    Ids fits, refuses;
  } fits[] = {
      {2, {37, 38, 40}, {0, 2, 39, 41}},  {27, {37, 38, 40}, {27}},       {4, {0}, {4, 37}},
      {7, {0}, {7, 40}},                  {13, {0}, {}},                  {16, {0}, {}},
      {19, {0}, {19}},                    {12, {39, 40}, {12, 37}},       {24, {39, 40}, {38}},
      {39, {39, 40}, {0}},                {22, {37, 40, 41}, {38, 22}},   {26, {37, 40, 41}, {38}},
      {46, {0, 7, 37, 38, 41, 45}, {}},   {28, {28}, {37, 38, 40, 0}},
  };
  for (const FitCase& c : fits) {
    for (uint32_t u : c.fits) EXPECT_TRUE(PvpUpgradeFits(c.item, u)) << c.item << " takes " << u;
    for (uint32_t u : c.refuses) EXPECT_FALSE(PvpUpgradeFits(c.item, u)) << c.item << " refuses " << u;
  }
  const uint32_t defaults[][2] = {{0, 46}, {1, 46}, {2, 7}, {3, 19}, {4, 16}, {5, 4}, {6, 13}, {7, 46}, {8, 46}};
  for (const auto& [slot, type] : defaults) EXPECT_EQ(PvpSlotDefaultType(slot), type) << slot;
}

// Without character flag 11 the window stays empty and asks nothing.
TEST_F(VnPvpItemCreateTest, WithoutFlag11NothingIsBuilt) {
  OwnFlags(0);
  const FrId w = Open();
  EXPECT_EQ(FrGetChild(w, PVP_CHILD_PAGES), 0u);
  EXPECT_EQ(FrGetChild(w, PVP_CHILD_CREATE), 0u);
  EXPECT_TRUE(TemplateAsks().empty());
}

// The item lists a page builds, as one table: the page's types in its
// slot, profession 11 or the agent's, chapters of mask B; a hero's armour
// pages list no PvP item but the slot's own (the id-0 entry). Items whose
// requirement the agent meets come first (the player meets the axe's, not
// the sword's).
TEST_F(VnPvpItemCreateTest, ItemListsByPageAgentAndChapter) {
  Attribute(1, 5);
  Attribute(2, 13);
  Hero(6);
  struct Case {
    const char* what;
    bool hero;
    uint32_t page, maskB;
    Ids shown;
  } cases[] = {
      {"player, weapons", false, 1, 1, {kPvpAxe, kPvpSword, kPvpBow, kPvpSpear}},
      {"player, off-hand (type 39 has no slot)", false, 2, 1, {kPvpShield, kPvpFocus}},
      {"player, staves", false, 0, 1, {kPvpStaff}},
      {"player, head: profession 1", false, 4, 1, {kPvpHelm}},
      {"player, chest", false, 6, 1, {kPvpCoat}},
      {"player, chapter 0 not available", false, 1, 2, {}},
      {"hero of profession 6, weapons", true, 1, 1, {kPvpSword, kPvpBow, kPvpSpear}},
      {"hero, head: the slot's own entry only", true, 4, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chapters(c.maskB);
    const FrId w = Open();
    if (c.hero) FrSendMsg(FrGetChild(w, PVP_CHILD_ROSTER), GM_POSSE_MSG_SELECT, kGmPvpKitHero, 0);
    Unlocks({});
    Template(c.hero ? kGmPvpKitHeroBag : kGmPvpKitBag, {});
    Frame();
    EXPECT_EQ(Shown(List(w, c.page, PVP_PANE_CHILD_ITEMS)), c.shown);
    FrDestroy(w);
    Frame();
  }
}

// Upgrades fit the chosen item's type and the list's kind; the unlocked come
// first, the locked after them by sort key, grey and disabled; "none" (0)
// leads every list that has entries, and an empty list is hidden.
TEST_F(VnPvpItemCreateTest, UpgradeListsOfAnItem) {
  Unlocks({kPvpSundering, kPvpFortitude});
  const FrId w = Open();
  Template(kGmPvpKitBag, {{0, kPvpSword, 0, 0, 0, 0, 0}});
  Frame();
  EXPECT_EQ(Shown(List(w, 1, PVP_PANE_CHILD_UPGRADES5)), (Ids{0, kPvpSundering, kPvpFurious}));
  EXPECT_EQ(Shown(List(w, 1, PVP_PANE_CHILD_UPGRADES6)), (Ids{0, kPvpFortitude, kPvpEnchanting}));
  EXPECT_EQ(Shown(List(w, 1, PVP_PANE_CHILD_UPGRADES3)), (Ids{0, kPvpHonour}));
  const FrId furious = EntryOf(List(w, 1, PVP_PANE_CHILD_UPGRADES5), kPvpFurious);
  EXPECT_FALSE(FrIsEnabled(furious));
  EXPECT_TRUE(FrIsEnabled(EntryOf(List(w, 1, PVP_PANE_CHILD_UPGRADES5), kPvpSundering)));
  // The head page's helm takes the armour insignia alone: two lists hidden.
  EXPECT_EQ(Shown(List(w, 4, PVP_PANE_CHILD_UPGRADES5)), (Ids{0, kPvpInsignia}));
  EXPECT_FALSE(FrIsVisible(List(w, 4, PVP_PANE_CHILD_UPGRADES6)));
  EXPECT_FALSE(FrIsVisible(List(w, 4, PVP_PANE_CHILD_UPGRADES3)));
}

// Each upgrade list of a weapon page is headed by what its upgrades are for,
// in the demo's words: the heading names the chosen item's kind (a sword's
// lists once read "Shield upgrades", an axe's showed a bare text number).
// Armour pages share one pair of headings for every piece, so they are left out.
TEST_F(VnPvpItemCreateTest, UpgradeHeadingsNameTheChosenItemsKind) {
  auto lower = [](std::u16string t) {
    for (char16_t& c : t)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return t;
  };
  uint32_t checked = 0;
  for (uint32_t page : {0u, 1u, 2u}) {
    const PvpTypeList types = PvpPageTypes(page);
    for (uint32_t index = 0; index < 340; ++index) {
      const ConstPvpItemRec* rec = ConstGetPvpItem(index);
      const uint32_t* typesEnd = types.types + types.count;
      if (!rec || !rec->itemId || std::find(types.types, typesEnd, rec->kind) == typesEnd) continue;
      // Only the demo's own items are named; the generated rest stays out of the run.
      const char16_t* name = ContentUiWord(rec->nameId);
      if (!name) continue;
      const std::u16string full = lower(name);
      const std::u16string kind = full.substr(full.rfind(u' ') + 1);
      for (uint32_t flag : {0x10000u, 0x100000u}) {
        const uint32_t heading = GmItemUpgradeText(rec->kind, flag);
        if (heading == TextIdNone) continue;
        SCOPED_TRACE(testing::Message() << "item " << index << ", list flag " << std::hex << flag);
        // What the demo's text files hold for the heading, as the window shows it.
        const std::u16string word = ContentUiStringText(0, heading);
        EXPECT_NE(lower(word).find(kind), std::u16string::npos) << "heading " << std::dec << heading;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0u);  // the demo's weapons were found at all
}

// The creation button waits for both the template and the unlocks; a new
// agent's template must come before it enables again, and a late reply for
// the previous agent's bag does not count.
TEST_F(VnPvpItemCreateTest, CreateWaitsForTemplateAndUnlocks) {
  Hero(6);
  const FrId w = Open();
  EXPECT_EQ(TemplateAsks(), Ids{kGmPvpKitBag});
  EXPECT_FALSE(CreateEnabled(w));
  Template(kGmPvpKitBag, {});
  EXPECT_FALSE(CreateEnabled(w)) << "the unlocks are not known yet";
  Unlocks({});
  EXPECT_TRUE(CreateEnabled(w));

  FrSendMsg(FrGetChild(w, PVP_CHILD_ROSTER), GM_POSSE_MSG_SELECT, kGmPvpKitHero, 0);
  Frame();
  EXPECT_EQ(TemplateAsks(), Ids{kGmPvpKitHeroBag});
  EXPECT_FALSE(CreateEnabled(w));
  Template(kGmPvpKitBag, {});
  EXPECT_FALSE(CreateEnabled(w)) << "the player's bag answered, not Kai's";
  Template(kGmPvpKitHeroBag, {});
  EXPECT_TRUE(CreateEnabled(w));
}

// A page starts from the first template entry of its slot whose item it
// lists: the item and the upgrades by their kind selected, "none" where no
// upgrade matched. An entry out of the tables' range is logged and passed over.
TEST_F(VnPvpItemCreateTest, PagesStartFromTheBagTemplate) {
  Unlocks({kPvpSundering, kPvpFortitude, kPvpHonour});
  const FrId w = Open();
  LogLines log;
  Template(kGmPvpKitBag, {{0, 400, 1, kPvpFurious, 0, 0, 0},
                          {0, kPvpStaff, 0, 0, 0, 0, 0},
                          {0, kPvpSword, 2, kPvpFortitude, kPvpSundering, 0, 3}});
  Frame();
  EXPECT_EQ(Selected(List(w, 1, PVP_PANE_CHILD_ITEMS)), kPvpSword);
  EXPECT_EQ(Selected(List(w, 1, PVP_PANE_CHILD_UPGRADES5)), kPvpSundering);
  EXPECT_EQ(Selected(List(w, 1, PVP_PANE_CHILD_UPGRADES6)), kPvpFortitude);
  EXPECT_EQ(Selected(List(w, 1, PVP_PANE_CHILD_UPGRADES3)), 0u);
  EXPECT_EQ(Selected(List(w, 0, PVP_PANE_CHILD_ITEMS)), kPvpStaff);
  EXPECT_TRUE(log.Has("a template entry out of range (item 400, 1 upgrades) not applied"));
}

// Creating, as one table: the equip option on over a normal item asks
// first, over a PvP item kept in its slot shows the notice and sends
// nothing; off, the item goes to slot 9 with 255. Upgrades go in the order
// of lists 5, 6 and 3 without the empty ones.
TEST_F(VnPvpItemCreateTest, CreationRequests) {
  struct Case {
    const char* what;
    uint32_t slotFlags;  // of the item in the weapon slot; ~0u: none
    bool equip, confirm;
    int32_t box;  // the box child shown, 0 none
    std::vector<Ids> sent;
  } cases[] = {
      {"equip over an empty slot", ~0u, true, false, 0, {{kGmPvpKitBag, kPvpSword, 3, 0, 0, kPvpSundering, kPvpHonour}}},
      {"equip over a normal item asks", 0, true, false, PVP_CHILD_CONFIRM, {}},
      {"equip over a normal item, confirmed", 0, true, true, 0,
       {{kGmPvpKitBag, kPvpSword, 3, 0, 0, kPvpSundering, kPvpHonour}}},
      {"equip over a PvP item", 0x10000000, true, false, 0, {{kGmPvpKitBag, kPvpSword, 3, 0, 0, kPvpSundering, kPvpHonour}}},
      {"equip over a kept PvP item", 0x10000010, true, false, PVP_CHILD_NOTICE, {}},
      {"into the inventory", 0, false, false, 0, {{kGmPvpKitBag, kPvpSword, 3, 9, 255, kPvpSundering, kPvpHonour}}},
  };
  uint32_t itemId = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.slotFlags != ~0u) Equip(++itemId, 2, c.slotFlags, 0);
    Unlocks({kPvpSundering, kPvpHonour});
    const FrId w = Open();
    Template(kGmPvpKitBag, {{0, kPvpSword, 2, kPvpHonour, kPvpSundering, 0, 0}});
    ShowPage(w, 1);
    FrNotifyParent(EntryOf(List(w, 1, PVP_PANE_CHILD_ITEMS), kPvpSword), PVP_ENTRY_NOTIFY_CLICK, kPvpSword, 0);
    FrSendMsg(FrGetChild(Pane(w, 1), PVP_PANE_CHILD_PICKER), GM_COLORPICK_SELECT, 2, 0);
    ASSERT_TRUE(CreateEnabled(w));
    const FrId equip = FrGetChild(w, PVP_CHILD_EQUIP);
    ASSERT_TRUE(FrIsVisible(equip));
    if (!c.equip) Press(w, PVP_CHILD_EQUIP);
    Requests(140);
    Press(w, PVP_CHILD_CREATE);
    if (c.confirm) FrNotifyParent(FrGetChild(w, PVP_CHILD_CONFIRM), PVP_CONFIRM_NOTIFY_YES, 0, 0);
    Frame();
    EXPECT_EQ(Creations(), c.sent);
    for (int32_t box : {PVP_CHILD_CONFIRM, PVP_CHILD_NOTICE})
      EXPECT_EQ(FrGetChild(w, box) != 0, box == c.box) << box;
    EXPECT_EQ(CreateEnabled(w), c.sent.empty()) << "disabled until the next template";
    FrDestroy(w);
    if (c.slotFlags != ~0u) Unequip(itemId, itemId - 70);
    Frame();
  }
}

// A click on an entry plays the pick sound and picks it (the upgrade lists
// follow the new item); a double click picks too; a locked upgrade takes no
// click.
TEST_F(VnPvpItemCreateTest, EntryClicksPickWithTheirSound) {
  sound.Start();
  Attribute(1, 10);
  Unlocks({kPvpSundering});
  const FrId w = Open();
  Template(kGmPvpKitBag, {{0, kPvpSword, 1, kPvpSundering, 0, 0, 0}});
  ShowPage(w, 1);
  const FrId items = List(w, 1, PVP_PANE_CHILD_ITEMS);
  const FrRect bow = GmInputDriver::RootRect(EntryOf(items, kPvpBow));
  const Vec2 at{(bow.x0 + bow.x1) / 2, (bow.y0 + bow.y1) / 2};
  ASSERT_GT(bow.y1 - bow.y0, 0.0f);
  input().Click(FrButtonLeft, at);
  Frame();
  EXPECT_TRUE(sound.Played(PVP_SOUND_PICK));
  EXPECT_EQ(Selected(items), kPvpBow);
  // The bow (type 22) takes Sundering (37) and Strength and Honour (40), not of Fortitude (38).
  EXPECT_EQ(Shown(List(w, 1, PVP_PANE_CHILD_UPGRADES6)), Ids{});
  EXPECT_FALSE(FrIsVisible(List(w, 1, PVP_PANE_CHILD_UPGRADES6)));
  EXPECT_EQ(Selected(List(w, 1, PVP_PANE_CHILD_UPGRADES5)), 0u) << "none: no upgrade came with the pick";

  const FrRect sword = GmInputDriver::RootRect(EntryOf(items, kPvpSword));
  const Vec2 on{(sword.x0 + sword.x1) / 2, (sword.y0 + sword.y1) / 2};
  input().Press(FrButtonLeft, on, true);
  input().Release(FrButtonLeft, on);
  Frame();
  EXPECT_EQ(Selected(items), kPvpSword);

  const FrId upgrades = List(w, 1, PVP_PANE_CHILD_UPGRADES5);
  const FrRect furious = GmInputDriver::RootRect(EntryOf(upgrades, kPvpFurious));
  input().Click(FrButtonLeft, {(furious.x0 + furious.x1) / 2, (furious.y0 + furious.y1) / 2});
  Frame();
  EXPECT_EQ(Selected(upgrades), 0u) << "a locked upgrade cannot be picked";
}

// A dye picked on the page shown is copied to every other page; the picker
// is hidden on a hero's armour pages and on page 3 for professions 6 and 9.
TEST_F(VnPvpItemCreateTest, DyesAreSharedAndThePickerFollowsTheAgent) {
  Hero(9);
  const FrId w = Open();
  ShowPage(w, 1);
  const FrId picker = FrGetChild(Pane(w, 1), PVP_PANE_CHILD_PICKER);
  FrNotifyParent(picker, 6, 4, 0);
  for (uint32_t page = 0; page < PVP_PAGES; ++page) {
    if (page == 1) continue;
    int32_t position = -1;
    FrSendMsg(FrGetChild(Pane(w, page), PVP_PANE_CHILD_PICKER), GM_COLORPICK_GET_SELECTED, 0,
              reinterpret_cast<uintptr_t>(&position));
    EXPECT_EQ(position, 4) << page;
  }
  auto shown = [&](uint32_t page) { return FrIsVisible(FrGetChild(Pane(w, page), PVP_PANE_CHILD_PICKER)) != 0; };
  EXPECT_TRUE(shown(3) && shown(5)) << "the player's own character";
  FrSendMsg(FrGetChild(w, PVP_CHILD_ROSTER), GM_POSSE_MSG_SELECT, kGmPvpKitHero, 0);
  Frame();
  EXPECT_TRUE(shown(0) && shown(1) && shown(2));
  EXPECT_FALSE(shown(3) || shown(4) || shown(7));
}

}  // namespace

#pragma once
// The PvP equipment window's fixture: the vendor kit's player (agent 30,
// inventory 10) made a character with flag 11 and profession 1, its
// equipment bag (bag id 5), the chapters of mask B, and on demand the hero
// Kai (agent 41, inventory 8 with equipment bag 6, profession 6) as the
// player's follower, the account's PvP unlocks and the server's bag
// templates. The window opens as the game view's row 38 does. The PvP rows
// it lists are the demo's (tools/gamedata/gamedata.json, "pvp").
//
//   class PvpTest : public GmPvpKit {};
//   TEST_F(PvpTest, X) {
//     Unlocks({30});
//     FrId w = Open();
//     Template(kGmPvpKitBag, {{0, 20, 1, 30, 0, 0, 0}});
//   }
#include "Client/Account/AcctCliApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "support/proto/GameMsgRig.h"
#include "support/gameui/GmVendorKit.h"
#include "support/loopback/LoopbackServices.h"
#include "support/proto/GameMsgRig.h"

#include <string>
#include <vector>

constexpr uint32_t kGmPvpKitBag = kGmVendorKitPlayer, kGmPvpKitEquipBag = 5, kGmPvpKitBackpack = 1;
constexpr uint32_t kGmPvpKitHero = 41, kGmPvpKitHeroBag = 8, kGmPvpKitHeroEquipBag = 6;
constexpr int32_t kGmPvpKitChild = int32_t(GM_CHILD_WINDOW_FIRST) + 38;
// The demo's PvP rows: items and upgrades.
enum : uint32_t {
  kPvpSword = 20,    // type 27, any profession, needs attribute 1 at 9
  kPvpAxe = 21,      // type 2, profession 1, needs attribute 2 at 13
  kPvpBow = 22,      // type 22, any
  kPvpSpear = 23,    // type 36, any
  kPvpAxe2 = 24,     // type 2, profession 2
  kPvpShield = 25,   // type 24, page 2
  kPvpFocus = 26,    // type 12, page 2
  kPvpStaff = 27,    // type 26, page 0
  kPvpHelm = 28,     // type 7, profession 1, page 4
  kPvpCoat = 29,     // type 19, page 6
  kPvpSundering = 30,  // target 37, mask 0x10000, sort key 2
  kPvpFurious = 31,    // target 37, mask 0x10000, sort key 1
  kPvpFortitude = 32,  // target 38, mask 0x100000
  kPvpEnchanting = 33, // target 38, mask 0x100000, profession 1
  kPvpHonour = 34,     // target 40, mask 0x4000000
  kPvpInsignia = 35,   // target 0 (armour), mask 0x10000
};

class GmPvpKit : public GmVendorKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();
    GmVendorKit::SetUp();
    Chapters(1);
    Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
    OwnFlags(0x800);
    Send(35, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, "1"}});  // the own character, whose flags count
    Send(184, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, "1"}, {3, "0"}, {4, "0"}});
    Send(56, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, "20"}, {3, "0"}});
    EquippedBag(kGmPvpKitEquipBag);
    Bag(0, kGmPvpKitBackpack);
  }

  // Mask B of the available chapters (message 385's second byte).
  void Chapters(uint32_t maskB) { Send(385, {{1, "1"}, {2, std::to_string(maskB)}, {3, "1"}, {4, "0"}}); }
  // The player's character record again with these flags (0x800: flag 11).
  void OwnFlags(uint32_t flags) {
    Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0x100000"}, {4, "0"},
              {5, std::to_string(flags)}, {6, "99"}, {7, "\"Hero\""}});
  }
  // An attribute's effective rank for an agent (the player by default).
  void Attribute(uint32_t attribute, uint32_t rank, uint32_t agent = kGmVendorKitOwnAgent) {
    Send(60, {{1, std::to_string(agent)}, {2, std::to_string(attribute)}, {3, std::to_string(rank)},
              {4, std::to_string(rank)}});
  }
  // Kai joins as the player's follower, of `profession`.
  void Hero(uint32_t profession = 6) {
    std::vector<LoopbackFieldValue> f = {{1, "1"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"},
                                         {6, "4"}, {7, "5"},  {8, "0"}, {9, "9"}};
    f.push_back({20, "\"Kai\""});
    Send(116, f);
    Send(114, {{1, "1"}, {2, std::to_string(kGmPvpKitHero)}, {3, std::to_string(kGmPvpKitHeroBag)}, {4, "1"}});
    Send(184, {{1, std::to_string(kGmPvpKitHero)}, {2, std::to_string(profession)}, {3, "0"}, {4, "0"}});
    Send(327, {{1, std::to_string(kGmPvpKitHeroBag)}, {2, "1"}});  // a foreign inventory
    Send(322, {{1, std::to_string(kGmPvpKitHeroBag)}, {2, "2"}, {3, "0"}, {4, std::to_string(kGmPvpKitHeroEquipBag)},
               {5, "9"}, {6, "0"}});
    Send(471, {{1, "5"}});
    Send(464, {{1, "5"}, {2, "1"}, {3, "0"}});
    Send(455, {{1, "5"}, {2, "1"}, {3, std::to_string(kGmPvpKitHero)}, {4, "1"}, {5, "0"}});
    Send(472, {{1, "5"}});
    Send(439, {{1, "5"}, {2, "1"}});
  }
  // The account's unlocked upgrades, staged and committed.
  void Unlocks(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) Send(27, {{1, std::to_string(id)}});
    Send(28);
  }
  // The server's bag template for `owner`.
  void Template(uint32_t owner, const std::vector<LoopbackTemplateEntry>& entries) {
    rig.Deliver(LoopbackBagTemplateRecord(owner, entries));
  }
  // An item of `type` with these data flags equipped in `slot` of an equipment bag (the player's by default).
  void Equip(uint32_t id, uint32_t type, uint32_t flags, uint32_t slot, uint32_t bag = kGmPvpKitBag,
             uint32_t equipBag = kGmPvpKitEquipBag) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {8, std::to_string(flags)}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, "1"}, {4, "\"\\u0108\\u0107Own\\u0001\""}});
    Send(321, {{1, std::to_string(bag)}, {2, std::to_string(id)}, {3, std::to_string(equipBag)},
               {4, std::to_string(slot)}});
  }

  // The item moved from its slot into the backpack's `slot`.
  void Unequip(uint32_t id, uint32_t slot) {
    Send(334, {{1, std::to_string(kGmPvpKitBag)}, {2, std::to_string(id)}, {3, std::to_string(kGmPvpKitBackpack)},
               {4, std::to_string(slot)}});
  }

  // ---- The window ----
  FrId Open() {
    const FrId w = view().Open(kGmPvpKitChild, PvpItemCreateProc, 0, 0, u"PvpItemCreate");
    FrSetRect(w, {10, 10}, {720, 560});
    Frame();
    return w;
  }
  static FrId Pages(FrId w) { return FrGetChild(w, PVP_CHILD_PAGES); }
  static FrId Pane(FrId w, uint32_t page) { return CtlPageGetPage(Pages(w), int32_t(page)); }
  static FrId List(FrId w, uint32_t page, int32_t child) { return FrGetChild(Pane(w, page), child); }
  // A click on page `page`'s tab.
  void ShowPage(FrId w, uint32_t page) {
    FrSendMsg(FrGetChild(Pages(w), ~int32_t(page)), 70, 0, 0);
    Frame();
  }
  static uint32_t CurrentPage(FrId w) {
    uint32_t page = 0;
    FrSendMsg(Pages(w), 73, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
  }
  // The ids of a list's shown entries, in order.
  static std::vector<uint32_t> Shown(FrId list) {
    std::vector<uint32_t> ids;
    const FrId entries = PvpItemListEntries(list);
    int32_t child = 0;
    for (FrId e = CtlFrameListStep(entries, CTL_FLIST_FIRST, 0, &child); e;
         e = CtlFrameListStep(entries, CTL_FLIST_NEXT, child, &child))
      if (FrIsVisible(e)) ids.push_back(uint32_t(child));
    return ids;
  }
  static uint32_t Selected(FrId list) {
    uint32_t id = PVP_SELECTED_NONE;
    FrSendMsg(list, PVP_LIST_MSG_SELECTED, reinterpret_cast<uintptr_t>(&id), 0);
    return id;
  }
  static FrId EntryOf(FrId list, uint32_t id) { return CtlFrameListGetItem(PvpItemListEntries(list), int32_t(id)); }
  static bool CreateEnabled(FrId w) { return FrIsEnabled(FrGetChild(w, PVP_CHILD_CREATE)) != 0; }
  // Each creation request since the last call: {bag, item, dye, slot, flag, upgrades...}.
  std::vector<std::vector<uint32_t>> Creations() {
    std::vector<std::vector<uint32_t>> out;
    for (const std::vector<uint32_t>& w : Requests(140)) out.push_back(DecodeCreation(w));
    return out;
  }
  // The bags whose template the client asked for since the last call.
  std::vector<uint32_t> TemplateAsks() {
    std::vector<uint32_t> bags;
    for (const std::vector<uint32_t>& w : Requests(139)) bags.push_back(w.empty() ? 0 : w[0]);
    return bags;
  }

 private:
  // Message 140's words: bag, item, count, the upgrade array (16-bit ids,
  // four places), then dye, slot and flag.
  static std::vector<uint32_t> DecodeCreation(const std::vector<uint32_t>& w) {
    if (w.size() < 8) return {};
    std::vector<uint32_t> out = {w[0], w[1], w[5], w[6], w[7]};
    for (uint32_t i = 0; i < w[2] && i < 4; ++i) out.push_back(w[3 + i / 2] >> (16 * (i % 2)) & 0xFFFF);
    return out;
  }
};

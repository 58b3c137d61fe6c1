#pragma once
// The vendor window's fixture: the game-UI kit whose server half sends the
// dialog notices; each 0x100000B3 the character client broadcasts opens the
// vendor window under the game-view stand-in as the game view does (row 55
// "NPCInteract" for kind 6, else row 54 "Vendor"; a fresh notice re-makes
// the window) and hands it the record. The kit knows which kind each page
// was added for, presses children, and reads what the client sent.
//
//   class VendorTest : public GmVendorKit {};
//   TEST_F(VendorTest, X) {
//     Begin(11);                       // 197: the dialogue with agent 11
//     Notice196(VN_PAGE_SELL, 0);      // a tab of page kind 11
//     FrId page = Page(VN_PAGE_SELL);
//   }
#include "Base/rtl/ArrayApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmOwnCharacter.h"
#include "support/gameui/GmUiKit.h"
#include "support/proto/GameMsgRig.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t kGmVendorKitPlayer = 10;  // the player's agent, owner of its inventory
constexpr uint32_t kGmVendorKitOwnAgent = 30, kGmVendorKitOwnPlayer = 1;  // the own character's agent and player
constexpr int32_t kGmVendorKitChild = int32_t(GM_CHILD_WINDOW_FIRST) + 54;
constexpr int32_t kGmVendorKitNpcChild = int32_t(GM_CHILD_WINDOW_FIRST) + 55;

class GmVendorKit : public GmUiKit {
 protected:
  // The text of a page's refusal box (child `box`), as the spy reads it; ""
  // with no box.
  static std::string BoxText(FrId page, int32_t box) {
    const FrId b = FrGetChild(page, box);
    if (!b) return "";
    Array<wchar> text;
    CtlTextMlGetSourceText(CtlViewGetContent(FrGetChild(FrGetChild(b, 0), DLG_MSG_CHILD_VIEW)), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }

  // The own character (player 1, agent 30) arrived, of `profession`.
  void OwnCharacterOf(uint32_t profession) {
    Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
    Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
              {7, "\"Hero\""}});
    Send(184, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, std::to_string(profession)}, {3, "0"}, {4, "0"}});
  }

  void SetUp() override {
    GmUiKit::SetUp();
    Send(327, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "0"}});  // the player's inventory
    // The own character, whose requests the character client sends.
    GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);
    events.SetAfterEach([this] { OnEvent(); });
  }
  void TearDown() override {
    GmOwnCharacterForget();
    events.SetAfterEach(nullptr);
    GmUiKit::TearDown();
  }

  // ---- The server half's notices ----
  // 197: the dialogue with `agent` begins; the next notice is fresh.
  void Begin(uint32_t agent) { Send(197, {{1, std::to_string(agent)}}); }
  void Notice196(uint32_t kind, uint32_t value) { Send(196, {{1, std::to_string(kind)}, {2, std::to_string(value)}}); }
  // 203 with the 32 bits of `value` (a price factor is float bits).
  void Notice203(uint32_t kind, uint32_t bits) { Send(203, {{1, std::to_string(kind)}, {2, std::to_string(bits)}}); }
  void Notice203Factor(uint32_t kind, float factor) { Notice203(kind, std::bit_cast<uint32_t>(factor)); }

  // ---- The player's bags and gold ----
  // A carried bag at place `index` (0-4) with its server id and ten slots.
  void Bag(uint32_t index, uint32_t bagId) {
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, std::to_string(index)},
               {4, std::to_string(bagId)}, {5, "10"}, {6, "0"}});
  }
  // The player's equipped-items bag (kind 2, nine slots) with its server id.
  void EquippedBag(uint32_t bagId) {
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "2"}, {3, "0"}, {4, std::to_string(bagId)}, {5, "9"},
               {6, "0"}});
  }
  // The carried gold made `gold` (the server's additions, 323).
  void CarriedGold(uint32_t gold) {
    Send(323, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(int64_t(gold) - ItCliGetCarriedGold())}});
  }

  // ---- The window and its pages ----
  FrId Window() { return FrGetChild(view().frame(), kGmVendorKitChild); }
  FrId NpcWindow() { return FrGetChild(view().frame(), kGmVendorKitNpcChild); }
  static FrId PagesOf(FrId window) { return window ? FrGetChild(window, VN_FRAME_CHILD_PAGES) : 0; }
  FrId Pages() { return PagesOf(Window()); }
  // The page kinds of the vendor window's pages, by page id.
  const std::vector<uint32_t>& Kinds() const { return kinds_; }
  // The first page of `kind` in the vendor window (0 when none).
  FrId Page(uint32_t kind) {
    for (size_t id = 0; id < kinds_.size(); ++id)
      if (kinds_[id] == kind) return CtlPageGetPage(Pages(), int32_t(id));
    return 0;
  }
  // A page of `kind` alone under the view, shown, made by `proc` from a record
  // with no values, as the window hands one over (0 when it was not made).
  FrId OpenLonePage(uint32_t kind, FrProc proc, const wchar* name) {
    VnPageRecord rec{};
    rec.kind = kind;
    const FrId page = view().Open(20, proc, reinterpret_cast<uintptr_t>(&rec), 0, name);
    if (page) FrShow(page, 1);
    return page;
  }
  // The tab of page `pageId` (its button, child ~pageId of the page control).
  FrId Tab(int32_t pageId) { return Pages() ? FrGetChild(Pages(), ~pageId) : 0; }
  // Clicks the tab of page `pageId`, as the player does.
  void ClickTab(int32_t pageId) {
    const FrId tab = Tab(pageId);
    ASSERT_TRUE(tab) << "no tab " << pageId;
    FrSendMsg(tab, 70, 0, 0);
  }
  // Clicks child `id` of `parent` (a button: its click message).
  static void Press(FrId parent, int32_t id) {
    const FrId child = parent ? FrGetChild(parent, id) : 0;
    ASSERT_TRUE(child) << "no child " << id;
    FrSendMsg(child, 70, 0, 0);
  }

  // ---- What the client sent ----
  // The words after the id of each request `id` since the last call.
  std::vector<std::vector<uint32_t>> Requests(uint32_t id) { return SentOf(id); }
  // The transactions (80, 83) since the last call, decoded:
  // "<id> <kind>: <gold given> gold, <items given> | <gold received> gold, <items received>",
  // an item with the quantity asked for as "<id>x<quantity>" (message 83;
  // a side sent without quantities travels as 1 each). A record too short
  // for its layout, or listing more than 16 items on a side, is
  // "<id>: malformed, <n> bytes".
  std::vector<std::string> Trades() {
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      std::vector<uint32_t> w(rec.size() / 4);
      std::memcpy(w.data(), rec.data(), w.size() * 4);
      if (w.empty() || (w[0] != 80 && w[0] != 83)) continue;
      const bool quantities = w[0] == 83;
      // The id and kind, then per side: gold, count, 16 ids, and for 83 a
      // word before 16 quantity bytes.
      const size_t sideWords = 2 + 16 + (quantities ? 5 : 0);
      if (w.size() < 2 + 2 * sideWords || w[3] > 16 || w[3 + sideWords] > 16) {
        out.push_back(std::to_string(w[0]) + ": malformed, " + std::to_string(rec.size()) + " bytes");
        continue;
      }
      size_t at = 2;
      auto side = [&] {
        std::string text = std::to_string(w[at++]) + " gold,";
        const uint32_t count = w[at++];
        const size_t ids = at;
        at += 16;
        const size_t bytes = at + 1;
        if (quantities) at += 5;
        for (uint32_t i = 0; i < count; ++i) {
          text += " " + std::to_string(w[ids + i]);
          if (quantities) text += "x" + std::to_string(rec[4 * bytes + i]);
        }
        return text;
      };
      std::string line = std::to_string(w[0]) + " " + std::to_string(w[1]) + ": " + side();
      line += " | " + side();
      out.push_back(line);
    }
    return out;
  }

 private:
  // The game view's side of 0x100000B3, reduced to what the window sees.
  void OnEvent() {
    const std::vector<GameEvtKept>& kept = events.Events();
    if (kept.empty()) return;
    const VnPageRecord* rec = kept.back().RecordAs<GameEvtCharDialog>();
    if (!rec) return;
    const bool npc = rec->kind == VN_PAGE_GUILD_FACTION;
    const int32_t child = npc ? kGmVendorKitNpcChild : kGmVendorKitChild;
    FrId window = FrGetChild(view().frame(), child);
    if (rec->fresh) {
      if (window) FrDestroy(window);
      if (!npc) kinds_.clear();
      window = 0;
    }
    if (!window) {
      window = view().Open(child, npc ? VnFrameProc : VendorProc, 0, 0x20, npc ? u"NPCInteract" : u"Vendor");
      if (!window) return;
      FrAddHandler(window, UiCtlDlgProc, npc ? 0x41 : 0x59);
      if (!npc) kinds_.clear();
    }
    const uint32_t before = CountPages(window);
    FrSendMsg(window, VN_FRAME_MSG_ADD_PAGE, reinterpret_cast<uintptr_t>(rec), 0);
    if (!npc && CountPages(window) > before) kinds_.push_back(rec->kind);
  }
  static uint32_t CountPages(FrId window) {
    uint32_t n = 0;
    while (CtlPageGetPage(PagesOf(window), int32_t(n))) ++n;
    return n;
  }

  std::vector<uint32_t> kinds_;
};

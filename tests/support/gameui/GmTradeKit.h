#pragma once
// The trade window's fixture: the game-UI kit with the real trade client in
// slot 22 (requests reach the server half of the rig, whose trade messages
// drive the client), a partner player with a name, the window under the
// game-view stand-in, and spies on its carts' messages, its main button's
// caption and the chat lines it posts.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"

#include <memory>

#include <string>
#include <vector>

constexpr uint32_t kGmTradeKitPartner = 5;
constexpr int32_t kGmTradeKitChild = int32_t(GM_CHILD_WINDOW_FIRST) + 53;

// Messages of the carts as "70:item,quantity" (player's) and the main
// button's last caption, kept by the handlers the kit pushes.
struct GmTradeKitSeen {
  std::vector<std::string> playerCart, partnerCart;
  std::string caption;
};
inline GmTradeKitSeen& GmTradeKitSeenNow() {
  static GmTradeKitSeen seen;
  return seen;
}
inline uint32_t GmTradeKitCartSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= GM_TRADE_CART_ADD && msg->message <= GM_TRADE_CART_FREEZE) {
    std::string line = std::to_string(msg->message) + ":" + std::to_string(p1);
    if (msg->message == GM_TRADE_CART_ADD) line += "," + std::to_string(p2);
    auto& seen = GmTradeKitSeenNow();
    (FrGetChildId(msg->frameId) == GM_TRADE_CART_PLAYER ? seen.playerCart : seen.partnerCart).push_back(line);
  }
  return FrCallNextProc(msg, p1, p2);
}
inline uint32_t GmTradeKitCaptionSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) GmTradeKitSeenNow().caption = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  return FrCallNextProc(msg, p1, p2);
}

class GmTradeKit : public GmUiKit {
 protected:
  void SetUp() override {
    TrdCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();  // the carts' item icons read them
    GmTradeKitSeenNow() = {};
    Name(kGmTradeKitPartner, u"Rowan");
    ASSERT_TRUE(ItCliInvCreate(1, 0));
  }
  void TearDown() override {
    GmTradeKitSeenNow() = {};
    prefs_.reset();
    GmUiKit::TearDown();
  }

  static void Name(uint32_t player, const wchar* name) {
    ChCliContext* ctx = ChCliGetContext();
    if (ctx->players.Count() <= player) ctx->players.GrowToCount(player + 1);
    ctx->players[player].plainName.Set(name);
    ctx->players[player].character.name.Set(name);
  }
  // An item of the item client with its data flags.
  static void Item(uint32_t id, uint32_t flags = 0, uint32_t quantity = 1) {
    ItCliItemSet(id, 1, 2, 0, 0, 0, 0, flags, 0, nullptr);
    ItCliItemSetDetails(id, 0, quantity, TextFromId(5000 + id), 0, nullptr);
  }
  static void CarriedGold(uint32_t gold) {
    ItCliInvAddCarriedGold(ItCliInvFind(1), int32_t(gold) - int32_t(ItCliGetCarriedGold()));
  }

  // A trade opened by the server (invited: the partner asked, and the
  // client answered), then the window as the game view opens it.
  FrId Open(bool invited, uint32_t partner = kGmTradeKitPartner) {
    if (invited)
      Send(0, {{1, std::to_string(partner)}});
    else
      Send(5, {{1, std::to_string(partner)}});
    Requests();
    events.Take();
    GameEvtTradeOpenedRec rec{invited ? 1u : 0u, partner};
    window = view().Open(kGmTradeKitChild, DlgTradeProc, reinterpret_cast<uintptr_t>(&rec), 0x41, u"DlgTrade");
    hooked_ = false;
    Hook();
    return window;
  }
  // The spies on the trading children (made again when trading starts).
  void Hook() {
    if (!window || hooked_ || !Kid(GM_TRADE_CART_PLAYER)) return;
    hooked_ = true;
    FrAddHandler(Kid(GM_TRADE_CART_PLAYER), GmTradeKitCartSpy, 0);
    FrAddHandler(Kid(GM_TRADE_CART_PARTNER), GmTradeKitCartSpy, 0);
    FrAddHandler(Kid(GM_TRADE_BTN_MODIFY), GmTradeKitCaptionSpy, 0);
  }
  FrId Kid(int32_t id) const { return window ? FrGetChild(window, id) : 0; }
  void Press(int32_t id) {
    ASSERT_TRUE(Kid(id)) << "no child " << id;
    FrNotifyParent(Kid(id), 6, 0, 0);
    Hook();
  }
  void Placed(uint32_t item, uint32_t quantity) { FrNotifyParent(Kid(GM_TRADE_CART_PLAYER), 6, item, quantity); }
  void TakenOut(uint32_t item) { FrNotifyParent(Kid(GM_TRADE_CART_PLAYER), 7, item, 0); }

  // The trade requests the client sent since the last call, by message id.
  std::vector<uint32_t> Requests() { return SentIds(); }
  // The enabled buttons and money edit, by name.
  std::string Enabled() const {
    static const std::pair<int32_t, const char*> kids[] = {
        {GM_TRADE_BTN_VIEW, "View"},   {GM_TRADE_BTN_DECLINE, "Decline"}, {GM_TRADE_BTN_MODIFY, "Modify"},
        {GM_TRADE_BTN_CANCEL, "Cancel"}, {GM_TRADE_BTN_ACCEPT, "Accept"}, {GM_TRADE_GOLD_PLAYER, "Gold"}};
    std::string out;
    for (const auto& [id, name] : kids)
      if (const FrId kid = Kid(id); kid && FrIsEnabled(kid)) out += (out.empty() ? "" : " ") + std::string(name);
    return out;
  }
  // The player cart's messages since the last call, joined.
  static std::string PlayerCart() {
    std::string out;
    for (const std::string& line : GmTradeKitSeenNow().playerCart) out += (out.empty() ? "" : " ") + line;
    GmTradeKitSeenNow().playerCart.clear();
    return out;
  }
  static std::string PartnerCart() {
    std::string out;
    for (const std::string& line : GmTradeKitSeenNow().partnerCart) out += (out.empty() ? "" : " ") + line;
    GmTradeKitSeenNow().partnerCart.clear();
    return out;
  }
  static const std::string& Caption() { return GmTradeKitSeenNow().caption; }
  // The chat lines posted since the last call, as "channel text".
  std::vector<std::string> Chat() {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Take())
      if (const auto* r = e.RecordAs<GameEvtCommText>()) out.push_back(std::to_string(r->channel) + " " + GmTextSpy(r->text));
    return out;
  }
  // The window's notifications to the game view since the last call.
  std::vector<uint32_t> Notified() {
    std::vector<uint32_t> codes;
    for (const GmStandInCall& c : view().CallsOf(FR_MSG_CHILD_NOTIFY))
      if (c.word0 == uint32_t(kGmTradeKitChild) && c.word1 >= 6) codes.push_back(c.word1);
    std::vector<uint32_t> fresh(codes.begin() + std::min(codes.size(), notifiedSeen_), codes.end());
    notifiedSeen_ = codes.size();
    return fresh;
  }
  bool Shown(int32_t id) const { return Kid(id) && FrIsVisible(Kid(id)); }

  FrId window = 0;

 private:
  bool hooked_ = false;
  size_t notifiedSeen_ = 0;
  std::unique_ptr<PrDefaultsScope> prefs_;
};

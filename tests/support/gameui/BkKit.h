#pragma once
// The book viewer's fixture: the inventory kit with book items of a kind of
// the game data's book table, loose page items of a page's model, and the
// viewer opened as child "Book" of the game view. The content set's strings
// are loaded, so titles and bodies decode and measure as in the game (without
// string files every text, a literal one too, decodes empty and lays out 0
// high, and a page's body never scrolls).
#include "Client/Item/ItCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmContentStrings.h"
#include "support/gameui/InvKit.h"

class BkKit : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    GmUseContentStrings(archive_);
  }
  void TearDown() override {
    PrSetBool(BK_PREF_NO_CLOSE_KEY, 0);
    InvKit::TearDown();
  }
  // A book item of `kind` with the present mask, in backpack slot `slot`.
  void Book(uint32_t id, uint32_t kind, uint32_t mask, uint32_t slot) {
    Item(id, {.mods = {(647u << 20) | kind, (648u << 20) | mask}});
    Place(id, kInvKitBackpack, slot);
  }
  // A loose page: an item whose lookup id is `model`.
  void Page(uint32_t id, uint32_t model, uint32_t slot) {
    WsKitCore::Send(354, Fields({id, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
    const uint32_t none = 0;
    ItCliItemSetDetails(id, model, 1, TextFromId(1), 0, &none);
    Place(id, kInvKitBackpack, slot);
  }
  FrId Viewer() {
    if (!viewer_) {
      viewer_ = view().Open(int32_t(GM_CHILD_BOOK), BkBookProc, 0, 32, u"Book");
      FrSetRect(viewer_, Vec2{100, 100}, Vec2{512, 450});
    }
    return viewer_;
  }
  void Open(uint32_t book, uint32_t sound = 0) {
    const BkOpenRec rec{book, sound};
    FrSendMsg(Viewer(), BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    Frame();
  }
  FrId Content() { return FrExists(viewer_) ? FrGetChild(viewer_, 0) : 0; }
  bool ViewerGone() {
    Frame();
    return !FrExists(viewer_);
  }
  void Notify(uint32_t code, uint32_t slot) { FrNotifyParent(Content(), code, slot, 0); }

  FrId viewer_ = 0;
};

#pragma once
// The money windows' fixture: the game-UI kit with the player's inventory
// (owner key 10) made by the server half, whose item messages set the
// player's carried and storage gold; readers of a text control's source
// text and colour.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"

#include <string>

class GmGoldKit : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    Send(327, {{1, "10"}, {2, "0"}});
  }

  // The player's gold becomes these totals, by the server's additions and
  // subtractions (messages 323 and 338 carried, 324 and 339 storage).
  void Gold(uint32_t carried, uint32_t storage) {
    auto move = [this](uint32_t now, uint32_t want, uint32_t add, uint32_t subtract) {
      if (want > now) Send(add, {{1, "10"}, {2, std::to_string(want - now)}});
      if (want < now) Send(subtract, {{1, "10"}, {2, std::to_string(now - want)}});
    };
    move(ItCliGetCarriedGold(), carried, 323, 338);
    move(ItCliGetStorageGold(), storage, 324, 339);
    Frame();
  }

  // A text control's source text as GmTextSpy prints it.
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  }
  static uint32_t Colour(FrId text) { return CtlGetMsg(text, 71, 0, 0); }
};

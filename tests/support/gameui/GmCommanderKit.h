#pragma once
// The commander windows' fixture: the game-UI kit (with the icon kit's
// archive, for pictures) over the recording agent view, with the real
// character client fed by the rig's server half (heroes by messages 116 and
// 114, pets by 179, their modes and targets by 98 and 99), the player's
// character on agent kGmCmdKitOwn, instance type 1, and characters in the
// agent world for bundles and presence. Requests are read at the server
// half (Requests).
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmCommanderApi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

constexpr uint32_t kGmCmdKitOwn = 30, kGmCmdKitHero = 41, kGmCmdKitHero2 = 42, kGmCmdKitPlayerPet = 51,
                   kGmCmdKitHeroPet = 52, kGmCmdKitFoe = 60, kGmCmdKitFriend = 61, kGmCmdKitGadget = 62;
constexpr uint32_t kGmCmdKitHeroId = 5, kGmCmdKitHero2Id = 6, kGmCmdKitBundle = 900;

// Control messages children received, as "child:message:p1", while the spy
// sits on them (FrAddHandler).
std::vector<std::string>& GmCmdKitSeen();
uint32_t GmCmdKitSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

class GmCommanderKit : public GmSkIconKit {
 protected:
  // The rig's Send: the icon kit's sends a frame message.
  using WsKitCore::Send;
  void SetUp() override;
  void TearDown() override;

  static std::string Num(uint32_t v) { return std::to_string(v); }
  static void SetInstance(uint32_t type);
  // A hero of the pool (a look gives it a name), activated on `agent` with an AI mode.
  void Hero(uint32_t hero, uint32_t agent, uint32_t aiMode = 1);
  void Pet(uint32_t agent, uint32_t owner, uint32_t aiMode = 0);
  // The party client's word that a follower of player `owner` joined (or
  // left) party `party`, as the posse rosters hear it.
  static void Follower(uint32_t party, uint32_t agent, uint32_t owner, bool add);
  // An AI mode (98) or a target (99) of a hero or pet, as the server reports it.
  void Mode(uint32_t agent, uint32_t mode) { Send(98, {{1, Num(agent)}, {2, Num(mode)}}); }
  void Target(uint32_t agent, uint32_t target) { Send(99, {{1, Num(agent)}, {2, Num(target)}}); }
  // A character in the agent world with a character view of `stance`
  // (what AvGetCharStance answers), the character of player `player`.
  void Character(uint32_t agent, uint32_t stance, uint32_t player = 9);
  // An agent present in the world without any view.
  static void Present(uint32_t agent);
  // The agent carries a bundle item (named text 5900) in its first
  // equipment slot, or nothing there.
  static void GiveBundle(uint32_t agent);
  static void DropBundle(uint32_t agent);
  // What AvGetTarget answers, and the broadcast that it changed.
  void CurrentTarget(uint32_t agent);
  // A name for player `player`'s character, and as the commanders' texts
  // carry a plain name (the lone literal).
  static void NamePlayer(uint32_t player, const wchar* name);
  static std::string Named(const char16_t* name);

  // Every request the server read since the last call, "id(word, word)".
  std::vector<std::string> Requests();
  // A commander window in the view at the root's (10, 10).
  FrId OpenAgent(uint32_t row, uint32_t agent, Vec2 size = {300, 80});
  FrId OpenPet(uint32_t row, uint32_t owner, Vec2 size = {240, 60});
  // A click of `button` at the middle of a frame, through the input driver.
  void Press(FrId frame, uint32_t button = 0);
  // What a commander button shows: "cell tip" with the tip as GmTextSpy
  // prints it ("-" for none); for a window, Title gives its title.
  static std::string Shown(FrId button);
  static std::string Title(FrId window) { return Shown(window).substr(2); }
  // A frame's rectangle relative to its parent's client area, "x,y wxh".
  static std::string Rect(FrId frame);

  AvRecorderScope av;
};

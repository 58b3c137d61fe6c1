#pragma once
// The fixture of the Game frame's tests (UiKit.h with the set's strings):
// the Game frame made under the kit's host (a scripted parent in the root
// frame's place), recording stand-ins for the screens above the shell (the
// pre-game frame, the loading frame, the game view, character creation and
// the store) and for the servers the frame reaches (UiGameServerOps), the
// UI contexts made. Its code is in fixture/UiGameKit.cpp (XqUiFixture).
#include "Ui/UiGameApi.h"
#include "support/ui/UiKit.h"

#include <memory>
#include <string>
#include <vector>

class PrDefaultsScope;

class UiGameKit : public UiKit {
 protected:
  UiGameKit();
  ~UiGameKit() override;
  void SetUp() override;
  void TearDown() override;

  // The Game frame (child 2 of the host), made once.
  FrId MakeGame();
  // Destroys it, as the program's end does, so that a table's next case makes a new one.
  void DestroyGame();
  // The live children of the Game frame, by id.
  std::vector<int32_t> Children() const;
  FrId Child(int32_t id) const;
  // What the servers were asked, one line each ("redirect 17 5 -3 0 -1"),
  // taken so that the next call starts afresh.
  static std::vector<std::string> TakeServerCalls();
  // What the stand-in screens were sent (messages 70 and above), one line
  // each ("pregame 83 0"), taken.
  static std::vector<std::string> TakeScreenMsgs();
  // Child `id` reports `code` with `value`, as a screen does.
  void Notify(int32_t id, uint32_t code, uintptr_t value = 0);
  // Game events by number, as broadcast since the test began.
  size_t EventCount(uint32_t number);
  // The server call of a kind-1 travel through the authentication server.
  static std::string RedirectLine(uint32_t map, int32_t territory = -3, int32_t district = 0, int32_t language = -1);

  // The road's events as the mission client sends them.
  // Connecting, the map (the default one) loaded with `connectFlags`, the player's agent reported.
  static void EnterGame(uint32_t connectFlags = 0);
  // The leave request: to character selection, or (0) to the login screen.
  static void Leave(uint32_t toSelection);
  static void ConnectionEnd(uint32_t code);
  static void TravelResult(uint32_t code);

  FrId game = 0;
  std::unique_ptr<PrDefaultsScope> prefs;  // the preferences at their defaults
  ExeClientSettings savedSettings{};       // the start settings, emptied for the test

 public:
  // What the stand-ins answer.
  static inline uint32_t pregameScreen = 1;  // the pre-game's screen code
  static inline int inMap = 0;               // travel goes through the game server
  static inline int reconnectMatches = 0;    // a reconnect record of this player exists
  static inline int reconnectStarts = 1;     // the reconnect can start
  // The user data the loading frame, the game view and character creation were made with.
  static inline uintptr_t loadingData = 0, viewData = 0, createData = 0;
  // The bytes of the last summary the authentication server received.
  static inline std::vector<uint8_t> lastSummary;
};

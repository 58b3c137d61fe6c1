#pragma once
// The fixture of the root frame's tests: the UI kit with the UI's strings and
// forms, a UI context, the options scope (preferences at their defaults, the
// installation's territory 0, the map settings and interface scale put back),
// and the root frame created under the top frame. A stand-in of the screen
// controller answers the screen query with `UiRootKit::screen` and records
// what the root broadcasts to the screens (the leave event, the web
// address declined or opened); the status indicator's slot is recorded.
//   Send      a framework message straight to the root's handlers;
//   Key       a hotkey's press (or release) with its modifier state;
//   Notify    a child's notification to the root;
//   AskUrl    the web address event as UiBroadcastTextMsg sends it;
//   Answer    a dialog's button clicked as the player does;
//   Listens   whether the root listens to a message;
//   Hotkeys   the root's hotkey entries (key, flags);
//   ChatLog   the chat log's lines as "text@channel".
#include "Engine/Frame/FrApi.h"
#include "support/ui/UiKit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UiOptionsScope;

struct UiRootKitHeard {
  uint32_t msg;
  uintptr_t p1, p2;
  std::string url;  // the address of the web events
};

// Its code is in fixture/UiRootKit.cpp (XqUiFixture).
class UiRootKit : public UiKit {
 protected:
  UiRootKit();
  ~UiRootKit() override;
  void SetUp() override;
  void TearDown() override;

  uint32_t Send(uint32_t msg, uintptr_t p1 = 0, uintptr_t p2 = 0);
  void Key(uint32_t action, uint32_t modifiers = 0, uint32_t msg = 30);
  void Notify(int32_t child, uint32_t code);
  static void AskUrl(const char* url);
  void Answer(int32_t dialogId, int32_t buttonId);
  bool Listens(uint32_t msg) const;
  std::vector<std::pair<int32_t, uint32_t>> Hotkeys() const;
  static std::vector<std::u16string> ChatLog();

  static uint32_t screen;                     // what the screen query answers
  static std::vector<UiRootKitHeard> heard;   // the root's broadcasts to the screens
  static uint32_t indicator;                  // 0 never set, else the last value + 1
  FrId root = 0;

 private:
  FrId m_screens = 0;
  std::unique_ptr<UiOptionsScope> m_scope;
};

#pragma once
// The fixture of the account-management tests (UiKit.h with the set's
// strings and forms): the wizard hosted as the Game frame's child 2 for an
// account type, its rows, and the player's steps. Requests wait for a
// connection that never comes, so a queued request stays in the queue
// (GcTestQueueLength) until it is cancelled. Its code is in
// fixture/ActEditKit.cpp (XqUiFixture).
#include "Net/Connection/GcAccountApi.h"
#include "support/ui/UiKit.h"

#include <set>
#include <string>
#include <vector>

class ActEditKit : public UiKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The account as a sign-in leaves it (upgrades as id, count pairs).
  static void SignIn(uint32_t accountType, int32_t territory = 0, uint64_t content = 0, uint64_t feature = 0,
                     const std::vector<uint16_t>& upgrades = {});
  // The wizard made with a creation style; any earlier one is destroyed.
  FrId Open(uint32_t style = 0);
  FrId Row(int32_t id) const { return FrGetChild(wizard, id); }
  // The codes the host heard from its children (6 and above).
  std::vector<uint32_t> HostCodes() const;
  // The rows shown, and the enabled rows among the shown ones.
  std::set<int32_t> Shown() const;
  std::set<int32_t> Enabled() const;
  std::set<int32_t> Made() const;
  std::set<int32_t> EnabledMade() const;
  // The row holding the keyboard focus, -1 for none.
  int32_t FocusedRow() const;
  // The text the title row was given to decode.
  std::u16string Title() const;
  // A click on an enabled row's button, then a frame.
  void Press(int32_t row);
  // Web pages asked for (the root's broadcasts, as addresses).
  size_t WebPagesAsked();
  // The text of the message or error dialog `child`.
  std::u16string DialogText(int32_t child) const;

  FrId wizard = 0;
};

#pragma once
// The fixture of the account-creation tests (UiKit.h with the set's strings
// and forms): the wizard hosted as the Game frame's child 1, its rows and
// forms, the player's steps through them, and the forms hosted alone.
// Requests wait for a connection that never comes, so a queued request stays
// in the queue (GcTestQueueLength) until it is cancelled. Its code is in
// fixture/ActCreateKit.cpp (XqUiFixture).
#include "Net/Connection/GcAccountApi.h"
#include "support/ui/UiKit.h"

#include <set>
#include <string>
#include <vector>

class ActCreateKit : public UiKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ---- The wizard ----
  FrId Open();
  FrId Row(int32_t id) const { return FrGetChild(wizard, id); }
  FrId Field(int32_t page, int32_t id) const { return FrGetChild(Row(page), id); }
  // The codes the host heard from its children (6 and above).
  std::vector<uint32_t> HostCodes() const;
  // The page rows shown, made, and enabled among those made.
  std::set<int32_t> Shown() const;
  std::set<int32_t> Made() const;
  std::set<int32_t> Enabled() const;
  // The row holding the keyboard focus, -1 for none.
  int32_t FocusedRow() const;
  // The text the title row was given to decode.
  std::u16string Title() const;
  // A click on an enabled row's button, then a frame.
  void Press(int32_t row);
  // The start page's create choice.
  void Choose();
  // Backspace pressed `count` times in the edit.
  void Erase(FrId edit, uint32_t count);
  // The page's fields typed complete (country FR; the kit's password).
  void FillAddress();
  void FillEmail();
  // The wizard at the e-mail page with both forms complete.
  void ReachCreate();
  // Connection event 13 with `code` for the address below.
  void Result(uint32_t code);
  static constexpr const char16_t* kMail = u"New.Player@Example.com";
  static constexpr const char16_t* kAccount = u"new.player@example.com";

  // ---- Forms hosted alone ----
  FrId Host(FrProc proc, int32_t child, const wchar* name);
  // The last completeness the host's child reported, 0 for none.
  uint32_t LastReport(int32_t child) const;
  // The cell a mark shows (it must show the shared list).
  static uint32_t Mark(FrId form, int32_t child);
  static std::u16string Text(FrId edit);
  // The country with `code` chosen as the player does, and the chosen code.
  static void Pick(FrId addressForm, const char* code);
  static std::string Picked(FrId addressForm);

  FrId wizard = 0;
};

#pragma once
// What the character-select screen's dialogs share: the typed-name check, the
// end of a dialog, and for the two rename dialogs the current name, the
// request with its wait dialog, and the answer.
#include "Engine/Frame/FrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiChDialogApi.h"

#include <cstdint>

// Whether the edit's text, normalised as names are, is `name`.
bool UiChEditHoldsName(FrId edit, const wchar* name);
// Destroys the dialog unless it is gone already (its parent may have
// destroyed it while hearing a notification).
void UiChDialogEnd(FrId dialog);

class UiChRenameBase : public UiCtlInstance {
 public:
  void OnEnable(uintptr_t p) override;
  void OnNetEvent(uintptr_t p) override;
  void OnLayout(uintptr_t p) override;
  void OnPreferredSize(uintptr_t p) override;  // at most UI_CH_RENAME_MAX_WIDTH wide

 protected:
  // Child ids both dialogs use.
  static constexpr int32_t kCancel = 0, kAccept = 1, kWait = 2, kError = 3;

  UiChRenameBase(int32_t nameEntry, uint32_t answerEvent, const char* what)
      : m_nameEntry(nameEntry), m_answerEvent(answerEvent), m_what(what) {}
  virtual void Validate() = 0;
  // Places the children in `r` top to bottom, or measures them into `running`.
  virtual void Walk(FrRect* r, bool measure, Vec2* running) = 0;
  // Called once the parent heard of a successful rename.
  virtual void Renamed() {}

  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // Copies the current name from the creation datum (checked before by UiChRenameCheckDatum).
  void TakeName(uintptr_t p);
  void CreateButtons();
  // The name entry's new name; true when it passes every rule.
  bool NewName(wchar out[UI_CH_NAME_CHARS]) const;
  // Reads the new name, disables the dialog, opens the wait dialog and sends.
  void Send(void (*send)(const wchar* oldName, const wchar* newName));
  void Finish(uint32_t code, uintptr_t p1);
  // The two buttons side by side along the bottom of `r`, which loses their height.
  void PlaceButtons(FrRect* r, bool measure, Vec2* running);

  wchar m_current[UI_CH_NAME_CHARS] = {};
  int32_t m_nameEntry;
  uint32_t m_answerEvent;
  const char* m_what;
};

// Message 9 without a current name is a program error; checked before the
// object is made, so nothing is left half built.
void UiChRenameCheckDatum(const FrMsgRec* msg, uintptr_t p1);

// Widest preferred size either dialog asks for.
constexpr float UI_CH_RENAME_MAX_WIDTH = 450;

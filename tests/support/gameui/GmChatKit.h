#pragma once
// The chat window's suites: the window opened as the game view's child 12
// with the preferences at their defaults, the line ring fresh and a map of
// instance type 1; helpers to type into its edits, press keys on them and
// read what the window shows.
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <memory>
#include <string>

class GmChatKit : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    CommCliReset();
    SetMission(1, 0);
  }
  void TearDown() override {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    frame_ = 0;
    CommCliReset();
    SetMission(0, 0);
    prefs_.reset();
    GmUiKit::TearDown();
  }
  // The map's instance type and the instance flags (MS_CLI_FLAG_*).
  static void SetMission(uint32_t instanceType, uint32_t flags) {
    MsCliContext* ms = MsCliGetContext();
    ms->instanceType = instanceType;
    ms->instanceFlags = flags;
  }
  FrId Open() {
    frame_ = view().Open(int32_t(GM_CHILD_CHAT), GmChatProc, 0, 0, u"Chat");
    FrSetRect(frame_, Vec2{10, 10}, Vec2{400, 200});
    Frame();
    return frame_;
  }
  FrId frame() const { return frame_; }
  GmChatWindow* chat() const { return GmChatWindowOf(frame_); }
  FrId Child(int32_t id) const { return FrGetChild(frame_, id); }
  FrId Message() const { return Child(GM_CHAT_CHILD_MESSAGE); }
  FrId Name() const { return Child(GM_CHAT_CHILD_NAME); }
  static std::u16string Text(FrId edit) {
    const uint32_t n = CtlEditGetTextLength(edit);
    std::u16string s(n + 1, u'\0');
    CtlEditGetText(edit, n + 1, s.data());
    s.resize(n);
    return s;
  }
  // The text as if typed: set, then the edit's change notification.
  static void Type(FrId edit, const std::u16string& text) {
    CtlEditSetText(edit, text.c_str());
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  // A key pressed on the focused edit (modifier 4: Shift).
  void Key(FrId edit, uint32_t code, uint32_t modifiers = 0) {
    FrSetFocus(edit);
    input().KeyDown(code, modifiers);
    input().KeyUp(code, modifiers);
  }
  // "mode/tab" and the shown children as "+" or "-": state, message, name,
  // filters, log, tabs.
  std::string State() const {
    std::string s = std::to_string(chat()->mode) + "/" + std::to_string(chat()->tab) + " ";
    for (int32_t id = 0; id < 6; ++id) s += Child(id) && FrIsVisible(Child(id)) ? "+" : "-";
    return s;
  }

  AvRecorderScope av;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  FrId frame_ = 0;
};

#pragma once
// The fixture of the UI's screen tests, on the control kit (the frame kit on
// the renderer's capture, a test font, string files in an in-memory archive):
//   host       a parent of the screen's size (1200 x 900) that hosts one
//              screen alone and records what it reports (UiKitNotes());
//   Find       frames by a path of names and child ids ("UiKitHost/Login/6");
//   Click      a control clicked by its message or by the mouse at its centre;
//   Type       text typed into the focused edit, a character at a time;
//   PostConn   a connection-layer event posted as the layer posts one
//              (event 35), heard by the frames that listen to 66;
//   shell      the pages opened through the shell, none started;
//   events     every game event broadcast, kept as sent (WsEventRecorder);
//   secrets    at teardown no log line may hold one of the kit's passwords
//              (kUiKitSecrets): a test that leaks one fails.
//
//   class LoginTest : public UiKit {};
//   TEST_F(LoginTest, X) {
//     const FrId screen = FrCreate(host, 0, 0, MyScreenProc, 0, u"Login");
//     Click(Find("UiKitHost/Login/6"));
//     EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6}));
//   }
#include "Platform/Os/OsInputApi.h"
#include "support/controls/CtlKit.h"
#include "support/ui/UiKitCore.h"
#include "support/worldstate/WsEventRecorder.h"

#include <memory>
#include <string>

class UiKit : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    secrets = std::make_unique<UiKitSecretWatch>();
    shell = std::make_unique<UiKitShellWatch>();
    ScreenSize(1200, 900);
    UiKitNotes().clear();
    UiKitHostAnswers().clear();
    host = UiKitHostCreate(0, {1200, 900});
    events.Start();
  }
  void TearDown() override {
    events.Stop();
    if (FrExists(host)) FrDestroy(host);
    UiKitNotes().clear();
    UiKitHostAnswers().clear();
    shell.reset();
    CheckSecrets();
    secrets.reset();
    CtlKit::TearDown();
  }
  // The password check of every test's teardown (a test of the check itself
  // calls it earlier and takes the leaks away).
  virtual void CheckSecrets() {
    for (const std::string& line : secrets->leaks) ADD_FAILURE() << "a secret reached the log: " << line;
    secrets->leaks.clear();
  }

  static FrId Find(const std::string& path) { return UiKitFind(path); }
  // Clicks a button by its activation message (15, code 1); answers 1 when it clicked.
  static uint32_t Click(FrId control) {
    CtlBtnActivateRec rec = {0, 1};
    uint32_t answer = 0;
    FrSendToTop(&FrGetRecord(control)->handlers, 15, reinterpret_cast<uintptr_t>(&rec),
                reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }
  // Presses and releases the left button at the frame's centre, as a player does.
  void MouseClick(FrId frame) {
    Frame();
    Vec2 pos = {}, size = {}, parentSize = {};
    uint32_t flags = 0;
    FrGetGeometry(frame, &pos, &size, &parentSize, &flags);
    const Vec2 centre = FrMapPoint(frame, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0);
    MouseAt(EVT_MOUSE_DOWN, centre.x, centre.y, 1);
    MouseAt(EVT_MOUSE_UP, centre.x, centre.y, 0);
    Frame();
  }
  // Focuses the edit and types the text into it.
  void Type(FrId edit, const std::u16string& text) {
    FrSetFocus(edit);
    for (char16_t c : text) {
      Event(EVT_KEY_DOWN, {OS_KEY_OTHER, 0, 0});
      Event(EVT_CHAR, {c, 0, 0});
      Event(EVT_KEY_UP, {OS_KEY_OTHER, 0, 0});
    }
  }
  void PostConn(uint32_t kind, uint32_t word, const void* data, uint32_t size) {
    EventBytes(EVT_POSTED, UiKitConnEvent(kind, word, data, size));
  }

  FrId host = 0;
  std::unique_ptr<UiKitShellWatch> shell;
  std::unique_ptr<UiKitSecretWatch> secrets;
  WsEventRecorder events;
};

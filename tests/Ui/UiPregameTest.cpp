// The pre-game frame's screens: its creation, the backdrop sounds, the
// routing of its screens' notifications, sign-in, logout, the play-type
// choice and the automatic sign-in, with its screens replaced by scripted
// procedures.
#include "Client/Event/GameEventApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiPregameKit.h"

#include <string>
#include <vector>

namespace {

// Drives the pre-game frame with its children's notifications, direct messages and game events,
// and checks which child screens, camera mode and outgoing codes follow. Open creates the frame,
// on the login screen when given an account and on character selection without one, and Note then
// plays a child's part by sending a notification from it. Scripted procedures stand in for the
// screens and log what they receive in `calls`, where Broadcasts counts the events that reached
// the listener frame. The logs keep growing within a test, so a test clears them just before the
// step it wants to measure.
class UiPregameTest : public UiPregameKit {
 protected:
  void SetUp() override {
    UiPregameKit::SetUp();
    // A failed program assertion has to come back to the test as an exception, since several tests
    // provoke one on purpose and check its message.
    XqInstallThrowingAssertHook();
    // The listener exists before any test calls Open, because selection is already announced while
    // the pre-game frame is being created.
    const FrId listener = Create(0, kPgtListenerProc);
    FrListen(listener, GameEvtUiSelectShown::kNumber);
    FrListen(listener, GameEvtUiLoginShown::kNumber);
  }
  // Calls are told apart by procedure number, so this one must differ from those of the scripted
  // screens and of the dialog that uses procedure 5.
  static constexpr uint32_t kPgtListenerProc = 6;
  // The broadcasts of `number` heard since the log was last cleared.
  size_t Broadcasts(uint32_t number) const {
    size_t n = 0;
    // An event arrives with its number as the message, and each matching call adds the
    // comparison's value of 1.
    for (const FrKitCall& c : calls) n += c.proc == kPgtListenerProc && c.msg == number;
    return n;
  }
};

TEST_F(UiPregameTest, CreationOpensTheLoginScreenWithAnAccountAndSelectionWithout) {
  struct Row {
    const wchar* account;
    int32_t screenChild;
    uint32_t camera;
    size_t selectBroadcasts;
  };
  // With an account, login opens on the stage camera and selection is not announced. With null,
  // selection opens on its own camera and is announced once.
  const Row rows[] = {{u"kit@example.org", UI_PREGAME_LOGIN, UI_PREGAME_CAMERA_STAGE, 0},
                      {nullptr, UI_PREGAME_SELECT, UI_PREGAME_CAMERA_SELECT, 1}};
  uintptr_t loginData = 0;
  // At attach, p1 points to the place that holds the creation data, so one more dereference gives
  // the value the frame passed to its login screen.
  Script(kLoginProc, FR_MSG_ATTACH, [&loginData](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    loginData = *reinterpret_cast<const uintptr_t*>(p1);
    return 0u;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.account ? "account" : "none");
    // Both logs are cleared before Open, since creation itself fills them and the second row would
    // otherwise count the first row's entries.
    requests.clear();
    calls.clear();
    Open(row.account);
    ASSERT_NE(Child(row.screenChild), 0u);
    EXPECT_EQ(Child(row.screenChild == UI_PREGAME_LOGIN ? UI_PREGAME_SELECT : UI_PREGAME_LOGIN), 0u);
    // This compares addresses, so the login screen must get the very pointer given to Open. The
    // row without an account skips it because loginData still holds the first row's pointer.
    if (row.account) EXPECT_EQ(loginData, uintptr_t(row.account));
    EXPECT_EQ(FrTestStyle(Child(row.screenChild), 128), 128u);
    EXPECT_EQ(P().cameraMode, row.camera);
    EXPECT_EQ(Broadcasts(GameEvtUiSelectShown::kNumber), row.selectBroadcasts);
    const FrId status = Child(UI_PREGAME_STATUS);
    ASSERT_NE(status, 0u);
    EXPECT_TRUE(UiKitFrameHasName(status, "DnStat"));
    EXPECT_EQ(FrGetRelative(pregame, 7, 0), status);  // layer 1: above the screens
    // The whole list is compared, so a repeated or additional request during creation fails as
    // well.
    EXPECT_EQ(requests, (std::vector<Request>{{{134812}, 17}}));
    // The shader mode outlives the frame: it is 1 while the frame exists and must be back at 0
    // once it is destroyed, or the next row would start from a changed state.
    EXPECT_EQ(MdlTexGetShaderMode(), 1u);
    FrDestroy(pregame);
    EXPECT_EQ(MdlTexGetShaderMode(), 0u);
  }
}

TEST_F(UiPregameTest, TheAmbientSoundWaitsForItsFileRetryingEverySecond) {
  using Played = std::vector<std::pair<uint32_t, uint32_t>>;
  // The file has to be gone before Open, so that the first attempt to play it already fails.
  DropFile(UI_ART_AMBIENT_SOUND);
  Open();
  Frame();
  EXPECT_EQ(sounds, (Played{{UI_ART_LOGIN_SOUND, 65}}));
  // Each step is a little over the one-second retry interval, so three retries pass here, and none
  // may log a sound while the file is missing.
  for (int i = 0; i < 3; ++i) After(1.05f);
  EXPECT_EQ(sounds.size(), 1u);
  Archive().Add(UI_ART_AMBIENT_SOUND, 0, ContentUiWave(200, 1));
  // The file is now present, and the next retry picks it up without the screen being reopened.
  After(1.05f);
  EXPECT_EQ(sounds, (Played{{UI_ART_LOGIN_SOUND, 65}, {UI_ART_AMBIENT_SOUND, 67}}));
  // One more interval passes to show that the retrying ends after success: the count stays at 2.
  After(1.05f);
  EXPECT_EQ(sounds.size(), 2u);
}

// ---- Routing -------------------------------------------------------------------------------------

TEST_F(UiPregameTest, ScreensNotificationsReachTheGameFrameAsItsOwnCodes) {
  struct Row {
    int32_t child;
    uint32_t code;
    uintptr_t value;
    uint32_t heard;      // 0: nothing reaches the Game frame
    uintptr_t heardValue;
  };
  // Most values pass through unchanged, such as 77 from selection's code 12. Code
  // ACT_FR_LOGIN_FORGOT drops its 5 and reports 0, and the rows with heard 0 must be swallowed by
  // the pre-game frame.
  const Row rows[] = {
      {UI_PREGAME_LOGIN, ACT_FR_LOGIN_SIGNED_IN, 0x1234, UI_PREGAME_NOTIFY_SIGNED_IN, 0x1234},
      {UI_PREGAME_LOGIN, ACT_FR_LOGIN_CREATE, 3, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, 3},
      {UI_PREGAME_LOGIN, ACT_FR_LOGIN_FORGOT, 5, UI_PREGAME_NOTIFY_EDIT_ACCOUNT_ALT, 0},
      {UI_PREGAME_LOGIN, 9, 1, 0, 0},
      {UI_PREGAME_SELECT, 6, 0, UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0},
      {UI_PREGAME_SELECT, 12, 77, UI_PREGAME_NOTIFY_STORE, 77},
      {UI_PREGAME_SELECT, 14, 0x5678, UI_PREGAME_NOTIFY_PLAY, 0x5678},
      {UI_PREGAME_SELECT, 16, 0x9ABC, UI_PREGAME_NOTIFY_ACCOUNT_NAME, 0x9ABC},
      {UI_PREGAME_SELECT, 17, 1, 0, 0},
      {UI_PREGAME_CHOICE, 7, 1, UI_PREGAME_NOTIFY_PLAY_TYPE, 1},
      {UI_PREGAME_STATUS, 6, 1, 0, 0},
  };
  Open(u"kit@example.org");
  // Opening with an account makes only the login and status children, so selection and choice are
  // added by hand to give every row a child to notify from.
  FrCreate(pregame, 0, UI_PREGAME_SELECT, Proc(kSelectProc), 0, u"Select");
  FrCreate(pregame, 0, UI_PREGAME_CHOICE, Proc(kChoiceProc), 0, u"Choice");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.child << "/" << row.code);
    UiKitNotes().clear();
    Note(row.child, row.code, row.value);
    // Either exactly one notification is expected or an empty list, so a code forwarded twice
    // fails too.
    const std::vector<std::pair<uint32_t, uintptr_t>> expected =
        row.heard ? std::vector<std::pair<uint32_t, uintptr_t>>{{row.heard, row.heardValue}}
                  : std::vector<std::pair<uint32_t, uintptr_t>>{};
    EXPECT_EQ(Heard(), expected);
  }
}

TEST_F(UiPregameTest, SelectionsLogoutShowsTheLoginScreenAndDropsTheList) {
  Open();
  UiChModel* a = AddCharacter(u"Aster", Summary(Appearance(), {}));
  // Opening and adding the character have logged calls of their own; from here only the logout
  // counts.
  calls.clear();
  Note(UI_PREGAME_SELECT, 11);
  EXPECT_EQ(Child(UI_PREGAME_SELECT), 0u);
  ASSERT_NE(Child(UI_PREGAME_LOGIN), 0u);
  // The mask covers two bits: 0x80 must be set and 0x01 clear.
  EXPECT_EQ(FrTestStyle(Child(UI_PREGAME_LOGIN), 0x81), 0x80u);
  EXPECT_EQ(P().list.Count(), 0u);
  // The list gave up its reference when it was emptied. The one left keeps the model alive, which
  // is why `a` can still be read here.
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_STAGE);
  EXPECT_EQ(Broadcasts(GameEvtUiLoginShown::kNumber), 1u);
}

TEST_F(UiPregameTest, SignInFadesTheLoginScreenOutAndOpensSelection) {
  Open(u"kit@example.org");
  const FrId login = Child(UI_PREGAME_LOGIN);
  FrSendMsg(pregame, UI_PREGAME_MSG_SIGNED_IN, 0, 0);
  // Login is not simply replaced: it is disabled at once and its opacity heads for 0 while
  // selection already exists beside it.
  EXPECT_FALSE(FrIsEnabled(login));
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(login), 0);
  EXPECT_NE(Child(UI_PREGAME_SELECT), 0u);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
  // Selection is the reported screen even though the login screen was only told to fade.
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  // Automatic sign-in is for the login screen alone.
  const UiPregameAutoLoginRec rec = {u"kit@example.org", kUiKitPassword, u"Aster"};
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, reinterpret_cast<uintptr_t>(&rec), 0),
                   "character selection is open");
}

TEST_F(UiPregameTest, LeavingTheGameReturnsToLoginAndTheLogoutEventAsksForItWithZeros) {
  Open();
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  GameEvtSend<GameEvtUiTravelDeclined>();
  // The leave event it sends carries (0, 0): the screen stays.
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  // Unlike the zeros above, a first value of 1 makes the frame go back to the login screen.
  GameEvtUiLeaveGameRec leave{1, 0};
  GameEvtSend<GameEvtUiLeaveGame>(&leave);
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_LOGIN);
  // With the login screen destroyed and nothing opened in its place, the query has to answer that
  // there is no screen.
  FrDestroy(Child(UI_PREGAME_LOGIN));
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_NONE);
}

// ---- Characters ------------------------------------------------------------------------------------

TEST_F(UiPregameTest, SelectingWithNotificationNamesTheCharacterToTheSelectScreen) {
  Open();
  AddCharacter(u"Aster", Summary(Appearance(), {}));
  calls.clear();
  UiPregameSelect(&P(), 0, true);
  UiPregameSelect(&P(), 0, true);  // the same index does nothing
  // Index -1 clears the selection, and the select screen is told so with a null name.
  UiPregameSelect(&P(), -1, true);
  std::vector<std::u16string> named;
  // Null is logged as "-", so clearing shows up as an entry. Three calls give two entries, Aster
  // and "-", because the repeated index sends nothing.
  for (const FrKitCall& c : calls)
    if (c.proc == kSelectProc && c.msg == 72) named.push_back(c.p1 ? reinterpret_cast<const wchar*>(c.p1) : u"-");
  EXPECT_EQ(named, (std::vector<std::u16string>{u"Aster", u"-"}));
  // One character was added, so 0 is the last valid index and 1 must assert, even with
  // notification off.
  EXPECT_XQ_ASSERT(UiPregameSelect(&P(), 1, false), "bad index");
}

// ---- Choice and creation ------------------------------------------------------------------------

TEST_F(UiPregameTest, TheChoiceHidesSelectionAndBackRestoresItsSlot) {
  Open();
  AddCharacter(u"Aster", Summary(Appearance(), {}));
  // The empty slot follows Aster at index 1, the slot handed over with the notification below.
  AddEmpty();
  const FrId select = Child(UI_PREGAME_SELECT);
  Note(UI_PREGAME_SELECT, 8, 1);
  // Selection is hidden and disabled but not destroyed, so the handle taken earlier still names
  // the frame that comes back.
  EXPECT_FALSE(FrIsVisible(select));
  EXPECT_FALSE(FrIsEnabled(select));
  EXPECT_NE(Child(UI_PREGAME_CHOICE), 0u);
  EXPECT_EQ(P().creationSlot, 1);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_STAGE);
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_CHOICE);

  // Message 70 asks the select screen for an index and takes the answer through p1. Answering 0
  // makes Aster's card the one to restore, not the empty slot 1.
  Script(kSelectProc, 70, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<int32_t*>(p1) = 0;
    return 0u;
  });
  calls.clear();
  Note(UI_PREGAME_CHOICE, 6);
  EXPECT_EQ(Child(UI_PREGAME_CHOICE), 0u);
  EXPECT_TRUE(FrIsVisible(select));
  EXPECT_TRUE(FrIsEnabled(select));
  EXPECT_EQ(P().selected, 0);
  // The select screen, which dropped its selected name for the creation,
  // is told the card's name again (its buttons follow it).
  std::vector<std::u16string> told;
  for (const FrKitCall& c : calls)
    if (c.proc == kSelectProc && c.msg == UI_CH_SELECT_MSG_SELECT)
      told.push_back(c.p1 ? reinterpret_cast<const wchar*>(c.p1) : u"(none)");
  // Comparing the whole list also rules out a second message or one with a null name.
  EXPECT_EQ(told, std::vector<std::u16string>{u"Aster"});
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
}

TEST_F(UiPregameTest, ShowScreenHidesSelectionAndRestoresItsSelection) {
  Open();
  AddCharacter(u"Aster", Summary(Appearance(), {}));
  // Code 15 carries a character's name, and Aster sits at index 0, the selection expected back at
  // the end.
  Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"Aster"));
  // A p1 of 0 hides selection and drops the selected index to -1; a p1 of 1 shows it again and
  // brings the index back.
  FrSendMsg(pregame, UI_PREGAME_MSG_SHOW_SCREEN, 0, 0);
  EXPECT_FALSE(FrIsVisible(Child(UI_PREGAME_SELECT)));
  EXPECT_EQ(P().selected, -1);
  FrSendMsg(pregame, UI_PREGAME_MSG_SHOW_SCREEN, 1, 0);
  EXPECT_TRUE(FrIsVisible(Child(UI_PREGAME_SELECT)));
  EXPECT_EQ(P().selected, 0);
}

TEST_F(UiPregameTest, AutomaticSignInHandsThePasswordAndCharacterToTheLoginScreen) {
  Open(u"kit@example.org");
  Script(kLoginProc, FR_MSG_ATTACH, CallNext());
  const FrId login = Child(UI_PREGAME_LOGIN);
  // The automatic sign-in passes the password on to the login screen's child 11, so a scripted
  // dialog has to be there to receive it.
  const FrId dialog = FrCreate(login, 0, 11, Proc(5), 0, u"Dialog");
  (void)dialog;
  std::u16string submitted;
  Script(5, ACT_DLG_LOGIN_MSG_SUBMIT, [&submitted](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    submitted = reinterpret_cast<const wchar*>(p1);
    return 0u;
  });
  const UiPregameAutoLoginRec rec = {u"kit@example.org", u"secret-1", u"Aster"};
  FrSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(submitted, u"secret-1");
  // The character's name takes another way than the password: it is left in the character
  // parameter.
  EXPECT_EQ(std::u16string(ParamGetString(PARAM_CHARACTER)), u"Aster");
  // Parameters are not tied to the frame, so the name is cleared to keep it from reaching later
  // tests.
  ParamSetString(PARAM_CHARACTER, u"");
}

}  // namespace

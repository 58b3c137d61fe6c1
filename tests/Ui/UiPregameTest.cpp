// The pre-game frame: its creation, the routing of its screens'
// notifications, the character list on its stage and the requests of
// character creation, with its screens replaced by scripted procedures.
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Model/MdlApi.h"
#include "Item/ItCliApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiPregameKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kPgtProfession = 2;
constexpr uint32_t kPgtItemA = 901, kPgtItemB = 902, kPgtCape = 903, kPgtUnknown = 904;
constexpr uint32_t kPgtFileA = 70901, kPgtFileB = 70902;

uint32_t PgtAppearance(uint32_t variant = 0) {
  return ChCliPackField(3, kPgtProfession) | ChCliPackField(4, variant);
}

std::vector<uint8_t> PgtSummary(uint32_t appearance, std::vector<UiChSummaryItem> items, uint32_t flag = 0,
                                uint32_t campaign = 2) {
  UiChSummary s;
  s.appearance = appearance;
  s.campaign = campaign;
  s.flag = flag;
  for (const UiChSummaryItem& i : items) s.items.Add(i);
  Array<uint8_t> bytes;
  UiChSummaryEncode(s, &bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class UiPregameTest : public UiPregameKit {
 protected:
  void SetUp() override {
    UiPregameKit::SetUp();
    XqInstallThrowingAssertHook();
    // Item A (kind 14) is made of file A, item B (kind 15) of file B; the cape is of kind 17.
    AvRecorder& av = AvRecorder::Get();
    av.compositeKinds = {{kPgtItemA, 14}, {kPgtItemB, 15}, {kPgtCape, 17}};
    av.compositeItemFiles = {{kPgtItemA, {kPgtFileA}}, {kPgtItemB, {kPgtFileB}}};
    PutFile(kPgtFileA);
    PutFile(kPgtFileB);
    const FrId listener = Create(0, kPgtListenerProc);
    FrListen(listener, UI_PREGAME_EVT_SELECT_SHOWN);
    FrListen(listener, UI_PREGAME_EVT_LOGIN_SHOWN);
  }
  static constexpr uint32_t kPgtListenerProc = 6;
  // The broadcasts of `number` heard since the log was last cleared.
  size_t Broadcasts(uint32_t number) const {
    size_t n = 0;
    for (const FrKitCall& c : calls) n += c.proc == kPgtListenerProc && c.msg == number;
    return n;
  }
  void PutFile(uint32_t id) { Archive().Add(id, 0, {1, 2, 3, 4}); }
  void DropFile(uint32_t id) { Archive().Remove(id, 0); }
  // The frame with one empty entry, character creation open for it: its model.
  UiChModel* OpenCreation() {
    Open();
    AddEmpty();
    Note(UI_PREGAME_SELECT, 8, 0);
    FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    return P().list[0].model;
  }
  // One frame after `seconds` of frame time: the timers due fire.
  void After(float seconds) { Frame(uint32_t(seconds * 1000)); }
};

// ---- Creation ---------------------------------------------------------------------------------

TEST_F(UiPregameTest, CreationOpensTheLoginScreenWithAnAccountAndSelectionWithout) {
  struct Row {
    const wchar* account;
    int32_t screenChild;
    uint32_t camera;
    size_t selectBroadcasts;
  };
  const Row rows[] = {{u"kit@example.org", UI_PREGAME_LOGIN, UI_PREGAME_CAMERA_STAGE, 0},
                      {nullptr, UI_PREGAME_SELECT, UI_PREGAME_CAMERA_SELECT, 1}};
  uintptr_t loginData = 0;
  Script(kLoginProc, FR_MSG_ATTACH, [&loginData](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    loginData = *reinterpret_cast<const uintptr_t*>(p1);
    return 0u;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.account ? "account" : "none");
    requests.clear();
    calls.clear();
    Open(row.account);
    ASSERT_NE(Child(row.screenChild), 0u);
    EXPECT_EQ(Child(row.screenChild == UI_PREGAME_LOGIN ? UI_PREGAME_SELECT : UI_PREGAME_LOGIN), 0u);
    if (row.account) EXPECT_EQ(loginData, uintptr_t(row.account));
    EXPECT_EQ(FrTestStyle(Child(row.screenChild), 128), 128u);
    EXPECT_EQ(P().cameraMode, row.camera);
    EXPECT_EQ(Broadcasts(UI_PREGAME_EVT_SELECT_SHOWN), row.selectBroadcasts);
    const FrId status = Child(UI_PREGAME_STATUS);
    ASSERT_NE(status, 0u);
    EXPECT_TRUE(UiKitFrameHasName(status, "DnStat"));
    EXPECT_EQ(FrGetRelative(pregame, 7, 0), status);  // layer 1: above the screens
    EXPECT_EQ(requests, (std::vector<Request>{{{134812}, 17}}));
    EXPECT_EQ(MdlTexGetShaderMode(), 1u);
    FrDestroy(pregame);
    EXPECT_EQ(MdlTexGetShaderMode(), 0u);
  }
}

TEST_F(UiPregameTest, TheAmbientSoundWaitsForItsFileRetryingEverySecond) {
  using Played = std::vector<std::pair<uint32_t, uint32_t>>;
  DropFile(UI_ART_AMBIENT_SOUND);
  Open();
  Frame();
  EXPECT_EQ(sounds, (Played{{UI_ART_LOGIN_SOUND, 65}}));
  for (int i = 0; i < 3; ++i) After(1.05f);
  EXPECT_EQ(sounds.size(), 1u);
  Archive().Add(UI_ART_AMBIENT_SOUND, 0, ContentUiWave(200, 1));
  After(1.05f);
  EXPECT_EQ(sounds, (Played{{UI_ART_LOGIN_SOUND, 65}, {UI_ART_AMBIENT_SOUND, 67}}));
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
  FrCreate(pregame, 0, UI_PREGAME_SELECT, Proc(kSelectProc), 0, u"Select");
  FrCreate(pregame, 0, UI_PREGAME_CHOICE, Proc(kChoiceProc), 0, u"Choice");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.child << "/" << row.code);
    UiKitNotes().clear();
    Note(row.child, row.code, row.value);
    const std::vector<std::pair<uint32_t, uintptr_t>> expected =
        row.heard ? std::vector<std::pair<uint32_t, uintptr_t>>{{row.heard, row.heardValue}}
                  : std::vector<std::pair<uint32_t, uintptr_t>>{};
    EXPECT_EQ(Heard(), expected);
  }
}

TEST_F(UiPregameTest, SelectionsLogoutShowsTheLoginScreenAndDropsTheList) {
  Open();
  UiChModel* a = AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
  calls.clear();
  Note(UI_PREGAME_SELECT, 11);
  EXPECT_EQ(Child(UI_PREGAME_SELECT), 0u);
  ASSERT_NE(Child(UI_PREGAME_LOGIN), 0u);
  EXPECT_EQ(FrTestStyle(Child(UI_PREGAME_LOGIN), 0x81), 0x80u);
  EXPECT_EQ(P().list.Count(), 0u);
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_STAGE);
  EXPECT_EQ(Broadcasts(UI_PREGAME_EVT_LOGIN_SHOWN), 1u);
}

TEST_F(UiPregameTest, SignInFadesTheLoginScreenOutAndOpensSelection) {
  Open(u"kit@example.org");
  const FrId login = Child(UI_PREGAME_LOGIN);
  FrSendMsg(pregame, UI_PREGAME_MSG_SIGNED_IN, 0, 0);
  EXPECT_FALSE(FrIsEnabled(login));
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(login), 0);
  EXPECT_NE(Child(UI_PREGAME_SELECT), 0u);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  // Automatic sign-in is for the login screen alone.
  const UiPregameAutoLoginRec rec = {u"kit@example.org", kUiKitPassword, u"Aster"};
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, reinterpret_cast<uintptr_t>(&rec), 0),
                   "character selection is open");
}

TEST_F(UiPregameTest, LeavingTheGameReturnsToLoginAndTheLogoutEventAsksForItWithZeros) {
  Open();
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  FrBroadcastMsg(UI_PREGAME_EVT_LOGOUT, 0, 0);
  // The leave event it sends carries (0, 0): the screen stays.
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_SELECT);
  FrBroadcastMsg(UI_PREGAME_EVT_LEAVE_GAME, 1, 0);
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_LOGIN);
}

// ---- Characters ------------------------------------------------------------------------------------

TEST_F(UiPregameTest, AValidSummaryAttachesItsItemsAndFlaggedKindsOnlyWithTheFlag) {
  const uint32_t defaultCape = [] {
    for (uint32_t slot = 0; slot < 4; ++slot)
      if (const uint32_t id = ConstGetDefaultItem(2, kPgtProfession, slot).itemId) return id;
    return 0u;
  }();
  ASSERT_NE(defaultCape, 0u);
  AvRecorder::Get().compositeKinds[defaultCape] = 17;
  const std::vector<UiChSummaryItem> worn = {{kPgtItemA, 7, 1}, {kPgtCape, 0, 0}, {kPgtUnknown, 0, 0}, {kPgtItemB, 9, 0}};
  for (const uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    Open();
    items.clear();
    UiChModel* m = AddCharacter(u"Aster", PgtSummary(PgtAppearance(), worn, flag));
    std::vector<ItemCall> expected = {{m, kPgtItemA, 7, 1}};
    if (flag) expected.push_back({m, kPgtCape, 0, 0});
    // The unknown item is replaced by the profession's default item of the kind that allows it.
    expected.push_back({m, defaultCape, 0, ConstGetDefaultItem(2, kPgtProfession, 0).customDye});
    expected.push_back({m, kPgtItemB, 9, 0});
    EXPECT_EQ(items, expected);
    EXPECT_EQ(m->appearance, PgtAppearance());
    EXPECT_EQ(m->RefCount(), 2u);
    EXPECT_TRUE(dressed.empty());
    FrDestroy(pregame);
    EXPECT_EQ(m->RefCount(), 1u);
  }
}

TEST_F(UiPregameTest, AnInvalidSummaryIsLoggedAndStillListed) {
  Open();
  LogLines log;
  std::vector<uint8_t> tooLong(65, 0);
  UiChModel* m = AddCharacter(u"Aster", tooLong);
  EXPECT_TRUE(log.Has(
      "Character summary invalid for 'Aster'.  Please log in with this character to correct the problem."));
  ASSERT_EQ(P().list.Count(), 1u);
  EXPECT_EQ(P().list[0].model, m);
  UiChSummaryTestForgetLogged();
}

TEST_F(UiPregameTest, AnAppearanceVariantAbove2BuildsNoAppearance) {
  Open();
  struct Row {
    uint32_t variant;
    bool built;
  };
  for (const Row row : {Row{2, true}, Row{3, false}}) {
    SCOPED_TRACE(row.variant);
    UiChModel* m = AddCharacter(u"Aster", PgtSummary(PgtAppearance(row.variant), {}));
    EXPECT_EQ(m->appearance, row.built ? PgtAppearance(row.variant) : 0u);
  }
}

TEST_F(UiPregameTest, MissingPartFilesShowThePlaceholderUntilATickFindsThem) {
  Open();
  DropFile(kPgtFileB);
  DropFile(kPgtFileA);
  UiChModel* a = AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {{kPgtItemA, 7, 0}}));
  UiChModel* b = AddCharacter(u"Brill", PgtSummary(PgtAppearance(), {{kPgtItemB, 9, 0}}, 0, 0));
  EXPECT_TRUE(items.empty());
  // The summary's chapter, else the profession's.
  const uint32_t professionChapter = ConstGetProfessionChapter(kPgtProfession);
  EXPECT_EQ(dressed, (std::vector<DressCall>{{a, 2, 14}, {b, professionChapter ? professionChapter : 1, 14}}));
  EXPECT_EQ(requests.back(), (Request{{kPgtFileB}, 16}));
  ASSERT_NE(P().pending, nullptr);

  PutFile(kPgtFileA);
  After(1.05f);
  EXPECT_EQ(items, (std::vector<ItemCall>{{a, kPgtItemA, 7, 0}}));
  ASSERT_NE(P().pending, nullptr);  // B still waits: the timer runs again
  PutFile(kPgtFileB);
  After(1.05f);
  EXPECT_EQ(items.back(), (ItemCall{b, kPgtItemB, 9, 0}));
  EXPECT_EQ(P().pending, nullptr);
  items.clear();
  After(1.05f);
  EXPECT_TRUE(items.empty());
}

// ---- Selection and the list ------------------------------------------------------------------------

TEST_F(UiPregameTest, RemovingRenamingAndClearingFollowTheSelectScreen) {
  Open();
  UiChModel* a = AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
  UiChModel* b = AddCharacter(u"Brill", PgtSummary(PgtAppearance(), {}));
  AddEmpty();
  Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"Brill"));
  EXPECT_EQ(P().selected, 1);
  Note(UI_PREGAME_SELECT, 10, reinterpret_cast<uintptr_t>(u"Brill"));
  EXPECT_EQ(P().selected, -1);
  EXPECT_EQ(P().list[1].model, nullptr);
  EXPECT_EQ(b->RefCount(), 1u);

  UiChSelectorRenameRec rename = {u"Aster", u"Astra"};
  Note(UI_PREGAME_SELECT, 13, reinterpret_cast<uintptr_t>(&rename));
  EXPECT_EQ(std::u16string(P().list[0].name), u"Astra");
  // A name the list does not hold is a stale answer.
  UiChSelectorRenameRec stale = {u"Nobody", u"Somebody"};
  LogLines log;
  Note(UI_PREGAME_SELECT, 13, reinterpret_cast<uintptr_t>(&stale));
  EXPECT_TRUE(log.Has("UiPregameRenameCharacter: no character of that name is listed"));
  EXPECT_EQ(std::u16string(P().list[0].name), u"Astra");

  Note(UI_PREGAME_SELECT, 9);
  EXPECT_EQ(P().list.Count(), 0u);
  EXPECT_EQ(a->RefCount(), 1u);
}

TEST_F(UiPregameTest, SelectingWithNotificationNamesTheCharacterToTheSelectScreen) {
  Open();
  AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
  calls.clear();
  UiPregameSelect(&P(), 0, true);
  UiPregameSelect(&P(), 0, true);  // the same index does nothing
  UiPregameSelect(&P(), -1, true);
  std::vector<std::u16string> named;
  for (const FrKitCall& c : calls)
    if (c.proc == kSelectProc && c.msg == 72) named.push_back(c.p1 ? reinterpret_cast<const wchar*>(c.p1) : u"-");
  EXPECT_EQ(named, (std::vector<std::u16string>{u"Aster", u"-"}));
  EXPECT_XQ_ASSERT(UiPregameSelect(&P(), 1, false), "bad index");
}

// ---- Choice and creation ------------------------------------------------------------------------

TEST_F(UiPregameTest, TheChoiceHidesSelectionAndBackRestoresItsSlot) {
  Open();
  AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
  AddEmpty();
  const FrId select = Child(UI_PREGAME_SELECT);
  Note(UI_PREGAME_SELECT, 8, 1);
  EXPECT_FALSE(FrIsVisible(select));
  EXPECT_FALSE(FrIsEnabled(select));
  EXPECT_NE(Child(UI_PREGAME_CHOICE), 0u);
  EXPECT_EQ(P().creationSlot, 1);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_STAGE);
  EXPECT_EQ(FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0), UI_PREGAME_SCREEN_CHOICE);

  Script(kSelectProc, 70, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<int32_t*>(p1) = 0;
    return 0u;
  });
  Note(UI_PREGAME_CHOICE, 6);
  EXPECT_EQ(Child(UI_PREGAME_CHOICE), 0u);
  EXPECT_TRUE(FrIsVisible(select));
  EXPECT_TRUE(FrIsEnabled(select));
  EXPECT_EQ(P().selected, 0);
  EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
}

TEST_F(UiPregameTest, CreationTakesTheSlotOrTheFirstEmptyEntryAndClosesEitherWay) {
  struct Row {
    int32_t slot;
    int32_t creationIndex;
  };
  for (const Row row : {Row{2, 2}, Row{0, 1}}) {
    SCOPED_TRACE(row.slot);
    Open();
    AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
    AddEmpty();
    AddEmpty();
    Note(UI_PREGAME_SELECT, 8, uintptr_t(row.slot));
    FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    EXPECT_EQ(P().creationIndex, row.creationIndex);
    int32_t index = -2;
    FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_INDEX, 0, reinterpret_cast<uintptr_t>(&index));
    EXPECT_EQ(index, row.creationIndex);
    UiChModel* creation = P().list[uint32_t(row.creationIndex)].model;
    ASSERT_NE(creation, nullptr);
    EXPECT_FALSE(FrIsVisible(Child(UI_PREGAME_CHOICE)));
    EXPECT_EQ(P().selected, -1);
    FrSendMsg(pregame, UI_PREGAME_MSG_FOCUS_CREATION, 1, 0);
    EXPECT_EQ(P().selected, row.creationIndex);

    // Closing with the choice open: back to the choice, the creation model gone.
    FrSendMsg(pregame, UI_PREGAME_MSG_CLOSE_CREATION, 0, 0);
    EXPECT_TRUE(FrIsVisible(Child(UI_PREGAME_CHOICE)));
    EXPECT_EQ(P().creationIndex, -1);
    EXPECT_EQ(P().list[uint32_t(row.creationIndex)].model, nullptr);
    EXPECT_EQ(P().selected, -1);

    // Without the choice: back to selection.
    FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    FrDestroy(Child(UI_PREGAME_CHOICE));
    FrSendMsg(pregame, UI_PREGAME_MSG_CLOSE_CREATION, 0, 0);
    EXPECT_TRUE(FrIsVisible(Child(UI_PREGAME_SELECT)));
    EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
    EXPECT_EQ(P().selected, -1);
    FrDestroy(pregame);
  }
}

TEST_F(UiPregameTest, CreationMessagesAnswerZerosAndRefuseWithoutACreationModel) {
  Open();
  AddEmpty();
  float height = -1, extent[2] = {-1, -1};
  FrSendMsg(pregame, UI_PREGAME_MSG_HEIGHT, 0, reinterpret_cast<uintptr_t>(&height));
  FrSendMsg(pregame, UI_PREGAME_MSG_EXTENT, 0, reinterpret_cast<uintptr_t>(extent));
  EXPECT_EQ(height, 0);
  EXPECT_EQ(extent[0], 0);
  EXPECT_EQ(extent[1], 0);
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, PgtAppearance(), 0), "no creation model");
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_IDLE, 0, 5), "no creation model");
  LogLines log;
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, 17, 3);
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 17, slot 3): no creation model"));
}

TEST_F(UiPregameTest, CreationMessagesMeasureAndDressTheCreationModel) {
  UiChModel* creation = OpenCreation();
  ASSERT_NE(creation, nullptr);
  heights[creation] = {90, 60};
  float height = 0, extent[2] = {0, 0};
  FrSendMsg(pregame, UI_PREGAME_MSG_HEIGHT, 0, reinterpret_cast<uintptr_t>(&height));
  EXPECT_EQ(height, 90);
  FrSendMsg(pregame, UI_PREGAME_MSG_EXTENT, 0, reinterpret_cast<uintptr_t>(extent));
  EXPECT_LT(extent[0], extent[1]);
  EXPECT_GT(extent[1], -1.0f);
  EXPECT_LT(extent[1], 1.0f);

  FrSendMsg(pregame, UI_PREGAME_MSG_IDLE, 3, 0xABCD);
  ASSERT_EQ(creation->sequences[3].Count(), 1u);
  EXPECT_EQ(creation->sequences[3][0], 0xABCDu);

  FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, PgtAppearance(), 0);
  EXPECT_EQ(creation->appearance, PgtAppearance());
  EXPECT_FALSE(AvRecorder::Get().CallsOf("CpsPollComposites").empty());
}

TEST_F(UiPregameTest, AnItemShownOnTheCreationModelGoesIntoItsSlot) {
  constexpr uint32_t kComposite = 0x4, kWorn = 4001, kPlain = 4002;
  ASSERT_TRUE(ItCliItemSet(kWorn, 0x1234, 0, 0, 21, 0, 0, kComposite, 0, nullptr));
  ASSERT_TRUE(ItCliItemSet(kPlain, 0x1235, 0, 0, 0, 0, 0, 0, 0, nullptr));
  UiChModel* creation = OpenCreation();
  ASSERT_NE(creation, nullptr);
  // The recording view builds no composite: the test lends the view a handle.
  HandleRec lent = {};
  creation->composite = &lent;
  LogLines log;
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kWorn, 3);
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, 0, 3);
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kPlain, 4);
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kWorn, 9);
  creation->composite = nullptr;
  std::vector<std::vector<uint32_t>> slots;
  for (const MsgRecordedCall& c : AvRecorder::Get().CallsOf("CpsSetSlotItem"))
    slots.push_back({c.args[1].u32, c.args[2].u32, c.args[3].u32});
  EXPECT_EQ(slots, (std::vector<std::vector<uint32_t>>{{3, kWorn, 21}, {3, 0, 0}}));
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 4002, slot 4): not a composite item"));
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 4001, slot 9): no such slot"));
  ItCliItemFree(kWorn);
  ItCliItemFree(kPlain);
}

TEST_F(UiPregameTest, ShowScreenHidesSelectionAndRestoresItsSelection) {
  Open();
  AddCharacter(u"Aster", PgtSummary(PgtAppearance(), {}));
  Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"Aster"));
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
  EXPECT_EQ(std::u16string(ParamGetString(PARAM_CHARACTER)), u"Aster");
  ParamSetString(PARAM_CHARACTER, u"");
}

}  // namespace

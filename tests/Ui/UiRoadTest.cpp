// The program started in-process (the start-up driver's context procedure
// with a settings record) against the loopback servers, driven as a player
// drives it: the login screen, the credentials typed, the portal sign-in,
// the character selection with two cards, play, the travel, the loading
// frame, the map and the game view, the way back to the character
// selection and the logout to the login screen.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Host/Portal/HostPortalApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiPregameInternal.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackFileServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace {

// What the pre-game stage did to its characters' models, and when (the
// context's clock): an item put on, or (placeholder) the model dressed as
// the placeholder of the chapter in `item` with the value in `dye`.
struct StageCall {
  const UiChModel* model;
  uint32_t item, dye;
  bool placeholder;
  uint32_t at;
};
std::vector<StageCall> g_stageCalls;
UiPregameModelCalls g_stageReal;
struct StageWatch {
  StageWatch() {
    g_stageCalls.clear();
    g_stageReal = g_uiPregameModelCalls;
    g_uiPregameModelCalls.setItem = [](UiChModel* m, uint32_t item, uint32_t dye, uint32_t custom) {
      g_stageCalls.push_back({m, item, dye, false, TimeGetMs()});
      g_stageReal.setItem(m, item, dye, custom);
    };
    g_uiPregameModelCalls.dressDefault = [](UiChModel* m, uint32_t chapter, uint32_t dye) {
      g_stageCalls.push_back({m, chapter, dye, true, TimeGetMs()});
      g_stageReal.dressDefault(m, chapter, dye);
    };
  }
  ~StageWatch() { g_uiPregameModelCalls = g_stageReal; }
};

class UiRoadTest : public UiRoadKit {
 protected:
  // The select screen's cards (names, sorted) and one of its buttons.
  std::vector<std::u16string> Cards() {
    std::vector<std::u16string> names;
    InContext([&] {
      for (const UiChSelectorEntry* e : UiChSelectorOf(UiKitFind("Root/Game/5/1/21"))->entries)
        if (e) names.push_back(e->entry.name);
    });
    std::sort(names.begin(), names.end());
    return names;
  }
  FrId SelectButton(int32_t id) {
    FrId button = 0;
    InContext([&] { button = FrGetChild(UiKitFind("Root/Game/5/1"), id); });
    return button;
  }
  // The ids of the messages the authentication server received, of `only`, in order.
  std::vector<uint32_t> AuthReceived(const std::vector<uint32_t>& only) {
    std::vector<uint32_t> ids;
    for (const LoopbackMessage& m : AuthLog().Messages())
      if (std::find(only.begin(), only.end(), m.id) != only.end()) ids.push_back(m.id);
    return ids;
  }
  // Signs in from the login screen with an address and the kit's password.
  void SignIn(const char16_t* address = kUiLoopbackKitAddress) { EXPECT_EQ(UiRoadKit::SignIn(address), 1u); }
  // Steps until the frame at `path` exists; it, or 0.
  FrId StepUntilFrame(const std::string& path) {
    FrId found = 0;
    StepUntil([&] { return (found = UiKitFind(path)) != 0; });
    return found;
  }
  // The message an error dialog shows, and the one the player should see
  // for a result of `kind` shown as `code`.
  static std::u16string ErrorShown(FrId error) {
    Array<wchar> message;
    CtlTextMlGetSourceText(FrGetChild(FrGetChild(error, 0), DLG_MSG_CHILD_VIEW), &message);
    return message.IsEmpty() ? std::u16string() : std::u16string(message.Data());
  }
  static std::u16string ErrorText(uint32_t kind, uint32_t code) {
    UiErrorRecord shown{};
    shown.code = code;
    uint32_t shownCode = 0;
    const wchar* text = UiErrorBuildText(kind, &shown, &shownCode);
    return UiErrorAppendCode(code, text);
  }
  // The program started up to its login screen; the agent views' stand-in
  // describes the player's composite (Hero's profession 1), from which the
  // summary on leaving a map is made.
  void BeginAsPlayer(AvRecorder& av) {
    av.hasDefaultPlayer = true;
    av.defaultPlayer.appearance = 0x100000;
    Begin({});
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  }
  // The game menu's "leave to character selection".
  void LeaveToSelection() {
    InContext([] {
      GameEvtUiLeaveGameRec leave{1, 1};
      GameEvtSend<GameEvtUiLeaveGame>(&leave);
    });
  }
  std::vector<uint32_t> EventNumbers(const std::vector<uint32_t>& only) {
    std::vector<uint32_t> numbers;
    InContext([&] {
      for (const GameEvtKept& e : Events().Events())
        if (std::find(only.begin(), only.end(), e.Number()) != only.end()) numbers.push_back(e.Number());
    });
    return numbers;
  }
};

TEST_F(UiRoadTest, FromTheLoginScreenIntoTheMapAndBack) {
  AvRecorderScope av;
  BeginAsPlayer(*av);
  SignIn();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Hero", u"Oren Ash"}));

  // Play: the travel to the game server, the loading frame, the map, the game view.
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_PLAY)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
  EXPECT_EQ(GameServer().Greetings().size(), 1u);
  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{});

  // Leaving to the character selection, then the select screen's logout.
  LeaveToSelection();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_LOGOUT)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));

  // Every screen change is noted (at each game event, not only between
  // steps): the pre-game stage made on leaving answers its own code (5) for
  // the moment before it opens the select screen.
  EXPECT_EQ(Screens(), (std::vector<uint32_t>{UI_SCREEN_LOGIN, UI_SCREEN_CHAR_SELECT, UI_SCREEN_LOADING, UI_SCREEN_GAME,
                                              UI_SCREEN_GAME_LEAVING, UI_SCREEN_PREGAME, UI_SCREEN_CHAR_SELECT,
                                              UI_SCREEN_LOGIN}));
  // The portal login, the travel (the played character is the current one:
  // no select request), the summary on leaving, the logout.
  EXPECT_EQ(AuthReceived({56, 10, 41, 9, 13}), (std::vector<uint32_t>{56, 41, 9, 13}));
  const MsgRowDesc* summaryRow = LoopbackAuthProtocol().Row(9, false);
  ASSERT_NE(summaryRow, nullptr);
  for (const LoopbackMessage& m : AuthLog().Messages()) {
    if (m.id != 9) continue;
    uint32_t size = 0;
    memcpy(&size, m.record.data() + LoopbackFieldOffset(*summaryRow, 3), 4);
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 64u) << "the summary's size";
  }
  // The login and the select screen shown, playing, connecting, in the map,
  // the player's agent; then back.
  EXPECT_EQ(EventNumbers({0x10000143, 0x10000142, 0x10000050, 0x1000010F, 0x10000096, 0x10000013}),
            (std::vector<uint32_t>{0x10000143, 0x10000142, 0x10000050, 0x1000010F, 0x10000096, 0x10000013,
                                   0x10000050, 0x10000142, 0x10000143}));
  EXPECT_EQ(av->CallsOf("AvStartup").size(), 1u);
  InContext([] {
    EXPECT_EQ(std::u16string(PrGetString(PR_STRING_EMAIL)), kUiLoopbackKitAddress);
    EXPECT_TRUE(PrGetBool(PR_BOOL_EMAIL_ADDRESS));
    EXPECT_EQ(InGetTerritory(), 2) << "the account's territory written at sign-in";
  });
}

// The start's e-mail, password and character sign in and play that
// character without a click; back on the select screen, after the map or
// after signing in again, its card reads the level the map gave it and the
// status list shows the status last chosen.
TEST_F(UiRoadTest, TheStartsCharacterPlaysAndTheSelectScreenKeepsItsLevelAndStatus) {
  AvRecorderScope av;
  av->hasDefaultPlayer = true;
  av->defaultPlayer.appearance = 0x100000;
  ExeClientSettings settings{};
  StrCopyW(settings.account, kUiLoopbackKitAddress, EXE_ACCOUNT_CHARS);
  StrCopyW(settings.password, kUiKitPassword, EXE_PASSWORD_CHARS);
  StrCopyW(settings.character, u"Hero", EXE_CHARACTER_CHARS);
  UiKitStartSpec spec;
  // The switches the start's account and character come from, as on the command line.
  spec.strings = {{PARAM_EMAIL, kUiLoopbackKitAddress}, {PARAM_CHARACTER, u"Hero"}};
  Begin(settings, spec);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME)) << testing::PrintToString(Screens()) << testing::PrintToString(AuthReceived({56, 10, 41}));
  EXPECT_EQ(Screens(), (std::vector<uint32_t>{UI_SCREEN_LOGIN, UI_SCREEN_CHAR_SELECT, UI_SCREEN_LOADING, UI_SCREEN_GAME}));
  EXPECT_EQ(AuthReceived({56, 10, 41}), (std::vector<uint32_t>{56, 41})) << "Hero is the login's character: no select";

  const auto heroLevel = [&] {
    uint32_t level = 0;
    InContext([&] {
      for (const UiChSelectorEntry* e : UiChSelectorOf(UiKitFind("Root/Game/5/1/21"))->entries) {
        if (!e || std::u16string(e->entry.name) != u"Hero") continue;
        UiChSummary summary;
        UiChSummaryInit(&summary);
        EXPECT_TRUE(UiChSummaryDecodeEntry(&summary, e->entry, nullptr));
        level = summary.level;
      }
    });
    return level;
  };
  const auto status = [&] {
    uint32_t value = 0;
    InContext([&] {
      const FrId list = FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_STATUS);
      value = CtlDropListGetItemData(list, CtlDropListGetSelection(list));
    });
    return value;
  };
  LeaveToSelection();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(heroLevel(), 20u) << "the level of Hero's agent on the map";
  EXPECT_EQ(status(), 1u) << "the first status before any choice";
  // Away (the third item, value 2) chosen, then the map and back again.
  InContext([] {
    const FrId list = FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_STATUS);
    CtlDropListOpen(list);
    const int32_t row = 2;  // the open list's row activated, as by a click on it
    FrNotifyParent(FrGetChild(list, 0), CTL_NOTIFY_LIST_ACTIVATE, reinterpret_cast<uintptr_t>(&row), 0);
  });
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_PLAY)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
  LeaveToSelection();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(status(), 2u);
  // Out and in again: the login's character field still names Hero, who
  // plays at once; back from the map the card and the status are as before.
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_LOGOUT)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  SignIn();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
  LeaveToSelection();
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(heroLevel(), 20u);
  EXPECT_EQ(status(), 2u);
  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{});
}

// What the player sees when a server refuses or a connection ends, and
// where the road goes on; each row starts the program anew.
TEST_F(UiRoadTest, RefusalsAndLossesOnTheRoad) {
  constexpr const char* kLoginError = "Root/Game/5/0/11/12";
  constexpr const char* kSelectError = "Root/Game/5/1/26";
  constexpr const char* kChooseAccount = "Root/Game/5/0/15";
  constexpr const char* kReconnect = "Root/Game/9";
  enum Loss { kKept, kLost, kLostTwice };
  struct Row {
    const char* what;
    uint32_t refusal;  // the portal token refused with this code; 0 none
    bool choose;       // the portal account holds two game accounts
    bool refuseSelect; // the other character is gone from the server
    bool partsHeld;    // the other character's part files wait on the file server
    Loss loss;         // the game server goes down in the map (and stays down for the first reconnection)
    uint32_t resume;   // the screen the road goes on from
  };
  const Row rows[] = {
      {"login refused with 8", 8, false, false, false, kKept, UI_SCREEN_CHAR_SELECT},
      {"several game accounts", 0, true, false, false, kKept, UI_SCREEN_CHAR_SELECT},
      {"login refused with 3039", 3039, false, false, false, kKept, UI_SCREEN_CHAR_SELECT},
      {"select refused", 0, false, true, false, kKept, UI_SCREEN_CHAR_SELECT},
      {"part files missing", 0, false, false, true, kKept, UI_SCREEN_CHAR_SELECT},
      {"connection lost in the map", 0, false, false, false, kLost, UI_SCREEN_GAME},
      {"reconnection failed with 5", 0, false, false, false, kLostTwice, UI_SCREEN_GAME},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AvRecorderScope av;
    StageWatch stage;
    // A connection lost in an explorable area (kind 2, entered as an
    // instance, type 1) is offered a rejoin; one lost in the run's town is not.
    const std::string area = std::to_string(kGdMapOfKind[2]);
    if (row.loss == kKept) {
      EditGameScript({});
    } else {
      EditGameScript([area](std::string& text) {
        const std::pair<std::string, std::string> entries[] = {
            {"send 414 f1=3 f2=33 f3=0 ", "send 414 f1=3 f2=" + area + " f3=1 "},
            {"send 412 f1=0 f2=33 ", "send 412 f1=0 f2=" + area + " "},
            {"send 425 f1=3 f2=33 ", "send 425 f1=3 f2=" + area + " f3=1 "},
        };
        for (const auto& [from, to] : entries) {
          const size_t at = text.find(from);
          ASSERT_NE(at, std::string::npos) << from;
          text.replace(at, from.size(), to);
        }
      });
    }
    if (row.partsHeld) {
      // Oren Ash wears an item whose part files the archive lacks.
      av->compositeKinds[kUiRoadKitPartItem] = kUiRoadKitPartKind;
      av->compositeItemFiles[kUiRoadKitPartItem] = PartFiles();
      HoldPartFiles();
    }
    Begin({});
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    if (row.loss != kKept) EditAccount([&](LoopbackAccount& a) { a.travelMap = kGdMapOfKind[2]; });
    std::string name;
    if (row.refusal) {
      // The server holds the game account under another name: the portal's token is refused.
      EditAccount([&](LoopbackAccount& a) {
        name = std::exchange(a.name, "another");
        a.tokenRefusal = row.refusal;
      });
      SignIn();
      const FrId error = StepUntilFrame(kLoginError);
      ASSERT_NE(error, 0u);
      const uint32_t shown = row.refusal == 3039 ? 247 : row.refusal;
      InContext([&] {
        EXPECT_EQ(ErrorShown(error), ErrorText(GC_EVENT_LOGIN, shown));
        EXPECT_EQ(bool(FrIsEnabled(UiKitFind("Root/Game/5/0/11"))), row.refusal == 3039) << "the login dialog";
        EXPECT_EQ(UiGetScreen(), uint32_t(UI_SCREEN_LOGIN));
        FrNotifyParent(error, 6, 0, 0);  // the player closes the error
      });
      EditAccount([&](LoopbackAccount& a) { a.name = name; });
    }
    if (row.choose) {
      // The portal lists both game accounts; the player picks the one the server holds.
      EditPortal([](std::vector<HostPortalAccount>& portals) {
        for (HostPortalAccount& p : portals)
          if (p.name == kUiLoopbackKitAddress) p.gameAccounts = {u"kitspare", u"kitacct"};
      });
      SignIn();
      const FrId choose = StepUntilFrame(kChooseAccount);
      ASSERT_NE(choose, 0u) << "the game-account choice";
      FrId ok = 0;
      InContext([&] {
        EXPECT_EQ(UiGetScreen(), uint32_t(UI_SCREEN_LOGIN));
        const std::vector<FrId> list = UiKitChildren(CtlViewGetContent(FrGetChild(choose, 1)));
        std::vector<std::u16string> names;
        for (FrId r : list) names.push_back(UiKitControlText(FrGetChild(r, 1)));
        ASSERT_EQ(names, (std::vector<std::u16string>{u"kitacct", u"kitspare"}));
        FrNotifyParent(list[0], ACT_CHOOSE_ACCT_ROW_CLICK, 0, 0);  // the player clicks the row
        ok = FrGetChild(choose, 3);
      });
      ASSERT_NE(ok, 0u);
      EXPECT_EQ(Click(ok), 1u);
    } else {
      SignIn();
    }
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    if (row.choose) {
      // The chosen account's token went with the login; no choice is left open.
      InContext([&] { EXPECT_EQ(UiKitFind(kChooseAccount), 0u); });
      EXPECT_EQ(AuthReceived({56}).size(), 1u);
    }
    if (row.refuseSelect) {
      EditAccount([](LoopbackAccount& a) { a.characters[1].name = "Oren Gone"; });
      InContext([] { FrSendMsg(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_MSG_PLAY, uintptr_t(u"Oren Ash"), 0); });
      const FrId error = StepUntilFrame(kSelectError);
      ASSERT_NE(error, 0u);
      InContext([&] {
        EXPECT_EQ(ErrorShown(error), ErrorText(GC_EVENT_CHARACTER_PLAY, 5));
        EXPECT_EQ(UiGetScreen(), uint32_t(UI_SCREEN_CHAR_SELECT));
        FrNotifyParent(error, 6, 0, 0);
      });
    }
    if (row.partsHeld) {
      // The card is shown at once, its model dressed as the placeholder of
      // the character's chapter (1), while the file server holds the files
      // the download layer asked it for; two ticks of the stage's timer find
      // them still missing.
      std::vector<uint32_t> asked;
      for (uint32_t file : PartFiles()) asked.push_back(kUiRoadKitPartVersions + file);
      const auto requested = [&](const std::vector<LoopbackFileFrame>& frames) {
        std::vector<uint32_t> versions;
        for (const LoopbackFileFrame& f : frames)
          for (size_t at = 0; f.type == 3 && at + 8 <= f.body.size(); at += 8) {
            uint32_t version = 0;
            memcpy(&version, f.body.data() + at, 4);
            versions.push_back(version);
          }
        return std::all_of(asked.begin(), asked.end(), [&](uint32_t v) {
          return std::find(versions.begin(), versions.end(), v) != versions.end();
        });
      };
      EXPECT_TRUE(StepUntil([&] { return requested(FileServer().Transcript()); }))
          << "the part files asked of the file server";
      EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Hero", u"Oren Ash"}));
      const UiChModel* card = nullptr;
      InContext([&] {
        for (const UiChSelectorEntry* e : UiChSelectorOf(UiKitFind("Root/Game/5/1/21"))->entries)
          if (e && std::u16string(e->entry.name) == u"Oren Ash") card = e->model;
      });
      ASSERT_NE(card, nullptr) << "Oren Ash's card and its model";
      // (The context runs on this thread between steps: the calls are read as they are.)
      const auto onCard = [&](bool placeholder) {
        std::vector<StageCall> calls;
        for (const StageCall& c : g_stageCalls)
          if (c.model == card && c.placeholder == placeholder) calls.push_back(c);
        return calls;
      };
      // Each tick of the stage's timer looks for the files anew (the composite
      // manifest asked for); the release comes right after the second.
      const size_t looked = av->CallsOf("CpsCollectManifest").size();
      EXPECT_TRUE(StepUntil([&] { return av->CallsOf("CpsCollectManifest").size() >= looked + 2; }));
      const std::vector<StageCall> dressed = onCard(true);
      ASSERT_EQ(dressed.size(), 1u) << "dressed as the placeholder once";
      EXPECT_EQ(dressed[0].item, 1u) << "the chapter";
      EXPECT_EQ(dressed[0].dye, 14u) << "the placeholder's value";
      EXPECT_TRUE(onCard(false).empty()) << "no item on the card's model while its files are missing";
      EXPECT_FALSE(PartFilesStoredAt());

      // Released, the files are stored, and the stage's next tick, within a
      // second, puts the item on the card's model.
      ReleasePartFiles();
      ASSERT_TRUE(StepUntil([&] { return PartFilesStoredAt() && !onCard(false).empty(); }));
      const std::vector<StageCall> worn = onCard(false);
      ASSERT_EQ(worn.size(), 1u);
      EXPECT_EQ(worn[0].item, kUiRoadKitPartItem);
      // (The clock's milliseconds may wrap: differences only.)
      EXPECT_LE(worn[0].at - *PartFilesStoredAt(), 1000u + 20u) << "rebuilt by the first tick after the files came";
      EXPECT_EQ(onCard(true).size(), 1u) << "not dressed as the placeholder again";
      EXPECT_EQ(FileServer().Errors(), std::vector<std::string>{});
    }
    if (row.loss != kKept) {
      EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_PLAY)), 1u);
      ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
      StopGameServer();
      FrId offer = StepUntilFrame(kReconnect);
      ASSERT_NE(offer, 0u) << "the reconnect offer";
      InContext([&] {
        EXPECT_EQ(UiKitFind("Root/Game/17"), 0u) << "no error dialog";
        EXPECT_EQ(UiKitFind("Root/Game/9/2"), 0u) << "no countdown";
        EXPECT_TRUE(FrIsEnabled(FrGetChild(offer, 3)));
      });
      if (row.loss == kLostTwice) {
        // The first reconnection finds no server (result 5, the record kept):
        // offered again, its yes held back for three seconds.
        EXPECT_EQ(Click(FrGetChild(offer, 3)), 1u);
        ASSERT_NE(StepUntilFrame("Root/Game/9/2"), 0u) << "the offer after result 5, with its countdown";
        uint32_t shown = 0, enabled = 0;
        InContext([&] {
          const auto results = Events().Of<GameEvtMissionConnectResult>();
          ASSERT_FALSE(results.empty());
          EXPECT_EQ(results.back()->RecordAs<GameEvtMissionConnectResult>()->result, 5u);
          offer = UiKitFind(kReconnect);
          shown = TimeGetMs();
          EXPECT_FALSE(FrIsEnabled(FrGetChild(offer, 3))) << "yes held back";
        });
        EXPECT_TRUE(StepUntil([&] { return FrIsEnabled(FrGetChild(offer, 3)) != 0; }));
        InContext([&] {
          enabled = TimeGetMs();
          EXPECT_EQ(UiKitFind("Root/Game/9/2"), 0u) << "the countdown's text gone";
        });
        EXPECT_GE(enabled - shown, 2900u) << "yes usable three seconds after the offer";
        EXPECT_LE(enabled - shown, 3100u);
      }
      StartGameServer();
      EXPECT_EQ(Click(FrGetChild(offer, 3)), 1u);  // the player reconnects
      EXPECT_TRUE(StepUntil([&] { return GameServer().Greetings().size() == 2; })) << "the reconnection";
    }
    EXPECT_TRUE(StepUntilScreen(row.resume));
    End();
  }
}

// Two accounts one after the other in one run: the second account's
// sign-in finds no district counts of the first, and once each account's
// characters have been shown (their models cached), a road of each, from
// the login screen into the map and back, leaves no handle behind.
TEST_F(UiRoadTest, TheRoadTwiceWithAnotherAccount) {
  AvRecorderScope av;
  BeginAsPlayer(*av);
  const auto road = [&](const char16_t* address, const std::vector<std::u16string>& cards) {
    SignIn(address);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    EXPECT_EQ(Cards(), cards);
    EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_PLAY)), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
    LeaveToSelection();
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_LOGOUT)), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  };
  // Live handles by type name, once the screens that went have faded out,
  // the model caches have let go of what nothing holds and the counts hold
  // still. Those caches free a definition a second of real time after its
  // last user, and only at the model clock's housekeeping; left to the
  // clock, or counted while a load is still arriving, what they keep
  // depends on how fast the machine ran the road.
  const auto liveHandles = [&] {
    const auto settled = [&] {
      int steps = 0;
      StepUntil([&] { return ++steps > 30; });
      std::map<std::string, uint32_t> live;
      InContext([&] {
        ModelAdvanceTime(20.0f);  // past the housekeeping and the texture sets' lifetime
        live = UiKitLiveHandles();
      });
      return live;
    };
    const auto released = std::chrono::steady_clock::now();
    StepUntil([&] {
      return std::chrono::steady_clock::now() - released > std::chrono::milliseconds(MODEL_DEF_RELEASE_DELAY_MS + 100);
    });
    std::map<std::string, uint32_t> live = settled();
    for (int tries = 0; tries < 10; ++tries) {
      std::map<std::string, uint32_t> again = settled();
      if (again == live) break;
      live = std::move(again);
    }
    return live;
  };
  road(kUiLoopbackKitAddress, {u"Hero", u"Oren Ash"});
  // A district window of the first account asked for counts.
  InContext([] { UiDistrictCountsRequest(kUiLoopbackKitTravelMap, 2); });
  InContext([] { EXPECT_NE(UiDistrictCountsFind(kUiLoopbackKitTravelMap, 2), nullptr); });
  SignIn(kUiRoadKitOtherAddress);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  InContext([] { EXPECT_EQ(UiDistrictCountsFind(kUiLoopbackKitTravelMap, 2), nullptr) << "the first account's counts"; });
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_LOGOUT)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  road(kUiRoadKitOtherAddress, {u"Hero", u"Ida Marsh"});
  // Counted twice after the same account's road, so that both counts see
  // the caches holding that account's characters: which of them a cache
  // keeps otherwise depends on what earlier tests left in it.
  road(kUiLoopbackKitAddress, {u"Hero", u"Oren Ash"});
  std::map<std::string, uint32_t> before = liveHandles();
  const auto pair = [&] {
    road(kUiRoadKitOtherAddress, {u"Hero", u"Ida Marsh"});
    road(kUiLoopbackKitAddress, {u"Hero", u"Oren Ash"});
    return liveHandles();
  };
  std::map<std::string, uint32_t> middle = pair();
  std::map<std::string, uint32_t> after = pair();
  // What the roads leave grows with every pair of them. A cache may take
  // one more texture in one pair and not the next (what it keeps follows
  // the order and speed of loads) or hold fewer; neither is a leak.
  for (const auto& [type, count] : after)
    EXPECT_FALSE(middle[type] > before[type] && count > middle[type])
        << type << " handles left by every pair of roads: " << before[type] << ", " << middle[type] << ", " << count;
}

}  // namespace

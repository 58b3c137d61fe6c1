// The game view's window registry through the real view: the rows as the
// windows they make, opening, raising, re-creating and closing, reopening
// at creation, saved placements, close all, the start menu, the children's
// notifications and the template events.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Client/Party/PyCliInternal.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

namespace {

class GmViewWindowsTest : public GmViewKit {
 protected:
  FrId Window(uint32_t kind) const { return GmViewFindWindow(gameView(), kind); }
  FrId OpenKind(uint32_t kind, uintptr_t data = 0) { return GmViewOpenWindow(gameView(), kind, 1, data); }
  // The creation record the view builds for the NPC dialogue and the vote
  // (their events') and the mission selection (the party window's); none
  // for the others.
  static uintptr_t RecordOf(uint32_t kind) {
    static GameEvtSpeakerTextRec speaker{1, 0, u"\u0108\u0107Hello.\u0001"};
    static const uint32_t missions[] = {5};
    static const GmSelectMissionVariant variants[] = {{100, 731, 732}};
    static const GmSelectMissionRec selection{missions, 1, variants, 1};
    if (kind == 25) return reinterpret_cast<uintptr_t>(&speaker);
    static GameEvtCharNotice254Rec vote{0, u"Rowan"};
    // The skill capture's offer (one agent, one skill) and the tome's record.
    static const uint32_t agents[] = {7}, skills[] = {12};
    static const GameEvtCharServiceListsBARec offer{1, agents, 1, skills};
    static const GmSkillTomeRec tome{31, 1, 0};
    // The place dialog's skill: owned, of the player.
    static const GameEvtCharSkillOwnedRec owned{12, 0, 1};
    if (kind == 42) return reinterpret_cast<uintptr_t>(&selection);
    if (kind == 43) return reinterpret_cast<uintptr_t>(&offer);
    if (kind == 44) return reinterpret_cast<uintptr_t>(&owned);
    if (kind == 45) return reinterpret_cast<uintptr_t>(&tome);
    if (kind == 56) return reinterpret_cast<uintptr_t>(&vote);
    // The template windows' requests: a code, the manager's kind, a load for
    // the character of agent 30 (named in the test), a save of a handed-over template.
    static const TemplateCodeRequest codeEquip{0, 1, u"", u""}, codeSkill{0, 0, u"", u""};
    static const GameEvtGmTemplateManageRec manage{0};
    static const TemplateLoadRequest loadEquip{1, 30, 0, nullptr}, loadSkill{0, 30, 0, nullptr};
    static const EquipTemplate equipment{};
    static const SkillTemplate skillTemplate{};
    static const TemplateSaveRequest saveEquip{1, 0, 50, reinterpret_cast<const uint32_t*>(&equipment)},
        saveSkill{0, 0, 35, reinterpret_cast<const uint32_t*>(&skillTemplate)};
    const void* templates[] = {&codeEquip, &codeSkill, &loadEquip, &loadSkill, &manage, &saveEquip, &saveSkill};
    if (kind >= 46 && kind <= 52) return reinterpret_cast<uintptr_t>(templates[kind - 46]);
    return 0;
  }
  // A stand-in child of the view with the id, to notify from.
  FrId Notifier(uint32_t child) {
    if (const FrId c = Child(child)) return c;
    return FrCreate(gameView(), 0, int32_t(child), GmViewPlaceholderProc, 0, nullptr);
  }
  // As the framework hands it to the view (codes below 6 are the framework's own).
  void Notify(uint32_t child, uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) {
    const FrNotifyRec rec{Notifier(child), int32_t(child), code, p1, p2, 0};
    GmViewOnChildNotify(gameView(), &rec);
  }
  // The spy's line of the window up to its layer.
  std::string Line(FrId window) {
    spy().NameProc(UiCtlDlgProc, "Dlg");
    spy().NameProc(CtlDefProc, "CtlDef");  // the base of the windows built on the default control
    const std::string line = spy().Line(window);
    return line.substr(0, line.find(" layer"));
  }
  static void SetPlacement(uint32_t pref, uint32_t flags, float left, float bottom, float right, float top) {
    const PrWindowPlacement p{flags, left, bottom, right, top};
    PrSetWindow(pref, &p);
  }
};

// Every row opens as child kind + 18 with its procedure, frame name and
// style, the dialog frame pushed on it; rows with state flag 0x1 keep the
// open state in their preference's visibility bit.
TEST_F(GmViewWindowsTest, EveryRowOpensAsItsWindow) {
  struct Row {
    const char* name;
    const char* proc;
    uint32_t style, pref;
    bool keepsOpen;
  };
  constexpr uint32_t kNone = 102;
  const Row rows[GM_CHILD_WINDOW_KINDS] = {
      {"AgentCommander0", "AgentCommanderProc", 0x20, 51, true},
      {"AgentCommander1", "AgentCommanderProc", 0x20, 52, true},
      {"AgentCommander2", "AgentCommanderProc", 0x20, 53, true},
      {"AgentCommander3", "AgentCommanderProc", 0x20, 94, true},
      {"AgentCommander4", "AgentCommanderProc", 0x20, 95, true},
      {"AgentCommander5", "AgentCommanderProc", 0x20, 96, true},
      {"AgentCommander6", "AgentCommanderProc", 0x20, 97, true},
      {"Announcement", "CtlDef+AnnouncementProc", 0x20, kNone, false},
      {"Attributes", "AttributesProc", 0x20, 54, true},
      {"AutoTourn", "AutoTournProc", 0x20, 55, false},
      {"DeckBuilder", "DeckBuilderProc", 0x20, 56, true},
      {"Dye", "DyeProc", 0x20, 57, false},
      {"FeatBoard", "FeatBoardProc", 0x20, kNone, false},
      {"Friends", "FriendsProc", 0x20, 58, true},
      {"Guild", "GuildProc", 0x20, 59, true},
      {"HairStyle", "HairStyleProc", 0x20, 60, false},
      {"HelpGuide", "HelpGuideProc", 0x20, 61, true},
      {"Inventory", "InvProc", 0x20, 62, true},
      {"InvAccount", "InvAccountProc", 0x20, 63, false},
      {"InvAggregate", "InvAggregateProc", 0x20, 64, true},
      {"InvAuxiliary", "InvAuxiliaryProc", 0x0, 65, false},
      {"InvEquipSet", "InvEquipSetProc+CtlDef", 0x20, kNone, false},
      {"InvUpgrade", "InvUpgradeProc", 0x30, 91, false},
      {"MapWindow", "MapWindowProc", 0x60, 66, true},  // the map window adds 0x40 as it is made
      {"MercenaryRoster", "MercenaryRosterProc", 0x20, kNone, false},
      {"NPCInteract", "CtlDef+NPCInteractProc", 0x20, kNone, false},
      {"ObserveSelect", "ObserveSelectProc", 0x20, 68, true},
      {"PartyBattle", "PtBattleGuideProc", 0x20, 71, false},
      {"PartyMinions", "PartyMinionsProc", 0x20, 93, true},
      {"PartySearch", "PartySearchProc", 0x20, 73, true},
      {"PetCommanderPlayer", "PetCommanderProc", 0x20, 74, false},
      {"PetCommanderHero0", "PetCommanderProc", 0x20, 75, false},
      {"PetCommanderHero1", "PetCommanderProc", 0x20, 76, false},
      {"PetCommanderHero2", "PetCommanderProc", 0x20, 77, false},
      {"PetCommanderHero3", "PetCommanderProc", 0x20, 98, false},
      {"PetCommanderHero4", "PetCommanderProc", 0x20, 99, false},
      {"PetCommanderHero5", "PetCommanderProc", 0x20, 100, false},
      {"PetCommanderHero6", "PetCommanderProc", 0x20, 101, false},
      {"PvpItemCreate", "PvpItemCreateProc", 0x20, 78, false},
      {"Quest", "QuestLogProc", 0x20, 79, true},
      {"Salvage", "SalvageProc", 0x30, 80, false},
      {"ScoreChart", "ScoreChartProc", 0x20, 81, true},
      {"SelectMission", "CtlDef+SelectMissionProc", 0x20, 83, false},
      {"DlgSkillCapture", "CtlDef+DlgSkillCaptureProc", 0x20, kNone, false},
      {"DlgSkillPlace", "DlgSkillPlaceProc+CtlDef", 0x20, kNone, false},  // it pushes the default control itself
      {"SkillTome", "CtlDef+SkillTomeProc", 0x20, 84, false},
      {"TempltCodeEquip", "TemplatesCodeProc", 0x20, kNone, false},
      {"TempltCodeSkill", "TemplatesCodeProc", 0x20, kNone, false},
      {"TempltLoadEquip", "TemplatesLoadProc", 0x20, 85, false},
      {"TempltLoadSkill", "TemplatesLoadProc", 0x20, 85, false},
      {"TempltManage", "TemplatesManageProc", 0x20, 87, false},
      {"TempltSaveEquip", "TemplatesSaveProc", 0x20, 88, false},
      {"TempltSaveSkill", "TemplatesSaveProc", 0x20, 89, false},
      {"DlgTrade", "CtlDef+DlgTradeProc", 0x20, 90, false},
      {"Vendor", "VendorProc", 0x20, kNone, false},
      {"NPCInteract", "VnFrameProc", 0x20, kNone, false},
      {"Vote", "CtlDef+VoteProc", 0x30, kNone, false},
  };
  CreateView();
  // The load windows' character (agent 30, named Hero).
  Send(89, {{1, "1"}, {2, "30"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Hero\""}});
  for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind) {
    const Row& r = rows[kind];
    SCOPED_TRACE(r.name);
    spy().NameFrame(std::u16string(r.name, r.name + strlen(r.name)));
    if (r.pref < kNone) PrSetWindowVisible(r.pref, 0);
    const FrId w = OpenKind(kind, RecordOf(kind));
    ASSERT_TRUE(w);
    EXPECT_EQ(FrGetChildId(w), int32_t(kind + 18));
    char want[160];
    snprintf(want, sizeof want, "#%u \"%s\" [%s+Dlg] style 0x%X", kind + 18, r.name, r.proc, r.style);
    EXPECT_EQ(Line(w).substr(0, strlen(want)), want);
    if (r.pref < kNone) EXPECT_EQ(PrIsWindowVisible(r.pref), r.keepsOpen ? 1u : 0u);
    EXPECT_EQ(GmViewWindowKeepsOpen(kind), r.keepsOpen ? 1 : 0);
    GmViewOpenWindow(gameView(), kind, 0, 0);
    EXPECT_FALSE(Window(kind));
    if (r.pref < kNone) EXPECT_EQ(PrIsWindowVisible(r.pref), 0u);
  }
}

// Open without user data raises the open window; with user data it is made
// again, its saved placement applied again; toggle opens and closes.
TEST_F(GmViewWindowsTest, OpenRaisesOrRecreatesAndToggleFlips) {
  CreateView();
  SetPlacement(54, PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP, 10, 0, 0, 20);
  const FrId first = OpenKind(8);
  FrPlacement placed{};
  FrGetPlacement(first, &placed);
  const FrPlacement moved{placed.flags, placed.minX + 50, placed.minY, placed.maxX, placed.maxY};
  FrSetPlacement(first, &moved);
  EXPECT_EQ(OpenKind(8), first) << "raised";
  int data = 0;
  const FrId again = OpenKind(8, reinterpret_cast<uintptr_t>(&data));
  EXPECT_NE(again, first);
  EXPECT_FALSE(FrExists(first));
  FrPlacement replaced{};
  FrGetPlacement(again, &replaced);
  EXPECT_EQ(replaced.minX, placed.minX) << "the saved placement again";
  EXPECT_FALSE(GmViewToggleWindow(gameView(), 8));
  EXPECT_FALSE(Window(8));
  EXPECT_TRUE(GmViewToggleWindow(gameView(), 8));
}

// A window whose hide byte is set is made hidden.
TEST_F(GmViewWindowsTest, AWindowOfAHiddenChildIsMadeHidden) {
  CreateView();
  GmViewSetChildHidden(gameView(), GM_CHILD_WINDOW_FIRST + 13, 0, GM_HIDE_WHOLE_HUD);
  EXPECT_FALSE(FrIsVisible(OpenKind(13)));
  EXPECT_TRUE(FrIsVisible(OpenKind(14)));
}

// At creation: rows that keep their open state reopen when their bit is
// set, the commanders never (no entry, no flag 0x2), "PartyMinions" does,
// and a row with an entry only while the entry is usable.
TEST_F(GmViewWindowsTest, CreationReopensTheRememberedWindows) {
  for (uint32_t pref : {51u, 93u, 54u, 58u}) PrSetWindowVisible(pref, 1);
  for (const bool usable : {false, true}) {
    SCOPED_TRACE(usable ? "entries usable" : "entries unusable");
    GmSeamRecorder seam({"GmStartMenuEntryUsable"});
    seam.Answer("GmStartMenuEntryUsable", usable ? 1 : 0);
    CreateView();
    EXPECT_FALSE(Window(0)) << "AgentCommander0";
    EXPECT_TRUE(Window(28)) << "PartyMinions";
    EXPECT_EQ(Window(8) != 0, usable) << "Attributes";
    EXPECT_EQ(Window(13) != 0, usable) << "Friends";
    EXPECT_FALSE(Window(17)) << "Inventory, its bit clear";
    FrDestroy(gameView());
  }
}

// A moved window saves its placement in its preference (the vendor in 92,
// the party window in 72), keeping the visibility bit; other frames nothing.
TEST_F(GmViewWindowsTest, AMovedWindowSavesItsPlacement) {
  CreateView();
  struct Case {
    const char* name;
    FrId window;
    uint32_t pref;
  };
  const FrId attributes = OpenKind(8);
  const FrId vendor = OpenKind(54);
  const FrId party = Notifier(GM_CHILD_PARTY);
  for (const Case& c : {Case{"Attributes", attributes, 54}, Case{"Vendor", vendor, 92}, Case{"party", party, 72}}) {
    SCOPED_TRACE(c.name);
    PrSetWindowVisible(c.pref, 1);
    const FrPlacement moved{0x2 | 0x4, 123, 45, 0, 0};
    FrSetPlacement(c.window, &moved);
    GameEvtSend<GameEvtUiWindowPlaced>(uint32_t(c.window));
    PrWindowPlacement stored{};
    PrGetWindow(c.pref, &stored);
    PrFramePlacement back{};
    PrWindowToFrame(&stored, &back);
    EXPECT_EQ(back.left, 123);
    EXPECT_EQ(back.top, 45);
    EXPECT_TRUE(stored.flags & PR_WINDOW_VISIBLE);
  }
  // A frame of another parent is not the view's to save.
  const FrId other = FrCreate(attributes, 0, 3, GmViewPlaceholderProc, 0, nullptr);
  PrWindowPlacement before{}, after{};
  PrGetWindow(54, &before);
  const FrPlacement moved{0x2 | 0x4, 300, 300, 0, 0};
  FrSetPlacement(other, &moved);
  GameEvtSend<GameEvtUiWindowPlaced>(uint32_t(other));
  PrGetWindow(54, &after);
  EXPECT_EQ(after.left, before.left);
}

// Close all asks every window but the trade window to close, then tells the
// chat; a window that refuses to close stays open.
TEST_F(GmViewWindowsTest, CloseAllSparesTradeAndTellsTheChat) {
  GmSeamRecorder seam({"GmChatProc"});
  const GmWindowsFillScope refusing({.VoteProc = [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message == FR_MSG_CLOSE_QUERY) {
      *reinterpret_cast<uint32_t*>(p2) = 1;
      return 0;
    }
    return GmWindowsInterims().VoteProc(msg, p1, p2);
  }});
  CreateView();
  for (uint32_t kind : {7u, 30u, 53u, 56u}) OpenKind(kind);
  seam.calls.clear();
  GmViewCloseAllWindows(gameView());
  EXPECT_FALSE(Window(7));
  EXPECT_FALSE(Window(30));
  EXPECT_TRUE(Window(53)) << "the trade window";
  EXPECT_TRUE(Window(56)) << "the vote refused";
  const auto chat = seam.CallsOf("GmChatProc");
  EXPECT_NE(std::find(chat.begin(), chat.end(), "70"), chat.end());
  // The chat frame was made by the recorder's placeholder: it goes while the
  // recorder lives, before the real chat window takes the slot back.
  FrDestroy(gameView());
}

// The start-menu entries toggle their windows only while usable.
TEST_F(GmViewWindowsTest, StartMenuEntriesToggleTheirWindowsWhileUsable) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 19}, {1, 8},  {2, 10},  {4, 13},  {5, 14}, {6, 16},
                                                 {7, 17}, {9, 23}, {10, 26}, {14, 29}, {15, 39}, {16, 41}};
  GmSeamRecorder seam({"GmStartMenuEntryUsable"});
  CreateView();
  for (const auto& [entry, kind] : cases) {
    SCOPED_TRACE(entry);
    seam.Answer("GmStartMenuEntryUsable", 0);
    GmViewActivateStartMenuEntry(gameView(), entry);
    EXPECT_FALSE(Window(kind));
    seam.Answer("GmStartMenuEntryUsable", 1);
    GmViewActivateStartMenuEntry(gameView(), entry);
    EXPECT_TRUE(Window(kind));
    GmViewActivateStartMenuEntry(gameView(), entry);
    EXPECT_FALSE(Window(kind));
  }
  GmViewActivateStartMenuEntry(gameView(), 3);
  GmViewActivateStartMenuEntry(gameView(), 12);
  EXPECT_EQ(events.Of<GameEvtUiAskQuit>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtUiOpenOptions>().size(), 1u);
}

// The windows' and children's notifications, each with its effect.
TEST_F(GmViewWindowsTest, ChildNotificationsHaveTheirEffects) {
  GmSeamRecorder seam({"InvProc", "PtPartyProc", "GmStartMenuRemoveIcon", "GmStartMenuDropIcon",
                       "GmStartMenuEntryUsable"});
  seam.Answer("GmStartMenuEntryUsable", 1);
  CreateView();
  const uint32_t inventory = GM_CHILD_WINDOW_FIRST + 17;

  // Inventory: 7 closes the aggregate, 8 answers whether it is open, 9 toggles the equipment sets.
  OpenKind(17);
  OpenKind(19);
  uint32_t open = 7;
  Notify(inventory, 8, reinterpret_cast<uintptr_t>(&open));
  EXPECT_EQ(open, 1u);
  Notify(inventory, 7);
  EXPECT_FALSE(Window(19));
  Notify(inventory, 8, reinterpret_cast<uintptr_t>(&open));
  EXPECT_EQ(open, 0u);
  Notify(inventory, 9);
  EXPECT_TRUE(Window(21));
  Notify(inventory, 10);
  EXPECT_FALSE(Window(38)) << "without flag 11";

  // The aggregate passes 2 and 3 to the inventory as 70 and 71.
  OpenKind(19);
  seam.calls.clear();
  Notify(GM_CHILD_WINDOW_FIRST + 19, 2);
  Notify(GM_CHILD_WINDOW_FIRST + 19, 3);
  EXPECT_EQ(seam.CallsOf("InvProc"), (std::vector<std::string>{"70", "71"}));

  // Code 1 of any window closes it.
  Notify(GM_CHILD_WINDOW_FIRST + 19, 1);
  EXPECT_FALSE(Window(19));

  // The trade window: 7 opens the inventory and hides the trade button; 6 notes the time.
  GmViewOpenWindow(gameView(), 17, 0, 0);
  OpenKind(53);
  Notify(GM_CHILD_WINDOW_FIRST + 53, 7);
  EXPECT_TRUE(Window(17));
  EXPECT_FALSE(GmViewIsChildShown(GM_CHILD_BTN_TRADE));
  AdvanceMs(5000);
  Notify(GM_CHILD_WINDOW_FIRST + 53, 6);
  EXPECT_EQ(GmViewGetState().lastTradePromptMs, TimeGetMs());

  // The level progress opens the deck builder; the party window's 8 the
  // mission selection, whose 3 and 6 go to the party window.
  FrCreate(gameView(), 0, int32_t(GM_CHILD_PARTY), PtPartyProc, 0, nullptr);
  Notify(GM_CHILD_LEVEL_PROGRESS, 6);
  EXPECT_TRUE(Window(10));
  Notify(GM_CHILD_PARTY, 8, RecordOf(42));
  EXPECT_TRUE(Window(42));
  seam.calls.clear();
  Notify(GM_CHILD_WINDOW_FIRST + 42, 3);
  Notify(GM_CHILD_WINDOW_FIRST + 42, 6, 11, 12);
  EXPECT_EQ(seam.CallsOf("PtPartyProc"), (std::vector<std::string>{"73", "71"}));

  // Icons: 6 activates the entry, 9 removes the icon, 11 moves it.
  Notify(GM_CHILD_START_ICON_FIRST + 7, 6);
  EXPECT_FALSE(Window(17)) << "entry 7 toggled the inventory";
  Notify(GM_CHILD_START_ICON_FIRST + 4, 9);
  EXPECT_FALSE(Child(GM_CHILD_START_ICON_FIRST + 4));
  const Vec2 point{300, 200};
  Notify(GM_CHILD_START_ICON_FIRST + 5, 11, reinterpret_cast<uintptr_t>(&point));
  EXPECT_EQ(seam.CallsOf("GmStartMenuRemoveIcon").size(), 1u);
  EXPECT_EQ(seam.CallsOf("GmStartMenuDropIcon").size(), 1u);

  // The leave-observing answer and the trade button broadcast their events.
  Notify(GM_CHILD_LEAVE_OBSERVING, 11);
  EXPECT_EQ(events.Of<GameEvtUiTravelPending>().size(), 1u);
  Notify(GM_CHILD_BTN_TRADE, 6);
  EXPECT_EQ(events.Of<GameEvtGmTradeRequest>().size(), 1u);
}

// The template events: a query answers whether the window is open, load
// and save open their window once, the load windows are refused in
// instance type 1, the code windows are made again, and a close of a window
// that is not open or a kind outside 0 and 1 is ignored.
TEST_F(GmViewWindowsTest, TemplateEventsOpenTheirWindows) {
  CreateView();
  GameEvtGmTemplateOpenRec load{0, 1, 0, nullptr};
  GameEvtSend<GameEvtGmTemplateLoad>(&load);
  const FrId loaded = Window(49);
  ASSERT_TRUE(loaded);
  GameEvtSend<GameEvtGmTemplateLoad>(&load);
  EXPECT_EQ(Window(49), loaded) << "open twice: the same window";
  uint32_t open = 0;
  GameEvtGmTemplateQueryRec query{3, &open};
  GameEvtSend<GameEvtGmTemplateQuery>(&query);
  EXPECT_EQ(open, 1u);
  GameEvtGmTemplateCloseRec close{3};
  GameEvtSend<GameEvtGmTemplateClose>(&close);
  EXPECT_FALSE(Window(49));
  GameEvtSend<GameEvtGmTemplateClose>(&close);  // not open: ignored
  GameEvtGmTemplateOpenRec bad{2, 1, 0, nullptr};
  GameEvtSend<GameEvtGmTemplateLoad>(&bad);
  GameEvtSend<GameEvtGmTemplateSave>(&bad);
  for (uint32_t kind = 46; kind <= 52; ++kind) EXPECT_FALSE(Window(kind)) << kind;

  GameEvtGmTemplateCodeRec code{0, 1, u"ABC", u"label"};
  GameEvtSend<GameEvtGmTemplateCode>(&code);
  const FrId coded = Window(46);
  ASSERT_TRUE(coded);
  GameEvtSend<GameEvtGmTemplateCode>(&code);
  EXPECT_NE(Window(46), coded) << "made again";

  FrDestroy(gameView());
  OnMap(kGmViewKitMap, 1);
  CreateView();
  GameEvtSend<GameEvtGmTemplateLoad>(&load);
  EXPECT_FALSE(Window(49)) << "instance type 1";
  GameEvtSend<GameEvtGmTemplateSave>(&load);
  EXPECT_TRUE(Window(52));
}

// The saved placement reaches every row with a preference; its size only
// where the dialog flags keep width and height (0x8, 0x10: Attributes),
// else the form's default size stays (Inventory, flags 0x41).
TEST_F(GmViewWindowsTest, TheSavedSizeStaysOnlyWhereTheDialogFlagsKeepIt) {
  struct Case {
    uint32_t kind, pref;
    float width, height;  // of the placement; 0 for the form's own
  };
  const Case cases[] = {{8, 54, 400, 80}, {17, 62, 0, 0}};
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SetPlacement(c.pref, PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP, 10, 100, 410, 20);
    FrPlacement p{};
    FrGetPlacement(OpenKind(c.kind), &p);
    EXPECT_EQ(p.minX, 10);
    EXPECT_EQ(p.minY, 20);
    EXPECT_EQ(p.maxX - p.minX, c.width);
    EXPECT_EQ(p.maxY - p.minY, c.height);
  }
}

// The notifications of the map window, the trade window's target check,
// the message box, the salvage confirmations, the start-menu bar and the
// world map overlay, each with its effect.
TEST_F(GmViewWindowsTest, FurtherChildNotificationsHaveTheirEffects) {
  GmSeamRecorder seam({"GmStartMenuDropIcon", "GmStartMenuEntryUsable"});
  seam.Answer("GmStartMenuEntryUsable", 1);
  CreateView();
  GmChildMsgSpy children;
  children.Watch(Child(GM_CHILD_COMPASS));

  // The map window's 6 hands its value to the compass as 71.
  OpenKind(23);
  Notify(GM_CHILD_WINDOW_FIRST + 23, 6, 5);
  EXPECT_EQ(children.Take(), (std::vector<std::string>{"13 71 5"}));

  // The trade window's 3 shows the trade button only for another player's
  // character as target: with none it is hidden.
  OpenKind(53);
  GmViewSetChildHidden(gameView(), GM_CHILD_BTN_TRADE, 1, GM_HIDE_OWN_RULE);
  Notify(GM_CHILD_WINDOW_FIRST + 53, 3);
  EXPECT_FALSE(GmViewIsChildShown(GM_CHILD_BTN_TRADE));

  // The message box's 6, while the party waits: the party battle opens for
  // its leader, and the mission status's first child hears 70 with 1.
  const FrId status = Notifier(GM_CHILD_MISSION_STATUS);
  FrId first = FrGetRelative(status, 1, 0);
  if (!first) first = FrCreate(status, 0, 1, GmViewPlaceholderProc, 0, nullptr);
  children.Watch(first);
  const std::string toFirst = std::to_string(FrGetChildId(first)) + " 70 1";
  for (const uint32_t flags : {0u, PY_FLAG_LEADER, PY_FLAG_WAITING, PY_FLAG_WAITING | PY_FLAG_LEADER}) {
    SCOPED_TRACE(flags);
    PyCliGetContext()->partyFlags = flags;
    Notify(GM_CHILD_MESSAGE_BOX, 6);
    EXPECT_EQ(Window(27) != 0, flags == (PY_FLAG_WAITING | PY_FLAG_LEADER));
    EXPECT_EQ(children.Take(), (flags & PY_FLAG_WAITING) ? std::vector<std::string>{toFirst} : std::vector<std::string>{});
    GmViewOpenWindow(gameView(), 27, 0, 0);
  }
  PyCliGetContext()->partyFlags = 0;

  // The salvage confirmations: yes (11) and no (9) as item requests.
  struct Salvage {
    uint32_t child, code, request;
  };
  for (const Salvage& c : {Salvage{GM_CHILD_SALVAGE_CONFIRM, 11, 128}, Salvage{GM_CHILD_SALVAGE_CONFIRM, 9, 126},
                           Salvage{GM_CHILD_SALVAGE_CONFIRM2, 11, 127}, Salvage{GM_CHILD_SALVAGE_CONFIRM2, 9, 126}}) {
    SCOPED_TRACE(::testing::Message() << c.child << " code " << c.code);
    SentIds();
    Notify(c.child, c.code);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{c.request});
  }

  // The start-menu bar: 10 activates the entry it names, 9 makes the icon
  // of an entry dropped on the view at its point.
  Notify(GM_CHILD_START_MENU_BAR, 10, 1);
  EXPECT_TRUE(Window(8)) << "entry 1: Attributes";
  const GmViewStartMenuDrop drop{4, {300, 200}};
  seam.calls.clear();
  Notify(GM_CHILD_START_MENU_BAR, 9, reinterpret_cast<uintptr_t>(&drop));
  ASSERT_EQ(seam.CallsOf("GmStartMenuDropIcon").size(), 1u);
  EXPECT_EQ(seam.CallsOf("GmStartMenuDropIcon")[0].substr(0, 3), "4, ");

  // The world map overlay's 6 closes it.
  GmViewShowWorldMap(gameView(), 1);
  const FrId overlay = Child(GM_CHILD_WORLD_MAP);
  ASSERT_TRUE(overlay);
  Notify(GM_CHILD_WORLD_MAP, 6);
  EXPECT_EQ(FrGetAppValue(overlay), uint32_t(GM_WORLD_MAP_FADING_OUT));
}

}  // namespace

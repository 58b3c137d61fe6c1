// The party window: its content by the map, its dialog flags, title, tint
// and size, the messages it passes to its content, and the redirect popup.
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// What a content child heard (message and parameter 1), and what it answers:
// message 70 into its answer word, 71 its roster pane's height, 52 its size.
struct PtFrameContentSpy {
  // Kept in arrival order, so a test can compare the whole sequence. Size queries and messages
  // below FR_MSG_FIRST_CONTROL never land here.
  std::vector<std::pair<uint32_t, uintptr_t>> heard;
  uint32_t mode = 3, paneHeight = 0;
  Vec2 size{0, 0};
};
// One shared instance, because a frame procedure is a plain function with no test object at hand.
// SetUp and TearDown both reset it so that no answers or heard messages leak between tests.
PtFrameContentSpy& PtFrameSpyNow() {
  static PtFrameContentSpy spy;
  return spy;
}
uint32_t PtFrameSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  PtFrameContentSpy& spy = PtFrameSpyNow();
  // Answered through the record that parameter 1 points to, and neither recorded nor passed on, so
  // the real content has no say in the size.
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = spy.size;
    return 0;
  }
  // Lower messages still reach the real procedure, so the child goes on working as a frame. From
  // here on the spy answers alone and the real content does not react.
  if (msg->message < FR_MSG_FIRST_CONTROL) return FrCallNextProc(msg, p1, p2);
  spy.heard.emplace_back(msg->message, p1);
  if (msg->message == 70 && p2) *reinterpret_cast<uint32_t*>(p2) = spy.mode;
  if (msg->message == 71) return spy.paneHeight;
  return 0;
}

class PtFrameTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    PtFrameSpyNow() = {};
    Player(2, 12, u"Ash");
    Player(3, 13, u"Bryn");
  }
  void TearDown() override {
    PtFrameSpyNow() = {};
    GmPartyKit::TearDown();
  }
  // Puts the spy in front of a content child that already exists, so it must follow OpenParty, and
  // messages sent while the window opened are not heard. Returns 0 without a handler when the
  // window has no such child.
  FrId Spied(int32_t child) {
    const FrId kid = Kid(child);
    if (kid) FrAddHandler(kid, PtFrameSpyProc, 0);
    return kid;
  }
  // Keeps the low 24 colour bits and replaces the top byte with 0xBE: a team colour of 0xFF123456
  // would give 0xBE123456.
  static uint32_t TeamTint(uint32_t team) { return (ConstGetTeamColor(team) & 0xFFFFFFu) | 0xBE000000u; }
};

TEST_F(PtFrameTest, ContentFlagsAndTitleFollowTheMap) {
  struct Case {
    const char* what;
    bool observing;
    uint32_t instance, mapFlags;
    int32_t child;
    FrProc proc;
    uint32_t flags;
    bool sized;
  };
  const Case cases[] = {
      {"an observer mission", true, 1, 0, PT_FRAME_CHILD_OBSERVE, PtObserveProc, 0x5B, false},
      {"an instance map", false, 1, 0, PT_FRAME_CHILD_ROSTER_VIEW, UiCtlViewProc, 0x5B, false},
      {"an outpost with parties", false, 0, 0, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0x58, false},
      {"an outpost without parties", false, 0, 0x80000, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0x40, true},
      {"another instance type", false, 2, 0, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0x5B, false},
  };
  OwnParty({1, 2, 3}, true);
  // The hero counts as a member: three players and one hero give the 4 expected in the title
  // below.
  HeroJoins(1, 20, 1);
  const uint32_t limit = ConstGetMission(1)->words[MISSION_W_PARTY_MAX];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnMap(1, c.instance);
    MapIs(4, c.mapFlags);
    Observing(c.observing);
    OpenParty();
    // Exactly one of the three content children may exist, so a leftover or additional one fails
    // as well as a missing one.
    for (int32_t id : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
      EXPECT_EQ(Kid(id) != 0, id == c.child) << id;
    EXPECT_TRUE(FrHasHandler(Kid(c.child), c.proc));
    EXPECT_EQ(DlgFlags(window), c.flags);
    // The size title needs both the formation content and map flags of 0. The case with 0x80000
    // also shows the formation panel but keeps the plain title 1207.
    const bool sizeTitle = c.child == PT_FRAME_CHILD_FORMATION && !c.mapFlags;
    EXPECT_EQ(Title(window), sizeTitle ? "52068{1:4,2:" + N(limit) + "}" : "1207{}");
    // Checked both ways: the minimum must be 150 by 50 in the sized case and must not be in the
    // others.
    EXPECT_EQ(FrGetMinSize(window).x == 150 && FrGetMinSize(window).y == 50, c.sized);
    FrDestroy(window);
  }
}

TEST_F(PtFrameTest, TheTitleKeyShowsOnInstanceMapsOnly) {
  OwnParty({1}, true);
  struct Case {
    uint32_t instance, key;
    bool shown;
  };
  // The key needs both conditions: an unbound key (0) shows nothing on an instance map, and key 66
  // shows nothing where the instance type is 0.
  for (const Case& c : {Case{1, 66, true}, Case{1, 0, false}, Case{0, 66, false}}) {
    BindKey(PT_ACTION_PARTY_WINDOW, c.key);
    OnMap(1, c.instance);
    OpenParty();
    EXPECT_EQ(TitleKey(window), c.shown ? GmTextSpy(ConstGetKeyName(c.key)) : "") << c.instance << " " << c.key;
    FrDestroy(window);
  }
}

TEST_F(PtFrameTest, MessagesReachTheContentAsSpecified) {
  OwnParty({1}, true);
  OnMap(1, 0);
  OpenParty();
  Spied(PT_FRAME_CHILD_FORMATION);
  // Starts at a value no content answers, so the 3 read back proves that the word was written. The
  // spy itself returns 0 for message 70, so the window's return value matches the word and not the
  // spy's result.
  uint32_t mode = 9;
  EXPECT_EQ(FrSendMsg(window, PT_FRAME_MSG_MODE, 0, reinterpret_cast<uintptr_t>(&mode)), 3u);
  EXPECT_EQ(mode, 3u) << "the formation's mode";
  FrSendMsg(window, PT_FRAME_MSG_TO_FORMATION, 41, 0);
  FrSendMsg(window, PT_FRAME_MSG_TO_OBSERVE, 42, 0);
  FrSendMsg(window, PT_FRAME_MSG_BLOCK, 1, 0);
  // The 42 is absent: a message meant for the observe panel is dropped while the window holds the
  // formation panel.
  EXPECT_EQ(PtFrameSpyNow().heard, (std::vector<std::pair<uint32_t, uintptr_t>>{{70, 0}, {72, 41}, {73, 1}}));
  FrDestroy(window);

  // Without this the three messages heard above would still stand in front of those of the observe
  // window.
  PtFrameSpyNow() = {};
  Observing(true);
  OnMap(1, 1);
  OpenParty();
  Spied(PT_FRAME_CHILD_OBSERVE);
  mode = 9;
  EXPECT_EQ(FrSendMsg(window, PT_FRAME_MSG_MODE, 0, reinterpret_cast<uintptr_t>(&mode)), 1u);
  EXPECT_EQ(mode, 1u) << "an observe window answers 1";
  FrSendMsg(window, PT_FRAME_MSG_TO_FORMATION, 41, 0);
  FrSendMsg(window, PT_FRAME_MSG_TO_OBSERVE, 42, 0);
  FrSendMsg(window, PT_FRAME_MSG_BLOCK, 1, 0);
  // Neither the mode query nor the block arrives here: the window answers the mode itself, and
  // only the value meant for the observe panel is passed on.
  EXPECT_EQ(PtFrameSpyNow().heard, (std::vector<std::pair<uint32_t, uintptr_t>>{{71, 42}}));
}

TEST_F(PtFrameTest, NotificationsOfTheContentAndTheCloseQuery) {
  OwnParty({1}, true);
  OnMap(1, 0);
  OpenParty();
  // Drops codes left from opening, so the next check sees only what this notification caused.
  view().TakeCodes();
  FrNotifyParent(Kid(PT_FRAME_CHILD_FORMATION), 6, 17, 0);
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{PT_FRAME_NOTIFY_SELECT_MISSION});
  FrClose(window);  // the stand-in lets it close, as the game view may
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{PT_FRAME_NOTIFY_CLOSE});
  // The close may or may not have destroyed the window already, so it is destroyed here only if it
  // still exists.
  if (FrExists(window)) FrDestroy(window);

  // The observe panel names the party it shows: the window keeps it, takes
  // its side's tint and its name; a split goes to the game view.
  Observing(true);
  OnMap(1, 1);
  SendMember(7, 70, MS_CLI_ROSTER_PLAYER, 3, 0, "Oak");
  SendPlayerRecord(7, 0, 0, "Oaks");
  OpenParty();
  // The panel shows the mission's first party at once.
  const FrId observe = Kid(PT_FRAME_CHILD_OBSERVE);
  EXPECT_EQ(FrGetAppValue(observe), 7u);
  // Overwrites the title so that the party name found below must come from the notification and
  // not from opening.
  FrSetTitle(window, TextFromId(1));
  FrNotifyParent(observe, 6, 7, 0);
  EXPECT_EQ(FrGetAppValue(observe), 7u);
  EXPECT_EQ(Title(window), GmTextSpy(MsCliGetAgentName(7)));
  EXPECT_EQ(Tint(window), TeamTint(3));
  view().TakeCodes();
  FrNotifyParent(observe, 7, 7, 0);
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{PT_FRAME_NOTIFY_SPLIT});
}

TEST_F(PtFrameTest, PartyEventsRetitleTheOwnPartyAndResizeAlways) {
  OwnParty({1, 2}, true);
  BuildParty(6, {3});
  OnMap(1, 0);
  OpenParty();
  Spied(PT_FRAME_CHILD_FORMATION);
  PtFrameSpyNow().size = {150, 300};
  PtFrameSpyNow().paneHeight = 120;
  // Starts below the expected minimum in both directions (180 under 200, 90 under 280), so the
  // size checks below prove that the window grew.
  FrSetSize(window, {180, 90});
  Frame();
  FrSetTitle(window, TextFromId(1));
  MemberJoins(4, 6);  // another party's member
  Frame();
  EXPECT_EQ(Title(window), "1{}") << "another party's event leaves the title";
  EXPECT_EQ(FrGetMinSize(window).x, 200.0f);
  EXPECT_EQ(FrGetMinSize(window).y, 280.0f) << "preferred 300 less the pane's 120, plus 100";
  EXPECT_GE(GmSizeOf(window).x, 200.0f);
  EXPECT_GE(GmSizeOf(window).y, 280.0f);
  // The first 11 characters end just after the member count, so the check covers the change from 2
  // to 3 and leaves out the mission's limit.
  MemberJoins(3);  // the own party grows
  EXPECT_EQ(Title(window).substr(0, 11), "52068{1:3,2");
}

// The own row's hero picker comes with the account's first hero and goes
// while the party is busy, neither a party event: the window still follows,
// showing every member below the picker, and shrinks back without it.
TEST_F(PtFrameTest, TheWindowFitsTheRosterWhenTheHeroPickerComesAndGoes) {
  OwnParty({1, 2, 3}, true);
  OnMap(1, 0);
  OpenParty();
  FrSetSize(window, {260, 40});
  MemberJoins(3, 6);  // an event of another party fits the window
  Frame();
  const FrId view = FrGetChild(FrGetChild(Kid(PT_FRAME_CHILD_FORMATION), PT_FORM_CHILD_PANE), PT_PANE_CHILD_VIEW);
  ASSERT_NE(view, 0u);
  roster = CtlViewGetContent(view);
  ASSERT_NE(roster, 0u);
  const FrId own = Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent));
  ASSERT_NE(own, 0u);
  // The view must be at least as tall as its content, otherwise rows would be cut off. Sizes are
  // read afresh at each call.
  auto allShown = [&] { return GmSizeOf(view).y >= GmSizeOf(roster).y; };
  EXPECT_TRUE(allShown()) << GmSizeOf(view).y << " for " << GmSizeOf(roster).y;
  // Baseline for both steps: the window must be taller with the picker and return to exactly this
  // height without it.
  const float without = GmSizeOf(window).y;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool picker;
  };
  const Step steps[] = {
      {"the account's first hero", [] { PoolHero(1, 1); }, true},
      {"the party busy", [] { FrBroadcastMsg(GameEvtPartyBusy::kNumber, 1, 0); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    for (int i = 0; i < 3; ++i) Frame();
    const FrId picker = FrGetChild(own, PT_PLAYER_CHILD_PICKER);
    // A picker that was never created and one that is merely hidden both count as gone.
    ASSERT_EQ(picker && FrIsVisible(picker), step.picker);
    EXPECT_TRUE(allShown()) << GmSizeOf(view).y << " for " << GmSizeOf(roster).y;
    if (step.picker) EXPECT_GT(GmSizeOf(window).y, without);
    else EXPECT_EQ(GmSizeOf(window).y, without);
  }
}

TEST_F(PtFrameTest, TintsBySideAndAtRandom) {
  OnMap(1, 1);
  SendMember(kGmPartyKitParty, 50, 0, 4, 0, "Side");
  OwnParty({1, 2}, true);
  OpenParty();
  EXPECT_EQ(Tint(window), TeamTint(4));

  // Random tints: sides 1 to 8, side 8 in side 7's colour.
  EXPECT_EQ(ConstGetTeamColor(8), ConstGetTeamColor(7));
  // A fixed seed makes the 200 draws the same on each run, so the check for every colour cannot
  // fail by chance.
  RandSeed(11, 12);
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    FrBroadcastMsg(PT_MSG_RANDOM_TINT, 0, 0);
    seen.insert(Tint(window));
  }
  std::set<uint32_t> sides;
  for (uint32_t team = 1; team <= 8; ++team) sides.insert(TeamTint(team));
  // Equality works both ways: each side's colour came up and no other tint did. Sides 7 and 8
  // share one entry in the set.
  EXPECT_EQ(seen, sides);
}

TEST_F(PtFrameTest, AWindowOpenedBeforeItsPartyTakesTheTintLater) {
  OnMap(1, 1);
  SendMember(kGmPartyKitParty, 50, 0, 2, 0, "Side");
  // Cleared just before opening, so the single PtFrame line counted below comes from opening
  // without an own party.
  log.Clear();
  OpenParty();
  EXPECT_EQ(Tint(window), 0u);
  EXPECT_EQ(log.Count("PtFrame"), 1u);
  OwnParty({1}, false);
  EXPECT_EQ(Tint(window), 0u) << "the assignment itself is no party event";
  MemberJoins(2);
  EXPECT_EQ(Tint(window), TeamTint(2));
}

TEST_F(PtFrameTest, RedirectPopupFollowsTheLead) {
  OwnParty({1, 2}, true);
  Flags(PY_FLAG_20);
  const FrId popup = view().Open(int32_t(GM_CHILD_REDIRECT), PtRedirectProc, 0, 0, u"DlgRedirect");
  const FrId button = FrGetChild(popup, PT_REDIRECT_CHILD_BUTTON), text = FrGetChild(popup, PT_REDIRECT_CHILD_TEXT);
  // Reads the text control's source string through message 70. An empty source gives an empty
  // string without touching the array's data.
  auto shownText = [&] {
    Array<wchar> source;
    CtlQueryMsg70(text, &source);
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  };
  EXPECT_EQ(shownText(), "1224{}");
  EXPECT_TRUE(FrIsVisible(button));
  FrNotifyParent(button, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  EXPECT_EQ(Sent(174).size(), 1u);
  Leader(false);
  EXPECT_EQ(shownText(), "1225{}");
  EXPECT_FALSE(FrIsVisible(button));
  EXPECT_TRUE(FrIsVisible(popup));
  // The notification is sent straight to the parent, so it arrives although the button is hidden.
  // The first request was already taken by the check above, so 0 here speaks for this press alone.
  FrNotifyParent(button, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  EXPECT_EQ(Sent(174).size(), 0u) << "the party client refuses a member";
  FrDestroy(popup);
}

}  // namespace

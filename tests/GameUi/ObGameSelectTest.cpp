// The observer match browser against the mission client's list as the
// server sends it (418, 419): categories and entries, the rebuild that keeps
// shown matches, the list requests, the observe button and its pending
// request, the automatic pane's countdown and picks, the match card and the
// layouts.
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiReconnectApi.h"
#include "Ui/UiTabardApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmObserveKit.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;

// Feeds the match browser made-up server lists, clicks and faked time, then reads back its frames,
// its texts and the requests it sent. A test calls Open, then List with the matches, and acts by
// sending messages to child frames or notifying their parents. Message 150 asks for the list and
// 148 asks to observe one match. Reading the sent requests also takes them, so each check sees
// just what was sent since the one before. Timers need Step or Seconds, which move the fake clock
// and run a frame together.
class ObGameSelectTest : public GmObserveKitOn<GmUiKit> {
 protected:
  void SetUp() override {
    GmObserveKitOn<GmUiKit>::SetUp();
    // A fixed seed gives the same random sequence in every run, so a failure can be repeated.
    RandSeed(7, 11);
    // Kinds 3 and 16 have icon cells of their own, whatever the rest of the map's record says.
    // Leaving them out keeps those two rules away from the icon checks.
    plainMap = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] != 3 && w[MISSION_W_KIND] != 16; });
  }

  // Returns the list's ids in display order. The id is both the cursor and the result: a step
  // starts from the last id and overwrites it with the next, until no frame comes back.
  static Ids Items(FrId list) {
    Ids out;
    int32_t id = 0;
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      out.push_back(uint32_t(id));
    return out;
  }
  // Asks a text frame for its source and turns it into readable form, such as 8{7:"Oaks"}: the
  // text number, then its arguments. A frame without a source gives an empty string. Message 70
  // means this for text frames only; sent to a button or box it is a press.
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  }
  static std::string Spy(const wchar* text) { return GmTextSpy(text); }
  // The match ids of the observe requests sent since the last call; a request without words counts
  // as 0.
  Ids Sent148() {
    Ids out;
    for (const std::vector<uint32_t>& w : SentOf(148)) out.push_back(w.empty() ? 0 : w[0]);
    return out;
  }
  // The clock moves before the frame runs, so timers checked in that frame already see the new
  // time.
  void Step(uint32_t ms) { TimeAdvanceFake(ms), Frame(ms); }
  // Frame times are smoothed: whole seconds in steps of 100 ms.
  void Seconds(int n) {
    for (int i = 0; i < 10 * n; ++i) Step(100);
  }
  // Builds the expected line from the same text ids and timer format the pane uses, so the checks
  // hold in whatever language is loaded. Seconds are negative while counting down: -15 is the
  // start.
  static std::string CountdownLine(int32_t seconds) {
    return Spy(TextConcat(TextConcat(TextFromId(OB_PANE_TEXT_LINE), TextFormatId(8, 7, u" ", 0)), UiTimerFormat(seconds)));
  }
  bool ObserveEnabled() const { return FrIsEnabled(Kid(OB_SELECT_OBSERVE)) != 0; }

  PrDefaultsScope prefs;
  // Only a starting value: SetUp replaces it with a map from the constant table.
  uint32_t plainMap = 1;
};

// The numbers of a List row are the match id, map, elapsed minutes, type and event code, followed
// by the teams as id, flag and name.
TEST_F(ObGameSelectTest, MatchesSortIntoCategoriesAndEntriesByMinutes) {
  Open();
  List({{11, plainMap, 7, 2, 0, {{1, false, "Oaks"}, {2, false, "Ravens"}}},
        {12, plainMap, 3, 0, 3, {{1, false, "Elms"}}},
        {13, plainMap, 1, 2, 0, {}},
        {14, plainMap, 4, 0, 30, {{3, false, "Foxes"}, {4, false, "Owls"}}},
        {15, plainMap, 2, 0, 0, {{1, false, "Bees"}, {2, false, "Wasps"}}}});
  // Type 2 puts matches 11 and 13 in category 3. The other three have type 0 and are split by
  // event code: 3 goes to category 0, 0 to category 10 and 30 to category 12.
  EXPECT_EQ(Items(Categories()), (Ids{0, 3, 10, 12})) << "in category order";
  // Match 13 at 1 minute comes before match 11 at 7, although 11 was sent first.
  EXPECT_EQ(Items(Entries(3)), (Ids{13, 11})) << "by elapsed minutes";
  struct Case {
    uint32_t category, id;
    std::string title;
    bool eventLine;
    uint32_t cell;  // OB_ICON_NONE: no icon
  } cases[] = {
      {3, 11, "835{10:8{7:\"Oaks\"},11:8{7:\"Ravens\"}}", false, ObEntryIconCell(0, plainMap)},
      {0, 12, "835{10:8{7:\"Elms\"},11:834{}}", true, 24},
      {3, 13, "3{}", false, ObEntryIconCell(0, plainMap)},
      {12, 14, "835{10:8{7:\"Foxes\"},11:8{7:\"Owls\"}}", false, ObEntryIconCell(30, plainMap)},
  };
  // The cases cover the titles by team count: two names, one name with text 834 in the second
  // place, and text 3 alone when there are no teams. The event line is expected only in category
  // 0, whose header is common to several events; category 12 names its event in the header.
  for (const Case& c : cases) {
    const FrId entry = Entry(c.category, c.id);
    ASSERT_TRUE(entry) << c.id;
    EXPECT_EQ(TextOf(FrGetChild(entry, OB_ENTRY_TITLE)), c.title) << c.id;
    EXPECT_EQ(FrGetChild(entry, OB_ENTRY_EVENT) != 0, c.eventLine) << c.id;
    // Starts as "no icon" so that an entry without an icon child still compares correctly with
    // OB_ICON_NONE.
    uint32_t cell = OB_ICON_NONE;
    if (const FrId icon = FrGetChild(entry, OB_ENTRY_ICON)) CtlImageListGetImage(icon, nullptr, &cell);
    EXPECT_EQ(cell, c.cell) << c.id;
  }
  EXPECT_EQ(TextOf(FrGetChild(Entry(0, 12), OB_ENTRY_EVENT)), Spy(TextFromId(ConstObserveEventText(3))));
  // Headers: the events' common one, the type's, and the event's own.
  const wchar* header = nullptr;
  FrSendMsg(Category(0), OB_CATEGORY_MSG_HEADER, 0, reinterpret_cast<uintptr_t>(&header));
  EXPECT_EQ(Spy(header), "2663{}");
  FrSendMsg(Category(3), OB_CATEGORY_MSG_HEADER, 0, reinterpret_cast<uintptr_t>(&header));
  EXPECT_EQ(Spy(header), Spy(TextFromId(ConstObserveTypeText(2))));
}

TEST_F(ObGameSelectTest, ARebuildKeepsShownMatchesAndDropsGoneOnes) {
  Open();
  List({{1, plainMap, 1, 2, 0, {}}, {2, plainMap, 2, 2, 0, {}}, {3, plainMap, 3, 1, 0, {}}});
  EXPECT_EQ(SentOf(150).size(), 1u) << "opening asks for the list";
  // The frame handle is held across the next list: getting the same handle back shows the entry
  // was reused, not destroyed and made again.
  const FrId kept = Entry(3, 2);
  EXPECT_EQ(Items(Entries(3)), (Ids{1, 2}));
  ASSERT_TRUE(ObserveEnabled()) << "the first match is selected";
  int32_t selected = 0;
  CtlFrameListGetSelection(Entries(3), &selected);
  EXPECT_EQ(selected, 1);
  // The user picks match 2; the next list drops 1 and the whole category 7 and adds 4.
  FrNotifyParent(kept, 7, 0, 0);
  // Match 4 has type 4 and so opens category 5. Match 3, of type 1, was the only one in category
  // 7, which goes with it.
  List({{2, plainMap, 2, 2, 0, {}}, {4, plainMap, 1, 4, 0, {}}});
  EXPECT_EQ(Entry(3, 2), kept) << "a shown match keeps its frame";
  EXPECT_EQ(Items(Entries(3)), (Ids{2}));
  EXPECT_EQ(Items(Categories()), (Ids{3, 5}));
  // The return value tells whether anything is selected; the id alone could be left over from the
  // earlier call.
  EXPECT_EQ(CtlFrameListGetSelection(Entries(3), &selected), 1u);
  EXPECT_EQ(selected, 2) << "the selection stays";
  // No match at all: the empty text instead of the list, nothing to observe.
  List({});
  EXPECT_FALSE(FrIsVisible(ListFrame()));
  EXPECT_TRUE(FrIsVisible(Kid(OB_SELECT_EMPTY)));
  EXPECT_TRUE(Items(Categories()).empty());
  EXPECT_FALSE(ObserveEnabled());
}

TEST_F(ObGameSelectTest, TheListIsAskedForEvery15Seconds) {
  Open();
  EXPECT_EQ(SentOf(150).size(), 1u);
  // 14 seconds stay short of the 15-second period; the two further steps below cross it once, so
  // exactly one request is due.
  for (int i = 0; i < 14; ++i) Step(1000);
  EXPECT_EQ(SentOf(150).size(), 0u);
  for (int i = 0; i < 2; ++i) Step(1000);
  EXPECT_EQ(SentOf(150).size(), 1u) << "the timer's next request";
  // A second browser opened meanwhile gets the held list, not a new request.
  FrDestroy(window);
  // About 2 seconds after the last request the limit still holds. It outlives the window, since
  // destroying and reopening the browser does not start it afresh.
  Step(2000);
  Open();
  EXPECT_EQ(SentOf(150).size(), 0u) << "at most once per 15 seconds";
}

TEST_F(ObGameSelectTest, ObservingSendsOnceUntilAnswered) {
  Open();
  List({{5, plainMap, 1, 2, 0, {}}, {6, plainMap, 2, 2, 0, {}}});
  ASSERT_TRUE(ObserveEnabled());
  FrSendMsg(Kid(OB_SELECT_OBSERVE), 70, 0, 0);
  EXPECT_EQ(Sent148(), (Ids{5}));
  EXPECT_FALSE(ObserveEnabled()) << "pending";
  // A double click on an entry presses the button: still pending, nothing sent.
  FrNotifyParent(Entry(3, 6), 7, 0, 0);
  // Notification 7 selects the entry and 8 is the double click. The selection may change while a
  // request is pending, but no second request goes out.
  FrNotifyParent(Entry(3, 6), 8, 0, 0);
  EXPECT_TRUE(Sent148().empty());
  // The answer ends the pending state at once, without waiting for a list.
  GameEvtSend<GameEvtMissionObserveAnswered>();
  EXPECT_TRUE(ObserveEnabled());
  FrNotifyParent(Entry(3, 6), 8, 0, 0);
  EXPECT_EQ(Sent148(), (Ids{6})) << "the double click observes the selection";
  // No answer comes: a list refresh 15 s later frees the button.
  Step(5000);
  List({{5, plainMap, 1, 2, 0, {}}, {6, plainMap, 2, 2, 0, {}}});
  // Only 5 seconds have passed since the request for match 6, so this refresh leaves the button
  // disabled. The ten steps below bring it to 15, and the next refresh enables it.
  EXPECT_FALSE(ObserveEnabled());
  for (int i = 0; i < 10; ++i) Step(1000);
  List({{5, plainMap, 1, 2, 0, {}}, {6, plainMap, 2, 2, 0, {}}});
  EXPECT_TRUE(ObserveEnabled());
}

// The server's answer is the observed match itself (414 with its observing
// field): the browser closes, and neither its button nor its automatic pane
// asks again while the player observes.
TEST_F(ObGameSelectTest, EnteringTheObservedMatchClosesTheBrowser) {
  // Set before Open so that the automatic pane is already counting when the match is entered.
  PrSetBool(OB_PANE_PREF_AUTO, 1);
  Open();
  List({{5, plainMap, 1, 2, 0, {}}, {6, plainMap, 2, 2, 0, {}}});
  FrSendMsg(Kid(OB_SELECT_OBSERVE), 70, 0, 0);
  EXPECT_EQ(Sent148(), (Ids{5}));
  Send(414, {{1, "3"}, {2, std::to_string(plainMap)}, {3, "1"}, {4, "1"}, {5, "0"}, {6, "1"}});
  Seconds(1);
  // Either way of closing passes: the window may be destroyed or merely hidden.
  EXPECT_FALSE(FrExists(window) && FrIsVisible(window)) << "the browser is still open over the match";
  // Longer than the pane's 15-second countdown, so a pane still running would have sent a pick by
  // now.
  Seconds(20);
  EXPECT_TRUE(Sent148().empty()) << "a second observe request while observing";
}

TEST_F(ObGameSelectTest, AMatchGoneBeforeThePressIsNotObserved) {
  Open();
  List({{5, plainMap, 1, 2, 0, {}}});
  ASSERT_TRUE(ObserveEnabled());
  // The list changes while the window has not rebuilt yet.
  FrUnlisten(window, GameEvtMissionObserverList::kNumber);
  // The client now lists only match 6 while the window still shows match 5, because it no longer
  // hears the list event.
  List({{6, plainMap, 1, 2, 0, {}}});
  // The press is checked against the client's list, not the shown entries. Match 5 is missing
  // there, so its entry is removed instead of being requested.
  FrSendMsg(Kid(OB_SELECT_OBSERVE), 70, 0, 0);
  EXPECT_TRUE(Sent148().empty()) << "nothing asked for a match the client no longer lists";
  EXPECT_FALSE(ObserveEnabled());
  EXPECT_EQ(Category(3), 0u) << "its entry went, and its category with it";
}

TEST_F(ObGameSelectTest, ClosingACategoryIsKeptAndLeavesItOutOfAutomaticPicks) {
  Open();
  // Types 2, 1 and 0 put the three matches in categories 3, 7 and 10, one in each, so closing
  // category 3 takes exactly match 1 out of the picks.
  List({{1, plainMap, 1, 2, 0, {}}, {2, plainMap, 1, 1, 0, {}}, {3, plainMap, 1, 0, 0, {}}});
  EXPECT_TRUE(FrIsVisible(Entries(10))) << "category 10 is open at creation";
  // Notification 6 from the header toggles the category, which was open until now.
  FrNotifyParent(FrGetChild(Category(3), OB_CATEGORY_HEADER), 6, 0, 0);  // closed
  EXPECT_FALSE(FrIsVisible(Entries(3)));
  // Category preferences start at 27, so category 3 is kept in preference 30, and a set value
  // means closed.
  EXPECT_EQ(PrGetBool(27 + 3), 1u);
  EXPECT_EQ(Items(Entries(3)), (Ids{1})) << "its matches stay";
  // The automatic picks now skip match 1.
  PrSetBool(OB_PANE_PREF_AUTO, 1);
  FrDestroy(window);
  Open();
  EXPECT_FALSE(FrIsVisible(Entries(3))) << "reopening restores the closed state";
  Ids picks;
  for (int round = 0; round < 4; ++round) {
    // One second more than the countdown, as smoothed frame times may reach 15 seconds a little
    // late; still too short for two picks.
    Seconds(16);
    for (uint32_t id : Sent148()) picks.push_back(id);
    // Answers the round's request so that the next round does not start with one pending.
    GameEvtSend<GameEvtMissionObserveAnswered>();
  }
  ASSERT_EQ(picks.size(), 4u) << "one pick every 15 seconds";
  EXPECT_EQ(std::count(picks.begin(), picks.end(), 1u), 0) << "never a closed category's match";
  // Only matches 2 and 3 are left to pick from, so never repeating the last one means they must
  // alternate.
  for (size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << "never the last pick again";
}

TEST_F(ObGameSelectTest, TheCountdownRunsFromMinus15AndRestartsWithNothingToPick) {
  Open();
  const FrId pane = Kid(OB_SELECT_PANE), box = FrGetChild(pane, OB_PANE_CHECK);
  EXPECT_EQ(FrGetChild(pane, OB_PANE_LINE), 0u) << "preference 26 unset";
  FrSendMsg(box, 70, 0, 0);
  EXPECT_EQ(PrGetBool(OB_PANE_PREF_AUTO), 1u);
  const FrId line = FrGetChild(pane, OB_PANE_LINE);
  ASSERT_TRUE(line);
  EXPECT_EQ(TextOf(line), CountdownLine(-15));
  int steps = 0;
  // Counts the 100 ms frames until the text changes. The limit of 30 ends the loop if the line
  // never moves, and the check after it then fails.
  for (; TextOf(line) == CountdownLine(-15) && steps < 30; ++steps) Step(100);
  EXPECT_EQ(TextOf(line), CountdownLine(-14)) << "rewritten with the next whole second";
  // A second is ten such frames; one fewer is allowed because frame times are smoothed.
  EXPECT_GE(steps, 9);
  // With no match the pick finds nothing and the countdown starts again.
  bool sawLast = false, restarted = false;
  // 200 steps are 20 seconds, enough to run out the 15 and start again. A return to -15 counts
  // only once -1 has been seen, so a countdown reset halfway does not pass.
  for (int i = 0; i < 200 && !restarted; ++i) {
    Step(100);
    sawLast = sawLast || TextOf(line) == CountdownLine(-1);
    restarted = sawLast && TextOf(line) == CountdownLine(-15);
  }
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(Sent148().empty());
  FrSendMsg(box, 70, 0, 0);
  EXPECT_EQ(FrGetChild(pane, OB_PANE_LINE), 0u) << "unchecking ends the line";
  EXPECT_EQ(PrGetBool(OB_PANE_PREF_AUTO), 0u);
}

// Records what a tabard control is told to show: "{team, design word or none}".
std::vector<std::string>& TabardNotes() {
  // Shared between the handler, a plain function that cannot capture a test's locals, and the
  // test. It lasts for the whole run, so a test must clear it before the step it measures.
  static std::vector<std::string> s_notes;
  return s_notes;
}
// Notes the message and then passes it on, so the tabard still gets its source and draws as usual.
// A source without a cape is noted as "none".
uint32_t TabardSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == UI_TABARD_MSG_SET && p1) {
    const auto* s = reinterpret_cast<const UiTabardSource*>(p1);
    TabardNotes().push_back("{" + std::to_string(s->teamColour) + ", " + (s->cape ? std::to_string(s->cape[0]) : "none") +
                            "}");
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(ObGameSelectTest, TheCardShowsTheSelectedMatchAndAdvancesByWholeMinutes) {
  Open();
  List({{7, plainMap, 4, 2, 0, {{1, true, "Oaks"}, {0, false, "Loners"}}}, {8, plainMap, 9, 2, 0, {{2, false, "Elms"}}}});
  FrAddHandler(FrGetChild(Card(), OB_CARD_TABARD1), TabardSpy, 0);
  FrAddHandler(FrGetChild(Card(), OB_CARD_TABARD2), TabardSpy, 0);
  GmChildMsgSpy spy;
  const auto colours = [&spy] {
    // Taking the spy's lines empties it, so each call returns the colours set since the last one.
    // A line starts with the watched frame's place in Watch order: 0 for the first team, 1 for the
    // second.
    std::vector<std::string> out;
    for (const std::string& line : spy.Take())
      if (line.find(" 74 ") != std::string::npos) out.push_back(line);
    return out;
  };
  spy.Watch(FrGetChild(Card(), OB_CARD_TEAM1));
  spy.Watch(FrGetChild(Card(), OB_CARD_TEAM2));
  // Drops whatever the earlier selection may have noted, leaving only what picking match 8 causes.
  TabardNotes().clear();
  FrNotifyParent(Entry(3, 8), 7, 0, 0);
  const auto colour = [](uint32_t argb) { return std::to_string(argb); };
  // Match 8 has a single team: it shows colour 2, and the missing opponent falls back to colour 7
  // with no design.
  EXPECT_EQ(TabardNotes(), (std::vector<std::string>{"{2, none}", "{7, none}"}));
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TEAM1)), "8{7:\"Elms\"}");
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TEAM2)), "834{}");
  EXPECT_EQ(colours(), (std::vector<std::string>{"0 74 " + colour(ConstGetTeamColor2(2)), "1 74 " + colour(OB_COLOUR_PLAIN)}));
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_MISSION)),
            Spy(TextFromId(ConstGetMission(plainMap)->words[MISSION_W_NAME])));
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TIME)), "829{10:" + Spy(ConstFormatDuration(9 * 60)) + "}");
  TabardNotes().clear();
  FrNotifyParent(Entry(3, 7), 7, 0, 0);
  // Team 0 is present and named, yet its tabard also takes colour 7 and its name the plain colour:
  // the fallback depends on the number, not on whether a team is there.
  EXPECT_EQ(TabardNotes(), (std::vector<std::string>{"{1, 41}", "{7, none}"})) << "a design with the flag; no number";
  EXPECT_EQ(colours(), (std::vector<std::string>{"0 74 " + colour(ConstGetTeamColor2(1)), "1 74 " + colour(OB_COLOUR_PLAIN)}));
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TEAM2)), "8{7:\"Loners\"}");
  const std::string four = "829{10:" + Spy(ConstFormatDuration(4 * 60)) + "}";
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TIME)), four);
  // Ticks exactly 30 s apart: the first changes nothing, the second one minute.
  for (int i = 0; i < 30; ++i) Step(1000);
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TIME)), four);
  for (int i = 0; i < 30; ++i) Step(1000);
  // Match 7 came with 4 minutes. After 60 seconds the card shows 5 although no new list arrived,
  // so the card counts on by itself.
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TIME)), "829{10:" + Spy(ConstFormatDuration(5 * 60)) + "}");
  // The selected match leaves the server's list: the rebuild selects the first one left.
  List({{8, plainMap, 9, 2, 0, {{2, false, "Elms"}}}});
  int32_t selected = 0;
  EXPECT_EQ(CtlFrameListGetSelection(Entries(3), &selected), 1u);
  EXPECT_EQ(selected, 8);
  EXPECT_EQ(TextOf(FrGetChild(Card(), OB_CARD_TEAM1)), "8{7:\"Elms\"}");
  // Removing the selected match clears the selection and empties the card.
  FrSendMsg(ListFrame(), OB_LIST_MSG_REMOVE, 8, 0);
  EXPECT_FALSE(ObserveEnabled());
  // Walks the card's child ids as one unbroken range from the first team to the picture; a child
  // numbered outside it would not be checked.
  for (int32_t id = OB_CARD_TEAM1; id <= OB_CARD_PICTURE; ++id) EXPECT_FALSE(FrIsVisible(FrGetChild(Card(), id))) << id;
  EXPECT_TRUE(Items(Categories()).empty()) << "its category went with it";
}

TEST_F(ObGameSelectTest, TheCardTakesTheLowerEdgeOnlyWithinHalfTheListAndButtonsSitRight) {
  Open();
  List({{7, plainMap, 4, 2, 0, {}}});
  for (int32_t id : {OB_SELECT_CLOSE, OB_SELECT_OBSERVE}) EXPECT_GE(GmSizeOf(Kid(id)).x, OB_SELECT_BUTTON_MIN_WIDTH) << id;
  EXPECT_GT(GmPosIn(Kid(OB_SELECT_CLOSE)).x, GmPosIn(Kid(OB_SELECT_OBSERVE)).x) << "close at the right edge";
  // Positions are measured inside the window's margins, so the right edge is the window's width
  // less both side margins.
  EXPECT_FLOAT_EQ(GmPosIn(Kid(OB_SELECT_CLOSE)).x + GmSizeOf(Kid(OB_SELECT_CLOSE)).x, GmSizeOf(window).x - FrGetMargins(window).x0 - FrGetMargins(window).x1);
  // Y grows upwards here: a greater y is higher, and 0 is the lower edge.
  EXPECT_GT(GmPosIn(Kid(OB_SELECT_HEADING)).y, GmPosIn(Kid(OB_SELECT_PANE)).y) << "the heading above the pane";
  EXPECT_GT(GmPosIn(ListFrame()).y, GmPosIn(Kid(OB_SELECT_CLOSE)).y) << "the list above the buttons";
  // The list alone: the card along its lower edge while it takes at most half.
  const float card = FrGetPreferredSize(Card(), Vec2{440, 0}).y;
  const FrId list = view().Open(90, ObGameListProc, 0, 0, u"List");
  struct Case {
    float height;
    bool shown;
  } cases[] = {{2 * card + 40, true}, {2 * card, true}, {2 * card - 1, false}};
  // With a card 100 high, the lists are 240, 200 and 199 high. The first two show the card and
  // leave the view 140 and 100; at 199 the card would take more than half, so it hides and the
  // view gets all 199.
  for (const Case& c : cases) {
    FrSetRect(list, Vec2{0, 0}, Vec2{440, c.height});
    Frame();
    // The local view hides the fixture's view() inside this loop.
    const FrId cardFrame = FrGetChild(list, OB_LIST_CARD), view = FrGetChild(list, OB_LIST_VIEW);
    EXPECT_EQ(FrIsVisible(cardFrame) != 0, c.shown) << c.height;
    EXPECT_FLOAT_EQ(GmSizeOf(view).y, c.shown ? c.height - card : c.height) << c.height;
    if (c.shown) EXPECT_FLOAT_EQ(GmPosIn(cardFrame).y, 0) << c.height;
  }
  FrDestroy(list);
}

}  // namespace

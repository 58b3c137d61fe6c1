// The party search window: tabs and the page at opening, the broadcasts,
// the buttons' actions and the requests they send, advertising, the status
// line, a selected entry that leaves; the minion roster's groups and events.
#include "Client/Character/ChCliInternal.h"
#include "Client/Character/ChCliPetInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/GmContextApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmPartyKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Child id under which Open() puts the search window in the test view; the minion roster window
// test uses 28 instead.
constexpr int32_t kPtSwTestChild = 29;

// Holds one search window per test. Open() stores its handle in the inherited `window`, and
// TearDown destroys whatever is still there, so a test that destroys the window itself and goes on
// must also set `window` to 0.
class PtSearchWindowTest : public GmPartyKit {
 protected:
  // The remembered tab lives outside the window and the window writes to it, so it has to be put
  // back to 0 or one test's page would decide where the next one opens. District 1 matches the
  // default district of Entry(), which makes default entries local ones and district 2 a foreign
  // one.
  void SetUp() override {
    GmPartyKit::SetUp();
    prefs = std::make_unique<PrDefaultsScope>();
    GmContextPartySearchTab() = 0;
    MsCliGetContext()->district = 1;
  }
  // Undoes SetUp in reverse: the window goes first, while the preferences and the kit it was built
  // on still exist. FrExists covers a window that is already gone although its handle was kept.
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
    prefs.reset();
    GmPartyKit::TearDown();
  }
  // Posts an advertised party through message 482. Values travel as text, and the two string
  // fields need their own quotes. Entry(2, 1) therefore means id 2, size 1, district 1, an empty
  // text and the poster Fenn.
  void Entry(uint32_t id, uint32_t size = 1, uint32_t district = 1, const char* text = "", const char* leader = "Fenn") {
    Send(482, {{1, N(id)}, {2, N(district)}, {3, "0"}, {4, N(size)}, {5, "0"}, {6, "1"}, {7, "0"},
               {8, std::string("\"") + text + "\""}, {9, std::string("\"") + leader + "\""}, {10, "1"}, {11, "2"},
               {12, "10"}, {13, "0"}});
  }
  FrId Open() {
    window = view().Open(kPtSwTestChild, PartySearchDispatch, 0, kGmPartyKitStyle, u"PartySearch");
    return window;
  }
  FrId Pages() const { return Kid(PT_SWIN_PAGES); }
  // Message 73 writes the shown page's index through the pointer. The start value 99 lies outside
  // the pages 0 to 2, so an unanswered message cannot pass for a page.
  uint32_t Current() const {
    uint32_t page = 99;
    FrSendMsg(Pages(), 73, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
  }
  // The page's selection as the page reports it.
  void Choose(uint32_t page, uint32_t id) {
    // An id of 0 clears the selection and has no row to click, so it takes the hand-made record
    // below, as do the hero and henchman pages.
    if (page == 0 && id) {
      // Through the party page's row, as a click selects it (every test entry is of category 1).
      const FrId list = CtlViewGetContent(FrGetChild(CtlPageGetPage(Pages(), 0), PT_SLIST_CHILD_VIEW));
      // The outer list is keyed by category and the inner one by entry id, so the entry must have
      // been posted before it can be chosen here.
      const FrId rows = FrGetChild(CtlFrameListGetItem(list, 1), PT_SCAT_CHILD_LIST);
      FrNotifyParent(CtlFrameListGetItem(rows, int32_t(id)), 7, 0, 0);
      return;
    }
    // The record is a local, which works because the notification is handled before FrNotifyParent
    // returns.
    const CtlPageNotifyRec rec{int32_t(page), PT_SEARCH_NOTIFY_SELECTION, id};
    FrNotifyParent(Pages(), 7, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // "shown/enabled" of each governed button, in child order 0 to 9 without 4.
  std::string Buttons() const {
    // Gives one character per button: '-' hidden, 'd' shown but disabled, 'E' shown and enabled.
    // Child 4 is skipped, so from the fifth character on the position equals the child id:
    // "----E--EE" means children 5, 8 and 9 are enabled and the others hidden.
    std::string s;
    for (int32_t id : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
      const FrId b = Kid(id);
      s += FrIsVisible(b) ? (FrIsEnabled(b) ? 'E' : 'd') : '-';
    }
    return s;
  }
  // Sends the click notification directly, whatever the button's state. A click on a hidden or
  // disabled button thus still reaches the window, which lets a test check that the window itself
  // refuses it.
  void Click(int32_t child) { FrNotifyParent(Kid(child), CTL_NOTIFY_BTN_CLICKED, 0, 0); }
  // A tab chosen: the page control shows it and tells the window.
  void ShowPage(uint32_t page) {
    FrSendMsg(Pages(), 77, page, 0);
    FrNotifyParent(Pages(), 6, page, 0);
  }
  // The record carries 0 instead of an id, so the window acts on the selection it took from an
  // earlier Choose().
  void Activate(uint32_t page) {
    const CtlPageNotifyRec rec{int32_t(page), PT_SEARCH_NOTIFY_ACTIVATE, 0};
    FrNotifyParent(Pages(), 7, reinterpret_cast<uintptr_t>(&rec), 0);
  }

  std::unique_ptr<PrDefaultsScope> prefs;
};

// The search for a page starts at the remembered one and moves on to the next enabled tab,
// wrapping after 2. In the third case page 1 is barred by the map flag and page 2 has no henchmen,
// so it goes 1, 2, 0. With no enabled tab the remembered page is kept.
TEST_F(PtSearchWindowTest, OpeningChoosesTheTabsAndThePage) {
  struct Case {
    const char* what;
    // Passed to MapIs. Kind 4 closes the party page and flag 0x4000000 the hero page. The hero and
    // henchman pages also need at least one hero or henchman to be known.
    uint32_t kind, flags;
    bool hero, henchman;
    uint32_t remembered;
    bool tabs[3];
    uint32_t page;
  };
  const Case cases[] = {
      {"all pages", 0, 0, true, true, 2, {true, true, true}, 2},
      {"no party search on kind 4: the next enabled page", 4, 0, true, false, 0, {false, true, false}, 1},
      {"no heroes allowed: the wrap from 2 to 0", 0, 0x4000000, true, false, 1, {true, false, false}, 0},
      {"none enabled: the remembered page stays", 4, 0, false, false, 2, {false, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapIs(c.kind, c.flags);
    if (c.hero) PoolHero(1, 2);
    if (c.henchman) ChCliAddHenchman(40);
    // Has to be set before Open(), which reads it to choose the first page.
    GmContextPartySearchTab() = c.remembered;
    // Created before the window so that the opening event is heard. Take() empties the list, which
    // is why the later check sees the closing event alone.
    GmEventHeard heard({GameEvtGmPartySearchOpened::kNumber, GameEvtGmPartySearchClosed::kNumber});
    Open();
    for (uint32_t page = 0; page < 3; ++page) EXPECT_EQ(CtlPageIsTabEnabled(Pages(), int32_t(page)) != 0, c.tabs[page]) << page;
    EXPECT_EQ(Current(), c.page);
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A7 0"}));
    // The query carries a pointer to the answer, and the open window writes 1 there. With nobody
    // answering it would stay 0.
    uint32_t open = 0;
    GameEvtGmPartySearchQueryRec query{&open};
    GameEvtSend<GameEvtGmPartySearchQuery>(&query);
    EXPECT_EQ(open, 1u);
    FrDestroy(window);
    window = 0;
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A5 0"}));
    // The cases share one client context. Without this, heroes and henchmen of an earlier case
    // would enable tabs in the next, and the last case expects none.
    ChCliGetContext()->henchmen.SetCount(0);
    ChCliHeroClear(&ChCliGetContext()->heroes);
  }
}

// With no current map the window opens, its party page allowed (no mission
// forbids it), instead of looking 877 up as a mission.
using PtSearchWindowDeathTest = PtSearchWindowTest;
TEST_F(PtSearchWindowDeathTest, OpeningWithoutAMap) {
  // The threadsafe style starts the test binary anew for the child process instead of only forking
  // the current one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so a failing assertion ends that process and shows up
  // here as a wrong exit. Code 0 needs both a window and an enabled party tab; _Exit leaves at
  // once, without the fixture's teardown.
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        OnMap(MS_CLI_MAP_NONE, 0);
        Open();
        std::_Exit(window && CtlPageIsTabEnabled(Pages(), 0) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PtSearchWindowTest, ButtonsFollowTheSelectionAndSendTheirRequests) {
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  // Message 483 names the player's own entry. This is what makes entry 1 give the buttons of an
  // own party instead of a request button.
  Send(483, {{1, "1"}});
  Entry(2, 1);
  Entry(3, 12);       // too many for the map's party limit with the player
  Entry(4, 1, 2);     // another district
  // A pending request from party 3 swaps the request button for children 0 and 3. Child 3, the
  // decline button, is enabled, while child 0 stays disabled because the merged party would be too
  // large. That gives "d--E---EE".
  Send(480, {{1, "3"}, {2, "1"}});  // 3 asked to join
  Open();
  ASSERT_EQ(Current(), 0u);
  struct Case {
    uint32_t entry;
    const char* buttons;
  };
  //                                  0 1 2 3 5 6 7 8 9
  for (const Case& c : {Case{0, "---------"}, Case{1, "-------d-"}, Case{2, "----E--EE"}, Case{3, "d--E---EE"},
                        Case{4, "----E--Ed"}}) {
    Choose(0, c.entry);
    EXPECT_EQ(Buttons(), c.buttons) << c.entry;
  }
  // The result is dropped on purpose: it empties the record of 179 so that the check below counts
  // new requests only.
  Sent(179);
  Choose(0, 2);
  Click(PT_SWIN_REQUEST);
  EXPECT_EQ(Sent(179), (std::vector<std::vector<uint32_t>>{{2}}));
  Choose(0, 3);
  Click(PT_SWIN_DECLINE);
  EXPECT_EQ(Sent(180).size(), 1u);
  // The selected entry leaves: no action stays enabled and a late click sends nothing.
  Choose(0, 2);
  // Message 484 removes entry 2 while it is selected. The check after it accepts hidden as well as
  // disabled buttons, since it looks for no 'E' at all.
  Send(484, {{1, "2"}});
  EXPECT_EQ(Buttons().find('E'), std::string::npos);
  Click(PT_SWIN_REQUEST);
  EXPECT_TRUE(Sent(179).empty());
}

TEST_F(PtSearchWindowTest, AdvertisingSendsOnlyWhatChanged) {
  // Pressing enter in the edit compares text and type with the own entry and sends a message for a
  // difference. An unchanged pair must stay silent.
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  Send(483, {{1, "1"}});
  Open();
  const FrId pane = Kid(PT_SWIN_DESCRIPTION);
  ASSERT_TRUE(FrIsVisible(pane));
  const FrId edit = FrGetChild(pane, PT_SDESC_CHILD_EDIT);
  // Drops the messages sent while the window was set up and opened.
  SentIds();
  // Opening empties the pane for the leader to write anew; the own text again
  // and the own type: nothing.
  CtlEditSetText(edit, u"Ours");
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{});
  // The type alone: 181.
  CtlSendMsg81(FrGetChild(pane, PT_SDESC_CHILD_CATEGORY), 1);
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{181});
  // A new text: 177.
  CtlEditSetText(edit, u"Come along");
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  // The type chosen above is still set, yet a single message goes out: a new text is sent as 177
  // without a 181 beside it.
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{177});
  // Unchecking the box withdraws the entry.
  FrNotifyParent(Kid(PT_SWIN_ADVERTISE), CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{178});
}

// Bit 0x4000 wins over 0x100, so 0x4100 falls in group 2. With flaggedOnly the bit 0x400 is
// required as well: 0x100 alone gives 0, 0x500 gives 1 and 0x4400 gives 2. Group 0 means the agent
// belongs to neither list.
TEST_F(PtSearchWindowTest, MinionGroupsFollowTheRecordFlags) {
  struct Case {
    uint32_t flags;
    bool flaggedOnly;
    int32_t group;
  };
  for (const Case& c : {Case{0x100, false, 1}, Case{0x4000, false, 2}, Case{0x4100, false, 2}, Case{0, false, 0},
                        Case{0x100, true, 0}, Case{0x500, true, 1}, Case{0x4400, true, 2}})
    EXPECT_EQ(PtMinionGroup(c.flags, c.flaggedOnly), c.group) << std::hex << c.flags << " " << c.flaggedOnly;
  // A pane with style 0x8000 builds nothing.
  const FrId host = FrCreate(0, 0, 905, nullptr, 0, nullptr);
  // The pane's creation parameter points to a party id, and 0 stands for the player's own party.
  const uint32_t party[1] = {0};
  const FrId pane = FrCreate(host, 0x8000, 0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party), nullptr);
  EXPECT_EQ(FrGetChild(pane, PT_MINION_LIST_1), 0u);
  FrDestroy(host);
}

TEST_F(PtSearchWindowTest, MinionPaneFollowsThePartysAgents) {
  // The three agents cover group 1, group 2 and no group; 62 must never show up in a list.
  Npc(60, 5, 0x100);
  Npc(61, 6, 0x4000);
  Npc(62, 7, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  BuildParty(6, {4});
  const FrId host = FrCreate(0, 0, 905, nullptr, 0, nullptr);
  const uint32_t party[1] = {0};
  // Created before any agent is added, so the rows checked below come from the party events and
  // not from the first build.
  const FrId pane = FrCreate(host, 0, 0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party), nullptr);
  auto ids = [&](int32_t list) {
    std::vector<int32_t> out;
    int32_t id = 0;
    const FrId l = FrGetChild(pane, list);
    // Each step writes the id of the item it found, and that id is the starting point of the next
    // step. An empty list ends the loop at once.
    for (FrId f = CtlFrameListStep(l, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(l, CTL_FLIST_NEXT, id, &id))
      out.push_back(id);
    return out;
  };
  auto shown = [&](int32_t child) { return FrIsVisible(FrGetChild(pane, child)) != 0; };
  EXPECT_FALSE(shown(PT_MINION_HEADER_1));
  for (uint32_t agent : {60u, 61u, 62u}) PyCliAddExtraAgent(kGmPartyKitParty, agent);
  // The agent is known and has a valid group, so its party is the one reason for the pane to
  // ignore this event.
  PyCliAddExtraAgent(6, 60);  // another party's agent
  EXPECT_EQ(ids(PT_MINION_LIST_1), std::vector<int32_t>{60});
  EXPECT_EQ(ids(PT_MINION_LIST_2), std::vector<int32_t>{61});
  EXPECT_TRUE(shown(PT_MINION_HEADER_1));
  EXPECT_TRUE(shown(PT_MINION_HEADER_2));
  // Asking also resets the mark: the first call reports the changes since the last one, the second
  // finds none.
  EXPECT_EQ(CtlGetMsg(pane, PT_MINION_MSG_TAKE_CHANGED, 0, 0), 1u);
  EXPECT_EQ(CtlGetMsg(pane, PT_MINION_MSG_TAKE_CHANGED, 0, 0), 0u);
  // The last agent of group 1 goes: its header hides, its list stays.
  PyCliRemoveExtraAgent(kGmPartyKitParty, 60);
  EXPECT_EQ(ids(PT_MINION_LIST_1), std::vector<int32_t>{});
  EXPECT_FALSE(shown(PT_MINION_HEADER_1));
  EXPECT_TRUE(shown(PT_MINION_LIST_1));
  EXPECT_TRUE(shown(PT_MINION_HEADER_2));
  FrDestroy(host);
}

// What the whisper and vote buttons broadcast, as "whisper <name>" and
// "vote <kind> <name>".
std::vector<std::string>& PtSwBroadcasts() {
  // Static because the frame procedure below is a plain function with no way to reach the test's
  // locals. It outlives a test, so users clear it before they start.
  static std::vector<std::string> s_heard;
  return s_heard;
}
uint32_t PtSwBroadcastProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Narrows the text character by character, which is right for the plain ASCII names used here. A
  // null text becomes "-".
  auto text = [](const wchar* t) { return t ? std::string(t, t + std::char_traits<wchar>::length(t)) : std::string("-"); };
  if (msg->message == GameEvtGmWhisper::kNumber) {
    if (const auto* rec = GameEvtRecordOf<GameEvtGmWhisper>(p1)) PtSwBroadcasts().push_back("whisper " + text(rec->name));
    return 0;
  }
  if (msg->message == GameEvtCharNotice254::kNumber) {
    if (const auto* rec = GameEvtRecordOf<GameEvtCharNotice254>(p1))
      PtSwBroadcasts().push_back("vote " + std::to_string(rec->kind) + " " + text(rec->text));
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(PtSearchWindowTest, EveryPageActsThroughItsButtonsAndItsDefault) {
  OnMap(1, 0);  // an outpost: heroes and henchmen join there
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  Send(483, {{1, "1"}});
  Entry(2, 1, 1, "", "Fenn");
  PoolHero(5, 3);
  PoolHero(6, 2);
  // Hero 6 is in the party and hero 5 stays at home; likewise henchman 41 joins and 40 does not.
  // The table needs one of each.
  ActiveHero(6, 80);
  ChCliAddHenchman(40);
  ChCliAddHenchman(41);
  HenchmanJoins(41, "Kor");
  const FrId ear = FrCreate(0, 0, 906, PtSwBroadcastProc, 0, nullptr);
  FrListen(ear, GameEvtGmWhisper::kNumber);
  FrListen(ear, GameEvtCharNotice254::kNumber);
  PtSwBroadcasts().clear();
  Open();
  struct Case {
    const char* what;
    uint32_t page, selection;
    const char* buttons;  // children 0 1 2 3 5 6 7 8 9
    int32_t click;        // -1: the page's activation instead
    std::vector<uint32_t> requests;
    std::vector<std::string> broadcasts;
  };
  // The remove button is shared by the hero and henchman pages, and the page decides its message:
  // 36 for a hero, 175 for a henchman. No server answer is played back, so adding hero 5 leaves it
  // at home and the next case can add it again.
  const Case cases[] = {
      {"another party: request", 0, 2, "----E--EE", PT_SWIN_REQUEST, {179}, {}},
      {"another party: its activation requests", 0, 2, "----E--EE", -1, {179}, {}},
      {"whisper to its poster", 0, 2, "----E--EE", PT_SWIN_WHISPER, {}, {"whisper Fenn"}},
      {"vote on its poster", 0, 2, "----E--EE", PT_SWIN_VOTE, {}, {"vote 0 Fenn"}},
      {"the own entry: the activation does nothing", 0, 1, "-------d-", -1, {}, {}},
      {"a hero at home: add", 1, 5, "-E---d---", PT_SWIN_ADD_HERO, {35}, {}},
      {"a hero at home: its activation adds", 1, 5, "-E---d---", -1, {35}, {}},
      {"a hero in the party: remove", 1, 6, "-d---E---", PT_SWIN_REMOVE, {36}, {}},
      {"a hero in the party: its activation removes", 1, 6, "-d---E---", -1, {36}, {}},
      {"a henchman at home: add", 2, 40, "--E--d---", PT_SWIN_ADD_HENCHMAN, {166}, {}},
      {"a henchman at home: its activation adds", 2, 40, "--E--d---", -1, {166}, {}},
      {"a henchman in the party: remove", 2, 41, "--d--E---", PT_SWIN_REMOVE, {175}, {}},
      {"a henchman in the party: its activation removes", 2, 41, "--d--E---", -1, {175}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowPage(c.page);
    ASSERT_EQ(Current(), c.page);
    Choose(c.page, c.selection);
    EXPECT_EQ(Buttons(), c.buttons);
    // Emptied after the selection, so that only what the click or the activation sends is
    // compared.
    SentIds();
    if (c.click < 0) Activate(c.page);
    else Click(c.click);
    EXPECT_EQ(SentIds(), c.requests);
    // Takes the broadcasts and leaves an empty list for the next case. Cases that expect none
    // thereby check that nothing was broadcast.
    EXPECT_EQ(std::exchange(PtSwBroadcasts(), {}), c.broadcasts);
  }
  FrDestroy(ear);
}

TEST_F(PtSearchWindowTest, TheStatusLineFollowsThePageTheLeadAndTheOwnEntry) {
  Player(2, 20, u"Mira");
  // The encoded name appears in the expected texts as 10:8{7:"Mira"}, whereas the poster's name of
  // an entry appears as plain 7:"Mira".
  ChCliGetContext()->players[2].character.name.Set(u"\u0108\u0107Mira\u0001");  // encoded, as the server sends it
  struct Case {
    const char* what;
    bool leads;
    const char* ownText;  // null: no own entry
    std::string pages[3];
  };
  // Only page 0 depends on the own entry, and an entry with an empty text (57764) is not the same
  // as no entry (57318). Page 2 depends on who leads, page 1 on neither.
  const Case cases[] = {
      {"the leader", true, nullptr, {"52135{}", "57769{}", "57766{}"}},
      {"a member, no entry", false, nullptr, {"57318{10:8{7:\"Mira\"}}", "57769{}", "57767{10:8{7:\"Mira\"}}"}},
      {"a member, an entry with text", false, "Come", {"57317{7:\"Mira\",8:\"Come\"}", "57769{}", "57767{10:8{7:\"Mira\"}}"}},
      {"a member, an entry without text", false, "", {"57764{7:\"Mira\",8:\"\"}", "57769{}", "57767{10:8{7:\"Mira\"}}"}},
  };
  // Every case gets a fresh party id, 21 to 24, which also serves as the id of its entry.
  uint32_t party = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++party;
    // The leader stands first in the member list, so the order changes together with the flag.
    OwnParty(c.leads ? std::vector<uint32_t>{kGmPartyKitPlayer, 2} : std::vector<uint32_t>{2, kGmPartyKitPlayer}, c.leads,
             party);
    // Id 0 clears the own entry, so that no case inherits the one before it.
    Send(483, {{1, "0"}});
    if (c.ownText) {
      Entry(party, 1, 1, c.ownText, "Mira");
      Send(483, {{1, N(party)}});
    }
    for (uint32_t page = 0; page < 3; ++page) EXPECT_EQ(GmTextSpy(PtSearchStatusText(page)), c.pages[page]) << page;
  }
}

TEST_F(PtSearchWindowTest, TheFilterBoxShowsInTerritory2AndKeepsPreference43) {
  Entry(1, 1);
  struct Case {
    int32_t territory;
    uint32_t pref;
    bool shown;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0, 1, false}, Case{2, 0, true}, Case{2, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.territory) + " " + std::to_string(c.pref));
    // Territory and preference must be in place before Open(), which takes the box's visibility
    // and check mark from them. The mark follows the preference even while the box is hidden.
    peers.territory = c.territory;
    PrSetBool(PT_PREF_SEARCH_FILTER, c.pref);
    Open();
    const FrId box = Kid(PT_SWIN_FILTER);
    EXPECT_EQ(FrIsVisible(box) != 0, c.shown);
    EXPECT_EQ(CtlGetMsg72(box), c.pref);
    // Another writer of the preference: the box follows (0x1000013F).
    PrSetBool(PT_PREF_SEARCH_FILTER, c.pref ? 0 : 1);
    EXPECT_EQ(CtlGetMsg72(box), c.pref ? 0u : 1u);
    // The box writes the preference.
    FrNotifyParent(box, c.pref ? CTL_NOTIFY_BTN_CHECKED : CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
    // The preference was flipped just before, so a return to c.pref can come only from the box.
    // With pref 1 it goes 1, 0 by the other writer, and 1 again by the checked notification.
    EXPECT_EQ(PrGetBool(PT_PREF_SEARCH_FILTER), c.pref ? 1u : 0u);
    FrDestroy(window);
    window = 0;
  }
}

TEST_F(PtSearchWindowTest, LosingTheLastHenchmanLeavesItsPage) {
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(5, 3);
  ChCliAddHenchman(40);
  GmContextPartySearchTab() = 2;
  Open();
  ASSERT_EQ(Current(), 2u);
  // The hero page is enabled too, but the search runs forward from 2 and wraps to 0 first. The
  // remembered tab must move along, or the next opening would start from the closed page.
  ChCliAgentDropped(40);
  EXPECT_FALSE(CtlPageIsTabEnabled(Pages(), 2));
  EXPECT_EQ(Current(), 0u);
  EXPECT_EQ(GmContextPartySearchTab(), 0u);
}

// Message 71 as each page hears it: "<page>:<size>".
std::vector<std::string>& PtSwSizes() {
  static std::vector<std::string> s_sizes;
  return s_sizes;
}

TEST_F(PtSearchWindowTest, EachPartyListChangeSendsEachPageOneSize) {
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(5, 3);
  ChCliAddHenchman(41);
  Open();
  for (uint32_t page = 0; page < 3; ++page)
    FrAddHandlerEx(CtlPageGetPage(Pages(), int32_t(page)), [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
      // The page is told apart by its child id, since the same handler sits on all three. Passing
      // the message on keeps the pages working.
      if (msg->message == PT_SLIST_MSG_PARTY_SIZE)
        PtSwSizes().push_back(std::to_string(FrGetChildId(msg->frameId)) + ":" + std::to_string(p1));
      return FrCallNextProc(msg, p1, p2);
    }, 0, 0);
  PtSwSizes().clear();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> sizes;
  };
  // The size is the player plus the henchmen: 2 after the join, 1 after the leave. The cleared
  // event sends sizes again although the number stays 1. The comparison is exact, so it also fixes
  // the order 0, 2, 1 and rules out a second message per page.
  const Step steps[] = {
      {"0x10000119: a henchman joins", [this] { HenchmanJoins(41, "Kor"); }, {"0:2", "2:2", "1:2"}},
      {"0x1000011A: it leaves", [this] { HenchmanLeaves(41); }, {"0:1", "2:1", "1:1"}},
      {"0x1000011B: the list empties", [] { GameEvtSend<GameEvtPartyNamedCleared>(0); }, {"0:1", "2:1", "1:1"}},
      {"another party's list: nothing", [this] { HenchmanJoins(42, "Ulm", 6); }, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(std::exchange(PtSwSizes(), {}), s.sizes);
  }
}

// The minion pane's selection notifications as "<kind> <present> <key>".
std::vector<std::string>& PtSwPicks() {
  static std::vector<std::string> s_picks;
  return s_picks;
}
uint32_t PtSwPickHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Stands in for the pane's parent. Child notifications with a record end here, recorded or not;
  // everything else goes on to the next procedure.
  if (msg->message != FR_MSG_CHILD_NOTIFY || !p1) return FrCallNextProc(msg, p1, p2);
  const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
  if (n->code == PT_MINION_NOTIFY_SELECTION && n->p1) {
    const auto* a = reinterpret_cast<const PtPendingAction*>(n->p1);
    PtSwPicks().push_back(std::to_string(a->kind) + " " + std::to_string(a->present) + " " + std::to_string(a->key));
  }
  return 0;
}

TEST_F(PtSearchWindowTest, MinionPaneKeepsOneSelectionAndFollowsItsEnabling) {
  Npc(60, 5, 0x100);
  Npc(61, 6, 0x100);
  OwnParty({kGmPartyKitPlayer}, true);
  // Here the agents join before the pane exists, so its first build has to create the rows.
  PyCliAddExtraAgent(kGmPartyKitParty, 60);
  PyCliAddExtraAgent(kGmPartyKitParty, 61);
  const FrId host = FrCreate(0, 0, 905, PtSwPickHostProc, 0, nullptr);
  const uint32_t party[1] = {0};
  const FrId pane = FrCreate(host, 0, 0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party), nullptr);
  const FrId extra = FrCreate(pane, 0, PT_MINION_EXTRA, CtlTextProc, reinterpret_cast<uintptr_t>(u"Pet"), nullptr);
  const FrId list = FrGetChild(pane, PT_MINION_LIST_1);
  auto row = [&](int32_t id) { return CtlFrameListGetItem(list, id); };
  ASSERT_NE(row(60), 0u);
  ASSERT_NE(row(61), 0u);
  PtSwPicks().clear();
  struct Step {
    const char* what;
    int32_t from;
    PtPendingAction rec;
    std::vector<std::string> picks;
    uint32_t storedKey;
  };
  // A record with present 1 becomes the selection. One with present 0 clears it only if both kind
  // and key match the stored one, so the two middle steps report nothing and keep 60. A real
  // release is reported as "0 0 0".
  const Step steps[] = {
      {"60 chosen", 60, {PT_PICK_PLAYER, 1, 60}, {"9 1 60"}, 60},
      {"61 lets go though it is not the selection: ignored", 61, {PT_PICK_PLAYER, 0, 61}, {}, 60},
      {"another kind with 60's key lets go: ignored", 60, {PT_PICK_HERO, 0, 60}, {}, 60},
      {"60 lets go", 60, {PT_PICK_PLAYER, 0, 60}, {"0 0 0"}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    FrNotifyParent(row(s.from), 7, reinterpret_cast<uintptr_t>(&s.rec), 0);
    EXPECT_EQ(std::exchange(PtSwPicks(), {}), s.picks);
    PtPendingAction stored{};
    // The pane copies its stored selection into the record; this shows that an ignored step left
    // it untouched and not merely unreported.
    FrSendMsg(pane, PT_MINION_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&stored));
    EXPECT_EQ(stored.key, s.storedKey);
  }
  // Message 12: the rows and child 6 follow the pane's enabling.
  for (const int enabled : {0, 1}) {
    // Disabling comes first because the rows start out enabled; the second pass then proves that
    // they come back.
    FrEnable(pane, enabled);
    EXPECT_EQ(FrIsEnabled(row(60)) != 0, enabled != 0);
    EXPECT_EQ(FrIsEnabled(row(61)) != 0, enabled != 0);
    EXPECT_EQ(FrIsEnabled(extra) != 0, enabled != 0);
  }
  FrDestroy(host);
}

TEST_F(PtSearchWindowTest, MinionWindowFitsItsContent) {
  Npc(60, 5, 0x100);
  Npc(61, 6, 0x4000);
  OwnParty({kGmPartyKitPlayer}, true);
  window = view().Open(28, PtMinionRosterProc, 0, kGmPartyKitStyle, u"PartyMinions");
  ASSERT_NE(window, 0u);
  // A frame has to run before measuring, because the new size is worked out by the layout and not
  // by the event itself.
  auto height = [&] {
    Frame();
    return GmSizeOf(window).y;
  };
  const float empty = height();
  PyCliAddExtraAgent(kGmPartyKitParty, 60);
  const float one = height();
  EXPECT_GT(one, empty);
  PyCliAddExtraAgent(kGmPartyKitParty, 61);
  const float two = height();
  EXPECT_GT(two, one);
  // Collapsing a group reaches the window through the view.
  const FrId pane = CtlViewGetContent(FrGetChild(window, 0));
  FrNotifyParent(FrGetChild(pane, PT_MINION_HEADER_2), 6, 0, 0);
  EXPECT_LT(height(), two);
  PyCliRemoveExtraAgent(kGmPartyKitParty, 60);
  PyCliRemoveExtraAgent(kGmPartyKitParty, 61);
  // Group 2 is still collapsed at this point, but an empty group hides its header, so the height
  // must return exactly to the first value.
  EXPECT_EQ(height(), empty);
}

// Heights from the bottom (y grows upwards); the line height is 14, a check
// box 30 x 26, the description pane 34 high, a button 20.
TEST_F(PtSearchWindowTest, LayoutPlacesTheStripsAndTheButtonRow) {
  peers.territory = 2;
  PrSetBool(PT_PREF_SEARCH_FILTER, 1);
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  Send(483, {{1, "1"}});
  Entry(2, 1);
  Open();
  // Another party's entry brings up request, whisper and vote, which gives the row buttons on both
  // sides to place.
  Choose(0, 2);
  ASSERT_EQ(Buttons(), "----E--EE");
  Frame();
  // All numbers in the table are derived from this window size.
  ASSERT_EQ(GmSizeOf(window).x, 720);
  ASSERT_EQ(GmSizeOf(window).y, 460);
  struct Case {
    const char* what;
    int32_t child;
    float x, y, w, h;
  };
  // From the top: 460 - 14 = 446 is the upper edge of the strip, and 446 - 34 = 412 its lower one.
  // The 26 high box is centred on it at 412 + 4 = 416. The filter box sits at 412 - 26 = 386. The
  // pages end a line lower at 372, so above the 20 high buttons they are 352 high. Hidden buttons
  // take no slot, which puts request at 520.
  const Case cases[] = {
      {"the status line at the top edge", PT_SWIN_STATUS, 0, 460, 720, 0},
      {"the advertise box a line below, at the left", PT_SWIN_ADVERTISE, 0, 416, 30, 26},
      {"the description pane on its strip, 400 wide at the right", PT_SWIN_DESCRIPTION, 320, 412, 400, 34},
      {"the filter box under the strip", PT_SWIN_FILTER, 0, 386, 30, 26},
      {"whisper first from the left", PT_SWIN_WHISPER, 0, 0, 100, 20},
      {"vote next to it", PT_SWIN_VOTE, 100, 0, 100, 20},
      {"close first from the right", PT_SWIN_CLOSE, 620, 0, 100, 20},
      {"request next (remove, add henchman, add hero hidden)", PT_SWIN_REQUEST, 520, 0, 100, 20},
      {"the pages between the button row and a line under the filter", PT_SWIN_PAGES, 0, 20, 720, 352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId f = Kid(c.child);
    const Vec2 at = GmPosIn(f), size = GmSizeOf(f);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(size.x, c.w);
    EXPECT_EQ(size.y, c.h);
  }
  // A member outside territory 2: no strip and no filter; the pages reach up
  // to a line under the status line, over the row of the close button alone.
  FrDestroy(window);
  window = 0;
  peers.territory = 0;
  // The player is second in the list and does not lead, which hides the advertising strip.
  OwnParty({2, kGmPartyKitPlayer}, false, 7);
  Open();
  Frame();
  EXPECT_FALSE(FrIsVisible(Kid(PT_SWIN_ADVERTISE)));
  EXPECT_FALSE(FrIsVisible(Kid(PT_SWIN_DESCRIPTION)));
  EXPECT_FALSE(FrIsVisible(Kid(PT_SWIN_FILTER)));
  EXPECT_EQ(GmPosIn(Kid(PT_SWIN_CLOSE)).x, 620);
  EXPECT_EQ(GmPosIn(Kid(PT_SWIN_PAGES)).y, 20);
  // With neither strip nor filter the pages end two lines below the top: 460 - 28 - 20 = 412.
  EXPECT_EQ(GmSizeOf(Kid(PT_SWIN_PAGES)).y, 412);
}

}  // namespace

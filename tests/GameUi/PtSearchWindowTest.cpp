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

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPtSwTestChild = 29;

class PtSearchWindowTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    prefs = std::make_unique<PrDefaultsScope>();
    GmContextPartySearchTab() = 0;
    MsCliGetContext()->district = 1;
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
    prefs.reset();
    GmPartyKit::TearDown();
  }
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
  uint32_t Current() const {
    uint32_t page = 99;
    FrSendMsg(Pages(), 73, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
  }
  // The page's selection as the page reports it.
  void Choose(uint32_t page, uint32_t id) {
    if (page == 0 && id) {
      // Through the party page's row, as a click selects it (every test entry is of category 1).
      const FrId list = CtlViewGetContent(FrGetChild(CtlPageGetPage(Pages(), 0), PT_SLIST_CHILD_VIEW));
      const FrId rows = FrGetChild(CtlFrameListGetItem(list, 1), PT_SCAT_CHILD_LIST);
      FrNotifyParent(CtlFrameListGetItem(rows, int32_t(id)), 7, 0, 0);
      return;
    }
    const CtlPageNotifyRec rec{int32_t(page), PT_SEARCH_NOTIFY_SELECTION, id};
    FrNotifyParent(Pages(), 7, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // "shown/enabled" of each governed button, in child order 0 to 9 without 4.
  std::string Buttons() const {
    std::string s;
    for (int32_t id : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
      const FrId b = Kid(id);
      s += FrIsVisible(b) ? (FrIsEnabled(b) ? 'E' : 'd') : '-';
    }
    return s;
  }
  void Click(int32_t child) { FrNotifyParent(Kid(child), CTL_NOTIFY_BTN_CLICKED, 0, 0); }

  std::unique_ptr<PrDefaultsScope> prefs;
};

TEST_F(PtSearchWindowTest, OpeningChoosesTheTabsAndThePage) {
  struct Case {
    const char* what;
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
    GmContextPartySearchTab() = c.remembered;
    GmEventHeard heard({GameEvtGmPartySearchOpened::kNumber, GameEvtGmPartySearchClosed::kNumber});
    Open();
    for (uint32_t page = 0; page < 3; ++page) EXPECT_EQ(CtlPageIsTabEnabled(Pages(), int32_t(page)) != 0, c.tabs[page]) << page;
    EXPECT_EQ(Current(), c.page);
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A7 0"}));
    uint32_t open = 0;
    GameEvtGmPartySearchQueryRec query{&open};
    GameEvtSend<GameEvtGmPartySearchQuery>(&query);
    EXPECT_EQ(open, 1u);
    FrDestroy(window);
    window = 0;
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A5 0"}));
    ChCliGetContext()->henchmen.SetCount(0);
    ChCliHeroClear(&ChCliGetContext()->heroes);
  }
}

TEST_F(PtSearchWindowTest, ButtonsFollowTheSelectionAndSendTheirRequests) {
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  Send(483, {{1, "1"}});
  Entry(2, 1);
  Entry(3, 12);       // too many for the map's party limit with the player
  Entry(4, 1, 2);     // another district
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
  Sent(179);
  Choose(0, 2);
  Click(PT_SWIN_REQUEST);
  EXPECT_EQ(Sent(179), (std::vector<std::vector<uint32_t>>{{2}}));
  Choose(0, 3);
  Click(PT_SWIN_DECLINE);
  EXPECT_EQ(Sent(180).size(), 1u);
  // The selected entry leaves: no action stays enabled and a late click sends nothing.
  Choose(0, 2);
  Send(484, {{1, "2"}});
  EXPECT_EQ(Buttons().find('E'), std::string::npos);
  Click(PT_SWIN_REQUEST);
  EXPECT_TRUE(Sent(179).empty());
}

TEST_F(PtSearchWindowTest, AdvertisingSendsOnlyWhatChanged) {
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(1, 1, 1, "Ours", "Hero");
  Send(483, {{1, "1"}});
  Open();
  const FrId pane = Kid(PT_SWIN_DESCRIPTION);
  ASSERT_TRUE(FrIsVisible(pane));
  const FrId edit = FrGetChild(pane, PT_SDESC_CHILD_EDIT);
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
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{177});
  // Unchecking the box withdraws the entry.
  FrNotifyParent(Kid(PT_SWIN_ADVERTISE), CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{178});
}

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
  const uint32_t party[1] = {0};
  const FrId pane = FrCreate(host, 0x8000, 0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party), nullptr);
  EXPECT_EQ(FrGetChild(pane, PT_MINION_LIST_1), 0u);
  FrDestroy(host);
}

TEST_F(PtSearchWindowTest, MinionPaneFollowsThePartysAgents) {
  Npc(60, 5, 0x100);
  Npc(61, 6, 0x4000);
  Npc(62, 7, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  BuildParty(6, {4});
  const FrId host = FrCreate(0, 0, 905, nullptr, 0, nullptr);
  const uint32_t party[1] = {0};
  const FrId pane = FrCreate(host, 0, 0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party), nullptr);
  auto ids = [&](int32_t list) {
    std::vector<int32_t> out;
    int32_t id = 0;
    const FrId l = FrGetChild(pane, list);
    for (FrId f = CtlFrameListStep(l, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(l, CTL_FLIST_NEXT, id, &id))
      out.push_back(id);
    return out;
  };
  auto shown = [&](int32_t child) { return FrIsVisible(FrGetChild(pane, child)) != 0; };
  EXPECT_FALSE(shown(PT_MINION_HEADER_1));
  for (uint32_t agent : {60u, 61u, 62u}) PyCliAddExtraAgent(kGmPartyKitParty, agent);
  PyCliAddExtraAgent(6, 60);  // another party's agent
  EXPECT_EQ(ids(PT_MINION_LIST_1), std::vector<int32_t>{60});
  EXPECT_EQ(ids(PT_MINION_LIST_2), std::vector<int32_t>{61});
  EXPECT_TRUE(shown(PT_MINION_HEADER_1));
  EXPECT_TRUE(shown(PT_MINION_HEADER_2));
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

}  // namespace

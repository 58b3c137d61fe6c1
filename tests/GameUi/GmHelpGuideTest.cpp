// The help guide window: its groups made, hidden while empty and refilled
// by their events; collapsing remembered by later windows; the search box.
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "support/gameui/GmHelpGuideKit.h"

#include <gtest/gtest.h>

namespace {

using GmHelpGuideTest = GmHelpGuideKit;

// The topics sit alone in the first list without a header; the other groups
// in the second list, in the order 0, 4, 3, 2, 1, each with a header. A
// group shows only while it has entries; entries are numbered as made.
TEST_F(GmHelpGuideTest, GroupsAreMadeAndShownByTheirEntries) {
  peers.primary = 3;
  peers.bar = {{0, 41}, {5, 42}};
  GmHelpGuideNoteMission(12, 1);
  const FrId w = Open();
  EXPECT_EQ(Counts(w), "0/0- 0/0- 1/1+ 0/0- 3/3+ 5/5+");
  EXPECT_EQ(FrGetChild(Group(w, 5), GM_HELP_GROUP_HEADER), 0u);
  std::vector<int32_t> order;
  for (FrId c = FrGetRelative(List(w, 0), 1, 0); c; c = FrGetRelative(List(w, 0), 5, c)) {
    order.push_back(FrGetChildId(c));
    EXPECT_NE(FrGetChild(c, GM_HELP_GROUP_HEADER), 0u) << FrGetChildId(c);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 4, 3, 2, 1}));
  EXPECT_EQ(EntryIds(w, 4), (std::vector<int32_t>{0, 1, 2}));
}

// Refresh events refill their groups only: professions and the bar for the
// player alone; a new recent skill or mission; a group that empties is
// hidden by the body and comes back when it fills again.
TEST_F(GmHelpGuideTest, RefreshEventsRefillTheirGroups) {
  peers.primary = 3;
  const FrId w = Open();
  EXPECT_EQ(Counts(w), "0/0- 0/0- 0/0- 0/0- 1/1+ 5/5+");

  peers.bar = {{1, 7}};
  GameEvtCharProfessionsRec other{peers.player + 1, 3, 0};
  GameEvtSend<GameEvtCharProfessions>(&other);
  EXPECT_EQ(Counts(w), "0/0- 0/0- 0/0- 0/0- 1/1+ 5/5+") << "another agent's professions";
  GameEvtCharAgentRec bar{peers.player};
  GameEvtSend<GameEvtCharSkillBarChanged>(&bar);
  EXPECT_EQ(Counts(w), "0/0- 0/0- 0/0- 0/0- 2/2+ 5/5+");

  GmHelpGuideNoteSkill(7);  // on the bar: group 3 stays empty
  GmHelpGuideNoteSkill(8);
  GmHelpGuideNoteMission(30, 0);
  EXPECT_EQ(Counts(w), "0/0- 0/0- 1/1+ 1/1+ 2/2+ 5/5+");

  peers.guilds = {u"Oak", u"Ash"};
  peers.members = {u"Oak"};
  GameEvtSend<GameEvtGuildDataReady>();
  peers.quests = {4};
  GameEvtCharQuestIdRec quest{};
  GameEvtSend<GameEvtCharQuestRemoved>(&quest);
  EXPECT_EQ(Counts(w), "1/1+ 2/2+ 1/1+ 1/1+ 2/2+ 5/5+");

  peers.player = 0;
  GameEvtSend<GameEvtCharSkillBarChanged>(&bar);
  EXPECT_EQ(Counts(w), "1/1+ 2/2+ 1/1+ 1/1+ 2/2+ 5/5+") << "the event names someone else now";
  bar.agent = 0;
  GameEvtSend<GameEvtCharSkillBarChanged>(&bar);
  EXPECT_EQ(Counts(w), "1/1+ 2/2+ 1/1+ 2/2+ 0/0- 5/5+");
}

// Collapsing a group hides its list and is remembered by every later
// window (the bits live as long as the frame classes); opening it again
// clears the mark.
TEST_F(GmHelpGuideTest, CollapsingIsRememberedByLaterWindows) {
  peers.primary = 3;
  GmHelpGuideNoteMission(12, 0);
  const FrId w = Open();
  EXPECT_EQ(GmHelpExpandedGroups(), 0x3Fu);
  FrNotifyParent(FrGetChild(Group(w, 2), GM_HELP_GROUP_HEADER), 6, 0, 0);
  EXPECT_EQ(GmHelpExpandedGroups(), 0x3Bu);
  EXPECT_FALSE(FrIsVisible(FrGetChild(Group(w, 2), GM_HELP_GROUP_LIST)));
  EXPECT_TRUE(FrIsVisible(FrGetChild(Group(w, 4), GM_HELP_GROUP_LIST)));
  FrDestroy(w);
  Frame();

  const FrId later = Open();
  const FrId header = FrGetChild(Group(later, 2), GM_HELP_GROUP_HEADER);
  EXPECT_FALSE(FrIsVisible(FrGetChild(Group(later, 2), GM_HELP_GROUP_LIST)));
  uint32_t open = 1;
  FrSendMsg(header, 70, 0, reinterpret_cast<uintptr_t>(&open));
  EXPECT_EQ(open, 0u) << "the header shows the group collapsed";
  FrNotifyParent(header, 6, 1, 0);
  EXPECT_EQ(GmHelpExpandedGroups(), 0x3Fu);
  EXPECT_TRUE(FrIsVisible(FrGetChild(Group(later, 2), GM_HELP_GROUP_LIST)));
}

// The button and the edit's Enter search with the box's text: empty opens
// the main page; the address goes to the UI shell as 0x1000017B.
TEST_F(GmHelpGuideTest, SearchFromButtonAndEnter) {
  const FrId w = Open();
  const FrId edit = FrGetChild(w, GM_HELP_CHILD_EDIT);
  char page[GM_HELP_ADDRESS_BYTES], search[GM_HELP_ADDRESS_BYTES];
  GmHelpGuideSearchAddress(u"", page);
  GmHelpGuideSearchAddress(u"ice", search);
  events.Take();
  FrNotifyParent(FrGetChild(w, GM_HELP_CHILD_SEARCH), 6, 0, 0);
  FrSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(u"ice"), 0);
  FrNotifyParent(edit, 9, 0, 0);
  std::vector<std::string> sent;
  for (const GameEvtKept* e : events.Of<GameEvtUiTextMsg>()) {
    const GameEvtUiTextMsgRec* rec = e->RecordAs<GameEvtUiTextMsg>();
    sent.emplace_back(rec->text, strnlen(rec->text, rec->size));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{page, search}));
}

}  // namespace

// The help guide window: its groups made, hidden while empty and refilled
// by their events; collapsing remembered while the group class lives; the
// search box; the layout.
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmContentStrings.h"
#include "support/gameui/GmHelpGuideStub.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kHelpGuideChild = GM_CHILD_WINDOW_FIRST + 16;

class GmHelpGuideTest : public GmUiKit {
 protected:
  FrId Open(Vec2 size = {256, 256}) {
    const FrId w = view().Open(kHelpGuideChild, HelpGuideProc);
    FrSetRect(w, {100, 100}, size);
    Frame();
    return w;
  }
  static FrId Body(FrId w) { return CtlViewGetContent(FrGetChild(w, GM_HELP_CHILD_VIEW)); }
  static FrId List(FrId w, uint32_t group) {
    return FrGetChild(Body(w), group == 5 ? GM_HELP_BODY_TOPICS : GM_HELP_BODY_GROUPS);
  }
  static FrId Group(FrId w, uint32_t group) { return CtlFrameListGetItem(List(w, group), int32_t(group)); }
  // Per group "made/shown", then "+" when the body shows it and "-" when not.
  static std::string Counts(FrId w) {
    std::string out;
    for (uint32_t g = 0; g < GM_HELP_GROUPS; ++g) {
      uint32_t made = 0, shown = 0;
      GmHelpGroupCounts(Group(w, g), &made, &shown);
      out += (g ? " " : "") + std::to_string(made) + "/" + std::to_string(shown) +
             (CtlFrameListIsItemShown(List(w, g), int32_t(g)) ? "+" : "-");
    }
    return out;
  }
  // Entry child ids of a group's list in order.
  static std::vector<int32_t> EntryIds(FrId w, uint32_t group) {
    std::vector<int32_t> ids;
    const FrId list = FrGetChild(Group(w, group), GM_HELP_GROUP_LIST);
    for (FrId c = FrGetRelative(list, 1, 0); c; c = FrGetRelative(list, 5, c)) ids.push_back(FrGetChildId(c));
    return ids;
  }
  static Vec2 Pos(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return pos;
  }
  static Vec2 Size(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return size;
  }
  GmHelpGuideStub peers;
};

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

// Names (and quests) show sorted by caption, runs of digits by value and
// letters without case; the entries keep the child ids they were made with.
// The captions decode from the content set's strings.
class GmHelpGuideSortTest : public GmSkIconKit {
 protected:
  GmHelpGuideStub peers;
};

TEST_F(GmHelpGuideSortTest, NamesSortByCaption) {
  GmUseContentStrings(archive_);
  peers.guilds = {u"b10", u"b9"};
  peers.members = {u"A2", u"b09x", u"a10"};
  const FrId w = view().Open(kHelpGuideChild, HelpGuideProc);
  FrSetRect(w, {100, 100}, {256, 256});
  Frame();
  std::vector<std::string> captions;
  const FrId body = CtlViewGetContent(FrGetChild(w, GM_HELP_CHILD_VIEW));
  const FrId group = CtlFrameListGetItem(FrGetChild(body, GM_HELP_BODY_GROUPS), 1);
  const FrId list = FrGetChild(group, GM_HELP_GROUP_LIST);
  for (FrId c = FrGetRelative(list, 1, 0); c; c = FrGetRelative(list, 5, c)) {
    Array<wchar> text(16);
    FrSendMsg(c, 76, 0, reinterpret_cast<uintptr_t>(&text));
    captions.emplace_back(text.Data(), text.Data() + (text.IsEmpty() ? 0 : StrLenW(text.Data())));
    captions.back() += "#" + std::to_string(FrGetChildId(c));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"A2#2", "a10#4", "b9#1", "b09x#3", "b10#0"}));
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

// The button at the right edge at least 100 wide, the edit up to 3 before
// it and centred on it, the divider and the view above; in a group the list
// is indented by 18 under the header.
TEST_F(GmHelpGuideTest, Layout) {
  peers.primary = 3;
  const FrId w = Open({300, 200});
  const FrId button = FrGetChild(w, GM_HELP_CHILD_SEARCH), edit = FrGetChild(w, GM_HELP_CHILD_EDIT);
  const FrId divider = FrGetChild(w, GM_HELP_CHILD_DIVIDER), viewFrame = FrGetChild(w, GM_HELP_CHILD_VIEW);
  EXPECT_GE(Size(button).x, GM_HELP_BUTTON_MIN_WIDTH);
  Vec2 client{};
  FrGetGeometry(button, nullptr, nullptr, &client, nullptr);
  EXPECT_FLOAT_EQ(Pos(button).x + Size(button).x, client.x);
  EXPECT_FLOAT_EQ(Pos(button).y, 0);
  EXPECT_FLOAT_EQ(Pos(edit).x + Size(edit).x, Pos(button).x - GM_HELP_EDIT_GAP);
  EXPECT_FLOAT_EQ(Pos(edit).y + Size(edit).y / 2, Pos(button).y + Size(button).y / 2);
  EXPECT_GE(Pos(divider).y, Pos(button).y + Size(button).y);
  EXPECT_GE(Pos(viewFrame).y, Pos(divider).y + Size(divider).y);
  EXPECT_GT(Size(viewFrame).y, 0);

  // The body from the top: each heading over its list, 12 units between the topics and the rest.
  const FrId body = Body(w);
  const FrId topicsText = FrGetChild(body, GM_HELP_BODY_TOPICS_TEXT), topics = FrGetChild(body, GM_HELP_BODY_TOPICS);
  const FrId groupsText = FrGetChild(body, GM_HELP_BODY_GROUPS_TEXT), groups = FrGetChild(body, GM_HELP_BODY_GROUPS);
  EXPECT_FLOAT_EQ(Pos(topicsText).y, Pos(topics).y + Size(topics).y);
  EXPECT_FLOAT_EQ(Pos(topics).y, Pos(groupsText).y + Size(groupsText).y + GM_HELP_BODY_GAP);
  EXPECT_FLOAT_EQ(Pos(groupsText).y, Pos(groups).y + Size(groups).y);

  const FrId group = Group(w, 4);
  EXPECT_FLOAT_EQ(Pos(FrGetChild(group, GM_HELP_GROUP_LIST)).x, GM_HELP_INDENT);
  EXPECT_GE(Pos(FrGetChild(group, GM_HELP_GROUP_HEADER)).y,
            Pos(FrGetChild(group, GM_HELP_GROUP_LIST)).y + Size(FrGetChild(group, GM_HELP_GROUP_LIST)).y);
}

}  // namespace

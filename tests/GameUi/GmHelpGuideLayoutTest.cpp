// What the help guide shows where: names sorted by caption, and the
// window's, the body's and a group's layout.
#include "Base/rtl/StrApi.h"
#include "support/gameui/GmContentStrings.h"
#include "support/gameui/GmHelpGuideKit.h"

#include <gtest/gtest.h>

namespace {

using GmHelpGuideLayoutTest = GmHelpGuideKit;

// Names (and quests) show sorted by caption, runs of digits by value and
// letters without case; the entries keep the child ids they were made with.
// The captions decode from the content set's strings.
TEST_F(GmHelpGuideLayoutTest, NamesSortByCaption) {
  GmUseContentStrings(archive_);
  peers.guilds = {u"b10", u"b9"};
  peers.members = {u"A2", u"b09x", u"a10"};
  const FrId w = Open();
  std::vector<std::string> captions;
  const FrId list = FrGetChild(Group(w, 1), GM_HELP_GROUP_LIST);
  for (FrId c = FrGetRelative(list, 1, 0); c; c = FrGetRelative(list, 5, c)) {
    Array<wchar> text(16);
    FrSendMsg(c, 76, 0, reinterpret_cast<uintptr_t>(&text));
    captions.emplace_back(text.Data(), text.Data() + (text.IsEmpty() ? 0 : StrLenW(text.Data())));
    captions.back() += "#" + std::to_string(FrGetChildId(c));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"A2#2", "a10#4", "b9#1", "b09x#3", "b10#0"}));
}

// The button at the right edge at least 100 wide, the edit up to 3 before
// it and centred on it, the divider and the view above; in a group the list
// is indented by 18 under the header.
TEST_F(GmHelpGuideLayoutTest, Layout) {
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

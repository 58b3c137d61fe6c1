// The core actions' drop menu frame: filled from its subject when the list
// opens, a choice performed on the subject, the subject's changes and the
// background parts.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kCaMenuOther = 71;
constexpr int32_t kCaMenuChild = 40;

class GmCoreActionMenuTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    w.AgentView(1);
    w.AgentView(kCaMenuOther) = GmWinStub::View{219, 0, 6, 0, 4};
    menu = view().Open(kCaMenuChild, GmCoreActionProc);
    ASSERT_NE(menu, 0u);
  }
  FrId Drop() const { return FrGetChild(menu, 0); }
  // Opens the list as a click on the drop menu's button does.
  void OpenList() { FrNotifyParent(FrGetChild(Drop(), 0), 7, 0, 0); }
  // The open list's entries as the menu filled them: "id", or "id off" for a
  // disabled one; the drop menu must hold one entry frame (style 0x300, 0x302
  // disabled) for each, in order.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    const FrId list = FrGetChild(Drop(), 1);
    if (!list) return out;
    std::string frames;
    const GmCoreActionMenu* m = GmCoreActionMenuOf(menu);
    for (uint32_t i = 0; i < m->items.Count(); ++i) {
      const bool off = m->items[i] == GM_CORE_ACTION_ITEM_EMPTY;
      out.push_back(std::to_string(m->items[i]) + (off ? " off" : ""));
      frames += off ? "0x302;" : "0x300;";
    }
    std::string seen;
    const std::string tree = spy().Tree(list);
    for (size_t at = 0; (at = tree.find("\n  #-1 ", at)) != std::string::npos; ++at)
      seen += tree.substr(tree.find("style ", at) + 6, 5) + ";";
    EXPECT_EQ(seen, frames) << tree;
    return out;
  }
  // A choice from the list, as the drop menu reports it.
  void Choose(uint32_t item) { FrNotifyParent(Drop(), 7, item, 0); }

  GmWinStub w;
  FrId menu = 0;
};

TEST_F(GmCoreActionMenuTest, FilledFromTheSubjectWhenTheListOpens) {
  FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, kCaMenuOther, 0);
  OpenList();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"26", "25", "28", "3"}));
  // A new subject rebuilds the open list.
  w.AgentView(kCaMenuOther).attachment = 0;
  FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, 1, 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"3"}));
  // Mission flag 4: the one disabled entry.
  w.flag4 = 1;
  FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, kCaMenuOther, 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"31 off"}));
  // A name subject has no agent to list.
  w.flag4 = 0;
  FrSendMsg(menu, GM_CORE_MENU_SET_NAME, reinterpret_cast<uintptr_t>(u"Somebody"), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"31 off"}));
  EXPECT_EQ(GmCoreActionMenuOf(menu)->agent, 0u) << "a name clears the agent";
}

TEST_F(GmCoreActionMenuTest, SubjectChanges) {
  FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, kCaMenuOther, 0);
  const GmCoreActionMenu* m = GmCoreActionMenuOf(menu);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->agent, kCaMenuOther);
  FrSendMsg(menu, GM_CORE_MENU_SET_VALUE_A, 5, 0);
  EXPECT_EQ(m->agent, 0u);
  EXPECT_EQ(m->valueA, 5u);
  FrSendMsg(menu, GM_CORE_MENU_SET_VALUE_B, 6, 0);
  EXPECT_EQ(m->valueA, 0u);
  EXPECT_EQ(m->valueB, 6u);
  // A name keeps 20 characters; a longer one is cut there and logged.
  FrSendMsg(menu, GM_CORE_MENU_SET_NAME, reinterpret_cast<uintptr_t>(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0);
  EXPECT_EQ(std::u16string(m->name), u"ABCDEFGHIJKLMNOPQRST");
  EXPECT_TRUE(log.Has("GmCoreActionProc (name of 26 characters): cut at 20"));
  FrSendMsg(menu, GM_CORE_MENU_SET_NAME, reinterpret_cast<uintptr_t>(u"ABCDEFGHIJKLMNOPQRST"), 0);
  EXPECT_EQ(std::u16string(m->name), u"ABCDEFGHIJKLMNOPQRST") << "twenty characters fit";
  FrSendMsg(menu, GM_CORE_MENU_SET_NAME, 0, 0);
  EXPECT_EQ(m->name[0], 0) << "null clears";
}

TEST_F(GmCoreActionMenuTest, ChoicesPerformOnTheSubject) {
  FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, kCaMenuOther, 0);
  w.Take();
  Choose(26);
  EXPECT_EQ(w.Take(), GmWinLines{"CoreAction(2, 71, 0)"});
  Choose(28);
  EXPECT_EQ(w.Take(), GmWinLines{"TradeRequest(71)"});
  Choose(3);
  EXPECT_EQ(w.Take(), GmWinLines{"HudPing(10, 71)"});
  w.AgentView(kCaMenuOther).state = 0x10;
  Choose(3);
  EXPECT_EQ(w.Take(), GmWinLines{"HudPing(0, 71)"}) << "a dead character's ping";
  // The subject left after the list was filled.
  w.views.erase(kCaMenuOther);
  Choose(26);
  EXPECT_EQ(w.Take(), GmWinLines{});
  EXPECT_TRUE(log.Has("GmCoreActionProc (item 26, agent 71): the subject has no view"));
}

TEST_F(GmCoreActionMenuTest, ClassStyle20) {
  uint32_t style = 0x1;
  FrClassQueryRec q{0, &style, 0, nullptr, nullptr, nullptr};
  const FrMsgRec msg{0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
  EXPECT_EQ(CtlClassAddStyle20(&msg, reinterpret_cast<uintptr_t>(&q), 0), 0u);
  EXPECT_EQ(style, 0x21u);
}

}  // namespace

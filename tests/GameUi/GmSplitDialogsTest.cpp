// The amount dialogs: the gold split dialog's buttons and answer, and the
// item split dialog's value as the player types, steps and presses Max, and
// as the stack changes under it.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSplitTestItem = 700;
constexpr int32_t kSplitTestChild = 106;

// What the parent heard: notification 6's answers, copied while they live.
struct SplitTestHeard {
  uint32_t code, p1, item, amount;
};
std::vector<SplitTestHeard> s_splitHeard;
bool s_splitItemAnswers = false;

uint32_t SplitTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == kSplitTestChild && n->code == 6) {
      const auto* answer = reinterpret_cast<const GmItemSplitAnswer*>(n->p1);
      if (s_splitItemAnswers && answer)
        s_splitHeard.push_back({n->code, 0, answer->item, answer->amount});
      else if (!s_splitItemAnswers)
        s_splitHeard.push_back({n->code, uint32_t(n->p1), 0, 0});
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The last caption (message 76) each spied button was given, as GmTextSpy prints it.
std::map<FrId, std::string> s_splitCaptions;
uint32_t SplitTestCaptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) s_splitCaptions[msg->frameId] = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  return FrCallNextProc(msg, p1, p2);
}

class GmSplitDialogsTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    s_splitHeard.clear();
    FrAddHandler(view().frame(), SplitTestParentProc, 0);
  }
  void TearDown() override {
    s_splitHeard.clear();
    GmUiKit::TearDown();
  }

  static void Stack(uint32_t id, uint32_t quantity) {
    ItCliItemSet(id, 1, 2, 0, 0, 0, 0, 0, 0, nullptr);
    ItCliItemSetDetails(id, 0, quantity, TextFromId(5000), 0, nullptr);
  }
  FrId OpenItem(uint32_t item) {
    s_splitItemAnswers = true;
    const GmItemSplitRec rec{item, TextFromId(806), TextFromId(807)};
    return view().Open(kSplitTestChild, GmItemSplitProc, reinterpret_cast<uintptr_t>(&rec));
  }
  FrId OpenGold(uint32_t style = 0) {
    s_splitItemAnswers = false;
    const GmGoldSplitRec rec{TextFromId(809), TextFromId(810)};
    return view().Open(kSplitTestChild, GmGoldSplitProc, reinterpret_cast<uintptr_t>(&rec), style);
  }
  static FrId Kid(FrId dialog, int32_t id) { return FrGetChild(dialog, id); }
  static void Press(FrId dialog, int32_t id) { FrNotifyParent(Kid(dialog, id), 6, 0, 0); }
  static std::u16string EditText(FrId dialog) {
    wchar text[16] = {};
    CtlEditGetText(Kid(dialog, GM_ITEM_SPLIT_EDIT), 16, text);
    return text;
  }
  static void Type(FrId dialog, const std::u16string& text) {
    // As the player's typing does: the text, then the edit's change notification.
    const FrId edit = Kid(dialog, GM_ITEM_SPLIT_EDIT);
    CtlEditSetText(edit, text.c_str());
    FrNotifyParent(edit, 6, 0, 0);
  }
  static bool OkEnabled(FrId dialog, int32_t ok) { return FrIsEnabled(Kid(dialog, ok)) != 0; }
};

// ---- Gold ---------------------------------------------------------------------------------------

TEST_F(GmSplitDialogsTest, GoldSplitBuildsItsChildrenWithTheEditLookOfItsStyle) {
  struct Case {
    uint32_t style, editStyle;
  } cases[] = {{0, 0x4000}, {0x1000, 0x1000}, {0x2000, 0x2000}, {0x3000, 0x1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const FrId d = OpenGold(c.style);
    ASSERT_TRUE(d);
    EXPECT_EQ(FrTestStyle(Kid(d, GM_GOLD_SPLIT_EDIT), 0x7000), c.editStyle);
    // The edit passes the focus on to one of its boxes.
    const FrId focus = FrGetFocus();
    EXPECT_TRUE(focus && (focus == Kid(d, GM_GOLD_SPLIT_EDIT) || FrGetParent(focus) == Kid(d, GM_GOLD_SPLIT_EDIT)));
    EXPECT_FALSE(OkEnabled(d, GM_GOLD_SPLIT_OK)) << "disabled until an amount is chosen";
    EXPECT_TRUE(OkEnabled(d, GM_GOLD_SPLIT_CANCEL));
    FrDestroy(d);
  }
}

TEST_F(GmSplitDialogsTest, GoldSplitOkFollowsTheAmountAndAnswersIt) {
  ASSERT_TRUE(ItCliInvCreate(1, 0));
  ItCliInvAddCarriedGold(ItCliInvFind(1), 750);
  const FrId d = OpenGold();
  const FrId edit = Kid(d, GM_GOLD_SPLIT_EDIT);
  // The edit's value notifications switch OK exactly on a non-zero amount.
  for (const auto& [value, enabled] : std::vector<std::pair<uint32_t, bool>>{{5, true}, {0, false}, {1, true}}) {
    FrNotifyParent(edit, GM_GOLD_EDIT_NOTIFY_VALUE, value, 0);
    EXPECT_EQ(OkEnabled(d, GM_GOLD_SPLIT_OK), enabled) << value;
  }
  FrNotifyParent(edit, GM_GOLD_EDIT_NOTIFY_VALUE, 0, 0);
  // The largest amount is Max's caption, as money text.
  FrAddHandler(Kid(d, GM_GOLD_SPLIT_MAX), SplitTestCaptionProc, 0);
  FrNotifyParent(edit, GM_GOLD_EDIT_NOTIFY_MAXIMUM, 750, 0);
  EXPECT_EQ(s_splitCaptions[Kid(d, GM_GOLD_SPLIT_MAX)], "963{10:" + GmTextSpy(ItCliComposeMoneyText(750, true)) + "}");
  // Max raises the amount to the carried gold and enables OK; OK answers it and closes.
  Press(d, GM_GOLD_SPLIT_MAX);
  EXPECT_TRUE(OkEnabled(d, GM_GOLD_SPLIT_OK));
  Press(d, GM_GOLD_SPLIT_OK);
  ASSERT_EQ(s_splitHeard.size(), 1u);
  EXPECT_EQ(s_splitHeard[0].p1, 750u);
  EXPECT_FALSE(FrExists(d));
}

TEST_F(GmSplitDialogsTest, GoldSplitCancelAndTheEditsEndCloseWithoutAnswer) {
  for (bool byEdit : {false, true}) {
    const FrId d = OpenGold();
    if (byEdit)
      FrNotifyParent(Kid(d, GM_GOLD_SPLIT_EDIT), GM_GOLD_EDIT_NOTIFY_GONE, 0, 0);
    else
      Press(d, GM_GOLD_SPLIT_CANCEL);
    EXPECT_FALSE(FrExists(d)) << byEdit;
  }
  EXPECT_TRUE(s_splitHeard.empty());
}

// ---- Items --------------------------------------------------------------------------------------

TEST_F(GmSplitDialogsTest, ItemSplitStartsAtOneWithTheStackAsMaximum) {
  Stack(kSplitTestItem, 12);
  const FrId d = OpenItem(kSplitTestItem);
  ASSERT_TRUE(d);
  EXPECT_EQ(EditText(d), u"1");
  EXPECT_TRUE(OkEnabled(d, GM_ITEM_SPLIT_OK));
  EXPECT_TRUE(FrHasFocus(Kid(d, GM_ITEM_SPLIT_EDIT)));
  for (int32_t id : {GM_ITEM_SPLIT_OK, GM_ITEM_SPLIT_MAX, GM_ITEM_SPLIT_CANCEL})
    EXPECT_EQ(FrTestStyle(Kid(d, id), 0x220000), 0x220000u) << id;
  Press(d, GM_ITEM_SPLIT_OK);
  ASSERT_EQ(s_splitHeard.size(), 1u);
  EXPECT_EQ(s_splitHeard[0].item, kSplitTestItem);
  EXPECT_EQ(s_splitHeard[0].amount, 1u);
  EXPECT_FALSE(FrExists(d));
}

TEST_F(GmSplitDialogsTest, ItemSplitTypingSteppingAndMax) {
  Stack(kSplitTestItem, 12);
  struct Step {
    const char* what;
    int kind;  // 0 type, 1 spin up, 2 spin down, 3 Max
    std::u16string typed;
    std::u16string shown;
    bool ok;
  };
  const Step steps[] = {
      {"typed 5", 0, u"5", u"5", true},
      {"typed more than the stack: the value before", 0, u"13", u"5", true},
      {"typed in base 10", 0, u"010", u"10", true},
      {"cleared: 0 and OK off", 0, u"", u"", false},
      {"up from 0", 1, u"", u"1", true},
      {"the spinner never reaches 0", 2, u"", u"1", true},
      {"Max", 3, u"", u"12", true},
      {"the spinner never passes the maximum", 1, u"", u"12", true},
      {"down from the maximum", 2, u"", u"11", true},
  };
  const FrId d = OpenItem(kSplitTestItem);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const FrId spinner = Kid(d, GM_ITEM_SPLIT_SPINNER);
    switch (s.kind) {
      case 0: Type(d, s.typed); break;
      case 1: FrNotifyParent(spinner, 7, 0, 0); break;
      case 2: FrNotifyParent(spinner, 6, 0, 0); break;
      default: Press(d, GM_ITEM_SPLIT_MAX); break;
    }
    EXPECT_EQ(EditText(d), s.shown);
    EXPECT_EQ(OkEnabled(d, GM_ITEM_SPLIT_OK), s.ok);
  }
  Press(d, GM_ITEM_SPLIT_OK);
  ASSERT_EQ(s_splitHeard.size(), 1u);
  EXPECT_EQ(s_splitHeard[0].amount, 11u);
}

TEST_F(GmSplitDialogsTest, ItemSplitFollowsTheStack) {
  Stack(kSplitTestItem, 12);
  Stack(kSplitTestItem + 1, 4);
  const FrId d = OpenItem(kSplitTestItem);
  Type(d, u"9");
  // Another item's change is not this dialog's.
  Stack(kSplitTestItem + 1, 2);
  GameEvtSend<GameEvtItemChanged>(kSplitTestItem + 1);
  EXPECT_EQ(EditText(d), u"9");
  // The stack shrinks below the choice: the choice follows it down.
  Stack(kSplitTestItem, 6);
  GameEvtSend<GameEvtItemChanged>(kSplitTestItem);
  EXPECT_EQ(EditText(d), u"6");
  Type(d, u"7");
  EXPECT_EQ(EditText(d), u"6") << "7 is past the new maximum";
  // It grows: the choice stays.
  Stack(kSplitTestItem, 20);
  GameEvtSend<GameEvtItemChanged>(kSplitTestItem);
  EXPECT_EQ(EditText(d), u"6");
  // Another item going leaves it; this one going closes it.
  GameEvtInvItemSlotRec other{1, kSplitTestItem + 1, 0, 0}, gone{1, kSplitTestItem, 0, 0};
  GameEvtSend<GameEvtInvItemLeft>(&other);
  EXPECT_TRUE(FrExists(d));
  GameEvtSend<GameEvtInvItemLeft>(&gone);
  EXPECT_FALSE(FrExists(d));
  EXPECT_TRUE(s_splitHeard.empty());
}

TEST_F(GmSplitDialogsTest, ItemSplitOfAStackOfOneOrNone) {
  // A stack of one answers its one item; an empty one closes at once, as does one emptied while open.
  Stack(kSplitTestItem, 1);
  FrId d = OpenItem(kSplitTestItem);
  ASSERT_TRUE(FrExists(d));
  EXPECT_EQ(EditText(d), u"1");
  FrNotifyParent(Kid(d, GM_ITEM_SPLIT_SPINNER), 7, 0, 0);
  EXPECT_EQ(EditText(d), u"1");
  Press(d, GM_ITEM_SPLIT_OK);
  ASSERT_EQ(s_splitHeard.size(), 1u);
  EXPECT_EQ(s_splitHeard[0].amount, 1u);

  Stack(kSplitTestItem, 0);
  d = OpenItem(kSplitTestItem);
  FrAddHandler(d, UiCtlDlgProc, 0);  // as the game view goes on with the id it got
  Frame();
  EXPECT_FALSE(FrExists(d));

  Stack(kSplitTestItem, 3);
  d = OpenItem(kSplitTestItem);
  Stack(kSplitTestItem, 0);
  GameEvtSend<GameEvtItemChanged>(kSplitTestItem);
  EXPECT_FALSE(FrExists(d));

  // An item the item client never had is a stack of none.
  d = OpenItem(kSplitTestItem + 50);
  FrAddHandler(d, UiCtlDlgProc, 0);
  Frame();
  EXPECT_FALSE(FrExists(d));
  EXPECT_EQ(s_splitHeard.size(), 1u);
}

TEST_F(GmSplitDialogsTest, ItemSplitKeepsTheCallersValues) {
  Stack(kSplitTestItem, 5);
  const FrId d = OpenItem(kSplitTestItem);
  uint32_t out[2] = {9, 9};
  FrSendMsg(d, GM_ITEM_SPLIT_MSG_GET_VALUES, reinterpret_cast<uintptr_t>(out), 0);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  const uint32_t in[2] = {3, 17};
  FrSendMsg(d, GM_ITEM_SPLIT_MSG_SET_VALUES, reinterpret_cast<uintptr_t>(in), 0);
  FrSendMsg(d, GM_ITEM_SPLIT_MSG_GET_VALUES, reinterpret_cast<uintptr_t>(out), 0);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 17u);
}

}  // namespace

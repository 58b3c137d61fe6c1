// The money edit: its value as the player types and steps it and as its
// maximum moves, the notifications its parent hears, the maximum that
// follows the player's money, and the deposit and withdraw limits.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmGoldKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opens the money edit as child 42 of the test view and drives it from two sides: messages to the
// edit itself, and notifications sent as if by its child boxes and spins. Results are read back as
// the value, the text of the boxes and the notifications a handler on the parent frame stores in a
// shared list. Reading that list empties it, so each expectation covers just what happened since
// the last read. An edit has to be opened before the helpers work, since they act on the one
// opened last.
constexpr int32_t kGoldEditTestChild = 42;

// The editor's notifications to its parent, as "code:p1" ("8" for code 8).
std::vector<std::string> s_goldEditHeard;
// Listens without interfering, because every message goes on to the next handler. Codes 6 and 7
// are kept with their p1, the new value or maximum, while code 8 is kept bare. The child id test
// keeps out other children of the same view, such as the edit box the focus test opens.
uint32_t GoldEditTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == kGoldEditTestChild && n->code >= 6 && n->code <= 8)
      s_goldEditHeard.push_back(n->code == 8 ? "8" : std::to_string(n->code) + ":" + std::to_string(n->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmGoldEditTest : public GmGoldKit {
 protected:
  // The base set-up comes first because the handler is hooked to the view's frame. The handler is
  // in place before any Open, so notifications sent while the edit is being created are heard too.
  void SetUp() override {
    GmGoldKit::SetUp();
    s_goldEditHeard.clear();
    FrAddHandler(view().frame(), GoldEditTestParentProc, 0);
  }
  void TearDown() override {
    s_goldEditHeard.clear();
    GmGoldKit::TearDown();
  }

  // Stores the new frame in edit, which Msg, Kid and Box use. The child id is fixed, so loops
  // destroy the old edit before opening the next.
  FrId Open(uint32_t style = 0) {
    edit = view().Open(kGoldEditTestChild, GmGoldEditProc, 0, style);
    FrSetRect(edit, Vec2{100, 100}, Vec2{142, 24});
    Frame();
    return edit;
  }
  uint32_t Msg(uint32_t message, uintptr_t p = 0) { return FrSendMsg(edit, message, p, 0); }
  FrId Kid(int32_t id) const { return FrGetChild(edit, id); }
  // The buffer starts zeroed and holds 15 characters and the terminator, ample for the longest
  // text expected here, "9999".
  std::u16string Box(int32_t id) const {
    wchar text[16] = {};
    CtlEditGetText(Kid(id), 16, text);
    return text;
  }
  // The player's typing: the text, then the box's change notification.
  void Type(int32_t box, const std::u16string& text) {
    CtlEditSetText(Kid(box), text.c_str());
    // The notification carries no text or number, so the edit has to read the box itself, and the
    // text must be in place first.
    FrNotifyParent(Kid(box), 6, 0, 0);
  }
  // From a spin, 7 means up and 6 means down. The same codes sent by the edit to its parent mean a
  // new maximum and a new value.
  void Spin(int32_t spin, bool up) { FrNotifyParent(Kid(spin), up ? 7 : 6, 0, 0); }
  static std::vector<std::string> Heard() {
    std::vector<std::string> out;
    out.swap(s_goldEditHeard);
    return out;
  }

  FrId edit = 0;
};

// The value is platinum * 1000 + gold. Typing 7 over the 2 of 2345 gives 7345, which a maximum of
// 5000 refuses whole, restoring both boxes. Stepping differs: platinum up from 9500 gives 10500
// and is clamped to 10000, yet platinum down from 500 does nothing instead of stopping at 0. Gold
// down from 1000 borrows from the platinum and gives 999.
TEST_F(GmGoldEditTest, TypingAndSteppingKeepTheValueInsideItsBounds) {
  enum Action { kNone, kTypePlat, kTypeGold, kPlatDown, kPlatUp, kGoldDown, kGoldUp, kToMaximum };
  struct Case {
    const char* what;
    uint32_t value, maximum, minimum;
    Action action;
    std::u16string typed;
    uint32_t after;
    std::u16string plat, gold;
    std::vector<std::string> heard;
  } cases[] = {
      {"shown as platinum and gold", 2345, 10000, 0, kNone, u"", 2345, u"2", u"345", {}},
      {"platinum typed within the maximum", 2345, 10000, 0, kTypePlat, u"7", 7345, u"7", u"345", {"6:7345"}},
      {"platinum typed past the maximum restores both", 2345, 5000, 0, kTypePlat, u"7", 2345, u"2", u"345", {}},
      {"gold typed", 2345, 10000, 0, kTypeGold, u"9", 2009, u"2", u"9", {"6:2009"}},
      {"gold typed below the minimum restores both", 2345, 10000, 2100, kTypeGold, u"5", 2345, u"2", u"345", {}},
      {"an empty box is 0", 2345, 10000, 0, kTypeGold, u"", 2000, u"2", u"0", {"6:2000"}},
      {"the same number again", 2345, 10000, 0, kTypeGold, u"345", 2345, u"2", u"345", {}},
      {"platinum down below 0 does nothing", 500, 10000, 0, kPlatDown, u"", 500, u"0", u"500", {}},
      {"platinum down", 2500, 10000, 0, kPlatDown, u"", 1500, u"1", u"500", {"6:1500"}},
      {"platinum up clamps to the maximum", 9500, 10000, 0, kPlatUp, u"", 10000, u"10", u"0", {"6:10000"}},
      {"gold up at the maximum tells nothing", 10000, 10000, 0, kGoldUp, u"", 10000, u"10", u"0", {}},
      {"gold down", 1000, 10000, 0, kGoldDown, u"", 999, u"0", u"999", {"6:999"}},
      {"gold down to the minimum stops there", 300, 10000, 300, kGoldDown, u"", 300, u"0", u"300", {}},
      {"message 74: the maximum, untold", 5, 4321, 0, kToMaximum, u"", 4321, u"4", u"321", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Msg(GM_GOLD_EDIT_MSG_SET_MAXIMUM, c.maximum);
    Msg(GM_GOLD_EDIT_MSG_SET_MINIMUM, c.minimum);
    // The value goes in last, when both bounds stand. A bound set afterwards could move it, since
    // a falling maximum lowers the value and a minimum above it raises it.
    Msg(GM_GOLD_EDIT_MSG_SET, c.value);
    EXPECT_EQ(Heard(), std::vector<std::string>{}) << "the owner's own settings tell nothing";
    switch (c.action) {
      case kTypePlat: Type(GM_GOLD_EDIT_BOX_PLAT, c.typed); break;
      case kTypeGold: Type(GM_GOLD_EDIT_BOX_GOLD, c.typed); break;
      case kPlatDown: Spin(GM_GOLD_EDIT_SPIN_PLAT, false); break;
      case kPlatUp: Spin(GM_GOLD_EDIT_SPIN_PLAT, true); break;
      case kGoldDown: Spin(GM_GOLD_EDIT_SPIN_GOLD, false); break;
      case kGoldUp: Spin(GM_GOLD_EDIT_SPIN_GOLD, true); break;
      case kToMaximum: Msg(GM_GOLD_EDIT_MSG_TO_MAXIMUM); break;
      case kNone: break;
    }
    uint32_t out = 0;
    // The value comes back twice, as the message's result and through the pointer, and both must
    // agree.
    EXPECT_EQ(FrSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE, 0, reinterpret_cast<uintptr_t>(&out)), c.after);
    EXPECT_EQ(out, c.after);
    EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_PLAT), c.plat);
    EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_GOLD), c.gold);
    EXPECT_EQ(Heard(), c.heard);
    FrDestroy(edit);
  }
}

// The value 1000 shows gold "0". The click selects that text, so '2' replaces it and gives 1002,
// then '4' is appended and gives 1024. Each key is a change of its own for the parent.
TEST_F(GmGoldEditTest, KeysTypedIntoABoxChangeTheValue) {
  Open();
  Msg(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 5000);
  Msg(GM_GOLD_EDIT_MSG_SET, 1000);
  // A known rectangle of 40 by 24 makes the click at (20, 12) land in the middle of the box.
  FrSetRect(Kid(GM_GOLD_EDIT_BOX_GOLD), Vec2{70, 0}, Vec2{40, 24});
  Frame();
  input().Click(FrButtonLeft, FrMapPoint(Kid(GM_GOLD_EDIT_BOX_GOLD), Vec2{20, 12}, 0));
  Frame();
  EXPECT_TRUE(FrHasFocus(Kid(GM_GOLD_EDIT_BOX_GOLD)));
  // A key, its character, its release: as the platform delivers typing.
  for (const auto& [key, ch] : {std::pair<uint32_t, char16_t>{0x03, u'2'}, {0x05, u'4'}}) {
    input().KeyDown(key);
    Char(ch);
    input().KeyUp(key);
  }
  Frame();
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_GOLD), u"24") << "the click chose the whole text";
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_VALUE), 1024u);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:1002", "6:1024"}));
}

// Boxes are rewritten by number, not by text. "045" reads as 45, so going from 2045 to 7045
// rewrites the platinum box alone, and 7046 finally replaces the player's text with "46".
TEST_F(GmGoldEditTest, ABoxWhoseNumberDidNotChangeKeepsItsText) {
  Open();
  Msg(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 9000);
  Msg(GM_GOLD_EDIT_MSG_SET, 2045);
  Type(GM_GOLD_EDIT_BOX_GOLD, u"045");
  Msg(GM_GOLD_EDIT_MSG_SET, 7045);
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_PLAT), u"7");
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_GOLD), u"045") << "as the player left it";
  Msg(GM_GOLD_EDIT_MSG_SET, 7046);
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_GOLD), u"46");
}

// Deposit is limited by the carried gold and by the room left below 1,000,000 stored: with 150
// carried and 999900 stored, 100. Withdraw is limited by the stored gold and the room below
// 100,000 carried: with 99000 and 5000, 1000. Style 0x7000 sets all three bits and still gives the
// deposit figure.
TEST_F(GmGoldEditTest, TheMaximumFollowsThePlayersMoneyByStyle) {
  struct Step {
    uint32_t carried, storage, maximum;
  };
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<Step> steps;
  } cases[] = {
      {"deposit", 0x1000, {{150, 999900, 100}, {150, 1000000, 0}, {150, 0, 150}, {90000, 950000, 50000}}},
      {"withdraw", 0x2000, {{99000, 5000, 1000}, {100000, 5000, 0}, {0, 5000, 5000}, {0, 700000, 100000}}},
      {"carried", 0x4000, {{1250, 70, 1250}, {0, 70, 0}}},
      {"deposit wins", 0x7000, {{150, 999900, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The player's money outlives the edit, so each case starts from zero and not from the last
    // case's amounts.
    Gold(0, 0);
    Open(c.style);
    for (const Step& s : c.steps) {
      Gold(s.carried, s.storage);
      EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_MAXIMUM), s.maximum) << s.carried << " carried, " << s.storage << " stored";
      if (c.style == 0x1000) EXPECT_EQ(GmGoldDepositLimit(), s.maximum);
      if (c.style == 0x2000) EXPECT_EQ(GmGoldWithdrawLimit(), s.maximum);
    }
    // Message 70 with 0: the events no longer move it; with 1 it catches up.
    const uint32_t held = Msg(GM_GOLD_EDIT_MSG_MAXIMUM);
    Msg(GM_GOLD_EDIT_MSG_FOLLOW, 0);
    // With 60 carried and 60 stored every style's limit is 60, which differs from the held maximum
    // in all four cases. One expected number therefore serves them all.
    Gold(60, 60);
    EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_MAXIMUM), held);
    // No money event follows this message, so the edit must work out its maximum again on
    // receiving it.
    Msg(GM_GOLD_EDIT_MSG_FOLLOW, 1);
    EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_MAXIMUM), 60u);
    FrDestroy(edit);
    Heard();
  }
}

// The value's notification comes before the maximum's, and code 8 comes last, when the maximum has
// dropped below the minimum.
TEST_F(GmGoldEditTest, AFallingMaximumLowersTheValueAndTellsTheParentInOrder) {
  Gold(1000, 0);
  Open(GM_GOLD_EDIT_STYLE_CARRIED);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"7:1000"})) << "the first maximum";
  Msg(GM_GOLD_EDIT_MSG_SET, 800);
  Gold(500, 0);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:500", "7:500"}));
  Gold(600, 0);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"7:600"})) << "the value stays";
  Msg(GM_GOLD_EDIT_MSG_SET_MINIMUM, 300);
  // The maximum becomes 200, below the minimum of 300, so the value falls from 500 to 300 and no
  // further.
  Gold(200, 0);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:300", "7:200", "8"})) << "the minimum wins, and the parent hears";
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_VALUE), 300u);
  // Another inventory's gold is not the player's.
  Send(327, {{1, "11"}, {2, "1"}});
  Send(323, {{1, "11"}, {2, "5000"}});
  EXPECT_EQ(Heard(), std::vector<std::string>{});
}

TEST_F(GmGoldEditTest, WithoutAPlayerInventoryTheMoneyCountsNothing) {
  // A fresh item client: no inventory at all.
  ItCliReset();
  EXPECT_EQ(GmGoldPlayerCarried(), 0u);
  EXPECT_EQ(GmGoldDepositLimit(), 0u);
  EXPECT_EQ(GmGoldWithdrawLimit(), 0u);
  Open(GM_GOLD_EDIT_STYLE_WITHDRAW);
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_MAXIMUM), 0u);
}

TEST_F(GmGoldEditTest, DisablingTheEditTakesTheFocusFromItsBoxes) {
  Open();
  for (int32_t box : {GM_GOLD_EDIT_BOX_GOLD, GM_GOLD_EDIT_BOX_PLAT}) {
    // The previous round left the edit disabled, so it is enabled again before a box is given the
    // focus.
    FrEnable(edit, 1);
    FrSetFocus(Kid(box));
    ASSERT_TRUE(FrHasFocus(Kid(box)));
    FrEnable(edit, 0);
    EXPECT_FALSE(FrHasFocus(Kid(box))) << box;
  }
  // Focus elsewhere stays where it is.
  const FrId other = view().Open(3, UiEditBoxProc, 0, 0x800000);
  FrEnable(edit, 1);
  FrSetFocus(other);
  FrEnable(edit, 0);
  EXPECT_TRUE(FrHasFocus(other));
  // Enter in a box lets the focus go.
  FrEnable(edit, 1);
  FrSetFocus(Kid(GM_GOLD_EDIT_BOX_GOLD));
  // Code 9 is what a box sends for Enter.
  FrNotifyParent(Kid(GM_GOLD_EDIT_BOX_GOLD), 9, 0, 0);
  EXPECT_FALSE(FrHasFocus(Kid(GM_GOLD_EDIT_BOX_GOLD)));
}

// The largest amount shown is 9999 platinum and 999 gold, so 9999 * 1000 + 999 = 9999999 caps both
// bounds.
TEST_F(GmGoldEditTest, AMaximumTheBoxesCannotShowIsLoweredToTheLargestTheyCan) {
  Open();
  Msg(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 12000000);
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_MAXIMUM), 9999999u);
  Msg(GM_GOLD_EDIT_MSG_TO_MAXIMUM);
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_PLAT), u"9999");
  EXPECT_EQ(Box(GM_GOLD_EDIT_BOX_GOLD), u"999");
  // The minimum too: a value the minimum forces always fits the boxes.
  Msg(GM_GOLD_EDIT_MSG_SET_MINIMUM, 0xFFFFFFFF);
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_VALUE), 9999999u);
  // A step up would give 10999999, five platinum digits, and must be clamped.
  Spin(GM_GOLD_EDIT_SPIN_PLAT, true);
  EXPECT_EQ(Msg(GM_GOLD_EDIT_MSG_VALUE), 9999999u);
}

TEST_F(GmGoldEditTest, ItHasSixChildrenAndTipsOnItsCoins) {
  Open();
  for (int32_t id = 0; id <= 5; ++id) ASSERT_NE(Kid(id), 0u) << id;
  EXPECT_TRUE(FrHasTooltip(Kid(GM_GOLD_EDIT_ICON_GOLD)));
  EXPECT_TRUE(FrHasTooltip(Kid(GM_GOLD_EDIT_ICON_PLAT)));
}

}  // namespace

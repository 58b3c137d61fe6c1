// The vendor pages' shared pieces: the quantity edit (clamp, typing,
// spinner, focus), the bag selector over the player's bags and their
// preferences, and the cost line.
#include "Client/Character/ChCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The notifications a piece sent its parent: "code:p1".
std::vector<std::string> s_vnPiecesHeard;
uint32_t VnPiecesParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code >= 6) s_vnPiecesHeard.push_back(std::to_string(n->code) + ":" + std::to_string(n->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

class VnPiecesTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    s_vnPiecesHeard.clear();
    parent_ = view().Open(5, VnPiecesParentProc, 0, 0, u"VnPiecesParent");
  }
  void TearDown() override {
    if (FrExists(parent_)) FrDestroy(parent_);
    prefs_.reset();
    GmVendorKit::TearDown();
  }
  std::vector<std::string> Heard() { return std::move(s_vnPiecesHeard); }

  FrId Quantity(uint32_t step, uint32_t maximum, uint32_t value) {
    const VnQuantityParams params{step, maximum, value};
    return FrCreate(parent_, 0, 1, VnQuantityProc, reinterpret_cast<uintptr_t>(&params), u"QuantityEdit");
  }
  static std::string EditText(FrId quantity) {
    wchar text[32] = {};
    CtlEditGetText(FrGetChild(quantity, VN_QUANTITY_CHILD_EDIT), 32, text);
    std::string out;
    for (const wchar* c = text; *c; ++c) out += char(*c);
    return out;
  }
  // The player types `text` into the edit.
  static void Type(FrId quantity, const wchar* text) {
    const FrId edit = FrGetChild(quantity, VN_QUANTITY_CHILD_EDIT);
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  static uint32_t Value(FrId quantity) { return FrSendMsg(quantity, VN_QUANTITY_MSG_GET, 0, 0); }

  FrId Selector(uint32_t style = 0) { return FrCreate(parent_, style, 2, VnBagSelectProc, 0, u"BagSelect"); }
  static std::string States(FrId selector) {
    std::string out;
    for (int32_t slot : {21, 0, 1, 2, 3, 4}) {
      const FrId b = FrGetChild(selector, slot);
      out += !b ? "-" : !FrIsEnabled(b) ? "d" : CtlGetMsg(b, 72, 0, 0) ? "x" : "o";
    }
    return out;
  }

  FrId parent_ = 0;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// {step, maximum, start, typed} -> {value, edit text, notifications}.
TEST_F(VnPiecesTest, QuantityClampsTypedValues) {
  struct Case {
    uint32_t step, maximum, start;
    const wchar* typed;
    uint32_t value;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {10, 95, 1, u"37", 30, {"6:30"}},
      {10, 95, 1, u"200", 95, {"6:95"}},
      {5, 3, 4, u"2", 5, {"6:5"}},  // the maximum below the step: up to it, the step
      {5, 3, 1, u"4", 3, {"6:3"}},
      {1, 500, 1, u"9999999999", 500, {"6:500"}},  // ten digits saturate, then clamp
      {1, UINT32_MAX, 1, u"9999999999", UINT32_MAX, {"6:4294967295"}},
      {1, 500, 7, u"7", 7, {}},  // the value it had: no notification
      {1, 500, 7, u"", 1, {"6:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " " << c.maximum);
    const FrId q = Quantity(c.step, c.maximum, c.start);
    Heard();
    Type(q, c.typed);
    EXPECT_EQ(Value(q), c.value);
    EXPECT_EQ(Heard(), c.heard);
    // Leaving the field shows the clamped value.
    FrNotifyParent(FrGetChild(q, VN_QUANTITY_CHILD_EDIT), CTL_NOTIFY_EDIT_FOCUS_LOST, 0, 0);
    EXPECT_EQ(EditText(q), std::to_string(c.value));
    FrDestroy(q);
  }
}

TEST_F(VnPiecesTest, QuantityMessagesAndSpinner) {
  const FrId q = Quantity(10, 95, 40);
  EXPECT_EQ(Value(q), 40u);
  EXPECT_EQ(EditText(q), "40");
  EXPECT_TRUE(Heard().empty()) << "creation notifies nothing";
  // A maximum below the value lowers it, unnotified.
  FrSendMsg(q, VN_QUANTITY_MSG_MAXIMUM, 25, 0);
  EXPECT_EQ(Value(q), 25u);
  EXPECT_EQ(EditText(q), "25");
  EXPECT_TRUE(Heard().empty());
  const FrId spinner = FrGetChild(q, VN_QUANTITY_CHILD_SPINNER);
  FrNotifyParent(spinner, 7, 0, 0);  // up at the maximum: stays
  EXPECT_EQ(Value(q), 25u);
  EXPECT_TRUE(Heard().empty());
  FrNotifyParent(spinner, 6, 0, 0);  // down: 15, rounded to the step 10
  EXPECT_EQ(Value(q), 10u);
  EXPECT_EQ(EditText(q), "10");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:10"}));
  FrNotifyParent(spinner, 6, 0, 0);  // down at the step: stays
  EXPECT_EQ(Value(q), 10u);
  EXPECT_TRUE(Heard().empty());
  // The step alone does not re-clamp; message 73 sets without notifying.
  FrSendMsg(q, VN_QUANTITY_MSG_STEP, 1, 0);
  FrSendMsg(q, VN_QUANTITY_MSG_SET, 17, 0);
  EXPECT_EQ(Value(q), 17u);
  EXPECT_TRUE(Heard().empty());
  // A step up past the largest number gives the maximum, in all ten digits.
  const FrId top = Quantity(3, UINT32_MAX, 0xFFFFFFFCu);
  FrNotifyParent(FrGetChild(top, VN_QUANTITY_CHILD_SPINNER), 7, 0, 0);
  EXPECT_EQ(Value(top), UINT32_MAX);
  FrNotifyParent(FrGetChild(top, VN_QUANTITY_CHILD_SPINNER), 7, 0, 0);
  EXPECT_EQ(Value(top), UINT32_MAX);
  EXPECT_EQ(EditText(top), "4294967295");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:4294967295"}));
  FrDestroy(top);
  // The keys that end the input drop the focus.
  const FrId edit = FrGetChild(q, VN_QUANTITY_CHILD_EDIT);
  for (uint32_t code : {CTL_NOTIFY_EDIT_ENTER, CTL_NOTIFY_EDIT_ESCAPE, CTL_NOTIFY_EDIT_TAB}) {
    FrSetFocus(edit);
    ASSERT_TRUE(FrHasFocus(edit));
    FrNotifyParent(edit, code, 0, 0);
    EXPECT_FALSE(FrHasFocus(edit)) << code;
  }
}

TEST_F(VnPiecesTest, BagSelectorFollowsPreferencesBagsAndClicks) {
  Bag(0, 100);
  Bag(1, 101);
  PrSetBool(61, 1);
  PrSetBool(62, 0);
  const FrId selector = Selector();
  // Equipped unticked (no style 0x1000), bag 0 ticked, bag 1 not, 2-4 absent.
  EXPECT_EQ(States(selector), "oxoddd");
  EXPECT_EQ(FrSendMsg(selector, VN_BAG_SELECT_MSG_TICKED, 0, 0), 1u);
  EXPECT_EQ(FrSendMsg(selector, VN_BAG_SELECT_MSG_TICKED, 1, 0), 0u);
  EXPECT_TRUE(Heard().empty());

  // Clicks write the preference and tell the parent.
  Press(selector, 1);
  EXPECT_EQ(PrGetBool(62), 1u);
  Press(selector, 0);
  EXPECT_EQ(PrGetBool(61), 0u);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:1", "7:0"}));
  // The equipped items' box is never stored.
  const uint32_t before[5] = {PrGetBool(61), PrGetBool(62), PrGetBool(63), PrGetBool(64), PrGetBool(79)};
  Press(selector, 21);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:21"}));
  const uint32_t after[5] = {PrGetBool(61), PrGetBool(62), PrGetBool(63), PrGetBool(64), PrGetBool(79)};
  EXPECT_TRUE(std::equal(before, before + 5, after));

  // A bag arriving shows at once, its preference left alone.
  PrSetBool(63, 0);
  Bag(2, 102);
  EXPECT_EQ(States(selector), "xoxxdd");
  EXPECT_EQ(PrGetBool(63), 0u);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"6:2"}));
  // A ticked bag removed hides its slot; an unticked one only disables.
  GameEvtInvBagRec gone{ItCliGetPlayerOwnerKey(), 2};
  GameEvtSend<GameEvtInvBagRemoved>(&gone);
  GameEvtInvBagRec goneToo{ItCliGetPlayerOwnerKey(), 0};
  GameEvtSend<GameEvtInvBagRemoved>(&goneToo);
  EXPECT_EQ(States(selector), "xdxddd");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"7:2"}));
  // Another owner's bags and a slot without a button change nothing.
  GameEvtInvBagRec other{ItCliGetPlayerOwnerKey() + 1, 1};
  GameEvtSend<GameEvtInvBagRemoved>(&other);
  GameEvtInvBagAttachedRec high{ItCliGetPlayerOwnerKey(), 7, 0};
  GameEvtSend<GameEvtInvBagAttached>(&high);
  EXPECT_EQ(States(selector), "xdxddd");
  EXPECT_TRUE(Heard().empty());
  FrDestroy(selector);

  // Style 0x1000 starts the equipped box ticked.
  EXPECT_EQ(States(Selector(VN_BAG_SELECT_STYLE_EQUIPPED)).substr(0, 1), "x");
}

// The cell a bag button draws: state + 4 x picture.
TEST(VnBagButtonCells, StateAndPicture) {
  struct Case {
    int32_t slot;
    bool enabled, ticked, held;
    int32_t cell;
  };
  const Case cases[] = {
      {0, false, false, false, 1},  {0, true, false, false, 0},  {0, true, true, false, 2},
      {0, true, true, true, 3},     {0, true, false, true, 1},   {1, true, false, false, 4},
      {2, true, true, false, 10},   {3, false, true, false, 13}, {4, true, false, false, 0},
      {21, true, true, false, 18},  {5, true, false, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VnBagButtonCell(c.slot, c.enabled, c.ticked, c.held), c.cell)
        << c.slot << " " << c.enabled << c.ticked << c.held;
}

// {points, counter 13, gold, carried, warn} -> the appended segments.
TEST_F(VnPiecesTest, CostLineMarksWhatCannotBePaid) {
  struct Case {
    uint32_t points, counter, gold, carried;
    bool warn;
    std::string text;
    bool paid;
  };
  const std::string gold5 = GmTextSpy(ItCliComposeItemName(5, true));
  const std::string warnOn = "8{7:\"<c=@Warning>\"}+", warnOff = "+8{7:\"</c>\"}";
  const Case cases[] = {
      {0, 0, 5, 10, true, gold5, true},
      {0, 0, 5, 4, true, warnOn + gold5 + warnOff, false},
      {0, 0, 5, 4, false, gold5, false},
      {3, 3, 5, 10, true, "2507{1:3}+9{}+" + gold5, true},
      {3, 2, 5, 10, true, warnOn + "2507{1:3}" + warnOff + "+9{}+" + gold5, false},
      {3, 2, 5, 4, false, "2507{1:3}+9{}+" + gold5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Send(234, {{14, std::to_string(c.counter)}});
    ASSERT_EQ(ChCliGetCharWord(13), c.counter);
    CarriedGold(c.carried);
    ASSERT_EQ(ItCliGetCarriedGold(), c.carried);
    TextArray out;
    EXPECT_EQ(VnAppendCost(&out, c.gold, c.points, c.warn), c.paid);
    EXPECT_EQ(GmTextSpy(out.Data()), c.text);
  }
  // Before the player's inventory arrives (or once it is gone) there is no gold to pay with.
  Send(325, {{1, std::to_string(kGmVendorKitPlayer)}});
  ASSERT_FALSE(ItCliHasPlayerInventory());
  TextArray none;
  EXPECT_FALSE(VnAppendCost(&none, 5, 0, true));
  EXPECT_EQ(GmTextSpy(none.Data()), warnOn + gold5 + warnOff);
  TextArray free;
  EXPECT_TRUE(VnAppendCost(&free, 0, 0, true));
}

}  // namespace

// The reward-point display and the account features summary over the
// account client's values and the character's reward points (counter 11).
#include "AcctProto.h"
#include "Client/Account/AcctCliApi.h"
#include "Ui/UiAccountFeatureApi.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The account value id that stands first for each feature type.
constexpr uint32_t kVnRewardTypeValue[5] = {5, 36, 4, 2, 3};

// The text and colour child 0 last got.
struct VnRewardSeen {
  std::string text;
  uint32_t colour = 0;
};
VnRewardSeen s_vnRewardSeen;
uint32_t VnRewardTextSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) s_vnRewardSeen.text = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  if (msg->message == 74) s_vnRewardSeen.colour = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

class VnRewardTest : public GmVendorKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();  // another suite's test may have left its own factory
    GmVendorKit::SetUp();
    account_ = AcctClientGet();
    ASSERT_NE(account_, nullptr);
    s_vnRewardSeen = {};
  }
  // The account holds `amount` units of feature `type`.
  void Feature(uint32_t type, uint32_t amount) { account_->AcctCliRecvMsg16(kVnRewardTypeValue[type], amount, 0); }
  void Points(uint32_t points) { Send(234, {{12, std::to_string(points)}}); }
  FrId Display(uint32_t style) {
    const FrId d = view().Open(11, VnRewardPointsProc, 0, style, u"RewardPoints");
    FrAddHandler(FrGetChild(d, 0), VnRewardTextSpy, 0);
    return d;
  }
  std::string Name(uint32_t type) { return GmTextSpy(TextFromId(UiAccountFeatureInfo(type))); }

 private:
  AcctClient* account_ = nullptr;
};

// {mode, holdings of types 0-4, balance, amount} -> {text, colour, answer to 70}.
TEST_F(VnRewardTest, APriceShowsItsFeatureOrItsPointsInTheColourOfWhatCanBePaid) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t held[5];
    uint32_t balance, amount;
    std::string text;  // "@n": the name of feature type n
    uint32_t colour, canPay;
  };
  const Case cases[] = {
      {"skill price, 999 points", 2, {}, 999, 1000, "1081{1:1000}", VN_REWARD_COLOUR_SHORT, 0},
      {"skill price, 1000 points", 2, {}, 1000, 1000, "1081{1:1000}", VN_REWARD_COLOUR_PLAIN, 1},
      {"covered by type 3", 2, {0, 0, 0, 7, 0}, 0, 1000, "1080{1:1,10:@3}", VN_REWARD_COLOUR_PLAIN, 1},
      {"mode 0 covered by type 1", 0, {0, 2, 0, 0, 0}, 0, 50, "1074{1:1,10:@1}", VN_REWARD_COLOUR_PLAIN, 1},
      {"mode 1 not covered", 1, {4, 0, 0, 0, 0}, 10, 50, "1075{1:50}", VN_REWARD_COLOUR_SHORT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t t = 0; t < 5; ++t) Feature(t, c.held[t]);
    Points(c.balance);
    const FrId d = Display(VN_REWARD_STYLE_WARN);
    FrSendMsg(d, VN_REWARD_MSG_AMOUNT, c.amount, 0);
    FrSendMsg(d, VN_REWARD_MSG_MODE, c.mode, 0);
    std::string want = c.text;
    if (const size_t at = want.find('@'); at != std::string::npos)
      want.replace(at, 2, Name(uint32_t(want[at + 1] - '0')));
    EXPECT_EQ(s_vnRewardSeen.text, want);
    EXPECT_EQ(s_vnRewardSeen.colour, c.colour);
    uint32_t canPay = 9;
    FrSendMsg(d, VN_REWARD_MSG_CAN_PAY, reinterpret_cast<uintptr_t>(&canPay), 0);
    EXPECT_EQ(canPay, c.canPay);
    FrDestroy(d);
  }
}

// The client announces a changed counter by its number (0x10000066).
TEST_F(VnRewardTest, TheBalanceFollowsCounterElevenAndIsRedAtZero) {
  Points(0);
  Display(VN_REWARD_STYLE_BALANCE | VN_REWARD_STYLE_WARN);
  GameEvtSend<GameEvtCharCounterChanged>(11);
  EXPECT_EQ(s_vnRewardSeen.text, "1070{1:0}");
  EXPECT_EQ(s_vnRewardSeen.colour, VN_REWARD_COLOUR_SHORT);
  Points(40);
  s_vnRewardSeen = {};
  GameEvtSend<GameEvtCharCounterChanged>(2);
  EXPECT_EQ(s_vnRewardSeen.text, "") << "another counter";
  GameEvtSend<GameEvtCharCounterChanged>(11);
  EXPECT_EQ(s_vnRewardSeen.text, "1070{1:40}");
  EXPECT_EQ(s_vnRewardSeen.colour, VN_REWARD_COLOUR_PLAIN);
}

TEST_F(VnRewardTest, TheSummaryListsTheHeldFeaturesAndMarksTheModesOne) {
  const FrId s = view().Open(12, VnAccountFeaturesSummaryProc, 0, VN_SUMMARY_STYLE, u"Features");
  uint32_t none = 9;
  FrSendMsg(s, VN_SUMMARY_MSG_NONE_HELD, reinterpret_cast<uintptr_t>(&none), 0);
  EXPECT_EQ(none, 1u);
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)), "1066{10:3{}}");
  Feature(1, 2);
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)), "1066{10:1065{1:2,10:" + Name(1) + "}}")
      << "one feature: its entry alone";
  Feature(3, 5);
  FrSendMsg(s, VN_SUMMARY_MSG_NONE_HELD, reinterpret_cast<uintptr_t>(&none), 0);
  EXPECT_EQ(none, 0u);
  const std::string one = "1065{1:2,10:" + Name(1) + "}", three = "1065{1:5,10:" + Name(3) + "}";
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)), "1066{10:1067{10:" + three + ",11:" + one + "}}");
  // The account's value event rebuilt the control's text, and so does a new mode.
  Array<wchar> shown;
  CtlTextMlGetSourceText(FrGetChild(s, 0), &shown);
  EXPECT_EQ(GmTextSpy(shown.Data()), GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)));
  FrSendMsg(s, VN_SUMMARY_MSG_MODE, 2, 0);
  CtlTextMlGetSourceText(FrGetChild(s, 0), &shown);
  EXPECT_EQ(GmTextSpy(shown.Data()), GmTextSpy(VnAccountFeaturesText(2)));
  const std::string marked = "8{7:\"<c=@Quest>\"}+" + three + "+8{7:\"</c>\"}";
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(2)), "1066{10:1067{10:" + marked + ",11:" + one + "}}");
  // Three and more: the last two joined, the earlier ones in front.
  Feature(4, 1);
  Feature(0, 3);
  const std::string four = "1065{1:1,10:" + Name(4) + "}", zero = "1065{1:3,10:" + Name(0) + "}";
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)),
            "1066{10:1068{10:" + four + ",11:1068{10:" + three + ",11:1069{10:" + one + ",11:" + zero + "}}}}");
  Feature(2, 4);
  const std::string two = "1065{1:4,10:" + Name(2) + "}";
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)),
            "1066{10:1068{10:" + four + ",11:1068{10:" + three + ",11:1068{10:" + two + ",11:1069{10:" + one +
                ",11:" + zero + "}}}}}");
}

// The account's own names with type 3's missing from the content.
uint32_t VnRewardNameless3(uint32_t type) { return type == 3 ? 100298 : UiAccountFeatureInfo(type); }

// A held feature whose name the content lacks shows the placeholder text 3
// wherever its name goes, not the "no text" id.
TEST_F(VnRewardTest, AHeldFeatureWithoutANameShowsThePlaceholder) {
  VnSetFeatureNameSourceForTest(VnRewardNameless3);
  Feature(1, 2);
  Feature(3, 5);
  const std::string one = "1065{1:2,10:" + Name(1) + "}", three = "1065{1:5,10:3{}}";
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)), "1066{10:1067{10:" + three + ",11:" + one + "}}");
  EXPECT_EQ(GmTextSpy(VnAccountFeaturesText(2)),
            "1066{10:1067{10:8{7:\"<c=@Quest>\"}+" + three + "+8{7:\"</c>\"},11:" + one + "}}")
      << "marked as the mode's feature";
  const FrId s = view().Open(12, VnAccountFeaturesSummaryProc, 0, VN_SUMMARY_STYLE, u"Features");
  Array<wchar> shown;
  CtlTextMlGetSourceText(FrGetChild(s, 0), &shown);
  EXPECT_EQ(GmTextSpy(shown.Data()), GmTextSpy(VnAccountFeaturesText(VN_REWARD_MODE_NONE)));
  // The price it covers names it the same way.
  const FrId d = Display(0);
  FrSendMsg(d, VN_REWARD_MSG_AMOUNT, 1000, 0);
  FrSendMsg(d, VN_REWARD_MSG_MODE, 2, 0);
  EXPECT_EQ(s_vnRewardSeen.text, "1080{1:1,10:3{}}");
}

}  // namespace

namespace {

// Cell 2 x slot (+1 held) by profession; the slots follow the icon sheet.
TEST(VnProfessionCells, SlotByProfession) {
  const uint32_t order[] = {1, 2, 5, 6, 4, 3, 7, 8, 10, 9};
  for (uint32_t slot = 0; slot < 10; ++slot) {
    EXPECT_EQ(VnProfessionCell(order[slot], false), 2 * slot) << order[slot];
    EXPECT_EQ(VnProfessionCell(order[slot], true), 2 * slot + 1) << order[slot];
  }
  EXPECT_EQ(VnProfessionCell(0, false), 20u);
  EXPECT_EQ(VnProfessionCell(11, true), 21u);
}

TEST_F(VnRewardTest, AProfessionButtonKeepsItsProfessionAndNamesItInItsTip) {
  const FrId b = view().Open(13, VnProfessionButtonProc, 0, 0x8000, u"Profession");
  uint32_t profession = 0;
  FrSendMsg(b, VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&profession), 0);
  EXPECT_EQ(profession, VN_PROFESSION_NONE);
  FrSendMsg(b, VN_PROFESSION_MSG_SET, 9, 0);
  FrSendMsg(b, VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&profession), 0);
  EXPECT_EQ(profession, 9u);
  EXPECT_TRUE(FrHasTooltip(b)) << "the profession's name";
  // {toggled on, pointer over} -> the content layers drawn: the icon on 0,
  // the toggled overlay on 1, the hover overlay on 2.
  struct Case {
    uint32_t toggled;
    bool over;
    const char* layers;
  };
  const Case cases[] = {{0, false, "models 0:1"},
                        {1, false, "models 0:1 1:1"},
                        {1, true, "models 0:1 1:1 2:1"},
                        {0, true, "models 0:1 2:1"}};
  FrShow(b, 1);
  FrSetRect(b, Vec2{4, 4}, Vec2{32, 32});
  for (const Case& c : cases) {
    CtlSendMsg71(b, c.toggled);
    input().Move(c.over ? Vec2{20, 20} : Vec2{1000, 700});
    Frame();
    const std::string line = spy().Line(b);
    EXPECT_EQ(line.substr(line.find("models")), c.layers) << c.toggled << c.over;
  }
  FrSendMsg(b, VN_PROFESSION_MSG_SET, VN_PROFESSION_NONE, 0);
  EXPECT_FALSE(FrHasTooltip(b)) << "no profession, no name";
  FrDestroy(b);
}

}  // namespace

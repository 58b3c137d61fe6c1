// The tabard designer page opened by the vendor's notice (196 of kind 9 with
// the price), with the player's guild, rank and stored design from the
// server half and a seeded generator: the accept rule, the request the
// server half receives, the answers, the layout switches and the zoom.
#include "Base/rtl/RandomApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVnGtPrice = 1000;
using Words = std::array<uint32_t, 7>;
constexpr Words kVnGtStored{0x3A, 0x5C, 0x7E, 6, 29, 140, 55};
const char kVnGtKey[] = "hex:11111111111111111111111111111111";

// The framings the doll is asked for.
std::vector<uint32_t> g_vnGtLooks;
uint32_t VnGtLookSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_AGENT_DOLL_MSG_LOOK && p1) g_vnGtLooks.push_back(reinterpret_cast<const uint32_t*>(p1)[0]);
  return FrCallNextProc(msg, p1, p2);
}

class VnGuildTabardTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();
    GmVendorKit::SetUp();
    RandSeed(3, 5);
  }
  // The own guild's record: state 40 with the design, or 10 (incomplete).
  void Guild(const Words& design, uint32_t state = 40) {
    std::vector<LoopbackFieldValue> f{{1, "1"}, {2, kVnGtKey}, {3, "\"Quill Keepers\""}, {4, "\"QK\""},
                                      {5, std::to_string(state)}, {6, "0"}};
    for (uint32_t i = 0; i < 7; ++i) f.push_back({7 + i, std::to_string(design[i])});
    for (auto [field, value] : std::vector<std::pair<uint32_t, const char*>>{
             {14, "1"}, {15, "10"}, {16, "0"}, {17, "12"}, {18, "13"}, {19, "0"}})
      f.push_back({field, value});
    Send(292, f);
  }
  void Join(uint32_t rank) {
    Send(283, {{1, "1"}, {2, kVnGtKey}, {3, std::to_string(rank)}});
    Send(287);
  }
  void Rank(uint32_t rank) { Send(288, {{1, std::to_string(rank)}}); }
  FrId Open() {
    Begin(11);
    Notice196(VN_PAGE_GUILD_TABARD, kVnGtPrice);
    return Page(VN_PAGE_GUILD_TABARD);
  }
  static bool Enabled(FrId page) { return FrIsEnabled(FrGetChild(page, VN_TABARD_CHILD_ACCEPT)) != 0; }
  static uint32_t Layout(FrId page) {
    VnGuildTabardDesign d{};
    return FrSendMsg(page, VN_TABARD_PAGE_MSG_DESIGN, 0, reinterpret_cast<uintptr_t>(&d));
  }
  static Words Design(FrId page) {
    VnGuildTabardDesign d{};
    FrSendMsg(page, VN_TABARD_PAGE_MSG_DESIGN, 0, reinterpret_cast<uintptr_t>(&d));
    Words w;
    std::copy(d.words, d.words + 7, w.begin());
    return w;
  }
  // The player steps the pattern right once (the pattern picker's change).
  static void StepRight(FrId page) {
    Press(FrGetChild(page, VN_TABARD_CHILD_PATTERN), VN_TABARD_PATTERN_CHILD_RIGHT);
  }
  static void StepLeft(FrId page) { Press(FrGetChild(page, VN_TABARD_CHILD_PATTERN), VN_TABARD_PATTERN_CHILD_LEFT); }
};

TEST_F(VnGuildTabardTest, TheAcceptButtonFollowsGuildGoldRankAndChange) {
  struct Case {
    const char* name;
    bool guild, complete;
    uint32_t gold, rank;
    bool change, enabled;
  };
  const Case cases[] = {
      {"all allow", true, true, kVnGtPrice, 5, true, true},
      {"gold one short", true, true, kVnGtPrice - 1, 5, true, false},
      {"rank 4", true, true, kVnGtPrice, 4, true, false},
      {"the stored design unchanged", true, true, kVnGtPrice, 5, false, false},
      {"an incomplete record: a random start, nothing to compare", true, false, kVnGtPrice, 5, false, true},
      {"an incomplete record, rank 4", true, false, kVnGtPrice, 4, false, false},
      {"no guild", false, false, kVnGtPrice, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.guild) {
      Guild(kVnGtStored, c.complete ? 40 : 10);
      Join(c.rank);
    } else {
      Send(284);
    }
    CarriedGold(c.gold);
    const FrId page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(Layout(page), c.guild ? 2u : 1u);
    if (c.change) StepRight(page);
    EXPECT_EQ(FrGetChild(page, VN_TABARD_CHILD_ACCEPT) && Enabled(page), c.enabled);
  }
}

TEST_F(VnGuildTabardTest, AStoredDesignShowsUnchangedAndAChangeBackDisablesAgain) {
  Guild(kVnGtStored);
  Join(5);
  CarriedGold(kVnGtPrice);
  const FrId page = Open();
  EXPECT_EQ(Design(page), kVnGtStored) << "word 6 carried, the crossed colours kept";
  EXPECT_FALSE(Enabled(page));
  StepRight(page);
  EXPECT_TRUE(Enabled(page));
  StepLeft(page);
  EXPECT_EQ(Design(page), kVnGtStored);
  EXPECT_FALSE(Enabled(page));
  // The rank and the gold are read again at their events.
  StepRight(page);
  Rank(4);
  EXPECT_FALSE(Enabled(page));
  Rank(5);
  EXPECT_TRUE(Enabled(page));
  CarriedGold(kVnGtPrice - 1);
  EXPECT_FALSE(Enabled(page));
}

// The words travel as bytes: a pattern, variant or emblem past its end can
// come, a packed colour past 255 cannot.
TEST_F(VnGuildTabardTest, ABadStoredWordStartsAsZeroAndCanBeBought) {
  Guild(Words{0x11, 0x21, 0x43, 12, 40, 200, 9});
  Join(5);
  CarriedGold(kVnGtPrice);
  const FrId page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(Design(page), (Words{0x11, 0x21, 0x43, 0, 0, 0, 9}));
  EXPECT_TRUE(Enabled(page)) << "differs from the stored words";
  size_t lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("out of range") != std::string::npos;
  EXPECT_EQ(lines, 3u) << "one line for each word";
}

TEST_F(VnGuildTabardTest, TheRequestCarriesThePriceAndTheDesignAndWaitsForItsAnswer) {
  Guild(kVnGtStored);
  Join(5);
  CarriedGold(kVnGtPrice);
  const FrId page = Open();
  StepRight(page);
  const Words want = Design(page);
  EXPECT_EQ(want, (Words{0x3A, 0x5C, 0x7E, 6, 30, 140, 55}));
  SentOf(62);

  // The sender refusing (the own character cannot act): nothing pending.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_TABARD_CHILD_ACCEPT);
  EXPECT_TRUE(SentOf(62).empty());
  EXPECT_TRUE(Enabled(page));
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);

  Press(page, VN_TABARD_CHILD_ACCEPT);
  const std::vector<std::vector<uint32_t>> sent = SentOf(62);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<uint32_t>{kVnGtPrice, want[0], want[1], want[2], want[3], want[4], want[5],
                                            want[6]}));
  EXPECT_FALSE(Enabled(page));
  CarriedGold(kVnGtPrice + 5);
  EXPECT_FALSE(Enabled(page)) << "pending";

  // Answers of other kinds change nothing.
  Send(199, {{1, "4"}, {2, "3"}});
  Send(205, {{1, "4"}});
  EXPECT_FALSE(FrGetChild(page, VN_TABARD_CHILD_BOX));
  EXPECT_FALSE(Enabled(page));
  ASSERT_TRUE(Window());

  // A refusal shows its text, keeps the design and frees the button.
  Send(199, {{1, "9"}, {2, "3"}});
  EXPECT_TRUE(FrGetChild(page, VN_TABARD_CHILD_BOX));
  EXPECT_EQ(Design(page), want);
  EXPECT_TRUE(Enabled(page));
  EXPECT_TRUE(FrGetChild(page, VN_TABARD_CHILD_HELP)) << "the help text stays";

  // A success closes the window.
  Press(page, VN_TABARD_CHILD_ACCEPT);
  EXPECT_EQ(SentOf(62).size(), 1u);
  Send(205, {{1, "9"}});
  Frame();
  EXPECT_FALSE(Window());
}

TEST_F(VnGuildTabardTest, TheLayoutFollowsTheGuildWithoutClosingTheWindow) {
  CarriedGold(kVnGtPrice);
  const FrId page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(Layout(page), 1u);
  EXPECT_FALSE(FrGetChild(page, VN_TABARD_CHILD_ACCEPT));
  EXPECT_TRUE(FrGetChild(page, VN_TABARD_CHILD_CANCEL));

  Guild(kVnGtStored);
  Join(5);
  ASSERT_TRUE(Window());
  EXPECT_EQ(Page(VN_PAGE_GUILD_TABARD), page);
  EXPECT_EQ(Layout(page), 2u);
  EXPECT_TRUE(FrGetChild(page, VN_TABARD_CHILD_EMBLEM));
  EXPECT_EQ(Design(page), kVnGtStored);

  Send(284);
  EXPECT_EQ(Layout(page), 1u);
  EXPECT_FALSE(FrGetChild(page, VN_TABARD_CHILD_DOLL));
  // The designer's subscriptions went with it: its answers and gold do nothing now.
  CarriedGold(kVnGtPrice - 1);
  Send(205, {{1, "9"}});
  Frame();
  EXPECT_TRUE(Window());
  EXPECT_EQ(Layout(page), 1u);

  Press(page, VN_TABARD_CHILD_CANCEL);
  Frame();
  EXPECT_FALSE(Window());
}

TEST_F(VnGuildTabardTest, RandomDrawsEveryPickerAndTheZoomToggles) {
  Guild(kVnGtStored);
  Join(5);
  CarriedGold(kVnGtPrice);
  const FrId page = Open();
  RandSeed(3, 5);
  std::vector<uint32_t> r;
  for (int i = 0; i < 9; ++i) r.push_back(RandUint());
  RandSeed(3, 5);
  Press(page, VN_TABARD_CHILD_RANDOM);
  // Colours (brightness then index for slots 0, 1, 2), then the emblem, then the pattern.
  const Words w = Design(page);
  EXPECT_EQ(w[0], (r[1] & 15) * 16 + (r[0] & 15));
  EXPECT_EQ(w[2], (r[3] & 15) * 16 + (r[2] & 15));
  EXPECT_EQ(w[1], (r[5] & 15) * 16 + (r[4] & 15));
  const uint32_t k = r[6] % 172;
  EXPECT_EQ(w[5], k == 140 ? 141u : k);
  EXPECT_EQ(w[3], r[7] % 9);
  EXPECT_EQ(w[4], r[8] % 32);
  EXPECT_EQ(w[6], 55u);

  // Zoom: 6, then back to 1.
  const FrId doll = FrGetChild(page, VN_TABARD_CHILD_DOLL);
  ASSERT_TRUE(doll);
  g_vnGtLooks.clear();
  FrAddHandler(doll, VnGtLookSpy, 0);
  Press(page, VN_TABARD_CHILD_ZOOM);
  Press(page, VN_TABARD_CHILD_ZOOM);
  EXPECT_EQ(g_vnGtLooks, (std::vector<uint32_t>{6, 1}));
}

}  // namespace

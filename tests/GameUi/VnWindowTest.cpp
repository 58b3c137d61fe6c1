// The vendor window opened by dialog notices from the server half: one tab
// per notice in arrival order, the tab switch heard by every page, a page
// closing the whole window, the kinds without a page; the records the pages
// read; the refusal texts and the bag preferences.
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the pages' recording handlers saw: "70:<page id>" for a tab switch,
// "11:<page id>" for a page freed.
std::vector<std::string> s_vnWinSeen;
uint32_t VnWinTestPageSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == VN_PAGE_MSG_TAB_SWITCH || msg->message == FR_MSG_DETACH)
    s_vnWinSeen.push_back(std::to_string(msg->message) + ":" + std::to_string(FrGetChildId(msg->frameId)));
  return FrCallNextProc(msg, p1, p2);
}

class VnWindowTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();  // the skill list of the learning page reads its grouping
    s_vnWinSeen.clear();
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }
  std::unique_ptr<PrDefaultsScope> prefs_;
  // The three notices of the first test: sell, buy (factor 1.5), collect.
  void ThreeNotices() {
    Begin(11);
    Notice196(VN_PAGE_SELL, 0);
    Notice203Factor(VN_PAGE_BUY, 1.5f);
    Send(132, {{2, LoopbackHexWords({0})}});  // the collector's sample item: none
    Send(198, {{1, "2"}, {2, "\"Pelts\""}});
  }
  void SpyOnPages() {
    for (int32_t id = 0; CtlPageGetPage(Pages(), id); ++id) FrAddHandler(CtlPageGetPage(Pages(), id), VnWinTestPageSpy, 0);
  }
  std::vector<std::string> Seen() { return std::move(s_vnWinSeen); }
};

TEST_F(VnWindowTest, NoticesGiveOneWindowWithATabEachAndASwitchReachesEveryPage) {
  ThreeNotices();
  ASSERT_TRUE(Window());
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{VN_PAGE_SELL, VN_PAGE_BUY, VN_PAGE_COLLECT}));
  for (int32_t id = 0; id < 3; ++id) {
    ASSERT_TRUE(CtlPageGetPage(Pages(), id)) << id;
    EXPECT_EQ(FrIsVisible(CtlPageGetPage(Pages(), id)) != 0, id == 0) << "the first page shows";
    EXPECT_TRUE(Tab(id)) << id;
  }
  EXPECT_FALSE(CtlPageGetPage(Pages(), 3));
  EXPECT_FALSE(NpcWindow());

  SpyOnPages();
  ClickTab(2);
  EXPECT_TRUE(FrIsVisible(Page(VN_PAGE_COLLECT)));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"70:0", "70:1", "70:2"})) << "once each, in page order";

  // A fresh dialogue re-makes the window with its one tab.
  Begin(12);
  Notice196(VN_PAGE_ACCT_NAME, 0);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{VN_PAGE_ACCT_NAME}));
  std::vector<std::string> freed = Seen();
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::string>{"11:0", "11:1", "11:2"}));
}

TEST_F(VnWindowTest, APageAskingToCloseClosesTheWholeWindow) {
  ThreeNotices();
  SpyOnPages();
  const FrId window = Window();
  // Another forwarded code leaves the window.
  FrNotifyParent(Page(VN_PAGE_BUY), 8, 0, 0);
  EXPECT_TRUE(FrExists(window));
  EXPECT_TRUE(Seen().empty());
  CtlNotifyCode6B(Page(VN_PAGE_BUY));
  EXPECT_FALSE(FrExists(window));
  std::vector<std::string> freed = Seen();
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::string>{"11:0", "11:1", "11:2"})) << "every page freed";
}

TEST_F(VnWindowTest, KindSevenAddsAnEmptyPageAndAKindAboveSixteenNone) {
  Begin(11);
  Notice196(VN_PAGE_UNASSIGNED, 0);
  Notice196(17, 0);
  Notice196(VN_PAGE_SELL, 0);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{VN_PAGE_UNASSIGNED, VN_PAGE_SELL}));
  const FrId empty = Page(VN_PAGE_UNASSIGNED);
  ASSERT_TRUE(empty);
  EXPECT_EQ(FrGetChild(empty, 0), 0u) << "an empty frame";
  EXPECT_EQ(log.Count("VnFrameAddPage (17): no page"), 1u);
  EXPECT_EQ(VnPageRowOf(VN_PAGE_UNASSIGNED).titleText, 100298u);
}

TEST_F(VnWindowTest, BothRowsReachTheWindow) {
  Begin(11);
  Notice203(VN_PAGE_CRAFT, 0);
  Send(202, {{1, "6"}, {2, "1"}});
  ASSERT_TRUE(Window());
  ASSERT_TRUE(NpcWindow());
  EXPECT_TRUE(CtlPageGetPage(Pages(), 0));
  EXPECT_TRUE(CtlPageGetPage(PagesOf(NpcWindow()), 0)) << "the faction page in its own window";
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{VN_PAGE_CRAFT}));
  EXPECT_EQ(log.Count("VendorProc is not built"), 0u);
  EXPECT_EQ(log.Count("VnFrameProc is not built"), 0u);
  EXPECT_EQ(log.Count("VnBagPrefId is not built"), 0u);
}

// The record each service message hands the window (and so its page), by
// the fields the page of that kind reads.
TEST_F(VnWindowTest, EachServiceMessageGivesTheFieldsItsPageReads) {
  struct Row {
    const char* name;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
    std::string want;
  };
  const std::string factor = std::to_string(std::bit_cast<uint32_t>(1.5f));
  const std::vector<Row> rows = {
      {"196: the price in value", 196, {{1, "4"}, {2, "250"}}, "kind 4 value 250"},
      {"198: the collector's text", 198, {{1, "2"}, {2, "\"Pelts\""}}, "kind 2 first 77 values 1 text Pelts"},
      {"201: offered and owned masks", 201, {{1, "5"}, {2, "6"}, {3, "3"}}, "kind 5 first 6 second 3"},
      {"202: the faction", 202, {{1, "6"}, {2, "1"}}, "kind 6 first 1"},
      {"203: the factor's float bits", 203, {{1, "1"}, {2, factor}}, "kind 1 factor 1.5 values 0"},
      {"204: the skills", 204, {{1, "10"}}, "kind 10 pairs 0"},
      {"206: category and batch", 206, {{1, "13"}, {2, "40"}, {3, "5"}, {4, "9"}}, "kind 13 first 40 second 5"},
  };
  Begin(11);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The collector's sample item and a reward come before its notice.
    if (r.id == 198) Send(132, {{2, LoopbackHexWords({77, 5})}});
    events.Take();
    Send(r.id, r.fields);
    const auto got = events.Of<GameEvtCharDialog>();
    ASSERT_EQ(got.size(), 1u);
    const VnPageRecord& rec = *got[0]->RecordAs<GameEvtCharDialog>();
    EXPECT_EQ(rec.partner, 11u);
    std::string seen = "kind " + std::to_string(rec.kind);
    switch (rec.kind) {
      case 4: seen += " value " + std::to_string(rec.value); break;
      case 2:
        seen += " first " + std::to_string(rec.first) + " values " + std::to_string(rec.count) + " text " +
                (rec.text && std::u16string(rec.text) == u"Pelts" ? "Pelts" : "?");
        break;
      case 5: seen += " first " + std::to_string(rec.first) + " second " + std::to_string(rec.second); break;
      case 6: seen += " first " + std::to_string(rec.first); break;
      case 1: {
        const float f = std::bit_cast<float>(rec.first);
        seen += std::string(" factor ") + (f == 1.5f ? "1.5" : std::to_string(f)) + " values " +
                std::to_string(rec.count);
        break;
      }
      case 10: seen += " pairs " + std::to_string(rec.pairCount); break;
      case 13: seen += " first " + std::to_string(rec.first) + " second " + std::to_string(rec.second); break;
      default: break;
    }
    EXPECT_EQ(seen, r.want);
  }
}

TEST(VnSharedTables, ErrorTextsAndBagPreferences) {
  // Codes 0 to 20 for kinds 0, 8 and 3; code 2 depends on the kind.
  const uint32_t common[21] = {1084, 58771, 0,    1083, 1084, 1085, 1086, 1088, 1089, 1087, 1055,
                               1064, 1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093, 1084};
  for (uint32_t kind : {0u, 8u, 3u})
    for (uint32_t code = 0; code <= 20; ++code) {
      const uint32_t want = code != 2 ? common[code] : kind == 0 ? 58770 : kind == 8 ? 1033 : 1084;
      EXPECT_EQ(VnErrorTextId(kind, code), want) << "kind " << kind << " code " << code;
    }
  const uint32_t prefs[6] = {61, 62, 63, 64, 79, 93};
  for (uint32_t bag = 0; bag < 6; ++bag) EXPECT_EQ(VnBagPrefId(bag), prefs[bag]) << bag;
  EXPECT_EQ(VnBagPrefId(21), 93u);
}

}  // namespace

// The hero unlock page opened by the server half's notice 196 of kind 14:
// the heroes of message 120 as entries, the chosen hero's status and
// figure, the reward points (counter 11) against its price, the unlock
// request the server half receives and the answers that end it.
#include "Client/Const/ConstApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmUiSpy.h"
#include "support/gameui/GmVendorKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kKai = 1, kLea = 2, kPerson = 0x3E0E0, kCape = 0x3E0E3;

struct Offer {
  uint32_t hero, profession, first, second;
  bool unlocked;
};

class VnUnlockHeroTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    AvRecorder::Get().Reset();
  }

  FrId Open(uint32_t points) {
    // A counter set from 0 is no news: the page reads this one when it opens.
    Points(points);
    Begin(11);
    Notice196(VN_PAGE_UNLOCK_HERO, 0);
    return Page(VN_PAGE_UNLOCK_HERO);
  }
  // Message 120: one group repeat a hero.
  void List(const std::vector<Offer>& heroes) {
    std::string ids, professions, firsts, seconds, flags;
    for (const Offer& o : heroes) {
      const char* comma = ids.empty() ? "" : ",";
      ids += comma + std::to_string(o.hero);
      professions += comma + std::to_string(o.profession);
      firsts += comma + std::to_string(o.first);
      seconds += comma + std::to_string(o.second);
      flags += comma + std::string(o.unlocked ? "1" : "0");
    }
    Send(120, {{1, "0"}, {3, ids}, {4, professions}, {5, firsts}, {6, seconds}, {7, flags}});
  }
  void Points(uint32_t points) { Send(234, {{12, std::to_string(points)}}); }
  void Answer(uint32_t message, uint32_t kind, uint32_t code = 0) {
    if (message == 205) Send(205, {{1, std::to_string(kind)}});
    else Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}});
  }

  static uint32_t Price(uint32_t hero) { return ConstGetHero(hero)->a; }
  static FrId List(FrId page) { return FrGetChild(page, VN_UHERO_CHILD_LIST); }
  static FrId Entries(FrId page) {
    return CtlViewGetContent(FrGetChild(List(page), VN_UHERO_LIST_CHILD_VIEW));
  }
  static FrId Entry(FrId page, uint32_t hero) { return CtlFrameListGetItem(Entries(page), int32_t(hero)); }
  static FrId Detail(FrId page) { return FrGetChild(List(page), VN_UHERO_LIST_CHILD_DETAIL); }
  static std::vector<uint32_t> EntryIds(FrId page) {
    std::vector<uint32_t> out;
    int32_t child = 0;
    for (FrId e = CtlFrameListStep(Entries(page), CTL_FLIST_FIRST, 0, &child); e;
         e = CtlFrameListStep(Entries(page), CTL_FLIST_NEXT, child, &child))
      out.push_back(uint32_t(child));
    return out;
  }
  static void Click(FrId page, uint32_t hero, uint32_t code = VN_ITEM_NOTIFY_CLICK) {
    FrNotifyParent(Entry(page, hero), code, 0, 0);
  }
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  }
  static uint32_t Colour(FrId text) { return CtlGetMsg(text, 71, 0, 0); }
  static bool Enabled(FrId page) { return FrIsEnabled(FrGetChild(page, VN_UHERO_CHILD_UNLOCK)) != 0; }
  static FrId Status(FrId page) { return FrGetChild(page, VN_UHERO_CHILD_STATUS); }
  static FrId EntryStatus(FrId page, uint32_t hero) { return FrGetChild(Entry(page, hero), VN_UHERO_ENTRY_CHILD_STATUS); }
  std::vector<uint32_t> Choices() {
    std::vector<uint32_t> out;
    for (const std::vector<uint32_t>& w : Requests(65))
      if (!w.empty()) out.push_back(w[0]);
    return out;
  }
};

// Entries in the server's order, the first chosen; a flagged hero is marked
// unlocked in grey, the others show their price.
TEST_F(VnUnlockHeroTest, EntriesFollowTheListAndItsFlags) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  // A hero listed twice keeps its first offer.
  List({{kLea, 5, kPerson, 0, false}, {kKai, 2, kPerson, 0, true}, {kLea, 7, kCape, 0, true}});
  EXPECT_EQ(EntryIds(page), (std::vector<uint32_t>{kLea, kKai}));
  EXPECT_EQ(TextOf(EntryStatus(page, kKai)), GmTextSpy(TextFromId(1076)));
  EXPECT_EQ(Colour(EntryStatus(page, kKai)), VN_UHERO_COLOUR_UNLOCKED);
  EXPECT_EQ(TextOf(EntryStatus(page, kLea)), GmTextSpy(TextFormatId(4, 1, Price(kLea), 0)));
  VnUnlockHeroData data{};
  FrSendMsg(Entry(page, kLea), VN_UHERO_ENTRY_MSG_GET, reinterpret_cast<uintptr_t>(&data), 0);
  EXPECT_EQ(data.hero, kLea);
  EXPECT_EQ(data.profession, 5u);
  EXPECT_EQ(data.first, kPerson);
  EXPECT_EQ(data.price, Price(kLea));
  // The first entry added is the chosen one.
  EXPECT_EQ(TextOf(Status(page)), GmTextSpy(TextFormatId(54516, 1, Price(kLea), 0)));
}

// {unlocked, points against the price} -> the status text and colour, the
// entry's colour and the unlock button.
TEST_F(VnUnlockHeroTest, TheStatusAndTheButtonFollowThePointsAndTheUnlockedSet) {
  struct Case {
    const char* name;
    bool unlocked;
    int32_t points;  // relative to the price
    uint32_t colour;
    bool enabled;
  };
  const Case cases[] = {
      {"unlocked", true, 5, VN_UHERO_COLOUR_UNLOCKED, false},
      {"one point short", false, -1, VN_UHERO_COLOUR_SHORT, false},
      {"the price exactly", false, 0, VN_UHERO_COLOUR_AFFORDABLE, true},
      {"one point over", false, 1, VN_UHERO_COLOUR_AFFORDABLE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId page = Open(1);
    ASSERT_TRUE(page);
    Points(Price(kKai) + c.points);
    List({{kKai, 2, kPerson, 0, c.unlocked}});
    Click(page, kKai);
    ASSERT_TRUE(FrIsVisible(Status(page)));
    EXPECT_EQ(TextOf(Status(page)), c.unlocked ? GmTextSpy(TextFormatId(54559, 10, TextFromId(ConstGetHero(kKai)->nameId), 0))
                                               : GmTextSpy(TextFormatId(54516, 1, Price(kKai), 0)));
    EXPECT_EQ(Colour(Status(page)), c.colour);
    EXPECT_EQ(Colour(EntryStatus(page, kKai)), c.colour);
    EXPECT_EQ(Enabled(page), c.enabled);
  }
}

// Counter 11 rising to the price re-enables the button and recolours the
// entry; counter 12 is no concern of the page's.
TEST_F(VnUnlockHeroTest, RewardPointsRisingEnableTheUnlock) {
  const FrId page = Open(Price(kKai) - 1);
  ASSERT_TRUE(page);
  List({{kKai, 2, kPerson, 0, false}});
  Click(page, kKai);
  EXPECT_FALSE(Enabled(page));
  Send(234, {{12, std::to_string(Price(kKai) - 1)}, {13, "500"}});
  EXPECT_FALSE(Enabled(page)) << "counter 12";
  Points(Price(kKai));
  EXPECT_TRUE(Enabled(page));
  EXPECT_EQ(Colour(EntryStatus(page, kKai)), VN_UHERO_COLOUR_AFFORDABLE);
  EXPECT_EQ(TextOf(FrGetChild(page, VN_UHERO_CHILD_BALANCE)), GmTextSpy(TextFormatId(1070, 1, Price(kKai), 0)));
}

// A double click presses the unlock button only when it is enabled; the
// request names the hero; a confirmation of kind 15 leaves it pending, of
// kind 14 marks the entry unlocked.
TEST_F(VnUnlockHeroTest, AnUnlockWaitsForItsConfirmation) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  List({{kKai, 2, kPerson, 0, true}, {kLea, 5, kPerson, 0, false}});
  Choices();
  Click(page, kKai);
  Click(page, kKai, VN_ITEM_NOTIFY_DOUBLE);
  EXPECT_TRUE(Choices().empty()) << "an unlocked hero";
  Click(page, kLea);
  Click(page, kLea, VN_ITEM_NOTIFY_DOUBLE);
  EXPECT_EQ(Choices(), (std::vector<uint32_t>{kLea | 0x0E000000}));
  EXPECT_FALSE(Enabled(page));
  Answer(205, VN_PAGE_UNLOCK_ITEM);
  EXPECT_FALSE(Enabled(page)) << "another page's confirmation";
  EXPECT_EQ(TextOf(EntryStatus(page, kLea)), GmTextSpy(TextFormatId(4, 1, Price(kLea), 0)));
  Answer(205, VN_PAGE_UNLOCK_HERO);
  EXPECT_EQ(TextOf(EntryStatus(page, kLea)), GmTextSpy(TextFromId(1076)));
  EXPECT_EQ(Colour(Status(page)), VN_UHERO_COLOUR_UNLOCKED);
  EXPECT_FALSE(Enabled(page)) << "unlocked now";
}

// A refusal ends the request and shows its box in place of the last one;
// the hero stays locked; a refusal with nothing pending changes nothing.
TEST_F(VnUnlockHeroTest, ARefusalShowsItsBoxAndKeepsTheHeroLocked) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  List({{kLea, 5, kPerson, 0, false}});
  Answer(199, VN_PAGE_UNLOCK_HERO, 1);
  EXPECT_FALSE(FrGetChild(page, VN_UHERO_CHILD_BOX)) << "nothing pending";
  Click(page, kLea);
  Press(page, VN_UHERO_CHILD_UNLOCK);
  Answer(199, VN_PAGE_UNLOCK_HERO, 1);
  const FrId first = FrGetChild(page, VN_UHERO_CHILD_BOX);
  ASSERT_TRUE(first);
  EXPECT_EQ(BoxText(page, VN_UHERO_CHILD_BOX), GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_UNLOCK_HERO, 1))));
  EXPECT_TRUE(Enabled(page));
  EXPECT_EQ(TextOf(EntryStatus(page, kLea)), GmTextSpy(TextFormatId(4, 1, Price(kLea), 0)));
  Press(page, VN_UHERO_CHILD_UNLOCK);
  Answer(199, VN_PAGE_UNLOCK_HERO, 2);
  EXPECT_NE(FrGetChild(page, VN_UHERO_CHILD_BOX), first);
  EXPECT_EQ(BoxText(page, VN_UHERO_CHILD_BOX), GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_UNLOCK_HERO, 2))));
}

// A second list replaces the first: no doubled entries, its own first
// entry chosen, the unlocked set kept; a confirmation for a hero whose entry went
// away still unlocks it.
TEST_F(VnUnlockHeroTest, ASecondListReplacesTheFirst) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  List({{kKai, 2, kPerson, 0, true}, {kLea, 5, kPerson, 0, false}});
  Click(page, kLea);
  Press(page, VN_UHERO_CHILD_UNLOCK);
  List({{kKai, 2, kPerson, 0, false}});
  EXPECT_EQ(EntryIds(page), (std::vector<uint32_t>{kKai}));
  EXPECT_EQ(TextOf(Status(page)), GmTextSpy(TextFormatId(54559, 10, TextFromId(ConstGetHero(kKai)->nameId), 0)))
      << "the new list's first entry is chosen, unlocked by the first list's flag";
  Answer(205, VN_PAGE_UNLOCK_HERO);
  List({{kKai, 2, kPerson, 0, false}, {kLea, 5, kPerson, 0, false}});
  Click(page, kKai);
  EXPECT_EQ(Colour(Status(page)), VN_UHERO_COLOUR_UNLOCKED) << "the set remembers the first list";
  Click(page, kLea);
  EXPECT_EQ(Colour(Status(page)), VN_UHERO_COLOUR_UNLOCKED) << "confirmed after its entry went away";
  EXPECT_FALSE(Enabled(page));
}

// The selection builds one composite from the hero's two appearance values
// and shows its name; no selection disables the panel.
TEST_F(VnUnlockHeroTest, TheDetailPanelShowsTheChosenHero) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  AvRecorder::Get().TakeCalls();
  List({{kKai, 2, kPerson, kCape, false}});  // the first entry is chosen as it comes
  const auto calls = AvRecorder::Get().CallsOf("CpsCreateComposite");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 3u);
  EXPECT_EQ(calls[0].args[0].u32, kPerson);
  EXPECT_EQ(calls[0].args[1].u32, kCape);
  EXPECT_EQ(calls[0].args[2].floats, (std::vector<float>{0, 0, 0})) << "made at the origin";
  const FrId detail = Detail(page);
  EXPECT_TRUE(FrIsEnabled(FrGetChild(detail, VN_UHERO_DETAIL_CHILD_NAME)));
  EXPECT_EQ(TextOf(FrGetChild(detail, VN_UHERO_DETAIL_CHILD_NAME)), GmTextSpy(TextFromId(ConstGetHero(kKai)->nameId)));
  FrSendMsg(Detail(page), VN_UHERO_DETAIL_MSG_CLEAR, 0, 0);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(detail, VN_UHERO_DETAIL_CHILD_FIGURE)));
}

// With composites that have a figure: the figure holds the chosen hero's
// composite and its model, the page keeps no handle of its own (one live
// composite per choice), and another choice replaces it.
class VnUnlockHeroFigureTest : public VnUnlockHeroTest {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    VnUnlockHeroTest::SetUp();
    GmFigureStandIn(archive_);
  }
  void TearDown() override {
    VnUnlockHeroTest::TearDown();
    GmFigureStandInForget();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};

TEST_F(VnUnlockHeroFigureTest, TheFigureHoldsTheChosenHerosComposite) {
  const uint32_t before = AvRecorder::LiveComposites();
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  List({{kKai, 2, kPerson, kCape, false}, {kLea, 5, kPerson, 0, false}});
  const GmDoll* figure = GmDollTestFind(FrGetChild(Detail(page), VN_UHERO_DETAIL_CHILD_FIGURE));
  ASSERT_NE(figure, nullptr);
  const HComposite first = figure->composite;
  EXPECT_NE(first, nullptr) << "the figure keeps the composite it was handed";
  EXPECT_NE(figure->model, nullptr);
  EXPECT_EQ(AvRecorder::LiveComposites(), before + 1) << "the page closed its own handle";
  Click(page, kLea);
  Frame();
  EXPECT_EQ(AvRecorder::Get().CallsOf("CpsCreateComposite").size(), 2u);
  EXPECT_NE(figure->model, nullptr);
  EXPECT_EQ(AvRecorder::LiveComposites(), before + 1) << "the first hero's composite went with its choice";
}

// The panel takes at most half of the list's height.
TEST_F(VnUnlockHeroTest, TheDetailPanelHidesInAShortList) {
  const FrId page = Open(2000);
  ASSERT_TRUE(page);
  const FrId list = List(page);
  for (const auto& [height, shown] : {std::pair{400.0f, true}, std::pair{200.0f, false}}) {
    FrSetSize(list, Vec2{380, height});
    Frame();
    EXPECT_EQ(FrIsVisible(Detail(page)) != 0, shown) << height;
  }
}

}  // namespace

// The creation doll: which items the pre-game scene's character wears at
// each step, items that wait for their files (the download request, the
// indicator's icons, the item shown once the archive has the file), what an
// appearance change clears, and the readiness cache going with the last doll.
#include "Base/rtl/FileApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/CrKit.h"
#include "support/worldstate/WsWorldStub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The item files the kit's items are made of.
constexpr uint32_t kCrDollItemFile = 0x3E0FF;

class CrDollTest : public CrKit {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    CrKit::SetUp();
    world_ = std::make_unique<WsWorldStub>();
  }
  void TearDown() override {
    CrKit::TearDown();
    world_.reset();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  // The window at `step` with the server's inventory, the items' files present or not.
  void Open(uint32_t step, bool filesPresent) {
    if (filesPresent) archive_.Add(kCrDollItemFile, 0, {1, 2, 3, 4});
    Inventory();
    OpenWindow();
    CrContextOnProfession(Ctx(), 1);
    Later(CR_PROFESSION_WAIT_MS);
    CrContextSetStep(Ctx(), step);
    Frame(16);
  }
  // The items sent since the last call.
  static std::vector<std::string> Items() { return std::exchange(CrKitSeenNow().items, {}); }
  // The last item sent for `kind` in `items` ("" when none).
  static std::string LastFor(const std::vector<std::string>& items, uint32_t kind) {
    const std::string tail = ":" + std::to_string(kind);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->size() > tail.size() && it->compare(it->size() - tail.size(), tail.size(), tail) == 0) return *it;
    return "";
  }
  CrDownloadState Download() const {
    CrDownloadState s{};
    FrSendMsg(FrGetChild(Kid(CR_CHILD_DOLL), 0), CR_DOWNLOAD_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  size_t FileRequests(uint32_t file) const {
    size_t n = 0;
    for (const WsDownloadRecorder::Request& r : world_->downloads.requests)
      if (std::find(r.ids.begin(), r.ids.end(), file) != r.ids.end() && r.flags == 16) ++n;
    return n;
  }

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
  std::unique_ptr<WsWorldStub> world_;
};

// Kinds 0 and 1 (the hands) and 4 (the head) only at the body step, the head
// only with the headgear option; the others at every doll step.
TEST_F(CrDollTest, EachStepShowsItsKindsOfItem) {
  struct Case {
    uint32_t step;
    bool headgear;
    uint32_t kind;
    bool shown;
  } cases[] = {
      {CR_STEP_APPEARANCE, true, 0, false}, {CR_STEP_APPEARANCE, true, 4, false}, {CR_STEP_APPEARANCE, true, 2, true},
      {CR_STEP_BODY, false, 0, true},       {CR_STEP_BODY, false, 1, true},       {CR_STEP_BODY, false, 4, false},
      {CR_STEP_BODY, true, 4, true},        {CR_STEP_NAME, true, 1, false},       {CR_STEP_NAME, true, 3, true},
  };
  Open(CR_STEP_APPEARANCE, true);
  const uint32_t kinds[] = {0, 1, 2, 3, 4};
  for (uint32_t kind : kinds) CrContextOnItemAdded(Ctx(), Equip(700 + kind, kind));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " headgear " << c.headgear << " kind " << c.kind);
    CrContextSetStep(Ctx(), CR_STEP_SEX);
    if (c.headgear) CrContextSetFlags(Ctx(), CR_OPTION_HEADGEAR);
    else CrContextClearFlags(Ctx(), CR_OPTION_HEADGEAR);
    Items();
    CrContextSetStep(Ctx(), c.step);
    const std::string expected = std::to_string(c.shown ? 700 + c.kind : 0) + ":" + std::to_string(c.kind);
    EXPECT_EQ(LastFor(Items(), c.kind), expected);
  }
  // The headgear option alone puts the head piece on and takes it off.
  CrContextSetStep(Ctx(), CR_STEP_BODY);
  CrContextClearFlags(Ctx(), CR_OPTION_HEADGEAR);
  Items();
  CrContextSetFlags(Ctx(), CR_OPTION_HEADGEAR);
  EXPECT_EQ(Items(), std::vector<std::string>{"704:4"});
}

// A missing file: the kind shows nothing, the file is asked for once with
// flag 16 and the kind's icon joins the indicator; within one frame of the
// file's arrival the item is worn, the icon leaves and the words fade out.
TEST_F(CrDollTest, AnItemWaitsForItsFilesAndIsWornOnceTheyCome) {
  Open(CR_STEP_APPEARANCE, false);
  archive_.Add(kCrDollItemFile, 0, {1, 2, 3, 4}, false);  // on its way
  CrContextOnItemAdded(Ctx(), Equip(702, 2));
  EXPECT_EQ(LastFor(Items(), 2), "0:2");
  EXPECT_EQ(FileRequests(kCrDollItemFile), 1u);
  CrDownloadState s = Download();
  ASSERT_EQ(s.count, 1u);
  EXPECT_EQ(s.entries[0].kind, 2u);
  const FrId words = FrGetChild(FrGetChild(Kid(CR_CHILD_DOLL), 0), 0);
  for (int f = 0; f < 40; ++f) Frame(17);
  EXPECT_FLOAT_EQ(FrGetOpacity(words), 1) << "the words fade in with the first icon";
  EXPECT_TRUE(Items().empty()) << "nothing shown while the file is missing";
  EXPECT_EQ(FileRequests(kCrDollItemFile), 1u) << "asked for once";

  archive_.SetReady(kCrDollItemFile, 0, true);
  Frame(16);
  EXPECT_EQ(Items(), std::vector<std::string>{"702:2"});
  EXPECT_EQ(Download().count, 0u);
  for (int f = 0; f < 40; ++f) Frame(17);
  EXPECT_FLOAT_EQ(FrGetOpacity(words), 0) << "the last icon leaving fades the words out";
  EXPECT_GT(CrDollFileCacheCount(), 0u);
  FrDestroy(window_);
  window_ = 0;
  EXPECT_EQ(CrDollFileCacheCount(), 0u) << "the cache goes with the last doll";
}

// Once the window's play request is out (the created character being
// played) nothing is loaded or shown anew, though the files arrive.
TEST_F(CrDollTest, NothingIsShownAnewWhileThePlayIsPending) {
  Open(CR_STEP_APPEARANCE, false);
  archive_.Add(kCrDollItemFile, 0, {1, 2, 3, 4}, false);
  CrContextOnItemAdded(Ctx(), Equip(702, 2));
  ASSERT_EQ(Download().count, 1u);
  const uint8_t record[4] = {1, 2, 3, 4};
  GameEvtMissionMsg397Rec created{1, 2, 3, 4, u"Dan", 9, 4, record};
  GameEvtSend<GameEvtMissionMsg397>(&created);
  Items();
  archive_.SetReady(kCrDollItemFile, 0, true);
  for (int f = 0; f < 5; ++f) Frame(16);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(Download().count, 1u) << "still listed";
}

// A waiting item taken away stops waiting: its icon leaves and the kind stays empty.
TEST_F(CrDollTest, AWaitingItemTakenAwayStopsWaiting) {
  Open(CR_STEP_APPEARANCE, false);
  const uint32_t item = Equip(703, 3);
  CrContextOnItemAdded(Ctx(), item);
  ASSERT_EQ(Download().count, 1u);
  Send(353, CrKitFields({0, item}));  // the server frees the item
  Frame(16);
  EXPECT_EQ(Download().count, 0u);
  EXPECT_EQ(LastFor(Items(), 3), "0:3");
}

// A change of sex, profession or variant empties all nine kinds before the
// word and puts the items on again; another field sends the word alone.
TEST_F(CrDollTest, AnAppearanceChangeClearsEveryKindOnlyForANewBody) {
  Open(CR_STEP_APPEARANCE, true);
  CrContextOnItemAdded(Ctx(), Equip(702, 2));
  Items();
  CrKitSeenNow().appearances.clear();
  CrContextSetSex(Ctx(), 1 - CrContextGetSex(Ctx()));
  std::vector<std::string> expected;
  for (uint32_t kind = 0; kind < 9; ++kind) expected.push_back("0:" + std::to_string(kind));
  std::vector<std::string> items = Items();
  ASSERT_GE(items.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 9), expected);
  EXPECT_EQ(LastFor(items, 2), "702:2") << "put on again";
  EXPECT_EQ(CrKitSeenNow().appearances.back(), CrContextGetWord(Ctx()));

  // Two faces in turn: at least one of them is a change.
  CrContextSetField(Ctx(), CR_FIELD_FACE, 1);
  Items();
  CrKitSeenNow().appearances.clear();
  CrContextSetField(Ctx(), CR_FIELD_FACE, 2);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(CrKitSeenNow().appearances, std::vector<uint32_t>{CrContextGetWord(Ctx())});
}

// A slot whose dye is on its way to the server keeps what it shows.
TEST_F(CrDollTest, ASlotWithABusyDyeIsSkipped) {
  Open(CR_STEP_BODY, true);
  CrContextOnItemAdded(Ctx(), Equip(702, 2));  // doll slot 1
  CrContextSetSlotDye(Ctx(), 1, 3);
  ASSERT_TRUE(CrContextIsSlotBusy(Ctx(), 1));
  Items();
  FrBroadcastMsg(CR_EVT_STEP, 0, 0);
  EXPECT_EQ(LastFor(Items(), 2), "");
}

// The indicator's row: icons 28 apart after the words; a kind without an
// icon adds nothing; one leaving slides the rest over in one second.
TEST_F(CrDollTest, IndicatorIconsSlideIntoARow) {
  Open(CR_STEP_APPEARANCE, true);
  const FrId indicator = FrGetChild(Kid(CR_CHILD_DOLL), 0);
  for (uint32_t kind : {2u, 0u, 3u, 6u}) FrSendMsg(indicator, CR_DOWNLOAD_MSG_WAIT, kind, 0);
  CrDownloadState s = Download();
  ASSERT_EQ(s.count, 3u) << "kind 0 has no icon";
  const float first = s.entries[0].target;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.entries[i].target, first + 28 * float(i)) << i;
  for (int f = 0; f < 70; ++f) Frame(17);
  FrSendMsg(indicator, CR_DOWNLOAD_MSG_DONE, 2, 0);
  s = Download();
  ASSERT_EQ(s.count, 2u);
  EXPECT_EQ(s.entries[0].kind, 3u);
  EXPECT_FLOAT_EQ(s.entries[0].start, first + 28);
  EXPECT_FLOAT_EQ(s.entries[0].target, first);
  for (int f = 0; f < 15; ++f) Frame(17);
  const FrRect icon = GmInputDriver::RootRect(FrGetChild(indicator, 3 + 1));
  const FrRect row = GmInputDriver::RootRect(indicator);
  EXPECT_NEAR(Download().entries[0].progress, 0.255f, 1e-4) << "a quarter of the way after a quarter second";
  EXPECT_GT(icon.x0 - row.x0, first + 14);
  EXPECT_LT(icon.x0 - row.x0, first + 28) << "on its way over";
}

}  // namespace

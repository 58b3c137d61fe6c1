// What the game-UI kit gives the windows' suites: the game view's answers to
// the windows' queries, hovering, the reset list run after every test, and
// string files with the ids windows fall back on.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiStrings.h"

#include <gtest/gtest.h>

namespace {

class GmUiKitWindowsTest : public GmUiKit {};

TEST_F(GmUiKitWindowsTest, TheViewAnswersTheEquipTargetQueryWhenTold) {
  GameEvtGmEquipTargetRec rec{7};
  GameEvtSend<GameEvtGmEquipTarget>(&rec);
  EXPECT_EQ(rec.agent, 7u) << "no answer set: the sender's preset stays";
  view().equipTarget = 44;
  GameEvtSend<GameEvtGmEquipTarget>(&rec);
  EXPECT_EQ(rec.agent, 44u);
}

TEST_F(GmUiKitWindowsTest, TheViewAnswersTheInventoryWindowsQuery) {
  const FrId inventory = view().Open(GmViewStandIn::kInventoryChild, Proc(1));
  const FrId other = view().Open(40, Proc(1));
  view().aggregateOpen = 1;
  uint32_t open = 0;
  FrNotifyParent(inventory, GmViewStandIn::kInventoryQueryCode, reinterpret_cast<uintptr_t>(&open), 0);
  EXPECT_EQ(open, 1u);
  open = 0;
  FrNotifyParent(other, GmViewStandIn::kInventoryQueryCode, reinterpret_cast<uintptr_t>(&open), 0);
  EXPECT_EQ(open, 0u) << "another window's code 8 is no query";
}

TEST_F(GmUiKitWindowsTest, HoverInAndOut) {
  const FrId w = view().Open(40, Proc(1));
  FrSetRect(w, {200, 300}, {80, 40});
  Frame();
  input().HoverIn(w);
  EXPECT_EQ(FrGetMouseOver(), w);
  input().HoverOut(w);
  EXPECT_EQ(FrGetMouseOver(), view().frame());
  // A frame at the screen's left edge is left on its right.
  FrSetRect(w, {0, 300}, {80, 40});
  Frame();
  input().HoverIn(w);
  EXPECT_EQ(FrGetMouseOver(), w);
  input().HoverOut(w);
  EXPECT_EQ(FrGetMouseOver(), view().frame());
}

// A window class as the inventory's slots keep theirs: an image list loaded
// with the first instance, closed with the last, and a count of instances.
struct GmKitClassState {
  HFrameImageList list = nullptr;
  uint32_t live = 0;
};
GmKitClassState s_gmKitClass;

void GmKitClassReset() {
  if (s_gmKitClass.list) HandleClose(s_gmKitClass.list);
  s_gmKitClass = {};
}
const bool s_gmKitClassRegistered = GmWinResetRegister("GmKitClass", GmKitClassReset);

uint32_t GmKitClassProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH && s_gmKitClass.live++ == 0)
    s_gmKitClass.list = FrImgListCreate(PIXEL_ARGB8888, 0, 0, 16, 16, 4);
  if (msg->message == FR_MSG_DETACH && s_gmKitClass.live && --s_gmKitClass.live == 0) GmKitClassReset();
  return FrCallNextProc(msg, p1, p2);
}

// The test leaves two instances open outside the game view, as a failed
// test would; the kit's tear-down brings the class back to no instance.
class GmUiKitResetTest : public GmUiKit {
 protected:
  void TearDown() override {
    GmUiKit::TearDown();
    EXPECT_EQ(s_gmKitClass.live, 0u);
    EXPECT_EQ(s_gmKitClass.list, nullptr);
  }
};

TEST_F(GmUiKitResetTest, TheResetListRunsAfterEveryTest) {
  ASSERT_TRUE(s_gmKitClassRegistered);
  EXPECT_FALSE(GmWinResetRegister("GmKitClass", nullptr));
  const uint32_t registered = GmWinResetCount();
  EXPECT_TRUE(GmWinResetRegister("GmKitClass again", GmKitClassReset));
  EXPECT_EQ(GmWinResetCount(), registered) << "one function is kept once";
  FrCreate(0, 0, 801, GmKitClassProc, 0, nullptr);
  FrCreate(0, 0, 802, GmKitClassProc, 0, nullptr);
  EXPECT_EQ(s_gmKitClass.live, 2u);
  EXPECT_NE(s_gmKitClass.list, nullptr);
}

class GmUiStringsTest : public GmUiKit {
 protected:
  void SetUp() override {
    strings.Open();
    GmUiKit::SetUp();
  }
  void TearDown() override {
    GmUiKit::TearDown();
    strings.Close();
  }
  GmUiStrings strings;
};

TEST_F(GmUiStringsTest, TheFallbackIdsAndTheTestsOwnHaveTexts) {
  strings.Use({793, 51772});
  for (uint32_t id : {1u, 3u, 4u, 8u, 793u, 51772u}) EXPECT_TRUE(TextHasString(id)) << id;
  for (uint32_t id : {2u, 5u, 792u, 51771u, 60000u}) EXPECT_FALSE(TextHasString(id)) << id;
}

}  // namespace

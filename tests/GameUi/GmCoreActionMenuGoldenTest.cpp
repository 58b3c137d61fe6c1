// The core actions' drop menu drawn through the whole chain into pixels, in
// the content set's art and texts ("[id]"): on background 1, the open list
// for a stance-6 character carrying an attachment, and the one disabled
// entry a mission without core actions leaves.
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/gameui/GmWinStub.h"
#include "support/ui/UiGoldenKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kCaGoldenSubject = 71;
constexpr uint32_t kCaGoldenBackground = 7;  // the scripted procedure that asks for background 1

class GmCoreActionMenuGoldenTest : public UiGoldenKit {
 protected:
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiStrings(0);
    w.AgentView(1);
    w.AgentView(kCaGoldenSubject) = GmWinStub::View{219, 0, 6, 0, 4};
    // The menu's holder asks for background 1 behind it, as the windows that
    // host the menu do.
    ScriptPassOn(kCaGoldenBackground);
    Script(kCaGoldenBackground, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec->mask & 1) FrDrawBackground(msg->frameId, 1, 0, &rec->outer, 0, nullptr);
      return FrCallNextProc(msg, p1, p2);
    });
  }
  // The menu at the screen's bottom left for the subject, its list open.
  FrId OpenMenu() {
    const FrId menu = FrCreate(host, 0, 40, GmCoreActionProc, 0, nullptr);
    FrSetRect(menu, {8, 96}, {112, 24});
    FrAddHandler(menu, Proc(kCaGoldenBackground), 0);
    FrSendMsg(menu, GM_CORE_MENU_SET_AGENT, kCaGoldenSubject, 0);
    Frame();
    FrNotifyParent(FrGetChild(FrGetChild(menu, 0), 0), 7, 0, 0);
    Frame();
    Frame();
    return menu;
  }
  GmWinStub w;
};

TEST_F(GmCoreActionMenuGoldenTest, ActionsOfAStanceSixCharacterWithAnAttachment) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId menu = OpenMenu();
  const GmCoreActionMenu* m = GmCoreActionMenuOf(menu);
  ASSERT_EQ(m->items.Count(), 4u);
  EXPECT_EQ(std::vector<uint32_t>(m->items.Data(), m->items.Data() + 4), (std::vector<uint32_t>{26, 25, 28, 3}));
  ExpectCorner("tests/GameUi/data/GmCoreActionMenu.png", 128, 128);
}

TEST_F(GmCoreActionMenuGoldenTest, TheOneDisabledEntry) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  w.flag4 = 1;
  const FrId menu = OpenMenu();
  const GmCoreActionMenu* m = GmCoreActionMenuOf(menu);
  ASSERT_EQ(m->items.Count(), 1u);
  EXPECT_EQ(m->items[0], GM_CORE_ACTION_ITEM_EMPTY);
  ExpectCorner("tests/GameUi/data/GmCoreActionMenuEmpty.png", 128, 128);
}

}  // namespace

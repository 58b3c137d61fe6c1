// The skill icon control in a frame tree: its messages, the children they
// make and remove, the overlay priority as shown, the icon's cache entries
// and picture, the recharge clock's end and the capture burst.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class GmCtlSkImageTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    spy().NameProc(GmCtlSkImageProc, "SkImage");
    for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) spy().NameProc(GmSkChildProc(c), "fx" + std::to_string(c));
  }
  FrId MakeIcon(uint32_t style = 0) {
    const FrId icon = FrCreate(view().frame(), style, 1, GmCtlSkImageProc, 0, nullptr);
    FrSetRect(icon, Vec2{100, 100}, Vec2{64, 64});
    Frame();
    return icon;
  }
  // The children by id, each with "+" shown or "-" hidden: "1+ 12+".
  static std::string Kids(FrId icon) {
    std::string s;
    for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) {
      const FrId f = FrGetChild(icon, c);
      if (!f) continue;
      if (!s.empty()) s += ' ';
      s += std::to_string(c) + (FrIsVisible(f) ? "+" : "-");
    }
    return s;
  }
  static void Send(FrId icon, uint32_t msg, uintptr_t p = 0) { FrSendMsg(icon, msg, p, 0); }
};

TEST_F(GmCtlSkImageTest, ChargeClockAndOverlaysShareTheIconByPriority) {
  const FrId icon = MakeIcon();
  EXPECT_EQ(Kids(icon), "");
  const uint32_t half[2] = {2, 4}, full[2] = {4, 4};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  EXPECT_EQ(Kids(icon), "1+");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(full));
  EXPECT_EQ(Kids(icon), "");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(Kids(icon), "");

  const GmSkTimePair clock{5, 10};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  EXPECT_EQ(Kids(icon), "1+ 12+");  // the sweep stays beside the clock
  Send(icon, GM_SKIMG_ANIMATED, 1);
  EXPECT_EQ(Kids(icon), "1+ 9- 12+");
  Send(icon, GM_SKIMG_HALF, 1);
  EXPECT_EQ(Kids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HIGHLIGHT, 1);
  EXPECT_EQ(Kids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HALF, 0);
  Send(icon, GM_SKIMG_RECHARGE, 0);
  EXPECT_EQ(Kids(icon), "1- 9+");
  Send(icon, GM_SKIMG_ANIMATED, 0);
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(Kids(icon), "11+");  // the highlight only when nothing else shows
  Send(icon, GM_SKIMG_HIGHLIGHT, 0);
  EXPECT_EQ(Kids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, PlainTogglesAndTheKeyLabel) {
  const FrId icon = MakeIcon();
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 1);
  EXPECT_EQ(Kids(icon), "0+ 5+ 8+ 10+ 14+");
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 0);
  EXPECT_EQ(Kids(icon), "");

  Send(icon, GM_SKIMG_KEY, 33);
  Frame();
  const FrId key = FrGetChild(icon, GM_SKIMG_CHILD_KEY);
  ASSERT_NE(key, 0u);
  spy().NameFrame(u"");
  EXPECT_EQ(spy().Line(key), "#6 [fx6] style 0x100 layer 10 shown opacity 1 at (140, 140)-(164, 164) models 0:1");
  Send(icon, GM_SKIMG_KEY, 117);
  EXPECT_EQ(Kids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, ASkillHoldsItsIconEntryUntilAnotherReplacesIt) {
  const FrId icon = MakeIcon();
  const uint32_t a = UiGetSkillIcon(5), b = UiGetSkillIcon(6);
  ASSERT_NE(a, b);
  Send(icon, GM_SKIMG_SKILL, 5);
  Send(icon, GM_SKIMG_SKILL, 5);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 1u);
  Send(icon, GM_SKIMG_SKILL, 6);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 0u);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 1u);
  Frame();
  GmSkImageModelRec rec{};
  Send(icon, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&rec));
  ASSERT_NE(rec.model, nullptr);
  EXPECT_EQ(rec.width, 1.0f);
  HandleClose(rec.model);
  FrDestroy(icon);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 0u);
}

}  // namespace

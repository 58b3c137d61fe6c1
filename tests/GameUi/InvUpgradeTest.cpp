// The item upgrade window: its texts from the game view's record, the
// requests of its buttons and its close box, and its layout.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Inventory/InvUpgradeApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kIuChild = int32_t(GM_CHILD_WINDOW_FIRST) + 22;
constexpr uint32_t kIuItem = 80, kIuResult = 81, kIuComponent = 82;

class InvUpgradeTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    // Three names of their own, so that a swap shows.
    for (uint32_t id : {kIuItem, kIuResult, kIuComponent}) {
      Item(id, {.type = id == kIuComponent ? 8u : 2u, .def = id});
      const uint32_t mod = InvKitMod(600, 1);
      ItCliItemSetDetails(id, 0, 1, TextFromId(900 + id), 1, &mod);
    }
    Place(kIuItem, kInvKitBackpack, 0);
    Place(kIuComponent, kInvKitBackpack, 1);
  }
  FrId Open(Vec2 size = {300, 240}) {
    // As the game view keeps it: {item, (unused), result, component}.
    const uint32_t record[4] = {kIuItem, 0, kIuResult, kIuComponent};
    const FrId window = view().Open(kIuChild, InvUpgradeProc, reinterpret_cast<uintptr_t>(record));
    FrSetRect(window, {100, 100}, size);
    Frame();
    SentIds();
    return window;
  }
  static std::string Source(FrId text) {
    Array<wchar> source;
    CtlTextMlGetSourceText(text, &source);
    return GmTextSpy(source.Data());
  }
  static std::string Name(uint32_t item, uint32_t flags) { return GmTextSpy(ItCliGetItemName(item, flags, 0)); }
  std::vector<uint32_t> Requests() {
    std::vector<uint32_t> out;
    for (uint32_t id : SentIds())
      if (id == 135 || id == 136) out.push_back(id);
    return out;
  }
};

TEST_F(InvUpgradeTest, TheTextsComeFromTheRecord) {
  const FrId w = Open();
  EXPECT_EQ(Title(w), "39909{}");
  EXPECT_EQ(Source(FrGetChild(w, INV_UPGRADE_CHILD_QUESTION)),
            "52391{10:" + Name(kIuComponent, 1) + ",11:" + Name(kIuItem, 65) + "}");
  EXPECT_EQ(Source(FrGetChild(w, INV_UPGRADE_CHILD_LABEL)),
            GmTextSpy(ItCliComposeItemLabel(kIuResult, INV_UPGRADE_LABEL, 0)));
  EXPECT_EQ(Source(FrGetChild(w, INV_UPGRADE_CHILD_NAME)), Name(kIuResult, 65));
  EXPECT_EQ(CtlGetMsg(FrGetChild(w, INV_UPGRADE_CHILD_ICON), GM_ITIMG_GET_ITEM, 0, 0), kIuResult);
  // The three names differ, so the texts above name the right items.
  EXPECT_NE(Name(kIuComponent, 1), Name(kIuItem, 1));
  EXPECT_NE(Name(kIuResult, 65), Name(kIuItem, 65));
}

TEST_F(InvUpgradeTest, TheCloseBoxCancelsOnceAndTheUpgradeButtonNeverCancels) {
  struct Row {
    const char* what;
    int how;  // 0 the close box, 1 the cancel button, 2 the upgrade button
    std::vector<uint32_t> sent;
  };
  for (const Row& r : {Row{"close box", 0, {135}}, Row{"cancel button", 1, {135}}, Row{"upgrade", 2, {136}}}) {
    SCOPED_TRACE(r.what);
    const FrId w = Open();
    if (r.how == 0)
      FrClose(w);
    else
      FrSendMsg(FrGetChild(w, r.how == 1 ? INV_UPGRADE_CHILD_CANCEL : INV_UPGRADE_CHILD_ACCEPT), 70, 0, 0);
    Frame();
    EXPECT_FALSE(FrExists(w));
    EXPECT_EQ(Requests(), r.sent);
  }
  // The game view destroying it outright sends nothing.
  const FrId w = Open();
  FrDestroy(w);
  EXPECT_EQ(Requests(), std::vector<uint32_t>{});
}

TEST_F(InvUpgradeTest, TheQuestionOnTopTheButtonsBelowTheIconBetween) {
  const FrId w = Open({300, 240});
  const float line = FrGetLineHeight(w), l = line / 2;
  const Vec2 question = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_QUESTION));
  const Vec2 questionSize = GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_QUESTION));
  // The question at the top left, half a line under the title bar.
  EXPECT_EQ(question.x, 0.0f);
  EXPECT_EQ(question.y + questionSize.y, 240.0f - l);
  // The cancel at the bottom right, the upgrade left of it half a line apart.
  const Vec2 cancel = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_CANCEL)),
             cancelSize = GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_CANCEL));
  const Vec2 accept = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_ACCEPT)),
             acceptSize = GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_ACCEPT));
  EXPECT_EQ(cancel.y, 0.0f);
  EXPECT_EQ(cancel.x + cancelSize.x, 300.0f);
  EXPECT_EQ(accept.y, 0.0f);
  EXPECT_EQ(accept.x + acceptSize.x, cancel.x - l);
  // The icon, 52 x 64, at the left under the question, half a line in.
  const Vec2 icon = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_ICON));
  EXPECT_EQ(GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_ICON)).x, 52.0f);
  EXPECT_EQ(GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_ICON)).y, 64.0f);
  EXPECT_EQ(icon.x, l);
  EXPECT_EQ(icon.y + 64, question.y - l - l);
  // The name beside it at the same top, the label under the name.
  const Vec2 name = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_NAME)),
             nameSize = GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_NAME));
  EXPECT_EQ(name.x, l + 52 + l);
  EXPECT_EQ(name.y + nameSize.y, icon.y + 64);
  const Vec2 label = GmPosIn(FrGetChild(w, INV_UPGRADE_CHILD_LABEL)),
             labelSize = GmSizeOf(FrGetChild(w, INV_UPGRADE_CHILD_LABEL));
  EXPECT_EQ(label.x, name.x);
  EXPECT_EQ(label.y + labelSize.y, name.y - l);
  // Measuring holds the icon, the texts and the question.
  const Vec2 wanted = FrGetPreferredSize(w, {0, 0});
  EXPECT_GE(wanted.x, 52 + line);
  EXPECT_GE(wanted.y, 64.0f + l + questionSize.y);
}

TEST_F(InvUpgradeTest, TheSeamAnswersWithTheWindow) { EXPECT_EQ(GmWindows().InvUpgradeProc, InvUpgradeProcOwn); }

}  // namespace

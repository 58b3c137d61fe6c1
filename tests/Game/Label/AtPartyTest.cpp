// Party markers: the member control for kinds 0 and 1, the number and icon
// for higher kinds, and their sizes and places.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "support/agentview/AtLabelKit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The member control's control messages, with their values (the colour
// word of message 71 read through its address).
std::vector<std::pair<uint32_t, uintptr_t>> s_atPartyMemberMsgs;

uint32_t AtPartyTestMemberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= FR_MSG_FIRST_CONTROL && msg->message < 0x10000000)
    s_atPartyMemberMsgs.emplace_back(msg->message, msg->message == 71 ? *reinterpret_cast<const uint32_t*>(p1) : p1);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{60, 12};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

class AtPartyTest : public AtLabelKit {
 protected:
  static Vec2 PosOf(FrId frame) {
    Vec2 pos{};
    FrGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  static Vec2 SizeOf(FrId frame) {
    Vec2 size{};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return size;
  }
};

TEST_F(AtPartyTest, KindOneHoldsOnlyTheMemberControl) {
  // The name line fills the slot in a binary that links the windows: the
  // recorder stands in for it during the test.
  const GmWindowsTable filled{.PtMemberProc = GmWindows().PtMemberProc};
  const bool wasFilled = GmWindows().PtMemberProc != GmWindowsInterims().PtMemberProc;
  if (wasFilled) GmWindowsUnfill(filled);
  const GmWindowsTable member{.PtMemberProc = AtPartyTestMemberProc};
  GmWindowsFill(member);
  s_atPartyMemberMsgs.clear();
  const FrId f = Party(5, 1, 0xFFFFFFFF);
  EXPECT_NE(FrGetChild(f, 5), 0u);
  EXPECT_EQ(FrGetChild(f, 4), 0u);
  EXPECT_EQ(FrGetChild(f, 6), 0u);
  EXPECT_EQ(s_atPartyMemberMsgs,
            (std::vector<std::pair<uint32_t, uintptr_t>>{{74, 5}, {71, 0xFFFFFFFF}, {73, 0x10}}));
  const AtAttachment& a = *AtFindAttachment(f);
  EXPECT_EQ(a.flags, AT_FLAG_HIDDEN | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD);
  EXPECT_FALSE(FrIsVisible(f));
  // The member control goes with its slot's procedure.
  FrDestroy(f);
  GmWindowsUnfill(member);
  if (wasFilled) GmWindowsFill(filled);
}

TEST_F(AtPartyTest, AHigherKindShowsItsNumberThenTheIcon) {
  const FrId f = Party(5, 3);
  Step();
  Step();
  const FrId text = FrGetChild(f, 4), icon = FrGetChild(f, 6);
  ASSERT_NE(text, 0u);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(FrGetChild(f, 5), 0u);
  HFrameImageList list = nullptr;
  uint32_t cell = 9;
  CtlImageListGetImage(icon, &list, &cell);
  EXPECT_NE(list, nullptr) << "the party list, by a reference of its own";
  EXPECT_EQ(cell, 0u);
  HandleCloseSafe(list);

  const Vec2 s = FrGetPreferredSize(text, Vec2{0, 0});
  ASSERT_GT(s.x, 0) << "the number's text arrived";
  EXPECT_FLOAT_EQ(SizeOf(f).x, s.x + 17 + 4);
  EXPECT_FLOAT_EQ(SizeOf(f).y, std::max(s.y, 16.0f) + 4);
  EXPECT_FLOAT_EQ(PosOf(text).x, 2);
  EXPECT_FLOAT_EQ(PosOf(icon).x, s.x + 3);
  EXPECT_FLOAT_EQ(SizeOf(icon).x, 16);
  EXPECT_FLOAT_EQ(PosOf(icon).y, (SizeOf(f).y - 16) * 0.5f);
}

// The marker hangs 12 units above its agent's head and stacks with the others.
TEST_F(AtPartyTest, TheMarkerHangsAboveTheHeadInTheAvoidance) {
  const FrId f = Party(5, 3);
  AtFindAttachment(f)->agent = 7;
  Char(7, {1000, 0, -8}, 80);
  Relax();
  EXPECT_EQ(AtAvoidOrder(), std::vector<AtAttachment*>{AtFindAttachment(f)});
  EXPECT_NEAR(AtFindAttachment(f)->anchor.y, (1 + 0.1f) * 384, 0.01f);
}

}  // namespace

// The skill list: groups by mode and their order, entries by name, the
// selection and the card, duplicates, regrouping, the preferences every
// list shares, and the layout with and without the card.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>

namespace {

class GmCtlSkListTest : public GmSkListKit {};

// Skills of the table by what they group on.
uint32_t WithAttribute(uint32_t attribute, uint32_t nth = 0) {
  return GmSkListPick([=](const ConstSkillRec& r) { return r.attribute == attribute && r.title == 48; }, nth);
}

TEST_F(GmCtlSkListTest, AnEmptyListAnswersEmptyAndItsFirstSkillIsSelected) {
  MakeList();
  uint32_t empty = 7;
  FrSendMsg(list(), GM_SKLIST_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
  EXPECT_EQ(empty, 1u);
  EXPECT_EQ(Selected().skill, 0u);
  const uint32_t skill = WithAttribute(5);
  Add(skill, GM_SKLIST_F_TAG_A);
  Frame();
  FrSendMsg(list(), GM_SKLIST_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
  EXPECT_EQ(empty, 0u);
  EXPECT_EQ(Selected().skill, skill);
  EXPECT_EQ(Selected().flags, GM_SKLIST_F_TAG_A);
  EXPECT_EQ(notices.back(), "8 " + std::to_string(skill) + " 2");
}

}  // namespace

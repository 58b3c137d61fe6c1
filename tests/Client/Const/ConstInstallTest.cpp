// The item-name composer reads the real constant tables once the program is
// linked: they are installed before main. (Compiled alone: the composer's
// header declares text names of its own beside the text system's.)
#include "Client/Const/ConstApi.h"
#include "Net/Proto/ItemNameApi.h"

#include <gtest/gtest.h>

namespace {

TEST(ConstInstall, ItemNamesReadTheRealTables) {
  const ItemConstProcs* procs = ItemNameSetConstProcs(nullptr);
  ItemNameSetConstProcs(procs);
  ASSERT_NE(procs, nullptr) << "installed at start";
  EXPECT_EQ(procs->attributeNameId(0), 2078u);
  EXPECT_EQ(procs->itemNamePartId(548), ConstGetItemNamePartId(548));
  EXPECT_EQ(procs->itemTextId(13), 92318u);
  EXPECT_EQ(procs->professionNameId(10), 31549u);
  EXPECT_EQ(procs->professionPrefixId(10), 31554u);
  // Item words name professions up to 13; beyond the table there is no text.
  EXPECT_EQ(procs->professionNameId(13), CONST_TEXT_NONE);
  ItemSkillInfo info{};
  EXPECT_TRUE(procs->getSkill(3421, &info));
  EXPECT_EQ(info.nameId, ConstGetSkill(3421)->nameId);
  EXPECT_FALSE(procs->getSkill(CONST_SKILL_NONE, &info));
  EXPECT_EQ(procs->skillValueAtRank(12, 10, 30), 26u);
  EXPECT_EQ(procs->skillValueAtRank(15, 10, 0), 0u);
  EXPECT_EQ(procs->skillValueAtRank(0, 10, 0), 10u);
}

}  // namespace

// The default items of a new character: every campaign's corners of the
// table, and what lies outside it (answered with no item and a log line,
// since the campaign and profession come from servers' summaries).
#include "Client/Const/ConstApi.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

TEST(ConstDefaultItem, CornersOfEveryCampaign) {
  struct Case {
    uint32_t profession, slot;
    bool worn;
  };
  // Profession 0 wears nothing, slots 4 and 5 are empty for everyone.
  const Case cases[] = {{0, 0, false}, {0, 3, false}, {1, 0, true},  {1, 3, true},
                        {10, 0, true}, {10, 3, true}, {10, 4, false}, {10, 5, false}};
  for (uint32_t campaign = 1; campaign <= 5; ++campaign) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "campaign " << campaign << ", profession " << c.profession << ", slot "
                                        << c.slot);
      const ConstDefaultItem item = ConstGetDefaultItem(campaign, c.profession, c.slot);
      if (c.worn) {
        EXPECT_GE(item.itemId, 1u);
        EXPECT_LE(item.itemId, 400u);
        EXPECT_LE(item.customDye, 1u);
      } else {
        EXPECT_EQ(item.itemId, 0u);
        EXPECT_EQ(item.customDye, 0u);
      }
    }
  }
  // The campaigns are tables of their own, not one table read five times.
  bool differ = false;
  for (uint32_t slot = 0; slot < 4; ++slot)
    differ = differ || ConstGetDefaultItem(1, 10, slot).itemId != ConstGetDefaultItem(5, 10, slot).itemId;
  EXPECT_TRUE(differ);
}

TEST(ConstDefaultItem, OutsideTheTableIsNoItemAndALogLine) {
  struct Case {
    uint32_t campaign, profession;
  };
  const Case cases[] = {{0, 1}, {6, 1}, {1, 11}, {0xFFFFFFFF, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "campaign " << c.campaign << ", profession " << c.profession);
    LogLines log;
    const ConstDefaultItem item = ConstGetDefaultItem(c.campaign, c.profession, 0);
    EXPECT_EQ(item.itemId, 0u);
    EXPECT_EQ(item.customDye, 0u);
    EXPECT_TRUE(log.Has("ConstGetDefaultItem"));
  }
}

// Which content records the content page lists for an account, and as
// owned or not.
#include "Ui/ActEditApi.h"

#include <gtest/gtest.h>

namespace {

TEST(ActEdContentTest, RecordsAgainstAccounts) {
  constexpr uint64_t kPlayTime = uint64_t(0x40000000) << 32;
  const ActEdAccountBits usual = {2, 4, 0x10, 0x100};
  const ActEdAccountBits unknownTerritory = {-1, 4, 0x10, 0x100};
  const ActEdAccountBits highType = {2, 40, 0x10, 0x100};
  struct Case {
    const char* what;
    ActEdContentRule rule;
    ActEdAccountBits account;
    ActEdContentRow row;
  };
  const Case cases[] = {
      {"no masks: every account", {0, 0, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"no masks, unknown territory", {0, 0, 0, 0, 0}, unknownTerritory, ACT_ED_ROW_NOT_OWNED},
      {"owned by a shared feature bit", {0, 0, 0, 0, 0x300}, usual, ACT_ED_ROW_OWNED},
      {"territory bit held", {1u << 2, 0, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"territory bit missing", {1u << 3, 0, 0, 0, 0}, usual, ACT_ED_ROW_NONE},
      {"unknown territory has no bit", {~0u, 0, 0, 0, 0}, unknownTerritory, ACT_ED_ROW_NONE},
      {"type bit held", {0, 1u << 4, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"type bit missing", {0, 1u << 5, 0, 0, 0}, usual, ACT_ED_ROW_NONE},
      {"type above 31 has no bit", {0, ~0u, 0, 0, 0}, highType, ACT_ED_ROW_NONE},
      {"content bit shared", {0, 0, 0x30, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"feature bit shared", {0, 0, 0x1, 0x100, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"neither shared", {0, 0, 0x1, 0x1, 0}, usual, ACT_ED_ROW_NONE},
      {"play-time record adds nothing", {0, 0, kPlayTime, 0x100, 0x100}, usual, ACT_ED_ROW_NONE},
      {"play-time high word with a low word", {0, 0, kPlayTime | 0x10, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
  };
  for (const Case& c : cases) EXPECT_EQ(ActEdContentRowFor(c.rule, c.account), c.row) << c.what;
}

}  // namespace

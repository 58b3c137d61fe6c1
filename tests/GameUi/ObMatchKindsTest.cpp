// Sorting and marking observable matches: the category of each type and
// event code with its header and preference, and the entry's icon cell by
// event code or by map.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the plain lookup functions that sort and mark matches, without opening a browser. Type
// and event code choose a category, the category chooses its header text and preference, and event
// code and map choose the icon cell. Expected texts and maps are looked up in the constant tables.
class ObMatchKindsTest : public GmUiKit {};

// Only type 0 looks at the event code: 1 and 24 give category 0, 0 gives 10, and 25 and 30 give
// 12. For type 2 the code 5 changes nothing, and the unknown type 99 lands in category 13 like
// type 10.
TEST_F(ObMatchKindsTest, CategoriesByTypeAndEventCode) {
  struct Case {
    uint32_t type, code, category;
  } cases[] = {
      {0, 1, 0},  {0, 24, 0}, {0, 0, 10}, {0, 25, 12}, {0, 30, 12}, {1, 0, 7}, {2, 5, 3},  {3, 0, 4},
      {4, 0, 5},  {5, 0, 8},  {6, 0, 9},  {7, 0, 6},   {8, 0, 2},   {9, 0, 1}, {10, 0, 13}, {99, 3, 13},
  };
  for (const Case& c : cases) EXPECT_EQ(ObCategoryOf(c.type, c.code), c.category) << c.type << "/" << c.code;
  // Headers: the events' common text, an event's own text or its number, the type's text.
  EXPECT_EQ(GmTextSpy(ObCategoryHeaderText(0, 0, 7)), GmTextSpy(TextFromId(2663)));
  EXPECT_EQ(GmTextSpy(ObCategoryHeaderText(3, 2, 0)), GmTextSpy(TextFromId(ConstObserveTypeText(2))));
  // Looks for an event code whose text id is 100298, which stands here for having no text. The
  // search starts at 25, the lowest code tested for category 12, where the header names the single
  // event; the limit of 200 keeps it from running on.
  uint32_t unnamed = 25;
  while (ConstObserveEventText(unnamed) != 100298 && unnamed < 200) ++unnamed;
  ASSERT_LT(unnamed, 200u) << "an event code without a text";
  // Without a text of its own the event is shown by number, as the argument of text 2670.
  EXPECT_EQ(GmTextSpy(ObCategoryHeaderText(12, 0, unnamed)), "2670{1:" + std::to_string(unnamed) + "}");
  // Preferences 27 to 35 for categories 0 to 8; none above.
  EXPECT_EQ(ObCategoryPref(0), 27u);
  EXPECT_EQ(ObCategoryPref(8), 35u);
  // 0 means the category has no preference, so its closed state is not kept.
  for (uint32_t c : {9u, 10u, 12u, 13u}) EXPECT_EQ(ObCategoryPref(c), 0u) << c;
}

TEST_F(ObMatchKindsTest, IconCellsByEventCodeThenByMap) {
  // This map also needs word 28 to be 0, so that neither its kind nor that word yields an icon and
  // a cell can come only from the event code.
  const uint32_t plain = GmConstMapWhere([](const uint32_t* w) {
    return w[MISSION_W_KIND] != 3 && w[MISSION_W_KIND] != 16 && w[MISSION_W_SMALL_B] == 0;
  });
  struct Case {
    const char* what;
    uint32_t code, map, cell;
  } cases[] = {
      {"code 1", 1, plain, 22},
      {"code 2", 2, plain, 23},
      {"code 3", 3, plain, 24},
      {"codes 4 to 12 their own number", 9, plain, 9},
      {"code 13", 13, plain, 29},
      {"code 14", 14, plain, 28},
      {"kind 3", 0, GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 3; }), 0},
      {"kind 16", 15, GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 16; }), 30},
      {"word 28 of 7 or more", 0,
       GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] != 3 && w[MISSION_W_KIND] != 16 && w[MISSION_W_SMALL_B] >= 7; }),
       2},
      {"word 28 of 1 to 6", 0,
       GmConstMapWhere([](const uint32_t* w) {
         // The lower bound matters: 0 gives no icon, 1 to 6 give cell 1, and 7 or more give cell
         // 2.
         return w[MISSION_W_KIND] != 3 && w[MISSION_W_KIND] != 16 && w[MISSION_W_SMALL_B] >= 1 && w[MISSION_W_SMALL_B] <= 6;
       }),
       1},
      {"word 28 of 0: none", 0, plain, OB_ICON_NONE},
      {"a map past the table: none", 0, 5000, OB_ICON_NONE},
  };
  // Code 15 in the kind 16 case has no cell of its own, so the map decides and gives 30.
  for (const Case& c : cases) EXPECT_EQ(ObEntryIconCell(c.code, c.map), c.cell) << c.what;
  const ConstMissionRec* m75 = ConstGetMission(75);
  // Map 75 has its own cell 3, which none of the word 28 rules gives. It is checked only when the
  // map's kind is neither 3 nor 16, as those kinds bring their own cells.
  if (m75->words[MISSION_W_KIND] != 3 && m75->words[MISSION_W_KIND] != 16) EXPECT_EQ(ObEntryIconCell(0, 75), 3u);
}

}  // namespace

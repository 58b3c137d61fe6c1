// The help context: recent missions (at most 5) and recent skills (at most
// 18), newest first, each new front announced with its id.
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmHelpContextTest : public GmUiKit {
 protected:
  static std::string Missions() {
    GmHelpMission m[GM_HELP_MISSIONS + 1];
    std::string out;
    for (uint32_t i = 0, n = GmHelpRecentMissions(m, GM_HELP_MISSIONS + 1); i < n; ++i)
      out += (out.empty() ? "" : " ") + std::to_string(m[i].mission) + "/" + std::to_string(m[i].mapFlag);
    return out;
  }
  static std::vector<uint32_t> Skills() {
    uint32_t s[GM_HELP_SKILLS + 1];
    const uint32_t n = GmHelpRecentSkills(s, GM_HELP_SKILLS + 1);
    return {s, s + n};
  }
  template <class E>
  std::vector<uint32_t> Take() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<E>()) out.push_back(e->Value());
    events.Take();
    return out;
  }
};

// Entering a mission moves it to the front; the same map twice in a row
// changes nothing and says nothing; a sixth drops the oldest. The game view
// passes the instance type as the flag: any value but 0 is kept as 1.
TEST_F(GmHelpContextTest, RecentMissions) {
  events.Take();
  for (uint32_t m : {10u, 11u, 12u, 13u}) GmHelpGuideNoteMission(m, 0);
  EXPECT_EQ(Take<GameEvtGmHelpMissionNoted>(), (std::vector<uint32_t>{10, 11, 12, 13}));
  GmHelpGuideNoteMission(13, 0);
  EXPECT_TRUE(Take<GameEvtGmHelpMissionNoted>().empty());
  GmHelpGuideNoteMission(11, 2);
  EXPECT_EQ(Missions(), "11/1 13/0 12/0 10/0");
  GmHelpGuideNoteMission(14, 1);
  GmHelpGuideNoteMission(15, 0);
  EXPECT_EQ(Missions(), "15/0 14/1 11/1 13/0 12/0");
  EXPECT_EQ(Take<GameEvtGmHelpMissionNoted>(), (std::vector<uint32_t>{11, 14, 15}));
}

// Skills keep 18; the nineteenth drops the oldest. Ids beyond the tables
// are logged and ignored.
TEST_F(GmHelpContextTest, RecentSkillsAndIdsBeyondTables) {
  events.Take();
  for (uint32_t s = 1; s <= 19; ++s) GmHelpGuideNoteSkill(s);
  std::vector<uint32_t> expected;
  for (uint32_t s = 19; s >= 2; --s) expected.push_back(s);
  EXPECT_EQ(Skills(), expected);
  GmHelpGuideNoteSkill(10);
  EXPECT_EQ(Skills()[0], 10u);
  EXPECT_EQ(Skills().size(), GM_HELP_SKILLS);
  EXPECT_EQ(Take<GameEvtGmHelpSkillNoted>().back(), 10u);

  GmHelpGuideNoteSkill(GM_HELP_SKILL_LIMIT);
  GmHelpGuideNoteMission(GM_HELP_MISSION_LIMIT, 0);
  EXPECT_EQ(Skills()[0], 10u);
  EXPECT_EQ(Missions(), "");
  EXPECT_TRUE(Take<GameEvtGmHelpSkillNoted>().empty());
  EXPECT_TRUE(log.Has("GmHelpGuideNoteSkill (3422): no such skill"));
  EXPECT_TRUE(log.Has("GmHelpGuideNoteMission (877, 0): no such mission"));
}

// The game-UI context's reset empties both lists; the UI made the context
// at its start, so a second one is a broken invariant.
TEST_F(GmHelpContextTest, ResetEmptiesAndSecondCreationIsFatal) {
  GmHelpGuideNoteMission(3, 1);
  GmHelpGuideNoteSkill(4);
  GmContextReset();
  EXPECT_EQ(Missions(), "");
  EXPECT_TRUE(Skills().empty());
  EXPECT_XQ_ASSERT(GmHelpCreateContext(), "the help context exists");
  EXPECT_XQ_ASSERT(GmHelpGuideContextCreate(), "the help context exists");
}

}  // namespace

// The help guide's content: each group's links, the mission links' captions
// and the search address handed to the UI shell.
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmHelpGuideStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmHelpGuideEntriesTest : public GmUiKit {
 protected:
  // A group's entries as "kind:value" ("kind:value/flag" for maps, the name for guild links).
  static std::string Group(uint32_t group) {
    std::vector<GmHelpEntry> entries;
    GmHelpGuideGroupEntries(group, &entries);
    std::string out;
    for (const GmHelpEntry& e : entries) {
      std::string one = std::to_string(e.kind) + ":";
      if (e.kind == UI_WEB_LINK_GUILD) one += std::string(e.name.begin(), e.name.end());
      else one += std::to_string(e.value);
      if (e.kind == UI_WEB_LINK_MAP) one += "/" + std::to_string(e.mapFlag);
      if (e.kind == UI_WEB_LINK_PAGE) one += "=" + std::to_string(e.textId);
      out += (out.empty() ? "" : " ") + one;
    }
    return out;
  }
  GmHelpGuideStub peers;
};

// Group 0: the quests in table order, then the current mission when the
// mission table has an entry, its instance type as the map flag (2 is kept
// as 1: the guide knows only 0 and 1).
TEST_F(GmHelpGuideEntriesTest, QuestsThenCurrentMission) {
  peers.quests = {7, 3};
  EXPECT_EQ(Group(0), "1:7 1:3");
  peers.missionEntry = true;
  peers.instanceType = 2;
  EXPECT_EQ(Group(0), "1:7 1:3 3:100/1");
  peers.instanceType = 0;
  peers.quests.clear();
  EXPECT_EQ(Group(0), "3:100/0");
}

// Group 1: guild names, then member names, each name once (exact
// comparison), empty names left out.
TEST_F(GmHelpGuideEntriesTest, GuildThenMemberNamesOnce) {
  peers.guilds = {u"Oak", u"Ash", u"Oak"};
  peers.members = {u"Ash", u"ash", u"", u"Bo"};
  EXPECT_EQ(Group(1), "2:Oak 2:Ash 2:ash 2:Bo");
}

// Groups 2 and 3 come from the help context, newest first; group 3 skips the
// player's bar skills and shows at most 10; without a player nothing is skipped.
TEST_F(GmHelpGuideEntriesTest, RecentMissionsAndSkills) {
  GmHelpGuideNoteMission(20, 0);
  GmHelpGuideNoteMission(21, 1);
  EXPECT_EQ(Group(2), "3:21/1 3:20/0");

  for (uint32_t s = 1; s <= 13; ++s) GmHelpGuideNoteSkill(s);
  peers.bar = {{0, 13}, {7, 11}};
  EXPECT_EQ(Group(3), "4:12 4:10 4:9 4:8 4:7 4:6 4:5 4:4 4:3 4:2");
  peers.player = 0;
  EXPECT_EQ(Group(3), "4:13 4:12 4:11 4:10 4:9 4:8 4:7 4:6 4:5 4:4");
}

// Group 4: the professions that are set, then the bar's skills in slot
// order; nothing without a player. Group 5: the five topics.
TEST_F(GmHelpGuideEntriesTest, PlayerAndTopics) {
  peers.primary = 2;
  peers.bar = {{3, 40}, {1, 41}};
  EXPECT_EQ(Group(4), "5:2 4:41 4:40");
  peers.secondary = 6;
  EXPECT_EQ(Group(4), "5:2 5:6 4:41 4:40");
  // Professions the server has not named yet (unknown, past the table) have no link.
  peers.primary = peers.secondary = 11;
  EXPECT_EQ(Group(4), "4:41 4:40");
  peers.player = 0;
  EXPECT_EQ(Group(4), "");
  EXPECT_EQ(Group(5), "0:4=69093 0:5=69091 0:19=70158 0:3=69090 0:39=91435");
  EXPECT_EQ(Group(6), "");
}

// The type text of a mission link by kind and map flag; a pair the table
// leaves out is logged and answers text id 3, and its link shows the
// mission's name alone.
TEST_F(GmHelpGuideEntriesTest, MissionTypeTexts) {
  struct Case {
    uint32_t kind, flag, id;
  } cases[] = {
      {0, 1, 70143}, {0, 0, 70144}, {1, 1, 70150}, {12, 0, 70151}, {2, 1, 70145}, {3, 1, 70146},
      {4, 0, 70147}, {5, 1, 70148}, {9, 0, 70149}, {10, 0, 70152}, {11, 1, 70153}, {11, 0, 70154},
      {13, 0, 70155}, {15, 0, 70142}, {16, 1, 70140}, {16, 0, 70141}, {18, 1, 71286}, {19, 0, 77604},
      {20, 1, 3},    {0, 2, 70143},
  };
  for (const Case& c : cases) EXPECT_EQ(GmHelpMissionTypeTextId(c.kind, c.flag), c.id) << c.kind << "/" << c.flag;
  EXPECT_FALSE(log.Has("no type string"));
  for (const Case& missing : std::initializer_list<Case>{{2, 0, 3}, {4, 1, 3}, {14, 1, 3}, {21, 0, 3}})
    EXPECT_EQ(GmHelpMissionTypeTextId(missing.kind, missing.flag), 3u);
  EXPECT_TRUE(log.Has("There's no type string for missionId 2 and missionMap (0)"));
  EXPECT_TRUE(log.Has("There's no type string for missionId 21 and missionMap (0)"));

  peers.missions[30] = {16, 5030};
  EXPECT_EQ(GmTextSpy(GmHelpMissionEntryText(30, 1)), "70139{10:5030{},11:70140{}}");
  EXPECT_EQ(GmTextSpy(GmHelpMissionEntryText(31, 1)), "3{}");
  // A kind without a type text for its flag: the name alone, not "(...)".
  peers.missions[32] = {2, 5032};
  EXPECT_EQ(GmTextSpy(GmHelpMissionEntryText(32, 0)), "5032{}");
  EXPECT_EQ(GmTextSpy(GmHelpMissionEntryText(32, 1)), "70139{10:5032{},11:70145{}}");
}

// An empty box opens the help site's main page; a text its search, cut to
// fit 256 bytes; the address goes to the UI shell as 0x1000017B.
TEST_F(GmHelpGuideEntriesTest, SearchAddress) {
  char address[GM_HELP_ADDRESS_BYTES], page[GM_HELP_ADDRESS_BYTES], search[GM_HELP_ADDRESS_BYTES];
  UrlOpenPage(20, sizeof page, page);
  GmHelpGuideSearchAddress(u"", address);
  EXPECT_STREQ(address, page);
  UrlOpenSearch(u"fire storm", sizeof search, search);
  GmHelpGuideSearchAddress(u"fire storm", address);
  EXPECT_STREQ(address, search);
  EXPECT_NE(std::string(address), page);

  const std::u16string longText(300, u'\u00e9');
  GmHelpGuideSearchAddress(longText.c_str(), address);
  EXPECT_LE(StrLenA(address), 255u);

  events.Take();
  GmHelpGuideSearch(u"fire storm");
  const std::vector<const GameEvtKept*> sent = events.Of<GameEvtUiTextMsg>();
  ASSERT_EQ(sent.size(), 1u);
  const GameEvtUiTextMsgRec* rec = sent[0]->RecordAs<GameEvtUiTextMsg>();
  EXPECT_EQ(std::string(rec->text, StrLenA(rec->text)), search);
}

}  // namespace

// Observer matches and feat lists of the mission client: what the server
// lists, what the windows read, and the requests the client throttles.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsKit.h"

#include <cstring>
#include <string>

namespace {

// One team block as message 418's handler lays it out.
struct ObsTeamBlock {
  // Nine plain words, then a fixed-width name. The block is handed over as a raw word pointer, so
  // the field order and sizes are part of what is tested.
  uint32_t words[9];
  wchar name[MS_CLI_OBSERVE_NAME_CHARS];
};

class MsCliObserveTest : public WsKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    // Fetched only after both startup steps have run. The tests write through this pointer, so a
    // null one ends the test here.
    ctx = MsCliGetContext();
    ASSERT_NE(ctx, nullptr);
  }
  // A match with `teams` team blocks named "T<id>-<n>".
  void List(uint32_t id, uint32_t teams) {
    // The id leads. The numbers after it differ, so a mixed-up copy shows: 11 has to land in
    // values[0] and 15 in bytes[1].
    const uint32_t values[6] = {id, 11, 12, 13, 14, 15};
    ObsTeamBlock blocks[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
      // Block 0 holds 0 to 8 and block 1 holds 10 to 18, before word 1 is overwritten with the
      // flag bits: 2 is binary 10 (bit0 clear, bit1 set) and 3 is binary 11.
      for (uint32_t w = 0; w < 9; ++w) blocks[i].words[w] = 10 * i + w;
      blocks[i].words[1] = 2 + i;  // bits 0 and 1 of the second byte
      // The id becomes one character by adding it to '0', so only ids 0 to 9 give a readable
      // digit.
      const std::u16string name = u"T" + std::u16string(1, char16_t(u'0' + id)) + u"-" + char16_t(u'0' + i);
      memcpy(blocks[i].name, name.c_str(), (name.size() + 1) * sizeof(wchar));
    }
    // Both blocks are filled whatever `teams` says. With one team, a copy that ignored the count
    // would bring in the second block's leading 10 and its name instead of zeros.
    ctx->MsCliObserveAdd(values, teams, reinterpret_cast<const uint32_t*>(blocks));
  }
  MsCliContext* ctx = nullptr;
};

TEST_F(MsCliObserveTest, MatchesCommitInArrivalOrder) {
  List(5, 2);
  List(3, 1);
  EXPECT_EQ(MsCliGetObserverMatchCount(), 0u) << "pending until the commit";
  EXPECT_EQ(MsCliGetObserverMatch(5), nullptr);
  Send(419);
  EXPECT_EQ(events.Of<GameEvtMissionObserverList>().size(), 1u);
  ASSERT_EQ(MsCliGetObserverMatchCount(), 2u);
  EXPECT_EQ(MsCliGetObserverMatchAt(0)->id, 5u);
  EXPECT_EQ(MsCliGetObserverMatchAt(1)->id, 3u);
  // An index equal to the count is already past the end and gives null rather than an assert.
  EXPECT_EQ(MsCliGetObserverMatchAt(2), nullptr);

  const MsCliObserverMatch* m = MsCliGetObserverMatch(5);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->values[0], 11u);
  EXPECT_EQ(m->bytes[1], 15u);
  EXPECT_EQ(m->teamCount, 2u);
  EXPECT_EQ(std::u16string(m->teams[1].name), u"T5-1");
  EXPECT_EQ(m->teams[0].bit0, 0u);
  EXPECT_EQ(m->teams[0].bit1, 1u);
  EXPECT_EQ(m->teams[1].bit0, 1u);
  const MsCliObserverMatch* one = MsCliGetObserverMatch(3);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->teamCount, 1u);
  EXPECT_EQ(one->teams[1].name, nullptr) << "an unused block stays zero";
  EXPECT_EQ(one->teams[1].values[0], 0u);

  // The next commit replaces the list; an id listed twice keeps its later record.
  List(7, 0);
  List(8, 0);
  List(7, 2);
  Send(419);
  ASSERT_EQ(MsCliGetObserverMatchCount(), 2u);
  EXPECT_EQ(MsCliGetObserverMatch(5), nullptr);
  // The arrivals were 7, 8, 7. The repeated id keeps its first place in the order but takes the
  // later content, so the count is 2 and match 7 has two teams.
  EXPECT_EQ(MsCliGetObserverMatchAt(0)->id, 7u);
  EXPECT_EQ(MsCliGetObserverMatch(7)->teamCount, 2u);
  EXPECT_EQ(MsCliGetObserverMatchAt(0), MsCliGetObserverMatch(7));

  MsCliObserveMatch(8);
  Expect(148, {{1, "8"}});
  // Match 5 left the list with the second commit, and asking to observe an unlisted id asserts
  // instead of sending a request.
  EXPECT_XQ_ASSERT(MsCliObserveMatch(5), "MsCliApi.cpp");
}

// The observed instance's arrival answers a request to observe, once; an
// arrival without a request, or as a player, answers nothing.
TEST_F(MsCliObserveTest, TheObservedInstanceAnswersTheRequest) {
  List(8, 0);
  Send(419);
  struct Step {
    bool ask;
    const char* observing;
    // A running total, since the events are not taken between steps. The second step's arrival
    // with field 6 at 0 leaves the request open, so the third step answers it without asking
    // again. The fourth finds it used up.
    size_t answers;
  } steps[] = {{false, "1", 0}, {true, "0", 0}, {false, "1", 1}, {false, "1", 1}, {true, "1", 2}};
  for (const Step& s : steps) {
    if (s.ask) MsCliObserveMatch(8);
    Send(414, {{1, "3"}, {2, "10"}, {3, "1"}, {4, "1"}, {5, "0"}, {6, s.observing}});
    EXPECT_EQ(events.Of<GameEvtMissionObserveAnswered>().size(), s.answers) << s.ask << s.observing;
  }
}

TEST_F(MsCliObserveTest, ListRequestsAreThrottled) {
  MsCliRequestObserverList();
  Expect(150);
  // One millisecond short of the 15,000 ms interval. The call sends nothing and raises the list
  // event instead; the next millisecond allows a new request, which raises no event of its own.
  TimeAdvanceFake(14999);
  MsCliRequestObserverList();
  EXPECT_EQ(events.Of<GameEvtMissionObserverList>().size(), 1u) << "too soon: the held list is announced";
  TimeAdvanceFake(1);
  MsCliRequestObserverList();
  Expect(150);
  EXPECT_EQ(events.Of<GameEvtMissionObserverList>().size(), 1u);
}

TEST_F(MsCliObserveTest, PendingMatchesAreBounded) {
  // Distinct ids, so that none merges with an earlier one. Three matches go over the bound, yet
  // they leave a single log line between them.
  for (uint32_t i = 0; i < MS_CLI_OBSERVE_PENDING_MAX + 3; ++i) List(i, 0);
  EXPECT_EQ(log.Lines().size(), 1u);
  Send(419);
  EXPECT_EQ(MsCliGetObserverMatchCount(), MS_CLI_OBSERVE_PENDING_MAX);
}

// Adds one feat entry. The two values follow from the index, so entry 1 must read back 41 and 51.
// At most MS_CLI_FEAT_STRINGS strings fit, each below 20 characters with its terminator.
void AddFeat(MsCliContext* ctx, uint32_t a, uint32_t b, uint32_t index, const wchar* text,
             std::initializer_list<const wchar*> strings) {
  wchar names[MS_CLI_FEAT_STRINGS][20] = {};
  uint32_t n = 0;
  for (const wchar* s : strings) memcpy(names[n++], s, (std::char_traits<wchar>::length(s) + 1) * sizeof(wchar));
  ctx->MsCliFeatAdd(a, 40 + index, b, index, 50 + index, text, n, reinterpret_cast<const uint32_t*>(names));
}

TEST_F(MsCliObserveTest, FeatListsAndTheirCache) {
  // Entry 1 comes before entry 0 on purpose: entries are found by their index, not by arrival. A
  // different second key makes a separate list.
  AddFeat(ctx, 300, 2, 1, u"Second", {u"x", u"yz"});
  AddFeat(ctx, 300, 2, 0, u"First", {});
  AddFeat(ctx, 300, 3, 0, u"Other list", {});
  const MsCliFeatEntry* e = MsCliGetFeatEntry(300, 2, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->text), u"Second");
  EXPECT_EQ(e->count, 2u);
  EXPECT_EQ(std::u16string(e->strings[1]), u"yz");
  EXPECT_EQ(e->strings[2], nullptr);
  EXPECT_EQ(e->value, 41u);
  EXPECT_EQ(e->value2, 51u);
  EXPECT_EQ(std::u16string(MsCliGetFeatEntry(300, 3, 0)->text), u"Other list");
  EXPECT_EQ(MsCliGetFeatEntry(300, 2, 2), nullptr);
  EXPECT_EQ(MsCliGetFeatEntry(301, 2, 0), nullptr);

  MsCliRequestFeats(300, 2);
  Expect(147, {{1, "300"}, {2, "2"}});
  // Message 408 marks the list complete, which announces it and lets later requests be answered
  // locally.
  Send(408, {{1, "300"}, {2, "2"}});
  Send(408, {{1, "9"}, {2, "9"}});  // no such list: nothing
  ASSERT_EQ(events.Of<GameEvtMissionFeats>().size(), 1u);

  // Just inside the 60,000 ms life of a complete list. One more millisecond and the same request
  // goes to the server again.
  TimeAdvanceFake(59999);
  MsCliRequestFeats(300, 2);
  const auto cached = events.Of<GameEvtMissionFeats>();
  ASSERT_EQ(cached.size(), 2u) << "answered from the cache";
  EXPECT_EQ(cached[1]->RecordAs<GameEvtMissionFeats>()->a, 300u);
  EXPECT_EQ(cached[1]->RecordAs<GameEvtMissionFeats>()->b, 2u);
  TimeAdvanceFake(1);
  MsCliRequestFeats(300, 2);
  Expect(147, {{1, "300"}, {2, "2"}});

  // A complete list starts afresh with the server's next entry.
  AddFeat(ctx, 300, 2, 0, u"Fresh", {});
  EXPECT_EQ(std::u16string(MsCliGetFeatEntry(300, 2, 0)->text), u"Fresh");
  EXPECT_EQ(MsCliGetFeatEntry(300, 2, 1), nullptr);
  // No time has passed since the last request, but the list begun afresh has had no 408 yet, so
  // the cache does not answer.
  MsCliRequestFeats(300, 2);
  Expect(147, {{1, "300"}, {2, "2"}});
}

TEST_F(MsCliObserveTest, HeldFeatListsAreBounded) {
  // Lists 0 to MS_CLI_FEAT_LISTS_MAX - 1 are held and the two after them refused, here with one
  // log line each.
  for (uint32_t a = 0; a < MS_CLI_FEAT_LISTS_MAX + 2; ++a) AddFeat(ctx, a, 1, 0, u"f", {});
  EXPECT_NE(MsCliGetFeatEntry(MS_CLI_FEAT_LISTS_MAX - 1, 1, 0), nullptr);
  EXPECT_EQ(MsCliGetFeatEntry(MS_CLI_FEAT_LISTS_MAX, 1, 0), nullptr);
  EXPECT_EQ(log.Lines().size(), 2u);
  AddFeat(ctx, 0, 1, 1, u"more", {});
  EXPECT_NE(MsCliGetFeatEntry(0, 1, 1), nullptr) << "a held list still takes entries";
}

}  // namespace

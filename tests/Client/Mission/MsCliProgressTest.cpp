// The instance clock, progress entries, score entries and the collected
// notice text, driven by the server's messages through the world-state kit
// on the context's fake tick.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/FuzzSeeds.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/MsCliRoster.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <cmath>
#include <string>

namespace {

// Gives null a visible marker, so it neither passes for an empty text nor reaches the string
// constructor, which needs a valid pointer.
std::u16string ProgText(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Text fields go to the kit in quotes, while numbers are passed bare.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Reads the clock where one must exist. The odd starting value would show up in a comparison if
// the call succeeded without writing the time.
uint32_t ClockMs() {
  uint32_t ms = 12345;
  EXPECT_EQ(MsCliGetClockTime(&ms), 1) << "a clock is expected";
  return ms;
}

class MsCliProgressTest : public MsCliRosterOn<WsKit> {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    ctx = MsCliGetContext();
    ASSERT_NE(ctx, nullptr);
  }
  // Message 390 replaces the clock as a whole. With a limit of 0 the tests see it count up from
  // `elapsed`; with flags 3 and a limit they see it count down.
  void StartClock(uint32_t flags, uint32_t elapsed, uint32_t limit) {
    Send(390, {{1, Quoted("Time")}, {2, std::to_string(flags)}, {3, std::to_string(elapsed)},
               {4, std::to_string(limit)}});
  }
  // Style 255, an empty second text and the values 7 and 8 are fixed, so tests can check them
  // without passing them. Rate and fill are floats given as their raw bits.
  void AddProgress(uint32_t index, const std::string& t1, uint32_t rate, uint32_t fill) {
    Send(421, {{1, std::to_string(index)}, {2, Quoted(t1)}, {3, Quoted("")}, {4, "255"}, {5, std::to_string(rate)},
               {6, std::to_string(fill)}, {7, "7"}, {8, "8"}});
  }
  MsCliContext* ctx = nullptr;
};

// Single-precision bit patterns, because the message fields take integers. Writing "0.5" or a
// rounded integer would not give the client the same float.
constexpr uint32_t kHalf = 0x3F000000;      // 0.5f
constexpr uint32_t kQuarter = 0x3E800000;   // 0.25f
constexpr uint32_t kMinusOne = 0xBF800000;  // -1.0f
constexpr uint32_t kInfinity = 0x7F800000;

TEST_F(MsCliProgressTest, ClockCountsDownAndUp) {
  // Preset to a nonzero value to show that the call writes 0 even when it reports that there is no
  // clock.
  uint32_t ms = 99;
  EXPECT_EQ(MsCliGetClockTime(&ms), 0);
  EXPECT_EQ(ms, 0u);

  StartClock(3, 10000, 60000);
  EXPECT_EQ(ClockMs(), 50000u) << "the elapsed time counts against the limit at once";
  TimeAdvanceFake(20000);
  EXPECT_EQ(ClockMs(), 30000u);
  TimeAdvanceFake(30000);
  EXPECT_EQ(ClockMs(), 0u);
  // The elapsed time is now 65,000 against a limit of 60,000. The remainder is unsigned, so
  // without the clamp it would wrap to a huge number instead of reading 0.
  TimeAdvanceFake(5000);
  EXPECT_EQ(ClockMs(), 0u) << "past the limit stays at 0";
  const auto made = events.Of<GameEvtMissionClock>();
  // Only the start was announced: 55 seconds of ticking raised no further clock event, so readers
  // have to poll the time.
  ASSERT_EQ(made.size(), 1u);
  const auto* rec = made[0]->RecordAs<GameEvtMissionClock>();
  EXPECT_EQ(rec->flag0, 1u);
  EXPECT_EQ(rec->flag1, 1u);
  EXPECT_EQ(std::u16string(rec->caption), u"Time");
  EXPECT_TRUE(events.Of<GameEvtMissionClockGone>().empty());

  // No limit, so the time shown is simply what has elapsed: 500 at first and 1,500 a second later.
  StartClock(0, 500, 0);
  EXPECT_EQ(events.Of<GameEvtMissionClockGone>().size(), 1u) << "the old clock is announced gone first";
  EXPECT_EQ(ClockMs(), 500u);
  TimeAdvanceFake(1000);
  EXPECT_EQ(ClockMs(), 1500u);
}

TEST_F(MsCliProgressTest, ClockUpdates) {
  StartClock(0, 10000, 0);
  // Drops the event of the start, so the counts below cover the updates alone.
  events.Take();

  // The start lies at the current tick minus the elapsed time. 20,000 would put it 10,000 ms
  // earlier and is refused without an event; 4,000 puts it 6,000 ms later and is taken.
  Send(389, {{1, "20000"}});
  EXPECT_EQ(ClockMs(), 10000u) << "a running clock's start never moves back";
  EXPECT_TRUE(events.Of<GameEvtMissionClock>().empty());
  Send(389, {{1, "4000"}});
  EXPECT_EQ(ClockMs(), 4000u);
  EXPECT_EQ(events.Of<GameEvtMissionClock>().size(), 1u);

  // Stopping takes the time from the message, not from the clock, which stood at 4,000. From here
  // on ticks no longer count.
  Send(391, {{1, "7000"}});
  TimeAdvanceFake(3000);
  EXPECT_EQ(ClockMs(), 7000u) << "stopped";
  EXPECT_EQ(events.Of<GameEvtMissionClock>().size(), 1u) << "stopping is not announced";
  Send(389, {{1, "7000"}});
  EXPECT_EQ(events.Of<GameEvtMissionClock>().size(), 1u) << "the same time changes nothing";
  Send(389, {{1, "2000"}});
  EXPECT_EQ(ClockMs(), 2000u) << "a stopped clock takes any time";
  EXPECT_EQ(events.Of<GameEvtMissionClock>().size(), 2u);

  // Changes caption and flag in place and announces the clock again, leaving its gone event
  // unraised.
  Send(392, {{1, Quoted("Other")}, {2, "1"}});
  const auto got = events.Of<GameEvtMissionClock>();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::u16string(got[2]->RecordAs<GameEvtMissionClock>()->caption), u"Other");
  EXPECT_EQ(got[2]->RecordAs<GameEvtMissionClock>()->flag0, 1u);

  Send(388);
  EXPECT_EQ(events.Of<GameEvtMissionClockGone>().size(), 1u);
  uint32_t ms = 1;
  EXPECT_EQ(MsCliGetClockTime(&ms), 0);
  // Removing, setting and renaming are each tried on a missing clock; none may create one or raise
  // an event.
  Send(388);
  Send(389, {{1, "1"}});
  Send(392, {{1, Quoted("X")}, {2, "0"}});
  EXPECT_EQ(events.Of<GameEvtMissionClockGone>().size(), 1u) << "without a clock nothing happens";
  EXPECT_EQ(events.Of<GameEvtMissionClock>().size(), 3u);
}

TEST_F(MsCliProgressTest, ProgressEntries) {
  // Index 31 is the last one the table has, as the refusal of 32 below shows.
  AddProgress(31, "Top", kHalf, kQuarter);
  MsCliProgressRecord r;
  ASSERT_EQ(MsCliGetProgress(31, &r), 1);
  EXPECT_EQ(ProgText(r.text1), u"Top");
  EXPECT_EQ(r.text2, nullptr) << "an empty text is kept as none";
  EXPECT_EQ(r.style, -1) << "the style is a signed byte";
  EXPECT_EQ(r.rate, 0.5f);
  EXPECT_EQ(r.fill, 0.25f);
  EXPECT_EQ(r.values[0], 7u);
  EXPECT_EQ(r.values[1], 8u);
  ASSERT_EQ(events.Of<GameEvtMissionProgressAdded>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtMissionProgressAdded>()[0]->Value(), 31u);

  // Refused: out of the table, an index taken, updates of a missing entry.
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
  };
  const Case kRefused[] = {
      {"index 32", 421, {{1, "32"}, {2, Quoted("A")}}},
      {"index taken", 421, {{1, "31"}, {2, Quoted("Again")}}},
      {"remove missing", 422, {{1, "3"}}},
      {"values of missing", 423, {{1, "3"}, {2, "1"}}},
      {"texts of missing", 424, {{1, "3"}, {2, Quoted("A")}}},
  };
  for (const Case& c : kRefused) {
    // Cleared for each case, so that every refusal has to account for exactly one line of its own.
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_EQ(log.Lines().size(), 1u) << c.what;
  }
  ASSERT_EQ(MsCliGetProgress(31, &r), 1);
  EXPECT_EQ(ProgText(r.text1), u"Top") << "the taken index kept its entry";
  EXPECT_EQ(MsCliGetProgress(32, &r), 0);
  EXPECT_EQ(MsCliGetProgress(3, &r), 0);
  // The record still held "Top" from the earlier lookup. A failed lookup clears it, so a caller
  // that ignores the result does not read an old entry.
  EXPECT_EQ(r.text1, nullptr);
  EXPECT_EQ(events.Of<GameEvtMissionProgressAdded>().size(), 1u);

  // Message 423 carries style, rate, fill and the two values, and leaves the texts alone. Message
  // 424 replaces both texts at once, so its empty first text removes "Top". Each raises its own
  // changed event.
  Send(423, {{1, "31"}, {2, "2"}, {3, std::to_string(kQuarter)}, {4, std::to_string(kHalf)}, {5, "9"}, {6, "10"}});
  Send(424, {{1, "31"}, {2, Quoted("")}, {3, Quoted("Low")}});
  ASSERT_EQ(MsCliGetProgress(31, &r), 1);
  EXPECT_EQ(r.style, 2);
  EXPECT_EQ(r.rate, 0.25f);
  EXPECT_EQ(r.fill, 0.5f);
  EXPECT_EQ(r.values[0], 9u);
  EXPECT_EQ(r.values[1], 10u);
  EXPECT_EQ(r.text1, nullptr);
  EXPECT_EQ(ProgText(r.text2), u"Low");
  EXPECT_EQ(events.Of<GameEvtMissionProgressChanged>().size(), 2u);

  Send(422, {{1, "31"}});
  EXPECT_EQ(MsCliGetProgress(31, &r), 0);
  ASSERT_EQ(events.Of<GameEvtMissionProgressRemoved>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtMissionProgressRemoved>()[0]->Value(), 31u);
  // Works only because the removal gave the index back; the same message was refused while the
  // entry existed.
  AddProgress(31, "New", 0, 0);
  EXPECT_EQ(MsCliGetProgress(31, &r), 1) << "a freed index takes a new entry";
}

TEST_F(MsCliProgressTest, AdvanceKeepsFillWithinBounds) {
  struct Case {
    uint32_t rate, fill;
    float seconds;
    float want;
  };
  // The new fill is fill + rate x seconds, held between 0 and 1: 0.25 + 0.5 x 1 is 0.75, 0.25 +
  // 0.5 x 3 is 1.75 and becomes 1, and 0.5 - 1 x 2 is -1.5 and becomes 0. A plain clamp by
  // comparisons can let a NaN through, so that case is listed too and must end at 0.
  const Case kCases[] = {
      {kHalf, kQuarter, 1.0f, 0.75f},  {kHalf, kQuarter, 3.0f, 1.0f},
      {kMinusOne, kHalf, 2.0f, 0.0f},  {kInfinity, kHalf, 0.0f, 0.0f},  // 0 x infinity is not a number
  };
  MsCliProgressRecord r;
  for (uint32_t i = 0; i < std::size(kCases); ++i) {
    // Each case uses index 0 again, which would be refused as taken without the reset.
    MsCliReset();
    AddProgress(0, "P", kCases[i].rate, kCases[i].fill);
    MsCliAdvanceProgress(kCases[i].seconds);
    ASSERT_EQ(MsCliGetProgress(0, &r), 1);
    EXPECT_FALSE(std::isnan(r.fill)) << "case " << i;
    EXPECT_EQ(r.fill, kCases[i].want) << "case " << i;
  }
}

TEST_F(MsCliProgressTest, ScoreTimers) {
  // Adds a score entry. Only index, flags and limit vary, since the timer depends on the last two;
  // the texts and values are there for the event check.
  auto add = [&](uint32_t index, uint32_t flags, uint32_t limit) {
    Send(427, {{1, std::to_string(index)}, {2, std::to_string(flags)}, {3, std::to_string(limit)},
               {4, Quoted("One")}, {5, "5"}, {6, Quoted("Two")}, {7, "6"}, {8, "7"}, {9, "8"}});
  };
  // One entry of each kind: a timer counting up, an entry without a timer, and a timer counting
  // down from 10,000.
  add(1, MSN_CLOCK_TIMED, 0);
  add(2, 0, 0);
  add(3, MSN_CLOCK_TIMED, 10000);
  const auto set = events.Of<GameEvtMissionScore>();
  ASSERT_EQ(set.size(), 3u);
  const auto* rec = set[0]->RecordAs<GameEvtMissionScore>();
  EXPECT_EQ(rec->index, 1u);
  EXPECT_EQ(std::u16string(rec->text2), u"Two");
  EXPECT_EQ(rec->value4, 8u);

  TimeAdvanceFake(3000);
  EXPECT_EQ(MsCliGetScoreTime(1), 3000u) << "a timer runs from its arrival";
  EXPECT_EQ(MsCliGetScoreTime(2), 0u) << "a plain entry has no time";
  EXPECT_EQ(MsCliGetScoreTime(3), 7000u) << "a limit shows what is left";
  // An index that was never added reads as 0, the same as an entry without a timer, so the result
  // alone cannot tell the two apart.
  EXPECT_EQ(MsCliGetScoreTime(9), 0u);

  // The timer stood at 3,000, but the pause takes the server's 1,200. The 5,000 ms that follow
  // must not be added.
  Send(430, {{1, "1"}, {2, "1200"}});
  TimeAdvanceFake(5000);
  EXPECT_EQ(MsCliGetScoreTime(1), 1200u) << "paused at the given time";
  Send(429, {{1, "1"}, {2, "0"}});
  // 1,200 at the pause plus 800 since the resume gives 2,000.
  TimeAdvanceFake(800);
  EXPECT_EQ(MsCliGetScoreTime(1), 2000u) << "resumed from the paused time";
  // Were this second resume to start again from the paused time, the next reading would be 1,200.
  Send(429, {{1, "1"}, {2, "0"}});
  EXPECT_EQ(MsCliGetScoreTime(1), 2000u) << "a running timer is left alone";
  Send(430, {{1, "9"}, {2, "1"}});  // missing: ignored

  Send(428, {{1, "1"}});
  EXPECT_EQ(MsCliGetScoreTime(1), 0u);
  ASSERT_EQ(events.Of<GameEvtMissionScoreRemoved>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtMissionScoreRemoved>()[0]->Value(), 1u);
}

TEST_F(MsCliProgressTest, CollectedNoticeText) {
  // Message 436 only appends to a buffer. Message 383 empties it into a notice, green for 1 and
  // red for 0, while 384 empties it into a plain text event.
  Send(436, {{1, Quoted("Ab")}});
  Send(436, {{1, Quoted("Cd")}});
  Send(383, {{1, "1"}});
  Send(436, {{1, Quoted("X")}});
  Send(383, {{1, "0"}});
  Send(436, {{1, Quoted("Shown")}});
  Send(384);
  // Nothing has been collected since the last flush, and an empty text is still announced.
  Send(384);
  const auto notices = events.Of<GameEvtMissionNotice>();
  ASSERT_EQ(notices.size(), 2u);
  const auto* good = notices[0]->RecordAs<GameEvtMissionNotice>();
  EXPECT_EQ(std::u16string(good->text), u"AbCd");
  EXPECT_EQ(good->second, nullptr);
  EXPECT_EQ(good->duration, -1.0f);
  EXPECT_EQ(good->colour, 0xFF00FF00u);
  const auto* bad = notices[1]->RecordAs<GameEvtMissionNotice>();
  EXPECT_EQ(std::u16string(bad->text), u"X") << "the buffer starts afresh after a flush";
  EXPECT_EQ(bad->colour, 0xFFFF0000u);
  const auto texts = events.Of<GameEvtMissionText>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(std::u16string(texts[0]->RecordAs<GameEvtMissionText>()->text), u"Shown");
  EXPECT_EQ(std::u16string(texts[1]->RecordAs<GameEvtMissionText>()->text), u"");

  // The cap: pieces past 4,096 characters are dropped with one log line.
  log.Clear();
  const std::string piece(100, 'a');
  // Fifty pieces make 5,000 characters. Forty fit whole, and the next is cut after 96, so the
  // result fills the cap exactly instead of ending at 4,000. The overflow is logged once, not for
  // each later piece.
  for (int i = 0; i < 50; ++i) Send(436, {{1, Quoted(piece)}});
  EXPECT_EQ(log.Lines().size(), 1u);
  Send(384);
  const auto capped = events.Of<GameEvtMissionText>();
  ASSERT_EQ(capped.size(), 3u);
  EXPECT_EQ(std::u16string(capped[2]->RecordAs<GameEvtMissionText>()->text), std::u16string(MS_CLI_NOTICE_CHARS, u'a'));
}

// Mission event notices from the own side, another side and while observing.
// The player's party id is 0 without a party: roster slot 0 is the own side.
TEST_F(MsCliProgressTest, MissionEventNotices) {
  // One agent for each relation the notices tell apart: own side, other side, a member without a
  // team, and an id that is never added to the roster.
  constexpr uint32_t kOwn = 100, kOther = 200, kNoTeam = 300, kStranger = 999;
  SendMember(0, kOwn, 0, 1, 0, "Own");
  SendMember(1, kOther, 0, 2, 0, "Other");
  SendMember(2, kNoTeam, 0, 0, 0, "Teamless");
  // Sets the event count that the second line quotes; the 4 comes back as the number in the
  // expected text 2652.
  Send(396, {{1, "4"}});
  // Any count line depends on the map kind, so the table runs on a kind that shows it. The kinds
  // that leave it out are checked at the end.
  ctx->mapId = kGdMapOfKind[9];
  // kColour2 is a marker in the table and not a colour to compare with; the check swaps it for the
  // named team's second colour.
  constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu, kColour2 = 1;
  constexpr uint32_t kCountLine = 1;
  constexpr int kPlain = -1;  // no team parameter
  struct Case {
    uint32_t event, agent;
    bool observing;
    uint32_t id;  // 0: no notice
    int team;     // the team named in the text, or kPlain
    uint32_t colour;  // kColour2: the team's second colour
    uint32_t second;  // string id, kCountLine or 0
  };
  // Side and observing decide both text and colour. Event 2 gives 2630 in green for the own side
  // and 2631 in red for the other, but 2632 naming team 2 in its second colour when observing.
  // Without a team, or with agent 0, the name falls back and the colour is green. An agent outside
  // the roster gives no notice for event 7, though event 8 needs no agent at all.
  const Case kCases[] = {
      {0, kOwn, false, 2628, kPlain, kRed, 0},
      {0, kOther, false, 0, kPlain, 0, 0},
      {0, kOwn, true, 0, kPlain, 0, 0},
      {7, kOther, false, 2641, kPlain, kWhite, 0},
      {7, kOwn, true, 2641, kPlain, kWhite, 0},
      {8, 0, false, 2642, kPlain, kWhite, 0},
      {2, kOwn, false, 2630, kPlain, kGreen, 0},
      {2, kOther, false, 2631, kPlain, kRed, 0},
      {2, kOther, true, 2632, 2, kColour2, 0},
      {2, kNoTeam, true, 2632, 0, kGreen, 0},
      {2, 0, true, 2632, 0, kGreen, 0},
      {4, kOther, false, 2638, 2, kRed, 0},
      {6, kOwn, false, 2639, kPlain, kRed, 0},
      {6, kOther, false, 0, kPlain, 0, 0},
      {11, kOwn, true, 54747, 1, kRed, 0},
      {11, kOther, true, 54747, 2, kWhite, 0},
      {11, kOther, false, 54745, kPlain, kGreen, 0},
      {12, kOther, true, 58608, kPlain, kWhite, 0},
      {12, kOwn, false, 58608, kPlain, kRed, 0},
      {14, kOther, false, 2646, kPlain, kWhite, 2653},
      {16, kOwn, false, 2648, kPlain, kGreen, kCountLine},
      {16, kOther, false, 0, kPlain, 0, 0},
      {17, kOther, true, 2651, 2, kColour2, 0},
      {13, kOwn, false, 0, kPlain, 0, 0},
      {7, kStranger, false, 0, kPlain, 0, 0},
  };
  for (const Case& c : kCases) {
    const std::string what = "event " + std::to_string(c.event) + " agent " + std::to_string(c.agent) +
                             (c.observing ? " observing" : "");
    // Written straight into the context and replaced whole, so no case inherits the observing
    // state of the one before.
    ctx->instanceFlags = c.observing ? MS_CLI_FLAG_OBSERVING : 0;
    // Empties the kit's list, so the count after the message belongs to this case alone.
    events.Take();
    Send(405, {{1, std::to_string(c.event)}, {2, std::to_string(c.agent)}});
    const auto got = events.Of<GameEvtMissionNotice>();
    if (!c.id) {
      EXPECT_TRUE(got.empty()) << what;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << what;
    const auto* rec = got[0]->RecordAs<GameEvtMissionNotice>();
    // Built by the same text calls with the ids from the table, so the comparison does not depend
    // on the wording of the strings. Team 0 has no name of its own and uses text 3.
    const wchar* want =
        c.team == kPlain ? TextFromId(c.id)
                         : TextFormatId(c.id, 10, TextFromId(c.team ? ConstGetTeamNameId(c.team) : 3), 0);
    EXPECT_EQ(std::u16string(rec->text), std::u16string(want)) << what;
    EXPECT_EQ(rec->colour, c.colour == kColour2 ? ConstGetTeamColor2(c.team) : c.colour) << what;
    EXPECT_EQ(rec->duration, -1.0f) << what;
    if (!c.second) EXPECT_EQ(rec->second, nullptr) << what;
    if (c.second == 2653) EXPECT_EQ(std::u16string(rec->second), std::u16string(TextFromId(2653))) << what;
    // The number must be the count set by message 396 before the loop.
    if (c.second == kCountLine)
      EXPECT_EQ(std::u16string(rec->second), std::u16string(TextFormatId(2652, 1, 4u, 0))) << what;
  }

  // The event count's line is left out on map kinds 0, 3 and 16.
  ctx->instanceFlags = 0;
  // Kind 4 is the counter-check: it must show the line, which proves that the other three leave it
  // out because of their kind and not because event 17 never has one.
  for (uint32_t kind : {0u, 3u, 16u, 4u}) {
    ctx->mapId = kGdMapOfKind[kind];
    events.Take();
    Send(405, {{1, "17"}, {2, std::to_string(kOwn)}});
    const auto got = events.Of<GameEvtMissionNotice>();
    ASSERT_EQ(got.size(), 1u) << kind;
    EXPECT_EQ(got[0]->RecordAs<GameEvtMissionNotice>()->second == nullptr, kind != 4) << "map kind " << kind;
  }
}

// The displays' messages as a game session, refusals included, for the fuzz target.
TEST_F(MsCliProgressTest, DisplaySessionSeeds) {
  struct Step {
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
  };
  // The order matters: entries are added before they are changed, and some steps are meant to be
  // refused, such as index 32 or the texts of the missing entry 30. The value 1056964608 is
  // 0x3F000000, the bits of 0.5f. Fields not given are left to the kit.
  const std::vector<Step> kSession = {
      {390, {{1, Quoted("Clock")}, {2, "3"}, {3, "100"}, {4, "6000"}}},
      {389, {{1, "50"}}},
      {391, {{1, "70"}}},
      {392, {{1, Quoted("Caption")}, {2, "1"}}},
      {388, {}},
      {421, {{1, "31"}, {2, Quoted("A")}, {4, "200"}, {5, "1056964608"}}},
      {421, {{1, "32"}}},
      {423, {{1, "31"}, {2, "1"}}},
      {424, {{1, "30"}, {2, Quoted("B")}}},
      {422, {{1, "31"}}},
      {427, {{1, "1"}, {2, "2"}, {3, "9000"}, {4, Quoted("S")}}},
      {430, {{1, "1"}, {2, "10"}}},
      {429, {{1, "1"}}},
      {428, {{1, "1"}}},
      {436, {{1, Quoted("piece")}}},
      {383, {{1, "1"}}},
      {384, {}},
      {434, {{1, "0"}, {2, "100"}, {4, "1"}, {6, Quoted("Own")}}},
      {405, {{1, "16"}, {2, "100"}}},
      {405, {{1, "7"}, {2, "999"}}},
      {419, {}},
      {408, {{1, "3"}, {2, "4"}}},
      {372, {}},
      {374, {{1, "7"}, {2, "1"}, {8, "60"}, {23, "2"}}},
      {373, {}},
      {373, {}},
      {378, {{1, "7"}, {2, "1"}, {3, "1"}, {4, Quoted("N")}}},
      {380, {{1, "7"}, {2, "2"}, {3, "4"}, {4, Quoted("M")}}},
      {381, {{1, "1"}, {2, Quoted("Item")}, {4, "65535"}}},
      {382, {{1, "7"}, {2, "1"}, {3, "5"}}},
      {377, {{1, "8"}}},
      {376, {{1, "7"}}},
      {379, {{1, "7"}, {2, "0"}}},
      {375, {{1, "7"}}},
  };
  // Plays the session through the client first, so the seeds describe a sequence that it has just
  // handled.
  for (const Step& s : kSession) Send(s.id, s.fields);
  std::vector<std::vector<uint8_t>> records;
  // Encodes the same steps again with the rig's message table, which keeps the stream in step with
  // the messages played.
  for (const Step& s : kSession) records.push_back(wsseeds::Record(rig.table, s.id, s.fields));
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // Both seeds, the whole stream and a cut one, come from this session. Editing a step changes
  // them, and the stored seeds have to be brought up to date with it.
  ExpectFuzzSeedsCurrent("GameSession", {{"mission-displays", wsseeds::Whole(stream)},
                                         {"mission-displays-cut", wsseeds::Cut(stream)}});
}

}  // namespace

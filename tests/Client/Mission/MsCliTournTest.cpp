// The tournament table: updates built aside from what the windows read,
// notices, bracket items and the bracket request's throttle.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/WsKit.h"

#include <cstring>
#include <string>

namespace {

// Sends the tournament messages 372 to 382 through the kit and checks what comes of them: the
// entries the getters return, the events raised, the lines logged and the bracket request 157 that
// goes back. An update opened by 372 collects its changes apart and 373 puts them in place, so the
// tests send them in that order. Bracket items from 381 name no tournament; they wait until a 382
// says where they belong. Events and log lines pile up within a test until taken or cleared.
class MsCliTournTest : public WsKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    ASSERT_NE(MsCliGetContext(), nullptr);
  }
  // Field 3 is the name's text id, field 8 the time offset and field 23 the state; the first test
  // reads the 60 and the 2 back.
  void Tourn(uint32_t msg, uint32_t id, uint32_t kind) {
    Send(msg, {{1, std::to_string(id)}, {2, std::to_string(kind)}, {3, "500"}, {8, "60"}, {23, "2"}});
  }
  // Text fields are written with their own quotes. The 65535 in field 4 reads back as 0xFFFFFFFF,
  // and the 9 in field 5 as values[0].
  void Item(const std::string& name) {
    Send(381, {{1, "4"}, {2, "\"" + name + "\""}, {3, "\"TAG\""}, {4, "65535"}, {5, "9"}});
  }
  size_t Changes() { return events.Of<GameEvtMissionTournChanged>().size(); }
};

TEST_F(MsCliTournTest, UpdatesAreBuiltAside) {
  Tourn(374, 7, 1);
  EXPECT_EQ(Changes(), 1u) << "outside an update the change is seen at once";
  ASSERT_NE(MsCliGetMissionEntry(7), nullptr);
  EXPECT_EQ(MsCliGetMissionEntry(7)->words[MS_CLI_TOURN_KIND], 1u);
  EXPECT_EQ(MsCliGetMissionEntry(7)->words[MS_CLI_TOURN_TIME_OFFSET], 60u);
  EXPECT_EQ(MsCliGetMissionEntry(7)->words[MS_CLI_TOURN_STATE], 2u);

  Send(372);
  // Sent with the higher id first, so the walk after the commit, 3 then 9, shows the table's own
  // order and not the order of arrival.
  Tourn(374, 9, 0);
  Tourn(374, 3, 0);
  EXPECT_EQ(Changes(), 1u) << "no change notice during an update";
  EXPECT_EQ(MsCliGetTournamentCount(), 1u) << "the windows keep the previous set";
  EXPECT_NE(MsCliGetMissionEntry(7), nullptr);
  EXPECT_EQ(MsCliGetMissionEntry(9), nullptr);
  // The commit swaps in the whole new set: two additions give a single notice, raising the total
  // from 1 to 2, and tournament 7 is gone because the update did not name it.
  Send(373);
  EXPECT_EQ(Changes(), 2u);
  EXPECT_EQ(MsCliGetTournamentCount(), 2u);
  EXPECT_EQ(MsCliGetMissionEntry(7), nullptr);
  uint32_t it = 0;
  const MsCliTournament* a = MsCliNextTournament(&it);
  const MsCliTournament* b = MsCliNextTournament(&it);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->words[MS_CLI_TOURN_ID], 3u);
  EXPECT_EQ(b->words[MS_CLI_TOURN_ID], 9u);
  EXPECT_EQ(MsCliNextTournament(&it), nullptr);

  Send(377, {{1, "9"}, {2, "1"}});
  EXPECT_EQ(MsCliGetMissionEntry(9)->words[MS_CLI_TOURN_KIND], 1u);
  Send(375, {{1, "3"}});
  EXPECT_EQ(MsCliGetMissionEntry(3), nullptr);
  EXPECT_EQ(MsCliGetTournamentCount(), 1u);
}

TEST_F(MsCliTournTest, ServerInputOutOfTurnIsDropped) {
  Tourn(374, 7, 1);
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
  };
  const Case kCases[] = {
      {"commit without an update", 373, {}},
      {"remove missing", 375, {{1, "8"}}},
      {"empty missing", 376, {{1, "8"}}},
      {"replace missing", 377, {{1, "8"}}},
  };
  for (const Case& c : kCases) {
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_EQ(log.Lines().size(), 1u) << c.what;
  }
  Send(372);
  log.Clear();
  // The second 372 is refused and leaves the first update running. The 373 below therefore commits
  // that empty update, which takes tournament 7 away; had the update been ended here, the count
  // would still be 1.
  Send(372);
  EXPECT_EQ(log.Lines().size(), 1u) << "begin during an update";
  Send(373);
  EXPECT_EQ(MsCliGetTournamentCount(), 0u) << "the update that ran holds nothing";
}

TEST_F(MsCliTournTest, Notices) {
  Tourn(374, 7, 1);
  Send(378, {{1, "7"}, {2, "11"}, {3, "1"}, {4, "\"First\""}});
  Send(378, {{1, "7"}, {2, "12"}, {3, "1"}, {4, "\"Second\""}});
  // With keys 11 and 12 held, the getter gives the one that came first. A tournament that is not
  // there gives 0, the same as one without notices.
  EXPECT_EQ(MsCliGetTournamentNotice(7), 11u);
  EXPECT_EQ(MsCliGetTournamentNotice(8), 0u);
  Send(379, {{1, "7"}, {2, "12"}});
  EXPECT_EQ(MsCliGetTournamentNotice(7), 11u) << "only the matching key goes";
  Send(380, {{1, "7"}, {2, "13"}, {3, "4"}, {4, "\"Changed\""}});
  EXPECT_EQ(MsCliGetTournamentNotice(7), 13u);
  Send(379, {{1, "7"}, {2, "0"}});
  EXPECT_EQ(MsCliGetTournamentNotice(7), 0u) << "key 0 matches any";
  // The five are the two 378s, the 379 that removed key 12, the 380 and the 379 with key 0.
  EXPECT_EQ(events.Of<GameEvtPartyBattleList>().size(), 5u);
  Send(379, {{1, "7"}, {2, "0"}});
  EXPECT_EQ(events.Of<GameEvtPartyBattleList>().size(), 5u) << "nothing removed, nothing announced";
}

TEST_F(MsCliTournTest, Brackets) {
  Tourn(374, 7, 1);
  Item("Alpha");
  Item("Beta");
  // 382 moves the two waiting items into slot 2 of tournament 7, in the order sent: Beta has index
  // 1 and serial 2. Its field 3, here 5, comes back in field 3 of the next request.
  Send(382, {{1, "7"}, {2, "2"}, {3, "5"}});
  ASSERT_EQ(MsCliGetBracketItems(7, 2), 2u);
  const MsCliBracketItem* beta = MsCliGetBracketItem(7, 2, 1);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(std::u16string(beta->name), u"Beta");
  EXPECT_EQ(beta->serial, 2u);
  EXPECT_EQ(beta->value, 0xFFFFFFFFu) << "65535 as sent";
  EXPECT_EQ(beta->values[0], 9u);
  EXPECT_EQ(MsCliGetBracketItem(7, 2, 2), nullptr);
  EXPECT_EQ(MsCliGetBracketItems(7, 3), 0u);
  const auto got = events.Of<GameEvtMissionBracket>();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->RecordAs<GameEvtMissionBracket>()->slot, 2u);

  // Items for a missing tournament are freed, not kept for the next slot.
  Item("Lost");
  Send(382, {{1, "8"}, {2, "2"}, {3, "5"}});
  Send(382, {{1, "7"}, {2, "3"}, {3, "6"}});
  EXPECT_EQ(MsCliGetBracketItems(7, 3), 0u);

  EXPECT_EQ(MsCliRequestBracket(8, 2), 0) << "unknown tournament";
  EXPECT_EQ(MsCliRequestBracket(7, 2), 1);  // refreshed just now by 382
  // The clock is in milliseconds. A known tournament gives 1 whether or not a message goes out, so
  // the sending itself is checked through Expect.
  TimeAdvanceFake(2000);
  EXPECT_EQ(MsCliRequestBracket(7, 2), 1);
  Expect(157, {{1, "7"}, {2, "2"}, {3, "5"}});
  // One millisecond short of the limit since the last request. A message sent here would reach the
  // server before the one expected below, and with 5 instead of 0 in field 3.
  TimeAdvanceFake(1999);
  MsCliRequestBracket(7, 2);  // within 2 s: nothing sent
  TimeAdvanceFake(60001);
  MsCliRequestBracket(7, 2);
  Expect(157, {{1, "7"}, {2, "2"}, {3, "0"}});  // older than a minute: asked afresh
  // Slot 9 was never filled, so it has no value to send, and the request made just now for slot 2
  // does not hold it back.
  MsCliRequestBracket(7, 9);
  Expect(157, {{1, "7"}, {2, "9"}, {3, "0"}});

  Send(376, {{1, "7"}});
  EXPECT_EQ(MsCliGetBracketItems(7, 2), 0u);
}

TEST_F(MsCliTournTest, HeldTournamentsAndNoticesAreBounded) {
  MsCliContext* ctx = MsCliGetContext();
  const uint32_t words[MS_CLI_TOURN_WORDS] = {};
  // Runs two ids past the cap, calling the context directly. Each of the two loses its entry and
  // its notice, which makes the four log lines expected below.
  for (uint32_t id = 1; id <= MS_CLI_TOURN_MAX + 2; ++id) {
    uint32_t w[MS_CLI_TOURN_WORDS];
    memcpy(w, words, sizeof w);
    w[MS_CLI_TOURN_ID] = id;
    ctx->MsCliTournAdd(w);
    ctx->MsCliTournAddName(id, 1, 0, u"n");
  }
  EXPECT_EQ(MsCliGetTournamentCount(), MS_CLI_TOURN_MAX);
  EXPECT_EQ(MsCliGetTournamentNotice(MS_CLI_TOURN_MAX), 1u);
  EXPECT_EQ(MsCliGetTournamentNotice(MS_CLI_TOURN_MAX + 1), 0u);
  EXPECT_EQ(log.Lines().size(), 4u) << "one line per dropped message";
  Send(377, {{1, "1"}, {2, "1"}});
  EXPECT_EQ(MsCliGetMissionEntry(1)->words[MS_CLI_TOURN_KIND], 1u) << "a known id is still replaced";
}

// Every 382 moves the waiting items into a slot of its own: the slots and
// items held stop at their caps, the excess dropped with one line per run and
// no event; a slot held already is still refreshed.
TEST_F(MsCliTournTest, BracketsHeldAreBounded) {
  Tourn(374, 7, 1);
  const auto slot = [this](uint32_t n, uint32_t value = 5) {
    Send(382, {{1, "7"}, {2, std::to_string(n)}, {3, std::to_string(value)}});
  };
  // No items are waiting, so these slots are empty; they count towards the slot cap all the same.
  for (uint32_t n = 0; n < MS_CLI_BRACKET_SLOTS_MAX; ++n) slot(n);
  events.Take();
  log.Clear();
  Item("Late");
  slot(MS_CLI_BRACKET_SLOTS_MAX);
  slot(MS_CLI_BRACKET_SLOTS_MAX + 1);
  EXPECT_TRUE(events.Of<GameEvtMissionBracket>().empty());
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(MsCliRequestBracket(7, MS_CLI_BRACKET_SLOTS_MAX), 1);  // unknown slot, no items held
  Item("Kept");
  slot(3, 6);
  EXPECT_EQ(MsCliGetBracketItems(7, 3), 1u);
  EXPECT_EQ(std::u16string(MsCliGetBracketItem(7, 3, 0)->name), u"Kept") << "the dropped item was not kept";

  Send(376, {{1, "7"}});  // empties its brackets
  const uint32_t perSlot = 1024;
  // Fills the item cap exactly, provided MS_CLI_BRACKET_ITEMS_MAX is a multiple of 1024; with a
  // remainder there would be room for Over and the checks after it would fail.
  for (uint32_t n = 0; n < MS_CLI_BRACKET_ITEMS_MAX / perSlot; ++n) {
    for (uint32_t i = 0; i < perSlot; ++i) Item("P");
    slot(n);
  }
  events.Take();
  log.Clear();
  Item("Over");
  slot(100);
  EXPECT_EQ(MsCliGetBracketItems(7, 100), 0u);
  EXPECT_TRUE(events.Of<GameEvtMissionBracket>().empty());
  // At the cap, 1024 items go out of slot 0 and 1024 come in, so the total does not grow. The
  // single log line is the one for Over.
  for (uint32_t i = 0; i < perSlot; ++i) Item("Q");
  slot(0);  // takes the place of the items it replaces
  EXPECT_EQ(MsCliGetBracketItems(7, 0), perSlot);
  EXPECT_EQ(std::u16string(MsCliGetBracketItem(7, 0, 0)->name), u"Q");
  EXPECT_EQ(log.Lines().size(), 1u);
}

// The HUD's notice: map kinds 4 and 15 only, tournament kinds 1 and 0 on
// them respectively, notice kinds of the mask 0x1FD2, the text by state.
TEST_F(MsCliTournTest, NextTournamentNotice) {
  struct Case {
    uint32_t mapKind, tournKind, state, noticeKind;
    uint32_t textId;  // 0: no notice
    uint32_t icon;
  };
  const Case kCases[] = {
      {4, 1, 2, 1, 63053, 4}, {4, 1, 2, 4, 61782, 5}, {15, 0, 2, 12, 61782, 5}, {4, 1, 1, 6, 59884, 4},
      {4, 1, 3, 7, 59901, 4}, {9, 1, 2, 1, 0, 0},     {4, 0, 2, 1, 0, 0},       {15, 1, 2, 1, 0, 0},
      {4, 1, 2, 2, 0, 0},     {4, 1, 2, 5, 0, 0},     {4, 1, 4, 1, 0, 0},
  };
  uint32_t id = 10;
  for (const Case& c : kCases) {
    const std::string what = "map kind " + std::to_string(c.mapKind) + ", tournament kind " +
                             std::to_string(c.tournKind) + ", state " + std::to_string(c.state) + ", notice " +
                             std::to_string(c.noticeKind);
    MsCliGetContext()->mapId = kGdMapOfKind[c.mapKind];
    ++id;
    Send(374, {{1, std::to_string(id)}, {2, std::to_string(c.tournKind)}, {3, "500"}, {5, "10"}, {8, "70"},
               {11, "3"}, {12, "4"}, {13, "5"}, {23, std::to_string(c.state)}});
    events.Take();
    Send(378, {{1, std::to_string(id)}, {2, "1"}, {3, std::to_string(c.noticeKind)}, {4, "\"Note\""}});
    const auto got = events.Of<GameEvtMissionTournNotice>();
    if (!c.textId) {
      EXPECT_TRUE(got.empty()) << what;
      // Removed before the next row, so that a leftover tournament cannot supply a notice there.
      Send(375, {{1, std::to_string(id)}});
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << what;
    const auto* rec = got[0]->RecordAs<GameEvtMissionTournNotice>();
    const ConstAccountType type{3, 4, 5};
    const wchar* name = TextFromId(500);
    // The arguments are pairs of a place number and its value, closed by 0. State 1 uses only the
    // name, state 3 leaves out the notice's own text, and state 2 takes the row's text with all
    // the parts.
    const wchar* want = c.state == 1 ? TextFormatId(59884, 10, name, 0)
                        : c.state == 3
                            ? TextFormatId(59901, 10, name, 11, ConstGetAccountTypeTextId(&type), 1, 3u, 2, 5u, 0)
                            : TextFormatId(c.textId, 1, 3u, 2, 5u, 10, name, 7, u"Note", 11,
                                           ConstGetAccountTypeTextId(&type), 0);
    EXPECT_EQ(std::u16string(rec->text), std::u16string(want)) << what;
    EXPECT_EQ(rec->icon, c.icon) << what;
    EXPECT_EQ(rec->id, id) << what;
    EXPECT_EQ(rec->secondsLeft, 60u) << what << ": the offset counts from the arrival less f5";
    events.Take();
    Send(375, {{1, std::to_string(id)}});
    const auto cleared = events.Of<GameEvtMissionTournNotice>();
    ASSERT_EQ(cleared.size(), 1u) << what;
    EXPECT_EQ(cleared[0]->RecordAs<GameEvtMissionTournNotice>()->text, nullptr) << what;
    EXPECT_EQ(cleared[0]->RecordAs<GameEvtMissionTournNotice>()->icon, 0u) << what;
  }
}

TEST_F(MsCliTournTest, NoticeShowsTheSoonestTournament) {
  MsCliGetContext()->mapId = kGdMapOfKind[4];
  for (uint32_t id : {3u, 5u, 9u}) {
    const std::string offset = id == 3 ? "100" : "50";  // 5 and 9 end together
    Send(374, {{1, std::to_string(id)}, {2, "1"}, {8, offset}, {23, "2"}});
    Send(378, {{1, std::to_string(id)}, {2, "1"}, {3, "1"}, {4, "\"N\""}});
  }
  auto got = events.Of<GameEvtMissionTournNotice>();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()->RecordAs<GameEvtMissionTournNotice>()->id, 5u) << "equal times: the first in order";
  TimeAdvanceFake(30000);
  Send(380, {{1, "5"}, {2, "1"}, {3, "1"}, {4, "\"M\""}});
  got = events.Of<GameEvtMissionTournNotice>();
  EXPECT_EQ(got.back()->RecordAs<GameEvtMissionTournNotice>()->secondsLeft, 20u);

  // An update in progress shows nothing new until its commit.
  events.Take();
  // Tournament 4 ends in 10 seconds, sooner than the others, yet stays unseen until 373. The
  // commit then shows it once; the earlier three are not in the new set.
  Send(372);
  Send(374, {{1, "4"}, {2, "1"}, {8, "10"}, {23, "2"}});
  Send(378, {{1, "4"}, {2, "1"}, {3, "1"}, {4, "\"U\""}});
  EXPECT_TRUE(events.Of<GameEvtMissionTournNotice>().empty());
  Send(373);
  got = events.Of<GameEvtMissionTournNotice>();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->RecordAs<GameEvtMissionTournNotice>()->id, 4u);
}

}  // namespace

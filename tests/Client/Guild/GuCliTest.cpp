// The guild client through the world-state kit: the server's guild messages
// go through the real packer and parser into the client in slot 15, and its
// requests arrive at the server decoded.
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

namespace guild_test {

using Fields = std::vector<LoopbackFieldValue>;

// Drives the guild client from both sides: short helpers send the server's messages and the tests
// read the result through the GuCli functions, while requests made by the client are checked as
// the server decodes them. Guild records have to arrive before a join or an alliance entry names
// them, since both are dropped for an unknown guild. Trail() turns the kept events into short
// strings and empties the list, so order and absence can be compared in one line. Refusals are
// measured by comparing the guild log count before and after a message. The final test replays a
// session for the fuzz seeds.
std::string Quoted(const std::u16string& s) { return "\"" + std::string(s.begin(), s.end()) + "\""; }
// Null becomes "<null>", so an absent string and an empty one compare as different.
std::u16string Words(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// A guild key of sixteen bytes `b`, for the wire and for comparisons.
std::string KeyHex(uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  // Adds the high digit and then the low one, sixteen times: 0x21 gives "hex:" followed by 32
  // digits, "2121...".
  for (int i = 0; i < 16; ++i) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}
std::vector<uint8_t> KeyOf(uint8_t b) { return std::vector<uint8_t>(GU_KEY_SIZE, b); }
// A null key gives an empty vector, which differs from KeyOf(0). Tests can thus tell "no key" from
// a key cleared to zeros.
std::vector<uint8_t> Bytes(const uint8_t* key) {
  return key ? std::vector<uint8_t>(key, key + GU_KEY_SIZE) : std::vector<uint8_t>{};
}

class GuCliTest : public WsKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    MsCliStartup();
    WsKit::SetUp();
    // Stops the test here, because later checks read the context directly.
    ASSERT_NE(GuCliGetContext(), nullptr) << "the guild client's factory made no client for the context";
  }

  // Message 291 (short form): detail words 1 to 7, the pair and the flag byte.
  void Short(uint32_t index, uint8_t key, const std::string& name = "\"Name\"", const std::string& tag = "\"TAG\"",
             uint32_t state = 20, uint32_t pairKind = 1, uint32_t pairValue = 10, uint32_t flagByte = 0) {
    // The defaults describe a guild in state 20, the lowest state used here whose detail can be
    // read, with pair kind 1 and value 10. Detail word 6 is 600 so that it stands out from its
    // neighbours. Name and tag must arrive already quoted.
    Send(291, {{1, std::to_string(index)}, {2, KeyHex(key)}, {3, name}, {4, tag}, {5, std::to_string(state)},
               {6, "1"}, {7, "2"}, {8, "3"}, {9, "4"}, {10, "5"}, {11, "600"}, {12, "7"},
               {13, std::to_string(pairKind)}, {14, std::to_string(pairValue)}, {15, std::to_string(flagByte)}});
  }
  // Message 292 (full form) with value G 3, F 11, E 12, D 13.
  void Full(uint32_t index, uint8_t key, uint32_t state = 40, uint32_t pairKind = 1, uint32_t pairValue = 10,
            uint32_t flagByte = 0) {
    // Unlike the short form, this one also carries D, E, F and G. Their values all differ, so a
    // mix-up between two of them shows.
    Send(292, {{1, std::to_string(index)}, {2, KeyHex(key)}, {3, "\"Full\""}, {4, "\"FU\""},
               {5, std::to_string(state)}, {6, "3"}, {7, "1"}, {8, "2"}, {9, "3"}, {10, "4"}, {11, "5"},
               {12, "600"}, {13, "7"}, {14, std::to_string(pairKind)}, {15, std::to_string(pairValue)},
               {16, "11"}, {17, "12"}, {18, "13"}, {19, std::to_string(flagByte)}});
  }
  // The guild at `index` must already have a record from 291 or 292; otherwise the join is dropped
  // with a log line.
  void Join(uint32_t index, uint8_t key, uint32_t rank) {
    Send(283, {{1, std::to_string(index)}, {2, KeyHex(key)}, {3, std::to_string(rank)}});
  }
  // Needs a known guild, as Join does. Rank 3 makes the entry the alliance's leader.
  void Ally(uint32_t index, uint8_t key, uint32_t rank, uint32_t value = 0) {
    Send(281, {{1, std::to_string(index)}, {2, KeyHex(key)}, {3, std::to_string(rank)}, {4, std::to_string(value)}});
  }
  void Invite(uint8_t key, uint32_t kind, const std::string& inviter = "\"Inviter\"") {
    // The values 5 and 6 come back as the invitation's valueA and valueB. Kinds 0 to 2 are
    // accepted; 3 is refused.
    Send(294, {{1, KeyHex(key)}, {2, "\"Guild\""}, {3, "\"TG\""}, {4, inviter}, {5, "5"}, {6, "6"},
               {7, std::to_string(kind)}});
  }
  void Member(const std::string& key, uint32_t rank, const std::string& display = "\"\"", uint32_t valueC = 9) {
    // Stores 2, 3 and 9 as valueA, valueB and valueC unless valueC is given. `key` and `display`
    // must already be quoted; the default display name is empty, which makes the client show the
    // key name.
    Send(298, {{1, key}, {2, display}, {3, "\"third\""}, {4, "\"note\""}, {5, "1"}, {6, "2"}, {7, "3"},
               {8, std::to_string(valueC)}, {9, std::to_string(rank)}});
  }
  void Rank(uint32_t rank) { Send(288, {{1, std::to_string(rank)}}); }

  // The guild events since the last call, as "name" or "name value...".
  std::vector<std::string> Trail() {
    std::vector<std::string> out;
    // Take() empties the list, so two calls in a row never report the same event. Events with no
    // branch below, such as the joined event or the per-guild values, are dropped without a trace:
    // an empty trail means that no listed event came, not that none came at all.
    for (const GameEvtKept& e : events.Take()) {
      const uint32_t n = e.Number();
      // RecordAs gives null for an event of another number, so the record branches can be tried
      // one after another.
      if (const auto* r = e.RecordAs<GameEvtGuildAllianceAdded>())
        out.push_back("ally+ " + std::to_string(r->guildIndex) + " " + std::to_string(r->rank));
      else if (n == GameEvtGuildAllianceRemoved::kNumber)
        out.push_back("ally- " + std::to_string(e.Value()));
      else if (n == GameEvtGuildAllianceCleared::kNumber)
        out.push_back("ally cleared");
      else if (n == GameEvtGuildLeft::kNumber)
        out.push_back("left");
      else if (const auto* r = e.RecordAs<GameEvtGuildMemberAdded>())
        out.push_back("member+ " + std::string(r->keyName, r->keyName + StrLenW(r->keyName)));
      else if (n == GameEvtGuildMemberRemoved::kNumber)
        out.push_back("member- " + std::to_string(e.Value()));
      else if (const auto* r = e.RecordAs<GameEvtGuildMemberUpdated>())
        out.push_back("member~ " + std::string(r->keyName, r->keyName + StrLenW(r->keyName)));
      else if (const auto* r = e.RecordAs<GameEvtGuildInviteAdded>())
        out.push_back("invite+ " + std::to_string(r->id));
      else if (n == GameEvtGuildInviteRemoved::kNumber)
        out.push_back("invite- " + std::to_string(e.Value()));
      else if (const auto* r = e.RecordAs<GameEvtGuildRequestAnswer>())
        out.push_back("answer " + std::to_string(r->request) + " " + std::to_string(r->code));
    }
    return out;
  }

  // Matches either of two tags and counts a line once even if it holds both. The total runs from
  // the start of the log, so callers compare it before and after a step.
  size_t GuildLogLines() const {
    size_t n = 0;
    for (const std::string& line : log.Lines())
      n += line.find("GuCli") != std::string::npos || line.find("Guild:") != std::string::npos;
    return n;
  }
};

using Strings = std::vector<std::string>;

// ---- Requests ---------------------------------------------------------------------------

struct RequestCase {
  const char* what;
  uint32_t rank;
  // Returns 1 when the request went out and 0 when it was refused.
  std::function<int()> request;
  uint32_t sentId;  // 0: refused here
  // Lists only the fields to check: some 188 rows leave out the text and the 187 row leaves out
  // the name, though both are passed in.
  Fields sent;
  uint32_t code;    // of the refusal
};

TEST_F(GuCliTest, RankChecksSendOrRefuseAtOnce) {
  const std::u16string longName = u"abcdefghijklmnopqrstuvwxyz";
  // Rows come mostly in pairs around a limit. 186, 187, 192 and 188 with kind 0 go at rank 5 but
  // not at 4, while 191 and 188 with kind 2 go at 4 but not at 3. Rank refusals answer with code
  // 25, whereas an unknown invitation answers 17 even at rank 5. The 26-letter name must arrive as
  // its first 19 letters.
  const std::vector<RequestCase> cases = {
      {"186 at rank 4", 4, [] { return GuCliRequest186(1, u"n"); }, 0, {}, 25},
      {"186 at rank 5", 5, [] { return GuCliRequest186(2, u"n"); }, 186, {{1, "2"}, {2, "\"n\""}}, 0},
      {"187 at rank 4", 4, [] { return GuCliRequest187(3, u"n"); }, 0, {}, 25},
      {"187 only at 5", 5, [] { return GuCliRequest187(4, u"n"); }, 187, {{1, "4"}}, 0},
      {"188 kind 0 at 4", 4, [] { return GuCliRequest188(5, u"t", 0); }, 0, {}, 25},
      {"188 kind 0 at 5", 5, [] { return GuCliRequest188(6, u"t", 0); }, 188, {{1, "6"}, {2, "\"t\""}, {3, "0"}}, 0},
      {"188 kind 1 at 4", 4, [] { return GuCliRequest188(7, u"t", 1); }, 188, {{1, "7"}, {3, "1"}}, 0},
      {"188 kind 2 at 3", 3, [] { return GuCliRequest188(8, u"t", 2); }, 0, {}, 25},
      {"188 kind 2 at 4", 4, [] { return GuCliRequest188(9, u"t", 2); }, 188, {{1, "9"}, {3, "2"}}, 0},
      {"191 at 4, the name cut to its field", 4, [&] { return GuCliRequest191(10, longName.c_str()); }, 191,
       {{1, "10"}, {2, Quoted(longName.substr(0, 19))}}, 0},
      {"191 at 3", 3, [] { return GuCliRequest191(11, u"n"); }, 0, {}, 25},
      {"192 at 4", 4, [] { return GuCliRequest192(12, 300); }, 0, {}, 25},
      {"192 at 5", 5, [] { return GuCliRequest192(13, 300); }, 192, {{1, "13"}, {2, "300"}}, 0},
      {"193 at 4", 4, [] { return GuCliRequest193(14, u"n"); }, 193, {{1, "14"}}, 0},
      {"194 at 0", 0, [] { return GuCliRequest194(15); }, 194, {{1, "15"}}, 0},
      {"196 at 3", 3, [] { return GuCliRequest196(16, u"n"); }, 0, {}, 25},
      {"197 at 4", 4, [] { return GuCliRequest197(17, u"hello"); }, 197, {{1, "17"}, {2, "\"hello\""}}, 0},
      {"198 kind 2 at 4", 4, [] { return GuCliRequest198(18, 2, u"x"); }, 198, {{1, "18"}, {2, "2"}, {3, "\"x\""}}, 0},
      {"198 at 3", 3, [] { return GuCliRequest198(19, 0, u"x"); }, 0, {}, 25},
      {"189 with an unknown invitation", 5, [] { return GuCliRequest189(20, 1); }, 0, {}, 17},
      {"190 with an unknown invitation", 5, [] { return GuCliRequest190(21, 99); }, 0, {}, 17},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rank(c.rank);
    // Discards whatever the rank message announced, so that the trail below belongs to the request
    // alone.
    events.Take();
    const int sent = c.request();
    if (c.sentId) {
      EXPECT_EQ(sent, 1);
      Expect(c.sentId, c.sent);
      EXPECT_EQ(Trail(), Strings{});
    } else {
      EXPECT_EQ(sent, 0);
      const Strings trail = Trail();
      ASSERT_EQ(trail.size(), 1u);
      // Checks the start and the last word only, which is the code; the request number between
      // them is not compared.
      EXPECT_EQ(trail[0].substr(0, 7), "answer ");
      EXPECT_EQ(trail[0].substr(trail[0].rfind(' ') + 1), std::to_string(c.code));
      rig.ExpectNothingMore();
    }
    // A fatal failure inside a helper such as Expect leaves only that helper. Without this return
    // the following rows would run on after a broken exchange.
    if (HasFatalFailure()) return;
  }
}


TEST_F(GuCliTest, InvitationAnswersCarryTheKeyAndKindAndLeaderRequestOnlyWhenNotLeading) {
  Invite(0x21, 2);
  EXPECT_EQ(GuCliRequest189(30, 1), 1);
  Expect(189, {{1, "30"}, {2, KeyHex(0x21)}, {3, "2"}});
  // Type 8 leads to request 190, and the last argument is the invitation's id. The key and kind
  // sent are those stored with the invitation, not values passed by the caller.
  EXPECT_EQ(GuCliRequestByType(8, 31, nullptr, 1), 1);
  Expect(190, {{1, "31"}, {2, KeyHex(0x21)}, {3, "2"}});

  // The player's guild leads (own entry, empty list): 195 does nothing at all.
  Short(4, 0x44);
  // Joining with no alliance entry makes the player's own guild count as the leader.
  Join(4, 0x44, 5);
  events.Take();
  EXPECT_EQ(GuCliIsAllianceLeader(), 1);
  EXPECT_EQ(GuCliRequest195(32), 0);
  rig.ExpectNothingMore();
  EXPECT_EQ(Trail(), Strings{});
  // Another guild leads the alliance: it goes.
  Short(9, 0x99);
  // A rank 3 entry for another guild takes the lead away, and that alone turns 195 from ignored to
  // sent.
  Ally(9, 0x99, 3);
  EXPECT_EQ(GuCliIsAllianceLeader(), 0);
  EXPECT_EQ(GuCliRequestByType(14, 33, nullptr, 0), 1);
  Expect(195, {{1, "33"}});
  // A type that stands for no request returns 0 and sends nothing.
  EXPECT_EQ(GuCliRequestByType(99, 34, nullptr, 0), 0);
  rig.ExpectNothingMore();
}

// ---- The guild table --------------------------------------------------------------------

TEST_F(GuCliTest, ARecordAtAReusedIndexForgetsTheOldGuild) {
  // A flag byte of 3 makes flag 4 read as set and the guild current. Both are checked here so that
  // the later reset has something to undo.
  Full(7, 0x70, 40, 1, 10, 3);
  EXPECT_EQ(GuCliGetGuildValueD(7), 13u);
  EXPECT_EQ(GuCliGetGuildValueG(7), 3u);
  EXPECT_EQ(GuCliGuildFlag4(7), 1);
  EXPECT_EQ(GuCliGetCurrentGuildIndex(), 7u);
  // The same key again keeps D, E and G; F becomes 0.
  Short(7, 0x70);
  EXPECT_EQ(GuCliGetGuildValueD(7), 13u);
  EXPECT_EQ(GuCliGetGuildValueE(7), 12u);
  EXPECT_EQ(GuCliGetGuildValueF(7), 0u);
  EXPECT_EQ(GuCliGetGuildValueG(7), 3u);
  // A new key at index 7 resets D, E, G and the flags.
  Send(296, {{1, "7"}, {2, "50"}});
  // The key differs from the stored one. D was set to 50 just before, so reading 0 afterwards
  // proves a reset and not a value that was already clear.
  Short(7, 0x71, "\"Other\"", "\"ABCDE\"");
  EXPECT_EQ(GuCliGetGuildValueD(7), 0u);
  EXPECT_EQ(GuCliGetGuildValueE(7), 0u);
  // A reset G is 7, not 0, the same value as is read for an index without a record.
  EXPECT_EQ(GuCliGetGuildValueG(7), 7u);
  EXPECT_EQ(GuCliGuildFlag4(7), 0);
  EXPECT_EQ(Words(GuCliGetGuildString(7)), u"Other");
  EXPECT_EQ(Words(GuCliGetGuildTag(7)), u"ABCD") << "the longest tag the message carries keeps four characters";
  EXPECT_EQ(GuCliGetContext()->GuildByKey(KeyOf(0x70).data()), nullptr) << "the old key still finds the record";
  EXPECT_NE(GuCliGetContext()->GuildByKey(KeyOf(0x71).data()), nullptr);
  const uint32_t* detail = GuCliGetGuildDetail(7);
  // Must be fatal, because seven words are read through the pointer next.
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(detail, detail + 7), (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));

  // Both variables start with values other than the expected 4 and 0, so the call has to write
  // each of them even though index 8 has no record.
  uint32_t kind = 0, value = 1;
  GuCliGetGuildPair(8, &kind, &value);
  EXPECT_EQ(kind, 4u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(GuCliGetGuildValueG(8), 7u);
  EXPECT_EQ(GuCliGetGuildString(8), nullptr);
  Short(8, 0x80, "\"Low\"", "\"L\"", 19);
  EXPECT_EQ(GuCliGetGuildDetail(8), nullptr) << "a state below 20 has no valid detail";
}

TEST_F(GuCliTest, PerGuildMessagesReachTheRecordAndAnnounceThePlayersGuildOnly) {
  Short(3, 0x33);
  Short(4, 0x44);
  // Makes guild 4 the player's own and leaves guild 3 as the stranger to compare it with.
  Join(4, 0x44, 2);
  events.Take();
  Send(289, {{1, "3"}, {2, "70"}});
  Send(289, {{1, "4"}, {2, "71"}});
  Send(293, {{1, "4"}, {2, "2"}, {3, "90"}});
  Send(307, {{1, "4"}, {2, "72"}});
  Send(296, {{1, "3"}, {2, "73"}});
  Send(297, {{1, "3"}, {2, "45"}});
  EXPECT_EQ(GuCliGetGuildValueF(3), 70u);
  EXPECT_EQ(GuCliGetGuildValueF(0), 71u) << "index 0 reads the player's guild";
  EXPECT_EQ(GuCliGetGuildValueE(4), 72u);
  EXPECT_EQ(GuCliGetGuildValueD(3), 73u);
  EXPECT_EQ(GuCliGetGuildState(3), 45u);
  std::vector<uint32_t> numbers;
  // Six messages give four events. F, the pair and E are announced for guild 4, while F and D of
  // guild 3 change silently. The state change is announced although it concerns guild 3.
  for (const GameEvtKept& e : events.Take()) numbers.push_back(e.Number());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{GameEvtGuildValueF::kNumber, GameEvtGuildPair::kNumber,
                                            GameEvtGuildValueE::kNumber, GameEvtGuildState::kNumber}));
  // The player's guild value counts from state 40.
  Send(305, {{1, "12"}});
  // Guild 4 still has state 20 from Short, so the getter gives 877 instead of the 12 just
  // received. Raising the state to 40 makes the stored 12 visible.
  EXPECT_EQ(GuCliGetPlayerGuildValue(), 877u);
  Send(297, {{1, "4"}, {2, "40"}});
  EXPECT_EQ(GuCliGetPlayerGuildValue(), 12u);
}

TEST_F(GuCliTest, TravelValueOnlyRisesUntilZeroResetsIt) {
  // The steps share one running value: 9 is kept, 5 is below it and ignored, 12 raises it, 0
  // clears it, and only then can 3 be stored.
  const std::vector<std::pair<uint32_t, uint32_t>> steps = {{9, 9}, {5, 9}, {12, 12}, {0, 0}, {3, 3}};
  for (const auto& [sent, kept] : steps) {
    Send(310, {{1, std::to_string(sent)}});
    EXPECT_EQ(GuCliGetTravelValue(), kept) << "after " << sent;
  }
}

// Each message naming a guild this client does not know is dropped with one
// log line and changes nothing.
TEST_F(GuCliTest, MessagesForUnknownGuildsAreDroppedWithOneLogLine) {
  // The keys and ranks in the join and alliance rows are well formed; the unknown index alone
  // makes them fail. The index 65535 covers the far end as well as a small unused one.
  const std::vector<std::pair<uint32_t, Fields>> cases = {
      {289, {{1, "5"}, {2, "1"}}}, {293, {{1, "5"}, {2, "1"}, {3, "1"}}}, {296, {{1, "5"}, {2, "1"}}},
      {297, {{1, "5"}, {2, "1"}}}, {307, {{1, "65535"}, {2, "1"}}},      {283, {{1, "5"}, {2, KeyHex(5)}, {3, "5"}}},
      {281, {{1, "5"}, {2, KeyHex(5)}, {3, "3"}, {4, "1"}}},
  };
  for (const auto& [id, fields] : cases) {
    const size_t before = GuildLogLines();
    events.Take();
    Send(id, fields);
    EXPECT_EQ(GuildLogLines(), before + 1) << id;
    EXPECT_EQ(events.Take().size(), 0u) << id;
  }
  // The refused join and alliance rows must leave no partial state: no player's guild and nothing
  // to walk.
  EXPECT_EQ(GuCliGetPlayerGuildIndex(), 0u);
  EXPECT_EQ(GuCliNextAllianceEntry(nullptr), nullptr);
}


// ---- Joining, leaving and the alliance ---------------------------------------------------

TEST_F(GuCliTest, JoiningStoresTheGuildAndLeavingClearsIt) {
  // Set before the join, because the client takes the player's name from the mission client at
  // that moment.
  MsCliSetCharacterName(u"Hero");
  Short(4, 0x44, "\"Home\"", "\"HM\"");
  Invite(0x10, 2);
  Invite(0x11, 1);
  Invite(0x12, 2);
  events.Take();
  Join(4, 0x44, 4);
  EXPECT_EQ(GuCliGetPlayerGuildIndex(), 4u);
  EXPECT_EQ(Bytes(GuCliGetPlayerGuildKey()), KeyOf(0x44));
  EXPECT_EQ(GuCliGetPlayerRank(), 4u);
  EXPECT_EQ(Words(GuCliGetPlayerName()), u"Hero");
  // Joining removes the two kind 2 invitations, ids 1 and 3, and leaves id 2, which is of kind 1.
  EXPECT_EQ(GuCliGetInviteCount(2), 0u);
  EXPECT_EQ(GuCliGetInviteCount(1), 1u);
  EXPECT_NE(GuCliGetInvite(2), nullptr) << "the invitation of kind 1 stays";
  const auto joined = events.Of<GameEvtGuildJoined>();
  ASSERT_EQ(joined.size(), 1u);
  const GameEvtGuildJoinedRec* rec = joined[0]->RecordAs<GameEvtGuildJoined>();
  EXPECT_EQ(Words(rec->name), u"Home");
  EXPECT_EQ(Words(rec->tag), u"HM");
  ASSERT_EQ(rec->detailWords, 7u);
  EXPECT_EQ(rec->detail[5], 600u);
  EXPECT_EQ(Trail(), Strings{}) << "kind-2 invitations go silently";
  // With no alliance entries stored, the walk yields the player's own guild once. Its alliance
  // rank is 3, the leader's, although the player's rank in the guild is 4.
  const GuCliAllianceEntry* own = GuCliNextAllianceEntry(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GuCliAllianceEntryIndex(own), 4u);
  EXPECT_EQ(GuCliAllianceEntryRank(own), 3u);
  EXPECT_EQ(GuCliNextAllianceEntry(own), nullptr);

  // Leaving (284) keeps the invitations and the travel value; the full reset (308) does not.
  for (const uint32_t msg : {284u, 308u}) {
    SCOPED_TRACE(msg);
    // The previous pass left "Later" as the character's name, so it is put back before joining
    // again.
    MsCliSetCharacterName(u"Hero");
    Join(4, 0x44, 4);
    Send(310, {{1, "6"}});
    Short(5, 0x55);
    Ally(5, 0x55, 2);
    Member("\"m\"", 3);
    Send(290, {{1, "1"}, {2, "\"logged\""}});
    Send(306, {{1, "\"hello\""}, {2, "\"Boss\""}});
    // Changed after the join, so that the name read later shows where it came from: after 284 it
    // is "Later", after 308 still the "Hero" taken at the join.
    MsCliSetCharacterName(u"Later");
    events.Take();
    Send(msg);
    EXPECT_EQ(GuCliGetPlayerGuildIndex(), 0u);
    // The key is cleared to zeros; the pointer itself does not become null.
    EXPECT_EQ(Bytes(GuCliGetPlayerGuildKey()), KeyOf(0));
    EXPECT_EQ(GuCliGetPlayerRank(), 0u);
    EXPECT_EQ(GuCliGetPlayerGuildValue(), 877u);
    EXPECT_EQ(Words(GuCliGetAnnouncement()), u"");
    EXPECT_EQ(GuCliGetEvent(0), nullptr);
    EXPECT_EQ(GuCliCountMembers(), 0u);
    EXPECT_EQ(GuCliGetTravelValue(), msg == 284 ? 6u : 0u);
    EXPECT_EQ(GuCliGetInviteCount(1), msg == 284 ? 1u : 0u);
    EXPECT_EQ(Words(GuCliGetPlayerName()), msg == 284 ? u"Later" : u"Hero");
    // The member, the log entry and the announcement also vanish, but the member gets no removal
    // event of its own.
    EXPECT_EQ(Trail(), (Strings{"ally cleared", "left"}));
    EXPECT_EQ(GuCliAllianceEntryIndex(GuCliNextAllianceEntry(nullptr)), 4u) << "the own entry stays";
  }
  // Clears the name so that a test running afterwards does not start with this one's character.
  MsCliSetCharacterName(nullptr);
}

// The current guild is one of the table's records: the per-map reset takes
// it with them, and the next map's table names its own.
TEST_F(GuCliTest, PerMapResetForgetsTheCurrentGuild) {
  // Flag byte 2 marks this guild as current. The later record at index 7 is sent with 0, so it can
  // be current only if the old index had been remembered.
  Full(7, 0x70, 40, 1, 10, 2);
  ASSERT_EQ(GuCliGetCurrentGuildIndex(), 7u);
  GuCliReset();
  EXPECT_EQ(GuCliGetCurrentGuildIndex(), 0u);
  Short(7, 0x71);
  EXPECT_EQ(GuCliGetCurrentGuildIndex(), 0u) << "another guild at the old index is not current";
  Short(9, 0x90, "\"Name\"", "\"TAG\"", 20, 1, 10, 2);
  EXPECT_EQ(GuCliGetCurrentGuildIndex(), 9u);
  // The reconnect has to forget the current guild just as the per-map reset did.
  GuCliOnReconnect();
  EXPECT_EQ(GuCliGetCurrentGuildIndex(), 0u);
}

TEST_F(GuCliTest, ReconnectAndPerMapResetClearWhatTheyOwn) {
  MsCliSetCharacterName(u"Hero");
  Short(4, 0x44);
  Short(5, 0x55);
  Join(4, 0x44, 5);
  Ally(5, 0x55, 2);
  // Sets the data-ready mark, which the reconnect further down is expected to clear.
  Send(287);
  EXPECT_EQ(GuCliIsDataReady(), 1u);

  GuCliReset();
  EXPECT_EQ(GuCliGetPlayerGuildIndex(), 0u);
  EXPECT_EQ(GuCliGetPlayerRank(), 0u);
  EXPECT_EQ(GuCliGetGuildString(5), nullptr) << "the guild table is emptied";
  const GuCliAllianceEntry* first = GuCliNextAllianceEntry(nullptr);
  ASSERT_NE(first, nullptr) << "alliance entries stay";
  // The entry keeps its key and its rank 2, but its index pointed into the emptied table and
  // becomes 0 until a record with the same key arrives.
  EXPECT_EQ(GuCliAllianceEntryIndex(first), 0u);
  EXPECT_EQ(GuCliAllianceEntryRank(first), 2u);
  // A record of the entry's key gives it its index again.
  Short(6, 0x55);
  EXPECT_EQ(GuCliAllianceEntryIndex(first), 6u);
  EXPECT_EQ(GuCliGuildAllied(6), 1);

  Join(6, 0x55, 3);
  // Opens a member update that no 301 ever completes, so the reconnect has a pending one to drop.
  Send(303, {{1, "1"}, {2, "2"}});
  events.Take();
  GuCliOnReconnect();
  EXPECT_EQ(GuCliIsDataReady(), 0u);
  EXPECT_EQ(GuCliGetPlayerName(), nullptr);
  EXPECT_EQ(GuCliGetGuildString(6), nullptr);
  EXPECT_EQ(GuCliGetContext()->pendingUpdate, nullptr);
  EXPECT_EQ(Trail(), (Strings{"ally cleared", "left"}));

  Short(6, 0x55);
  Join(6, 0x55, 3);
  // Entering the game is milder than a reconnect: it clears the player's guild index and rank but
  // leaves the guild records.
  GuCliOnEnterGame();
  EXPECT_EQ(GuCliGetPlayerGuildIndex(), 0u);
  EXPECT_EQ(GuCliGetPlayerRank(), 0u);
  EXPECT_EQ(GuCliGetGuildString(6) != nullptr, true);
  MsCliSetCharacterName(nullptr);
}

TEST_F(GuCliTest, AllianceEntriesComeAndGoWithTheirEvents) {
  // Guild i gets key i * 0x11 and pair value i * 10, so guild 3 has key 0x33 and value 30. The
  // distinct keys let the removals below name one entry each.
  for (uint32_t i = 1; i <= 4; ++i) Short(i, uint8_t(i * 0x11), "\"G\"", "\"T\"", 20, 1, i * 10);
  Join(1, 0x11, 5);
  Invite(0x77, 0);
  Invite(0x78, 0);
  events.Take();
  Ally(2, 0x22, 2);  // rank 2 takes the kind-0 invitations with events
  Ally(3, 0x33, 3);  // the leader goes first
  // Guild 1 has been standing in as leader, so its index is announced as gone before guild 3 is
  // announced with rank 3. Guild 2, at rank 2, did not displace it.
  EXPECT_EQ(Trail(), (Strings{"invite- 1", "invite- 2", "ally+ 2 2", "ally- 1", "ally+ 3 3"}));
  EXPECT_EQ(GuCliGetCurrentGuild(), 3u);
  EXPECT_EQ(GuCliGetAllianceRank(2), 2u);
  EXPECT_EQ(Bytes(GuCliGetAllianceKey(3)), KeyOf(0x33));
  // Guild 4 has a record but no alliance entry; its rank reads 0 and its key null.
  EXPECT_EQ(GuCliGetAllianceRank(4), 0u);
  EXPECT_EQ(GuCliGetAllianceKey(4), nullptr);
  std::vector<uint32_t> order;
  for (const GuCliAllianceEntry* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e))
    order.push_back(GuCliAllianceEntryIndex(e));
  // Guild 2 was added first, yet the leader comes first in the walk. The own guild is not listed
  // while real entries exist.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 2}));

  // Removing the leader: its index, then the own entry again.
  Send(282, {{1, KeyHex(0x33)}});
  EXPECT_EQ(Trail(), (Strings{"ally- 3", "ally+ 1 3"}));
  EXPECT_EQ(GuCliGuildAllied(3), 0);
  EXPECT_EQ(GuCliGetCurrentGuild(), 1u);
  EXPECT_EQ(GuCliIsAllianceLeader(), 1);
  // An unknown key changes nothing; the own key frees the list and announces the own entry.
  Send(282, {{1, KeyHex(0x99)}});
  EXPECT_EQ(Trail(), Strings{});
  Send(282, {{1, KeyHex(0x11)}});
  // Guild 2's entry goes without an "ally-" of its own: one cleared event covers the list, then
  // the own guild is announced as leader.
  EXPECT_EQ(Trail(), (Strings{"ally cleared", "ally+ 1 3"}));
}

TEST_F(GuCliTest, PairTotalAddsEntriesAboveRankOneOfTheFirstEntrysKind) {
  uint32_t kind = 0, total = 0;
  GuCliGetPairValue(&kind, &total);
  EXPECT_EQ(std::make_pair(kind, total), std::make_pair(4u, 0u)) << "no entry at all";
  Short(1, 0x11, "\"G\"", "\"T\"", 20, 2, 5);
  Join(1, 0x11, 5);
  GuCliGetPairValue(&kind, &total);
  EXPECT_EQ(std::make_pair(kind, total), std::make_pair(2u, 5u)) << "the own guild with an empty list";
  Short(2, 0x22, "\"G\"", "\"T\"", 20, 2, 100);   // rank 3, kind 2: counts
  Short(3, 0x33, "\"G\"", "\"T\"", 20, 2, 20);    // rank 2, kind 2: counts
  Short(4, 0x44, "\"G\"", "\"T\"", 20, 2, 3000);  // rank 1: not counted
  Short(5, 0x55, "\"G\"", "\"T\"", 20, 1, 400);   // rank 2, another kind: not counted
  Ally(3, 0x33, 2);
  Ally(4, 0x44, 1);
  Ally(5, 0x55, 2);
  // Added last, but as leader it moves to the front, so its kind 2 decides which entries are
  // counted.
  Ally(2, 0x22, 3);
  GuCliGetPairValue(&kind, &total);
  // 100 from guild 2 plus 20 from guild 3 make 120. The player's own 5 no longer counts once the
  // list has entries.
  EXPECT_EQ(std::make_pair(kind, total), std::make_pair(2u, 120u));
}


// ---- The guild list ---------------------------------------------------------------------

TEST_F(GuCliTest, ListTransfersReplaceEachOtherAndAreSearchableOnceSorted) {
  // The tag is sent with five characters so that its cut to four can be checked; the fields left
  // out are not needed by these checks.
  auto entry = [&](uint32_t key, uint32_t kind) {
    Send(285, {{1, std::to_string(key)}, {2, "1"}, {3, std::to_string(kind)}, {4, "2"}, {5, "\"Listed\""},
               {6, "\"ABCDE\""}, {7, "1"}, {12, "900"}, {13, "7"}});
  };
  // The keys arrive as 30, 10, 20, so a search that works after 286 shows that completing the
  // transfer put them in order.
  entry(30, 0);
  entry(10, 1);
  entry(20, 0);
  EXPECT_EQ(GuCliFindListEntry(10), nullptr) << "found before the transfer completed";
  events.Take();
  Send(286, {{1, "5"}, {2, "200"}});
  EXPECT_EQ(events.Of<GameEvtGuildListDone>().size(), 1u);
  EXPECT_EQ(GuCliGetListValue(), 200u);
  for (const uint32_t key : {10u, 20u, 30u}) {
    const GuCliListEntry* e = GuCliFindListEntry(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->listKey, key);
  }
  const GuCliListEntry* e = GuCliFindListEntry(20);
  EXPECT_EQ(Words(e->tag), u"ABCD");
  EXPECT_EQ(e->detail[5], 900u);
  // 25 lies between two kept keys, so the search must report a miss and not the nearest entry.
  EXPECT_EQ(GuCliFindListEntry(25), nullptr);
  EXPECT_EQ(GuCliGetListCount(0), 2u);

  // The second transfer's first entry empties the first list.
  entry(40, 1);
  Send(286, {{1, "6"}, {2, "1"}});
  EXPECT_EQ(GuCliFindListEntry(10), nullptr);
  EXPECT_NE(GuCliFindListEntry(40), nullptr);
  // The two kind 0 entries went with the first list, so the counts per kind have to restart along
  // with the entries.
  EXPECT_EQ(GuCliGetListCount(0), 0u);
  EXPECT_EQ(GuCliGetListCount(1), 1u);
}

// ---- Members ----------------------------------------------------------------------------

TEST_F(GuCliTest, MembersAreReplacedByKeyNameAndCountedByRank) {
  Member("\"alice\"", 3, "\"\"");
  Member("\"bob\"", 4, "\"Bobby\"");
  const GuCliMember* alice = GuCliFindMember(u"alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(Words(alice->displayName), u"alice") << "an empty display name shows the key name";
  EXPECT_EQ(Words(GuCliFindMember(u"bob")->displayName), u"Bobby");
  EXPECT_EQ(GuCliFindMember(u"Alice"), nullptr) << "key names compare case-sensitively";
  EXPECT_EQ(alice->valueA, 2u);
  EXPECT_EQ(alice->valueB, 3u);
  EXPECT_EQ(alice->valueC, 9u);
  // Ranks 3 and 4 both count as full members; the change to rank 1 below takes one away.
  EXPECT_EQ(GuCliCountFullMembers(), 2u);
  events.Take();

  Member("\"alice\"", 5);
  // A known key name is replaced, not updated in place: id 1 is removed and announced first, then
  // given to the new record, and the member count stays at 2.
  EXPECT_EQ(Trail(), (Strings{"member- 1", "member+ alice"})) << "the old record goes first";
  EXPECT_EQ(GuCliCountMembers(), 2u);
  EXPECT_EQ(GuCliFindMember(u"alice")->id, 1u) << "the freed id is reused";
  std::vector<std::u16string> walked;
  // The walk starts at cursor 0 and ends with null. Alice comes first because her new record took
  // the freed id 1.
  uint32_t cursor = 0;
  while (const GuCliMember* m = GuCliNextMember(&cursor)) walked.push_back(m->keyName);
  EXPECT_EQ(walked, (std::vector<std::u16string>{u"alice", u"bob"}));

  // A rank change from 3 to 1 lowers the full members by one.
  Member("\"carol\"", 3);
  EXPECT_EQ(GuCliCountFullMembers(), 3u);
  // This and the next two messages only gather changes without saying whose they are. The 301 that
  // follows names carol and applies them all together.
  Send(304, {{1, "1"}});
  Send(300, {{1, "\"Caz\""}});
  Send(302, {{1, "0"}, {2, "\"new note\""}});
  events.Take();
  Send(301, {{1, "\"carol\""}});
  EXPECT_EQ(GuCliCountFullMembers(), 2u);
  const GuCliMember* carol = GuCliFindMember(u"carol");
  EXPECT_EQ(carol->rank, 1u);
  EXPECT_EQ(Words(carol->displayName), u"Caz");
  EXPECT_EQ(Words(carol->note), u"new note");
  EXPECT_EQ(carol->valueA, 2u) << "values not flagged stay";
  const auto updated = events.Of<GameEvtGuildMemberUpdated>();
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]->RecordAs<GameEvtGuildMemberUpdated>()->oldValueC, 9u);

  // Removing an unknown name leaves the count alone; the next line shows that the same message
  // works for a known one.
  Send(299, {{1, "\"nobody\""}});
  EXPECT_EQ(GuCliCountMembers(), 3u);
  Send(299, {{1, "\"bob\""}});
  EXPECT_EQ(GuCliCountMembers(), 2u);
  EXPECT_EQ(GuCliGetMember(2), nullptr);
}

// Updates the server meant for an absent member are dropped, not applied to
// the member named next.
TEST_F(GuCliTest, UpdatesForAnAbsentMemberNeverReachAnother) {
  Member("\"dave\"", 2, "\"Dave\"", 9);
  // Gathers a change and then a name, with values unlike dave's, so that any leak into his record
  // would be visible.
  Send(303, {{1, "77"}, {2, "0"}});
  Send(300, {{1, "\"Wrong\""}});
  size_t before = GuildLogLines();
  // Naming an absent member must also discard what was gathered. If it stayed pending, the next
  // 301 would write it into dave.
  Send(301, {{1, "\"ghost\""}});
  EXPECT_EQ(GuildLogLines(), before + 1);
  events.Take();
  before = GuildLogLines();
  Send(301, {{1, "\"dave\""}});
  EXPECT_EQ(GuildLogLines(), before + 1) << "a 301 without a pending update is dropped with one line";
  const GuCliMember* dave = GuCliFindMember(u"dave");
  EXPECT_EQ(Words(dave->displayName), u"Dave");
  // Still the 2 from his own record, not the 77 meant for the absent member.
  EXPECT_EQ(dave->valueA, 2u);
  EXPECT_EQ(dave->valueC, 9u);
  EXPECT_EQ(Trail(), Strings{});
}

// ---- Invitations, events, announcement ---------------------------------------------------

TEST_F(GuCliTest, InvitationsAreAddedAndRemovedByKeyAndKind) {
  const std::u16string longInviter = u"abcdefghijklmnopqrs";  // the 19 characters the message holds
  Invite(0x31, 0, Quoted(longInviter));
  Invite(0x32, 1);
  EXPECT_EQ(Trail(), (Strings{"invite+ 1", "invite+ 2"}));
  const GuCliInvite* first = GuCliGetInvite(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Words(first->inviter), longInviter);
  EXPECT_EQ(first->valueA, 5u);
  EXPECT_EQ(first->valueB, 6u);
  EXPECT_EQ(Bytes(GuCliGetInviteKey(2)), KeyOf(0x32));
  // Both key and kind have to match: the first invitation is of kind 0, so asking for kind 1
  // removes nothing.
  Send(295, {{1, KeyHex(0x31)}, {2, "1"}});
  EXPECT_EQ(Trail(), Strings{}) << "the key with another kind";
  Send(295, {{1, KeyHex(0x31)}, {2, "0"}});
  EXPECT_EQ(Trail(), Strings{"invite- 1"});
  EXPECT_EQ(GuCliGetInviteCount(0), 0u);
  EXPECT_EQ(GuCliGetInviteCount(1), 1u);
  // The walk steps over the freed id 1 and gives id 2 first, then null.
  uint32_t cursor = 0;
  const GuCliInvite* next = GuCliNextInvitation(&cursor);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->id, 2u);
  EXPECT_EQ(GuCliNextInvitation(&cursor), nullptr);
}

TEST_F(GuCliTest, EventsAreLoggedInOrder) {
  Send(290, {{1, "3"}, {2, "\"first\""}});
  Send(290, {{1, "4"}, {2, "\"second\""}});
  // Entries are numbered from 0, so 1 is the second message and 2 is past the end.
  const GuCliEvent* e = GuCliGetEvent(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, 4u);
  EXPECT_EQ(Words(e->text), u"second");
  EXPECT_EQ(GuCliGetEvent(2), nullptr);
  const auto logged = events.Of<GameEvtGuildLogged>();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]->RecordAs<GameEvtGuildLogged>()->number, 0u);
}

TEST_F(GuCliTest, AnAnnouncementGoesToTheChatUnlessEmpty) {
  // An empty text still raises the announcement event, but no chat line. The author is blanked
  // too, although "Boss" was sent with it.
  Send(306, {{1, "\"\""}, {2, "\"Boss\""}});
  EXPECT_EQ(events.Of<GameEvtCommText>().size(), 0u);
  const auto empty = events.Of<GameEvtGuildAnnouncement>();
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(Words(empty[0]->RecordAs<GameEvtGuildAnnouncement>()->author), u"");
  EXPECT_EQ(Words(GuCliGetAnnouncementAuthor()), u"");
  events.Take();

  Send(306, {{1, "\"Meet at noon\""}, {2, "\"Boss\""}});
  const auto posted = events.Of<GameEvtCommText>();
  ASSERT_EQ(posted.size(), 1u);
  const GameEvtCommTextRec* rec = posted[0]->RecordAs<GameEvtCommText>();
  EXPECT_EQ(rec->channel, COMM_CHANNEL_SYSTEM);
  // The expected line is built by the same formatter from the same parts, so the check does not
  // depend on the wording of the text. The pairs of tag and string end with 0.
  EXPECT_EQ(Words(rec->text), std::u16string(TextFormatId(532, 7, u"Boss", 8, u"Meet at noon", 0)));
  const auto set = events.Of<GameEvtGuildAnnouncement>();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(Words(set[0]->RecordAs<GameEvtGuildAnnouncement>()->text), u"Meet at noon");
  EXPECT_EQ(Words(GuCliGetAnnouncementAuthor()), u"Boss");
}

// Kinds and ranks that would index a counter out of its range: one log line, nothing stored.
TEST_F(GuCliTest, OutOfRangeKindsAndRanksAreDroppedWithOneLogLine) {
  // Kind 3, list kind 2 and rank 6 are each the first value past those used elsewhere in these
  // tests; 255 is far outside.
  const std::vector<std::pair<uint32_t, Fields>> cases = {
      {294, {{1, KeyHex(1)}, {7, "3"}}},
      {285, {{1, "1"}, {3, "2"}}},
      {298, {{1, "\"x\""}, {9, "6"}}},
      {304, {{1, "255"}}},
  };
  for (const auto& [id, fields] : cases) {
    const size_t before = GuildLogLines();
    events.Take();
    Send(id, fields);
    EXPECT_EQ(GuildLogLines(), before + 1) << id;
    EXPECT_EQ(events.Take().size(), 0u) << id;
  }
  EXPECT_EQ(GuCliGetInvite(1), nullptr);
  EXPECT_EQ(GuCliCountMembers(), 0u);
  // A refused rank change must not leave an update open for a later 301 to apply.
  EXPECT_EQ(GuCliGetContext()->pendingUpdate, nullptr);
  // Completes a transfer so that the list can be searched. Otherwise the entry could be unfindable
  // just because the transfer was still open.
  Send(286, {{1, "1"}, {2, "1"}});
  EXPECT_EQ(GuCliFindListEntry(1), nullptr);
}


// A server cannot make the client keep invitations or alliance entries without bound.
TEST_F(GuCliTest, InvitationsAndAllianceEntriesStopAtTheirCaps) {
  // Kinds alternate between 0 and 1, so the cap is reached by the sum of both and not by either
  // count alone.
  for (uint32_t i = 0; i < GU_CLI_INVITES_MAX; ++i) Invite(uint8_t(i), i % 2);
  size_t before = GuildLogLines();
  Invite(0xEE, 1);
  EXPECT_EQ(GuildLogLines(), before + 1);
  EXPECT_EQ(GuCliGetInviteCount(0) + GuCliGetInviteCount(1), GU_CLI_INVITES_MAX);

  // All alliance entries below name guild 1; without this record they would be dropped as unknown
  // before the cap mattered.
  Short(1, 0x01);
  auto keyOf = [](uint32_t i) {
    std::string hex = "hex:";
    char buf[9];
    // Eight hex digits and the closing zero fill the nine bytes. With the 24 zeros added the key
    // has 32 digits, so each i gets its own sixteen-byte key; 255 begins with 000000ff.
    snprintf(buf, sizeof buf, "%08x", i);
    return hex + buf + "000000000000000000000000";
  };
  for (uint32_t i = 0; i < GU_CLI_ALLIANCE_MAX; ++i) Send(281, {{1, "1"}, {2, keyOf(i)}, {3, "1"}, {4, "0"}});
  before = GuildLogLines();
  // A new key with the list full: one log line and no new entry.
  Send(281, {{1, "1"}, {2, keyOf(GU_CLI_ALLIANCE_MAX)}, {3, "1"}, {4, "0"}});
  EXPECT_EQ(GuildLogLines(), before + 1);
  Send(281, {{1, "1"}, {2, keyOf(0)}, {3, "3"}, {4, "0"}});
  EXPECT_EQ(GuildLogLines(), before + 1) << "an entry already kept may change";
  uint32_t kept = 0;
  for (const GuCliAllianceEntry* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e)) ++kept;
  EXPECT_EQ(kept, GU_CLI_ALLIANCE_MAX);
  // Raising the existing first entry to rank 3 made it leader, and its guild index is 1.
  EXPECT_EQ(GuCliGetCurrentGuild(), 1u);
}

// The fuzz target's seeds: a guild session with records, a join, the
// alliance, the list, members with a pending update, invitations and the
// announcement, then the refused rows.
TEST_F(GuCliTest, GameSessionSeeds) {
  // The order matters: records come before the join and the alliance entry that need them, and 303
  // before the 301 that applies it. After the 282 come four rows to be refused: an unknown guild,
  // rank 200, an absent member and kind 9. The closing 308 resets everything.
  const std::vector<std::pair<uint32_t, Fields>> session = {
      {291, {{1, "4"}, {2, KeyHex(0x44)}, {3, "\"Home\""}, {4, "\"HM\""}, {5, "40"}}},
      {292, {{1, "5"}, {2, KeyHex(0x55)}, {3, "\"Ally\""}, {4, "\"AL\""}, {5, "20"}, {19, "3"}}},
      {283, {{1, "4"}, {2, KeyHex(0x44)}, {3, "5"}}},
      {281, {{1, "5"}, {2, KeyHex(0x55)}, {3, "3"}, {4, "1"}}},
      {285, {{1, "2"}, {3, "1"}, {5, "\"Listed\""}}},
      {286, {{1, "1"}, {2, "1"}}},
      {298, {{1, "\"m\""}, {9, "3"}}},
      {303, {{1, "1"}, {2, "2"}}},
      {301, {{1, "\"m\""}}},
      {294, {{1, KeyHex(0x66)}, {7, "2"}}},
      {290, {{1, "1"}, {2, "\"logged\""}}},
      {306, {{1, "\"hello\""}, {2, "\"Boss\""}}},
      {282, {{1, KeyHex(0x55)}}},
      {289, {{1, "9"}, {2, "1"}}},
      {304, {{1, "200"}}},
      {301, {{1, "\"ghost\""}}},
      {294, {{1, KeyHex(0x67)}, {7, "9"}}},
      {308, {}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    // Encodes the fields just sent, so the seed replays the same session as this test.
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  // The session joined guild 4, so 0 here shows that the closing reset took effect.
  EXPECT_EQ(GuCliGetPlayerGuildIndex(), 0u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // Compares the whole and the cut stream with the stored seeds; a change to the session or the
  // encoding fails here until they agree again.
  ExpectFuzzSeedsCurrent("GameSession", {{"guild-client", wsseeds::Whole(stream)},
                                         {"guild-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace guild_test

// Server requests and the account state against the loopback authentication
// server: what each request sends, how the answers fill its record and the
// account state, the login, the data block, the store's word orders, the
// catalogue, the notices, logout and the direct senders.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "support/fixtures/GcRig.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "support/fakes/MemArchive.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackCredentials.h"
#include "support/LogLines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scripted greeting sends this number, and the account-table servers get it as an option. The
// name and password tests compute the proofs they expect from it, so both sides must use this one
// constant.
constexpr uint32_t kNonce = 77;

// Script fields are written as text. The quotes mark a string value, so Q("555") is the text 555,
// whereas N(555) would give the number.
std::string Q(const std::string& text) { return "\"" + text + "\""; }
std::string N(uint32_t v) { return std::to_string(v); }
// Turns raw bytes into the script's byte-field notation: {7, 8, 9} becomes "hex:070809". An empty
// vector gives just "hex:".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s = "hex:";
  char two[3];
  for (uint8_t b : bytes) {
    snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}
// Counting bytes make a shifted or cut field visible, since the last byte follows from the first:
// Seq(16, 0x70) ends in 0x7F. The value wraps at 256, so Seq(1100, 3) holds 0 at index 253 and
// then counts up again.
std::vector<uint8_t> Seq(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}
// Copies the bit pattern instead of converting the value, because the messages and records carry
// floats inside 32-bit words. 2.5f gives 0x40200000, not 2.
uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
std::u16string Text(const wchar* s) { return std::u16string(s); }

// Message 26 as the packer takes it: every one of the group's 11 slots present.
std::vector<uint8_t> DistrictAnswer(uint32_t cmd, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  // Word 0 is the message id and word 1 the command, as in the other records here. Word 2 says how
  // many of the 11 slots hold a real pair.
  std::vector<uint32_t> words = {26, cmd, uint32_t(pairs.size())};
  for (const auto& p : pairs) words.insert(words.end(), {p.first, p.second});
  // Pads to the fixed length of 3 + 22 = 25 words, or 100 bytes. With three pairs, 9 words are
  // filled and the remaining 16 stay zero; the count in word 2 keeps those empty slots from being
  // read as pairs for index 0.
  words.resize(3 + 2 * 11, 0);
  std::vector<uint8_t> rec(words.size() * 4);
  memcpy(rec.data(), words.data(), rec.size());
  return rec;
}

// Sixteen different nonzero bytes, so a record that was left cleared or filled from the wrong
// offset cannot compare equal.
const uint8_t kIdentity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The login's answers as the portal login's request receives them.
struct LoginPlan {
  const char16_t* character;  // given to the request
  // Sent as one message 7 each, in this order. The order matters: when `character` is empty, the
  // first name here is the one expected to become current.
  std::vector<std::string> listed;
  // Travels in message 20. Besides being reported back, it decides whether a later account name
  // change is applied locally: 2 and 3 do so, 1 does not.
  uint32_t loginValue;
};

// Plays the client's account requests against a scripted server. A test builds the script that
// follows the greeting, passes it to Run, queues requests inside InContext, then steps the rig
// until an event is posted or the queue is empty. Results are checked from three sides: posted
// records through Last, messages the server received through Sent, and the client's own state
// through the getters. Command numbers tie the two halves together: they start at 1 and rise with
// each queued request, so the script must list them in the order the test queues them.
class GcAccountTest : public GcServedRigTest {
 protected:
  // The client side stops before the server, and the base fixture is torn down last. Some tests
  // have already stopped one or both by then, so both Stop calls have to tolerate being repeated.
  void TearDown() override {
    Stop();
    server.Stop();
    GcServedRigTest::TearDown();
  }

  // The greeting, the message-of-the-day checksum, then `more`; waits until
  // the connection serves.
  void Run(const LoopbackScript& more) {
    LoopbackScript s;
    // The fixed opening of every scripted session: the client's messages 1 and 2, the server's
    // greeting with the nonce, then the client's message 35. Only after that does the test's own
    // script begin.
    s.Expect(1).Expect(2).Send(1, {{1, N(kNonce)}, {2, "3"}}).Expect(35);
    s.Append(more);
    server.SetScript(s);
    std::string error;
    // Port 0 lets the system pick a free port, so the server must be running before the client
    // starts: server.Port() is known only from here on.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    // Points the rig's resolver at the loopback address, so whatever host name the client looks up
    // leads to the scripted server.
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    Start(server.Port());
    // A nonzero connection id is the sign that the connection serves. Requests queued by the tests
    // rely on this having been reached.
    ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
  }

  // The login request's script as command `cmd` (the answers in the order a
  // server sends them; message 27 finishes it).
  static LoopbackScript LoginAnswers(uint32_t cmd, const LoginPlan& plan) {
    LoopbackScript s;
    // The expected user and token bytes are the ones Login passes through Seq16(0x10) and
    // Seq16(0x20), so the two places must change together. The character name is narrowed unit by
    // unit, which is only right for ASCII names.
    s.Expect(56, {{1, N(cmd)}, {2, Hex(Seq(16, 0x10))}, {3, Hex(Seq(16, 0x20))},
                  {4, Q(std::string(plan.character, plan.character + std::char_traits<char16_t>::length(plan.character)))},
                  {5, Q("form")}});
    uint8_t n = 0;
    for (const std::string& name : plan.listed) {
      // Each listed character gets values derived from its position, so mixed-up entries show. For
      // the second one, n is 1: identity bytes from 0x50, value 901 and the two appearance bytes
      // 01 AA.
      s.Send(7, {{1, N(cmd)}, {2, Hex(Seq(16, uint8_t(0x40 + 16 * n)))}, {3, N(900 + n)}, {4, Q(name)},
                 {6, Hex({n, 0xAA})}});
      ++n;
    }
    s.Send(20, {{1, N(cmd)}, {2, N(plan.loginValue)}});
    // The account's data block, four bytes long. The login test reads it back, and the save test
    // offers the same four bytes to show that nothing is sent for them.
    s.Send(22, {{1, N(cmd)}, {3, "hex:deadbeef"}});
    // Upgrades out of order: (89, 2), (1, 3), (40, 1).
    s.Send(17, {{1, N(cmd)}, {2, "12"}, {3, "5"}, {4, "hex:0100000000000080"}, {5, "hex:ff00000000000000"},
                {6, Hex(Seq(16, 0x60))}, {7, Hex(Seq(16, 0x70))}, {8, "2"}, {10, "hex:590002000100030028000100"},
                {11, "200"}, {12, "31"}});
    // Twelve bytes from 0x80 to 0x8B; the login test finds the last one in markerBytes[11].
    s.Send(34, {{1, N(cmd)}, {2, Hex(Seq(12, 0x80))}});
    // The numbers 21 and 22 end up in the login record's loginNumbers. This has to stay the last
    // answer, since the request completes on it and anything sent later would miss the record.
    s.Send(27, {{1, N(cmd)}, {2, "21"}, {3, "22"}, {4, "0"}});
    // The client is expected to follow a finished login with message 15. Scripts appended after
    // these answers therefore start behind it.
    s.Expect(15);
    return s;
  }
  // Queues the login that LoginAnswers describes and steps until its event is posted. The plan has
  // to be the one the script was built from, because the script checks the character name. The
  // command number is 1 only if the login is the first request of the session.
  void Login(const LoginPlan& plan) {
    const uint8_t* user = Seq16(0x10);
    const uint8_t* token = Seq16(0x20);
    InContext([&] { GcLoginRequest(user, token, u"Acct", plan.character, u"form"); });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  }
  // Returns a static buffer, so the pointer stays valid after the call while a request still uses
  // it. There are only two buffers: 0x10 uses the first and any other start value the second. Two
  // pointers stay distinct only if one of them was asked for with 0x10; otherwise the later call
  // overwrites the earlier bytes.
  static const uint8_t* Seq16(uint8_t first) {
    static uint8_t bytes[2][16];
    uint8_t* b = bytes[first == 0x10 ? 0 : 1];
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(first + i);
    return b;
  }

  // Reads the newest posted event with this code as a record of type R, by walking the whole list
  // and keeping the last match. The size must match exactly, so it does not suit records of
  // varying length such as chat. A missing event fails the test and yields a zeroed record. The
  // copy is limited to the smaller size, so a mismatch is reported without reading or writing past
  // either end. R must be plain data, as it is filled with memcpy.
  template <class R>
  R Last(uint32_t code) {
    R r{};
    const PostedEvent* found = nullptr;
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code == code) found = &e;
    }
    EXPECT_TRUE(found) << "event " << code;
    if (!found) return r;
    EXPECT_EQ(found->bytes.size(), sizeof r) << "event " << code;
    memcpy(&r, found->bytes.data(), std::min(sizeof r, found->bytes.size()));
    return r;
  }
  // Copies out the messages with this id in the order the server logged them. Callers use at(0),
  // which throws if nothing was received, rather than reading an empty list.
  std::vector<LoopbackMessage> Sent(uint32_t id) {
    std::vector<LoopbackMessage> out;
    for (const LoopbackMessage& m : server.Log().Messages()) {
      if (m.id == id) out.push_back(m);
    }
    return out;
  }
  // Reads a word in the host's byte order; memcpy avoids any demand on alignment. In message
  // records offset 0 is the id, so the first field is at 4. In the posted result records offset 0
  // is the result code. The caller must keep offset + 4 within the record.
  static uint32_t U32(const std::vector<uint8_t>& rec, size_t offset) {
    uint32_t v;
    memcpy(&v, rec.data() + offset, 4);
    return v;
  }
  using GcRigTest::ExpectNoFailures;
  // Declaring this overload would hide the base fixture's version that takes a log, which is why
  // the using-declaration stands above it.
  void ExpectNoFailures() { ExpectNoFailures(server.Log()); }

  // Started by Run with a script. The account-table tests do not use it: they stop it and start a
  // local server that has the table in its options.
  LoopbackAuthServer server{LoopbackAuthOptions{}};
};

// Requests that message 3 alone finishes: one script of rows, one request
// each, queued together and run in order.
TEST_F(GcAccountTest, RequestsAnsweredByAResultCodeSendTheirFieldsAndPostTheirRecords) {
  GcAccountDetails details{};
  // Seven different texts, so that two swapped fields would show up in the expected message 40.
  const char16_t* texts[7] = {u"a1", u"b2", u"c3", u"d4", u"e5", u"f6", u"g7"};
  wchar* slots[7] = {details.first, details.second, details.third, details.fourth,
                     details.fifth, details.sixth, details.seventh};
  // Room in each of the seven detail fields, in the same order as `slots`; StrCopyW takes it as
  // its limit. Reordering one array without the other would give a field the wrong bound.
  const size_t sizes[7] = {28, 28, 32, 32, 12, 28, 28};
  for (int i = 0; i < 7; ++i) StrCopyW(slots[i], texts[i], sizes[i]);
  const uint8_t appearance[3] = {7, 8, 9};
  struct Row {
    const char* what;
    // Runs only later, inside InContext. Some of these lambdas hold references to `details` and
    // `appearance`, so those locals must outlive the rows.
    std::function<void()> queue;
    uint32_t message;
    std::vector<LoopbackFieldValue> fields;  // after cmd
    uint32_t event;
    // Sent back in message 3 and expected unchanged as the first word of the posted record.
    // Nonzero values such as 9, 17 and 12 show that a refusal still posts the request's full
    // record.
    uint32_t code;
    size_t recordSize;
  };
  // The order carries meaning, because the character rows build on each other: Bren is created,
  // renamed to Cato, then to Dara, and the refused rename to Ezra must leave Dara in place. The
  // checks at the end depend on that chain.
  const std::vector<Row> rows = {
      {"validation", [] { GcRequestValidation(); }, 23, {}, GC_EVENT_VALIDATION, 9, sizeof(GcResultRecord)},
      {"account text", [] { GcSubmitAccountText(u"MiXed Case"); }, 24, {{2, Q("mixed case")}},
       GC_EVENT_ACCOUNT_TEXT, 0, sizeof(GcAccountTextRecord)},
      {"save details", [&] { GcSaveAccountDetails(details); }, 40,
       {{2, Q("a1")}, {3, Q("b2")}, {4, Q("c3")}, {5, Q("d4")}, {6, Q("e5")}, {7, Q("f6")}, {8, Q("g7")}},
       GC_EVENT_DETAILS_SAVED, 0, sizeof(GcResultRecord)},
      {"delete unlisted", [] { GcDeleteCharacter(u"Ayla"); }, 7, {{2, Q("Ayla")}}, GC_EVENT_CHARACTER_DELETED, 0,
       sizeof(GcCharacterNameRecord)},
      {"create", [&] { GcCreateCharacter(u"Bren", kIdentity, 3, appearance); }, 9,
       {{2, Q("Bren")}, {4, "hex:070809"}}, GC_EVENT_CHARACTER_CREATED, 0, sizeof(GcCreateCharacterRecord)},
      {"rename", [] { GcRenameCharacter(u"Bren", u"Cato"); }, 42, {{2, Q("Bren")}, {3, Q("Cato")}},
       GC_EVENT_CHARACTER_RENAMED, 0, sizeof(GcRenameCharacterRecord)},
      {"rename alt", [] { GcRenameCharacterAlt(u"Cato", u"Dara"); }, 55, {{2, Q("Cato")}, {3, Q("Dara")}},
       GC_EVENT_CHARACTER_RENAMED_ALT, 0, sizeof(GcRenameCharacterRecord)},
      {"rename refused", [] { GcRenameCharacter(u"Dara", u"Ezra"); }, 42, {{2, Q("Dara")}, {3, Q("Ezra")}},
       GC_EVENT_CHARACTER_RENAMED, 17, sizeof(GcRenameCharacterRecord)},
      {"friend by identity", [] { GcFriendListSet(kIdentity, u"Eve", 7); }, 12,
       {{2, "7"}, {3, Hex(std::vector<uint8_t>(kIdentity, kIdentity + 16))}}, GC_EVENT_FRIEND_LIST, 12,
       sizeof(GcFriendRecord)},
      {"friend by name", [] { GcFriendListSetByName(u"Eve", u"Fay", 8); }, 26,
       {{2, "8"}, {3, Q("Eve")}, {4, Q("Fay")}}, GC_EVENT_FRIEND_LIST, 0, sizeof(GcFriendRecord)},
      {"friend name", [] { GcFriendSetName(kIdentity, u"Gus"); }, 27,
       {{2, Hex(std::vector<uint8_t>(kIdentity, kIdentity + 16))}, {3, Q("Gus")}}, GC_EVENT_FRIEND_NAME, 0,
       sizeof(GcFriendNameRecord)},
      {"store query", [] { GcStoreQuery(5); }, 29, {{2, "5"}}, GC_EVENT_STORE, 0, sizeof(GcStoreValueRecord)},
      {"store status", [] { GcStoreStatus(); }, 45, {}, GC_EVENT_STORE_STATUS, 3, sizeof(GcResultRecord)},
      {"code", [] { GcSubmitCode(u"ABC123"); }, 50, {{2, Q("ABC123")}}, GC_EVENT_CODE, 0, sizeof(GcResultRecord)},
  };
  LoopbackScript more;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The command number is the row's index plus one, as no login comes first here. A new row can
    // be added anywhere without renumbering the others.
    std::vector<LoopbackFieldValue> fields = rows[i].fields;
    fields.push_back({1, N(uint32_t(i + 1))});
    more.Expect(rows[i].message, fields).Send(3, {{1, N(uint32_t(i + 1))}, {2, N(rows[i].code)}});
  }
  Run(more);
  InContext([&] {
    for (const Row& r : rows) r.queue();
  });
  // All rows were queued in one go, so an empty queue means that the last of them has been
  // answered too.
  ASSERT_TRUE(StepUntil([&] { return GcTestQueueLength() == 0; }));
  // Each row's event in queue order, with its result and record size.
  std::vector<const PostedEvent*> events;
  // Other events may be posted in between, so only codes that belong to some row are kept. The
  // break matters: two rows share the rename event and two the friend list event, and without it
  // one event would be recorded twice.
  for (const PostedEvent& e : harness.Posted()) {
    for (const Row& r : rows) {
      if (e.code == r.event) {
        events.push_back(&e);
        break;
      }
    }
  }
  // Fatal on purpose, because the loop below and events[1] index by row.
  ASSERT_EQ(events.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(events[i]->code, rows[i].event);
    EXPECT_EQ(events[i]->bytes.size(), rows[i].recordSize);
    EXPECT_EQ(U32(events[i]->bytes, 0), rows[i].code);
  }
  GcAccountTextRecord text;
  // Index 1 is the "account text" row. The text was submitted as "MiXed Case", and both the
  // message and the record hold it in lower case.
  memcpy(&text, events[1]->bytes.data(), sizeof text);
  EXPECT_EQ(Text(text.text), u"mixed case");
  // The effects: the unlisted deletion added a summary; creation and renames
  // kept one summary, which the refused rename left alone.
  ASSERT_EQ(GcGetCharacterCount(), 2u);
  GcCharacterSummary s;
  ASSERT_TRUE(GcGetCharacterByName(u"Ayla", &s));
  EXPECT_EQ(s.status, GC_STATUS_DELETED);
  ASSERT_TRUE(GcGetCharacterByName(u"Dara", &s));
  // The appearance bytes and identity were given at creation under the name Bren. Finding them
  // under Dara shows that the renames changed the entry's name and kept the rest.
  EXPECT_EQ(s.appearanceSize, 3u);
  EXPECT_EQ(0, memcmp(s.identity, kIdentity, 16));
  EXPECT_EQ(s.appearance[2], 9);
  EXPECT_FALSE(GcGetCharacterByName(u"Ezra", &s));
  // With two characters the valid indices are 0 and 1, so 2 is the first one out of range. The
  // summary still held Dara before the failed lookups; the empty name shows that a failed lookup
  // also clears the caller's buffer.
  EXPECT_FALSE(GcGetCharacter(2, &s));
  EXPECT_EQ(s.name[0], 0);
  ExpectNoFailures();
}

class GcLoginTest : public GcAccountTest, public testing::WithParamInterface<LoginPlan> {};

// Runs once per plan. First it checks the posted record against the values in LoginAnswers, then
// the getters, which must show the same login after the event, and finally whether message 14 was
// sent.
TEST_P(GcLoginTest, LoginFillsItsRecordAndTheAccountState) {
  const LoginPlan& plan = GetParam();
  LoopbackScript more = LoginAnswers(1, plan);
  const bool noCharacter = !plan.character[0];
  // Without a name in the request the client is expected to send message 14 with the value 1 after
  // the login, so the script must wait for it only in those cases.
  if (noCharacter) more.Expect(14, {{1, "1"}});
  Run(more);
  Login(plan);
  const GcLoginRecord r = Last<GcLoginRecord>(GC_EVENT_LOGIN);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Text(r.accountName), u"Acct");
  EXPECT_EQ(Text(r.characterName), std::u16string(plan.character));
  EXPECT_EQ(Text(r.formText), u"form");
  EXPECT_EQ(r.territory, 12);
  EXPECT_EQ(r.loginValue, plan.loginValue);
  EXPECT_EQ(r.replyValue, 5u);
  EXPECT_EQ(r.accountType, 2u);
  EXPECT_EQ(r.identityA[0], 0x60);
  EXPECT_EQ(r.identityB[15], 0x7F);
  // The script gives the eight bytes 01 00 00 00 00 00 00 80. Read with the lowest byte first,
  // they set bit 0 and bit 63, so a mask cut to 32 bits would fail here.
  EXPECT_EQ(r.contentMask, 0x8000000000000001ull);
  EXPECT_EQ(r.featureMask, 0xFFull);
  EXPECT_EQ(r.replyByte, 200);
  EXPECT_EQ(r.accountCounter, 31u);
  EXPECT_EQ(r.loginNumbers[0], 21u);
  EXPECT_EQ(r.loginNumbers[1], 22u);
  EXPECT_EQ(r.marker, 1u);
  EXPECT_EQ(r.markerBytes[11], 0x8B);
  EXPECT_EQ(Last<uint32_t>(GC_EVENT_LOGIN_VALUE), plan.loginValue);

  EXPECT_EQ(GcGetTerritory(), 12);
  EXPECT_EQ(GcGetCurrentTerritory(), 12);
  EXPECT_EQ(GcGetAccountType(), 2u);
  EXPECT_EQ(GcGetAccountCounter(), 31u);
  uint64_t content = r.contentMask, feature = r.featureMask;
  // Slot 0 keeps the masks as the server sent them and slot 1 holds the adjusted pair. The
  // expected pair is computed with the same function, whose last argument, 2, equals the account
  // type in the reply.
  AcctFeatureFlagsAdjust(&content, &feature, 2);
  EXPECT_EQ(GcGetContentMask(0), r.contentMask);
  EXPECT_EQ(GcGetFeatureMask(0), r.featureMask);
  EXPECT_EQ(GcGetContentMask(1), content);
  EXPECT_EQ(GcGetFeatureMask(1), feature);
  // The upgrades arrive as pairs of 16-bit words in the order 89, 1, 40. Looking up all three
  // shows that the lookup copes with an unsorted answer; 2 was not sent and counts as 0.
  EXPECT_EQ(GcGetAccountUpgradeCount(1), 3u);
  EXPECT_EQ(GcGetAccountUpgradeCount(40), 1u);
  EXPECT_EQ(GcGetAccountUpgradeCount(89), 2u);
  EXPECT_EQ(GcGetAccountUpgradeCount(2), 0u);
  wchar name[64];
  GcGetAccountName(name, 64);
  EXPECT_EQ(Text(name), u"Acct");
  // The current character: the one given, else the first listed, else none.
  std::u16string want(plan.character);
  // Gives "Yara" for the first plan even though Zed is listed before her, "Zed" for the second,
  // and an empty name for the third.
  if (want.empty() && !plan.listed.empty()) want = std::u16string(plan.listed[0].begin(), plan.listed[0].end());
  GcGetCurrentCharacterName(name, 20);
  EXPECT_EQ(Text(name), want);
  // The account is usable only with a current character. A login with no characters succeeds, yet
  // leaves it unusable.
  EXPECT_EQ(GcAuthUsable(), want.empty() ? 0u : 1u);
  EXPECT_EQ(GcGetCharacterCount(), plan.listed.size());
  GcCharacterSummary s;
  if (!plan.listed.empty()) {
    // Index 0 is the first character the server listed, not the current one. In the first plan it
    // is Zed, with value 900 and identity bytes from 0x40.
    ASSERT_TRUE(GcGetCharacter(0, &s));
    EXPECT_EQ(s.value, 900u);
    EXPECT_EQ(s.appearanceSize, 2u);
    EXPECT_EQ(s.appearance[1], 0xAA);
    EXPECT_EQ(s.identity[0], 0x40);
  }
  uint8_t block[8] = {};
  // The buffer has room for eight bytes, but the return value is the number actually held: the
  // four of the script's message 22.
  EXPECT_EQ(GcGetAccountData(block, sizeof block), 4u);
  EXPECT_EQ(block[0], 0xDE);
  // Message 14 with 1 goes only when no character was named.
  ExpectScriptRunsToItsEnd(server.Log());
  // Counted only after the script has run to its end, so an expected message 14 has had time to
  // arrive. The zero case makes sure that a named character suppresses it.
  EXPECT_EQ(Sent(14).size(), noCharacter ? 1u : 0u);
}

// Three ways to end up with a current character: named in the request, taken from the head of the
// list, or none at all. The login value differs as well, so each run reports its own number.
INSTANTIATE_TEST_SUITE_P(Cases, GcLoginTest,
                         testing::Values(LoginPlan{u"Yara", {"Zed", "Yara"}, 2}, LoginPlan{u"", {"Zed", "Yara"}, 3},
                                         LoginPlan{u"", {}, 1}));

TEST_F(GcAccountTest, CancelledLoginClosesTheAuthenticationConnection) {
  LoopbackScript more;
  // The server takes the login and then stays silent for 1500 ms, which leaves the request
  // unanswered while the test cancels it.
  more.Expect(56).Delay(1500);
  Run(more);
  InContext([&] { GcLoginRequest(Seq16(0x10), Seq16(0x20), u"Acct", u"", u""); });
  // Waiting for message 56 makes sure that the login is already with the server. Cancelled
  // earlier, it might never have been sent, and the test would cover a different case.
  ASSERT_TRUE(StepUntil([&] { return server.Log().Count(56) == 1; }));
  // Timing starts at the cancel, not at the login. The limit of 1000 ms below lies under the
  // server's 1500 ms pause, so passing it means that the client closed the connection.
  const auto begin = std::chrono::steady_clock::now();
  InContext([] { GcCancelCommands(GC_REQ_LOGIN); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(Last<GcLoginRecord>(GC_EVENT_LOGIN).result, GC_RESULT_CANCELLED);
  // Closed by the client, long before the server would have ended the session.
  EXPECT_TRUE(StepUntil([] { return GcAuthCurrentId() == 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
}

TEST_F(GcAccountTest, SaveAccountDataRefusesBeforeABlockSkipsTheSameBytesAndSendsPiecesInOrder) {
  // Before a login there is no data block to compare with or replace, so the save is refused with
  // 0 and nothing is queued.
  EXPECT_EQ(GcSaveAccountData(4, "abcd"), 0);
  // 1100 bytes do not divide evenly into pieces of 512: they make two full pieces and one of 76,
  // so the short last piece is covered as well.
  const std::vector<uint8_t> big = Seq(1100, 3);
  LoopbackScript more = LoginAnswers(1, {u"Yara", {"Yara"}, 2});
  // Message 33 announces the total size, then message 32 carries the pieces. One message 3 answers
  // them all, so the whole save is a single command, number 2 after the login.
  more.Expect(33, {{1, "2"}, {2, "1100"}})
      .Expect(32, {{1, "2"}, {3, Hex(std::vector<uint8_t>(big.begin(), big.begin() + 512))}})
      .Expect(32, {{1, "2"}, {3, Hex(std::vector<uint8_t>(big.begin() + 512, big.begin() + 1024))}})
      .Expect(32, {{1, "2"}, {3, Hex(std::vector<uint8_t>(big.begin() + 1024, big.end()))}})
      .Send(3, {{1, "2"}, {2, "0"}});
  Run(more);
  Login({u"Yara", {"Yara"}, 2});
  const uint8_t same[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  InContext([&] {
    // These are the four bytes the login delivered. The call reports success with 1 although
    // nothing is queued, so a caller cannot tell from the result whether anything was sent.
    EXPECT_EQ(GcSaveAccountData(4, same), 1);
    EXPECT_EQ(GcTestQueueLength(), 0u);
    EXPECT_EQ(GcSaveAccountData(uint32_t(big.size()), big.data()), 1);
  });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_DATA_SAVED));
  EXPECT_EQ(Last<GcResultRecord>(GC_EVENT_DATA_SAVED).result, 0u);
  EXPECT_EQ(GcGetAccountDataState(), 0);
  InContext([&] {
    // After a successful save the client's own copy is the new block. Saving the same 1100 bytes
    // again is therefore skipped just as the login's block was, and the counts below stay at one
    // message 33 and three message 32.
    EXPECT_EQ(GcSaveAccountData(uint32_t(big.size()), big.data()), 1);
    EXPECT_EQ(GcTestQueueLength(), 0u);
  });
  EXPECT_EQ(Sent(33).size(), 1u);
  EXPECT_EQ(Sent(32).size(), 3u);
  ExpectNoFailures();
}

// The name change and the password change carry proofs the server checks
// against the digest it keeps; the name changes locally only for login values 2 and 3.
TEST_F(GcAccountTest, NameAndPasswordChangesCarryProofsFromTheStoredDigest) {
  struct Case {
    const char16_t* newName;
    uint32_t loginValue;
    // What message 5 carries as the name: the new one in lower case, or nothing if it differs from
    // the present name only in letter case, as "ACCT" does from "Acct".
    const char* sentName;
    // The name the client holds after the change. With login value 1 it stays "Acct" even though
    // the server accepted the new one.
    const char16_t* after;
  };
  const Case cases[] = {
      {u"NewName", 2, "newname", u"newname"},
      {u"ACCT", 3, "", u"acct"},
      {u"Other", 1, "other", u"Acct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sentName));
    LoopbackScript more = LoginAnswers(1, {u"Yara", {"Yara"}, c.loginValue});
    // Command 1 is the login, so the rename is 2 and the password change 3. Only some fields are
    // listed, because the proofs depend on a word the client chooses; they are recomputed from the
    // logged messages further down.
    more.Expect(5, {{1, "2"}, {5, Q(c.sentName)}}).Send(3, {{1, "2"}, {2, "0"}});
    more.Expect(25, {{1, "3"}}).Send(3, {{1, "3"}, {2, "0"}});
    Run(more);
    Login({u"Yara", {"Yara"}, c.loginValue});
    InContext([&] {
      GcChangeAccountName(c.newName, u"secret-pw");
    });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_ACCOUNT_RENAMED));
    wchar name[64];
    GcGetAccountName(name, 64);
    EXPECT_EQ(Text(name), std::u16string(c.after));
    InContext([&] { GcChangePassword(u"secret-pw", u"better-pw"); });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_PASSWORD_CHANGED));

    // What the server keeps: the digest of the password with the account name.
    uint8_t stored[20], newDigest[20], proof[20];
    // The digest goes with the lower-case account name, although the login was made as "Acct".
    AcctPasswordDigest(u"secret-pw", u"acct", stored);
    const LoopbackMessage rename = Sent(5).at(0);
    // The client puts a word of its own at offset 8. The proof is made from that word, the
    // greeting's nonce and the stored digest. The record then holds the 20-byte proof at 12 and
    // the new 20-byte digest at 32, which ends at 52.
    AcctLoginProof(U32(rename.record, 8), kNonce, stored, proof);
    EXPECT_EQ(0, memcmp(rename.record.data() + 12, proof, 20));
    std::u16string lowered;
    // The new digest always uses the full new name in lower case, even where the message itself
    // leaves the name empty. For "ACCT" that gives "acct", and the digest equals the old one.
    for (const char16_t* p = c.newName; *p; ++p) lowered.push_back(StrCharLower(*p));
    AcctPasswordDigest(u"secret-pw", lowered.c_str(), newDigest);
    EXPECT_EQ(0, memcmp(rename.record.data() + 32, newDigest, 20));

    const LoopbackMessage password = Sent(25).at(0);
    uint8_t current[20];
    // The password change works with the name the client holds by now: "newname", "acct" or
    // "Acct", depending on the case. Both the current and the new digest are built from it.
    GcGetAccountName(name, 64);
    AcctPasswordDigest(u"secret-pw", name, current);
    AcctLoginProof(U32(password.record, 8), kNonce, current, proof);
    EXPECT_EQ(0, memcmp(password.record.data() + 12, proof, 20));
    AcctPasswordDigest(u"better-pw", name, newDigest);
    EXPECT_EQ(0, memcmp(password.record.data() + 32, newDigest, 20));
    ExpectNoFailures();

    // The fixture is used again for the next case, so all traces of this one must go. An old log
    // entry would be picked by Sent(5).at(0), an old event would end the next wait at once, and
    // without the reset the command numbers would not start at 1 as the script expects.
    Stop();
    server.Stop();
    server.Log().Clear();
    harness.ClearPosted();
    GcTestReset();
  }
}

// Message 30's words: a, c, b, d, e, -f, g, h; the cart keeps its third word.
TEST_F(GcAccountTest, StoreTotalsCartArraysDistrictCountsAndContentPairs) {
  // Any nonzero value will do; the test needs one whose sign change can be seen.
  const float f = 2.5f;
  // The same totals message for two requests. Its fields 2 to 9 arrive in the record with the
  // second and third swapped and the sixth negated, so 1, 2, 3, 4, 5, f, 7, 8 is read as 1, 3, 2,
  // 4, 5, -f, 7, 8.
  auto totals = [&](uint32_t cmd) {
    return std::vector<LoopbackFieldValue>{{1, N(cmd)}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"},
                                           {7, N(FloatBits(f))}, {8, "7"}, {9, "8"}};
  };
  LoopbackScript more;
  more.Expect(51, {{1, "1"}, {2, "4"}, {3, "5"}, {4, "6"}, {5, Q("555")}}).Send(30, totals(1)).Send(3, {{1, "1"}});
  // The two arrays are packed as 32-bit words, lowest byte first: items 11 and 12, counts 1 and 2.
  // Message 31 sends them back, and the cart record is filled from that answer.
  more.Expect(43, {{1, "2"}, {3, "hex:0b0000000c000000"}, {5, "hex:0100000002000000"}})
      .Send(30, totals(2))
      .Send(31, {{1, "2"}, {3, "hex:0b0000000c000000"}, {5, "hex:0100000002000000"}})
      .Send(3, {{1, "2"}});
  more.Expect(11, {{1, "3"}, {2, "1"}, {3, "2"}, {4, "3"}})
      .SendRecord(DistrictAnswer(3, {{0, 5}, {11, 7}, {4, 2}}));
  // No message 3 follows here, nor after the district counts above: message 14 and message 26
  // finish their requests themselves. The pairs are 16-bit words, (1, 2), (3, 4) and (0xFFFF, 1).
  more.Expect(21, {{1, "4"}}).Send(14, {{1, "4"}, {2, "9"}, {4, "hex:0100020003000400ffff0100"}});
  more.Expect(52, {{1, "5"}, {2, "6"}, {3, "7"}})
      .Send(36, {{1, "5"}, {2, "1"}, {3, "2"}, {4, Q("abc")}, {5, Q("name")}, {6, Q("text")}})
      .Send(3, {{1, "5"}});
  more.Expect(53, {{1, "6"}}).Send(38, {{1, "6"}, {2, "44"}}).Send(3, {{1, "6"}});
  more.Expect(36, {{1, "7"}, {2, Q("who")}, {3, Q("pin")}}).Send(28, {{1, "7"}, {2, "42"}}).Send(3, {{1, "7"}});
  Run(more);
  const uint32_t items[2] = {11, 12}, counts[2] = {1, 2};
  // The calls follow the script's command numbers 1 to 7. Swapping two of them would make the
  // server see the wrong message for a number.
  InContext([&] {
    GcStorePhone(4, 5, 6, u"555");
    GcStoreCart(2, items, counts);
    GcRequestDistrictCounts(1, 2, 3);
    GcRequestContentList();
    GcStoreCheckout(6, 7);
    GcRequestSelectInfo();
    GcStoreLogin(u"who", u"pin");
  });
  ASSERT_TRUE(StepUntil([&] { return GcTestQueueLength() == 0; }));
  const uint32_t negF = FloatBits(-f);
  const GcStoreTotalsRecord phone = Last<GcStoreTotalsRecord>(GC_EVENT_STORE_PHONE);
  EXPECT_EQ(std::vector<uint32_t>(phone.words, phone.words + 8), (std::vector<uint32_t>{1, 3, 2, 4, 5, negF, 7, 8}));
  const GcCartRecord cart = Last<GcCartRecord>(GC_EVENT_STORE_CART);
  // The third word is 0 where the phone record has 2. The cart does not take that word from the
  // totals message, although the script sent the same values to both.
  EXPECT_EQ(std::vector<uint32_t>(cart.totals, cart.totals + 8), (std::vector<uint32_t>{1, 3, 0, 4, 5, negF, 7, 8}));
  EXPECT_EQ(cart.count, 2u);
  EXPECT_EQ(cart.items[1], 12u);
  EXPECT_EQ(cart.counts[1], 2u);
  const GcDistrictCountsRecord d = Last<GcDistrictCountsRecord>(GC_EVENT_DISTRICT_COUNTS);
  EXPECT_EQ(d.result, 0u);
  EXPECT_EQ(d.selectors[2], 3u);
  EXPECT_EQ(d.total, 14u);  // the index of 11 adds to the total only
  EXPECT_EQ(d.counts[0], 5u);
  EXPECT_EQ(d.counts[4], 2u);
  for (uint32_t i : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u}) EXPECT_EQ(d.counts[i], 0u) << i;
  const GcContentListRecord list = Last<GcContentListRecord>(GC_EVENT_CONTENT_LIST);
  EXPECT_EQ(list.value, 9u);
  EXPECT_EQ(list.pairCount, 3u);
  EXPECT_EQ(list.pairs[1][0], 3u);
  EXPECT_EQ(list.pairs[1][1], 4u);
  EXPECT_EQ(list.pairs[2][0], 0xFFFFu);  // widened, not sign-extended
  const GcCheckoutRecord checkout = Last<GcCheckoutRecord>(GC_EVENT_STORE_CHECKOUT);
  EXPECT_EQ(checkout.second, 2u);
  EXPECT_EQ(Text(checkout.code), u"abc");
  EXPECT_EQ(Text(checkout.text), u"text");
  EXPECT_EQ(Last<GcSelectInfoRecord>(GC_EVENT_SELECT_INFO).value, 44u);
  // The store login has no event of its own. It reports through the general store event, with the
  // value that message 28 brought.
  EXPECT_EQ(Last<GcStoreValueRecord>(GC_EVENT_STORE).value, 42u);
  ExpectNoFailures();
}

// The card number and security code travel only inside the enciphered block;
// the clear field after it holds the card's last four digits.
TEST_F(GcAccountTest, StorePaymentEnciphersTheCardAndNormalisesTheExpiry) {
  const float f = 1.5f;
  LoopbackScript more;
  // Field 8 is the clear copy of the card's last four digits, and field 15 the expiry, which is
  // given as "1/29" and sent as "01/29". The other texts are spot checks that the long list of
  // fields did not shift.
  more.Expect(54, {{1, "1"}, {2, "1"}, {6, "5"}, {8, Q("1111")}, {9, Q("n1")}, {14, Q("z12")}, {15, Q("01/29")},
                   {20, Q("g10")}, {22, "hex:0b0000000c000000"}, {24, "hex:0100000002000000"}})
      .Send(30, {{1, "1"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, N(FloatBits(f))}, {8, "7"}, {9, "8"}})
      .Send(28, {{1, "1"}, {2, "42"}})
      .Send(3, {{1, "1"}});
  Run(more);
  const uint32_t items[2] = {11, 12}, counts[2] = {1, 2};
  // The arguments hold pointers to the texts and arrays rather than copies, so the two arrays have
  // to stay alive while the request is being built.
  GcStorePaymentArgs args{};
  for (uint32_t i = 0; i < 5; ++i) args.words[i] = i + 1;
  args.cardNumber = u"4111111111111111";
  args.securityCode = u"123";
  const char16_t* texts[12] = {u"n1", u"n2", u"a28", u"s4", u"t4", u"z12", u"1/29", u"c32", u"d28", u"e64", u"f64", u"g10"};
  for (int i = 0; i < 12; ++i) args.texts[i] = texts[i];
  args.count = 2;
  args.items = items;
  args.counts = counts;
  InContext([&] { GcStorePayment(args); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_STORE_PAYMENT));
  const GcStoreTotalsRecord r = Last<GcStoreTotalsRecord>(GC_EVENT_STORE_PAYMENT);
  // The words come from the totals message with its usual swap and negation, except for the first:
  // message 28's value 42 replaces the 1 that message 30 brought.
  EXPECT_EQ(std::vector<uint32_t>(r.words, r.words + 8),
            (std::vector<uint32_t>{42, 3, 2, 4, 5, FloatBits(-f), 7, 8}));
  const LoopbackMessage sent = Sent(54).at(0);
  std::string clear;
  // The block starts after the id, the command and the five argument words: 7 words of 4 bytes, so
  // offset 28. It is 256 bytes long and decrypts to the number and the security code joined by a
  // colon.
  ASSERT_TRUE(LoopbackDecryptCredentials(sent.record.data() + 28, 256, &clear));
  EXPECT_EQ(clear, "4111111111111111:123");
  const std::u16string card = u"4111111111111111";
  const auto* bytes = reinterpret_cast<const char*>(card.data());
  const std::string record(sent.record.begin(), sent.record.end());
  // Searches the entire raw message for the card number as the caller passed it, in 16-bit units,
  // so 32 bytes for 16 digits. It must not occur anywhere, including in padding or unused room
  // behind a text.
  EXPECT_EQ(record.find(std::string(bytes, bytes + 2 * card.size())), std::string::npos);
  ExpectNoFailures();
}

TEST_F(GcAccountTest, CatalogueKeepsEveryItemsTextAndThe129thFinishesWithTen) {
  LoopbackScript more;
  more.Expect(39, {{1, "1"}});
  // The bound is inclusive on purpose: one row more than the record can hold. No message 3 is
  // scripted, so it is the surplus row that completes the request, with the "full" result.
  for (uint32_t i = 0; i <= GC_CATALOGUE_MAX; ++i) {
    std::vector<uint8_t> a(16), b(16), c(16);
    for (int w = 0; w < 4; ++w) {
      // Sets the low byte of each of the four words in the three groups. Group a holds the item's
      // index, b the word's number and c 100 plus that number, so any word found later tells where
      // it came from.
      a[4 * w] = uint8_t(i), b[4 * w] = uint8_t(w), c[4 * w] = uint8_t(100 + w);
    }
    more.Send(35, {{1, "1"}, {2, N(1000 + i)}, {3, Hex(a)}, {4, Hex(b)}, {5, Hex(c)}, {6, Q("t" + N(i))}});
  }
  Run(more);
  InContext([] { GcStoreCatalogue(); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CATALOGUE));
  const auto r = std::make_unique<GcCatalogueRecord>(Last<GcCatalogueRecord>(GC_EVENT_CATALOGUE));
  EXPECT_EQ(r->result, GC_RESULT_CATALOGUE_FULL);
  EXPECT_EQ(r->count, GC_CATALOGUE_MAX);
  // The last item that fits is 127, with the value 1000 + 127. The surplus row must not have
  // overwritten it.
  EXPECT_EQ(r->values[127], 1127u);
  EXPECT_EQ(Text(r->texts[0]), u"t0");
  EXPECT_EQ(Text(r->texts[77]), u"t77");
  EXPECT_EQ(Text(r->texts[127]), u"t127");
  // The record is indexed by group, word and then item, the reverse of how the rows arrive. Group
  // 0 gives the item (90), group 1 the word (2), and group 2 gives 100 + 1 = 101.
  EXPECT_EQ(r->words[0][3][90], 90u);
  EXPECT_EQ(r->words[1][2][5], 2u);
  EXPECT_EQ(r->words[2][1][127], 101u);
  ExpectNoFailures();
}

// No request is queued here: the server speaks first, and each message must be handled without a
// command waiting for it. Several messages depend on earlier ones, so the order of the script is
// part of the test.
TEST_F(GcAccountTest, NoticesPostTheirRecords) {
  LoopbackScript more;
  more.Send(19, {{1, "0"}});  // no entries yet: nothing
  more.Send(11, {{1, "4"}, {2, Hex(Seq(16, 0))}, {3, Q("Ann")}, {4, Q("Bo")}});
  more.Send(12, {{1, "6"}, {2, Q("Cy")}, {3, Q("hello there")}});
  more.Send(13, {{1, "1"}, {2, "2"}, {3, Q("first")}, {4, Q("second")}});
  more.Send(16, {{1, "3"}, {2, N(0x02D00000 | 40000)}, {3, Hex(Seq(16, 0x30))}, {4, Q("Di")}, {5, Q("Ed")},
                 {6, Q("old mail")}});
  more.Send(18, {{1, "5"}, {2, "0"}, {3, Hex(Seq(16, 0x50))}, {4, Q("Fi")}, {5, Q("Gil")}, {6, Q("new")}});
  // The same message as at the start, but two mail entries have arrived since. Now it posts the
  // mail event with the count 2; the first one must have posted nothing, which the count of one
  // event confirms.
  more.Send(19, {{1, "0"}});
  // With a value other than 0, message 19 ends up as a server text event with that value first and
  // empty texts. Together with message 13 this makes two such events.
  more.Send(19, {{1, "66"}});
  // Replaces both masks and brings upgrades as 16-bit pairs, (5, 1) and (1, 2). The getters are
  // checked afterwards, so the event alone is not enough.
  more.Send(24, {{1, "0"}, {2, "hex:0200000000000000"}, {3, "hex:0300000000000000"}, {5, "hex:0500010001000200"}});
  more.Send(32, {{1, "8"}, {2, "513"}, {3, "9"}, {4, "10"}, {5, Q("Hal")}});
  more.Send(33, {{1, "11"}, {2, "12"}, {3, "13"}, {4, "14"}, {5, Q("Ivy")}});
  Run(more);
  // The presence-off notice is the last message of the script, so once its event is there the
  // earlier ones have been handled too.
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_PRESENCE_OFF));

  const GcFriendNoticeRecord notice = Last<GcFriendNoticeRecord>(GC_EVENT_FRIEND_NOTICE);
  EXPECT_EQ(notice.value, 4u);
  EXPECT_EQ(notice.identity[15], 15);
  EXPECT_EQ(Text(notice.nameB), u"Bo");
  // The chat record ends with its text's terminator.
  for (const PostedEvent& e : harness.Posted()) {
    if (e.code != GC_EVENT_CHAT) continue;
    // The chat event is cut to the length of its text instead of posting the full record. "hello
    // there" has 11 characters, plus 1 for the terminator. Last would reject that size, hence the
    // loop.
    EXPECT_EQ(e.bytes.size(), offsetof(GcChatRecord, text) + 12 * sizeof(wchar));
    EXPECT_EQ(U32(e.bytes, 0), 6u);
  }
  EXPECT_EQ(Count(GC_EVENT_SERVER_TEXT), 2u);
  const GcServerTextRecord text = Last<GcServerTextRecord>(GC_EVENT_SERVER_TEXT);
  EXPECT_EQ(text.first, 66u);
  EXPECT_EQ(text.texts[0][0], 0);
  EXPECT_EQ(Count(GC_EVENT_MAIL_DONE), 1u);
  EXPECT_EQ(Last<uint32_t>(GC_EVENT_MAIL_DONE), 2u);
  using Identity = std::array<uint8_t, 16>;
  // New mail posts only the 16-byte identity. The entry itself stays in the mail list and is
  // fetched with GcGetMail.
  Identity fresh = Last<Identity>(GC_EVENT_MAIL_NEW);
  EXPECT_EQ(fresh[0], 0x50);
  GcMailEntry mail;
  const std::vector<uint8_t> oldId = Seq(16, 0x30);
  ASSERT_TRUE(GcGetMail(oldId.data(), &mail));
  EXPECT_EQ(mail.value, 3u);
  // The message carries the time packed in 32 bits; the list keeps it converted to a file time.
  EXPECT_EQ(mail.time, OsTimePackedToFileTime(0x02D00000 | 40000));
  EXPECT_EQ(Text(mail.text), u"old mail");
  EXPECT_EQ(Count(GC_EVENT_MASKS_REPLACED), 1u);
  EXPECT_EQ(GcGetContentMask(0), 2u);
  EXPECT_EQ(GcGetFeatureMask(0), 3u);
  EXPECT_EQ(GcGetAccountUpgradeCount(1), 2u);
  EXPECT_EQ(GcGetAccountUpgradeCount(5), 1u);
  const GcPresenceRecord on = Last<GcPresenceRecord>(GC_EVENT_PRESENCE_ON);
  EXPECT_EQ(Text(on.name), u"Hal");
  EXPECT_EQ(on.value, 8u);
  EXPECT_EQ(on.firstByte, 9u);
  EXPECT_EQ(on.secondByte, 10u);
  EXPECT_EQ(on.shortValue, 513u);
  EXPECT_EQ(Last<GcPresenceRecord>(GC_EVENT_PRESENCE_OFF).shortValue, 12u);
  ExpectNoFailures();
}

// Travel requests: the word picks message 37 (16-byte value) or 41 (u32
// value); answer 9 replaces words A and B and gives the address and key,
// answers 8 and 3 finish with their codes; success moves the current territory.
TEST_F(GcAccountTest, TravelWordPicksTheMessageAndTheAnswersFillEventTwentyNine) {
  const std::vector<uint8_t> value16 = Seq(16, 0x90);
  const std::vector<uint8_t> address = Seq(24, 0xA0);
  struct Row {
    const char* what;
    uint32_t wordA;
    int32_t territory;  // given; -3 is the current one
    uint32_t message;   // 37 or 41
    uint32_t answer;    // 9, 8 or 3
    uint32_t code;
    // The current territory once the answer is in. It moves only on success, to the territory
    // asked for with answer 9 and to the one named in the message with answer 8.
    int32_t territoryAfter;
  };
  // The rows share one session, so each starts from the territory the previous one left. Row 2
  // gets the territory 44 along with code 12 and must stay at 5; the last row gets the same 44
  // with code 0 and moves there.
  const std::vector<Row> rows = {
      {"2 carries the 16-byte value", 2, 5, 37, 9, 0, 5},
      {"34, answer 8 with its code", 34, -3, 37, 8, 12, 5},
      {"66, answer 3", 66, 6, 37, 3, 4, 5},
      {"11 carries the u32 value", 11, -3, 41, 9, 0, 5},
      {"-30 is negative: u32 value", uint32_t(-30), 9, 41, 8, 0, 44},
  };
  LoopbackScript more;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string cmd = N(uint32_t(i + 1));
    // The marker -3 is replaced before sending. It always stands for 5 here, because the current
    // territory is set to 5 at the start and no row moves it elsewhere before the last one.
    const std::string territory = N(uint32_t(r.territory == -3 ? 5 : r.territory));
    std::vector<LoopbackFieldValue> fields = {{1, cmd}, {2, N(r.wordA)}, {3, "21"}, {4, "22"}, {5, territory}};
    fields.push_back({6, r.message == 37 ? Hex(value16) : "77"});
    more.Expect(r.message, fields);
    if (r.answer == 9) more.Send(9, {{1, cmd}, {2, "301"}, {3, "302"}, {4, Hex(address)}, {5, "0xC0FFEE"}});
    if (r.answer == 8) more.Send(8, {{1, cmd}, {2, "44"}, {3, Hex(address)}, {4, N(r.code)}});
    if (r.answer == 3) more.Send(3, {{1, cmd}, {2, N(r.code)}});
  }
  Run(more);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // All rows post the same event, so each waits for one more than were there before. Waiting for
    // just one would return at once from the second row on and read the old record.
    const size_t before = Count(GC_EVENT_TRAVEL);
    InContext([&] {
      // Done only before the first row; repeating it would hide a territory that an earlier row
      // had moved by mistake.
      if (before == 0) GcSetCurrentTerritory(5);
      GcTravelRequestTo(r.wordA, 21, 22, r.territory, u"Yara", kIdentity, value16.data(), 77);
    });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_TRAVEL, before + 1));
    const GcTravelRecord rec = Last<GcTravelRecord>(GC_EVENT_TRAVEL);
    EXPECT_EQ(rec.result, r.code);
    // Only answer 9 brings new words. Otherwise the record keeps what the request was given, so
    // wordB stays 21.
    EXPECT_EQ(rec.wordA, r.answer == 9 ? 301u : r.wordA);
    EXPECT_EQ(rec.wordB, r.answer == 9 ? 302u : 21u);
    EXPECT_EQ(rec.key, r.answer == 9 ? 0xC0FFEEu : 0u);
    // Answers 9 and 8 both carry the address; after a plain result code the record's address must
    // not match it.
    EXPECT_EQ(memcmp(&rec.address, address.data(), 24) == 0, r.answer != 3);
    EXPECT_EQ(0, memcmp(rec.identityB, kIdentity, 16));
    EXPECT_EQ(GcGetCurrentTerritory(), r.territoryAfter);
    wchar name[20];
    GcGetCurrentCharacterName(name, 20);
    EXPECT_EQ(Text(name), u"Yara");
  }
  // Every travel counts as a change of the account state.
  EXPECT_EQ(Count(GC_EVENT_ACCOUNT_STATE), rows.size());
  ExpectNoFailures();
}

TEST_F(GcAccountTest, LogoutCancelsSendsThirteenAndEmptiesTheAccount) {
  LoopbackScript more = LoginAnswers(1, {u"Yara", {"Yara", "Zed"}, 2});
  // The validation request reaches the server but is never answered, which leaves it pending for
  // the logout to cancel. Message 13 then follows as the logout's own message.
  more.Expect(23, {{1, "2"}}).Expect(13, {{1, "0"}}).Expect(38, {{1, "3"}}).Expect(22, {{1, "4"}});
  Run(more);
  Login({u"Yara", {"Yara", "Zed"}, 2});
  ASSERT_EQ(GcAuthUsable(), 1u);
  // Drops the events of the login, so that the account state event awaited below is the one caused
  // by the logout.
  harness.ClearPosted();
  InContext([] {
    GcRequestValidation();
    GcLogout();
  });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_ACCOUNT_STATE));
  EXPECT_EQ(Last<GcResultRecord>(GC_EVENT_VALIDATION).result, GC_RESULT_CANCELLED);
  EXPECT_EQ(Last<uint32_t>(GC_EVENT_ACCOUNT_STATE), 0u);
  EXPECT_EQ(GcAuthUsable(), 0u);
  EXPECT_EQ(GcGetCharacterCount(), 0u);
  // The four masks are combined with OR, so a single bit left in any slot fails the check.
  EXPECT_EQ(GcGetContentMask(0) | GcGetContentMask(1) | GcGetFeatureMask(0) | GcGetFeatureMask(1), 0u);
  EXPECT_EQ(GcGetAccountUpgradeCount(1), 0u);
  // -1 is the state without a data block, and saving is refused as it was before the login.
  EXPECT_EQ(GcGetAccountDataState(), -1);
  EXPECT_EQ(GcSaveAccountData(1, "x"), 0);
  // The licence version and the language go straight out; 11 is no language.
  InContext([] {
    EXPECT_EQ(GcAcceptEula(3), 0);
    GcSetLanguage(11);
    EXPECT_EQ(GcGetLanguage(), 0u);
    GcSetLanguage(4);
    // Setting the language that is already in force must send nothing; the single message 22
    // counted at the end covers this call.
    GcSetLanguage(4);
  });
  ExpectScriptRunsToItsEnd(server.Log());
  // The script is already over at this point. These extra steps give a surplus message time to
  // arrive before it is counted.
  for (int i = 0; i < 5; ++i) harness.Step(20);
  EXPECT_EQ(server.Log().Count(22), 1u);
}

}  // namespace

// Without a connection: ping samples, the server load, the senders' readiness.
TEST(GcAccountState, PingSamplesDropTheOutlierStopAtZeroAndKeepTen) {
  // The account state is global to the process. It is reset before the test to drop what earlier
  // tests left, and after it to leave nothing behind.
  GcTestReset();
  uint32_t latest = 1, mean = 1;
  EXPECT_EQ(GcGetPing(&latest, &mean), 0u);
  EXPECT_EQ(latest, 0u);
  // 5001 is rejected, so 30 is the latest sample. Averaging goes from newest to oldest and ends at
  // the 0, so the 50 behind it does not count: the mean is 30, not 40.
  for (uint32_t s : {50u, 0u, 30u, 5001u}) GcAddPingSample(s);
  EXPECT_EQ(GcGetPing(&latest, &mean), 30u);
  EXPECT_EQ(latest, 30u);
  for (uint32_t s = 1; s <= 11; ++s) GcAddPingSample(s * 10);
  // Newest first: 110 ... 20; the eleventh pushed 10 out.
  EXPECT_EQ(GcGetPing(&latest, &mean), 65u);
  EXPECT_EQ(latest, 110u);
  GcTestReset();
}

TEST(GcAccountState, ServerLoadKeepsTheFloatBitsAndTerritoryMinusThreeIsIgnored) {
  GcTestReset();
  GcSetServerLoad(FloatBits(0.25f));
  EXPECT_EQ(GcGetServerLoad(), 0.25f);
  GcSetCurrentTerritory(7);
  // This value means "keep the current one", so the 7 set before must survive.
  GcSetCurrentTerritory(GC_TERRITORY_KEEP);
  EXPECT_EQ(GcGetCurrentTerritory(), 7);
  GcIncrementAccountCounter();
  EXPECT_EQ(GcGetAccountCounter(), 1u);
  // Without a connection the senders say why, and send nothing.
  EXPECT_NE(GcSendPresence(1), 0);
  EXPECT_NE(GcSendByte(1), 0);
  EXPECT_NE(GcAuthRelayChat(u"hi"), 0);
  // Starts at 0 so that the -1 below can only have been written by the failing call.
  int32_t region = 0;
  EXPECT_NE(GcGetServerRegion(&region), 0);
  EXPECT_EQ(region, -1);
  GcTestReset();
}

// A server that sends notices or character summaries without end cannot
// fill memory: each list stops at its cap, says so, and keeps what it holds.
TEST(GcAccountState, ServerFedListsStopAtTheirCaps) {
  GcTestReset();
  LogLines log;
  const uint8_t identity[16] = {7};
  // The identical identity in each entry is deliberate: entries are not merged by identity, so
  // every call takes up a place until the cap is reached.
  for (uint32_t i = 0; i < GC_ACCOUNT_MAIL_MAX; ++i)
    ASSERT_TRUE(GcAccountAddMail(i, 0, identity, u"a", u"b", u"text"));
  EXPECT_FALSE(GcAccountAddMail(1, 0, identity, u"a", u"b", u"one too many"));
  EXPECT_EQ(GcGetMailCount(), GC_ACCOUNT_MAIL_MAX);
  EXPECT_TRUE(log.Has("mail list full"));

  // Builds names that differ only in their second character, one per index, so every call adds a
  // new entry instead of finding an old one.
  auto name = [](uint32_t i) { return u"c" + std::u16string(1, char16_t(0x4E00 + i)); };
  for (uint32_t i = 0; i < GC_ACCOUNT_CHARACTERS_MAX; ++i)
    ASSERT_NE(GcAccountFindOrAddCharacter(name(i).c_str()), nullptr);
  EXPECT_EQ(GcAccountFindOrAddCharacter(name(GC_ACCOUNT_CHARACTERS_MAX).c_str()), nullptr);
  // The cap applies only to adding. The lookup comes first, so a full list still returns the
  // characters it holds.
  EXPECT_NE(GcAccountFindOrAddCharacter(name(3).c_str()), nullptr) << "a listed character is still found";
  EXPECT_EQ(GcGetCharacterCount(), GC_ACCOUNT_CHARACTERS_MAX);
  EXPECT_TRUE(log.Has("character list full"));
  GcTestReset();
}

namespace {

// Every kind against the loopback server's account table: each row queues one
// request, waits for its event and checks the record, the account state and
// what the server holds afterwards.
class GcAccountTableTest : public GcAccountTest {
 protected:
  static LoopbackAccount Account() {
    LoopbackAccount a;
    a.name = "acct";
    // Made with the lower-case name, because that is how the client builds the digest its proofs
    // rest on. A digest with another spelling would make each password request fail.
    AcctPasswordDigest(u"first-pw", u"acct", a.digest);
    a.characters = {{"Yara", {0xB1}, {1, 2, 3}, 7}, {"Zed", {0xB2}, {}, 8}};
    a.data = {9, 8, 7};
    a.mail = {{4, 40000, {0xC1}, "Ann", "Bo", "hello"}};
    a.upgrades = {{89, 2}, {1, 3}};
    a.contentMask = 0x10;
    a.featureMask = 0x20;
    a.territory = 5;  // not the default, so that the answers show it is carried
    const uint8_t game[4] = {127, 0, 0, 3};
    memcpy(a.travelAddress, game, 4);
    a.travelMap = 33;
    a.travelKey = 0xC0FFEE01;
    // The run's store section: its catalogue must decode into a record the
    // store takes.
    LoopbackStoreDemo(&a);
    return a;
  }
  // Shared with the server through its options. A test can therefore edit the account before the
  // server starts, and take a snapshot to see what the requests changed.
  std::shared_ptr<LoopbackAccountTable> table = std::make_shared<LoopbackAccountTable>(Account());
};

TEST_F(GcAccountTableTest, EveryKindIsAnsweredFromTheAccountTable) {
  server.Stop();
  LoopbackAuthOptions options;
  // Must be kNonce here too, so that the server's greeting is the same as in the scripted tests.
  options.nonce = kNonce;
  options.account = table;
  LoopbackAuthServer accountServer(options);
  std::string error;
  ASSERT_TRUE(accountServer.Start("127.0.0.1", 0, &error)) << error;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(accountServer.Port());
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  const uint32_t items[2] = {5, 6}, counts[2] = {1, 1};
  GcAccountDetails details{};
  GcStoreOrderArgs order{};
  // Gives every text pointer a real string; value-initialisation alone would leave them null.
  for (const wchar*& t : order.texts) t = u"x";
  GcStorePaymentArgs payment{};
  payment.cardNumber = u"5500000000000004";
  payment.securityCode = u"999";
  for (const wchar*& t : payment.texts) t = u"y";
  // One session runs through all rows, and later rows rely on earlier ones. The password has to
  // change before the account name, as the rename uses "second-pw", and the repeated rename with
  // "first-pw" must then be refused. Each row names its event, the expected result and an optional
  // check.
  const std::vector<RequestRow> rows = {
      {"login", [] { GcLoginRequest(Seq16(1), Seq16(2), u"acct", u"", u""); }, GC_EVENT_LOGIN, 0,
       [](const std::vector<uint8_t>&) {
         // The login names no character, so the first one in the table becomes current.
         wchar name[20];
         GcGetCurrentCharacterName(name, 20);
         EXPECT_EQ(Text(name), u"Yara");
         EXPECT_EQ(GcGetAccountUpgradeCount(89), 2u);
         EXPECT_EQ(GcGetCharacterCount(), 2u);
         EXPECT_EQ(GcGetMailCount(), 1u);
         EXPECT_EQ(GcAuthUsable(), 1u);
       }},
      {"validation", [] { GcRequestValidation(); }, GC_EVENT_VALIDATION, 0, nullptr},
      {"account text", [] { GcSubmitAccountText(u"Text"); }, GC_EVENT_ACCOUNT_TEXT, 0, nullptr},
      {"password, wrong proof", [] { GcChangePassword(u"wrong", u"x-pw"); }, GC_EVENT_PASSWORD_CHANGED, 5, nullptr},
      {"password", [] { GcChangePassword(u"first-pw", u"second-pw"); }, GC_EVENT_PASSWORD_CHANGED, 0,
       [&](const std::vector<uint8_t>&) {
         uint8_t want[20];
         AcctPasswordDigest(u"second-pw", u"acct", want);
         EXPECT_EQ(0, memcmp(table->Snapshot().digest, want, 20));
       }},
      {"account name", [] { GcChangeAccountName(u"Renamed", u"second-pw"); }, GC_EVENT_ACCOUNT_RENAMED, 0,
       [&](const std::vector<uint8_t>&) {
         EXPECT_EQ(table->Snapshot().name, "renamed");
         wchar name[64];
         GcGetAccountName(name, 64);
         EXPECT_EQ(Text(name), u"renamed");
       }},
      {"account name, old password", [] { GcChangeAccountName(u"Again", u"first-pw"); }, GC_EVENT_ACCOUNT_RENAMED,
       5, nullptr},
      {"save data", [] { GcSaveAccountData(5, "\x01\x02\x03\x04\x05"); }, GC_EVENT_DATA_SAVED, 0,
       [&](const std::vector<uint8_t>&) { EXPECT_EQ(table->Snapshot().data, (std::vector<uint8_t>{1, 2, 3, 4, 5})); }},
      {"save details", [&] { GcSaveAccountDetails(details); }, GC_EVENT_DETAILS_SAVED, 0, nullptr},
      {"load details", [] { GcLoadAccountDetails(); }, GC_EVENT_DETAILS_LOADED, 0,
       [](const std::vector<uint8_t>& r) {
         GcAccountDetailsRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(Text(rec.details.seventh), u"seventh");
       }},
      {"content list", [] { GcRequestContentList(); }, GC_EVENT_CONTENT_LIST, 0,
       [](const std::vector<uint8_t>& r) {
         GcContentListRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.pairCount, 2u);
         EXPECT_EQ(rec.pairs[0][0], 89u);
       }},
      {"delete", [] { GcDeleteCharacter(u"Zed"); }, GC_EVENT_CHARACTER_DELETED, 0,
       [&](const std::vector<uint8_t>&) {
         // The two sides differ after a deletion: the server's table drops the entry, while the
         // client keeps a summary marked as deleted.
         EXPECT_EQ(table->Snapshot().characters.size(), 1u);
         GcCharacterSummary s;
         ASSERT_TRUE(GcGetCharacterByName(u"Zed", &s));
         EXPECT_EQ(s.status, GC_STATUS_DELETED);
       }},
      {"district counts", [] { GcRequestDistrictCounts(3, 0, 0); }, GC_EVENT_DISTRICT_COUNTS, 0,
       [](const std::vector<uint8_t>& r) {
         GcDistrictCountsRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.total, 33u);
         EXPECT_EQ(rec.counts[2], 12u);
       }},
      {"play", [] { GcQueueNameCommand(u"Yara"); }, GC_EVENT_CHARACTER_PLAY, 0,
       [](const std::vector<uint8_t>& r) {
         GcPlayCharacterRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.identity[0], 0xB1);
         EXPECT_EQ(rec.territory, 5u);
         // The character played is the current one (the send had reset it).
         GcCharacterSummary s;
         // A null name asks for the current character instead of searching the list.
         GcGetCharacterByName(nullptr, &s);
         EXPECT_EQ(Text(s.name), u"Yara");
         EXPECT_EQ(s.identity[0], 0xB1);
       }},
      {"play unknown", [] { GcQueueNameCommand(u"Nobody"); }, GC_EVENT_CHARACTER_PLAY, 5,
       [](const std::vector<uint8_t>&) {
         wchar name[20];
         GcGetCurrentCharacterName(name, 20);
         EXPECT_EQ(Text(name), u"") << "a refused play leaves no current character";
       }},
      // Both forms of travel (41; 37 for word A 2, to a given instance) lead to the table's game server.
      {"travel", [] { GcTravelRequestTo(1, 33, 0, -3, u"Yara", kIdentity, kIdentity, 0); }, GC_EVENT_TRAVEL, 0,
       [](const std::vector<uint8_t>& r) {
         GcTravelRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.key, 0xC0FFEE01u);
       }},
      {"travel to an instance", [] { GcTravelRequestTo(2, 33, 0, -3, u"Yara", kIdentity, kIdentity, 0); },
       GC_EVENT_TRAVEL, 0,
       [](const std::vector<uint8_t>& r) {
         GcTravelRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.key, 0xC0FFEE01u);
       }},
      {"create", [] { GcCreateCharacter(u"Nova", kIdentity, 2, kIdentity); }, GC_EVENT_CHARACTER_CREATED, 0,
       [&](const std::vector<uint8_t>&) { EXPECT_EQ(table->Snapshot().characters.back().name, "Nova"); }},
      {"rename", [] { GcRenameCharacter(u"Nova", u"Orla"); }, GC_EVENT_CHARACTER_RENAMED, 0, nullptr},
      {"rename alt", [] { GcRenameCharacterAlt(u"Orla", u"Pim"); }, GC_EVENT_CHARACTER_RENAMED_ALT, 0,
       [&](const std::vector<uint8_t>&) {
         // Created as Nova and renamed twice, through both kinds of rename, so the last entry in
         // the table must now be Pim.
         EXPECT_EQ(table->Snapshot().characters.back().name, "Pim");
         GcCharacterSummary s;
         EXPECT_TRUE(GcGetCharacterByName(u"Pim", &s));
       }},
      {"rename unknown", [] { GcRenameCharacter(u"Nobody", u"Q"); }, GC_EVENT_CHARACTER_RENAMED, 5, nullptr},
      {"friend by name", [] { GcFriendListSetByName(u"Me", u"Pal", 3); }, GC_EVENT_FRIEND_LIST, 0, nullptr},
      {"friend name", [] { GcFriendSetName(kIdentity, u""); }, GC_EVENT_FRIEND_NAME, 0,
       [](const std::vector<uint8_t>& r) {
         GcFriendNameRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(Text(rec.name), u"Me");  // the friend the server added last
       }},
      {"store query", [] { GcStoreQuery(1); }, GC_EVENT_STORE, 0, nullptr},
      {"catalogue", [] { GcStoreCatalogueAlt(); }, GC_EVENT_CATALOGUE, 0,
       [](const std::vector<uint8_t>& r) {
         auto rec = std::make_unique<GcCatalogueRecord>();
         memcpy(rec.get(), r.data(), sizeof *rec);
         // Message 29's two values are the currency kind and the offer mode.
         EXPECT_EQ(rec->size[0], 1u);
         EXPECT_EQ(rec->size[1], 1u);
         ASSERT_EQ(rec->count, 75u) << "product ids 1-77 but 31 and 34, which no item uses";
         EXPECT_EQ(rec->values[2], 3u);
         EXPECT_EQ(Text(rec->texts[1]), u"Second campaign");
         float price = 0;
         // The prices travel as float bits in the item's words, so they have to be copied out.
         // Reading the word as a number would give the bit pattern.
         memcpy(&price, &rec->words[0][1][0], 4);
         EXPECT_EQ(price, 9.99f) << "set 1 in currency 1";
         memcpy(&price, &rec->words[2][3][2], 4);
         EXPECT_EQ(price, 4.99f / 4) << "set 3 in currency 3";
       }},
      {"order", [&] { GcStoreOrder(order); }, GC_EVENT_STORE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 31u); }},
      {"store login", [] { GcStoreLogin(u"who", u"pin"); }, GC_EVENT_STORE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 36u); }},
      {"payment", [&] { GcStorePayment(payment); }, GC_EVENT_STORE_PAYMENT, 0,
       [&](const std::vector<uint8_t>&) { EXPECT_EQ(table->Snapshot().lastPayment, "5500000000000004:999"); }},
      {"phone purchase", [] { GcStorePhone(4, 5, 6, u"1"); }, GC_EVENT_STORE_PHONE, 0,
       [](const std::vector<uint8_t>& r) {
         // Word 2 the currency kind, word 3 the order number, word 6 the amount.
         EXPECT_EQ(U32(r, 8), 1u);
         EXPECT_EQ(U32(r, 12), 1001u);
         float amount = 0;
         memcpy(&amount, r.data() + 24, 4);
         EXPECT_EQ(amount, 9.99f);
       }},
      {"phone information", [] { GcStoreCheckout(8, 1); }, GC_EVENT_STORE_CHECKOUT, 0,
       [](const std::vector<uint8_t>& r) {
         GcCheckoutRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.first, 1u);
         EXPECT_EQ(Text(rec.code), u"GB");
         EXPECT_EQ(Text(rec.name), u"Phone line");
         EXPECT_EQ(Text(rec.text), u"Text message");
       }},
      {"cart", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 0,
       [](const std::vector<uint8_t>& r) {
         GcCartRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.count, 2u);
         EXPECT_EQ(rec.items[1], 6u);
       }},
      {"status", [] { GcStoreStatus(); }, GC_EVENT_STORE_STATUS, 0, nullptr},
      {"select info", [] { GcRequestSelectInfo(); }, GC_EVENT_SELECT_INFO, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 2u); }},
      {"code", [] { GcSubmitCode(u"CODE"); }, GC_EVENT_CODE, 0, nullptr},
      {"create account", [] { GcCreateAccount(u"Other", u"pw", u"text"); }, GC_EVENT_ACCOUNT_CREATED, 0,
       [](const std::vector<uint8_t>& r) {
         GcCreateAccountRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.contentMask, 0x10u);
         EXPECT_EQ(rec.territory, 5u);
         EXPECT_EQ(Text(rec.accountName), u"other");
       }},
  };
  RunRequestRows(rows);
  // A fatal failure inside a helper only returns from that helper. Without this check the test
  // would go on with a session whose rows did not finish.
  if (HasFatalFailure()) return;
  InContext([] { EXPECT_EQ(GcAcceptEula(3), 0); });
  // Accepting the licence is sent directly and posts no event, so the server's log is the only
  // place to wait on.
  ASSERT_TRUE(StepUntil([&] { return accountServer.Log().Count(38) == 1; }));
  for (const LoopbackMessage& m : accountServer.Log().Messages()) {
    if (m.id == 38) EXPECT_EQ(U32(m.record, 4), 3u);
  }
  ExpectScriptRunsToItsEnd(accountServer.Log());
  // The server is a local object and is gone when the test returns, before TearDown runs. The
  // client therefore has to be stopped here.
  Stop();
}

// The server's friend table reaches a session only through answers to its
// friend requests: the first request after each login brings every stored
// entry with its status and map, and later ones bring only their own entry.
TEST_F(GcAccountTableTest, TheStoredFriendTableRidesOnEachSessionsFirstFriendRequest) {
  server.Stop();
  // Each entry is the name, its kind, its status and its map. The edit comes before the server
  // starts, so the first session already finds the full table.
  table->Edit([](LoopbackAccount& a) { a.storedFriends = {{"Ann", 1, 1, 33}, {"Bo", 1, 2, 0}, {"Dex", 2, 0, 0}}; });
  LoopbackAuthOptions options;
  options.nonce = kNonce;
  options.account = table;
  LoopbackAuthServer accountServer(options);
  std::string error;
  ASSERT_TRUE(accountServer.Start("127.0.0.1", 0, &error)) << error;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(accountServer.Port());
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  // Names (B) and kinds of the entries posted since `from`; statuses and maps by name.
  const auto entries = [&](size_t from) {
    std::vector<std::pair<std::u16string, uint32_t>> out;
    for (size_t i = from; i < harness.Posted().size(); ++i) {
      const PostedEvent& e = harness.Posted()[i];
      // Other events are posted between the entries, so the list is built from friend list events
      // alone, in the order they came.
      if (e.code != GC_EVENT_FRIEND_LIST) continue;
      GcFriendRecord r;
      memcpy(&r, e.bytes.data(), sizeof r);
      out.push_back({Text(r.nameB), r.value});
    }
    return out;
  };
  using Entries = std::vector<std::pair<std::u16string, uint32_t>>;
  const std::vector<RequestRow> login = {
      {"login", [] { GcLoginRequest(Seq16(1), Seq16(2), u"acct", u"", u""); }, GC_EVENT_LOGIN, 0, nullptr}};
  RunRequestRows(login);
  if (HasFatalFailure()) return;
  // Marks the end of what the login posted. The comparisons below read only from here, so earlier
  // events cannot slip into the expected lists.
  size_t from = harness.Posted().size();
  // Each add waits for its entries and its notices (the table's and, for a friend, its own).
  const auto add = [&](const char16_t* name, uint32_t kind, size_t entryCount, size_t noticeCount) {
    const size_t lists = Count(GC_EVENT_FRIEND_LIST), notices = Count(GC_EVENT_FRIEND_NOTICE);
    InContext([&] { GcFriendListSetByName(name, name, kind); });
    EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_FRIEND_LIST, lists + entryCount));
    EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_FRIEND_NOTICE, notices + noticeCount));
  };
  // Five list events: three stored entries, the new one and the completion. Four notices: one for
  // each stored entry and one for Cy, who is of kind 1.
  add(u"Cy", 1, 5, 4);
  // The table's entries come first, then the request's own entry and its completion.
  EXPECT_EQ(entries(from), (Entries{{u"Ann", 1}, {u"Bo", 1}, {u"Dex", 2}, {u"Cy", 1}, {u"Cy", 1}}));
  std::map<std::u16string, uint32_t> status, map;
  for (size_t i = from; i < harness.Posted().size(); ++i) {
    const PostedEvent& e = harness.Posted()[i];
    if (e.code == GC_EVENT_FRIEND_NOTICE) {
      GcFriendNoticeRecord r;
      memcpy(&r, e.bytes.data(), sizeof r);
      status[Text(r.nameA)] = r.value;
      EXPECT_EQ(Text(r.nameB), Text(r.nameA)) << "the character name";
    } else if (e.code == GC_EVENT_PRESENCE_ON) {
      GcPresenceRecord r;
      memcpy(&r, e.bytes.data(), sizeof r);
      map[Text(r.name)] = r.value;
    }
  }
  EXPECT_EQ(status, (std::map<std::u16string, uint32_t>{{u"Ann", 1}, {u"Bo", 2}, {u"Cy", 1}, {u"Dex", 0}}));
  // Ann is the only stored entry with a map, so she alone gets a presence event. Bo has a status
  // but map 0 and gets just the notice.
  EXPECT_EQ(map, (std::map<std::u16string, uint32_t>{{u"Ann", 33}}));

  from = harness.Posted().size();
  // The table has already been handed over in this session, so only the request's own entry and
  // its completion arrive. Eve is of kind 2 and brings no notice.
  add(u"Eve", 2, 2, 0);
  EXPECT_EQ(entries(from), (Entries{{u"Eve", 2}, {u"Eve", 2}}));

  // A new session is handed the table again.
  RunRequestRows(login);
  from = harness.Posted().size();
  add(u"Eve", 2, 5, 3);
  // Cy and the first Eve do not reappear as stored entries: friend requests do not write to the
  // stored table, so a new session again gets the original three.
  EXPECT_EQ(entries(from), (Entries{{u"Ann", 1}, {u"Bo", 1}, {u"Dex", 2}, {u"Eve", 2}, {u"Eve", 2}}));
  Stop();
}

// The store section's replies: codes in the order configured per message,
// the account's quote in place of the echoed cart, and every store request
// kept for the test.
TEST_F(GcAccountTableTest, StoreRepliesFollowTheAccountsCodesAndQuote) {
  server.Stop();
  table->Edit([](LoopbackAccount& a) {
    // Codes are listed by message id and used up one per request. Message 43 is answered with 34,
    // 34 and 0; after the last code further requests get 0, as the fourth cart request and the
    // second opening show.
    a.storeCodes = {{43, {34, 34, 0}}, {29, {176}}, {54, {12}}};
    LoopbackAccount::StoreQuote quote;
    quote.currency = 2;
    const float amounts[5] = {9.99f, 0.5f, 1.25f, 0, 11.74f};
    std::copy(std::begin(amounts), std::end(amounts), quote.amounts);
    quote.methods = {{3, -1}, {1, -1}, {8, 5}};
    a.storeQuote = quote;
  });
  LoopbackAuthOptions options;
  options.nonce = kNonce;
  options.account = table;
  LoopbackAuthServer accountServer(options);
  std::string error;
  ASSERT_TRUE(accountServer.Start("127.0.0.1", 0, &error)) << error;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(accountServer.Port());
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  const uint32_t items[2] = {5, 6}, counts[2] = {1, 2};
  // Checks a cart record filled from the quote. The client sent two items, yet three entries come
  // back, because the quote's payment methods take the place of the echoed cart.
  const auto quoted = [](const std::vector<uint8_t>& r) {
    GcCartRecord rec;
    memcpy(&rec, r.data(), sizeof rec);
    EXPECT_EQ(rec.totals[1], 2u) << "the currency kind";
    const float want[5] = {9.99f, 0.5f, 1.25f, 0, 11.74f};
    for (uint32_t i = 0; i < 5; ++i) {
      float amount = 0;
      // The five amounts sit in words 3 to 7. The client negates word 5 on arrival, so reading
      // 1.25 there means that the server sent it with the opposite sign.
      memcpy(&amount, &rec.totals[3 + i], 4);
      EXPECT_EQ(amount, want[i]) << "amount " << i;
    }
    ASSERT_EQ(rec.count, 3u);
    EXPECT_EQ(rec.items[2], 8u);
    // The arrays hold unsigned words, so a count of -1 arrives as 0xFFFFFFFF and has to be read as
    // signed.
    EXPECT_EQ(int32_t(rec.counts[0]), -1);
    EXPECT_EQ(rec.counts[2], 5u);
  };
  GcStorePaymentArgs payment{};
  payment.cardNumber = u"4111111111111111";
  payment.securityCode = u"123";
  for (const wchar*& t : payment.texts) t = u"y";
  const std::vector<RequestRow> rows = {
      {"open, a guest", [] { GcStoreQuery(1); }, GC_EVENT_STORE, 176, nullptr},
      {"open again", [] { GcStoreQuery(1); }, GC_EVENT_STORE, 0, nullptr},
      {"quote 1", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 34, quoted},
      {"quote 2", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 34, quoted},
      {"quote 3", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 0, quoted},
      {"quote, codes used up", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 0, nullptr},
      {"purchase refused", [&] { GcStorePayment(payment); }, GC_EVENT_STORE_PAYMENT, 12, nullptr},
  };
  RunRequestRows(rows);
  if (HasFatalFailure()) return;
  const LoopbackAccount after = table->Snapshot();
  std::vector<uint32_t> ids;
  for (const LoopbackMessage& m : after.storeRequests) ids.push_back(m.id);
  // The log follows the seven rows, and requests that were answered with a refusal are kept as
  // well. The refused payment is recorded too, as the next check shows.
  EXPECT_EQ(ids, (std::vector<uint32_t>{29, 29, 43, 43, 43, 43, 54}));
  EXPECT_EQ(after.lastPayment, "4111111111111111:123");
  Stop();
}


// The run's store section: a guest store, the first quote not ready, then a
// quote priced from the catalogue with the run's payment methods, and the
// run's order number.
TEST_F(GcAccountTableTest, TheRunsStoreIsAGuestStoreWithPricedQuotes) {
  server.Stop();
  // Applied on top of the account the fixture built, before the server starts.
  table->Edit([](LoopbackAccount& a) { LoopbackStoreRun(&a); });
  LoopbackAuthOptions options;
  options.nonce = kNonce;
  options.account = table;
  LoopbackAuthServer accountServer(options);
  std::string error;
  ASSERT_TRUE(accountServer.Start("127.0.0.1", 0, &error)) << error;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(accountServer.Port());
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  // The first campaign (9.99) once and the storage (4.99) twice.
  const uint32_t items[2] = {1, 3}, counts[2] = {1, 2};
  GcStorePaymentArgs payment{};
  payment.cardNumber = u"4111111111111111";
  payment.securityCode = u"123";
  for (const wchar*& t : payment.texts) t = u"y";
  const std::vector<RequestRow> rows = {
      {"open: a guest store", [] { GcStoreQuery(0); }, GC_EVENT_STORE, 176, nullptr},
      {"guest data in currency kind 3", [] { GcStoreCatalogueAlt(); }, GC_EVENT_CATALOGUE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 3u); }},
      {"the first quote is not ready", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 34, nullptr},
      {"then priced", [&] { GcStoreCart(2, items, counts); }, GC_EVENT_STORE_CART, 0,
       [](const std::vector<uint8_t>& r) {
         GcCartRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.totals[1], 3u) << "the currency kind";
         float subtotal = 0, total = 0;
         memcpy(&subtotal, &rec.totals[3], 4);
         memcpy(&total, &rec.totals[7], 4);
         // One item at 9.99 and two at 4.99 make 19.97. The comparison allows for rounding, since
         // the server may add the prices in a different order. The total in word 7 equals the
         // subtotal in word 3, so nothing was added in between.
         EXPECT_FLOAT_EQ(subtotal, 9.99f + 2 * 4.99f);
         EXPECT_FLOAT_EQ(total, subtotal);
         ASSERT_EQ(rec.count, 4u);
         // The ids of the payment methods, four of them, where the cart's own items 1 and 3 would
         // otherwise be echoed.
         EXPECT_EQ(std::vector<uint32_t>(rec.items, rec.items + 4), (std::vector<uint32_t>{1, 8, 12, 13}));
       }},
      {"purchase", [&] { GcStorePayment(payment); }, GC_EVENT_STORE_PAYMENT, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 12), 1234567u); }},
  };
  RunRequestRows(rows);
  Stop();
}

}  // namespace

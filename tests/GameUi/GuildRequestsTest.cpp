// The guild requests: what each kind sends (decoded at the server half), the
// guild client's refusals that end a request at once, and the answers as a
// chat line or a message box.
#include "Client/Event/GameEventApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmGuildKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using GuildReqFields = std::vector<LoopbackFieldValue>;

class GuildRequestsTest : public GmGuildKit {
 public:
  // An invitation of `kind` from the guild "Reed" (invitation ids count from 1).
  void Invitation(uint8_t key, uint32_t kind) {
    Send(294, {{1, GuildKey(key)}, {2, "\"Reed\""}, {3, "\"RD\""}, {4, "\"Moss\""}, {5, "5"}, {6, "6"},
               {7, N(kind)}});
  }
  // The id of the invitation received last (0 without one).
  static uint32_t NewestInvitation() {
    uint32_t cursor = 0, newest = 0;
    while (const GuCliInvite* i = GuCliNextInvitation(&cursor)) newest = i->id;
    return newest;
  }
  // Another guild leads the own guild's alliance.
  void LedByAnother() {
    Record({.name = "\"Elm\""}, kGmGuildKitOther, kGmGuildKitOtherKey);
    Send(281, {{1, N(kGmGuildKitOther)}, {2, GuildKey(kGmGuildKitOtherKey)}, {3, "3"}, {4, "0"}});
  }
};

// A case's index that stands for the invitation received last.
constexpr uint32_t kGuildReqNewest = ~0u;

struct GuildReqCase {
  const char* what;
  uint32_t kind, rank;
  std::function<void(GuildRequestsTest*)> prepare;  // may be null
  const wchar* text;
  uint32_t index;
  uint32_t sent;            // 0: refused at once
  GuildReqFields fields;    // after the request id
  uint32_t refusal;         // the message box's text when refused
};

TEST_F(GuildRequestsTest, EachKindSendsItsMessageOrEndsAtOnce) {
  const auto invite = [](uint8_t key, uint32_t kind) {
    return [key, kind](GuildRequestsTest* t) { t->Invitation(key, kind); };
  };
  const std::vector<GuildReqCase> cases = {
      {"1 kicks by name", 1, 5, nullptr, u"Ash", 0, 186, {{2, "\"Ash\""}}, 0},
      {"1 below rank 5", 1, 4, nullptr, u"Ash", 0, 0, {}, 619},
      {"2 hands over the lead", 2, 5, nullptr, u"Ash", 0, 187, {{2, "\"Ash\""}}, 0},
      {"3 disbands", 3, 5, nullptr, nullptr, 0, 194, {}, 0},
      {"4 accepts an alliance invitation", 4, 5, invite(0x41, 0), nullptr, kGuildReqNewest, 189, {{3, "0"}}, 0},
      {"4 without the invitation", 4, 5, nullptr, nullptr, 999, 0, {}, 642},
      {"5 accepts a member invitation", 5, 1, invite(0x51, 1), nullptr, kGuildReqNewest, 189, {{3, "1"}}, 0},
      {"6 invites a guild: the name before the kind", 6, 5, nullptr, u"Elm Guard", 0, 188,
       {{2, "\"Elm Guard\""}, {3, "0"}}, 0},
      {"6 at rank 3", 6, 3, nullptr, u"Elm", 0, 0, {}, 632},
      {"7 declines", 7, 5, invite(0x71, 0), nullptr, kGuildReqNewest, 190, {{3, "0"}}, 0},
      {"9 invites a guest", 9, 4, nullptr, u"Ash", 0, 188, {{2, "\"Ash\""}, {3, "1"}}, 0},
      {"10 invites a member", 10, 4, nullptr, u"Ash", 0, 188, {{2, "\"Ash\""}, {3, "2"}}, 0},
      {"10 at rank 3", 10, 3, nullptr, u"Ash", 0, 0, {}, 632},
      {"11 promotes", 11, 4, nullptr, u"Ash", 0, 191, {{2, "\"Ash\""}}, 0},
      {"12 removes a guild by its index", 12, 5, nullptr, nullptr, 9, 192, {{2, "9"}}, 0},
      {"12 at rank 4", 12, 4, nullptr, nullptr, 9, 0, {}, 28238},
      {"13 demotes", 13, 4, nullptr, u"Ash", 0, 193, {{2, "\"Ash\""}}, 0},
      {"14 leaves another guild's alliance", 14, 5, [](GuildRequestsTest* t) { t->LedByAnother(); }, nullptr, 0,
       195, {}, 0},
      {"15 leaves", 15, 3, nullptr, nullptr, 0, 194, {}, 0},
      {"16 removes a guest", 16, 4, nullptr, u"Ash", 0, 196, {{2, "\"Ash\""}}, 0},
      {"17 withdraws an alliance invitation: the kind before the name", 17, 4, nullptr, u"Elm", 0, 198,
       {{2, "0"}, {3, "\"Elm\""}}, 0},
      {"18 withdraws a member invitation", 18, 4, nullptr, u"Ash", 0, 198, {{2, "2"}, {3, "\"Ash\""}}, 0},
  };
  for (const GuildReqCase& c : cases) {
    SCOPED_TRACE(c.what);
    Member(c.rank);
    if (c.prepare) c.prepare(this);
    Open();
    SentIds();
    const uint32_t index = c.index == kGuildReqNewest ? NewestInvitation() : c.index;
    const uint32_t id = GuildTransactionStart(c.kind, c.text, index, c.text ? c.text : u"Elm");
    if (c.sent) {
      EXPECT_NE(id, 0u);
      EXPECT_EQ(GuildTransactionPending(), 1u);
      GuildReqFields fields = c.fields;
      fields.insert(fields.begin(), {1, N(id)});
      Expect(c.sent, fields);
      EXPECT_TRUE(TakeBoxes().empty());
    } else {
      EXPECT_EQ(id, 0u) << "the request ended before the start returned";
      EXPECT_EQ(GuildTransactionPending(), 0u);
      EXPECT_TRUE(SentIds().empty());
      const std::vector<std::string> boxes = TakeBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].substr(0, boxes[0].find('{')), N(c.refusal));
    }
    Close();
    Leave();
  }
}

TEST_F(GuildRequestsTest, ArgumentsForKindsWithoutOneAndUnknownKindsAreFatal) {
  Member(5);
  Open();
  EXPECT_XQ_ASSERT(GuildTransactionStart(3, u"x", 0, nullptr), "an argument for this kind");
  EXPECT_XQ_ASSERT(GuildTransactionStart(14, nullptr, 2, nullptr), "an argument for this kind");
  EXPECT_XQ_ASSERT(GuildTransactionStart(19, nullptr, 0, nullptr), "no such request kind");
  EXPECT_XQ_ASSERT(GuildTransactionCreate(), "a request table exists");
}

// Answers by kind and code: the chat line on success (the name as literal 7,
// none without a name), the sound of kind 5, the failure texts and the
// general rule.
TEST_F(GuildRequestsTest, AnswersPostALineOrOpenABox) {
  struct Case {
    const char* what;
    uint32_t kind;
    const wchar* name;
    uint32_t code;
    std::string line, box;
    bool sound;
  };
  const Case cases[] = {
      {"a success names the request", 10, u"Ash", 0, "1841{7:\"Ash\"}", "", false},
      {"a success without a name has no parameter", 15, nullptr, 0, "27937{}", "", false},
      {"kind 5 plays the joining sound", 5, u"Reed", 0, "1845{7:\"Reed\"}", "", true},
      {"kind 4 does not", 4, u"Reed", 0, "1846{7:\"Reed\"}", "", false},
      {"kind 3, code 10", 3, nullptr, 10, "", "1852{7:\"\"}", false},
      {"kind 3, code 19", 3, nullptr, 19, "", "643{7:\"\"}", false},
      {"kind 3, any other code", 3, nullptr, 24, "", "641{7:\"\"}", false},
      {"code 11 without a row of its own", 9, u"Ash", 11, "", "71292{7:\"Ash\"}", false},
      {"kind 6, code 24: the general rule", 6, u"Elm", 24, "", "617{10:599{},8:\"Elm\",1:24}", false},
  };
  sound.Start();
  Member(5);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatLines();
    sound.Forget();
    // The guild client is bypassed: the request is the table's alone.
    GuildTransactionDestroy();
    GuildTransactionCreate();
    const uint32_t index = (c.kind == 4 || c.kind == 5) ? 1 : 0;
    if (index) Send(294, {{1, GuildKey(0x44)}, {2, "\"Reed\""}, {3, "\"RD\""}, {4, "\"Moss\""}, {5, "5"}, {6, "6"},
                          {7, c.kind == 4 ? "0" : "1"}});
    const bool named = c.kind != 3 && c.kind != 15;
    const uint32_t id = GuildTransactionStart(c.kind, named ? (c.name ? c.name : u"Ash") : nullptr, index, c.name);
    ASSERT_NE(id, 0u);
    SentIds();
    Answer(id, c.code);
    const std::vector<std::string> lines = ChatLines();
    EXPECT_EQ(lines.empty() ? "" : lines[0], c.line);
    const std::vector<std::string> boxes = TakeBoxes();
    EXPECT_EQ(boxes.empty() ? "" : boxes[0], c.box);
    EXPECT_EQ(sound.Played(GUILD_SOUND_JOINED), c.sound);
    EXPECT_EQ(GuildTransactionPending(), 0u);
    if (index) Send(295, {{1, GuildKey(0x44)}, {2, c.kind == 4 ? "0" : "1"}});
  }
}

TEST_F(GuildRequestsTest, AnswersOfOtherRequestsOrAfterTheWindowClosedShowNothing) {
  Member(5);
  Open();
  const uint32_t id = GuildTransactionStart(GUILD_REQ_INVITE_MEMBER, u"Ash", 0, u"Ash");
  ASSERT_NE(id, 0u);
  Answer(id + 7, 0);
  EXPECT_TRUE(ChatLines().empty());
  EXPECT_EQ(GuildTransactionPending(), 1u);
  Close();
  Answer(id, 26);
  EXPECT_TRUE(ChatLines().empty());
  EXPECT_TRUE(TakeBoxes().empty());
}

// Names typed by players come back as typed: mark-up characters stay literal.
TEST_F(GuildRequestsTest, AGuildNameWithMarkUpShowsAsTyped) {
  Member(5);
  Open();
  const wchar* name = u"Quill [b] \\Keepers";
  const uint32_t id = GuildTransactionStart(GUILD_REQ_INVITE_ALLIANCE, name, 0, name);
  ASSERT_NE(id, 0u);
  Answer(id, 0);
  // A literal parameter, its mark-up characters escaped: it decodes as typed.
  EXPECT_EQ(ChatLines(), std::vector<std::string>{"27935{7:\"Quill \\[b\\] \\\\Keepers\"}"});
}

}  // namespace

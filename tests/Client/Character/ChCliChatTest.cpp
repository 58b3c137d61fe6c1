// Chat and speech lines through the world-state kit: the server's pieces and
// finishing messages go through the real parser into the character client,
// the ignore list is fed as the authentication server feeds it, and what the
// listeners hear is compared word by word with texts the text builders make.
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsChatKit.h"
#include "support/worldstate/WsSeeds.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using ChatFields = std::vector<LoopbackFieldValue>;

// A null text becomes a visible word, so it is never read through and stays distinct from an empty
// string in the comparisons.
std::u16string ChatWords(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// A text field's value: any 16-bit units as UTF-8 in quotes.
std::string ChatQuoted(const std::u16string& s) {
  // Each 16-bit unit is encoded by itself and surrogate pairs are not joined. Coded strings hold
  // arbitrary units, and this way each one keeps its own one to three bytes.
  std::string out = "\"";
  for (char16_t c : s) {
    // The value stands between quotes, so a quote or backslash inside it needs a backslash in
    // front or the field would end early.
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0x100 gives 0xC0 | 4 and 0x80 | 0, which is C4 80.
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes carry 4, 6 and 6 bits: 0x8101 gives E8 84 81, from the parts 8, 4 and 1.
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out + "\"";
}

// In the argument list, 7 announces a literal text and the closing 0 ends the list. Without that 0
// the builder would read past the arguments.
std::u16string ChatDisplayName(const wchar* plain) { return TextFormatId(2729, 7, plain, 0); }
// The marker is appended after the whole line. The rows below expect 10 for the own player, whose
// appearance word has the sex bit set, and 11 for CharBob, whose word has it clear.
std::u16string ChatMarked(const std::u16string& text, uint32_t id) { return TextAppendId(text.c_str(), id); }
// A well-formed coded line with a literal of `n` letters.
std::u16string ChatLine(size_t n, char16_t first = u'a') {
  std::u16string letters;
  // The letters repeat after 26 steps from `first`, so 30 letters from 'a' end in "abcd" and 5
  // from 'k' are "klmno". Starting at 'k', more than 16 letters would run past 'z'.
  for (size_t i = 0; i < n; ++i) letters += char16_t(first + i % 26);
  return TextFormatId(500, 7, letters.c_str(), 0);
}

constexpr const char* kChatInvalid = "Invalid coded string received from server";
constexpr uint32_t kChatSexBit = 1;  // bit field 6 of the appearance word

// The fixture adds the friend service to the kit, because the ignore list that the chat messages
// are tested against lives there.
class ChCliChatTest : public ChCliKitOn<WsChatKit> {
 protected:
  void SetUp() override {
    ChCliKitOn<WsChatKit>::SetUp();
    // The friend service starts once the kit stands and stops before the kit is taken down, so it
    // never runs without it.
    FriendStart();
  }
  void TearDown() override {
    FriendStop();
    ChCliKitOn<WsChatKit>::TearDown();
  }
  // Player n with its agent and appearance word (message 89).
  void Player(uint32_t n, uint32_t agent, const char* name, uint32_t appearance) {
    // The name is quoted without escaping, so it must not contain a quote or a backslash. Use
    // ChatQuoted for any other text.
    Send(89, {{1, std::to_string(n)}, {2, std::to_string(agent)}, {3, std::to_string(appearance)},
              {7, std::string("\"") + name + "\""}});
  }
  // Ann (2, agent 52) is ignored and female, Bob (3) male, the own player 4 female.
  void Cast() {
    // The entry is made for "Ann", while chat is tested by the character name "CharAnn". The
    // assertion proves that link before any row relies on it. If it fails it leaves only this
    // helper, so the caller goes on without the players.
    ServerFriend(1, u"Ann", FRIEND_KIND_IGNORE);
    ASSERT_TRUE(FriendIsIgnored(u"CharAnn"));
    Player(2, 52, "CharAnn", kChatSexBit);
    Player(3, 53, "CharBob", 0);
    Player(4, 54, "CharOwn", kChatSexBit);
    // A finishing message with player number 0 stands for the own character, and the client finds
    // its marker through this number.
    ctx->ownPlayerNumber = 4;
  }
  void Pieces(uint32_t id, const std::vector<std::u16string>& pieces) {
    // An empty list sends nothing, which is how the rows with nothing pending are made.
    for (const std::u16string& p : pieces) Send(id, {{1, ChatQuoted(p)}});
  }
  // The client world's record of an agent.
  static const AgentRec* ClientAgent(uint32_t id) { return AgFind(AgWorldGet(), AG_WORLD_CLIENT, id); }
};

// Each row: pieces, a finishing message, and what the listeners hear. The
// rows run in order on one client, so each also shows that the row before
// left the buffer empty.
TEST_F(ChCliChatTest, FinishingMessagesCheckResolveAndBroadcastOneLine) {
  Cast();
  const std::u16string line = ChatLine(30);
  const std::u16string other = ChatLine(5, u'k');
  // Parameter 14 carries a bare player number, here 3. The client is expected to replace it with
  // parameter 11 and the player's coded display name, as the next text is built. Parameter 13
  // becomes 10 in the same way, and an impossible number becomes 7 with an empty literal.
  const std::u16string named = TextFormatId(600, 14, 3, 0);
  const std::u16string resolved = TextFormatId(600, 11, ChatDisplayName(u"CharBob").c_str(), 0);
  // One row is one complete line. `logged` says whether the finishing message must report an
  // invalid string, and `more` checks the fields that only its own record type has; null means
  // there are none.
  struct Row {
    const char* name;
    std::vector<std::u16string> pieces;
    uint32_t id;
    ChatFields fields;
    uint32_t event;  // 0: nothing
    std::u16string text;
    bool logged;
    std::function<void(const GameEvtKept&)> more;
  };
  const std::vector<Row> rows = {
      {"three pieces, player 0: one line with the own character's marker",
       {line.substr(0, 10), line.substr(10, 10), line.substr(20)}, 94, {{1, "0"}, {2, "3"}}, GameEvtCommText::kNumber,
       ChatMarked(line, 10), false, nullptr},
      {"an ignored player's line", {line}, 94, {{1, "2"}, {2, "1"}}, 0, u"", false, nullptr},
      {"another player's line starts empty", {other}, 94, {{1, "3"}, {2, "1"}}, GameEvtCommText::kNumber,
       ChatMarked(other, 11), false, nullptr},
      {"an ill-formed line", {u"plain words"}, 94, {{1, "3"}, {2, "1"}}, 0, u"", true, nullptr},
      {"a number past the table: no marker, no ignore test", {line}, 94, {{1, "900"}, {2, "6"}},
       GameEvtCommText::kNumber, line, false, nullptr},
      {"a player-number parameter becomes the name", {named}, 94, {{1, "3"}, {2, "2"}}, GameEvtCommText::kNumber,
       ChatMarked(resolved, 11), false, nullptr},
      {"a parameter no player can have: an empty name, no assertion", {TextFormatId(600, 13, 0x10000000u, 0)}, 94,
       {{1, "3"}, {2, "2"}}, GameEvtCommText::kNumber, ChatMarked(TextFormatId(600, 7, u"", 0), 11), false, nullptr},
      {"an agent's line is never ignored", {line}, 95, {{1, "52"}, {2, "4"}, {3, "\"TAG\""}},
       GameEvtCharChatAgent::kNumber, line, false,
       [](const GameEvtKept& e) {
         // The agent comes from field 1, the channel from field 2 and the tag from field 3. The
         // flag has to be zero, since none of the fields sent supplies it.
         const auto* r = e.RecordAs<GameEvtCharChatAgent>();
         EXPECT_EQ(r->channel, 4u);
         EXPECT_EQ(ChatWords(r->tag), u"TAG");
         EXPECT_EQ(r->agent, 52u);
         EXPECT_EQ(r->flag, 0u);
       }},
      {"a named sender on the ignore list", {line}, 96, {{1, "2"}, {2, "\"CharAnn\""}, {3, "\"t\""}}, 0, u"", false,
       nullptr},
      {"a named sender", {named}, 96, {{1, "2"}, {2, "\"CharBob\""}, {3, "\"t\""}}, GameEvtCharChatNamed::kNumber,
       resolved, false,
       [](const GameEvtKept& e) {
         // Message 96 has the channel in field 1, where 94, 95 and 97 have the player or agent.
         // The sender's name arrives as plain text, unlike the coded name inside the line.
         const auto* r = e.RecordAs<GameEvtCharChatNamed>();
         EXPECT_EQ(r->channel, 2u);
         EXPECT_EQ(ChatWords(r->sender), u"CharBob");
         EXPECT_EQ(ChatWords(r->tag), u"t");
       }},
      {"the second form carries the number and no marker", {line}, 97, {{1, "3"}, {2, "5"}},
       GameEvtCharChatPlayer::kNumber, line, false,
       [](const GameEvtKept& e) {
         EXPECT_EQ(e.RecordAs<GameEvtCharChatPlayer>()->channel, 5u);
         EXPECT_EQ(e.RecordAs<GameEvtCharChatPlayer>()->player, 3u);
       }},
      {"the second form tests the ignore list", {line}, 97, {{1, "2"}, {2, "5"}}, 0, u"", false, nullptr},
      {"94 with nothing pending", {}, 94, {{1, "3"}, {2, "1"}}, 0, u"", false, nullptr},
      {"95 with nothing pending", {}, 95, {{1, "52"}, {2, "1"}}, 0, u"", false, nullptr},
      {"96 with nothing pending", {}, 96, {{1, "1"}, {2, "\"CharBob\""}}, 0, u"", false, nullptr},
      {"97 with nothing pending", {}, 97, {{1, "3"}, {2, "1"}}, 0, u"", false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Events left from the setup or the row before are dropped, so the count below belongs to this
    // row alone.
    events.Take();
    // The log is not cleared between rows, so each row compares against the count it started with.
    const size_t logged = log.Count(kChatInvalid);
    Pieces(93, r.pieces);
    Send(r.id, r.fields);
    EXPECT_EQ(log.Count(kChatInvalid) - logged, r.logged ? 1u : 0u);
    // The buffer has to be empty after every finishing message, whether the line was broadcast,
    // ignored or refused. Otherwise the next row's pieces would be joined to old text.
    EXPECT_EQ(ctx->chatText.Count(), 0u);
    const std::vector<GameEvtKept> got = events.Take();
    // Ignored, ill-formed and missing lines raise no event at all, so there is no record to look
    // at.
    if (r.event == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].Number(), r.event);
    // Every chat record starts {channel, text}.
    const auto* head = static_cast<const GameEvtCommTextRec*>(got[0].Record());
    EXPECT_EQ(ChatWords(head->text), r.text);
    // This is limited to message 94, where the second entry is the channel. In a 96 row that entry
    // is the sender's name, and stoul would throw on it.
    if (r.event == GameEvtCommText::kNumber) EXPECT_EQ(head->channel, std::stoul(r.fields[1].value));
    if (r.more) r.more(got[0]);
  }
}

// Pieces join at the pending terminator; a line that would pass 2,048 units
// is dropped whole at its finishing message, and the next line is whole again.
TEST_F(ChCliChatTest, PiecesJoinUpToTheBound) {
  std::u16string sized;
  // The coding adds units whose number is not assumed here, so the literal grows until the whole
  // line has 132. The assertion in the loop stops the search if the size ever steps over 132,
  // which would otherwise never end.
  for (size_t n = 100; sized.size() != 132; ++n) {
    sized = ChatLine(n);
    ASSERT_LE(sized.size(), 132u);
  }
  // A field of 122 units carries 121 characters and the terminator: the
  // longest piece goes to the operation itself.
  ChCliChatAppend(sized.substr(0, 122).c_str());
  // The remaining 10 units go through the parser. Together with the 122 before them they make 132,
  // and one terminator brings the count to 133; a terminator kept at the join would make it 134.
  Pieces(93, {sized.substr(122)});
  ASSERT_EQ(ctx->chatText.Count(), 133u);
  EXPECT_EQ(ChatWords(ctx->chatText.Data()), sized);
  // Message 97 adds no marker, so the text heard must equal the joined line exactly.
  Send(97, {{1, "0"}, {2, "1"}});
  ASSERT_EQ(events.Of<GameEvtCharChatPlayer>().size(), 1u);
  EXPECT_EQ(ChatWords(events.Of<GameEvtCharChatPlayer>()[0]->RecordAs<GameEvtCharChatPlayer>()->text), sized);

  // Chat and speech have separate buffers but the same bound, so the same overflow runs through
  // both pairs of messages.
  struct Road {
    const char* name;
    uint32_t piece, finish;
    ChatFields fields;
  };
  for (const Road& road : {Road{"chat", 93, 97, {{1, "0"}, {2, "1"}}}, Road{"speech", 128, 129, {{1, "7"}}}}) {
    SCOPED_TRACE(road.name);
    events.Take();
    const std::u16string piece(121, u'x');
    for (int i = 0; i < 16; ++i) Pieces(road.piece, {piece});  // 16 × 121 + 1 = 1,937 units
    // From 1,937 units another 121 would make 2,058. The "y" alone would still fit, so it shows
    // that a broken line stays broken and does not take up later pieces.
    Pieces(road.piece, {piece, u"y"});                          // the first would pass 2,048; neither is kept
    // The count is taken after the pieces, so the one new line belongs to the finishing message.
    const size_t logged = log.Count(kChatInvalid);
    Send(road.finish, road.fields);
    EXPECT_EQ(log.Count(kChatInvalid) - logged, 1u);
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(ctx->chatText.Count() + ctx->speechText.Count(), 0u);
  }
  // Leaving the map forgets a broken line too.
  for (int i = 0; i < 17; ++i) Pieces(128, {std::u16string(121, u'x')});
  // The 17 pieces need 17 × 121 + 1 = 2,058 units, so the speech line is broken here. The reset
  // has to clear that mark as well as the text, or "after" would be refused too.
  ChCliReset();
  Pieces(128, {u"after"});
  Send(129, {{1, "7"}});
  ASSERT_EQ(events.Of<GameEvtSpeakerText>().size(), 1u);
  EXPECT_EQ(ChatWords(events.Of<GameEvtSpeakerText>()[0]->RecordAs<GameEvtSpeakerText>()->text), u"after");
}

// Speech passes as received with the speaker, null when nothing came; the own
// character turns towards a present speaker that stands apart, unless its
// state forbids it.
TEST_F(ChCliChatTest, SpeechTurnsTheOwnCharacterTowardsThePresentSpeaker) {
  AgSetMapBounds(-100, -100, 100, 100);
  // Speaker 60 stands at (3, 4) and speaker 61 at (10, 0), while the own character stands at
  // (ownX, 0). From x = 0 the direction to 60 is (3, 4); from x = 3 it is (0, 4), a quarter turn.
  // From x = 10 the distance to 61 is zero and there is no direction to face.
  AgCreateAgent(WsStandingAgent(60, 1, CH_CLI_ID_NPC, 3, 4));
  AgCreateAgent(WsStandingAgent(61, 1, CH_CLI_ID_NPC, 10, 0));
  struct Row {
    const char* name;
    bool own;
    uint32_t flags;
    uint32_t speaker;
    float ownX;
    bool turns;
    float angle;
  };
  const Row rows[] = {
      {"a speaker apart", true, 0, 60, 0, true, std::atan2(4.0f, 3.0f)},
      {"apart in y only", true, 0, 60, 3, true, 1.5707964f},
      {"the own flag 0x20 set", true, 0x20, 60, 0, false, 0},
      {"other flags do not stop it", true, CH_CLI_STATE_CANNOT_ACT, 60, 0, true, std::atan2(4.0f, 3.0f)},
      {"the same spot", true, 0, 61, 10, false, 0},
      {"a speaker the world does not know", true, 0, 99, 0, false, 0},
      {"no own character", false, 0, 60, 0, false, 0},
  };
  uint32_t agent = 30;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    events.Take();
    ctx->ownObject = nullptr;
    // Each row gets a fresh agent, 31 for the first, so a turn started in one row cannot be taken
    // for the next row's result.
    ++agent;
    if (r.own) ASSERT_NE(MakeOwnObject(agent, 1, r.flags, r.ownX, 0), nullptr);
    // The agent is still created but not made the own one, so its turn rate can be read and shown
    // to stay zero.
    if (!r.own) AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_NPC, r.ownX, 0));
    Pieces(128, {u"Well met", u", stranger"});
    Send(129, {{1, std::to_string(r.speaker)}});
    const AgentRec* a = ClientAgent(agent);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->turnRate, r.turns ? 2.0943952f : 0.0f);
    // The target angle is compared only when a turn is expected; in the other rows the zero turn
    // rate is the proof.
    if (r.turns) EXPECT_FLOAT_EQ(a->targetAngle, r.angle);
    // The text must reach the listeners in every row, also when the speaker is unknown or nobody
    // turns.
    const auto spoken = events.Of<GameEvtSpeakerText>();
    ASSERT_EQ(spoken.size(), 1u);
    const auto* rec = spoken[0]->RecordAs<GameEvtSpeakerText>();
    EXPECT_EQ(rec->speakerKind, 1u);
    EXPECT_EQ(rec->speaker, r.speaker);
    EXPECT_EQ(ChatWords(rec->text), u"Well met, stranger");
  }
  events.Take();
  // The last row's finishing message emptied the buffer, so this one has no pieces. The event is
  // still raised, with a null text and not an empty one.
  Send(129, {{1, "60"}});
  ASSERT_EQ(events.Of<GameEvtSpeakerText>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtSpeakerText>()[0]->RecordAs<GameEvtSpeakerText>()->text, nullptr);
}

// What non-player characters say and the notice texts go out as they came.
TEST_F(ChCliChatTest, AgentLinesAndNoticesPassUnchanged) {
  // This text is not a coded string. A chat line like it would be refused after message 93, but
  // here it has to pass as it is.
  Send(166, {{1, "70"}, {2, "\"no code here\""}});
  Send(159, {{1, "71"}, {2, "\"Guard\""}, {3, "9"}, {4, "\"Halt\""}});
  // The two notices leave opposite texts empty. An empty field has to arrive as a null pointer in
  // the record, so the first has no `text` and the second no `second`.
  Send(61, {{1, "\"\""}, {2, "\"Long notice\""}, {3, "200"}, {4, "0xFF00FF00"}});
  Send(61, {{1, "\"Short\""}, {2, "\"\""}, {3, "1"}, {4, "5"}});
  Send(52, {{1, "\"A notice of its own\""}});

  const auto says = events.Of<GameEvtCharAgentSays>();
  ASSERT_EQ(says.size(), 1u);
  const auto* s = says[0]->RecordAs<GameEvtCharAgentSays>();
  EXPECT_EQ(s->agent, 70u);
  EXPECT_EQ(ChatWords(s->text), u"no code here");
  // The OR is zero only if both fields are zero.
  EXPECT_EQ(s->zero1 | s->zero2, 0u);

  const auto named = events.Of<GameEvtCharAgentSaysNamed>();
  ASSERT_EQ(named.size(), 1u);
  const auto* n = named[0]->RecordAs<GameEvtCharAgentSaysNamed>();
  EXPECT_EQ(n->agent, 71u);
  EXPECT_EQ(ChatWords(n->name), u"Guard");
  EXPECT_EQ(ChatWords(n->text), u"Halt");
  EXPECT_EQ(n->zero, 0u);
  EXPECT_EQ(n->value, 9u);

  const auto notices = events.Of<GameEvtMissionNotice>();
  ASSERT_EQ(notices.size(), 2u);
  const auto* first = notices[0]->RecordAs<GameEvtMissionNotice>();
  EXPECT_EQ(first->text, nullptr);
  EXPECT_EQ(ChatWords(first->second), u"Long notice");
  EXPECT_EQ(first->value, 200u);
  // None of the fields sent supplies a duration, so the record carries the fixed value -1.
  EXPECT_EQ(first->duration, -1.0f);
  EXPECT_EQ(first->colour, 0xFF00FF00u);
  const auto* second = notices[1]->RecordAs<GameEvtMissionNotice>();
  EXPECT_EQ(ChatWords(second->text), u"Short");
  EXPECT_EQ(second->second, nullptr);

  const auto texts = events.Of<GameEvtCharNoticeText>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(ChatWords(texts[0]->RecordAs<GameEvtCharNoticeText>()->text), u"A notice of its own");
}

// The chat road's second half: the player's line goes out as message 106,
// the server answers with the line in pieces and its finishing message, and
// the chat windows hear the joined line with the sender's name resolved.
TEST_F(ChCliChatTest, TheServerAnswersAChatLineAndTheWindowsHearIt) {
  Player(3, 53, "CharBob", 0);
  // The server's line names the speaker by number through parameter 13 and carries the spoken
  // words as a literal.
  const std::u16string answer = TextFormatId(700, 13, 3, 7, u"hello there", 0);
  WsSession session;
  // The steps run in order: the client's line has to leave as message 106 before the scripted
  // answer is sent. The answer is cut after 4 units without regard to its coding, which works
  // because the line is checked only once it is joined.
  session.Do([] { CommCliSendChat(u"hello there", 0); })
      .Expect(106, {{1, "0"}, {2, "\"hello there\""}})
      .Send(93, {{1, ChatQuoted(answer.substr(0, 4))}})
      .Send(93, {{1, ChatQuoted(answer.substr(4))}})
      .Send(94, {{1, "3"}, {2, "0"}});
  Run(session);
  const auto lines = events.Of<GameEvtCommText>();
  ASSERT_EQ(lines.size(), 1u);
  const auto* rec = lines[0]->RecordAs<GameEvtCommText>();
  EXPECT_EQ(rec->channel, 0u);
  // Number 3 under parameter 13 has become the coded name under parameter 10, while the literal
  // stays as it was. The marker 11 follows the whole line.
  const std::u16string resolved = TextFormatId(700, 10, ChatDisplayName(u"CharBob").c_str(), 7, u"hello there", 0);
  EXPECT_EQ(ChatWords(rec->text), ChatMarked(resolved, 11));
}

// The game-session fuzz target starts from a session of every chat, speech,
// dialog and service message, good lines and refused ones.
TEST_F(ChCliChatTest, GameSessionSeeds) {
  const std::string coded = ChatQuoted(TextFormatId(600, 14, 3, 7, u"hi", 0));
  const std::string words = LoopbackHexWords({1, 0x80000002, 3});
  // The order matters, because finishing messages use up what was collected before them. The plain
  // 93 makes the 95 after it a refused line. The first 198 comes before any 132 and has no values,
  // while the second follows a 132 and has them.
  const std::vector<std::pair<uint32_t, ChatFields>> session = {
      {88, {{1, "3"}, {2, "\"CharBob\""}}},
      {93, {{1, coded}}},
      {94, {{1, "3"}, {2, "1"}}},
      {93, {{1, "\"plain\""}}},
      {95, {{1, "52"}, {2, "2"}, {3, "\"TAG\""}}},
      {93, {{1, coded}}},
      {96, {{1, "1"}, {2, "\"CharBob\""}, {3, "\"t\""}}},
      {93, {{1, coded}}},
      {97, {{1, "3"}, {2, "5"}}},
      {128, {{1, "\"Well met\""}}},
      {129, {{1, "60"}}},
      {166, {{1, "70"}, {2, "\"Over here\""}}},
      {159, {{1, "71"}, {2, "\"Guard\""}, {3, "9"}, {4, "\"Halt\""}}},
      {61, {{1, "\"S\""}, {2, "\"Long\""}, {3, "1"}, {4, "2"}}},
      {52, {{1, "\"Notice\""}}},
      {197, {{1, "80"}}},
      {196, {{1, "3"}, {2, "4"}}},
      {198, {{1, "5"}, {2, "\"No values\""}}},
      {132, {{2, words}}},
      {198, {{1, "5"}, {2, "\"Pick one\""}}},
      {200, {{1, "6"}, {2, "9"}, {4, words}}},
      {201, {{1, "7"}, {2, "1"}, {3, "2"}}},
      {202, {{1, "8"}, {2, "3"}}},
      {216, {{2, words}}},
      {203, {{1, "1"}, {2, "1061158912"}}},
      {132, {{2, words}}},
      {204, {{1, "10"}}},
      {206, {{1, "12"}, {2, "4"}, {3, "5"}, {4, "6"}}},
      {225, {{1, "2"}, {3, words}}},
      {217, {{2, words}}},
      {134, {{1, "1"}}},
      {250, {{2, words}}},
      {225, {{1, "0"}, {3, words}}},
      {214, {}},
      {213, {}},
      {132, {{2, words}}},
      {133, {{1, "2"}}},
      {226, {{1, "3"}}},
      {199, {{1, "4"}, {2, "5"}}},
      {205, {{1, "6"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  // No events are taken during the session, so these counts cover all of it. It holds a single 94,
  // whose line is well formed, hence one chat text.
  EXPECT_EQ(events.Of<GameEvtCommText>().size(), 1u);
  EXPECT_TRUE(events.Of<GameEvtCharChatAgent>().empty()) << "the agent's line was no coded string";
  EXPECT_EQ(events.Of<GameEvtCharDialog>().size(), 8u) << "the 198 without values shows nothing";
  // Both collections have to end empty, so no values sent during the session are left to leak into
  // a later dialog.
  EXPECT_EQ(ctx->collectedA.Count() + ctx->collectedB.Count(), 0u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"character-chat-dialog", wsseeds::Whole(stream)},
                                         {"character-chat-dialog-cut", wsseeds::Cut(stream)}});
}

}  // namespace

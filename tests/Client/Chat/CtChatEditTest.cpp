// The chat edit state through the world-state kit: the history and its
// browsing, the pending texts, the whisper partners and the completion list
// over the party, friends and guild clients fed as the servers feed them.
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsChatKit.h"

#include <cstring>
#include <string>
#include <vector>

namespace ct_edit_test {

std::string Narrow(const wchar* s) {
  if (!s) return "<null>";
  std::string out;
  for (; *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A multi-string of encoded literal names, as the completion list holds them.
std::u16string Encoded(const std::vector<std::u16string>& names) {
  std::u16string out;
  for (const std::u16string& n : names) {
    out += TextFormatId(8, 7, n.c_str(), 0);
    out += u'\0';
  }
  return out;
}

class CtChatEditTest : public WsChatKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();  // a neighbour's test may have left its own factory
    PyCliInstallFactory();
    MsCliStartup();
    WsChatKit::SetUp();
    ASSERT_NE(GuCliGetContext(), nullptr);
    ASSERT_NE(MsCliGetContext(), nullptr);
    FriendStart();
    CtStart();
    // The list an earlier test left is rebuilt from this context's empty sources.
    CtEnableNames();
    CtDisableNames();
    events.Take();
  }
  void TearDown() override {
    CtDisableNames();
    CtStop();
    FriendStop();
    WsChatKit::TearDown();
  }

  // The completion list as the module holds it.
  static std::u16string List() {
    StrCharArrayW out;
    CtChatEditGetNames(&out);
    return std::u16string(out.Data(), out.Count());
  }
  // The completion lists broadcast since the last call.
  std::vector<std::u16string> Broadcasts() {
    std::vector<std::u16string> out;
    for (const GameEvtKept& e : events.Take())
      if (const auto* r = e.RecordAs<GameEvtChatNames>()) {
        EXPECT_GE(r->capacity, r->count);
        out.emplace_back(r->names, r->names + r->count);
      }
    return out;
  }

  // Party 5 as the own party with members (player number, flags).
  void OwnParty(const std::vector<std::pair<uint32_t, uint32_t>>& members) {
    Send(471, {{1, "5"}});
    for (const auto& [player, flags] : members)
      Send(464, {{1, "5"}, {2, std::to_string(player)}, {3, std::to_string(flags)}});
    Send(472, {{1, "5"}});
    Send(439, {{1, "5"}, {2, "0"}});
  }
  void PlayerName(uint32_t n, const std::string& name) { Send(88, {{1, std::to_string(n)}, {2, Quoted(name)}}); }
  void GuildMember(const std::string& key, const std::string& display, uint32_t valueC) {
    Send(298, {{1, Quoted(key)}, {2, Quoted(display)}, {3, "\"third\""}, {4, "\"note\""}, {5, "1"}, {6, "2"},
               {7, "3"}, {8, std::to_string(valueC)}, {9, "3"}});
  }
  static void OwnName(const char16_t* name) { StrCopyW(GuCliGetContext()->characterName, name, GU_CLI_PLAYER_CHARS); }

  // The server's friends-list entry (event 38) and status notice (event 44).
  void Friend(uint8_t key, const std::u16string& name, uint32_t kind) { ServerFriend(key, name, kind); }
  void FriendStatus(uint8_t key, const std::u16string& name, uint32_t status) {
    GcFriendNoticeRecord r{};
    memset(r.identity, key, sizeof r.identity);
    Units(r.nameA, name);
    Units(r.nameB, u"Char" + name);
    r.value = status;
    Post(GC_EVENT_FRIEND_NOTICE, r);
  }
};

// ---- History -------------------------------------------------------------------------------

// A script of history steps: "+X" sends X, "<" and ">" step older and newer
// (expecting the text, "-" for null), "|" ends browsing.
struct Step {
  const char* op;
  const char* expect = nullptr;
};

void RunSteps(const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string op = s.op;
    if (op[0] == '+') {
      const std::u16string line(op.begin() + 1, op.end());
      CtChatEditAddLine(line.c_str());
    } else if (op == "|") {
      CtChatEditEndBrowse();
    } else {
      const wchar* got = op == "<" ? CtChatEditOlder() : CtChatEditNewer();
      EXPECT_EQ(Narrow(got), std::string(s.expect) == "-" ? "<null>" : s.expect) << "step " << i << " " << op;
    }
  }
}

TEST_F(CtChatEditTest, BrowsingStepsAroundTheCurrentEntry) {
  RunSteps({{"<", "-"}, {">", "-"}, {"|"}});  // an empty history
  RunSteps({{"+A"}, {"+B"}, {"+C"},
            {"<", "C"}, {"<", "B"}, {"<", "A"}, {"<", "A"},
            {">", "B"}, {">", "C"}, {">", "-"}, {">", "-"}, {"|"},
            // B sent unchanged while shown stores nothing and becomes current.
            {"<", "C"}, {"<", "B"}, {"+B"}, {"|"},
            {"<", "B"}, {"<", "A"}, {"<", "A"}, {">", "B"}, {">", "C"}, {">", "-"}, {"|"},
            // B stays current: browsing starts there in both directions.
            {">", "C"}, {">", "-"}, {"|"}, {"<", "B"}, {"|"},
            // Not browsing: the newest line typed again by hand stores
            // nothing and makes the newest current.
            {"+C"}, {"+C"}, {"<", "C"}, {"<", "B"}, {"<", "A"}, {"|"},
            // While browsing, a line equal to the newest but not the shown
            // one stores nothing either.
            {"<", "C"}, {"<", "B"}, {"+C"}, {"|"}, {"<", "C"}, {"<", "B"}, {"|"},
            // An older line typed by hand is stored again as the newest.
            {"+A"}, {"<", "A"}, {"<", "C"}, {"|"},
            // A new line while browsing that differs from the shown one is stored.
            {"<", "A"}, {"+D"}, {"|"}, {"<", "D"}, {"<", "A"}});
}

TEST_F(CtChatEditTest, TheFiftyFirstLineDropsTheFirst) {
  auto line = [](int i) {
    const std::string s = "L" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
  };
  for (int i = 1; i <= 51; ++i) CtChatEditAddLine(line(i).c_str());
  std::vector<std::string> seen;
  for (int i = 0; i < 55; ++i) seen.push_back(Narrow(CtChatEditOlder()));
  EXPECT_EQ(seen.front(), "L51");
  EXPECT_EQ(seen[49], "L2");
  EXPECT_EQ(seen.back(), "L2") << "the oldest kept entry repeats";
  // While browsing at the oldest end, the next line still drops the first
  // and the new oldest is shown.
  CtChatEditAddLine(u"L52");
  EXPECT_EQ(Narrow(CtChatEditOlder()), "L3");
  EXPECT_EQ(Narrow(CtChatEditNewer()), "L4");
  CtChatEditEndBrowse();
  for (int i = 0; i < 55; ++i) seen[size_t(i)] = Narrow(CtChatEditOlder());
  EXPECT_EQ(seen.front(), "L52");
  EXPECT_EQ(seen.back(), "L3");
}

TEST_F(CtChatEditTest, PendingTextsLastFromStartToStop) {
  StrCharArrayW out;
  int focus = 7;
  CtChatEditGetPending(&out, &focus);
  EXPECT_EQ(std::u16string(out.Data(), out.Count()), std::u16string(1, u'\0'));
  EXPECT_EQ(focus, 0);
  CtChatEditSetPending(u"half a li", 1);
  CtChatEditSetNamePending(u"Ann", 0);
  CtChatEditGetPending(&out, &focus);
  EXPECT_EQ(std::u16string(out.Data(), out.Count()), std::u16string(u"half a li", 10)) << "with its terminator";
  EXPECT_EQ(focus, 1);
  CtChatEditGetNamePending(&out, &focus);
  EXPECT_EQ(std::u16string(out.Data(), out.Count()), std::u16string(u"Ann", 4));
  EXPECT_EQ(focus, 0);

  CtChatEditAddLine(u"sent");
  CtStop();
  EXPECT_XQ_ASSERT(CtChatEditGetPending(&out, &focus), "no content");
  EXPECT_XQ_ASSERT(CtChatEditGetNamePending(&out, &focus), "no content");
  CtStart();
  CtChatEditGetNamePending(&out, &focus);
  EXPECT_EQ(out.Count(), 1u) << "a start gives the empty text";
  EXPECT_EQ(CtChatEditOlder(), nullptr) << "and an empty history";
  EXPECT_XQ_ASSERT(CtChatEditAddLine(u""), "empty line");
  EXPECT_XQ_ASSERT(CtChatEditSetPending(nullptr, 0), "null pending text");
}

// ---- Whisper partners and the completion list ------------------------------------------------

TEST_F(CtChatEditTest, WhisperPartnersAreKeptOnlyWhileNamesAreTracked) {
  CtChatEditAddName(u"Ann");
  EXPECT_EQ(CtLastWhisperName(), nullptr);
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{});

  CtEnableNames();
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{}) << "both lists empty";
  const std::vector<std::u16string> eight = {u"N1", u"N2", u"N3", u"N4", u"N5", u"N6", u"N7", u"N8"};
  for (const std::u16string& n : eight) CtChatEditAddName(n.c_str());
  EXPECT_EQ(Broadcasts().size(), 8u);
  EXPECT_EQ(Narrow(CtLastWhisperName()), "N8");

  // A known partner moves to the front without a rebuild.
  CtChatEditAddName(u"N3");
  EXPECT_EQ(Narrow(CtLastWhisperName()), "N3");
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{});
  CtChatEditRefresh();
  EXPECT_EQ(Broadcasts(), (std::vector<std::u16string>{
                              Encoded({u"N3", u"N8", u"N7", u"N6", u"N5", u"N4", u"N2", u"N1"})}));

  // A ninth replaces the least recent.
  CtChatEditAddName(u"N9");
  EXPECT_EQ(Narrow(CtLastWhisperName()), "N9");
  CtChatEditRefresh();
  Broadcasts();
  EXPECT_EQ(List(), Encoded({u"N9", u"N3", u"N8", u"N7", u"N6", u"N5", u"N4", u"N2"}));

  // Names that differ only after their 20th unit are one partner.
  CtChatEditAddName(u"ABCDEFGHIJKLMNOPQRSTone");
  CtChatEditAddName(u"N2");
  CtChatEditAddName(u"ABCDEFGHIJKLMNOPQRSTtwo");
  EXPECT_EQ(Narrow(CtLastWhisperName()), "ABCDEFGHIJKLMNOPQRSTone");
  CtChatEditAddName(u"ABCDEFGHIJKLMNOPQRSTone");
  CtChatEditRefresh();
  EXPECT_EQ(List(), Encoded({u"ABCDEFGHIJKLMNOPQRSTone", u"N2", u"N9", u"N3", u"N8", u"N7", u"N6", u"N5"}));

  CtDisableNames();
  CtChatEditAddName(u"Zed");
  EXPECT_EQ(Narrow(CtLastWhisperName()), "ABCDEFGHIJKLMNOPQRSTone");
  Broadcasts();
  CtChatEditRefresh();
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{}) << "no rebuild while names are not tracked";
}

TEST_F(CtChatEditTest, CompletionListTakesOtherPlayersFriendsAndGuildMembers) {
  MsCliGetContext()->playerNumber = 2;
  PlayerName(2, "Me");
  PlayerName(3, "Ana Lee (2)");
  PlayerName(4, "Npc");
  PlayerName(5, "Bo [x]");
  PlayerName(7, "[GM] x");
  // Player 6 is a member with no entry name yet; player 7's name cuts to nothing.
  OwnParty({{2, PY_MEMBER_FLAG_1}, {3, PY_MEMBER_FLAG_1}, {4, 0}, {5, PY_MEMBER_FLAG_1 | PY_MEMBER_FLAG_2},
            {6, PY_MEMBER_FLAG_1}, {7, PY_MEMBER_FLAG_1}});
  Friend(1, u"Online", FRIEND_KIND_FRIEND);
  Friend(2, u"Offline", FRIEND_KIND_FRIEND);
  FriendStatus(2, u"Offline", 0);
  Friend(3, u"Ignored", FRIEND_KIND_IGNORE);
  FriendStatus(3, u"Ignored", 1);
  GuildMember("gm1", "Guildie", 1);
  GuildMember("gm2", "Idle", 0);
  GuildMember("gm3", "Myself", 2);
  OwnName(u"Myself");
  CtEnableNames();
  CtChatEditAddName(u"Whisperer");
  CtChatEditAddName(u"Myself");
  CtChatEditRefresh();
  EXPECT_EQ(List(), Encoded({u"Whisperer", u"Ana Lee", u"Bo", u"Online", u"Guildie"}));
  Broadcasts();

  CtChatEditRefresh();
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{}) << "unchanged sources";

  // The notices rebuild: a new friend (38), a status change (44), each once.
  Friend(4, u"Newcomer", FRIEND_KIND_FRIEND);
  EXPECT_EQ(Broadcasts(),
            std::vector<std::u16string>{Encoded({u"Whisperer", u"Ana Lee", u"Bo", u"Online", u"Newcomer", u"Guildie"})});
  CtChatEditRefresh();
  EXPECT_EQ(Broadcasts(), std::vector<std::u16string>{});
  FriendStatus(2, u"Offline", 2);
  EXPECT_EQ(Broadcasts(), (std::vector<std::u16string>{Encoded(
                              {u"Whisperer", u"Ana Lee", u"Bo", u"Online", u"Offline", u"Newcomer", u"Guildie"})}));

  // Stopping forgets the partners and offers what the other sources hold.
  CtStop();
  EXPECT_EQ(List(), Encoded({u"Ana Lee", u"Bo", u"Online", u"Offline", u"Newcomer", u"Guildie"}));
  CtStart();
}

TEST(CtCopyLeadingWords, CutsBeforeABracketedWordAndAtTheBuffer) {
  const struct {
    std::u16string in;
    uint32_t size;
    std::u16string out;
  } kCases[] = {
      {u"Ana Lee (2)", 32, u"Ana Lee"},       {u"Ana Lee [GLD]", 32, u"Ana Lee"}, {u"Ana Lee(2)", 32, u"Ana Lee(2)"},
      {u" \tAna  Lee  ", 32, u" \tAna  Lee"}, {u"(2) Ana", 32, u""},          {u"", 32, u""},
      {u"Ana Lee (2)", 4, u"Ana"},            {u"Ana Lee (2)", 6, u"Ana L"},  {u"Ana", 1, u""},
  };
  for (const auto& c : kCases) {
    std::vector<wchar> out(c.size, 0xFFFF);
    CtCopyLeadingWords(out.data(), c.in.c_str(), c.size);
    EXPECT_EQ(std::u16string(out.data()), c.out) << Narrow(c.in.c_str()) << " into " << c.size;
  }
  wchar buffer[4];
  EXPECT_XQ_ASSERT(CtCopyLeadingWords(buffer, u"x", 0), "CtCopyLeadingWords");
  EXPECT_XQ_ASSERT(CtCopyLeadingWords(nullptr, u"x", 4), "CtCopyLeadingWords");
  EXPECT_XQ_ASSERT(CtCopyLeadingWords(buffer, nullptr, 4), "CtCopyLeadingWords");
}

}  // namespace ct_edit_test

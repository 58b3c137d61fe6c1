// The chat input line: what a typed text becomes on each tab and what
// reaches the server, the commands handled here, the live check and keys.
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvApi.h"
#include "support/gameui/GmChatKit.h"

#include <gtest/gtest.h>

namespace {

std::string Quoted(const std::u16string& s) {
  std::string out = "\"";
  for (char16_t c : s) out += char(c);
  return out + "\"";
}

class GmChatInputTest : public GmChatKit {
 protected:
  // Types `text` on `tab` (with the whisper name) and presses Enter.
  void SendOn(uint32_t tab, const std::u16string& text, const std::u16string& name = u"") {
    GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, tab);
    Type(Name(), name);
    Type(Message(), text);
    Key(Message(), 20);
  }
  void ExpectLine(const std::u16string& line, uint32_t target = 0) {
    Expect(106, {{1, std::to_string(target)}, {2, Quoted(line)}});
  }
};

TEST_F(GmChatInputTest, ALineGetsItsTabsPrefixUnlessItStartsWithOne) {
  Open();
  struct Case {
    uint32_t tab;
    std::u16string name, text, line;
  };
  const Case cases[] = {
      {0, u"", u"hello", u"!hello"},      {1, u"", u"hello", u"%hello"},      {2, u"", u"hello", u"@hello"},
      {3, u"", u"hello", u"#hello"},      {4, u"", u"hello", u"$hello"},      {5, u"Ann", u"hi", u"\"Ann,hi"},
      {3, u"", u"!shout", u"!shout"},     {5, u"Ann", u"@guild", u"@guild"},  {0, u"", u"/age", u"/age"},
      {1, u"", u"\"Bo,psst", u"\"Bo,psst"}, {4, u"", u"#x", u"#x"},         {2, u"", u"$y", u"$y"},
      {0, u"", u"%z", u"%z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quoted(c.text));
    SendOn(c.tab, c.text, c.name);
    ExpectLine(c.line);
    EXPECT_EQ(Text(Message()), u"") << "the edit is emptied after sending";
  }
}

TEST_F(GmChatInputTest, BlankLinesSendNothingButEmptyTheEdit) {
  Open();
  for (const std::u16string text : {u"!   ", u"/", u"   ", u"\" \t"}) {
    SendOn(0, text);
    EXPECT_TRUE(SentOf(106).empty()) << Quoted(text);
    EXPECT_EQ(Text(Message()), u"");
  }
}

// Each command: what the line does on a tab, with the mission flags and a
// chosen target; "sent" when it goes to the server as typed.
TEST_F(GmChatInputTest, CommandsAreHandledHereOnlyWhereTheyApply) {
  Open();
  struct Case {
    const char* what;
    uint32_t tab, flags, target;
    std::u16string name, text;
    uint32_t event;  // 0: the line is sent
  };
  constexpr uint32_t kFlag3 = MS_CLI_FLAG_PATH_2;
  const Case cases[] = {
      {"wiki search", 0, 0, 0, u"", u"/WIKI frost", GameEvtUiTextMsg::kNumber},
      {"wiki page", 3, 0, 0, u"", u"/wiki", GameEvtUiTextMsg::kNumber},
      {"report whisper", 5, 0, 0, u"Ann", u"/report", GameEvtCharNotice254::kNumber},
      {"report on tab 0", 0, 0, 0, u"", u"/report", 0},
      {"report with text", 5, 0, 0, u"Ann", u"/report now", 0},
      {"help", 1, 0, 0, u"", u"/help", GameEvtGmHelpGuideOpen::kNumber},
      {"help korean (guild tab: every script)", 2, 0, 0, u"", u"/도움줘", GameEvtGmHelpGuideOpen::kNumber},
      {"help german caps", 0, 0, 0, u"", u"/HILFE", GameEvtGmHelpGuideOpen::kNumber},
      {"help japanese", 2, 0, 0, u"", u"/ヘルプ", GameEvtGmHelpGuideOpen::kNumber},
      {"help with text", 0, 0, 0, u"", u"/pomoc me", GameEvtGmHelpGuideOpen::kNumber},
      {"unknown", 0, 0, 0, u"", u"/dance", 0},
      {"toggle without flag 3", 0, 0, 0, u"", u"/.toggleexamine", 0},
      {"toggle", 0, kFlag3, 0, u"", u"/.toggleexamine", GameEvtGmExamineToggle::kNumber},
      {"examine without target", 0, kFlag3, 0, u"", u"/.examine", 0},
      {"examine", 0, kFlag3, 7, u"", u"/.examine", GameEvtGmExamineTarget::kNumber},
      {"examine with text", 0, kFlag3, 7, u"", u"/.examine x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMission(1, c.flags);
    AvTargetSet(c.target);
    events.Take();
    SendOn(c.tab, c.text, c.name);
    if (c.event) {
      EXPECT_TRUE(SentOf(106).empty());
      EXPECT_EQ(events.Of(c.event).size(), 1u);
    } else {
      // A "/" line goes with the chosen target.
      const std::u16string line = c.text;
      Expect(106, {{1, std::to_string(c.target ? AvGetTarget() : 0)}, {2, Quoted(line)}});
    }
  }
}

TEST_F(GmChatInputTest, WikiAndReportCarryTheirData) {
  Open();
  SendOn(0, u"/wiki frost giant");
  auto texts = events.Of<GameEvtUiTextMsg>();
  ASSERT_EQ(texts.size(), 1u);
  const auto* url = texts[0]->RecordAs<GameEvtUiTextMsg>();
  const std::string address(url->text, url->size);
  EXPECT_NE(address.find("?search=frost+giant"), std::string::npos) << address;
  events.Take();
  SendOn(5, u"/Report", u"Ann Lee");
  auto reports = events.Of<GameEvtCharNotice254>();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->RecordAs<GameEvtCharNotice254>()->kind, 0u);
  EXPECT_EQ(std::u16string(reports[0]->RecordAs<GameEvtCharNotice254>()->text), u"Ann Lee");
  // An empty name makes it an ordinary line.
  SendOn(5, u"/report", u"");
  ExpectLine(u"/report");
}

TEST_F(GmChatInputTest, HistoryKeepsNoDuplicateOfTheNewestAndUpStopsAtTheOldest) {
  Open();
  SendOn(0, u"one");
  ExpectLine(u"!one");
  SendOn(0, u"two");
  ExpectLine(u"!two");
  // The newest line recalled and sent again is not added twice.
  GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, 0);
  Key(Message(), 28);
  EXPECT_EQ(Text(Message()), u"two");
  Key(Message(), 20);
  ExpectLine(u"!two");
  GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, 0);
  Key(Message(), 28);
  EXPECT_EQ(Text(Message()), u"two");
  Key(Message(), 28);
  EXPECT_EQ(Text(Message()), u"one");
  Key(Message(), 28);
  EXPECT_EQ(Text(Message()), u"one") << "Up at the oldest leaves the text";
  Key(Message(), 31);
  EXPECT_EQ(Text(Message()), u"two");
  // Escape empties the edit and collapses the typing mode.
  Key(Message(), 9);
  EXPECT_EQ(Text(Message()), u"");
  EXPECT_EQ(chat()->mode, GM_CHAT_MODE_COLLAPSED);
  // The newest line typed again by hand goes out but is not stored twice.
  SendOn(0, u"two");
  ExpectLine(u"!two");
  GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, 0);
  Key(Message(), 28);
  Key(Message(), 28);
  EXPECT_EQ(Text(Message()), u"one");
}

TEST_F(GmChatInputTest, ShiftWithATabKeySwitchesTabsOnlyInAnEmptyEdit) {
  Open();
  GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, 0);
  Key(Message(), 50, 4);
  EXPECT_EQ(chat()->tab, 2u);
  EXPECT_EQ(Text(Message()), u"") << "the typed character is swallowed";
  Type(Message(), u"x");
  Key(Message(), 51, 4);
  EXPECT_EQ(chat()->tab, 2u);
  // Without Shift, or a key of no tab: nothing.
  Type(Message(), u"");
  Key(Message(), 51);
  Key(Message(), 60, 4);
  EXPECT_EQ(chat()->tab, 2u);
  // The whisper tab's key with an empty name focuses the name edit.
  Key(Message(), 3, 4);
  EXPECT_EQ(chat()->tab, 5u);
  EXPECT_TRUE(FrHasFocus(Name()));
  // The name edit: Tab and Enter with a name go to the message edit.
  Type(Name(), u"Ann");
  Key(Name(), 22);
  EXPECT_TRUE(FrHasFocus(Message()));
  Key(Name(), 20);
  EXPECT_TRUE(FrHasFocus(Message()));
  Type(Name(), u"");
  Key(Name(), 20);
  EXPECT_EQ(chat()->mode, GM_CHAT_MODE_COLLAPSED) << "Enter on an empty name ends the input";
}

TEST_F(GmChatInputTest, RefusedCharactersAreMarkedWarnedAndBlockEnter) {
  Open();
  GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, 0);
  Type(Message(), u"a\uE000b");
  EXPECT_NE(chat()->checkFlags, 0u);
  EXPECT_EQ(GmChatWarningText(chat()->checkFlags), 715u);
  const FrId warning = FrGetChild(Message(), GM_CHAT_CHILD_WARNING);
  EXPECT_NE(warning, 0u) << "the warning label shows";
  Key(Message(), 20);
  EXPECT_TRUE(SentOf(106).empty());
  EXPECT_EQ(Text(Message()), u"a\uE000b") << "the text stays";
  Type(Message(), u"ab");
  EXPECT_EQ(chat()->checkFlags, 0u);
  EXPECT_EQ(FrGetChild(Message(), GM_CHAT_CHILD_WARNING), 0u) << "the label goes";
  Key(Message(), 105);
  ExpectLine(u"!ab");
  const uint32_t table[][2] = {{2, 715}, {6, 715}, {4, 713}, {12, 713}, {8, 714}, {1, 100298}, {0, 100298}};
  for (const auto& row : table) EXPECT_EQ(GmChatWarningText(row[0]), row[1]) << row[0];
}

// The first line on an instance of type 0 clears the pending hint; the tab
// preference is written with the first line only.
TEST_F(GmChatInputTest, TheFirstLineClearsTheHintAndWritesTheTabOnce) {
  SetMission(0, 0);
  PrSetBool(47, 1);
  Open();
  EXPECT_EQ(chat()->mode, GM_CHAT_MODE_TYPING) << "the pending hint opens the input";
  SendOn(3, u"hello");
  ExpectLine(u"#hello");
  EXPECT_EQ(PrGetBool(47), 0u);
  EXPECT_EQ(chat()->lineSent, 1u);
  EXPECT_EQ(PrGetValue(2), 3u);
  PrSetValue(2, 0);
  GmChatSendLine(chat());  // an empty edit: nothing
  Type(Message(), u"again");
  GmChatSendLine(chat());
  ExpectLine(u"#again");
  EXPECT_EQ(PrGetValue(2), 0u) << "written once per window";
}

// Outside text in both edits (unpaired surrogates, over-long names and
// lines) on every tab: a composed line never passes the line's room, and
// nothing goes out while the check has refused a character.
TEST_F(GmChatInputTest, HostileTextNeverOverflowsOrSlipsPastTheCheck) {
  Open();
  const std::u16string names[] = {u"", u"Ann", std::u16string(40, u'N'), u"\xD800x", u"(Bo"};
  const std::u16string texts[] = {u"hi", std::u16string(300, u'z'), u"\xDC00", u"a\xD800", u"\"" +
                                  std::u16string(200, u'q'), u"/wiki " + std::u16string(300, u'w')};
  for (uint32_t tab = 0; tab < 6; ++tab)
    for (const std::u16string& name : names)
      for (const std::u16string& text : texts) {
        GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, tab);
        Type(Name(), name);
        Type(Message(), text);
        StrCharArrayW line;
        GmChatComposeLine(chat(), tab, &line, nullptr, nullptr);
        EXPECT_LE(line.Count(), GM_CHAT_LINE_ROOM + 1) << tab;
        const bool refused = chat()->checkFlags != 0;
        Key(Message(), 20);
        if (refused) EXPECT_TRUE(SentOf(106).empty()) << tab;
        SentOf(106);
        events.Take();
      }
}

}  // namespace

// The chat window: its tables, creation from the saved state, the display
// modes, the tabs as the guild and the preferences change, links, whispers.
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmChatKit.h"

#include <gtest/gtest.h>

namespace {

class GmChatWindowTest : public GmChatKit {
 protected:
  static uint32_t Pref(uint32_t id) { return PrGetValue(id); }
};

TEST(GmChatTables, TabsChannelsPrefixesKeysAndColours) {
  // tab, channel, prefix, key; 6 and 117 stand for the others.
  const uint32_t rows[][4] = {{0, 3, '!', 49}, {1, 0, '%', 53}, {2, 9, '@', 50},
                              {3, 11, '#', 51}, {4, 12, '$', 52}, {5, 14, '"', 3}};
  for (const auto& r : rows) {
    EXPECT_EQ(GmChatTabChannel(r[0]), r[1]);
    EXPECT_EQ(uint32_t(GmChatChannelPrefix(r[1])), r[2]);
    EXPECT_EQ(GmChatTabKey(r[0]), r[3]);
    EXPECT_EQ(GmChatKeyTab(r[3]), r[0]);
  }
  EXPECT_EQ(GmChatTabChannel(6), 15u);
  EXPECT_EQ(GmChatChannelPrefix(7), 0);
  EXPECT_EQ(GmChatTabKey(6), 117u);
  EXPECT_EQ(GmChatKeyTab(54), 6u);
  // Colours: a few channels both ways, and the default past the table.
  struct Colour {
    uint32_t channel;
    uint8_t text[4], second[4];
  };
  const Colour colours[] = {{0, {255, 192, 96, 255}, {224, 224, 224, 255}},
                            {8, {204, 204, 204, 255}, {80, 255, 223, 255}},
                            {12, {255, 192, 196, 255}, {255, 196, 192, 255}},
                            {14, {128, 192, 255, 255}, {224, 224, 224, 255}},
                            {15, {204, 204, 204, 255}, {204, 204, 204, 255}},
                            {900, {204, 204, 204, 255}, {204, 204, 204, 255}}};
  for (const Colour& c : colours) {
    uint8_t out[4];
    EXPECT_EQ(std::vector<uint8_t>(GmChatChannelColor(c.channel, out), out + 4),
              std::vector<uint8_t>(c.text, c.text + 4)) << c.channel;
    EXPECT_EQ(std::vector<uint8_t>(GmChatChannelAltColor(c.channel, out), out + 4),
              std::vector<uint8_t>(c.second, c.second + 4)) << c.channel;
  }
  for (uint32_t language = 0; language < 12; ++language) {
    const bool wide = language == 1 || (language >= 6 && language <= 8);
    EXPECT_EQ(GmChatLanguageLineGap(language), wide ? 6.0f : 2.0f) << language;
  }
}

TEST_F(GmChatWindowTest, CreationRestoresTextsAndTheSavedModeAndTab) {
  CtChatEditSaveMessage(u"half typed", 1);
  PrSetValue(1, 1);
  PrSetValue(2, 5);  // the whisper tab, but no name: tab 0
  PrSetBool(47, 0);
  Open();
  EXPECT_EQ(Text(Message()), u"half typed");
  EXPECT_TRUE(FrHasFocus(Message()));
  EXPECT_EQ(State(), "1/0 ++-+++");
  EXPECT_EQ(UiGetChatPresent(), 1u);
  FrDestroy(frame());
  EXPECT_EQ(UiGetChatPresent(), 0u);
  // The text went back to the chat edit client with the destroyed edit.
  StrCharArrayW saved;
  int focus = 0;
  CtChatEditRestoreMessage(&saved, &focus);
  EXPECT_EQ(std::u16string(saved.Data()), u"half typed");
  // A saved name keeps the whisper tab; a mode of 3 or more reads as 0, and
  // with the first-line hint pending on an instance of type 0 that is 2.
  CtChatEditSaveName(u"Ann", 0);
  PrSetValue(1, 0);
  PrSetBool(47, 1);
  SetMission(0, 0);
  Open();
  EXPECT_EQ(State(), "2/5 +++-++");
  EXPECT_EQ(Text(Name()), u"Ann");
}

// The three modes on a message tab and the whisper tab: shown children,
// the mode handler and what the preferences keep.
TEST_F(GmChatWindowTest, ModesShowTheirChildrenAndKeepThePreferences) {
  PrSetBool(47, 0);
  Open();
  struct Case {
    uint32_t mode, tab;
    const char* state;
  };
  const Case cases[] = {{0, 0, "0/0 +---+-"}, {1, 0, "1/0 ++-+++"}, {2, 3, "2/3 ++--++"},
                        {2, 5, "2/5 +++-++"}, {1, 5, "1/5 ++++++"}, {0, 5, "0/5 +---+-"}};
  for (const Case& c : cases) {
    GmChatSetMode(chat(), c.mode, c.tab);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(Pref(1), c.mode);
    EXPECT_EQ(Pref(2), c.tab);
  }
  // The message limit leaves room for the prefix, or for the name and comma.
  GmChatSetMode(chat(), 2, 5);
  Type(Name(), u"Ann");
  Type(Message(), std::u16string(200, u'a'));
  EXPECT_EQ(Text(Message()).size(), 122u - 5u - 1u);
  GmChatSetMode(chat(), 2, 0);
  Type(Message(), std::u16string(200, u'a'));
  EXPECT_EQ(Text(Message()).size(), 120u);
}

TEST_F(GmChatWindowTest, TheTransparentModeLetsClicksThrough) {
  Open();
  GmChatSetMode(chat(), 0, 0);
  uint32_t code = 1;
  FrHitRec hit{1, 1, 10, 10, &code};
  FrMsgRec rec{frame(), FR_MSG_HIT_CLIENT, nullptr, 0, 0, 0};
  EXPECT_EQ(GmChatTransparentProc(&rec, reinterpret_cast<uintptr_t>(&hit), 0), 0u);
  EXPECT_EQ(code, 0u);
}

TEST_F(GmChatWindowTest, LeavingTheGuildMovesOffTheGuildTabs) {
  Open();
  struct Case {
    uint32_t tab, flags, after;
  };
  const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {2, MS_CLI_FLAG_OBSERVING, 3}, {4, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    SetMission(1, 0);
    GameEvtSend<GameEvtGuildJoined>(nullptr);
    GmChatSetMode(chat(), 1, c.tab);
    SetMission(1, c.flags);
    GameEvtSend<GameEvtGuildLeft>();
    EXPECT_EQ(chat()->tab, c.after);
    EXPECT_EQ(chat()->inGuild, 0u);
    // A guild tab can no longer be chosen by its key.
    GmChatSelectTab(chat(), 1);
    EXPECT_EQ(chat()->tab, c.after);
  }
}

// In a bar two lines high the six filters stand in two rows of three, each
// a third of the bar wide, the first row on top; one line high, in a row.
TEST_F(GmChatWindowTest, TheFiltersTakeTwoRowsOfThreeInABarTwoLinesHigh) {
  Open();
  const FrId bar = Child(GM_CHAT_CHILD_FILTERS);
  struct Case {
    float height;
    int32_t perRow;
  };
  for (const Case c : {Case{40, 3}, Case{20, 6}}) {
    SCOPED_TRACE(c.height);
    FrSetRect(bar, Vec2{0, 0}, Vec2{300, c.height});
    Frame();
    const float rowHeight = c.height * float(c.perRow) / 6;
    for (int32_t i = 0; i < 6; ++i) {
      Vec2 at{0, 0}, size{0, 0};
      FrGetGeometry(FrGetChild(bar, i), &at, &size, nullptr, nullptr);
      EXPECT_FLOAT_EQ(size.x, 300.0f / float(c.perRow)) << i;
      EXPECT_FLOAT_EQ(size.y, rowHeight) << i;
      EXPECT_FLOAT_EQ(at.x, float(i % c.perRow) * 300.0f / float(c.perRow)) << i;
      EXPECT_FLOAT_EQ(at.y, c.height - rowHeight * float(i / c.perRow + 1)) << i;
    }
  }
}

TEST_F(GmChatWindowTest, FilterButtonsWriteTheChannelPreferences) {
  Open();
  const FrId bar = Child(GM_CHAT_CHILD_FILTERS);
  // Button 4 is channel 0 (preference 4); unchecked hides it.
  FrNotifyParent(FrGetChild(bar, 4), 8, 0, 0);
  EXPECT_EQ(PrGetBool(4), 1u);
  FrNotifyParent(FrGetChild(bar, 4), 7, 0, 0);
  EXPECT_EQ(PrGetBool(4), 0u);
}

TEST_F(GmChatWindowTest, LinksFitIntoOneHundredAndTwentyCharacters) {
  Open();
  GmChatSetMode(chat(), 0, 0);
  const std::u16string link = u"[Sword of a;b123456]";
  ASSERT_EQ(link.size(), 20u);
  GameEvtGmChatLinkRec rec{link.c_str()};
  // 101 + 20 is refused with a notice on channel 7; 100 + 20 is appended.
  Type(Message(), std::u16string(101, u'a'));
  events.Take();
  GameEvtSend<GameEvtGmChatLink>(&rec);
  EXPECT_EQ(chat()->mode, 1u) << "a collapsed window opens";
  EXPECT_EQ(Text(Message()).size(), 101u);
  const auto notices = events.Of<GameEvtCommText>();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->RecordAs<GameEvtCommText>()->channel, 7u);
  Type(Message(), std::u16string(100, u'a'));
  GameEvtSend<GameEvtGmChatLink>(&rec);
  EXPECT_EQ(Text(Message()), std::u16string(100, u'a') + link);
}

TEST_F(GmChatWindowTest, WhisperTakesTheLeadingWordsOfTheName) {
  Open();
  GmChatSetMode(chat(), 0, 0);
  const std::u16string text = u"  Ann Lee (2) [guild]";
  FrSendMsg(frame(), 75, reinterpret_cast<uintptr_t>(text.c_str()), 0);
  EXPECT_EQ(State(), "2/5 +++-++");
  EXPECT_EQ(Text(Name()), u"Ann Lee");
  EXPECT_TRUE(FrHasFocus(Message()));
  // An empty request with an empty name and no recent name: the name edit.
  Type(Name(), u"");
  GmChatWhisper(chat(), u"");
  EXPECT_TRUE(FrHasFocus(Name()));
}

}  // namespace

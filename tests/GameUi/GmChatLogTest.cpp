// The chat log inside the chat window: its ring of 512 recycled line
// controls fed from the chat client's history and the chat events, the
// scrolling while lines are recycled, the collapsed state's expiry and fade,
// the channel filters and time stamps, the label prefixes and the lines'
// notifications; the chat events' composed texts; the mode button and the
// tab pages' background.
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "support/gameui/GmChatKit.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// A line's own text: "line N" as a literal.
const wchar* ChatLogText(const std::string& s) {
  const std::u16string wide(s.begin(), s.end());
  return TextFormatId(8, 7, wide.c_str(), 0);
}

class GmChatLogTest : public GmChatKit {
 protected:
  void SetUp() override {
    // The content set's string files: the lines decode, and empty ones are seen.
    art_.emplace();
    GmChatKit::SetUp();
    art_->Load();
    spy().NameProc(GmChatPageBackgroundProc, "GmChatPageBackgroundProc");
    CtChatLogCreate();
  }
  void TearDown() override {
    CtChatLogDestroy();
    GmChatKit::TearDown();
    art_.reset();
  }
  // Frames with the text cache's turn: decodes waiting for a string file finish.
  void Settle() {
    for (int i = 0; i < 3; ++i) TextCacheUpdate(16), Frame();
  }
  // The history: lines "line from" to "line to - 1" on `channel`.
  static void Record(int from, int to, uint32_t channel = 0) {
    for (int i = from; i < to; ++i) CtChatLogAdd(ChatLogText("line " + std::to_string(i)), channel);
  }
  // A chat line reaching the log as the communication client's event.
  static void Post(const std::string& s, uint32_t channel = 0) {
    GameEvtCommTextRec rec{channel, ChatLogText(s)};
    GameEvtSend<GameEvtCommText>(&rec);
  }
  FrId Log() const { return Child(GM_CHAT_CHILD_LOG); }
  FrId List() const { return GmChatLogList(Log()); }
  FrId View() const { return GmChatLogView(Log()); }
  FrId Line(int32_t id) const { return CtlFrameListGetItem(List(), id); }
  // The line controls' child ids, first to last.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    int32_t id = 0;
    for (FrId line = CtlFrameListStep(List(), CTL_FLIST_FIRST, 0, &id); line;
         line = CtlFrameListStep(List(), CTL_FLIST_NEXT, id, &id))
      ids.push_back(id);
    return ids;
  }
  // What a line was given to show, as the spy prints it.
  std::string Source(int32_t id) const {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(Line(id), 0), &text);
    return text.IsEmpty() ? std::string() : GmTextSpy(text.Data());
  }
  static bool Expired(FrId line) { return FrSendMsg(line, GM_CHAT_LINE_MSG_EXPIRED, 0, 0) != 0; }
  void Mode(uint32_t mode) {
    GmChatSetMode(chat(), mode, chat()->tab);
    Frame();
  }
  void Advance(uint32_t ms) {
    for (; ms >= 100; ms -= 100) Frame(100);
    if (ms) Frame(ms);
  }
  // Frames made and destroyed since the hooks were last cleared.
  std::pair<size_t, size_t> FramesMadeAndGone() const {
    size_t made = 0, gone = 0;
    for (const FrKitHook& h : hooks) {
      if (h.part != FR_PART_RECT) continue;
      made += h.kind == FR_HOOK_CONSTRUCT;
      gone += h.kind == FR_HOOK_DESTROY;
    }
    return {made, gone};
  }

 private:
  std::optional<GmUiArt> art_;
};

TEST_F(GmChatLogTest, TheRingRecyclesTheOldestControlInPlace) {
  Record(0, 600);  // the client keeps the newest 512: lines 88 to 599
  Open();
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 512; ++i) expected.push_back(i);
  ASSERT_EQ(Ids(), expected);
  EXPECT_NE(Source(0).find("line 88\""), std::string::npos) << Source(0);
  EXPECT_NE(Source(511).find("line 599\""), std::string::npos) << Source(511);

  hooks.clear();
  Post("new 0");
  Frame();
  expected.erase(expected.begin());
  expected.push_back(0);
  EXPECT_EQ(Ids(), expected) << "child id 0 moved last";
  EXPECT_NE(Source(0).find("new 0"), std::string::npos);
  for (int i = 1; i < 515; ++i) Post("new " + std::to_string(i));
  Frame();
  // 515 new lines: the ids cycled once and three more, oldest to newest.
  expected.clear();
  for (int32_t i = 3; i < 512; ++i) expected.push_back(i);
  for (int32_t i = 0; i < 3; ++i) expected.push_back(i);
  EXPECT_EQ(Ids(), expected);
  EXPECT_NE(Source(2).find("new 514"), std::string::npos);
  EXPECT_NE(Source(3).find("new 3\""), std::string::npos);
  EXPECT_EQ(FramesMadeAndGone(), (std::pair<size_t, size_t>{0, 0})) << "no frame made or destroyed at the bound";
}

TEST_F(GmChatLogTest, ARecycledLineRestartsItsTimer) {
  Record(0, 512);
  Open();
  Advance(10000);
  Post("late");  // recycles child 0, whose timer ran since the log was made
  Advance(9000);  // 19 s after the log was made, 9 s after the line came
  EXPECT_FALSE(Expired(Line(0)));
  EXPECT_FLOAT_EQ(FrGetOpacity(Line(0)), 1);
  Advance(10000);
  EXPECT_TRUE(Expired(Line(0)));
}

TEST_F(GmChatLogTest, RecycledLinesLeaveTheLinesInViewWhereTheyWere) {
  Record(0, 512);
  Open();
  Mode(GM_CHAT_MODE_OPEN);
  Advance(200);
  CtlScrollState s = CtlViewGetScrollV(View());
  ASSERT_GT(s.maximum - int32_t(s.page) + 1, 400) << "the log is taller than its view";
  CtlViewSetScrollPosV(View(), 300);
  Frame();
  // A line in view, and where it is on the screen.
  const int32_t watched = 300;
  FrRect before{};
  CtlFrameListGetItemRect(List(), watched, &before);
  Vec2 first{0, 0};
  FrGetGeometry(Line(0), nullptr, &first, nullptr, nullptr);
  Post("one more");
  Frame();
  s = CtlViewGetScrollV(View());
  EXPECT_EQ(s.position, 300 - int32_t(std::lround(first.y)));
  FrRect after{};
  CtlFrameListGetItemRect(List(), watched, &after);
  EXPECT_NEAR(after.y0, before.y0, 0.5f);
  EXPECT_NEAR(after.y1, before.y1, 0.5f);

  // At the end, the view follows the newest line.
  CtlViewSetScrollPosV(View(), s.maximum);
  Frame();
  Post("newest");
  Frame();
  s = CtlViewGetScrollV(View());
  EXPECT_EQ(s.position, s.maximum - int32_t(s.page) + 1);
  FrRect newest{}, clip{};
  CtlFrameListGetItemRect(List(), 1, &newest);
  clip = FrGetClipRect(View());
  EXPECT_GE(newest.y0, clip.y0 - 0.5f) << "the newest line is in view";
}

TEST_F(GmChatLogTest, AGrowingLogScrolledToItsEndStaysThere) {
  Open();
  Mode(GM_CHAT_MODE_OPEN);
  for (int i = 0; i < 40; ++i) {
    Post("line " + std::to_string(i));
    Frame();
  }
  const CtlScrollState s = CtlViewGetScrollV(View());
  ASSERT_GT(s.page, 0u);
  ASSERT_GT(s.maximum - int32_t(s.page) + 1, 0) << "the lines overflow the view";
  EXPECT_EQ(s.position, s.maximum - int32_t(s.page) + 1);
}

TEST_F(GmChatLogTest, CollapsedLinesShowFadeAndLeaveAtTheNextStateChange) {
  Open();
  ASSERT_EQ(chat()->mode, GM_CHAT_MODE_COLLAPSED);
  Post("hello");
  const FrId line = Line(0);
  Advance(18400);
  EXPECT_FLOAT_EQ(FrGetOpacity(line), 1);
  EXPECT_FALSE(Expired(line));
  Advance(200);
  EXPECT_TRUE(Expired(line));
  Advance(1250);
  EXPECT_NEAR(FrGetOpacity(line), 0.5f, 0.1f);
  Advance(1400);
  EXPECT_FLOAT_EQ(FrGetOpacity(line), 0);
  EXPECT_TRUE(FrIsVisible(line)) << "a faded line keeps its place until the state changes";
  Mode(GM_CHAT_MODE_OPEN);
  EXPECT_TRUE(FrIsVisible(line));
  EXPECT_FLOAT_EQ(FrGetOpacity(line), 1);
  Mode(GM_CHAT_MODE_COLLAPSED);
  EXPECT_FALSE(FrIsVisible(line)) << "expired: it takes no room collapsed";
}

TEST_F(GmChatLogTest, HistoryLinesStartTransparentAndExpired) {
  Record(0, 3);
  Open();
  for (int32_t id = 0; id < 3; ++id) {
    EXPECT_FLOAT_EQ(FrGetOpacity(Line(id)), 0) << id;
    EXPECT_TRUE(Expired(Line(id))) << id;
  }
  Mode(GM_CHAT_MODE_OPEN);
  for (int32_t id = 0; id < 3; ++id) {
    EXPECT_TRUE(FrIsVisible(Line(id))) << id;
    EXPECT_FLOAT_EQ(FrGetOpacity(Line(id)), 1) << id;
  }
  Mode(GM_CHAT_MODE_COLLAPSED);
  for (int32_t id = 0; id < 3; ++id) EXPECT_FALSE(FrIsVisible(Line(id))) << id;
  // A transparent line's expiry fades nothing.
  FrSetOpacity(Line(1), 0);
  Advance(19000);
  EXPECT_FLOAT_EQ(FrGetOpacity(Line(1)), 0);
}

TEST_F(GmChatLogTest, ChannelFiltersHideTheirLinesAndShowTheRestOpaque) {
  Open();
  Post("all", 3);
  Post("party", 0);
  Advance(21500);  // both expired and faded out
  Mode(GM_CHAT_MODE_OPEN);
  Mode(GM_CHAT_MODE_COLLAPSED);
  ASSERT_FALSE(FrIsVisible(Line(1)));
  PrSetBool(8, 1);  // channel 3 hidden
  Frame();
  EXPECT_FALSE(FrIsVisible(Line(0)));
  EXPECT_TRUE(FrIsVisible(Line(1))) << "an expired line shows again";
  EXPECT_FLOAT_EQ(FrGetOpacity(Line(1)), 1);
  PrSetBool(8, 0);
  Frame();
  EXPECT_TRUE(FrIsVisible(Line(0)));
  EXPECT_FLOAT_EQ(FrGetOpacity(Line(0)), 1);
  // A new line of a hidden channel comes hidden.
  PrSetBool(8, 1);
  Post("more", 3);
  EXPECT_FALSE(FrIsVisible(Line(2)));
}

TEST_F(GmChatLogTest, TimeStampsRewriteEveryLineFromTheHistory) {
  Record(0, 4, 3);
  Open();
  PrSetBool(86, 1);
  Frame();
  for (int32_t id = 0; id < 4; ++id) {
    EXPECT_NE(Source(id).find("100270{"), std::string::npos) << Source(id);
    EXPECT_NE(Source(id).find("line " + std::to_string(id) + "\""), std::string::npos) << Source(id);
  }
  PrSetBool(86, 0);
  Frame();
  for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(Source(id).find("100270"), std::string::npos) << Source(id);
}

TEST_F(GmChatLogTest, TimeStampsPairTheNewestHistoryWithTheNewestLines) {
  Record(0, 3, 0);
  Open();
  // Five lines the client records that never reach the log.
  Record(3, 8, 12);
  PrSetBool(86, 1);
  Frame();
  ASSERT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2}));
  for (int32_t id = 0; id < 3; ++id) {
    EXPECT_NE(Source(id).find("line " + std::to_string(5 + id) + "\""), std::string::npos) << Source(id);
    EXPECT_EQ(FrGetAppValue(Line(id)), 12u);
  }
}

TEST_F(GmChatLogTest, ChatEventsComposeTheirLines) {
  GameEvtCommTextRec text{0, u"\u0108\u0107hi\u0001"};
  GameEvtCharChatAgentRec agent{2, u"\u0108\u0107msg\u0001", u"\u0108\u0107Mira\u0001", 9, 0};
  GameEvtCharChatNamedRec suffixed{14, u"\u0108\u0107msg\u0001", u"Ann", u"Town"};
  GameEvtCharChatNamedRec plain{14, u"\u0108\u0107msg\u0001", u"Ann", u""};
  GameEvtCommTextRec dropped{7, u"\u0108\u0107hi\u0001"};
  struct Row {
    uint32_t event;
    const void* record;
    uint32_t channel;
    std::string text;
  };
  const Row rows[] = {
      {GameEvtCommText::kNumber, &text, 0, "8{7:\"hi\"}"},
      {GameEvtCharChatAgent::kNumber, &agent, 2, "1643{10:8{7:\"Mira\"},11:8{7:\"msg\"}}"},
      {GameEvtCharChatNamed::kNumber, &suffixed, 14, "1643{10:2067{7:\"Ann\",8:\"Town\"},11:8{7:\"msg\"}}"},
      {GameEvtCharChatNamed::kNumber, &plain, 14, "1643{7:\"Ann\",11:8{7:\"msg\"}}"},
      {GameEvtCommText::kNumber, &dropped, 0, "(null)"},
  };
  for (const Row& r : rows) {
    uint32_t channel = 99;
    EXPECT_EQ(GmTextSpy(GmChatLogEventText(r.event, reinterpret_cast<uintptr_t>(r.record), &channel)), r.text)
        << std::hex << r.event;
    if (r.text != "(null)") EXPECT_EQ(channel, r.channel);
  }
}

TEST_F(GmChatLogTest, PlayerLinesTakeTheirTextByChannelAndMission) {
  Send(88, {{1, "4"}, {2, "\"Rowan\""}});
  struct Row {
    uint32_t channel, flags, textId;
  };
  const Row rows[] = {{11, MS_CLI_FLAG_OBSERVING, 1644}, {11, 0, 1643}, {1, 0, 36304}, {1, MS_CLI_FLAG_OBSERVING, 36304},
                      {0, MS_CLI_FLAG_OBSERVING, 1643}};
  for (const Row& r : rows) {
    SetMission(1, r.flags);
    GameEvtCharChatPlayerRec rec{r.channel, u"\u0108\u0107msg\u0001", 4};
    uint32_t channel = 0;
    const std::string spy = GmTextSpy(GmChatLogEventText(GameEvtCharChatPlayer::kNumber, uintptr_t(&rec), &channel));
    EXPECT_EQ(spy.substr(0, spy.find('{')), std::to_string(r.textId)) << r.channel << "/" << r.flags;
    EXPECT_NE(spy.find("Rowan"), std::string::npos) << spy;
    EXPECT_NE(spy.find("11:8{7:\"msg\"}"), std::string::npos) << spy;
  }
  // Channel 7 adds nothing to the log.
  SetMission(1, 0);
  Open();
  GameEvtCharChatPlayerRec rec{7, u"\u0108\u0107msg\u0001", 4};
  GameEvtSend<GameEvtCharChatPlayer>(&rec);
  EXPECT_TRUE(Ids().empty());
}

// The parent's answers to a line: label requests, sender names, empty lines.
TEST_F(GmChatLogTest, LabelsNamesAndEmptyLines) {
  Open();
  Post("a line");
  const FrId line = Line(0);
  auto label = [line](uint32_t kind) {
    Array<wchar> answer(16);
    answer.Add(u'x'), answer.Add(0);
    FrNotifyParent(line, GM_CHAT_LINE_NOTIFY_PREFIX, kind, reinterpret_cast<uintptr_t>(&answer));
    return std::u16string(answer.Data());
  };
  // Label 0 comes from string 75648, label 1 from 75647; a later decode
  // (the fonts changed) replaces them.
  Settle();
  EXPECT_EQ(label(0), u"Skills: ");
  EXPECT_EQ(label(1), u"Equipment: ");
  FrSetText(Log(), TextFormatId(8, 7, u"Build: ", 0), 0);
  Settle();
  EXPECT_EQ(label(0), u"Build: ");
  FrSetText(Log(), TextFromId(1), 1);
  Settle();
  EXPECT_EQ(label(1), u"") << "an empty label answers an empty text";

  // A sender's name reaches the chat window, which whispers to it.
  FrNotifyParent(line, GM_CHAT_LINE_NOTIFY_NAME, reinterpret_cast<uintptr_t>(u"Ann"), 0);
  EXPECT_EQ(chat()->tab, GM_CHAT_TAB_WHISPER);
  EXPECT_EQ(Text(Name()), u"Ann");

  // A line whose text comes out empty is hidden and stays hidden across state changes.
  Post("<quote>");
  Settle();
  const FrId empty = Line(1);
  EXPECT_FALSE(FrIsVisible(empty));
  EXPECT_TRUE(FrIsVisible(line));
  Mode(GM_CHAT_MODE_COLLAPSED);
  Mode(GM_CHAT_MODE_OPEN);
  EXPECT_FALSE(FrIsVisible(empty));
  EXPECT_TRUE(FrIsVisible(line));
}

TEST_F(GmChatLogTest, LabelsThatArriveLaterReachLinesMadeBefore) {
  Open();
  Settle();
  TemplateEquip t{};
  t.count = 1;
  t.entries[0].slot = 2;
  t.entries[0].item = 5;
  StrCharArrayW code;
  AcctEquipTemplateEncode(&t, &code);
  Post("<a=1>Ann</a>: <quote>wear [Plate;" + std::string(code.Data(), code.Data() + code.Count() - 1) + "] now");
  Settle();
  auto shown = [this] {
    Array<wchar> out;
    CtlTextMlGetDisplayText(FrGetChild(Line(0), 0), &out);
    return out.IsEmpty() ? std::u16string() : std::u16string(out.Data());
  };
  EXPECT_NE(shown().find(u"Equipment: "), std::u16string::npos);
  FrSetText(Log(), TextFormatId(8, 7, u"Kit: ", 0), 1);
  Settle();
  EXPECT_NE(shown().find(u"Kit: "), std::u16string::npos);
  EXPECT_EQ(shown().find(u"Equipment: "), std::u16string::npos);
}

// Counts the paints that reach the mode button.
uint32_t s_chatLogBtnPaints = 0;
uint32_t ChatLogBtnPaintCount(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) ++s_chatLogBtnPaints;
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(GmChatLogTest, ModeButtonIconsAndPageBackgrounds) {
  const uint32_t cells[] = {0, 1, 1, GM_CHAT_BTN_NO_ICON};
  for (uint32_t mode = 0; mode < 4; ++mode) EXPECT_EQ(GmChatBtnCell(mode), cells[mode]) << mode;
  Open();
  // The icon shows in modes 0 to 2 and not in 3; the same mode twice repaints nothing.
  const FrId button = Child(GM_CHAT_CHILD_STATE);
  FrAddHandler(button, ChatLogBtnPaintCount, 0);
  struct Step {
    uint32_t mode;
    bool repainted;
    size_t icons;
  };
  const Step steps[] = {{3, true, 0}, {3, false, 0}, {0, true, 1}, {0, false, 1}, {1, true, 1}, {2, true, 1}};
  for (const Step& step : steps) {
    Frame();
    s_chatLogBtnPaints = 0;
    FrSendMsg(button, 81, step.mode, 0);
    Frame();
    EXPECT_EQ(s_chatLogBtnPaints > 0, step.repainted) << step.mode;
    EXPECT_EQ(LayerModels(button, 5).size(), step.icons) << step.mode;
  }
  // Every page of the tab control carries the chat page's background, with no margins.
  const FrId tabs = Child(GM_CHAT_CHILD_TABS);
  for (int32_t page = 0; page < int32_t(GM_CHAT_TAB_NONE); ++page) {
    const FrId p = CtlPageGetPage(tabs, page);
    ASSERT_TRUE(p) << page;
    EXPECT_NE(spy().Line(p).find("GmChatPageBackgroundProc"), std::string::npos) << spy().Line(p);
    const FrRect m = FrGetMargins(p);
    EXPECT_EQ(std::vector<float>({m.x0, m.y0, m.x1, m.y1}), std::vector<float>(4, 0.0f)) << page;
  }
}

}  // namespace

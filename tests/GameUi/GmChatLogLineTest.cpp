// A chat log line: how the text a sender typed is prepared for the marked-up
// text control (literal runs, template links from real skill and equipment
// codes, channel 11's paragraphs), with censor words that look like tags;
// the line's content, colours and margins; and its clicks.
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/FuzzSeeds.h"
#include "support/fakes/ClockFormatScope.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiSpy.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds the code with the client's own encoder from a profession and one skill of that
// profession, so the line under test meets a code that its template check accepts.
std::u16string ChatLineSkillCode() {
  TemplateSkill t{};
  t.primary = 1;
  t.skills[0] = kGdSkillOfProfession[1];
  StrCharArrayW code;
  AcctSkillTemplateEncode(&t, &code);
  return code.Data();
}

// The equipment counterpart: one entry, item 5 in slot 2. Its code has kind 1 where the skill code
// has kind 0.
std::u16string ChatLineEquipCode() {
  TemplateEquip t{};
  t.count = 1;
  t.entries[0].slot = 2;
  t.entries[0].item = 5;
  StrCharArrayW code;
  AcctEquipTemplateEncode(&t, &code);
  return code.Data();
}

std::u16string ChatLineNumber(size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}
// "<quote=N>" and the run.
std::u16string ChatLineRun(const std::u16string& run) { return u"<quote=" + ChatLineNumber(run.size()) + u">" + run; }

// The characters a marked-up text shows: tags left out, the N characters
// after "<quote=N>" and everything after "<quote>" as they are.
std::u16string ChatLineVisible(const std::u16string& s) {
  std::u16string out;
  // The index moves by hand in each branch: one character for plain text, past the counted run for
  // a numbered quote, past the bracket for other tags.
  for (size_t i = 0; i < s.size();) {
    if (s[i] != u'<') {
      out += s[i++];
      continue;
    }
    // The open form has no end, so the rest of the string is literal, brackets included, and the
    // walk is over.
    if (s.compare(i, 7, u"<quote>") == 0) return out + s.substr(i + 7);
    const size_t close = s.find(u'>', i);
    // A tag that is never closed hides itself and all that follows: "ab<c" gives "ab".
    if (close == std::u16string::npos) break;
    if (s.compare(i, 7, u"<quote=") == 0) {
      // For "<quote=3>a<b" at i = 0 the bracket closes at 8, the digits at 7 give n = 3, and the
      // three characters from 9 on, "a<b", are copied unread. The walk goes on at 12, so a "<"
      // inside a run is never taken for a tag.
      const size_t n = std::stoul(std::string(s.begin() + std::ptrdiff_t(i) + 7, s.begin() + std::ptrdiff_t(close)));
      out += s.substr(close + 1, n);
      i = close + 1 + n;
      continue;
    }
    // Only the tag is skipped. What stands between an opening and a closing tag is shown, so
    // "<a=1>Ana</a>" gives "Ana".
    i = close + 1;
  }
  return out;
}

// Stands in for the parent's answer when the preparation is called without a window: kind 0 is a
// skill template, any other kind gets the equipment prefix.
void ChatLinePrefix(uintptr_t, uint32_t kind, std::u16string* prefix) { *prefix = kind ? u"E:" : u"S:"; }

// Makes text printable in failure messages. Characters outside ASCII all become '?', so two texts
// that differ only there compare equal.
std::string ChatLineNarrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// What the parent heard from the line: "47:name", "48:id"; and the label
// prefixes it answers (empty until set).
std::vector<std::string> s_chatLineHeard;
// Kept changeable so that a test can begin with no prefix and supply it later; SetUp puts it back
// to "S:".
std::u16string s_chatLineSkillPrefix = u"S:";
// Plays the chat log for the line: it answers the prefix request in place, through the array the
// notification points to, and writes down the name and empty-line notifications.
uint32_t ChatLineParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code == GM_CHAT_LINE_NOTIFY_PREFIX) {
      auto* answer = reinterpret_cast<Array<wchar>*>(n->p2);
      const std::u16string prefix = n->p1 ? u"E:" : s_chatLineSkillPrefix;
      // The answer replaces what the array held and ends with a zero, so an empty prefix is still
      // a terminated text of one element.
      answer->SetCount(0);
      answer->Append(prefix.data(), uint32_t(prefix.size()));
      answer->Add(0);
    } else if (n->code == GM_CHAT_LINE_NOTIFY_NAME) {
      s_chatLineHeard.push_back("47:" + ChatLineNarrow(reinterpret_cast<const wchar*>(n->p1)));
    } else if (n->code == GM_CHAT_LINE_NOTIFY_EMPTY) {
      s_chatLineHeard.push_back("48:" + std::to_string(*reinterpret_cast<const int32_t*>(n->p1)));
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The prepared text of a composed line on a channel at filter level 0.
struct ChatLinePrepared {
  std::u16string text;
  std::vector<GmChatLink> links;
  bool kept;
};
// Runs the two preparation steps in the order they need: paragraphs are split while "<p>" is still
// a plain tag, because quoting afterwards turns typed tags into literal characters.
ChatLinePrepared ChatLinePrepare(const std::u16string& composed, uint32_t channel) {
  ChatLinePrepared p{composed, {}, true};
  GmChatLogLineSplitParagraphs(&p.text, channel);
  p.kept = GmChatLogLineQuoteText(&p.text, channel, 0, &p.links, ChatLinePrefix, 0);
  return p;
}

// Some tests call the preparation functions directly; the others call Open, then Content, and look
// at the text child. Words can be called at any point and again to replace the list.
class GmChatLogLineTest : public GmUiKit {
 protected:
  void SetUp() override {
    // The content set's string files: the composed texts decode as the game's.
    art_.emplace();
    // The art object is made before the kit starts and loads its files after. TearDown goes the
    // other way round and drops it last.
    GmUiKit::SetUp();
    art_->Load();
    prefs_ = std::make_unique<PrDefaultsScope>();
    s_chatLineHeard.clear();
    s_chatLineSkillPrefix = u"S:";
    skill = ChatLineSkillCode();
    equip = ChatLineEquipCode();
    // The test's own home folder, made for each run of the suite.
    const char* home = std::getenv("HOME");
    filterFile = std::filesystem::path(home ? home : ".") / "chat-line-words.ini";
  }
  void TearDown() override {
    // The filter's state is shared by the whole process. The reset and the null sources detach it
    // from this test's file before that file is removed, so the next test does not inherit the
    // words.
    CtFilterTestReset();
    CtFilterTestSetSources(nullptr, nullptr, nullptr);
    std::filesystem::remove(filterFile);
    s_chatLineHeard.clear();
    prefs_.reset();
    GmUiKit::TearDown();
    art_.reset();
  }

  // The player's word list ("word=Censor" lines), read from a file of the test's.
  void Words(const std::u16string& lines) {
    // The file is UTF-16 with a byte order mark, and the entries must stand under the [ChatFilter]
    // section.
    const std::u16string text = u"\uFEFF[ChatFilter]\r\n" + lines;
    std::ofstream out(filterFile, std::ios::binary | std::ios::trunc);
    // Each unit goes out low byte first, so the mark U+FEFF becomes the bytes FF FE.
    for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
    // Closing here flushes the stream, so the filter finds the whole file when it reads it.
    out.close();
    const std::string narrow = filterFile.string();
    // The path is kept in a member because the filter is given a bare pointer to its characters,
    // which must stay valid after this method returns.
    path16.assign(narrow.begin(), narrow.end());
    // Resetting before the sources are set lets a second call within one test replace the first
    // list instead of leaving its words in force.
    CtFilterTestReset();
    CtFilterTestSetSources(path16.c_str(), u"no-built-in-list", [] { return 0; });
  }

  // The line is child 7 of its parent, the id that the empty-line notification reports. The
  // default width keeps the short test lines on one row; a narrow one forces a wrap.
  FrId Open(float width = 600) {
    parent = view().Open(20, ChatLineParentProc, 0, FR_STYLE_FILL);
    line = FrCreate(parent, 0, 7, GmChatLogLineProc, 0, nullptr);
    FrSetRect(line, Vec2{10, 10}, Vec2{width, 40});
    Frame();
    return line;
  }
  void Content(const std::u16string& composed, uint32_t channel, uint64_t time = 0) {
    // The same text coded by hand, for when string 8 is not there. It has its own variable because
    // info holds only a pointer, which must stay valid until the message has been handled.
    const std::u16string lit = u"\u0108\u0107" + composed + u"\u0001";
    const GmChatLineInfo info{TextFromId(8) ? TextFormatId(8, 7, composed.c_str(), 0) : lit.c_str(), channel, time};
    FrSendMsg(line, GM_CHAT_LINE_MSG_CONTENT, reinterpret_cast<uintptr_t>(&info), 0);
    // Frames, with the text cache's turn that the game view gives it: a
    // string file read now finishes the decodes waiting for it.
    for (int i = 0; i < 3; ++i) TextCacheUpdate(16), Frame();
  }
  FrId Text() const { return FrGetChild(line, 0); }
  // The characters the text control shows, and the texts of one of its links.
  std::u16string Display() const {
    // The control returns its text with the markup still in it; ChatLineVisible reduces that to
    // what a reader would see.
    Array<wchar> out;
    CtlTextMlGetDisplayText(Text(), &out);
    return ChatLineVisible(out.IsEmpty() ? std::u16string() : std::u16string(out.Data()));
  }
  std::u16string LinkText(int32_t link) const {
    // The buffer starts zeroed, so a link number the control does not know reads as an empty text
    // if nothing is written.
    wchar text[256] = {};
    CtlTextMlGetLinkText(Text(), link, text, 256);
    return text;
  }

  std::u16string skill, equip, path16;
  std::filesystem::path filterFile;
  FrId parent = 0, line = 0;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  std::optional<GmUiArt> art_;
};

TEST_F(GmChatLogLineTest, PreparationQuotesTypedTextAndTurnsTemplateLinksIntoLinks) {
  // Checks the codes first: were they not recognised as templates, the link cases below would fail
  // for the wrong reason.
  ASSERT_EQ(AcctTemplateCodeKind(skill.c_str()), 0u) << "a real skill code";
  ASSERT_EQ(AcctTemplateCodeKind(equip.c_str()), 1u) << "a real equipment code";
  const std::u16string name = u"<a=1>Ana</a>";
  const std::u16string accent0 = u"4292927712";  // channel 0's second colour, 0xFFE0E0E0
  // The markup expected for one template link: bracket and prefix, the label as a counted run, the
  // closing bracket. All three pieces carry the same number, so they act as one link.
  auto link = [&](uint32_t number, const char16_t* prefix, const std::u16string& label) {
    const std::u16string n = ChatLineNumber(number);
    return u"<a=" + n + u" color=@Quest>[" + prefix + u"</a><a=" + n + u" color=" + accent0 + u">" + ChatLineRun(label) +
           u"</a><a=" + n + u" color=@Quest>]</a>";
  };
  // Each case gives the typed message, the markup expected after the sender's name, and the codes
  // in the order their links appear.
  struct Case {
    const char* what;
    std::u16string message;
    uint32_t channel;
    std::u16string prepared;  // after the name
    std::vector<std::u16string> codes;
  } cases[] = {
      {"a typed bold tag stays literal", u"a <b>b</b>", 0, ChatLineRun(u"a <b>b</b>"), {}},
      {"a skill link", u"[Build;" + skill + u"]", 0, ChatLineRun(u"") + link(2, u"S:", u"Build"), {skill}},
      {"two links and the text between", u"x[A;" + skill + u"] y [B;" + equip + u"]z", 0,
       ChatLineRun(u"x") + link(2, u"S:", u"A") + ChatLineRun(u" y ") + link(3, u"E:", u"B") + ChatLineRun(u"z"),
       {skill, equip}},
      {"a first pair that is no template stops recognition", u"[A;nope] [B;" + skill + u"]", 0,
       ChatLineRun(u"[A;nope] [B;" + skill + u"]"), {}},
      {"\"[\" without \";\"", u"[ab", 0, ChatLineRun(u"[ab"), {}},
      {"an empty label", u"[;" + skill + u"]", 0, ChatLineRun(u"[;" + skill + u"]"), {}},
      {"no \"]\"", u"[a;" + skill, 0, ChatLineRun(u"[a;" + skill), {}},
      {"an empty code", u"[a;]", 0, ChatLineRun(u"[a;]"), {}},
      {"channel 3 recognises nothing", u"[A;" + skill + u"]", 3, ChatLineRun(u"[A;" + skill + u"]"), {}},
      {"channel 12 recognises nothing", u"[A;" + skill + u"]", 12, ChatLineRun(u"[A;" + skill + u"]"), {}},
      {"channel 11 drops a paragraph and finds links after it", u"a[L;" + skill + u"]<p>b [M;" + skill + u"]", 11,
       ChatLineRun(u"a[L;" + skill + u"]") + ChatLineRun(u"b ") + link(2, u"S:", u"M"), {skill}},
      {"other channels keep a paragraph tag as text", u"a<p>b", 0, ChatLineRun(u"a<p>b"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sender's name is the same in each case and must come through unchanged, so the expected
    // text is the name followed by the case's own part.
    const ChatLinePrepared p = ChatLinePrepare(name + u"<quote>" + c.message, c.channel);
    EXPECT_TRUE(p.kept);
    EXPECT_EQ(ChatLineNarrow(p.text), ChatLineNarrow(name + c.prepared));
    // This has to stop the test on a mismatch, since the loop below indexes the links by the
    // expected count.
    ASSERT_EQ(p.links.size(), c.codes.size());
    for (size_t i = 0; i < c.codes.size(); ++i) {
      // Number 1 is the sender's own link, so template links count from 2.
      EXPECT_EQ(p.links[i].number, uint32_t(i + 2));
      EXPECT_EQ(p.links[i].code, c.codes[i]);
      EXPECT_EQ(p.links[i].kind, c.codes[i] == skill ? 0u : 1u);
    }
  }
  // Lines without a message.
  EXPECT_EQ(ChatLineNarrow(ChatLinePrepare(u"<c=@Warning>System</c>", 0).text), "<c=@Warning>System</c>");
  // An empty message leaves no "<quote=0>" behind, with or without a name, whereas a link at the
  // very start of a message does get an empty run before it.
  EXPECT_EQ(ChatLinePrepare(u"<quote>", 0).text, u"");
  EXPECT_EQ(ChatLinePrepare(name + u"<quote>", 0).text, name);
}

TEST_F(GmChatLogLineTest, CensorWordsThatLookLikeTagsLeaveEveryTagIntact) {
  // The first two words are also the name of a tag and of an attribute. A filter run over the
  // finished markup would dash "<quote=" and "color=" and break the line.
  Words(u"quote=Censor\r\ncolor=Censor,Word\r\nAna=Censor\r\n");
  // "quote" comes three times: twice before the link, once after it. The typed "<quote=2>" keeps
  // its word because the entry has already spent its match in that run, while the run after the
  // link starts afresh.
  const std::u16string message = u"my quote has color <quote=2>[X;" + skill + u"] quote";
  const ChatLinePrepared p = ChatLinePrepare(u"<a=1>Ana</a><quote>" + message, 0);
  ASSERT_TRUE(p.kept);
  // Every tag as the line wrote it; the words dashed inside the runs, the
  // name too, and the typed "<quote=2>" a run of its own text.
  const std::u16string dashed = u"my ----- has ----- <quote=2>";  // each entry dashes its first match
  EXPECT_EQ(ChatLineNarrow(p.text), ChatLineNarrow(u"<a=1>---</a>" + ChatLineRun(dashed) + u"<a=2 color=@Quest>[S:</a>"
                                                   u"<a=2 color=4292927712>" + ChatLineRun(u"X") +
                                                   u"</a><a=2 color=@Quest>]</a>" + ChatLineRun(u" -----")));
  ASSERT_EQ(p.links.size(), 1u);

  // A suppress entry anywhere empties the whole line.
  Words(u"quote=Censor\r\nsecret=Suppress\r\n");
  // The suppressed word sits in turn in the message, in a link's label and in the sender's name.
  // The empty strings added to two of the literals give all three elements the same type, which
  // the braced list needs.
  for (const std::u16string& composed : {u"<a=1>Ana</a><quote>the secret" + std::u16string(),
                                         u"<a=1>Ana</a><quote>[secret;" + skill + u"]",
                                         u"<a=1>secret</a><quote>hello" + std::u16string()}) {
    const ChatLinePrepared q = ChatLinePrepare(composed, 0);
    EXPECT_FALSE(q.kept) << ChatLineNarrow(composed);
    // A suppressed line must hand back neither text nor links, so a caller that overlooked the
    // result would still show nothing of it.
    EXPECT_EQ(q.text, u"");
    EXPECT_TRUE(q.links.empty());
  }
}

// The text child's messages the line sent: the text (81) as GmTextSpy prints
// it and the colours (74 text, 77 accent).
struct ChatLineSeen {
  // Holds the last value of each kind. A message that is not sent again leaves the earlier value
  // standing.
  std::string text;
  uint32_t colour = 0, accent = 0;
};
ChatLineSeen s_chatLineSeen;
// Sits on the text child and only listens: each message goes on to the control, so the line
// behaves as it does without it.
uint32_t ChatLineTextSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 81 && p1) s_chatLineSeen.text = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  if (msg->message == 74) s_chatLineSeen.colour = uint32_t(p1);
  if (msg->message == 77) s_chatLineSeen.accent = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(GmChatLogLineTest, ContentStartsWithTheTimeStampAndTakesTheChannelsColours) {
  Open();
  // The text child exists once Open has returned; the handler has to be on it before the first
  // Content, or that text would pass unseen.
  FrAddHandler(Text(), ChatLineTextSpy, 0);
  const std::string composed = GmTextSpy(TextFormatId(8, 7, u"hi", 0));
  Content(u"hi", 0);
  EXPECT_EQ(s_chatLineSeen.text, GmTextSpy(TextFromId(1)) + "+" + composed) << "string 1 alone before the text";
  // Preference 86 turns the time stamp on. Without it the line begins with string 1 alone.
  PrSetBool(86, 1);
  // A fixed time makes the stamp built below and the one in the line come from the same moment.
  const uint64_t time = 133500000000000000ull;
  Content(u"hi", 13, time);
  const std::string stamp = GmTextSpy(TextFormatId(100270, 7, u"3372220415", 11, ConstFormatTime(OsTimeFormatFlags(), time), 0));
  // Between the stamp and the text come a single space and, on channel 13, string 57736.
  EXPECT_EQ(s_chatLineSeen.text, stamp + "+8{7:\" \"}+" + GmTextSpy(TextFromId(57736)) + "+" + composed);
  PrSetBool(86, 0);
  struct Case {
    uint32_t channel, colour, accent;
  } cases[] = {{0, 0xFFFFC060, 0xFFE0E0E0},
               {8, 0xFFCCCCCC, 0xFF50FFDF},
               {12, 0xFFFFC0C4, 0xFFFFC4C0},
               {14, 0xFF80C0FF, 0xFFE0E0E0},
               {40, 0xFFCCCCCC, 0xFFCCCCCC}};
  // Channels 8 and 40 share the text colour and differ in the accent; on 40 both colours are the
  // same.
  for (const Case& c : cases) {
    Content(u"hi", c.channel);
    EXPECT_EQ(s_chatLineSeen.colour, c.colour) << c.channel;
    EXPECT_EQ(s_chatLineSeen.accent, c.accent) << c.channel;
  }
}

TEST_F(GmChatLogLineTest, TheTimeStampShowsTheClockOfTheUsersLocale) {
  Open();
  PrSetBool(86, 1);
  struct Case {
    const char* format;  // the locale's time format
    uint32_t hour, minute;
    const char* shown;
  } cases[] = {
      {"%H:%M:%S", 13, 5, "[13:05] Ana: hi"},      // 24 hours, two-digit hours
      {"%k:%M", 9, 30, "[9:30] Ana: hi"},          // 24 hours, one digit
      {"%I:%M:%S %p", 13, 5, "[01:05 PM] Ana: hi"},  // 12 hours with the word
      {"%l:%M %p", 0, 30, "[12:30 AM] Ana: hi"},     // midnight's hour shows as 12
  };
  for (const Case& c : cases) {
    // The clock format must be in place before Content, because the line formats its time when the
    // content arrives. A fresh scope is made for each case.
    const ClockFormatScope clock("UTC0", c.format);
    // The time includes nine seconds, yet the stamp never shows them, even where the locale's
    // format has "%S".
    const OsDate date = {2026, 12, 16, 3, c.hour, c.minute, 9};
    Content(u"<a=1>Ana</a>: <quote>hi", 0, OsDateToFileTime(&date));
    EXPECT_EQ(ChatLineNarrow(Display()), c.shown) << c.format;
  }
  PrSetBool(86, 0);
}

TEST_F(GmChatLogLineTest, TheLowerMarginFollowsTheTextLanguage) {
  Open();
  // The language is global to the text engine, so it is noted here and put back at the end of the
  // test.
  const uint32_t before = TextGetLanguage();
  for (const auto& [language, gap] : {std::pair<uint32_t, float>{6, 6}, {0, 2}, {1, 6}, {2, 2}}) {
    TextSetLanguage(language);
    // The margins are asked for straight after the switch, with no frame or new content between,
    // so they have to follow the current language by themselves.
    const FrRect m = FrGetMargins(line);
    EXPECT_EQ(m.y0, gap) << language;
    EXPECT_EQ(m.x0 + m.x1 + m.y1, 0.0f) << language;
  }
  TextSetLanguage(before);
}

TEST_F(GmChatLogLineTest, TheShownTextIsTheSenderAndTheMessageAsTyped) {
  Open();
  struct Case {
    std::u16string message, shown;
  } cases[] = {
      {u"a <b>bold</b> [x] <quote> <a=3>y</a>", u"a <b>bold</b> [x] <quote> <a=3>y</a>"},
      {u"take [Build;" + skill + u"] now", u"take [S:Build] now"},
      {u"[A;" + skill + u"][B;" + equip + u"]<", u"[S:A][E:B]<"},
  };
  // The first case holds tags the sender typed, which must show as characters; the last has two
  // links side by side and a lone "<" at the end.
  for (const Case& c : cases) {
    Content(u"<a=1>Ana Lee</a>: <quote>" + c.message, 0);
    EXPECT_EQ(ChatLineNarrow(Display()), ChatLineNarrow(u"Ana Lee: " + c.shown));
    EXPECT_EQ(ChatLineNarrow(LinkText(1)), "Ana Lee") << "the control's own link 1";
    EXPECT_EQ(FrSendMsg(line, GM_CHAT_LINE_MSG_HAS_TEXT, 0, 0), 1u);
  }
}

TEST_F(GmChatLogLineTest, LabelPrefixesThatArriveLaterShowAfterMessage70) {
  Open();
  // With an empty answer from the parent the link still appears, only without its prefix:
  // "[Build]".
  s_chatLineSkillPrefix = u"";
  Content(u"<a=1>Ana</a>: <quote>[Build;" + skill + u"]", 0);
  EXPECT_EQ(ChatLineNarrow(Display()), "Ana: [Build]");
  s_chatLineSkillPrefix = u"S:";
  // No content is sent again here. The line has to prepare its text anew from what it kept and ask
  // the parent for the prefix once more.
  FrSendMsg(line, GM_CHAT_LINE_MSG_CONVERT, 0, 0);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(ChatLineNarrow(Display()), "Ana: [S:Build]");
  EXPECT_EQ(ChatLineNarrow(LinkText(2)), "[S:Build]") << "one link of three pieces";
}

TEST_F(GmChatLogLineTest, AnEmptyLineTellsTheParent) {
  Open();
  Content(u"<quote>", 0);
  // 7 is the child id that Open gave the line.
  EXPECT_EQ(s_chatLineHeard, (std::vector<std::string>{"48:7"}));
  EXPECT_EQ(FrSendMsg(line, GM_CHAT_LINE_MSG_HAS_TEXT, 0, 0), 0u);
  Content(u"<a=1>Ana</a><quote>hi", 0);
  EXPECT_EQ(FrSendMsg(line, GM_CHAT_LINE_MSG_HAS_TEXT, 0, 0), 1u) << "new content clears it";
  // The expired flag is the owner's word.
  FrSendMsg(line, GM_CHAT_LINE_MSG_SET_EXPIRED, 1, 0);
  EXPECT_EQ(FrSendMsg(line, GM_CHAT_LINE_MSG_EXPIRED, 0, 0), 1u);
}

TEST_F(GmChatLogLineTest, ClicksOnTheSenderAndOnTemplateLinks) {
  Open();
  Content(u"<a=1>Ana Lee</a>: <quote>see [Build;" + skill + u"] and [Kit;" + equip + u"]", 0);
  // Drops the events caused by setting the content, so that only those of the clicks are looked at
  // below.
  events.Take();
  // The sender, once: the name for the chat window's reply.
  FrNotifyParent(Text(), 7, 1, 0);
  EXPECT_EQ(s_chatLineHeard, (std::vector<std::string>{"47:Ana Lee"}));
  // Twice, for a player the client does not know: nothing.
  FrNotifyParent(Text(), 7, 1, 1);
  // The count stays at the one entry from the single click above, so the double click added
  // nothing.
  EXPECT_EQ(s_chatLineHeard.size(), 1u);
  // A template link: the code window's event with a copy of the code and the label.
  for (uint32_t number : {2u, 3u, 9u}) FrNotifyParent(Text(), 7, number, 0);
  // Three numbers were clicked but only two windows may open: 2 and 3 are the line's links, 9
  // belongs to none.
  std::vector<std::string> opened;
  for (const GameEvtKept& e : events.Take())
    if (const auto* r = e.RecordAs<GameEvtGmTemplateCode>())
      opened.push_back(std::to_string(r->kind) + " " + ChatLineNarrow(r->code) + " " + ChatLineNarrow(r->label));
  EXPECT_EQ(opened, (std::vector<std::string>{"0 " + ChatLineNarrow(skill) + " Build", "1 " + ChatLineNarrow(equip) + " Kit"}));
}

TEST_F(GmChatLogLineTest, ALinkSplitOverTwoLinesOpensItsCodeOncePerClick) {
  // At 150 units the long label cannot fit on one row beside the name.
  Open(150);
  Content(u"<a=1>Ana</a>: <quote>try [Fire and frost build;" + skill + u"]", 0);
  events.Take();
  // The link's buttons: its three pieces, the long label's on two lines.
  std::vector<FrRect> pieces;
  std::set<float> rows;
  for (FrId child = FrGetRelative(Text(), 1, 0); child; child = FrGetRelative(Text(), 5, child)) {
    // The app value of such a button is its link number. This keeps the pieces of the template
    // link and passes over the sender's link, which is number 1.
    if (FrGetAppValue(child) != 2) continue;
    pieces.push_back(GmInputDriver::RootRect(child));
    // Pieces on the same row share their lower edge, so the size of the set is the number of rows.
    rows.insert(pieces.back().y0);
  }
  // If nothing wrapped, the clicks below would not test a split link at all.
  ASSERT_GE(rows.size(), 2u) << "the link wraps";
  for (const FrRect& r : pieces) {
    input().Click(FrButtonLeft, Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
    Frame();
    std::vector<std::string> opened;
    // The events are taken after every click, so a piece that opened the code twice, or not at
    // all, shows up under its own rectangle.
    for (const GameEvtKept& e : events.Take())
      if (const auto* rec = e.RecordAs<GameEvtGmTemplateCode>()) opened.push_back(ChatLineNarrow(rec->label));
    EXPECT_EQ(opened, std::vector<std::string>{"Fire and frost build"}) << r.x0 << "," << r.y0;
  }
}

TEST_F(GmChatLogLineTest, ADoubleClickOnTheSenderTargetsThePlayerInView) {
  AvRecorderScope views;
  // The two messages make the client know a player named Rowan, number 4, whose agent is 15.
  Send(88, {{1, "4"}, {2, "\"Rowan\""}});
  Send(89, {{1, "4"}, {2, "15"}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Rowan\""}});
  Open();
  // The name shown carries a " (2)" that the known player's name lacks; the double click must
  // still find Rowan.
  Content(u"<a=1>Rowan (2)</a>: <quote>hi", 0);
  // Another control takes the focus, which shows the difference: a double click without effect
  // leaves it there, one that targets the player clears it.
  const FrId other = view().Open(21, UiEditBoxProc, 0, 0x800000);
  FrSetFocus(other);
  FrNotifyParent(Text(), 7, 1, 1);
  EXPECT_TRUE(views->CallsOf("AvTargetSet").empty()) << "Rowan's agent has no view";
  EXPECT_TRUE(FrHasFocus(other));
  // The view is all that changes between the two double clicks, so it alone decides whether the
  // target is set.
  views->DeclareView(15);
  FrNotifyParent(Text(), 7, 1, 1);
  ASSERT_EQ(views->CallsOf("AvTargetSet").size(), 1u);
  EXPECT_FALSE(FrHasFocus(other)) << "the focus cleared";
  EXPECT_TRUE(s_chatLineHeard.empty()) << "a double click hands no name on";
}

// The fuzz target's input: the word-list file's length and bytes, the
// channel, the message's units.
std::vector<uint8_t> ChatLineFuzzInput(const std::u16string& words, uint32_t channel, const std::u16string& message) {
  // With no words the file part is left empty altogether, without mark or section, and its length
  // is 0.
  const std::u16string file = words.empty() ? u"" : u"\uFEFF[ChatFilter]\r\n" + words;
  // The length counts bytes, two for each unit, low byte first. For "secret=Suppress" and its line
  // end that is 15 + 17 = 32 units, so 64 bytes, stored as 40 00 in hexadecimal.
  std::vector<uint8_t> out = {uint8_t(file.size() * 2), uint8_t(file.size() * 2 >> 8)};
  for (char16_t c : file) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
  // The channel takes a single byte, so the message begins right after it and runs to the end of
  // the input.
  out.push_back(uint8_t(channel));
  for (char16_t c : message) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
  return out;
}

// The inputs are built anew from codes encoded in SetUp, so a change to an encoder or to the
// input's layout changes the bytes that are compared with the seeds.
TEST_F(GmChatLogLineTest, FuzzSeedsAreCurrent) {
  const std::u16string tags = u"quote=Censor\r\ncolor=Censor,Word\r\n";
  ExpectFuzzSeedsCurrent(
      "ChatLogLine",
      {{"bold-tag", ChatLineFuzzInput(u"", 0, u"a <b>bold</b> [x] <quote> <a=3>y</a>")},
       {"skill-link", ChatLineFuzzInput(u"", 0, u"take [Build;" + skill + u"] now")},
       {"two-links", ChatLineFuzzInput(u"", 2, u"x[A;" + skill + u"] y [B;" + equip + u"]z<")},
       {"no-template-first", ChatLineFuzzInput(u"", 0, u"[A;nope] [B;" + equip + u"]")},
       {"malformed", ChatLineFuzzInput(u"", 0, u"[ab [;x] [a;] [a;b")},
       {"channel-3", ChatLineFuzzInput(u"", 3, u"[A;" + equip + u"]")},
       {"paragraphs", ChatLineFuzzInput(u"", 11, u"a[L;" + equip + u"]<p>b [M;" + equip + u"]<p")},
       {"censor-tags", ChatLineFuzzInput(tags, 0, u"my quote has color <quote=2>[X;" + equip + u"] quote")},
       {"suppress", ChatLineFuzzInput(u"secret=Suppress\r\n", 0, u"the [secret;" + equip + u"]")},
       {"long-label", ChatLineFuzzInput(u"", 0, u"try [Fire and frost build;" + skill + u"]")}});
}

}  // namespace

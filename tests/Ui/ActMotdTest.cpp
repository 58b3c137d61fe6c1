// The news view: flag tokens, the viewer filter, the news file's sections,
// the seasonal calendar, the weekly rotations and the collapsible rows.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActMotdApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/WsSound.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

// Seconds since 1970 of a UTC date and time, from the C library's calendar.
uint32_t MotdTestUnix(int y, int m, int d, int h, int min = 0, int s = 0) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 24 January 2025 at 20:00 goes in as 125, 0, 24,
  // 20.
  t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = min, t.tm_sec = s;
  // timegm reads the fields as UTC whatever the machine's time zone is; mktime would shift the
  // calendar cases by the local offset.
  return uint32_t(timegm(&t));
}

// The expected masks put language n at bit n and region r at bit 16 + r: LangEnglish with LocKorea
// is 1 | 1 << 17 = 0x20001. Case is ignored, spaces and tabs both separate, and one bad token
// fails the whole text even after a good one.
TEST(ActMotdFlagsTest, TokensParseToLanguageAndRegionBits) {
  struct Case {
    const char16_t* text;
    bool ok;
    uint32_t mask;
  };
  // The text begins with a valid name, so a parser that matched a prefix would wrongly accept it;
  // the token has to be refused whole.
  const std::u16string longToken = u"LangEnglish" + std::u16string(246, u'x');  // 257 characters
  const Case cases[] = {
      {u"", true, 0},
      {u"   \t ", true, 0},
      {u"LangEnglish LocKorea", true, 0x20001},
      {u"langenglish\tLOCKOREA", true, 0x20001},
      {u"\tLangRussian  LocCHN\t", true, 0x400400},
      {u"LangPolish LocAmerica LocEurope", true, 0x50200},
      {u"LangEnglish LangKlingon", false, 0},
      {u"LangEnglis", false, 0},
      {longToken.c_str(), false, 0},
  };
  for (const Case& c : cases) {
    // The copy narrows each character, which is enough for these ASCII texts, and the cut at 40
    // keeps the long token out of the trace.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).substr(0, 40));
    LogLines log;
    // The odd start value proves that an empty or blank text writes 0 on success and does not just
    // leave the mask alone. After a failure the mask is not checked.
    uint32_t mask = 0xDEAD;
    EXPECT_EQ(ActMotdParseFlags(c.text, &mask), c.ok);
    if (c.ok) EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(log.Has("Unknown flag token '"), !c.ok);
  }
}

TEST(ActMotdFlagsTest, ViewerMatchesExactAndPartialKeys) {
  const uint32_t english = 0x1, french = 0x4, german = 0x8, america = 0x10000, europe = 0x40000;
  struct Case {
    uint32_t viewer, exact, partial;
    bool shown;
  };
  // A mask of 0 sets no condition. An exact mask needs all its bits in the viewer, so English with
  // Europe misses English with America; a partial mask needs one shared bit, so America or Europe
  // accepts a viewer in Europe. When both are given, both must pass.
  const Case cases[] = {
      {english | america, 0, 0, true},
      {french | europe, 0, 0, true},
      {english | america, english | america, 0, true},
      {english | europe, english | america, 0, false},
      {english | america, english, french | german, false},  // partial names only other languages
      {english | america, english, french | english, true},
      {french | europe, 0, america | europe, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.viewer << " " << c.exact << " " << c.partial);
    EXPECT_EQ(ActMotdMatch(c.viewer, c.exact, c.partial), c.shown);
  }
  // Region -1 stands for no known region and gives the same bit as region 0, 0x10000.
  EXPECT_EQ(ActMotdViewerMask(0, -1), 0x10001u);
  EXPECT_EQ(ActMotdViewerMask(2, 1), 0x20004u);
  EXPECT_EQ(ActMotdViewerMask(10, 6), 0x400400u);
}

TEST(ActMotdCalendarTest, RowsShowInsideTheirStrictWindowsInTableOrder) {
  using Ids = std::vector<uint32_t>;
  struct Case {
    const char* what;
    uint32_t now;
    Ids headers;
  };
  // Both ends of a window are exclusive: row 0 is hidden at 20:00:00 on 24 January, shown one
  // second later, and hidden again at 20:00:00 on 7 February. Where two rows overlap, the order is
  // the table's and not that of the string ids, hence 99855 before 99853.
  const Case cases[] = {
      {"row 0 start itself", MotdTestUnix(2025, 1, 24, 20), {}},
      {"row 0 a second later", MotdTestUnix(2025, 1, 24, 20, 0, 1), {99835}},
      {"row 0 a second before its end", MotdTestUnix(2025, 2, 7, 19, 59, 59), {99835}},
      {"row 0 end itself", MotdTestUnix(2025, 2, 7, 20), {}},
      {"row 3 before New Year", MotdTestUnix(2025, 12, 31, 23), {99859}},
      {"1 January 19:59: row 4 only", MotdTestUnix(2026, 1, 1, 19, 59), {99859}},
      {"after row 4", MotdTestUnix(2026, 1, 2, 20, 0, 1), {}},
      {"rows 2 and 12 overlap", MotdTestUnix(2025, 10, 20, 12), {99855, 99853}},
      {"rows 7 and 8 overlap", MotdTestUnix(2025, 4, 16, 12), {99841, 99843}},
      {"row 6", MotdTestUnix(2024, 4, 1, 12), {99839}},
      {"row 13 in a leap year", MotdTestUnix(2024, 11, 20, 0), {99857}},
      {"quiet summer day", MotdTestUnix(2025, 8, 10, 12), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ids headers;
    for (const auto& [header, body] : ActMotdCalendar(c.now)) {
      EXPECT_EQ(body, header + 1);
      headers.push_back(header);
    }
    EXPECT_EQ(headers, c.headers);
  }
}

TEST(ActMotdRotationTest, ValuesMapToTheirStringPairs) {
  struct Case {
    bool a;
    uint32_t value;
    bool mapped;
    uint32_t header;
  };
  // The two rotations keep separate maps: 28 belongs to B alone and 12 to A alone, so each is also
  // tried against the other and must be refused.
  const Case cases[] = {
      {true, 12, true, 100069},  {true, 130, true, 100071}, {true, 25, true, 100073},
      {true, 24, true, 100075},  {true, 131, true, 100077}, {true, 129, true, 100079},
      {true, 23, true, 100081},  {true, 132, true, 100083}, {true, 128, true, 100085},
      {false, 28, true, 100057}, {false, 6, true, 100059},  {false, 30, true, 100061},
      {false, 14, true, 100063}, {false, 9, true, 100065},  {false, 92, true, 100067},
      {true, 28, false, 0},      {false, 12, false, 0},     {true, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? "A " : "B ") << c.value);
    uint32_t pair[2] = {7, 7};
    EXPECT_EQ(c.a ? ActMotdRotationA(c.value, pair) : ActMotdRotationB(c.value, pair), c.mapped);
    if (c.mapped) {
      EXPECT_EQ(pair[0], c.header);
      EXPECT_EQ(pair[1], c.header + 1);
    }
  }
}

TEST(ActMotdRotationTest, EachWeekAddsThatWeeksRotationRows) {
  // Over a whole cycle every pair of a rotation shows once; a row changes at
  // a week's first minute and not before.
  constexpr uint32_t kFirstWeek = 222660, kWeek = 10080;
  std::set<uint32_t> seenA, seenB;
  // Eighteen is the least common multiple of A's nine rows and B's six, so the loop takes A round
  // twice and B three times.
  for (uint32_t week = 0; week < 18; ++week) {
    SCOPED_TRACE(week);
    // Stamps count minutes, 7 * 24 * 60 = 10080 to a week. Week 1 starts at 222660 + 10080 =
    // 232740, so 232739 must still give week 0's row.
    const uint32_t stamp = kFirstWeek + week * kWeek;
    // With no news file and a date outside every calendar window, the two rotation rows are all
    // that can be left.
    const std::vector<ActMotdEntry> rows = ActMotdCollect(nullptr, 1, MotdTestUnix(2025, 8, 10, 12), stamp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].first);
    EXPECT_GE(rows[0].headerId, 100069u);  // A's strings, then B's
    EXPECT_LE(rows[1].headerId, 100067u);
    seenA.insert(rows[0].headerId), seenB.insert(rows[1].headerId);
    // In round 0 this stamp lies before the first week, and two rows are still expected there.
    // Only A's row is compared with the new week's.
    const std::vector<ActMotdEntry> before = ActMotdCollect(nullptr, 1, MotdTestUnix(2025, 8, 10, 12), stamp - 1);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NE(before[0].headerId, rows[0].headerId);
  }
  EXPECT_EQ(seenA.size(), 9u);
  EXPECT_EQ(seenB.size(), 6u);
}

// The view and its rows in the UI kit, with the news file in the kit's
// archive, the clock on a quiet day and a region the test chooses.
int32_t g_motdTestRegion = 0;
int32_t g_motdTestRegionState = 0;
int32_t MotdTestRegion(int32_t* region) {
  *region = g_motdTestRegion;
  // A negative state makes the view load nothing, whatever region was written; the tests use 0 for
  // a known region and -1 for none.
  return g_motdTestRegionState;
}

class ActMotdViewTest : public UiKit {
 protected:
  // The kit has to be up before its strings, clock and events are touched. The region source and
  // the date are set here so that they are in place before a test creates a view, which reads both
  // when it loads.
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    g_motdTestRegion = 0, g_motdTestRegionState = 0;
    ActMotdSetRegionSource(MotdTestRegion);
    SetDate(MotdTestUnix(2025, 8, 10, 12));
    Events().Start();
  }
  void TearDown() override {
    // The source is set for the whole process and not for one view, so it must not outlast the
    // test that installed it.
    ActMotdSetRegionSource(nullptr);
    UiKit::TearDown();
  }
  // The kit's clock runs only forward: the date is reached in steps.
  static void SetDate(uint32_t unix) {
    // One step covers at most 40 days because the fake clock takes milliseconds in 32 bits: 40
    // days are 3,456,000,000 ms, under the limit of 4,294,967,296, while 50 days would wrap.
    ASSERT_LE(TimeGetUnixTime(), unix) << "the kit's clock starts after the test's date";
    while (TimeGetUnixTime() < unix) TimeAdvanceFake(std::min<uint32_t>(unix - TimeGetUnixTime(), 86400u * 40) * 1000u);
  }
  void PutNews(const std::u16string& text) { Archive().Add(ACT_MOTD_FILE_ID, 0, ContentUiNewsBytes(text)); }
  std::vector<ActMotdEntry> Collect(uint32_t viewer) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(ACT_MOTD_FILE_ID, name);
    HProfile news = ProfileCreate();
    const bool read = ProfileLoad(news, name) != 0;
    // A file that fails to load is passed on as null, which leaves the calendar and rotation rows.
    // The week stamp is fixed at 0, so the rotation rows do not depend on the date.
    std::vector<ActMotdEntry> rows = ActMotdCollect(read ? news : nullptr, viewer, TimeGetUnixTime(), 0);
    // The rows are read after the profile is closed, so their texts must not point into it.
    HandleClose(news);
    return rows;
  }
  static std::vector<std::u16string> Headers(const std::vector<ActMotdEntry>& rows) {
    std::vector<std::u16string> out;
    // Rows whose header is a string id become "#", so a test can compare the file's news by text
    // without naming the rotation of the week.
    for (const ActMotdEntry& r : rows) out.push_back(r.headerId == ACT_MOTD_LITERAL ? r.header : u"#");
    return out;
  }
  FrId MakeView() {
    const FrId view = FrCreate(host, 0, 4, ActMotdProc, 0, u"Motd");
    FrSetRect(view, {700, 100}, {400, 600});
    for (int i = 0; i < 3; ++i) Frame();
    return view;
  }
  static FrId Rows(FrId view) { return CtlViewGetContent(FrGetChild(view, 1)); }
  static std::vector<FrId> RowFrames(FrId view) {
    std::vector<FrId> out;
    const FrId list = Rows(view);
    // The item count is not asked for: the walk ends at the first index without a frame, and a
    // view without a list gives no rows.
    for (int32_t i = 0; list && CtlFrameListGetItem(list, i); ++i) out.push_back(CtlFrameListGetItem(list, i));
    return out;
  }
  void Settle() {
    // Twenty frames of 50 ms pass one second of fake time, which lets fades and delayed work
    // finish before opacity or rows are checked.
    for (int i = 0; i < 20; ++i) Frame(), TimeAdvanceFake(50);
  }
  static std::u16string BodyText(FrId row) {
    Array<wchar> text;
    CtlTextMlGetDisplayText(FrGetChild(row, 2), &text);
    return text.Count() ? std::u16string(text.Data()) : std::u16string();
  }
};

// For English in America only First and Second survive. The filter sections go in either case,
// BadExact and BadPartial hold unknown tokens, French fails its exact mask, and OnlyOthers passes
// exact but shares no partial language.
constexpr char16_t kMotdTestNews[] =
    u"[First]\r\nheader=First news\r\ntext=Body one\r\n"
    u"[chatfilter]\r\nheader=filter\r\n"
    u"[BadExact]\r\nexact=LangEnglish LangMartian\r\nheader=bad exact\r\n"
    u"[French]\r\nexact=LangFrench\r\nheader=Nouvelles\r\n"
    u"[CHATFILTER]\r\nheader=filter again\r\n"
    u"[BadPartial]\r\npartial=LocMoon\r\nheader=bad partial\r\n"
    u"[OnlyOthers]\r\nexact=LangEnglish\r\npartial=LangFrench LangGerman\r\nheader=others\r\n"
    u"[Second]\r\nexact=LangEnglish LocAmerica\r\npartial=LangEnglish\r\nheader=Second news\r\ntext=Body two\r\n";

// A link with text and one without.
constexpr char16_t kMotdTestLinkNews[] = u"[Only]\r\nheader=Links\r\ntext=See <a=1>the page</a> or <a=2></a>.\r\n";

TEST_F(ActMotdViewTest, SectionsInFileOrderSkipTheFilterAndBadTokens) {
  PutNews(kMotdTestNews);
  LogLines log;
  const std::vector<ActMotdEntry> rows = Collect(0x10001);
  EXPECT_EQ(Headers(rows), (std::vector<std::u16string>{u"First news", u"Second news", u"#", u"#"}));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].body, u"Body one");
  EXPECT_EQ(rows[0].bodyId, ACT_MOTD_LITERAL);
  EXPECT_TRUE(rows[0].first);
  EXPECT_FALSE(rows[1].first);
  EXPECT_TRUE(log.Has("Unknown flag token 'LangMartian' in MotD file"));
  EXPECT_TRUE(log.Has("Unknown flag token 'LocMoon' in MotD file"));
  // For the French viewer, Second drops out because its exact mask asks for English, and the
  // French section takes its place.
  EXPECT_EQ(Headers(Collect(0x10004)), (std::vector<std::u16string>{u"First news", u"Nouvelles", u"#", u"#"}));
  Archive().Remove(ACT_MOTD_FILE_ID, 0);
  EXPECT_EQ(Headers(Collect(0x10001)), (std::vector<std::u16string>{u"#", u"#"}));
}

TEST_F(ActMotdViewTest, CommasInHeaderAndBodyKeepTheirText) {
  // The profile splits values at commas; a news text keeps every piece.
  PutNews(u"[A]\r\nheader=Hello, world\r\ntext=\"one, two\" three,four\r\n");
  // Pieces are joined again with a comma and a space, and quotes are dropped: "three,four" comes
  // back as "three, four", while the comma inside the quotes stays as written.
  const std::vector<ActMotdEntry> rows = Collect(1);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].header, u"Hello, world");
  EXPECT_EQ(rows[0].body, u"one, two three, four");
}

TEST_F(ActMotdViewTest, ViewShowsRowsWithTheFirstExpanded) {
  PutNews(kMotdTestNews);
  const FrId view = MakeView();
  EXPECT_EQ(FrGetChildId(FrGetChild(view, 0)), 0);
  EXPECT_TRUE(UiKitFrameHasName(FrGetChild(view, 0), "Announce"));
  EXPECT_TRUE(UiKitFrameHasName(FrGetChild(view, 1), "List"));
  EXPECT_EQ(MarginsOf(view), (std::array<float, 4>{16, 16, 16, 16}));
  Settle();
  EXPECT_FLOAT_EQ(FrGetOpacity(view), 1.0f);
  const std::vector<FrId> rows = RowFrames(view);
  ASSERT_EQ(rows.size(), 4u);  // two sections, two rotations
  EXPECT_TRUE(FrIsVisible(FrGetChild(rows[0], 2)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(rows[1], 2)));
  EXPECT_EQ(BodyText(rows[0]), u"Body one");
  EXPECT_EQ(CtlGetMsg72(FrGetChild(rows[0], 0)), 1u);
  EXPECT_EQ(CtlGetMsg72(FrGetChild(rows[1], 0)), 0u);
}

TEST_F(ActMotdViewTest, AnEmptyListStaysInvisibleUntilAFontsBroadcastFindsNews) {
  Archive().Remove(ACT_MOTD_FILE_ID, 0);
  g_motdTestRegionState = -1;  // no region: nothing loads
  const FrId view = MakeView();
  Settle();
  EXPECT_FLOAT_EQ(FrGetOpacity(view), 0.0f);
  EXPECT_TRUE(RowFrames(view).empty());
  // Region event 10 loads; region -1 counts as region 0.
  g_motdTestRegionState = 0, g_motdTestRegion = -1;
  PutNews(u"[America]\r\nexact=LocAmerica\r\nheader=For region 0\r\n");
  // The event carries -1 as well, matching the source. The section asks for LocAmerica, so it can
  // show only if -1 is taken as region 0.
  const int32_t region = -1;
  PostConn(GC_EVENT_REGION, 0, &region, sizeof region);
  Settle();
  const std::vector<FrId> rows = RowFrames(view);
  ASSERT_FALSE(rows.empty());
  EXPECT_FLOAT_EQ(FrGetOpacity(view), 1.0f);
  // A later fonts broadcast reloads with the new file.
  PutNews(u"[A]\r\nheader=a\r\n[B]\r\nheader=b\r\n");
  FrSetFontSet(0, 0);
  Settle();
  // This count also proves that the America section was shown before: one section and two
  // rotations made 3 rows, and now two sections and two rotations make 4.
  EXPECT_EQ(RowFrames(view).size(), rows.size() + 1);
}

TEST_F(ActMotdViewTest, ToggleFlipsTheBodyAndLinksBroadcastTheirText) {
  PutNews(kMotdTestLinkNews);
  const FrId view = MakeView();
  Settle();
  const FrId row = RowFrames(view).at(0);
  const FrId button = FrGetChild(row, 0), body = FrGetChild(row, 2);
  ASSERT_TRUE(FrIsVisible(body));
  // The button, a press on the header and the header's link: each flips.
  Sound().Start();
  // The play count is a running total, so each step is measured against its value before the first
  // toggle.
  const size_t played = WsSound::Plays();
  bool expanded = true;
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    // The row starts expanded, so the button reports being unchecked; the three steps then take
    // the body through hidden, shown and hidden.
    if (step == 0) FrNotifyParent(button, CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
    if (step == 1) MouseClick(FrGetChild(row, 1)), Frame();
    if (step == 2) FrNotifyParent(FrGetChild(row, 1), CTL_NOTIFY_MARKUP_LINK_CLICKED, 0, 0);
    expanded = !expanded;
    EXPECT_EQ(FrIsVisible(body) != 0, expanded);
    EXPECT_EQ(CtlGetMsg72(button), uint32_t(expanded));
    // Each toggle plays its sound (decoded off the thread, so it may come
    // late); the sound system's step (the root's, in the program) starts it.
    EXPECT_TRUE(WsSound::AwaitPlays(played + step + 1, [this] { Settle(), SndUpdate(); }));
  }
  // The exact total rules out a step that played its sound twice.
  EXPECT_EQ(WsSound::Plays(), played + 3);
  // A link with text broadcasts it; one without text is logged and dropped.
  LogLines log;
  // The row is collapsed by now, but the notifications are sent straight from the body, so it need
  // not be visible. Link 1 has the text "the page", link 2 has none.
  for (const int32_t link : {1, 2}) FrNotifyParent(body, CTL_NOTIFY_MARKUP_LINK_CLICKED, uintptr_t(link), 0);
  const auto sent = Events().Of<GameEvtUiTextMsg>();
  ASSERT_EQ(sent.size(), 1u);
  const GameEvtUiTextMsgRec* msg = sent[0]->RecordAs<GameEvtUiTextMsg>();
  EXPECT_EQ(std::string(msg->text), "the page");
  EXPECT_TRUE(log.Has("a news link without text"));
}

TEST_F(ActMotdViewTest, RowLayoutPlacesHeaderBodyAndButton) {
  PutNews(u"[Only]\r\nheader=Head\r\ntext=A body of text\r\n");
  const FrId view = MakeView();
  Settle();
  const FrId row = RowFrames(view).at(0);
  const FrId button = FrGetChild(row, 0), header = FrGetChild(row, 1), body = FrGetChild(row, 2);
  // The height of wrapped text depends on its width, so both are measured at 310: the row's 340
  // less 20 on the left and 10 on the right.
  const Vec2 hs = FrGetPreferredSize(header, {310, 0}), bs = FrGetPreferredSize(body, {310, 0});
  ASSERT_GT(hs.y, 0);
  ASSERT_GT(bs.y, 0);
  for (const bool expanded : {true, false}) {
    SCOPED_TRACE(expanded);
    if (!expanded) FrNotifyParent(button, CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
    FrSetRect(row, {0, 0}, {340, 300});
    Frame();
    const Vec2 pref = FrGetPreferredSize(row, {0, 0});
    EXPECT_FLOAT_EQ(pref.x, hs.x);
    // Expanded, the height is 10 below the body, the body, a gap of 10, the header and 10 above.
    // With a header of 16 and a body of 40 that is 86; collapsed it is 36.
    EXPECT_FLOAT_EQ(pref.y, hs.y + 20 + (expanded ? bs.y + 10 : 0));
    Vec2 pos{}, size{};
    FrGetGeometry(header, &pos, &size, nullptr, nullptr);
    // Positions count up from the bottom edge, so the body lies under the header and lifts it:
    // with a body of 40 the header sits at 60, and at 10 once collapsed.
    const float headerY = expanded ? bs.y + 20 : 10;
    EXPECT_EQ(pos.x, 20);
    EXPECT_FLOAT_EQ(pos.y, headerY);
    if (expanded) {
      Vec2 bpos{};
      FrGetGeometry(body, &bpos, nullptr, nullptr, nullptr);
      EXPECT_EQ(bpos.x, 20);
      EXPECT_EQ(bpos.y, 10);
    }
    FrGetGeometry(button, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0);
    // The button is tied to the header's top edge and reaches 3 above it, so it moves with the
    // header when the body is hidden.
    EXPECT_FLOAT_EQ(pos.y + 16, headerY + hs.y + 3);
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 16);
  }
}

// The news files of these tests seed the news file's fuzz target.
TEST(ActMotdFuzzSeedsTest, SeedsAreTheTestsNewsFiles) {
  // The first two seeds are built from the same constants the tests above use, so editing either
  // text changes the bytes compared here too.
  ExpectFuzzSeedsCurrent(
      "NewsFile", {{"sections-filters-bad-tokens", ContentUiNewsBytes(kMotdTestNews)},
                   {"links", ContentUiNewsBytes(kMotdTestLinkNews)},
                   {"content-set", ContentUiNewsFile()}});
}

}  // namespace

// Screen title labels: the fades their timers start, the program-wide list,
// the map title's subtitle by display type, and captions.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "support/gameui/GmNoticeStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Runs title labels through simulated time and reads back their opacity, text, style and
// existence. Labels are made by the map title, by a caption or directly from a record, and they
// share one program-wide list. A label that is fading out still exists as a frame for a while, so
// tests that make several in a row must let the old one run out before looking for the next. The
// map title's facts come from the stub, which a test fills in before asking for the title.
class GmLabelTest : public GmUiKit {
 protected:
  void TearDown() override {
    // The list is shared by the whole program, so it is emptied here, and before the kit's own
    // teardown because fading needs the labels' frames.
    GmLabelFadeAllOwn();
    GmUiKit::TearDown();
  }
  void Run(float seconds, uint32_t ms = 100) {
    // The small allowance keeps rounding in the summed steps from adding a frame: 2.9 s at 100 ms
    // is meant to be 29 frames, not 30.
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }
  // The newest label under the view.
  FrId Label() {
    FrId found = 0;
    // The walk goes on after a match, so when an old label is still fading beside a new one the
    // later child wins. With no match the result is 0.
    for (FrId c = FrGetRelative(view().frame(), 1, 0); c; c = FrGetRelative(view().frame(), 5, c))
      if (FrGetChildId(c) == int32_t(GM_CHILD_TITLE_LABEL)) found = c;
    return found;
  }
  // A line's text as given ("id{params}") and its text style.
  static std::string Source(FrId line) {
    Array<wchar> text;
    // The line writes its text into the array passed by address. A count of 1 or less is taken as
    // no text and gives an empty string.
    FrSendMsg(line, 70, 0, reinterpret_cast<uintptr_t>(&text));
    return text.Count() > 1 ? GmTextSpy(text.Data()) : "";
  }
  static uint32_t Style(FrId line) { return FrFromIdOrNull(line)->textStyle; }
  FrId Caption(float hold, const wchar* subtitle = nullptr, uint32_t flag = 0) {
    const GmLabelCaption caption{TextFromId(500), subtitle, flag, hold, 0xFF00FF00};
    GmLabelCreateOwn(view().frame(), int32_t(GM_CHILD_TITLE_LABEL), &caption);
    // The label made before may still be fading under the same child id, so this relies on the
    // newest being found.
    return Label();
  }

  // Tests set the display type, instance, map, guild and entry here before showing a map title.
  GmNoticeStub peers;
};

TEST_F(GmLabelTest, TimersFadeTheTitleThenTheSubtitleThenTheLabel) {
  GmLabelShowMapNameOwn(view().frame());
  const FrId label = Label();
  ASSERT_TRUE(label);
  const FrId title = FrGetChild(label, GM_LABEL_CHILD_TITLE), subtitle = FrGetChild(label, GM_LABEL_CHILD_SUBTITLE);
  // The first time goes in the upper 16 bits and the second in the lower: 6 and 2 give 393216 + 2.
  EXPECT_EQ(GmLabelTimesWord(6, 2), 6u << 16 | 2u);
  Run(2.9f);
  EXPECT_EQ(FrGetOpacity(title), 0) << "the map title waits 3 s";
  Run(1.1f);  // 4 s: the title a second into its 2 s fade, the subtitle's starting
  EXPECT_NEAR(FrGetOpacity(title), 0.5f, 0.1f);
  EXPECT_LT(FrGetOpacity(subtitle), 0.1f);
  Run(1.1f);  // 5.1 s
  EXPECT_EQ(FrGetOpacity(title), 1);
  // The subtitle started at 4 s, so at 5.1 s it is 1.1 s into its 2 s fade, or 0.55; the title,
  // started at 3 s, ended at 5 s.
  EXPECT_NEAR(FrGetOpacity(subtitle), 0.55f, 0.1f);
  Run(3.5f);  // 8.6 s: the hold of 6 s runs out at 9 s
  EXPECT_EQ(FrGetOpacity(subtitle), 1);
  EXPECT_EQ(FrGetOpacity(label), 1);
  Run(1.0f);
  // At 9.6 s the label is 0.6 s into its 2 s fade out, which leaves 0.7.
  EXPECT_NEAR(FrGetOpacity(label), 0.7f, 0.1f);
  EXPECT_EQ(GmLabelListCount(), 1u) << "listed while its own fade runs";
  // This reaches 11.4 s, past the fade's end at 11 s.
  Run(1.8f);
  EXPECT_FALSE(FrExists(label)) << "released after its fade";
  EXPECT_EQ(GmLabelListCount(), 0u) << "and gone from the list";
}

TEST_F(GmLabelTest, ANewCaptionFadesTheShownLabelOutOverASecond) {
  GmLabelShowMapNameOwn(view().frame());
  const FrId map = Label();
  Run(4.0f);
  const FrId caption = Caption(0);
  ASSERT_NE(caption, map);
  // A label pushed out by a caption leaves the list at once, though its frame lives on for the
  // fade. One that ends by its own timer stays listed until it is released.
  EXPECT_EQ(GmLabelListCount(), 1u);
  EXPECT_EQ(GmLabelListAt(0), caption);
  Run(0.5f);
  EXPECT_NEAR(FrGetOpacity(map), 0.5f, 0.15f);
  // 1.2 s after the caption the one-second fade is over and the old label must be gone.
  Run(0.7f);
  EXPECT_FALSE(FrExists(map));
  // Its timers were stopped: nothing of it comes back.
  EXPECT_TRUE(FrExists(caption));
}

TEST_F(GmLabelTest, FadeAllStopsEveryTimerAndEmptiesTheList) {
  // Two live labels (made directly: a caption would fade the other out).
  GmLabelRec rec{TextFromId(500), nullptr, 9, 0, 0, 0.3f, 4, 2};
  const FrId a = FrCreate(view().frame(), 0, 0, GmLabelProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  const FrId b = FrCreate(view().frame(), 0, 1, GmLabelProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  EXPECT_EQ(GmLabelListCount(), 2u);
  // Called before any frame has run, so no timer of either label has fired yet.
  GmLabelFadeAllOwn();
  EXPECT_EQ(GmLabelListCount(), 0u);
  Run(0.5f);
  // Without the stop the title would have started at 0.3 s and be 0.2 s into its 2 s fade by now,
  // at about 0.1 instead of 0.
  EXPECT_EQ(FrGetOpacity(FrGetChild(a, GM_LABEL_CHILD_TITLE)), 0) << "timer 0 stopped";
  EXPECT_GT(FrGetOpacity(a), 0.2f) << "fading over a second";
  EXPECT_LT(FrGetOpacity(a), 0.9f);
  Run(1.0f);
  EXPECT_FALSE(FrExists(a));
  EXPECT_FALSE(FrExists(b));
}

TEST_F(GmLabelTest, TheListStaysSortedAndLosesADestroyedLabel) {
  // Labels made under several parents, destroyed out of order.
  std::vector<FrId> made;
  for (int i = 0; i < 5; ++i) {
    // A wait and a hold of 100 s keep the timers out of this test; no frame is run either.
    GmLabelRec rec{TextFromId(500), nullptr, 9, 0, 0, 100, 100, 2};
    made.push_back(FrCreate(view().frame(), 0, 200 + i, GmLabelProc, reinterpret_cast<uintptr_t>(&rec), nullptr));
  }
  ASSERT_EQ(GmLabelListCount(), 5u);
  // Strictly rising, so a label listed twice would fail as well.
  for (uint32_t i = 1; i < 5; ++i) EXPECT_LT(GmLabelListAt(i - 1), GmLabelListAt(i));
  // One is taken from the middle and then one from the front, so removal must find its entry
  // wherever it stands and close the gap without disturbing the order.
  FrDestroy(made[2]);
  FrDestroy(made[0]);
  ASSERT_EQ(GmLabelListCount(), 3u);
  EXPECT_EQ(GmLabelListAt(0), made[1]);
  EXPECT_EQ(GmLabelListAt(1), made[3]);
  EXPECT_EQ(GmLabelListAt(2), made[4]);
}

TEST_F(GmLabelTest, MapTitleBySubtitleTable) {
  struct Case {
    uint32_t displayType, instanceType, map;
    std::string subtitle;  // "-": no label at all
    uint32_t style;
  };
  // Most rows use instance 0 to compare display types alone. The rows with another instance or map
  // show which types are tied to it: type 7 has a title on instance 0 and none on 1, while type 2
  // has one on both but none on map 646.
  const Case cases[] = {
      {0, 0, 100, "819", 9},
      {1, 0, 100, "23682", 9},
      {12, 0, 100, "23682", 9},
      {15, 0, 100, "23682", 9},
      {2, 0, 100, "23681", 9},
      {14, 3, 100, "23681", 9},  // 2, 14 and 18 on any instance
      {2, 1, 100, "23681", 9},
      {18, 7, 100, "71287", 9},
      {5, 0, 100, "31435", 9},
      {6, 0, 100, "31435", 9},
      {7, 0, 100, "818", 9},
      {8, 0, 100, "1213", 9},
      {9, 0, 100, "820", 9},
      {10, 0, 100, "32240", 9},
      {11, 0, 100, "31434", 9},
      {13, 0, 100, "32241", 9},
      {19, 0, 100, "77605", 9},
      {3, 0, 100, "", 9},
      {16, 0, 100, "", 9},
      {0, 7, 100, "-", 0},  // an explorable instance of another type
      {7, 1, 100, "-", 0},
      {2, 0, 646, "-", 0},  // never on map 646
      {0, 0, 877, "-", 0},  // beyond the table
  };
  for (const Case& c : cases) {
    GmLabelFadeAllOwn();
    // Fading out takes a second, so 1.2 s releases the previous case's label. Otherwise a case
    // that expects no label would find the old one.
    Run(1.2f);
    peers.displayType = c.displayType;
    peers.instanceType = c.instanceType;
    peers.map = c.map;
    GmLabelShowMapNameOwn(view().frame());
    const FrId label = Label();
    const std::string what = "type " + std::to_string(c.displayType) + " instance " +
                             std::to_string(c.instanceType) + " map " + std::to_string(c.map);
    if (c.subtitle == "-") {
      EXPECT_FALSE(label) << what;
      continue;
    }
    ASSERT_TRUE(label) << what;
    EXPECT_EQ(Source(FrGetChild(label, GM_LABEL_CHILD_TITLE)), "9000{}") << what;
    EXPECT_EQ(Style(FrGetChild(label, GM_LABEL_CHILD_TITLE)), GM_LABEL_TITLE_TEXT_STYLE) << what;
    const FrId subtitle = FrGetChild(label, GM_LABEL_CHILD_SUBTITLE);
    // A label without a subtitle still has the line, which reads back as text 1 without
    // parameters.
    EXPECT_EQ(Source(subtitle), c.subtitle == "" ? "1{}" : c.subtitle + "{}") << what;
    EXPECT_EQ(Style(subtitle), c.style) << what;
  }
}

TEST_F(GmLabelTest, GuildHallsAndGuildEntriesNameTheGuild) {
  struct Case {
    const char* what;
    uint32_t displayType, hallGuild, flags;
    bool entry;
    std::string subtitle;
    uint32_t style;
  };
  // Text 510 takes the guild's name and tag as parameters 7 and 8. For a member map it is nested
  // as parameter 11 of text 33061, beside the ordinary subtitle 819 as parameter 10. Style 8 goes
  // with a named guild, 9 with the rest.
  const Case cases[] = {
      {"a guild hall", 4, 3, 0, false, "510{7:\"Oak\",8:\"OK\"}", 8},
      {"a hall whose guild is not known: no subtitle", 4, 0, 0, false, "1{}", 9},
      {"a member map", 0, 0, 1, true, "33061{10:819{},11:510{7:\"Elm\",8:\"EL\"}}", 8},
      {"an entry on a map without the flag word", 0, 0, 0, true, "819{}", 9},
      {"the flag word without an entry", 0, 0, 1, false, "819{}", 9},
  };
  for (const Case& c : cases) {
    GmLabelFadeAllOwn();
    Run(1.2f);
    peers.displayType = c.displayType;
    peers.hallGuild = c.hallGuild;
    // The flag word and the entry are both needed for the guild's name; the last two cases each
    // leave one out and fall back to 819.
    peers.mission.words[MISSION_W_FLAGS] = c.flags;
    peers.hasEntry = c.entry;
    GmLabelShowMapNameOwn(view().frame());
    const FrId label = Label();
    ASSERT_TRUE(label) << c.what;
    const FrId subtitle = FrGetChild(label, GM_LABEL_CHILD_SUBTITLE);
    EXPECT_EQ(Source(subtitle), c.subtitle) << c.what;
    EXPECT_EQ(Style(subtitle), c.style) << c.what;
  }
}

TEST_F(GmLabelTest, CaptionsHoldAsToldAndStyleTheirSubtitle) {
  struct Case {
    const char* what;
    float hold;
    const wchar* subtitle;
    uint32_t flag;
    float goneAfter;  // the title at once, the hold, the 2 s fade
    uint32_t style;
  };
  // Not null but without characters: the flag alone must not bring the subtitle's style.
  const wchar empty[] = {0};
  const std::u16string some(TextFromId(600));
  // The time until release is the hold plus the 2 s fade: a hold of 2 gives 4, and 0 or less takes
  // the default 4 and gives 6.
  const Case cases[] = {
      {"a hold of 0 stays 4 s", 0, nullptr, 1, 6, 9},
      {"a negative hold stays 4 s", -3, nullptr, 0, 6, 9},
      {"a hold of 2 s", 2, some.c_str(), 1, 4, 8},
      {"a subtitle without its flag", 2, some.c_str(), 0, 4, 9},
      {"an empty subtitle with the flag", 2, empty, 1, 4, 9},
  };
  for (const Case& c : cases) {
    const FrId label = Caption(c.hold, c.subtitle, c.flag);
    ASSERT_TRUE(label) << c.what;
    EXPECT_EQ(Style(FrGetChild(label, GM_LABEL_CHILD_SUBTITLE)), c.style) << c.what;
    // The label is looked at 0.3 s before its end and 0.3 s after. It is gone by then, so the next
    // case starts without a leftover.
    Run(c.goneAfter - 0.3f);
    EXPECT_TRUE(FrExists(label)) << c.what;
    Run(0.6f);
    EXPECT_FALSE(FrExists(label)) << c.what;
  }
  // A server's caption without a title, or with a duration that is not a
  // number, is no reason to end the program.
  const GmLabelCaption untitled{nullptr, some.c_str(), 1, 2, 0};
  GmLabelCreateOwn(view().frame(), int32_t(GM_CHILD_TITLE_LABEL), &untitled);
  EXPECT_FALSE(Label());
  EXPECT_EQ(log.Count("GmLabelCreate: a caption without a title"), 1u);
  const FrId endless = Caption(std::numeric_limits<float>::infinity());
  // The same bounds as for a hold of 0: still there at 5.7 s, released by 6.3 s.
  Run(5.7f);
  EXPECT_TRUE(FrExists(endless));
  Run(0.6f);
  EXPECT_FALSE(FrExists(endless)) << "held the default 4 s";
}

TEST_F(GmLabelTest, LinesAreStackedAndCentred) {
  const FrId label = Caption(4, TextFromId(600), 1);
  // The lines measure as scripted: the title 200 x 30, the subtitle 120 x 20.
  Script(0, FR_MSG_PREFERRED_SIZE, Prefer(200, 30));
  Script(1, FR_MSG_PREFERRED_SIZE, Prefer(120, 20));
  // The scripted sizes come from handlers added after the label was made, so a new layout has to
  // be asked for before the rectangles are read.
  FrAddHandler(FrGetChild(label, GM_LABEL_CHILD_TITLE), Proc(0), 0);
  FrAddHandler(FrGetChild(label, GM_LABEL_CHILD_SUBTITLE), Proc(1), 0);
  FrRequestLayout(label);
  Frame();
  const FrRect& l = FrFromIdOrNull(label)->rect.outer;
  const FrRect& t = FrFromIdOrNull(FrGetChild(label, GM_LABEL_CHILD_TITLE))->rect.outer;
  const FrRect& s = FrFromIdOrNull(FrGetChild(label, GM_LABEL_CHILD_SUBTITLE))->rect.outer;
  const float midX = (l.x0 + l.x1) / 2, midY = (l.y0 + l.y1) / 2;
  EXPECT_EQ(t.x1 - t.x0, 200);
  EXPECT_EQ(t.y1 - t.y0, 30);
  EXPECT_NEAR((t.x0 + t.x1) / 2, midX, 0.5f);
  EXPECT_NEAR((s.x0 + s.x1) / 2, midX, 0.5f);
  EXPECT_NEAR(t.y0 - s.y1, GM_LABEL_LINE_GAP, 0.01f) << "the subtitle below, 12 units apart";
  // 30 + 12 + 20 is 62, and half of it is 31. As y grows upwards, the subtitle starts 31 below the
  // middle and the title ends 31 above it.
  EXPECT_NEAR(s.y0, midY - 31, 0.5f) << "the pair (62 high) centred";
}

}  // namespace

// The cinematic effects: the letterbox bars and where every child sits, a
// cinematic's start and end with and without a record, subtitles, title
// labels, the colour fade, the skip button and the hotkey.
#include "Base/rtl/ArrayApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmNoticeStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives one effects frame in a 1024 x 768 area with the cinematic events and reads back what it
// did: child ids, rectangles, opacity, hotkeys and text sources. Make comes first, since it sets
// the frame that the readers look into. The static senders then raise events, and Run moves time
// on so that timers and fades can pass. Calls to the game are seen through the notice stub, which
// also supplies the mission flag for the hotkey.
class GmCinematicTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    // Children measure as scripted: procedure 0 as 100 x 30, 1 as 80 x 20, 2 as 300 x 24.
    Script(0, FR_MSG_PREFERRED_SIZE, Prefer(100, 30));
    // The scripted sizes take effect once a test adds the matching Proc to a child with
    // FrAddHandler.
    Script(1, FR_MSG_PREFERRED_SIZE, Prefer(80, 20));
    Script(2, FR_MSG_PREFERRED_SIZE, Prefer(300, 24));
  }
  void TearDown() override {
    // The labels are faded before the kit's own teardown, while the frames it keeps are still
    // there.
    GmLabelFadeAllOwn();
    GmUiKit::TearDown();
  }
  // Overwrites frame_, so a test that calls it again destroys the earlier frame first. The closing
  // Frame lets the new rectangle be laid out before anything is read.
  FrId Make(uint32_t style = 0x80) {
    frame_ = view().Open(int32_t(GM_CHILD_CINEMATIC), GmCinematicEffectsProcOwn, 0, style);
    FrSetRect(frame_, Vec2{0, 0}, Vec2{1024, 768});
    Frame();
    return frame_;
  }
  void Run(float seconds, uint32_t ms = 100) {
    // Time advances in whole frames, rounded up: Run(0.25f) is three frames of 100 ms. The half
    // millisecond taken off keeps rounding in the float sum from adding a frame.
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }
  // Gives 0 for a child that does not exist, which the tests use as the sign of absence.
  FrId Kid(int32_t id) const { return FrGetChild(frame_, id); }
  // The child ids in creation order.
  std::string Kids() const {
    // Relation 1 starts at the first child and relation 5 steps to the next until 0. A child that
    // is made anew moves to the end, so "0 5 1 2" turns into "1 2 0 5" when 0 and 5 are replaced.
    std::string out;
    for (FrId c = FrGetRelative(frame_, 1, 0); c; c = FrGetRelative(frame_, 5, c))
      out += (out.empty() ? "" : " ") + std::to_string(FrGetChildId(c));
    return out;
  }
  // A child's rectangle relative to the effects frame: "x0 y0 x1 y1".
  std::string Rect(int32_t id) const {
    // Both records are read without a check, so the child must exist. Heights count upwards: y 0
    // is the lower edge.
    const FrRect& f = FrFromIdOrNull(frame_)->rect.outer;
    const FrRect& r = FrFromIdOrNull(Kid(id))->rect.outer;
    char line[96];
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f", double(r.x0 - f.x0), double(r.y0 - f.y0),
                  double(r.x1 - f.x0), double(r.y1 - f.y0));
    return line;
  }
  static void Begun(uint32_t flag) {
    // The record is a local, valid during the send; the tests rely on the event being handled
    // before the send returns.
    GameEvtCinematicBegunRec rec{flag};
    GameEvtSend<GameEvtCinematicBegun>(&rec);
  }
  static void Letterbox(uint32_t flag) {
    GameEvtCinematicLetterboxRec rec{flag};
    GameEvtSend<GameEvtCinematicLetterbox>(&rec);
  }
  // Takes milliseconds, while Fade and FadeOut take seconds.
  static void Subtitle(const wchar* text, uint32_t ms) {
    GameEvtCinematicTextLineRec rec{text, ms};
    GameEvtSend<GameEvtCinematicTextLine>(&rec);
  }
  static void Fade(float seconds, uint32_t colour, uint32_t mode) {
    GameEvtCinematicFadeRec rec{seconds, colour, mode};
    GameEvtSend<GameEvtCinematicFade>(&rec);
  }
  static void FadeOut(float seconds) {
    GameEvtCinematicTimedRec rec{seconds};
    GameEvtSend<GameEvtCinematicTimed>(&rec);
  }
  static void Counter(uint32_t a, uint32_t b) {
    GameEvtCinematicServerValuesRec rec{a, b};
    GameEvtSend<GameEvtCinematicServerValues>(&rec);
  }
  // The frame's hotkeys: "code/flags" without the registration bit.
  std::string Hotkeys() const {
    std::string out;
    const auto& entries = FrFromIdOrNull(frame_)->key.entries;
    for (const FrHotkeyEntry* e = entries.First(); e; e = entries.Next(e))
      if (e->code >= 0)
        out += (out.empty() ? "" : " ") + std::to_string(e->code) + "/" + std::to_string(e->flags & ~0x40u);
    return out;
  }
  // The source text of a text child ("id{params}").
  static std::string Source(FrId text) {
    Array<wchar> s;
    // Message 70 asks a text child for its source; sent to the skip button, the same number is a
    // click.
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&s));
    return s.Count() > 1 ? GmTextSpy(s.Data()) : "";
  }

  GmNoticeStub peers;
  FrId frame_ = 0;
};

TEST(GmCinematicBars, HeightKeepsA185PictureWithinAnEighthAndAHalf) {
  struct Case {
    float w, h, bar;
  };
  // The two bars share c = H - W / 1.85, held between H / 8 and H / 2. For 1024 x 768, c is 214.5,
  // within 96 to 384, so each bar gets 107.24. For 800 x 1000, c would be 567.6 and is held at
  // 500, giving 250.
  const Case cases[] = {
      {1024, 768, 107.24f},  // (768 - 553.5) / 2
      {2560, 1080, 67.5f},   // c below H / 8: H / 16
      {800, 1000, 250},      // c above H / 2: H / 4
      {1850, 1000, 62.5f},   // exactly 1.85: the least
  };
  for (const Case& c : cases) EXPECT_NEAR(GmCinematicBarHeight(c.w, c.h), c.bar, 0.01f) << c.w << " x " << c.h;
}

TEST_F(GmCinematicTest, AStartWithARecordShowsTheBarsSkipButtonAndCounterInTheirPlaces) {
  Make();
  Begun(1);
  EXPECT_EQ(Kids(), "0 5 1 2");
  EXPECT_EQ(FrFromIdOrNull(Kid(GM_CINE_CHILD_SKIP))->style & 0xFFFFFF, 0x222100u);
  // The handlers can be added only after the start has made the children, so a fresh layout is
  // requested below before the rectangles are read.
  FrAddHandler(Kid(GM_CINE_CHILD_SKIP), Proc(0), 0);
  FrAddHandler(Kid(GM_CINE_CHILD_COUNTER), Proc(1), 0);
  Subtitle(TextFromId(700), 5000);
  FrAddHandler(Kid(GM_CINE_CHILD_SUBTITLE), Proc(2), 0);
  FrRequestLayout(frame_);
  Frame();
  const float b = GmCinematicBarHeight(1024, 768);
  char bar[64];
  std::snprintf(bar, sizeof bar, "%.2f", double(b));
  EXPECT_EQ(Rect(GM_CINE_CHILD_BAR_LOW), "0.00 0.00 1024.00 " + std::string(bar)) << "along the lower edge";
  std::snprintf(bar, sizeof bar, "0.00 %.2f 1024.00 768.00", double(768 - b));
  EXPECT_EQ(Rect(GM_CINE_CHILD_BAR_HIGH), bar) << "along the upper edge";
  EXPECT_EQ(Rect(GM_CINE_CHILD_SKIP), "924.00 0.00 1024.00 30.00") << "in the lower right corner";
  // The bar is 107.24 high, so its middle is at 768 - 53.62 = 714.38; the 80 x 20 counter spans
  // 704.38 to 724.38, and 472 to 552 around x = 512.
  std::snprintf(bar, sizeof bar, "472.00 %.2f 552.00 %.2f", double(768 - b / 2 - 10), double(768 - b / 2 + 10));
  EXPECT_EQ(Rect(GM_CINE_CHILD_COUNTER), bar) << "centred on the upper bar";
  std::snprintf(bar, sizeof bar, "362.00 %.2f 662.00 %.2f", double(b / 2 - 12), double(b / 2 + 12));
  EXPECT_EQ(Rect(GM_CINE_CHILD_SUBTITLE), bar) << "centred on the lower bar";
  EXPECT_EQ(Kid(GM_CINE_CHILD_OVERLAY), 0u);
  EXPECT_EQ(Kid(GM_CINE_CHILD_LABEL), 0u);
  // The end takes them all away.
  GameEvtSend<GameEvtCinematicEnded>();
  EXPECT_EQ(Kids(), "");
}

TEST_F(GmCinematicTest, AStartWithoutARecordCoversTheScreenAndNamesItUntilTheEnd) {
  Make();
  Begun(0);
  const FrId overlay = Kid(GM_CINE_CHILD_OVERLAY), label = Kid(GM_CINE_CHILD_LABEL);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(label);
  EXPECT_EQ(FrGetOpacity(overlay), 1) << "black at once";
  EXPECT_EQ(FrFromIdOrNull(overlay)->relation.layer, -1);
  EXPECT_EQ(FrFromIdOrNull(label)->relation.layer, 0);
  EXPECT_EQ(Source(FrGetChild(label, GM_LABEL_CHILD_TITLE)), "47340{}");
  EXPECT_EQ(Source(FrGetChild(label, GM_LABEL_CHILD_SUBTITLE)), "47341{}");
  Run(60);
  EXPECT_TRUE(FrExists(label)) << "it holds for 5000 s";
  GameEvtSend<GameEvtCinematicEnded>();
  EXPECT_FALSE(FrExists(label)) << "removed at the end";
  // At 0.3 s of a 0.5 s fade about 0.4 is left; the wide bounds allow for frame steps.
  Run(0.3f);
  EXPECT_GT(FrGetOpacity(overlay), 0.2f) << "the overlay fades over half a second";
  EXPECT_LT(FrGetOpacity(overlay), 0.8f);
  Run(0.5f);
  EXPECT_FALSE(FrExists(overlay));
}

TEST_F(GmCinematicTest, SubtitlesReplaceEachOtherAndGoWithTheirTimer) {
  Make();
  Subtitle(TextFromId(700), 3000);
  const FrId first = Kid(GM_CINE_CHILD_SUBTITLE);
  ASSERT_TRUE(first);
  EXPECT_EQ(FrFromIdOrNull(first)->relation.layer, 2);
  Run(2.0f);
  Subtitle(TextFromId(701), 1500);
  EXPECT_EQ(Kids(), "6") << "one subtitle";
  // Now 3.2 s after the first subtitle, past its 3 s, but 1.2 s into the second one's 1.5 s. A
  // timer left over from the first would have removed the second by now.
  Run(1.2f);
  EXPECT_TRUE(Kid(GM_CINE_CHILD_SUBTITLE)) << "the first one's timer went with it";
  Run(0.5f);
  EXPECT_EQ(Kids(), "");
}

TEST_F(GmCinematicTest, TitleLabelsComeFromTheTextPairForTheirMilliseconds) {
  Make();
  GameEvtCinematicTextPairRec rec{TextFromId(710), TextFromId(711), 3000};
  GameEvtSend<GameEvtCinematicTextPair>(&rec);
  const FrId label = Kid(GM_CINE_CHILD_LABEL);
  ASSERT_TRUE(label);
  EXPECT_EQ(FrFromIdOrNull(label)->relation.layer, 0);
  EXPECT_EQ(Source(FrGetChild(label, GM_LABEL_CHILD_TITLE)), "710{}");
  Run(4.8f);  // shown at once, held 3 s, faded over 2 s
  EXPECT_TRUE(FrExists(label));
  // The label's whole life is 5 s, so it is checked on both sides, at 4.8 s and 5.3 s.
  Run(0.5f);
  EXPECT_FALSE(FrExists(label));
}

TEST_F(GmCinematicTest, LetterboxFromTheEventAndTheHotkey) {
  struct Case {
    const char* what;
    uint32_t flag2;
    // The hotkeys registered at creation, and the children after one press of the key.
    std::string hotkeys, afterKey;
  };
  const Case cases[] = {
      {"mission flag 2", 1, "66/41", "1 2"},
      {"without it", 0, "", ""},
  };
  for (const Case& c : cases) {
    // Set before Make, because the frame decides at creation whether to register the key.
    peers.flag2 = c.flag2;
    Make();
    EXPECT_EQ(Hotkeys(), c.hotkeys) << c.what;
    Letterbox(1);
    EXPECT_EQ(Kids(), "1 2") << c.what;
    Letterbox(1);
    EXPECT_EQ(Kids(), "1 2") << c.what << ": once";
    Letterbox(0);
    EXPECT_EQ(Kids(), "") << c.what;
    // Control and Shift with the key.
    const auto press = [this] {
      input().KeyDown(GM_CINE_HOTKEY, EVT_MOD_CTRL | EVT_MOD_SHIFT);
      input().KeyUp(GM_CINE_HOTKEY, EVT_MOD_CTRL | EVT_MOD_SHIFT);
    };
    press();
    EXPECT_EQ(Kids(), c.afterKey) << c.what;
    press();
    EXPECT_EQ(Kids(), "") << c.what << ": toggled off";
    // The path flags changing registers the key again as the flag now says.
    peers.flag2 = !c.flag2;
    GameEvtSend<GameEvtMissionPathFlags>();
    EXPECT_EQ(Hotkeys(), c.flag2 ? "" : "66/41") << c.what;
    // Each case needs a frame created under its own flag.
    FrDestroy(frame_);
  }
}

TEST_F(GmCinematicTest, ColourFadesCoverTheScreenAtOnceOrFadeIn) {
  Make();
  Fade(0, 0xFFFFFFFF, 7);
  const FrId overlay = Kid(GM_CINE_CHILD_OVERLAY);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(FrGetOpacity(overlay), 1) << "0 s: at once";
  Frame();
  EXPECT_EQ(Rect(GM_CINE_CHILD_OVERLAY), "0.00 0.00 1024.00 768.00");
  FadeOut(1);
  Run(1.3f);
  EXPECT_FALSE(FrExists(overlay)) << "faded out and released";
  Fade(2, 0xFF336699, 7);
  const FrId again = Kid(GM_CINE_CHILD_OVERLAY);
  ASSERT_TRUE(again);
  EXPECT_EQ(FrGetOpacity(again), 0);
  Run(1.0f);
  // Halfway through the 2 s fade; the next 1.2 s carry it past the end, where the opacity stays at
  // 1.
  EXPECT_NEAR(FrGetOpacity(again), 0.5f, 0.15f) << "2 s: fading in";
  Run(1.2f);
  EXPECT_EQ(FrGetOpacity(again), 1);
  // A script's mode beyond the combine codes, a negative or NaN time: no harm.
  Fade(-1, 0x80000000, 99);
  Fade(std::nanf(""), 0x80000000, 3);
  // A negative time must still finish the fade, so the overlay is gone within 0.2 s.
  FadeOut(-2);
  Run(0.2f);
  EXPECT_FALSE(Kid(GM_CINE_CHILD_OVERLAY));
}

TEST_F(GmCinematicTest, TheStyleBlackensTheScreenFromTheStart) {
  // The default 0x80 plus 0x1000, the bit that makes the overlay without any event.
  Make(0x1080);
  ASSERT_TRUE(Kid(GM_CINE_CHILD_OVERLAY));
  EXPECT_EQ(FrGetOpacity(Kid(GM_CINE_CHILD_OVERLAY)), 1);
}

TEST_F(GmCinematicTest, SkipButtonAndCounter) {
  Make();
  Begun(1);
  const FrId skip = Kid(GM_CINE_CHILD_SKIP), counter = Kid(GM_CINE_CHILD_COUNTER);
  Counter(2, 5);
  EXPECT_TRUE(FrIsVisible(counter));
  EXPECT_EQ(Source(counter), "756{1:2,2:5}");
  Counter(0, 5);
  EXPECT_FALSE(FrIsVisible(counter)) << "hidden while the first value is 0";
  // The press disables the button and asks to skip.
  FrSendMsg(skip, 70, 0, 0);  // the button's click
  EXPECT_FALSE(FrIsEnabled(skip));
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"RequestSkip"});
  // 0x1000007A disables it too.
  GameEvtSend<GameEvtCinematicEnded>();
  Begun(1);
  EXPECT_TRUE(FrIsEnabled(Kid(GM_CINE_CHILD_SKIP)));
  GameEvtSend<GameEvtCinematicEmptyBegun>();
  EXPECT_FALSE(FrIsEnabled(Kid(GM_CINE_CHILD_SKIP)));
}

TEST_F(GmCinematicTest, EventsOutOfOrderAreTakenInStride) {
  Make();
  // A counter without a cinematic, an end without a start.
  Counter(3, 4);
  EXPECT_EQ(Kids(), "");
  Fade(0, 0xFF000000, 7);
  GameEvtSend<GameEvtCinematicEnded>();
  EXPECT_EQ(Kids(), "3") << "the rest of the end still runs: the overlay fading";
  Run(1.0f);
  EXPECT_EQ(Kids(), "");
  // A second start replaces the skip button and counter.
  Begun(1);
  const FrId skip = Kid(GM_CINE_CHILD_SKIP);
  Begun(1);
  // A different id shows that the button was made again, not kept.
  EXPECT_NE(Kid(GM_CINE_CHILD_SKIP), skip);
  EXPECT_EQ(Kids(), "1 2 0 5");
  // A lone upper bar is made whole by the next letterbox on.
  FrDestroy(Kid(GM_CINE_CHILD_BAR_HIGH));
  Letterbox(1);
  EXPECT_TRUE(Kid(GM_CINE_CHILD_BAR_HIGH));
  // Four oddities were sent: the early counter, the end without a start, the second start and the
  // lone bar.
  EXPECT_EQ(log.Count("GmCinematicEffects:"), 4u) << "one line per kind";
}

TEST_F(GmCinematicTest, TextBroadcastsDoNotTouchTheOverlay) {
  Make();
  Fade(0, 0xFF000000, 7);
  // The UI shell's text broadcasts ("/wiki" and the like) have their own number.
  UiBroadcastTextMsgW(u"/wiki");
  // Half a second gives a fade started by mistake time to show in the opacity.
  Run(0.5f);
  EXPECT_EQ(FrGetOpacity(Kid(GM_CINE_CHILD_OVERLAY)), 1);
}

}  // namespace

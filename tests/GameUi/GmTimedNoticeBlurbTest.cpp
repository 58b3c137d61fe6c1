// The agent dialogue's cut, shortening, portrait, sound and chat copy, the
// unlock blurb's hero portrait, and the notice blurb's list, bullets, sound
// and hiding.
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/gameui/GmTimedNoticeKit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The messages 70 and up a portrait gets, "message:first word" each (the
// opacity as a float), kept while a spy is pushed on it.
std::vector<std::string>& Spied() {
  // A local static, since the spy is a plain function with no fixture to write to. It outlives a
  // test, so TearDown empties it, and a test clears it again just before the stretch it measures.
  static std::vector<std::string> lines;
  return lines;
}
// Each recorded message still goes on to the next handler unchanged, so the portrait behaves as it
// would without the spy. Messages below 70 pass unrecorded.
uint32_t PortraitSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= 70) {
    std::string line = std::to_string(msg->message);
    if (msg->message == 78) {
      // The opacity travels as a float's bits in the low 32 bits of p1, so it is copied out rather
      // than converted: 0x3F000000 becomes 0.5 and the line reads "78:0.5". One decimal keeps
      // rounding noise out of the comparison.
      float opacity = 0;
      const uint32_t bits = uint32_t(p1);
      std::memcpy(&opacity, &bits, sizeof opacity);
      char text[16];
      std::snprintf(text, sizeof text, ":%.1f", double(opacity));
      line += text;
    } else if (msg->message == 71 || msg->message == 74) {
      line += p1 ? ":set" : ":none";
    } else if (msg->message == 83) {
      const auto* w = reinterpret_cast<const uint32_t*>(p1);
      line += ":" + std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]);
    }
    Spied().push_back(line);
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmTimedNoticeBlurbTest : public GmTimedNoticeKit {
 protected:
  // The fixture owns the doll's handle. It goes before the kit is torn down, and the null keeps it
  // from being closed twice.
  void TearDown() override {
    if (peers.doll) HandleClose(peers.doll);
    peers.doll = nullptr;
    Spied().clear();
    GmTimedNoticeKit::TearDown();
  }
  // Host gets the address of the member, so a second call overwrites the record of the first. With
  // ms at 0 the time comes from the text's length.
  FrId Dialogue(uint32_t chars, uint32_t ms = 0, bool shown = true) {
    line = GameEvtCharAgentSaysNamedRec{7, Literal(u"Speaker"), Literal(std::u16string(chars, u'd')), ms, 1};
    return Host(GmAgentDialogueProcOwn, &line, shown);
  }
  void UseDoll() { peers.doll = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0); }

  // The rows of a blurb: "text flags bullet" for each ("+" shown, "-" hidden, "." none).
  static std::string Rows(FrId blurb) {
    // Each row adds one mark, so two bulleted rows give "+ +" and an empty list gives "". Relation
    // 1 starts at a child of the list and 5 steps on to the next.
    std::string out;
    const FrId list = FrGetChild(blurb, GM_BLURB_CHILD_LIST);
    for (FrId row = FrGetRelative(list, 1, 0); row; row = FrGetRelative(list, 5, row)) {
      const FrId bullet = FrGetChild(row, GM_BLURB_ROW_BULLET);
      out += std::string(out.empty() ? "" : " ") + (bullet ? (FrIsVisible(bullet) ? "+" : "-") : ".");
    }
    return out;
  }
  // The tests read rows, codes and sounds right after this returns, so they rely on the blurb
  // handling the event within the send.
  static void Arrive(const wchar* text, uint32_t flags) {
    GameEvtCharTextAddedRec rec{text, flags};
    GameEvtSend<GameEvtCharTextAdded>(&rec);
  }

  GameEvtCharAgentSaysNamedRec line{};
};

TEST_F(GmTimedNoticeBlurbTest, ALongLineIsCutToFourSecondsWhenAnotherWaits) {
  struct Case {
    const char* what;
    uint32_t others;
    float timer;
  };
  // 80 characters give 1 + 6 = 7 s, and the 1 s fade makes 8. With another item waiting the same
  // line gets 4 s.
  const Case cases[] = {{"alone: 1 + 0.075 x 80, and the fade", 0, 8.0f}, {"another waits", 1, 4.0f}};
  for (const Case& c : cases) {
    queue.codes.clear();
    queue.others = c.others;
    const FrId f = Dialogue(80);
    Frame(10);
    // The two runs bracket the expected end: for 8 s nothing may come by about 7.75 s, and the
    // code must be there by about 8.15 s.
    Run(c.timer - 0.25f);
    EXPECT_EQ(queue.Codes(), "") << c.what;
    Run(0.4f);
    EXPECT_EQ(queue.Codes(), "7") << c.what;
    FrDestroy(f);
  }
  // The chat copy went out for both, as a flagged agent line on channel 11.
  const auto copies = events.Of<GameEvtCharChatAgent>();
  // An assertion, because copies[1] is read next. That second copy belongs to the line that was
  // cut, so cutting does not cost the chat copy.
  ASSERT_EQ(copies.size(), 2u);
  const auto* copy = copies[1]->RecordAs<GameEvtCharChatAgent>();
  EXPECT_EQ(copy->channel, 11u);
  EXPECT_EQ(copy->agent, 7u);
  EXPECT_EQ(copy->flag, 1u);
  EXPECT_EQ(GmTextSpy(copy->tag), "8{7:\"Speaker\"}");
  EXPECT_EQ(peers.sounds, (std::vector<uint32_t>{GM_DIALOGUE_SOUND, GM_DIALOGUE_SOUND}));
}

TEST_F(GmTimedNoticeBlurbTest, ShorteningEndsAnOldLineAndRestartsAYoungOne) {
  // Shown 4 s or more: hides at once.
  FrId f = Dialogue(80);
  Frame(10);
  Run(4.2f);
  // 4.2 s is already past the 4 s limit, so the code must come within the send, with no further
  // frame run.
  FrSendMsg(f, GM_TIMED_MSG_SHORTEN, 0, 0);
  EXPECT_EQ(queue.Codes(), "7");
  FrDestroy(f);
  // Shown 1 s: ends 4 s after it was shown.
  queue.codes.clear();
  f = Dialogue(80);
  Frame(10);
  Run(1.0f);
  FrSendMsg(f, GM_TIMED_MSG_SHORTEN, 0, 0);
  // 1.0 + 2.7 = 3.7 s is still short of 4 s, and the next 0.5 s passes it. Counting 4 s afresh
  // from the message would end only at 5 s and fail here.
  Run(2.7f);
  EXPECT_EQ(queue.Codes(), "");
  Run(0.5f);
  EXPECT_EQ(queue.Codes(), "7");
  FrDestroy(f);
  // A refusing queue leaves it alone.
  queue.codes.clear();
  f = Dialogue(80);
  Frame(10);
  Run(4.2f);
  // Refused only after the line has shown for 4.2 s, so its age alone would have ended it as in
  // the first part.
  queue.allow = 0;
  FrSendMsg(f, GM_TIMED_MSG_SHORTEN, 0, 0);
  EXPECT_EQ(queue.Codes(), "");
}

TEST_F(GmTimedNoticeBlurbTest, AnAgentWithoutAModelHasNoPortrait) {
  const FrId f = Dialogue(10);
  EXPECT_FALSE(FrGetChild(f, GM_DIALOGUE_CHILD_PORTRAIT));
  Run(1.2f);
  EXPECT_FALSE(FrGetChild(f, GM_DIALOGUE_CHILD_PORTRAIT)) << "showing tries again, in vain";
  // The doll is set before the second line is hosted, and the portrait is looked for in that new
  // line only.
  UseDoll();
  const FrId g = Dialogue(10);
  EXPECT_TRUE(FrGetChild(g, GM_DIALOGUE_CHILD_PORTRAIT));
}

// The ticks a frame hears, counted while the counter is pushed on it.
uint32_t g_gmTnTicks = 0;
// Passes each message on, so counting does not keep ticks from the handlers beneath.
uint32_t GmTnTickCounter(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_BCAST_TICK) ++g_gmTnTicks;
  return FrCallNextProc(msg, p1, p2);
}

// A line waiting its turn (a server may queue thousands) costs nothing on
// each frame and has no portrait; both come when it shows.
TEST_F(GmTimedNoticeBlurbTest, AWaitingLineHearsNoTicksAndBuildsItsPortraitWhenItShows) {
  // With a doll at hand from the start, a missing portrait below can only come from the line still
  // waiting.
  UseDoll();
  queue.allow = 0;
  const FrId f = Dialogue(10, 3000, false);
  FrAddHandler(f, GmTnTickCounter, 0);
  g_gmTnTicks = 0;
  Run(0.5f);
  EXPECT_EQ(g_gmTnTicks, 0u);
  EXPECT_FALSE(FrGetChild(f, GM_DIALOGUE_CHILD_PORTRAIT));
  queue.allow = 1;
  FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);
  // Checked before any frame runs, so the portrait has to be built while the show message is
  // handled.
  EXPECT_TRUE(FrGetChild(f, GM_DIALOGUE_CHILD_PORTRAIT));
  Run(0.5f);
  EXPECT_GT(g_gmTnTicks, 0u) << "the portrait follows the fade on every tick";
}

TEST_F(GmTimedNoticeBlurbTest, PortraitsFollowTheItemsOpacityOnEveryTick) {
  UseDoll();
  GmUnlockHeroData hero{3, 0, {nullptr, nullptr}, {0, 0}};
  const GmUnlockBlurbRec unlock{0, &hero};
  struct Case {
    const char* what;
    FrProc proc;
    const void* record;
    int32_t portrait;
  };
  // A null record stands for the member line, which is filled anew inside the loop before it is
  // hosted.
  const Case cases[] = {
      {"agent dialogue", GmAgentDialogueProcOwn, nullptr, GM_DIALOGUE_CHILD_PORTRAIT},
      {"hero unlock", GmUnlockBlurbProcOwn, &unlock, GM_UNLOCK_CHILD_PORTRAIT},
  };
  for (const Case& c : cases) {
    line = GameEvtCharAgentSaysNamedRec{7, Literal(u"Speaker"), Literal(u"a line"), 3000, 1};
    const FrId f = Host(c.proc, c.record ? c.record : &line);
    const FrId portrait = FrGetChild(f, c.portrait);
    ASSERT_TRUE(portrait) << c.what;
    // The spy can be pushed only once the portrait exists. Clearing the list afterwards leaves
    // just what the following run sends.
    FrAddHandler(portrait, PortraitSpy, 0);
    Spied().clear();
    // Three ticks of 400 ms against a 1 s fade. Each tick passes on the opacity from before its
    // own step, hence 0.0, 0.4 and 0.8 and not yet 1.0.
    Run(1.2f, 400);
    EXPECT_EQ(Spied(), (std::vector<std::string>{"78:0.0", "78:0.4", "78:0.8"})) << c.what << ": a tick sees the last drawn opacity";
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeBlurbTest, ABlurbWithoutNoticesAsksItsQueueToClose) {
  const FrId f = Host(GmBlurbProcOwn, nullptr, false);
  // The request comes during creation, with no show message and no frame run.
  EXPECT_EQ(queue.Codes(), "6");
  EXPECT_EQ(FrGetOpacity(f), 0.0f);
}

TEST_F(GmTimedNoticeBlurbTest, NoticesListWithBulletsOnlyOnceThereAreSeveral) {
  peers.notices = {{Literal(u"first"), 0}};
  const FrId f = Host(GmBlurbProcOwn, nullptr, false);
  // The single row does have a bullet child, only hidden, so it can be turned on when a second
  // notice arrives.
  EXPECT_EQ(Rows(f), "-") << "one notice: no bullet";
  EXPECT_EQ(queue.Codes(), "");
  FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);
  EXPECT_EQ(peers.sounds, std::vector<uint32_t>{GM_BLURB_SOUND});
  Arrive(Literal(u"second"), 0);
  EXPECT_EQ(Rows(f), "+ +") << "two: both bulleted";
  Arrive(Literal(u"highlighted"), GM_BLURB_NOTICE_HIGHLIGHT);
  // The dot means that the row was built without a bullet child, unlike the hidden bullet of a
  // lone notice.
  EXPECT_EQ(Rows(f), "+ + .") << "a highlighted notice has no bullet";
  EXPECT_EQ(peers.sounds, std::vector<uint32_t>{GM_BLURB_SOUND}) << "no new sound while shown";
  Arrive(Literal(u"replacing"), GM_BLURB_NOTICE_REPLACE);
  // Three rows shrink to one, which again hides its bullet.
  EXPECT_EQ(Rows(f), "-") << "flag bit 1 replaces the list";
  EXPECT_EQ(peers.sounds, (std::vector<uint32_t>{GM_BLURB_SOUND, GM_BLURB_SOUND})) << "a fresh list sounds again";
}

TEST_F(GmTimedNoticeBlurbTest, ABlurbFadesAfter21SecondsOrWhenCleared) {
  peers.notices = {{Literal(u"first"), 0}};
  FrId f = Host(GmBlurbProcOwn, nullptr);
  // 20.8 s stays just under the 21 s, and the next 0.4 s crosses it. The codes accumulate, which
  // is why the last check reads "7 8".
  Run(20.8f, 400);
  EXPECT_EQ(queue.Codes(), "");
  Run(0.4f);
  EXPECT_EQ(queue.Codes(), "7") << "21 s, then it fades";
  Run(1.1f);
  EXPECT_EQ(queue.Codes(), "7 8") << "and after the fade asks to be hidden";
  FrDestroy(f);
  queue.codes.clear();
  f = Host(GmBlurbProcOwn, nullptr);
  Run(1.0f);
  GameEvtSend<GameEvtCharTextsCleared>();
  EXPECT_EQ(queue.Codes(), "7");
  Arrive(Literal(u"after the clearing"), 0);
  // Had the new notice joined "first", both rows would show bullets and this would read "+ +".
  EXPECT_EQ(Rows(f), "-") << "the next notice starts a new list";
}

TEST_F(GmTimedNoticeBlurbTest, ARefusedArrivalWaitsItsTurnAndSoundsThen) {
  peers.notices = {{Literal(u"first"), 0}};
  const FrId f = Host(GmBlurbProcOwn, nullptr);
  // 23 s covers the 21 s and the fade, so the blurb is hidden when the next notice arrives. Codes
  // and sounds from that first showing are then dropped.
  Run(23.0f, 500);
  queue.codes.clear();
  peers.sounds.clear();
  queue.allow = 0;
  Arrive(Literal(u"later"), 0);
  EXPECT_EQ(queue.Codes(), "9") << "queued";
  EXPECT_EQ(peers.sounds, std::vector<uint32_t>{});
  // The sound belongs to the showing and not to the arrival, so it comes only with the queue's
  // message.
  FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);
  EXPECT_EQ(peers.sounds, std::vector<uint32_t>{GM_BLURB_SOUND});
}

TEST_F(GmTimedNoticeBlurbTest, TheCloseQueryHidesABlurbAtOnce) {
  peers.notices = {{Literal(u"first"), 0}};
  const FrId f = Host(GmBlurbProcOwn, nullptr);
  // Lets the fade in finish, so the drop to 0 below is the close's doing and happens without a
  // fade out.
  Run(1.2f);
  EXPECT_EQ(FrGetOpacity(f), 1.0f);
  EXPECT_EQ(FrClose(f), 0) << "it stays, hidden";
  EXPECT_EQ(FrGetOpacity(f), 0.0f);
  EXPECT_EQ(queue.Codes(), "6");
}

}  // namespace

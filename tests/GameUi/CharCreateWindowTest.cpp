// The creation window under a Game frame stand-in: the children of each
// step, navigation, the create request with the character-order
// preference, the created-and-played road and its failures, the request
// pump, the step bar and the shell's slot.
#include "Client/Event/GameEventApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/ui/UiKitCore.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/gameui/CrKit.h"

#include <gtest/gtest.h>

namespace {

// The name the name step stand-in hands the window on message 70.
const wchar* g_crWinTypedName = u"";
// Passes p1 to the copy as its size limit, so the caller's buffer bounds the name. The global is
// read when the message comes, not when the handler is added, so a test can change the typed name
// later.
uint32_t CrWinNameStandIn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == CR_MSG_NAME_COPY && p2) {
    StrCopyW(reinterpret_cast<wchar*>(p2), g_crWinTypedName, p1);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
int32_t CrWinLayer(FrId frame) { return FrRelGetLayer(&FrFromId(frame)->relation); }
// Cuts each UTF-16 unit to one char, which is right only for ASCII names such as those used here.
std::string CrWinNarrow(const char16_t* text) {
  return std::string(text, text + std::char_traits<char16_t>::length(text));
}

class CharCreateWindowTest : public CrKit {
 protected:
  // The kit is set up first and torn down last, and the account is reset at both ends so that
  // characters added by one test don't reach the next.
  void SetUp() override {
    CrKit::SetUp();
    GcAccountTestReset();
    sound.Start();
  }
  void TearDown() override {
    GcAccountTestReset();
    CrKit::TearDown();
  }
  // Sends the notification as if the child itself had raised it. A missing child ends only this
  // helper, not the calling test, because ASSERT returns from the current function.
  void Press(int32_t id, uint32_t code = 6) {
    ASSERT_TRUE(Kid(id)) << "no child " << id;
    FrNotifyParent(Kid(id), code, 0, 0);
  }
  uint32_t Ask(bool creation) {
    // Starts at 0, so a query that no handler answers reads as "no". The record carries a pointer
    // to this local, which works because the answer is read right after the send.
    uint32_t answer = 0;
    GameEvtUiAnswerQueryRec rec{&answer};
    if (creation)
      GameEvtSend<GameEvtUiCharCreateQuery>(&rec);
    else
      GameEvtSend<GameEvtUiLeaveQuery>(&rec);
    return answer;
  }
  static void Character(const char16_t* name, uint32_t status = 0) {
    GcCharacterSummary* c = GcAccountFindOrAddCharacter(name);
    ASSERT_NE(c, nullptr);
    c->status = status;
  }
  std::string Order() {
    char bytes[260] = {};
    PrGetStringBytes(1, bytes, sizeof bytes);
    std::string out;
    // Stops at the first zero byte and prints the others in decimal with a space after each: bytes
    // 3, 1, 2 give "3 1 2 ". The uint8_t cast keeps bytes above 127 from printing as negative
    // numbers.
    for (const char* b = bytes; *b; ++b) out += std::to_string(uint8_t(*b)) + " ";
    return out;
  }
  // The play command's completion as the connection layer posts it.
  void PlayResult(uint32_t result) {
    GcPlayCharacterRecord rec{};
    rec.result = result;
    EventBytes(EVT_POSTED, UiKitConnEvent(GC_EVENT_CHARACTER_PLAY, 0, &rec, sizeof rec));
    // The completion is only posted above; running a frame lets the window take it before the
    // caller checks the outcome.
    Frame(0);
  }
  void Created(uint32_t count, const uint8_t* bytes) {
    GameEvtMissionMsg397Rec rec{1, 2, 3, 4, u"Dan", 9, count, bytes};
    GameEvtSend<GameEvtMissionMsg397>(&rec);
  }
};

TEST_F(CharCreateWindowTest, EachStepShowsItsChildren) {
  OpenWindow();
  ASSERT_TRUE(window_);
  // Rows by id: the steps each is shown in, as the table gives them.
  const uint32_t masks[CR_CHILD_TABLE_COUNT] = {0x08, 0x10, 0x20, 0x01, 0x38, 0x10, 0x20, 0x02,
                                                0x04, 0x3F, 0x01, 0x20, 0x1F, 0x3E, 0x3F};
  const int32_t layers[CR_CHILD_TABLE_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 1};
  EXPECT_TRUE(Kid(CR_CHILD_DOLL)) << "the doll is made at the start, hidden";
  EXPECT_FALSE(FrIsVisible(Kid(CR_CHILD_DOLL)));
  std::vector<std::string> titles;
  // Records each title text and passes the message on, so the title control still works as usual.
  // The lambda captures nothing and reaches the log through CrKitSeenNow().
  FrAddHandler(Kid(CR_CHILD_TITLE), [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message == 76) CrKitSeenNow().events.push_back("title " + GmTextSpy(reinterpret_cast<const wchar*>(p1)));
    return FrCallNextProc(msg, p1, p2);
  }, 0);
  bool ever[CR_CHILD_TABLE_COUNT] = {};
  // Walks all six steps and then returns to step 0, so children made for later steps are also
  // checked as hidden rather than absent.
  for (uint32_t step : {0u, 1u, 2u, 3u, 4u, 5u, 0u}) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    CrContextSetStep(Ctx(), step);
    for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id) {
      SCOPED_TRACE(testing::Message() << "child " << id);
      // Bit n of the mask stands for step n. For 0x38 (binary 111000) the shift gives 1 at steps
      // 3, 4 and 5 and 0 at steps 0 to 2.
      const bool shown = masks[id] >> step & 1;
      // Once set, an entry stays set: leaving a step hides its children but does not destroy them.
      // The doll counts from the start because it exists before any step shows it.
      ever[id] = ever[id] || shown || id == CR_CHILD_DOLL;
      EXPECT_EQ(Kid(id) != 0, ever[id]) << "made the first time its step shows";
      if (!Kid(id)) continue;
      EXPECT_EQ(FrIsVisible(Kid(id)) != 0, shown);
      EXPECT_EQ(CrWinLayer(Kid(id)), layers[id]);
    }
  }
  std::vector<std::string> seen;
  for (const std::string& e : Events())
    if (e.rfind("title", 0) == 0) seen.push_back(e);
  // Seven step calls give six titles, which fits a first call that sets the step the window
  // already shows.
  EXPECT_EQ(seen, (std::vector<std::string>{"title 364{}", "title 366{}", "title 360{}", "title 361{}",
                                            "title 365{}", "title 362{}"}));
}

TEST_F(CharCreateWindowTest, NavigationMovesOneStepAndCancelLeaves) {
  // The argument 1 is expected to reach both the context's PvP state and boolean preference 14.
  OpenWindow(1);
  EXPECT_TRUE(CrContextIsPvp(Ctx()));
  EXPECT_TRUE(PrGetBool(14));
  struct Case {
    uint32_t from;
    int32_t child;
    uint32_t to;
  } cases[] = {
      {0, CR_CHILD_NEXT, 1},    {4, CR_CHILD_NEXT, 5},    {5, CR_CHILD_NEXT, 5},  // the last stays
      {0, CR_CHILD_CHAPTER, 1}, {1, CR_CHILD_PROFESSION, 2}, {2, CR_CHILD_SEX, 3},
      {3, CR_CHILD_PREV, 2},    {1, CR_CHILD_PREV, 0},    {0, CR_CHILD_PREV, 0},  // the first stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " child " << c.child);
    // Each case sets its own starting step, so no case depends on where the one before it ended.
    CrContextSetStep(Ctx(), c.from);
    sound.Forget();
    FrId kid = Kid(c.child);
    // A control whose step has not been shown yet does not exist, so a substitute with the same
    // child id is made under the window to send the notification.
    if (!kid) kid = FrCreate(window_, 0, c.child, CrChapterProc, 0, nullptr);  // a step control of another step
    FrNotifyParent(kid, 6, 0, 0);
    EXPECT_EQ(CrContextGetStep(Ctx()), c.to);
    // The click is expected even where the step stays put, as with Next on step 5 or Previous on
    // step 0.
    EXPECT_TRUE(sound.Played(CR_SOUND_CLICK));
  }
  EXPECT_EQ(Ask(true), 0u);
  CrContextSetStep(Ctx(), 0);
  Press(CR_CHILD_CANCEL);
  EXPECT_EQ(CrKitSeenNow().notes, std::vector<uint32_t>{CR_NOTIFY_CANCELLED});
  EXPECT_EQ(Ask(true), 1u) << "the shell asks whether creation was left";
}

TEST_F(CharCreateWindowTest, CreateStoresTheOrderAndSendsTheName) {
  struct Case {
    const char16_t* name;
    std::vector<const char16_t*> existing;
    std::string order;  // bytes before: "1 2 " for the existing ones
  } cases[] = {
      {u"Al", {u"Bo", u"Cy"}, "3 1 2 "},   // before every name
      {u"Bo", {u"Bo", u"Cy"}, "1 3 2 "},   // after the equal name
      {u"Dan", {u"Bo", u"Cy"}, "1 2 3 "},  // last
      {u"Al", {}, "3 "},                   // no characters: one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CrWinNarrow(c.name));
    GcAccountTestReset();
    char oldBytes[8] = {};
    for (size_t i = 0; i < c.existing.size(); ++i) {
      Character(c.existing[i]);
      // Existing characters get the bytes 1, 2 and so on in list order. The array starts zeroed,
      // so the string stays terminated for up to seven names.
      oldBytes[i] = char(i + 1);
    }
    Character(u"Zed", 1);  // not listed on the select screen: no byte
    PrSetStringBytes(1, oldBytes);
    // Index 2 goes with the new byte 3 in each expected order. The case without characters also
    // expects 3, so the byte does not come from the number of existing characters. "Al" sorts
    // before "Bo" and "Cy", hence "3 1 2 ".
    CrKitSeenNow().slotIndex = 2;
    OpenWindow();
    CrContextSetStep(Ctx(), CR_STEP_NAME);
    FrAddHandler(Kid(CR_CHILD_NAME), CrWinNameStandIn, 0);
    g_crWinTypedName = c.name;
    const uint32_t word = CrContextGetWord(Ctx());
    // Called for its effect: it takes away what was sent while the window opened, so the check
    // below sees the create request.
    SentIds();
    Press(CR_CHILD_CREATE);
    EXPECT_EQ(Order(), c.order);
    Expect(145, {{1, "\"" + CrWinNarrow(c.name) + "\""},
                 {2, WsHexWords({word, 0})}});
    EXPECT_FALSE(FrIsEnabled(Kid(CR_CHILD_NEXT))) << "the children wait for the answer";
    FrDestroy(game_);
    // The frame is gone, so the id is cleared before the next round opens a new window and before
    // the teardown.
    game_ = 0;
  }
}

TEST_F(CharCreateWindowTest, CreatedThenPlayedHandsTheWholeRecordOver) {
  OpenWindow();
  std::vector<uint8_t> data(1000);
  // The pattern wraps at 256 (index 37 gives 259, stored as 3), so lost or shifted bytes would
  // show in the comparison at the end.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  Created(uint32_t(data.size()), data.data());
  EXPECT_EQ(CrWinNarrow(PrGetString(2)), "Dan");
  EXPECT_TRUE(Kid(CR_CHILD_NET_WAIT)) << "the network wait";
  EXPECT_FALSE(events.Of<GameEvtUiPlayState>().empty());
  EXPECT_TRUE(Ctx()->createRequested);
  EXPECT_EQ(Ask(false), 1u) << "the play is pending";
  EXPECT_EQ(CrKitSeenNow().playCommands, std::vector<std::string>{"Dan"});

  struct Case {
    uint32_t result;
    std::vector<uint32_t> notes;
    bool errorDialog;
  } cases[] = {{0, {CR_NOTIFY_CREATED}, false}, {1, {CR_NOTIFY_BACK}, false}, {18, {}, true}};
  // Result 0 reports the created character, 1 reports going back, and 18 reports nothing but opens
  // the error dialog. All three remove the network wait and end the pending play.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    CrKitSeenNow().notes.clear();
    CrKitSeenNow().noteValues.clear();
    // The first round uses the wait opened above. Each result closes it, so later rounds must
    // create the character again before a play result has anything to answer.
    if (!Kid(CR_CHILD_NET_WAIT)) Created(uint32_t(data.size()), data.data());
    PlayResult(c.result);
    EXPECT_EQ(CrKitSeenNow().notes, c.notes);
    EXPECT_FALSE(Kid(CR_CHILD_NET_WAIT));
    EXPECT_EQ(Ask(false), 0u);
    EXPECT_EQ(Kid(CR_CHILD_PLAY_ERROR) != 0, c.errorDialog);
    if (c.result == 0) {
      // The value sent with the notification is a pointer. It is read after PlayResult has
      // returned, so the record must still be alive at this point.
      const auto* created = reinterpret_cast<const UiCreatedCharacter*>(CrKitSeenNow().noteValues[0]);
      ASSERT_NE(created, nullptr);
      EXPECT_EQ(std::vector<uint32_t>(created->words, created->words + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
      EXPECT_EQ(CrWinNarrow(created->name), "Dan");
      EXPECT_EQ(created->value, 9u);
      ASSERT_EQ(created->length, 1000u) << "the whole data, not 64 bytes";
      EXPECT_EQ(std::vector<uint8_t>(created->data, created->data + 1000), data);
    }
  }
  // Another kind of completion is not the play's.
  Created(0, nullptr);
  GcPlayCharacterRecord other{};
  // The last case closed the wait and the call above opened it again, so the wait surviving this
  // event shows that the event kind is checked.
  EventBytes(EVT_POSTED, UiKitConnEvent(GC_EVENT_CHARACTER_PLAY + 1, 0, &other, sizeof other));
  Frame(0);
  EXPECT_TRUE(Kid(CR_CHILD_NET_WAIT));
}

TEST_F(CharCreateWindowTest, ARefusalShowsTheErrorAndItsRetrySendsAgain) {
  OpenWindow();
  CrContextSetStep(Ctx(), CR_STEP_NAME);
  FrAddHandler(Kid(CR_CHILD_NAME), CrWinNameStandIn, 0);
  g_crWinTypedName = u"Eve";
  Press(CR_CHILD_CREATE);
  EXPECT_FALSE(FrIsEnabled(Kid(CR_CHILD_PREV)));
  SentIds();
  g_crWinTypedName = u"Eva";  // typed on after the press
  GameEvtSend<GameEvtMissionMsg400>(31);
  EXPECT_TRUE(FrIsEnabled(Kid(CR_CHILD_PREV))) << "the children are enabled again";
  EXPECT_FALSE(FrIsEnabled(Kid(CR_CHILD_CREATE))) << "the name is not accepted: Create stays off";
  ASSERT_TRUE(Kid(CR_CHILD_CREATE_ERROR));
  const uint32_t word = CrContextGetWord(Ctx());
  // Code 7 from the error dialog is the retry. It must send "Eve" although the name step would now
  // answer "Eva".
  FrNotifyParent(Kid(CR_CHILD_CREATE_ERROR), 7, 0, 0);
  Expect(145, {{1, "\"Eve\""}, {2, WsHexWords({word, 0})}});  // the name stored when Create was pressed
}

TEST_F(CharCreateWindowTest, ThePumpSendsPendingProfessionsThenDeferredDyesOneAFrame) {
  OpenWindow();
  CrContext* ctx = Ctx();
  CrContextOnProfession(ctx, 1);  // the answer to the chapter step's first request
  SentIds();
  CrContextSetChapter(ctx, 1);  // a chapter's profession request goes at once
  EXPECT_EQ(SentOf(102), (std::vector<std::vector<uint32_t>>{{1, 1}}));
  SentIds();
  CrContextOnProfession(ctx, 1);
  // The answer to profession 1 has arrived, so only the time since the last request holds this one
  // back.
  CrContextRequestProfession(ctx, 3);  // within 50 ms: pending
  Frame(10);
  EXPECT_TRUE(SentOf(102).empty());
  Later(CR_PROFESSION_WAIT_MS);
  Frame(10);
  EXPECT_EQ(SentOf(102), (std::vector<std::vector<uint32_t>>{{1, 3}}));
  CrContextOnProfession(ctx, 3);
  SentIds();

  // The first dye change goes at once; two more within the wait are
  // deferred, and the pump sends them one a frame, lowest slot first, once
  // 500 ms have passed since the last request or change.
  const uint32_t dye = ctx->slot[0].dye;
  Later(CR_DYE_WAIT_MS);
  // XOR with a nonzero slot number gives each slot a value that differs from the base dye and from
  // the others. Slot 4 comes first and is sent at once; the message carries the slot plus one,
  // hence 5.
  for (uint32_t slot : {4u, 2u, 1u}) CrContextSetSlotDye(ctx, slot, dye ^ slot);
  EXPECT_EQ(SentOf(138), (std::vector<std::vector<uint32_t>>{{5, dye ^ 4}}));
  EXPECT_EQ(ctx->deferredMask, (1u << 1) | (1u << 2));
  // Ends the request for slot 4, so that from here only the waiting time holds back the deferred
  // dyes.
  CrContextEndRequest(ctx);
  Later(499);
  Frame(0);
  EXPECT_TRUE(SentOf(138).empty());
  std::vector<std::vector<uint32_t>> sent;
  for (uint32_t slot : {1u, 2u}) {
    // With the 499 ms before it, this makes exactly 500 ms. Slot 1 goes before slot 2 although it
    // was changed later.
    Later(1);
    Frame(0);
    auto one = SentOf(138);
    ASSERT_EQ(one.size(), 1u) << "slot " << slot;
    sent.push_back(one[0]);
    // Both steps are needed for the next dye: the open request must end, and the wait counts anew
    // from the last send.
    CrContextEndRequest(ctx);
    Later(499);
  }
  EXPECT_EQ(sent, (std::vector<std::vector<uint32_t>>{{2, dye ^ 1}, {3, dye ^ 2}}));
  EXPECT_TRUE(CrContextIsIdle(ctx));
}

TEST_F(CharCreateWindowTest, TheStepBarJumpsAndSetsTheCamera) {
  OpenWindow();
  const FrId bar = Kid(CR_CHILD_STATE);
  ASSERT_TRUE(bar);
  FrSetRect(bar, Vec2{100, 600}, Vec2{800, 64});
  CrContextSetStep(Ctx(), CR_STEP_PROFESSION);
  Frame();
  CrKitSeenNow().cameras.clear();
  sound.Forget();
  const auto click = [&](int32_t button, uint32_t mouse) {
    // The selected button is wider than the others, so a step change moves its neighbours. A frame
    // is run first so that the mapped point, the middle of a 32 by 32 button, is current.
    Frame();
    const Vec2 at = FrMapPoint(FrGetChild(bar, button), Vec2{16, 16}, 0);
    input().Click(mouse, at);
  };
  click(5, FrButtonRight);
  EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_PROFESSION)) << "another mouse button does nothing";
  click(5, FrButtonLeft);
  EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_NAME)) << "a later step directly";
  EXPECT_TRUE(sound.Played(CR_SOUND_CLICK));
  ASSERT_FALSE(CrKitSeenNow().cameras.empty());
  EXPECT_EQ(CrKitSeenNow().cameras.back(), 3u);
  click(2, FrButtonLeft);
  EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_SEX)) << "an earlier one as well";
  EXPECT_EQ(CrKitSeenNow().cameras.back(), 3u) << "reached: the camera stays";

  // The camera table with the "reached" memory.
  struct Case {
    uint32_t step;
    bool reachedBefore;
    uint32_t mode;
    bool reachedAfter;
  } cases[] = {
      {3, false, 2, true}, {4, false, 1, true}, {5, false, 3, true},
      {0, true, 3, true},  {0, false, 0, false}, {2, false, 0, false},
  };
  for (const Case& c : cases) {
    // The flag is both input and output. Steps 3, 4 and 5 set it and choose modes 2, 1 and 3; once
    // it is set, step 0 gives mode 3 instead of 0.
    bool reached = c.reachedBefore;
    EXPECT_EQ(CrStateCameraMode(c.step, &reached), c.mode) << "step " << c.step;
    EXPECT_EQ(reached, c.reachedAfter) << "step " << c.step;
  }

  // The selected button is 32 plus its label wide; the others 32 by 32.
  // (The kit measures no glyphs: the label is given a width.)
  FrAddHandler(FrGetChild(FrGetChild(bar, 2), 1), [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message != FR_MSG_PREFERRED_SIZE) return FrCallNextProc(msg, p1, p2);
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{40, 12};
    return 1;
  }, 0);
  Frame();
  const Vec2 selected = FrGetPreferredSize(FrGetChild(bar, 2), {});  // step 2 is current
  const Vec2 label = FrGetPreferredSize(FrGetChild(FrGetChild(bar, 2), 1), {});
  EXPECT_EQ(label.x, 40);
  // With the label answering 40, the selected button must be 32 + 40 = 72 wide.
  EXPECT_EQ(selected.x, 32 + label.x);
  EXPECT_EQ(FrGetPreferredSize(FrGetChild(bar, 0), {}).x, 32);
  EXPECT_FALSE(FrIsVisible(FrGetChild(FrGetChild(bar, 0), 1))) << "only the selected step shows its label";
}

TEST_F(CharCreateWindowTest, TheHighlightHasCapsAndAStretchedMiddle) {
  CrStateHighlightVertex v[8];
  // Four columns of two vertices: the left cap spans x 0 to 16, the middle 16 to 56 (16 + 40), and
  // the right cap 56 to 100. The middle keeps u at 0.5 on both sides, so its width does not
  // distort the picture, and the right cap runs u back down, mirroring the left.
  CrStateHighlightVertices(100, 32, 40, v);
  // These are 1/64 and 63/64, which a float holds exactly, so the comparisons below can use plain
  // equality.
  const float lo = 0.015625f, hi = 0.984375f;
  const CrStateHighlightVertex want[8] = {
      {0, 32, 0, lo, lo},  {0, 0, 0, lo, hi},  {16, 32, 0, 0.5f, lo}, {16, 0, 0, 0.5f, hi},
      {56, 32, 0, 0.5f, lo}, {56, 0, 0, 0.5f, hi}, {100, 32, 0, 0, lo},  {100, 0, 0, 0, hi},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].x, want[i].x);
    EXPECT_EQ(v[i].y, want[i].y);
    EXPECT_EQ(v[i].u, want[i].u);
    EXPECT_EQ(v[i].v, want[i].v);
  }
}

TEST_F(CharCreateWindowTest, TheShellsCreationScreenIsThisWindow) {
  EXPECT_EQ(UiNeighbours().charCreateProc, &CharCreateProcOwn);
  // Checks that the null table holds another procedure, so the match above cannot come from a
  // shared default.
  EXPECT_NE(UiNeighbourNullTable().charCreateProc, &CharCreateProcOwn);
}

uint32_t g_crWinVerdict = 0;
// Gives the verdict both through p2 and as the return value, so it reaches a caller that reads
// either one.
uint32_t CrWinVerdictStandIn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 72 && p2) {
    *reinterpret_cast<uint32_t*>(p2) = g_crWinVerdict;
    return g_crWinVerdict;
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(CharCreateWindowTest, TheNameStepReportsEveryVerdictAndHandsTheNameOver) {
  OpenWindow();
  CrContextOnProfession(Ctx(), 1);  // the answer to the chapter step's first request
  CrContextSetStep(Ctx(), CR_STEP_NAME);
  const FrId step = Kid(CR_CHILD_NAME);
  ASSERT_TRUE(step);
  const FrId entry = FrGetChild(step, 1);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(FrGetChild(step, 0)) << "the label";
  FrAddHandler(entry, CrWinVerdictStandIn, 0);
  Events();
  struct Case {
    uint32_t verdict;
    bool ready;
    bool told;
  } cases[] = {{1, true, true}, {1, true, false}, {0, false, true}};
  // The order of the cases matters, because the notice is expected only when readiness changes:
  // off to on tells, on to on is silent, on to off tells again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    g_crWinVerdict = c.verdict;
    sound.Forget();
    FrNotifyParent(entry, 6, 0, 0);  // the typed text changed
    EXPECT_TRUE(sound.Played(175334));
    EXPECT_EQ(CrContextIsReady(Ctx()), c.ready);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "20000003"), c.told ? 1 : 0);
    EXPECT_EQ(FrIsEnabled(Kid(CR_CHILD_CREATE)) != 0, c.ready) << "Create follows the verdict";
  }

  // Typed on past the window's buffer: the copy keeps 19 characters and the terminator.
  FrSetRect(step, Vec2{40, 40}, Vec2{500, 700});
  Frame();
  FrSetFocus(FrGetChild(entry, 1));  // the entry's edit
  // Types 25 characters, more than the 19 that the copy may keep, so the limit is really reached
  // for.
  for (int i = 0; i < 25; ++i) {
    Event(EVT_KEY_DOWN, {OS_KEY_OTHER, 0, 0});
    Event(EVT_CHAR, {uint32_t(i % 2 ? 'a' : 'B'), 0, 0});
    Event(EVT_KEY_UP, {OS_KEY_OTHER, 0, 0});
  }
  Frame();
  wchar copy[CR_NAME_CHARS + 4];
  // The array is four units longer than the size passed below, and the '#' filling shows whether
  // the copy wrote past that size.
  for (wchar& w : copy) w = u'#';
  FrSendMsg(step, CR_MSG_NAME_COPY, CR_NAME_CHARS, reinterpret_cast<uintptr_t>(copy));
  const size_t length = std::char_traits<char16_t>::length(copy);
  EXPECT_GT(length, 0u) << "the typed name reached the entry";
  EXPECT_LE(length, CR_NAME_CHARS - 1u);
  EXPECT_EQ(copy[CR_NAME_CHARS], u'#') << "nothing written past the buffer";
}

}  // namespace

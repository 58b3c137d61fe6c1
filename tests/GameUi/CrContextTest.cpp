// The creation context on its own: the words it draws, the appearance
// choices and their values, the chapter rule, readiness, and the profession
// and dye requests it sends (decoded at the server half of the rig).
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/gameui/CrKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CrWords = std::vector<std::vector<uint32_t>>;

// Drives a bare CrContext without the creation window and watches it from outside: its own fields,
// the events it raises as strings, and the messages it sends as lists of words. Reading events or
// messages empties what was gathered, so the tests drain them before an act in order to see that
// act's effects alone. Time moves only when a test calls Later, and the test itself plays the
// server's answers through calls such as CrContextOnProfession, CrContextOnItemAdded and
// CrContextEndRequest. The waiting rules therefore depend on the exact order of these calls.
class CrContextTest : public CrKit {
 protected:
  void SetUp() override {
    CrKit::SetUp();
    CrContextInit(&ctx, 0);
    CrContextClearPvp(&ctx);
    // Drops whatever the set-up raised or sent, so each test starts with empty lists.
    Events();
    SentIds();
  }
  // The dye requests (138) sent since the last call, as {slot kind, dye}.
  CrWords Dyes() { return SentOf(138); }
  CrContext ctx{};
};

// Item kinds in the order their dye requests follow a profession request. Index 1 holds kind 2,
// the kind that doll slot 1 sends.
constexpr uint32_t kCrDyeKinds[] = {4, 2, 3, 6, 5, 0, 1};

TEST_F(CrContextTest, InitDrawsEveryWordAndOneDye) {
  CrContext fresh{};
  // Seeded so that the second context further down can repeat the same draws.
  RandSeed(5, 9);
  CrContextInit(&fresh, 77);
  EXPECT_EQ(fresh.pregameFrame, 77u);
  EXPECT_EQ(fresh.step, uint32_t(CR_STEP_COUNT));
  EXPECT_EQ(fresh.profession, 1u);
  EXPECT_EQ(fresh.chapter, 0u);
  EXPECT_EQ(fresh.pendingProfession, CR_PROFESSION_NONE);
  EXPECT_TRUE(PrGetBool(13));
  EXPECT_FALSE(PrGetBool(15));
  EXPECT_FALSE(PrGetBool(16));
  for (uint32_t v = 0; v < CR_VARIANTS; ++v)
    for (uint32_t s = 0; s < 2; ++s)
      for (uint32_t p = 0; p < CR_PROFESSIONS; ++p) {
        SCOPED_TRACE(testing::Message() << "variant " << v << " sex " << s << " profession " << p);
        // Each variant takes 22 words, 11 for each sex, one per profession from 0: variant 2, sex
        // 1, profession 5 is word 44 + 11 + 5 = 60.
        const uint32_t word = fresh.words[v * 22 + s * 11 + p];
        if (p == 0) {
          EXPECT_EQ(word, 0u) << "profession 0 is never drawn";
          continue;
        }
        uint32_t hairs = 0;
        ConstGetHairColor(v, s != 0, p, &hairs);
        if (!hairs) continue;  // no colour to draw: a word of 0, checked below
        EXPECT_EQ(ChCliUnpackField(CR_FIELD_VARIANT, word), v);
        EXPECT_EQ(ChCliUnpackField(CR_FIELD_PROFESSION, word), p);
        EXPECT_EQ(ChCliUnpackField(CR_FIELD_SEX, word), s);
      }
  uint32_t defaults = 0;
  bool known = false;
  // The list of default dyes ends at the first id of 0.
  for (; ConstGetDefaultDyeId(defaults); ++defaults) known = known || ConstGetDefaultDyeId(defaults) == fresh.slot[0].dye;
  EXPECT_TRUE(known) << "one of the default dyes";
  for (uint32_t slot = 0; slot < CR_DOLL_SLOTS; ++slot) EXPECT_EQ(fresh.slot[slot].dye, fresh.slot[0].dye);

  // The same seed draws the same context; no face or style at all: every word 0.
  CrContext again{};
  RandSeed(5, 9);
  CrContextInit(&again, 77);
  EXPECT_EQ(std::vector<uint32_t>(again.words, again.words + CR_WORD_COUNT),
            std::vector<uint32_t>(fresh.words, fresh.words + CR_WORD_COUNT));
  // Changed after both seeded contexts are drawn, since it alters the shared recorder and would
  // leave them without features.
  AvRecorder::Get().featureCount = 0;
  CrContext bare{};
  CrContextInit(&bare, 0);
  for (uint32_t word : bare.words) EXPECT_EQ(word, 0u);
}

TEST_F(CrContextTest, ChoicesAndValuesRoundTrip) {
  const uint32_t fields[] = {CR_FIELD_FACE, CR_FIELD_HAIR_COLOR, CR_FIELD_HAIR_STYLE, CR_FIELD_SKIN, CR_FIELD_HEIGHT};
  for (uint32_t field : fields)
    for (uint32_t v = 0; v < CR_VARIANTS; ++v)
      for (uint32_t s = 0; s < 2; ++s) {
        // The colours' values are the same for both sexes.
        if (s == 1 && (field == CR_FIELD_HAIR_COLOR || field == CR_FIELD_SKIN)) continue;
        SCOPED_TRACE(testing::Message() << "field " << field << " variant " << v << " sex " << s);
        // The height fills four bits, hence 16 choices. Mind the argument order: the count takes
        // profession before sex, the two functions below take sex before profession.
        const uint32_t count = field == CR_FIELD_HEIGHT ? 16 : ConstGetAppearanceCount(field, v, 1, s);
        // Getting exactly i back also requires the values to differ: two choices sharing a value
        // could not both return their own index.
        for (uint32_t i = 0; i < count; ++i)
          EXPECT_EQ(CrAppearanceChoice(field, CrAppearanceValue(field, i, v, s, 1), v, s, 1), i) << "choice " << i;
      }
  // A value no choice gives comes back as it was.
  EXPECT_EQ(CrAppearanceChoice(CR_FIELD_HAIR_STYLE, 0xFFFF, 1, 0, 1), 0xFFFFu);
  EXPECT_EQ(CrAppearanceChoice(CR_FIELD_FACE, 0xFFFF, 2, 1, 1), 0xFFFFu);
}

TEST_F(CrContextTest, SetFieldWritesTheCurrentWordAndTellsOnlyAChange) {
  const uint32_t before = CrContextGetWord(&ctx);
  // One step on, wrapping from 15 to 0, is a different height that still fits its four bits.
  const uint32_t other = (ChCliUnpackField(CR_FIELD_HEIGHT, before) + 1) & 15;
  CrContextSetField(&ctx, CR_FIELD_HEIGHT, other);
  EXPECT_EQ(CrContextGetField(&ctx, CR_FIELD_HEIGHT), other);
  EXPECT_EQ(Events(), std::vector<std::string>{"20000000:5"});
  CrContextSetField(&ctx, CR_FIELD_HEIGHT, other);
  EXPECT_TRUE(Events().empty()) << "the same value";
  // Variant, sex and profession decide which word is current, so they change through
  // CrContextSetChapter, CrContextSetSex and CrContextOnProfession instead.
  for (uint32_t field : {uint32_t(CR_FIELD_PROFESSION), uint32_t(CR_FIELD_VARIANT), uint32_t(CR_FIELD_SEX), 8u})
    EXPECT_XQ_ASSERT(CrContextSetField(&ctx, field, 0), "a field the steps do not set");
}

TEST_F(CrContextTest, ChapterKeepsAnAllowedProfession) {
  struct Case {
    uint32_t profession;
    uint32_t requested;  // by the second chapter, 2
  } cases[] = {
      {8, 8},  // chapter 2's own
      {9, 1},  // chapter 3's: not allowed in 2
      {4, 4},  // every chapter's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profession);
    CrContext one{};
    CrContextInit(&one, 0);
    CrContextClearPvp(&one);
    // Written directly, so that no request goes out before the chapter's own.
    one.profession = c.profession;
    CrContextSetChapter(&one, 3);
    CrContextOnProfession(&one, one.profession);  // the server's answer to the first
    SentIds();
    // Lets the throttle run out; otherwise the second chapter's request would be put off and the
    // check below would find none.
    Later(CR_PROFESSION_WAIT_MS);
    CrContextSetChapter(&one, 2);
    EXPECT_EQ(SentOf(102), (CrWords{{2, c.requested}}));
    // The variant is the chapter less one; a negative chapter gives 0, as the last check shows.
    EXPECT_EQ(one.variant, 1u);
    EXPECT_EQ(ChCliUnpackField(CR_FIELD_VARIANT, CrContextGetWord(&one)), 1u);
    CrContextOnProfession(&one, c.requested);
  }
  EXPECT_XQ_ASSERT(CrChapterToVariant(4), "chapter 4");
  EXPECT_EQ(CrChapterToVariant(-1), 0u);
}

TEST_F(CrContextTest, ProfessionRequestsAreThrottledAndSerialised) {
  // Set directly, as CrContextSetChapter would send a request of its own first.
  ctx.chapter = 3;
  CrContextRequestProfession(&ctx, 9);
  CrWords sent{{102, 3, 9}};
  // Slot 0 can stand for all slots here because CrContextInit gives them the same dye.
  for (uint32_t kind : kCrDyeKinds) sent.push_back({138, kind, ctx.slot[0].dye});
  EXPECT_EQ(SentWords(), sent) << "the profession, then every slot with an item kind";
  EXPECT_TRUE(ctx.busy);

  // Busy: the next one waits, whatever the time.
  Later(200);
  // 200 ms is well past the 50 ms throttle, so the outstanding request alone holds this one back.
  CrContextRequestProfession(&ctx, 10);
  EXPECT_TRUE(SentOf(102).empty());
  EXPECT_EQ(ctx.pendingProfession, 10u);
  Events();
  CrContextOnProfession(&ctx, 9);
  EXPECT_EQ(ctx.profession, 9u);
  // The answer ends the request without starting the waiting one, which the test then sends by
  // hand.
  EXPECT_FALSE(ctx.busy);
  EXPECT_EQ(Events(), (std::vector<std::string>{"20000006", "20000000:3"}));

  // Within 50 ms of the last: pending, with the time of the deferral.
  CrContextSendProfession(&ctx, 10);
  CrContextOnProfession(&ctx, 10);
  SentIds();
  Later(20);
  // The context is no longer busy here; 20 ms since the last request is the sole reason to wait.
  CrContextRequestProfession(&ctx, 2);
  EXPECT_TRUE(SentOf(102).empty());
  EXPECT_TRUE(CrContextHasPendingProfession(&ctx));
  EXPECT_FALSE(CrContextIsIdle(&ctx));

  // After the character is created nothing leaves, not even "now".
  CrContextMarkCreating(&ctx);
  // Rules out the time limits as the cause of the silence checked below.
  Later(500);
  CrContextRequestProfessionNow(&ctx, 3);
  CrContextRequestProfession(&ctx, 4);
  CrContextSetSlotDye(&ctx, 0, ctx.slot[0].dye + 1);
  EXPECT_TRUE(SentIds().empty());
}

TEST_F(CrContextTest, DyesWithinTheWaitAreDeferredAndAnEmptyPvpSlotNeverGoes) {
  Inventory();
  const uint32_t dye = ctx.slot[0].dye;
  CrContextSetSlotDye(&ctx, 1, dye + 1);
  EXPECT_EQ(Dyes(), (CrWords{{2, dye + 1}})) << "the first goes at once";
  EXPECT_TRUE(CrContextIsSlotBusy(&ctx, 1));
  // An item of kind 2 belongs to doll slot 1, so its arrival answers that slot's request.
  CrContextOnItemAdded(&ctx, Equip(501, 2));
  EXPECT_FALSE(CrContextIsSlotBusy(&ctx, 1)) << "the item's arrival clears the slot's request";
  EXPECT_EQ(ctx.slotItem[1], 501u);
  EXPECT_EQ(CrContextGetSlotItem(&ctx, 1), 501u) << "read from the inventory";
  EXPECT_EQ(Events(), std::vector<std::string>{"20000004:1"});
  EXPECT_FALSE(ctx.busy);

  Later(100);
  CrContextSetSlotDye(&ctx, 3, dye + 2);
  EXPECT_TRUE(Dyes().empty()) << "within 500 ms of the last request";
  // One bit for each waiting slot: slot 3 gives 8, and slot 0 joining it later gives 9.
  EXPECT_EQ(ctx.deferredMask, 1u << 3);
  const uint32_t first = ctx.lastDyeTime;
  // 500 ms have now passed since the request but 400 since the deferral, and the deferral is what
  // counts, so slot 0 has to wait as well.
  Later(400);
  CrContextSetSlotDye(&ctx, 0, dye + 3);
  EXPECT_EQ(ctx.deferredMask, (1u << 3) | 1u);
  EXPECT_EQ(ctx.lastDyeTime, first + 400) << "each change restarts the wait";
  EXPECT_FALSE(CrContextIsIdle(&ctx));

  // A PvP character's empty slot: the change is kept, nothing goes or waits.
  CrContextSetPvp(&ctx);
  CrContextSetSlotDye(&ctx, 4, dye + 4);
  EXPECT_EQ(ctx.deferredMask, (1u << 3) | 1u);
  EXPECT_EQ(ctx.slot[4].dye, dye + 4);
  EXPECT_XQ_ASSERT(CrContextSetSlotDye(&ctx, 9, 1), "a doll slot above 8");
}

TEST_F(CrContextTest, ReadinessIsToldExactlyWhenItChanges) {
  struct Step {
    const char* what;
    // The steps share one context and build on each other, so they cannot be reordered or run
    // singly. Ready needs an accepted name, no outstanding request and no deferred dye: when the
    // first request ends, slot 2 is still deferred and the context stays unready.
    void (*act)(CrContext*);
    bool ready;
    // True where the step changes readiness; the count below also fails if the event is raised
    // twice.
    bool told;
  } steps[] = {
      {"name accepted", [](CrContext* c) { CrContextSetNameOk(c, 1); }, true, true},
      {"again", [](CrContext* c) { CrContextSetNameOk(c, 1); }, true, false},
      {"a request goes out", [](CrContext* c) { CrContextSendDye(c, 0); }, false, true},
      {"a change while busy", [](CrContext* c) { CrContextSetSlotDye(c, 2, c->slot[2].dye ^ 1); }, false, false},
      {"the request ends, one still deferred", [](CrContext* c) { CrContextEndRequest(c); }, false, false},
      {"the deferred one goes, as the pump sends it", [](CrContext* c) { CrContextSendDye(c, 2), c->deferredMask = 0; },
       false, false},
      {"it ends", [](CrContext* c) { CrContextEndRequest(c); }, true, true},
      {"name refused", [](CrContext* c) { CrContextSetNameOk(c, 0); }, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(&ctx);
    EXPECT_EQ(CrContextIsReady(&ctx), s.ready);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "20000003"), s.told ? 1 : 0);
  }
  EXPECT_XQ_ASSERT((CrContextBeginRequest(&ctx), CrContextBeginRequest(&ctx)), "another is outstanding");
}

TEST_F(CrContextTest, StepSexAndMusic) {
  // CrContextInit alone leaves CR_STEP_COUNT here, as the first test shows; the set-up has also
  // run CrContextClearPvp.
  EXPECT_EQ(ctx.step, uint32_t(CR_STEP_CHAPTER));
  CrContextSetStep(&ctx, CR_STEP_CHAPTER);
  EXPECT_TRUE(Events().empty());
  sound.Start();
  CrContextSetStep(&ctx, CR_STEP_PROFESSION);
  EXPECT_EQ(Events(), std::vector<std::string>{"20000008"});
  EXPECT_EQ(CrProfessionMusic(1), 0xBD8403A2u);
  EXPECT_EQ(CrProfessionMusic(10), 0xBEC4444Du);
  EXPECT_EQ(CrProfessionMusic(0), 0u);
  EXPECT_XQ_ASSERT(CrContextSetStep(&ctx, 6), "a step above 5");
  const uint32_t other = ctx.sex ^ 1;
  CrContextSetSex(&ctx, other);
  // The repeat changes nothing, so a single event is expected for the two calls.
  CrContextSetSex(&ctx, other);
  EXPECT_EQ(Events(), std::vector<std::string>{"20000001"});
  // With variant 0 and profession 1 the index is 1 for sex 0 and 12 for sex 1.
  EXPECT_EQ(CrContextGetWord(&ctx), ctx.words[other * 11 + 1]);
}

}  // namespace

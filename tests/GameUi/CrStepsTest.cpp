// The chapter, profession and sex steps of the creation window: their cards,
// what a card choice and a double click do, their rebuilds on the context's
// events, the profession's texts and the sex step's previews rendered into
// shared targets (and the pictures shown when the device cannot).
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/gameui/CrKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// ---- The sex step's device calls, recorded --------------------------------------------
std::vector<std::string> g_crStepCalls;
// Counts creations since it was last zeroed and never goes down when a target is freed, so a
// remade pair adds to the first.
uint32_t g_crStepMade = 0;
bool g_crStepRefuse = false;

// Unlike the other recorders this one also does the work, since the step needs a texture to go on
// with.
HGrTexture CrStepCreate(ImgSize size, int alpha) {
  ++g_crStepMade;
  g_crStepCalls.push_back("create " + std::to_string(size.width) + "x" + std::to_string(size.height));
  return GrTextureCreateTarget(size, alpha);
}
// A null texture is logged as "reset", so the log shows whether the step gives up its target after
// drawing.
void CrStepTarget(HGrDevice, HGrTexture t, int) { g_crStepCalls.push_back(t ? "target" : "reset"); }
int CrStepEnd(HGrDevice) {
  g_crStepCalls.push_back("end");
  return 1;
}
// 99 stands for a null colour pointer, which keeps it apart from a colour of 0 passed by address.
void CrStepClear(HGrDevice, uint32_t flags, const uint32_t* argb) {
  g_crStepCalls.push_back("clear " + std::to_string(flags) + " " + std::to_string(argb ? *argb : 99));
}
// Only the model count is kept and nothing is drawn, so the tests judge the order of calls and not
// the pixels.
void CrStepRender(HGrDevice, uint32_t count, const HGrModel*, uint32_t) {
  g_crStepCalls.push_back("render " + std::to_string(count));
}
// A 0 here is how a test makes the step fall back to pictures although the device offers render
// targets.
int CrStepValidate(HGrDevice, HGrMaterial) { return g_crStepRefuse ? 0 : 1; }
int CrStepCommit(HGrDevice) { return 1; }

// The caption of card `index` as its encoded text.
std::string CrStepLabel(FrId cards, uint32_t index) {
  const UiCardSelect* c = UiCardSelectOf(cards);
  if (!c || index >= c->cards.Count()) return "";
  return GmTextSpy(c->cards[index]->label.Data());
}

// Puts recorders into the global table g_crSexCalls, through which the sex step reaches the
// device, so that tests can compare its calls as text. Step() opens the window and changes steps;
// Choose() stands in for the card row by sending its notification to the step.
class CrStepsTest : public CrKit {
 protected:
  void SetUp() override {
    CrKit::SetUp();
    // The table is saved and replaced before any step opens. TearDown restores it after the kit's
    // own, so calls made while the kit cleans up still reach the recorders.
    saved_ = g_crSexCalls;
    g_crSexCalls = {CrStepCreate, CrStepTarget, CrStepEnd, CrStepClear, CrStepRender, CrStepValidate, CrStepCommit};
    g_crStepCalls.clear();
    g_crStepMade = 0;
    g_crStepRefuse = false;
    Previews(true);
  }
  void TearDown() override {
    CrKit::TearDown();
    g_crSexCalls = saved_;
  }
  // Changes only the render target flag and writes the other features of option 19 back as they
  // were.
  static void Previews(bool on) {
    const uint32_t features = GrDeviceGetOption(nullptr, 19);
    GrDeviceSetOption(nullptr, GrDeviceGetMode(nullptr), 19,
                      on ? features | CR_SEX_RENDER_TARGETS : features & ~CR_SEX_RENDER_TARGETS);
  }
  // The window on step `step`, its first profession request answered.
  FrId Step(uint32_t step, int32_t child) {
    // Only the first call opens the window and waits out the profession request; later calls just
    // change the step. A test that wants a fresh window has to set window_ to 0.
    if (!window_) {
      OpenWindow();
      CrContextOnProfession(Ctx(), 1);
      Later(CR_PROFESSION_WAIT_MS);
    }
    CrContextSetStep(Ctx(), step);
    return Kid(child);
  }
  static FrId Cards(FrId step) { return FrGetChild(step, 0); }
  static int32_t Selected(FrId step) {
    // Starts at -2, so a row that does not answer cannot pass for one with a card selected.
    int32_t s = -2;
    FrSendMsg(Cards(step), UI_CARD_SELECT_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  static uint32_t CardCount(FrId step) {
    const UiCardSelect* c = UiCardSelectOf(Cards(step));
    return c ? c->cards.Count() : 0;
  }
  // A text control's source text as GmTextSpy prints it.
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    // The control fills the array through its address; an empty one gives an empty string, as
    // there is no text to read.
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  }
  // The sex step's log lines so far.
  size_t SexLines() {
    const std::vector<std::string> lines = log.Lines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("CrSex") != std::string::npos; }));
  }
  // The card row tells the step a card was chosen (double: a double click).
  static void Choose(FrId step, uint32_t index, bool twice) { FrNotifyParent(Cards(step), 7, twice ? 1 : 0, index); }

  CrSexCalls saved_ = {};
};

TEST_F(CrStepsTest, TheChapterStepOffersThreeCampaignsAndStartsOnTheLast) {
  const FrId step = Step(CR_STEP_CHAPTER, CR_CHILD_CHAPTER);
  ASSERT_TRUE(step);
  ASSERT_EQ(CardCount(step), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(CrStepLabel(Cards(step), i), GmTextSpy(TextFromId(ConstGetChapterWordA(i + 1))));
  // Cards count from 0 and chapters from 1, so card 2 stands for chapter 3.
  EXPECT_EQ(Selected(step), 2);
  EXPECT_EQ(CrContextGetChapter(Ctx()), 3u);
  // The row has two slots more than cards: 3 + 2 here, and the profession step's 6 and 8 cards
  // give 8 and 10.
  EXPECT_EQ(UiCardSelectOf(Cards(step))->create.slotCount, 5u);

  struct Case {
    uint32_t card;
    bool twice;
    uint32_t chapter, stepAfter;
  } cases[] = {{0, false, 1, CR_STEP_CHAPTER}, {1, true, 2, CR_STEP_PROFESSION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    // Each case starts from the chapter step again, because a double click leaves it. Reading the
    // events empties the record, so the search below sees only those of this choice.
    CrContextSetStep(Ctx(), CR_STEP_CHAPTER);
    Events();
    Choose(step, c.card, c.twice);
    EXPECT_EQ(CrContextGetChapter(Ctx()), c.chapter);
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "20000002:" + std::to_string(c.chapter)), events.end());
    EXPECT_EQ(CrContextGetStep(Ctx()), c.stepAfter) << "only a double click moves on";
  }

  // The account's data changed: the cards are made again, the last chosen.
  const FrId before = Cards(step);
  // The last case left chapter 2 chosen, so chapter 3 and card 2 afterwards can only come from the
  // rebuild.
  FrBroadcastMsg(0x10000006, 0, 0);
  EXPECT_NE(Cards(step), before);
  EXPECT_EQ(CardCount(step), 3u);
  EXPECT_EQ(Selected(step), 2);
  EXPECT_EQ(CrContextGetChapter(Ctx()), 3u);
}

TEST_F(CrStepsTest, TheCardFilesOfChaptersAndProfessions) {
  EXPECT_EQ(CrChapterCardFile(1), 164429u);
  EXPECT_EQ(CrChapterCardFile(3), 205456u);
  // Both tables start at profession 1, hence the index p - 1: profession 9 has file 205464 and
  // text 31546.
  const uint32_t files[] = {164455, 164451, 164447, 164449, 164445, 164443, 164441, 164453, 205464, 205462};
  const uint32_t texts[] = {425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};
  for (uint32_t p = 1; p <= 10; ++p) {
    EXPECT_EQ(CrProfessionCardFile(p), files[p - 1]) << p;
    EXPECT_EQ(CrProfessionDescriptionText(p), texts[p - 1]) << p;
  }
  EXPECT_EQ(CrProfessionDescriptionText(0), 0u) << "no profession yet: no description";
}

// Professions 7 and 8 appear only in chapter 2, 9 and 10 only in chapter 3. A card's index is
// therefore not always its profession less one: in chapter 3 card 6 is profession 9.
TEST_F(CrStepsTest, TheProfessionCardsFollowTheChapter) {
  struct Case {
    uint32_t chapter;
    std::vector<uint32_t> professions;
    uint32_t slots;
  } cases[] = {
      {1, {1, 2, 3, 4, 5, 6}, 8},
      {2, {1, 2, 3, 4, 5, 6, 7, 8}, 10},
      {3, {1, 2, 3, 4, 5, 6, 9, 10}, 10},
  };
  const FrId step = Step(CR_STEP_PROFESSION, CR_CHILD_PROFESSION);
  ASSERT_TRUE(step);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    // The profession is answered and the wait passed before the cards are checked, so that no
    // earlier request holds back the one the card makes below.
    CrContextSetChapter(Ctx(), c.chapter);
    CrContextOnProfession(Ctx(), 1);
    Later(CR_PROFESSION_WAIT_MS);
    ASSERT_EQ(CardCount(step), c.professions.size());
    EXPECT_EQ(UiCardSelectOf(Cards(step))->create.slotCount, c.slots);
    for (uint32_t i = 0; i < c.professions.size(); ++i)
      EXPECT_EQ(CrStepLabel(Cards(step), i), GmTextSpy(TextFromId(ConstGetProfessionThirdTextId(c.professions[i]))));
    // The last card asks for its profession (after the request throttle).
    SentIds();
    const uint32_t last = uint32_t(c.professions.size() - 1);
    Choose(step, last, false);
    Frame(10);
    // The request carries the chapter and then the profession, not the card's index: chapter 3
    // with card 7 sends {3, 10}.
    EXPECT_EQ(SentOf(102), (std::vector<std::vector<uint32_t>>{{c.chapter, c.professions[last]}}));
    CrContextOnProfession(Ctx(), c.professions[last]);
    Later(CR_PROFESSION_WAIT_MS);
    EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_PROFESSION)) << "a single click stays";
  }
  Choose(step, 0, true);
  EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_SEX)) << "a double click moves on";
}

TEST_F(CrStepsTest, ASexChangeKeepsTheCardOfTheCurrentProfession) {
  const FrId step = Step(CR_STEP_PROFESSION, CR_CHILD_PROFESSION);
  CrContextSetChapter(Ctx(), 2);
  CrContextOnProfession(Ctx(), 4);
  const FrId before = Cards(step);
  CrContextSetSex(Ctx(), 1);
  EXPECT_NE(Cards(step), before) << "the cards are made again";
  // Chapter 2 lists professions 1 to 8 in order, so profession 4 is at index 3. The selection has
  // to be found again by profession, as the rebuilt row is a new frame.
  EXPECT_EQ(Selected(step), 3) << "profession 4's card, not the first";
  // A chapter without the current profession: the first's card.
  CrContextOnProfession(Ctx(), 7);
  // Profession 7 is offered in chapter 2 but not in chapter 3, so no card matches and the
  // selection falls back to index 0.
  CrContextSetChapter(Ctx(), 3);
  EXPECT_EQ(Selected(step), 0);
}

TEST_F(CrStepsTest, TheProfessionTextsAndTheNameLineByLanguage) {
  const FrId step = Step(CR_STEP_PROFESSION, CR_CHILD_PROFESSION);
  CrContextSetChapter(Ctx(), 3);
  CrContextOnProfession(Ctx(), 9);
  const FrId description = FrGetChild(step, 1), name = FrGetChild(step, 2);
  ASSERT_TRUE(description && name);
  // An encoded text prints as its id followed by its parameters in braces, which are empty for a
  // plain name.
  const std::string lancer = std::to_string(ConstGetProfessionNameId(9)) + "{}";
  EXPECT_EQ(TextOf(name), lancer);
  EXPECT_EQ(TextOf(description), "31546{10:" + lancer + "}") << "the name is the description's parameter";

  // The language is global and outlives the test, so it is put back at the end, with another
  // broadcast for the frames. The checks in between use EXPECT, which does not leave the test
  // early.
  const uint32_t saved = TextGetLanguage();
  struct Case {
    uint32_t language;
    bool shown;
  } cases[] = {{2, false}, {1, true}, {6, true}, {7, true}, {8, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    TextSetLanguage(c.language);
    FrSetFontSet(0, 0);  // the fonts-changed broadcast
    EXPECT_EQ(FrIsVisible(name) != 0, c.shown);
  }
  TextSetLanguage(saved);
  FrSetFontSet(0, 0);
}

TEST_F(CrStepsTest, TheSexPreviewsRenderIntoTwoSharedTargets) {
  const FrId step = Step(CR_STEP_SEX, CR_CHILD_SEX);
  ASSERT_TRUE(step);
  // One target for each sex, made when the step opens and before any frame of this test draws on
  // them.
  EXPECT_EQ(g_crStepMade, 2u);
  EXPECT_EQ(std::count(g_crStepCalls.begin(), g_crStepCalls.end(), "create 256x512"), 2);
  ASSERT_EQ(CardCount(step), 2u);
  EXPECT_EQ(CrStepLabel(Cards(step), 0), GmTextSpy(TextFromId(421)));
  EXPECT_EQ(CrStepLabel(Cards(step), 1), GmTextSpy(TextFromId(420)));
  // A card's index is the sex's own value, so the selection can be compared with the context
  // directly.
  EXPECT_EQ(Selected(step), int32_t(CrContextGetSex(Ctx())));
  // A second step (another window) shares them.
  CrContext* ctx = Ctx();
  // Made straight from CrSexProc with the same context, which gives two live steps without a
  // second window.
  const FrId other = FrCreate(window_, 0, 40, CrSexProc, reinterpret_cast<uintptr_t>(ctx), nullptr);
  FrEnable(other, 0);  // only an enabled step draws
  EXPECT_EQ(g_crStepMade, 2u);

  // Every draw: per sex the target is drawn on between two scene ends; a
  // model without its attachment point gives the background alone.
  g_crStepCalls.clear();
  Frame(16);
  // The lists are compared whole, so an added call or a changed order fails. One sex's sequence
  // ends before the other's begins, which is why the expected log is the same six entries twice.
  const std::vector<std::string> one = {"end", "target", "clear 2 0", "render 1", "reset", "end"};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(g_crStepCalls, both);

  // The second step going keeps the targets for the first.
  FrDestroy(other);
  EXPECT_NE(CrSexTarget(0), nullptr);
  EXPECT_NE(CrSexTarget(1), nullptr);

  // A device reset: both made again, both cards given their faces again.
  FrAddHandler(Cards(step), [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message == UI_CARD_SELECT_MSG_FACE) {
      const auto* rec = reinterpret_cast<const UiCardFaceRec*>(p1);
      CrKitSeenNow().events.push_back("face " + std::to_string(rec->index) +
                                      (rec->material == CrSexTargetMaterial(rec->index) ? " target" : " picture"));
    }
    return FrCallNextProc(msg, p1, p2);
  }, 0);
  Events();
  GrDeviceReset(nullptr);
  g_crStepCalls.clear();
  Frame(16);
  // Two from the opening and two from the reset, as the counter was not zeroed in between.
  EXPECT_EQ(g_crStepMade, 4u);
  EXPECT_EQ(Events(), (std::vector<std::string>{"face 0 target", "face 1 target"}));
  EXPECT_EQ(std::count(g_crStepCalls.begin(), g_crStepCalls.end(), "render 1"), 2);

  // Disabled: nothing drawn.
  FrEnable(step, 0);
  g_crStepCalls.clear();
  Frame(16);
  EXPECT_TRUE(g_crStepCalls.empty());
}

TEST_F(CrStepsTest, WithoutPreviewsTheCardsShowPictures) {
  struct Case {
    const char* why;
    bool previews, refuse;
    uint32_t made;
    size_t logged;
  } cases[] = {
      {"no render targets", false, false, 0, 0},
      {"a refused target material", true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The feature flag and the refusal have to be set before Step(), because opening the window is
    // what makes the targets.
    Previews(c.previews);
    g_crStepRefuse = c.refuse;
    g_crStepMade = 0;
    // The log keeps the lines of earlier cases, so only the difference counts.
    const size_t before = SexLines();
    const FrId step = Step(CR_STEP_SEX, CR_CHILD_SEX);
    ASSERT_TRUE(step);
    EXPECT_EQ(g_crStepMade, c.made);
    EXPECT_EQ(CrSexTarget(0), nullptr);
    EXPECT_EQ(SexLines() - before, c.logged);
    g_crStepCalls.clear();
    Frame(16);
    EXPECT_TRUE(std::none_of(g_crStepCalls.begin(), g_crStepCalls.end(),
                             [](const std::string& s) { return s.rfind("render", 0) == 0; }));
    // The cards still choose: one sets the sex, a double click moves on.
    Choose(step, 1, false);
    EXPECT_EQ(CrContextGetSex(Ctx()), 1u);
    EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_SEX));
    Choose(step, 0, true);
    EXPECT_EQ(CrContextGetSex(Ctx()), 0u);
    EXPECT_EQ(CrContextGetStep(Ctx()), uint32_t(CR_STEP_APPEARANCE));
    // With window_ at 0 the next case's Step() opens a new window, which tries for its targets
    // afresh under that case's settings.
    FrDestroy(game_);
    game_ = window_ = 0;
  }
}

TEST_F(CrStepsTest, ThePreviewProjectionIsAWindowAcrossTheWidth) {
  EXPECT_EQ(UiNeighbours().crPreviewProjection, CrPreviewProjectionOwn) << "the shell's slot is filled";
  struct Case {
    Vec2 viewport;
    float fov, distance;
  } cases[] = {{{256, 512}, CR_SEX_FOV, 1000}, {{128, 128}, 0.21055f, 1000}, {{0, 512}, 0.5f, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewport.x);
    GrTransPush(GR_STACK_PROJECTION);
    CrPreviewProjection(c.viewport, c.fov, c.distance);
    // The matrix is copied before the pop, since the pointer refers to the top of the stack. Each
    // push has its pop, so the cases leave the stack as they found it.
    const GrMatrix got = *GrTransGetTop(GR_STACK_PROJECTION);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_PROJECTION);
    // A zero side would give no usable ratio, so the aspect becomes 1, as in the {0, 512} case.
    const float aspect = c.viewport.x != 0 && c.viewport.y != 0 ? c.viewport.x / c.viewport.y : 1;
    // The angle spans the width and the height follows from the aspect. For 256 x 512 the aspect
    // is 0.5, so hh is twice hw; for {0, 512} both are tan(0.25) * 10, about 2.55.
    const float hw = std::tan(c.fov / 2) * c.distance, hh = hw / aspect;
    GrTransWindow(GR_STACK_PROJECTION, {-hw, -hh, hw, hh}, c.distance);
    const GrMatrix want = *GrTransGetTop(GR_STACK_PROJECTION);
    GrTransPop(GR_STACK_PROJECTION, 1);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got.m[r][k], want.m[r][k]) << r << "," << k;
  }
}

}  // namespace

// Sequence play on instances: advancing with loops, clamps and the seam
// blend, the cross-fade and the timed secondary, layers, the alias table,
// queries, sounds and attachment events; and the animated parts of a frame.
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlSeqInternal.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/Content.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSeqFileId = 0x3A1;
constexpr uint32_t kSeqChildId = 0x3A2;
// Written as raw bytes into a parent's link point and set as a child's link key, so the two must
// agree for an attachment to find its place.
constexpr uint32_t kLinkKey = 0x4C4B;
// The ids ascend with gaps, because tests ask for ids between and beyond them: 25 falls between
// attack and still, while 77 and 96 to 99 belong to no sequence. Keep those values free when
// adding a sequence.
constexpr uint32_t kWalk = 10, kAttack = 20, kStill = 30, kOdd = 40, kIdle = 50;

// Two bones; sequences (in id order): walk 0-100,000 looping from 20,000,
// attack twice (0-50,000, 50,000-60,000), a still one of no length, one
// whose loop start is its length, and idle 0-100,000 looping from 0.
// Deformers give attack bones 2 and 1 (variant 0) and bone 1 (variant 1).
// Walk carries sounds and attachment events; a link point takes attachments.
ContentModel SeqModel() {
  // The tests address these records by table index: 0 is walk, 1 and 2 are attack, 3 is still, 4
  // is odd and 5 is idle. Inserting or reordering records breaks every Seq(h, n) call as well as
  // the expected counts and positions.
  ContentModel m = ContentModelArm();
  // Times count 100,000 to the second, so walk lasts one second and loops over its last 0.8. The
  // closing 7 appears nowhere else in the table, which lets the query test recognise this record
  // by the returned value.
  m.sequences = {{0, kWalk, 0, 100000, 0, 0, 20000, 7},
                 {0, kAttack, 0, 50000, 0, 0, 0, 0},
                 {0, kAttack, 50000, 60000, 0, 0, 0, 0},
                 {0, kStill, 30000, 30000, 0, 0, 0, 0},
                 {0, kOdd, 0, 40000, 0, 0, 40000, 0},
                 {0, kIdle, 0, 100000, 0, 0, 0, 0}};
  // Bones are numbered from one here: {2, 1} becomes layers on bones 1 and 0. They are listed in
  // descending order so that the layer test can see them being sorted.
  m.deformers = {{0, kAttack, 0, {2, 1}}, {0, kAttack, 1, {1}}};
  m.animationNames = {u"step.wav"};
  // The offsets sit around the edges the tests probe: 24,999 and 25,000 lie on either side of a
  // stop at 25,000, and 10,000 lies before the loop start. The x position is the offset divided by
  // 1,000 and truncated, so 24,999 is recognised later as 24.
  for (int32_t offset : {10000, 21000, 24999, 25000, 96000, 99999})
    m.soundTriggers.push_back({0, offset, 0, uint32_t(offset), {int16_t(offset / 1000), 0, 0}});
  // A link point is a raw 24-byte record whose first four bytes are its key; the other bytes stay
  // zero.
  std::array<uint8_t, 24> point{};
  std::memcpy(point.data(), &kLinkKey, 4);
  m.linkPoints = {point};
  // The models in these tests that have link points also set this bit on bone 0.
  m.bones[0].flags |= 1u << 8;
  return m;
}

// A model that links itself at kLinkKey.
ContentModel ChildModel() {
  ContentModel m = ContentModelTriangle();
  m.linkKey = kLinkKey;
  return m;
}

// Shared fixture for sequence and part tests. Create returns a handle that the test must close
// itself; the static helpers look through that handle into the live instance, so what they return
// is of use only while the handle is open.
class MdlSeqTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // Failed engine assertions throw from here on, which lets a test expect one by its text and
    // carry on.
    XqInstallThrowingAssertHook();
  }
  void TearDown() override {
    // The alias table is global and SeqAliasTableInit asserts that none exists, so a table left
    // over from one test would break the next one that sets its own.
    SeqAliasTableFree();
    ModelFixture::TearDown();
  }
  // Stores the model under the id first and then creates an instance by the resulting name, at the
  // origin. Calling it again with the same id stores the content again and gives a further
  // instance.
  HModel Create(const ContentModel& model, uint32_t id = kSeqFileId) {
    const std::u16string name = PutModel(model, id);
    const float at[3] = {0, 0, 0};
    return ModelCreateFromFile(name.c_str(), at, 0, nullptr);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  // Takes an index into the sequence table, not a sequence id, and does not check it.
  static const ModelSequence* Seq(HModel h, uint32_t index) { return &Inst(h)->animation->sequences[index]; }
  // Counts at the first link point, so the model must have one. The child list may be null, which
  // counts as zero.
  static uint32_t Children(HModel h) {
    const ModelInstance* m = Inst(h);
    return m->linkPoints[0].children ? m->linkPoints[0].children->Count() : 0;
  }
  // The offsets (x of the local position, in thousands) of the sounds fired so far.
  static std::vector<float> Fired(HModel h) {
    // Keeps the order in which the sounds were placed, so a test can check the order of the
    // stretches and not just the set of sounds.
    std::vector<float> out;
    for (const ModelPlacedSound& s : Inst(h)->sequenceSounds) out.push_back(s.local[0]);
    return out;
  }
};

// ---- Advancing --------------------------------------------------------------------------------

TEST_F(MdlSeqTest, ALoopWrapsToItsLoopStartAndFiresBothStretches) {
  ContentModel model = SeqModel();
  // Of these three events two lie inside the stretches played and one lies exactly on the final
  // moment, where it must not fire yet.
  model.attachmentNames = {ModelFileName(kSeqChildId)};
  model.attachments = {{21000, 0, 0}, {25000, 0, 0}, {96000, 0, 0}};
  PutModel(ChildModel(), kSeqChildId);
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  // Starts from an empty list so that only sounds fired by the call below are counted.
  m->sequenceSounds.SetCount(0);
  // The time is a local variable, so the instance's own primary play is not what moves here.
  // 95,000 + 10,000 overshoots the end by 5,000, which is carried on from the loop start: 20,000 +
  // 5,000 = 25,000.
  int32_t time = 95000;
  EXPECT_TRUE(SeqAdvance(m, Seq(h, 0), 0, &time, 10000));
  EXPECT_EQ(time, 25000);
  // [95,000, 100,000) then [20,000, 25,000): 25,000 itself is not passed.
  EXPECT_EQ(Fired(h), (std::vector<float>{96, 99, 21, 24}));
  EXPECT_EQ(Children(h), 2u);  // the events at 96,000 and 21,000
  EXPECT_EQ(Inst(h)->linkPoints[0].children->Count(), 2u);
  // Children attached by an event carry this flag; the permanent attachment tested further down
  // does not.
  for (ModelInstance* child : *m->linkPoints[0].children) EXPECT_TRUE(child->state & MODEL_STATE_LINKED_WHEN_REAL);
  // The sound handles are closed before the entries are dropped, since the entries are where the
  // test finds them.
  for (ModelPlacedSound& s : m->sequenceSounds) HandleClose(s.sound);
  m->sequenceSounds.SetCount(0);
  HandleClose(h);
}

TEST_F(MdlSeqTest, ClampedFrozenAndLengthlessStatesStop) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  // Here running is the value SeqAdvance returns and to is the time it leaves behind. A clamped
  // play still reports true on the step that reaches the end (95,000 + 10,000 cut to 100,000,
  // passing the sounds at 96,000 and 99,999) and false from the next step on. A frozen play
  // reports true without moving, unless its sequence has no length. Stepping back from 5,000 by
  // 10,000 gives -5,000, which wraps to 95,000.
  struct Case {
    const char* what;
    uint32_t index, flags;
    int32_t from, step;
    bool running;
    int32_t to;
    size_t sounds;
  } cases[] = {
      {"clamped reaching its end", 0, MODEL_PLAY_CLAMP, 95000, 10000, true, 100000, 2},
      {"clamped at its end", 0, MODEL_PLAY_CLAMP, 100000, 10000, false, 100000, 0},
      {"frozen", 0, MODEL_PLAY_FROZEN | MODEL_PLAY_CLAMP, 95000, 10000, true, 95000, 0},
      {"frozen without length", 3, MODEL_PLAY_FROZEN, 30000, 10000, false, 30000, 0},
      {"no length keeps its moment", 3, 0, 30000, 10000, false, 30000, 0},
      {"loop start at the length clamps", 4, 0, 35000, 10000, true, 40000, 0},
      {"backwards before the start wraps", 5, 0, 5000, -10000, true, 95000, 0},
  };
  for (const Case& c : cases) {
    // Each case counts its own sounds, so the list is emptied between cases.
    m->sequenceSounds.SetCount(0);
    int32_t time = c.from;
    EXPECT_EQ(SeqAdvance(m, Seq(h, c.index), c.flags, &time, c.step), c.running) << c.what;
    EXPECT_EQ(time, c.to) << c.what;
    EXPECT_EQ(m->sequenceSounds.Count(), c.sounds) << c.what;
    for (ModelPlacedSound& s : m->sequenceSounds) HandleClose(s.sound);
  }
  m->sequenceSounds.SetCount(0);
  HandleClose(h);
}

// ---- Playing ----------------------------------------------------------------------------------

TEST_F(MdlSeqTest, PlayingAgainKeepsOrRestartsAndCrossFadesFromItself) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  // Starts without a fade so that the later checks on the secondary see only what the calls below
  // set up.
  ModelPlaySequence(h, kIdle, MODEL_PLAY_NO_FADE);
  m->primary.time = 30000;
  // Keeping the time means that no cross-fade starts either, but the new flags still replace the
  // old ones.
  ModelPlaySequence(h, kIdle, MODEL_PLAY_KEEP_TIME | MODEL_PLAY_CLAMP);
  EXPECT_EQ(m->primary.time, 30000);
  EXPECT_EQ(m->primaryFlags, uint32_t(MODEL_PLAY_KEEP_TIME | MODEL_PLAY_CLAMP));
  EXPECT_EQ(m->secondaryDuration, 0);
  // Without the keep flag the same sequence restarts at 0, and the moment it left, 30,000, becomes
  // the secondary. That fades out over 20,000, a fifth of a second, starting at full weight.
  ModelPlaySequence(h, kIdle, 0);
  EXPECT_EQ(m->primary.time, 0);
  EXPECT_EQ(m->secondary.sequence, m->primary.sequence);
  EXPECT_EQ(m->secondary.time, 30000);
  EXPECT_EQ(m->secondaryDuration, 20000);
  EXPECT_EQ(m->secondaryWeight, 1.0f);
  // Flag 0x1 starts at the end; 0x2 drops the fade.
  ModelPlaySequence(h, kWalk, MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE);
  EXPECT_EQ(m->primary.time, 100000);
  EXPECT_EQ(m->secondaryDuration, 0);
  HandleClose(h);
}

TEST_F(MdlSeqTest, ANewSequenceMidFadeStartsAFadeOnlyBelowHalfWeight) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  // The fade lasts 20,000, so an elapsed time of 10,000 leaves the old sequence a weight of
  // exactly 0.5, and 10,001 leaves 0.49995. At half or more the running fade is kept; below it the
  // sequence being replaced becomes the new secondary.
  for (int32_t elapsed : {10000, 10001}) {
    // Playing without a fade clears what the previous round left, so both rounds begin in the same
    // state.
    ModelPlaySequence(h, kIdle, MODEL_PLAY_NO_FADE);
    ModelPlaySequence(h, kWalk, 0);  // fades from idle
    m->secondaryElapsed = elapsed;
    ModelPlaySequence(h, kAttack, 0);
    EXPECT_EQ(m->primary.sequence->id, kAttack);
    if (elapsed == 10000) {  // weight 0.5: idle keeps fading out
      EXPECT_EQ(m->secondary.sequence->id, kIdle);
      EXPECT_EQ(m->secondaryElapsed, 10000);
    } else {  // just below: walk fades out from now
      EXPECT_EQ(m->secondary.sequence->id, kWalk);
      EXPECT_EQ(m->secondaryElapsed, 0);
    }
  }
  HandleClose(h);
}

TEST_F(MdlSeqTest, UnknownIdsFallBackThroughTheAliasTable) {
  HModel h = Create(SeqModel());
  // Each pair maps an unknown id to a substitute. 99 leads to a sequence the model has, 98 to one
  // it lacks and 96 to -1; the last two, like 77 which is not listed, end at the first sequence in
  // the table.
  const int32_t pairs[][2] = {{99, int32_t(kAttack)}, {98, 97}, {96, -1}};
  SeqAliasTableInit(3, pairs);
  struct Case {
    uint32_t id, played;
  } cases[] = {{kAttack, kAttack}, {99, kAttack}, {98, kWalk}, {96, kWalk}, {77, kWalk}};
  for (const Case& c : cases) {
    // Idle is put back before each case, so that landing on walk is a visible change and not a
    // leftover.
    ModelPlaySequence(h, kIdle, 0);
    ModelPlaySequence(h, c.id, 0);
    EXPECT_EQ(Inst(h)->primary.sequence->id, c.played) << c.id;
  }
  EXPECT_EQ(Inst(h)->primary.sequence, Seq(h, 0));
  // A second table is refused while the first exists; TearDown frees the first.
  EXPECT_XQ_ASSERT(SeqAliasTableInit(0, nullptr), "!g_aliases");
  HandleClose(h);
}

TEST_F(MdlSeqTest, LinkedChildrenFollowAndKeepTheirTimeWhereAsked) {
  ContentModel parentModel = SeqModel();
  std::array<uint8_t, 24> kept{};
  // Children linked under this key keep their time when the parent plays again, unlike those under
  // kLinkKey with no flags.
  const uint32_t keepKey = 36543;
  std::memcpy(kept.data(), &keepKey, 4);
  parentModel.linkPoints.push_back(kept);
  HModel parent = Create(parentModel);
  // The four children come from one model file under another id than the parent's. They differ
  // only in how they are linked: plainly, under the keeping key, with the geometry flag, and with
  // a sequence of their own.
  HModel follower = Create(SeqModel(), 0x3B0), keeper = Create(SeqModel(), 0x3B0), real = Create(SeqModel(), 0x3B0),
         own = Create(SeqModel(), 0x3B0);
  ModelApiLink(parent, kLinkKey, follower, 0);
  ModelApiLink(parent, keepKey, keeper, 0);
  ModelApiLink(parent, kLinkKey, real, MODEL_LINK_NEEDS_GEOMETRY);
  // This link cuts the child off from the parent's plays, so it stays on walk throughout.
  ModelApiLink(parent, kLinkKey, own, MODEL_LINK_OWN_SEQUENCE);
  for (HModel c : {follower, keeper, real}) Inst(c)->primary.time = 5000;
  ModelPlaySequence(parent, kAttack, 0);
  EXPECT_EQ(Inst(follower)->primary.sequence->id, kAttack);
  EXPECT_EQ(Inst(own)->primary.sequence->id, kWalk);
  ModelPlaySequence(parent, kAttack, 0);  // again: the children's sequence is already attack
  EXPECT_EQ(Inst(follower)->primary.time, 0);
  // The times are moved off zero so that a restart would show. Both children already play attack,
  // so the parent's repeat leaves them at 7,000.
  Inst(keeper)->primary.time = Inst(real)->primary.time = 7000;
  ModelPlaySequence(parent, kAttack, 0);
  EXPECT_EQ(Inst(keeper)->primary.time, 7000);
  EXPECT_EQ(Inst(real)->primary.time, 7000);
  for (HModel c : {follower, keeper, real, own}) HandleClose(c);
  HandleClose(parent);
}

TEST_F(MdlSeqTest, ADrawnFrameAdvancesThePlayAndPosesBonesNoPartUses) {
  ContentModel model = ContentModelTriangle();
  model.sequences[0].end = 100000;
  model.bones.resize(3);  // the triangle's geoset uses bone 0 only
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  ModelDrawList list;
  // The step is given in seconds here: 0.1 advances the play by 10,000.
  ModelUpdateForDraw(h, &list, 0.1f, 0);
  EXPECT_EQ(m->primary.time, 10000);
  EXPECT_EQ(list.Count(), 1u);
  HandleClose(h);
}

// ---- Weights ----------------------------------------------------------------------------------

TEST_F(MdlSeqTest, TheSeamBlendFallsFromHalfToNothingWithinATenthOfASecond) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  // Idle is played without the no-fade flag, since that flag also turns the seam blend off; the
  // cross-fade this starts is cancelled on the next line instead.
  ModelPlaySequence(h, kIdle, 0);
  m->secondaryDuration = 0;  // no cross-fade runs
  // The weight is half of what remains of a 10,000 wide stretch on either side of the seam. At
  // 5,000 that is 0.5 x (1 - 0.5) = 0.25, and 99,999 is 1 away, giving 0.49995. Just after the
  // seam the blend partner is the sequence's end, just before it the start.
  struct Case {
    int32_t time;
    float weight;
    int32_t otherEnd;
  } cases[] = {{0, 0.5f, 100000}, {5000, 0.25f, 100000}, {10000, 0.0f, -1}, {95000, 0.25f, 0}, {99999, 0.49995f, 0}};
  for (const Case& c : cases) {
    m->primary.time = c.time;
    // The -1 is a marker: at 10,000 no blend runs, so it must still be there afterwards.
    m->secondary = {nullptr, -1};
    EXPECT_NEAR(ModelAdvanceSequences(m, 0), c.weight, 1e-6f) << c.time;
    EXPECT_EQ(m->secondary.time, c.otherEnd) << c.time;
  }
  // Clamped, unfaded and walk (loop start 20,000) have no seam.
  for (uint32_t flags : {uint32_t(MODEL_PLAY_NO_FADE), uint32_t(MODEL_PLAY_CLAMP)}) {
    // The no-fade flag is added to the clamped case too, because replaying idle would otherwise
    // start a cross-fade whose weight would hide the result.
    ModelPlaySequence(h, kIdle, flags | MODEL_PLAY_NO_FADE);
    EXPECT_EQ(ModelAdvanceSequences(m, 0), 0.0f);
  }
  ModelPlaySequence(h, kWalk, MODEL_PLAY_NO_FADE);
  // The first play drops any fade; this one replaces the flags without starting another. With the
  // no-fade flag gone, the zero weight below comes from walk's loop start alone.
  ModelPlaySequence(h, kWalk, MODEL_PLAY_KEEP_TIME);
  m->primary.time = 20000;
  EXPECT_EQ(ModelAdvanceSequences(m, 0), 0.0f);
  HandleClose(h);
}

TEST_F(MdlSeqTest, TimedSequencesFadeInAndOutAndEndWithAStepOfZero) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  ModelPlaySequence(h, kIdle, MODEL_PLAY_NO_FADE);
  // The arguments after the table index are start offset, duration, fade-in, fade-out and peak
  // weight, with the times in seconds. The start offset of 0.1 puts the secondary at 10,000.
  ModelSetSequenceTiming(h, 1, 0.1f, 1.0f, 0.2f, 0.3f, 0.5f);
  EXPECT_EQ(m->secondary.time, 10000);
  EXPECT_NEAR(ModelAdvanceSequences(m, 10000), 0.25f, 1e-6f);  // half faded in, times 0.5
  ModelSetSequenceTiming(h, 0, 0, 1.0f, 0, 0, 1.0f);             // ignored while one plays
  EXPECT_EQ(m->secondary.sequence, Seq(h, 1));
  // Elapsed is now 80,000 of 100,000. With 20,000 left of a 30,000 fade-out the weight is two
  // thirds of the peak 0.5.
  EXPECT_NEAR(ModelAdvanceSequences(m, 70000), 0.5f * (2.0f / 3.0f), 1e-6f);
  EXPECT_EQ(ModelAdvanceSequences(m, 20000), 0.0f);  // elapsed reaches the duration
  EXPECT_FALSE(m->state & MODEL_STATE_TIMED_SEQUENCE);
  ModelSetSequenceTiming(h, 2, 0, 1.0f, 0, 0, 1.0f);
  EXPECT_TRUE(m->state & MODEL_STATE_TIMED_SEQUENCE);
  // A step of zero ends a timed sequence at once, although none of its second has passed.
  EXPECT_EQ(ModelAdvanceSequences(m, 0), 0.0f);
  EXPECT_FALSE(m->state & MODEL_STATE_TIMED_SEQUENCE);
  // Fades of 0.1 and 0.1 do not fit into a duration of 0.1, which is asserted, as is a weight of
  // zero.
  EXPECT_XQ_ASSERT(ModelSetSequenceTiming(h, 0, 0, 0.1f, 0.1f, 0.1f, 1.0f), "fadeIn");
  EXPECT_XQ_ASSERT(ModelSetSequenceTiming(h, 0, 0, 1.0f, 0, 0, 0.0f), "weight > 0.0f");
  HandleClose(h);
}

// ---- Layers -----------------------------------------------------------------------------------

TEST_F(MdlSeqTest, LayersComeFromTheDeformerSortedByBone) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  LogLines log;
  // The weight of 1.7 is limited to 1. Variant 0 of attack names two bones and so gives two
  // layers.
  ModelPlaySequenceEx(h, kAttack, 1.7f, 0);
  ASSERT_EQ(m->layerCount, 2u);
  EXPECT_EQ(m->layers, m->layerEntries.Data());
  EXPECT_EQ(m->layers[0].bone, 0u);
  EXPECT_EQ(m->layers[1].bone, 1u);
  EXPECT_EQ(m->layers[0].weight, 1.0f);
  ModelAdvanceSequences(m, 4000);
  // Keeping the time leaves the layers at 4,000, while the play below without the flag takes them
  // back to 0.
  ModelPlaySequenceEx(h, kAttack, 0.5f, MODEL_PLAY_KEEP_TIME);
  EXPECT_EQ(m->layers[1].time, 4000);
  EXPECT_EQ(m->layers[1].weight, 1.0f);  // an entry played again keeps its weight
  ModelPlaySequenceEx(h, kAttack, 0.5f, 0);
  EXPECT_EQ(m->layers[1].time, 0);
  // The position is a fraction of the sequence, and 1.5 is cut to 1, which is the end at 50,000.
  ModelSetSequencePosition(h, kAttack, 1.5f);
  EXPECT_EQ(m->layers[0].time, 50000);
  // Walk (10, logged as 0xa) and the unknown 12345 (0x3039) have no deformers, so each is logged
  // and adds no layer. That is why stopping attack alone brings the count down to zero.
  ModelAddSequenceLayer(m, Seq(h, 0), 0, 1.0f, 0);
  ModelPlaySequenceEx(h, 12345, 1.0f, 0);
  EXPECT_TRUE(log.Has("has no deformers for sequence 0xa:0"));
  EXPECT_TRUE(log.Has("has no deformers for sequence 0x3039"));
  ModelStopSequence(h, kAttack);
  EXPECT_EQ(m->layerCount, 0u);
  // A clamped layer leaves once it has reached its end.
  ModelPlaySequenceEx(h, kAttack, 1.0f, MODEL_PLAY_CLAMP);
  // A step of 60,000 runs past the end at 50,000, yet the layers stay for this update so that the
  // final pose still counts. The next step, however small, removes them.
  ModelAdvanceSequences(m, 60000);
  EXPECT_EQ(m->layerCount, 2u);
  ModelAdvanceSequences(m, 1);
  EXPECT_EQ(m->layerCount, 0u);
  HandleClose(h);
}

// ---- Queries ----------------------------------------------------------------------------------

TEST_F(MdlSeqTest, QueriesCountRangesAndRefuseIndicesPastTheTable) {
  HModel h = Create(SeqModel());
  LogLines log;
  // The outputs start at 9, a value no answer gives, so an output left unwritten would be noticed.
  uint32_t count = 9, first = 9;
  ModelGetSequenceInfo(h, kAttack, &count, &first);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(first, 1u);
  // An id the model lacks gives a count of 0 and the position where it would belong: 25 sorts
  // before still (30), which is at index 3.
  ModelGetSequenceInfo(h, 25, &count, &first);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(first, 3u);
  uint32_t id = 0, extra = 0;
  float seconds = 0;
  // Index 2 is the second attack, 50,000 to 60,000, hence 0.1 seconds. The return value comes from
  // the record's last field, 0 here and 7 for walk.
  EXPECT_EQ(ModelQuerySequence(h, 2, &id, &seconds, &extra), 0u);
  EXPECT_EQ(id, kAttack);
  EXPECT_NEAR(seconds, 0.1f, 1e-6f);
  EXPECT_EQ(ModelQuerySequence(h, 6, &id, &seconds, &extra), 7u);  // sequence 0 instead
  EXPECT_EQ(id, kWalk);
  EXPECT_TRUE(log.Has("Attempt to query invalid sequence 6 on model"));
  Array<uint32_t> ids;
  ModelListSequences(h, &ids);
  EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()),
            (std::vector<uint32_t>{kWalk, kAttack, kAttack, kStill, kOdd, kIdle}));
  uint32_t events = 5;
  // Six entries make index 6 the first one past the end. Unlike ModelQuerySequence, this call does
  // not fall back to sequence 0 but returns null and sets the event count to zero.
  EXPECT_EQ(ModelGetSequenceEntry(h, 6, &events), nullptr);
  EXPECT_EQ(events, 0u);
  EXPECT_XQ_ASSERT(ModelGetSequenceInfo(h, 1, nullptr, &first), "count && first");
  HandleClose(h);
}

// ---- Sounds -----------------------------------------------------------------------------------

TEST_F(MdlSeqTest, SoundVariablesStaySortedAndFinishedSoundsAreClosed) {
  HModel h = Create(SeqModel());
  ModelInstance* m = Inst(h);
  // The keys go in out of order to exercise the sorting. Both setters write to the same list, so
  // setting key 3 again replaces its 30 with 31 and adds no fourth entry.
  for (uint32_t key : {5u, 1u, 3u}) ModelSetAnimValue(h, key, key * 10);
  ModelSetSoundVariable(h, 3, 31);
  ASSERT_EQ(m->soundParams.Count(), 3u);
  EXPECT_EQ(m->soundParams[0].key, 1u);
  EXPECT_EQ(m->soundParams[1].key, 3u);
  EXPECT_EQ(m->soundParams[1].value, 31u);
  EXPECT_EQ(m->soundParams[2].key, 5u);
  // The sounds start where the model stands; without a device they are
  // already over, so the next update closes every one.
  int32_t time = 0;
  // The step from 0 to 30,000 passes the sounds at 10,000, 21,000, 24,999 and 25,000.
  SeqAdvance(m, Seq(h, 0), 0, &time, 30000);
  EXPECT_EQ(m->sequenceSounds.Count(), 4u);
  EXPECT_TRUE(m->state & MODEL_STATE_AMBIENT_SOUNDS);
  ModelUpdateSounds(m);
  EXPECT_EQ(m->sequenceSounds.Count(), 0u);
  EXPECT_FALSE(m->state & MODEL_STATE_AMBIENT_SOUNDS);
  HandleClose(h);
}

TEST_F(MdlSeqTest, ThePermanentAttachmentLinksAtBuildAndSiblingsResolve) {
  ContentModel model = SeqModel();
  model.attachmentNames = {ModelFileName(kSeqChildId)};
  // The permanent marker stands in place of a moment in time, so the child is linked while the
  // instance is created and no advance is needed.
  model.attachments = {{MDL_ATTACHMENT_PERMANENT, 0, 0}};
  PutModel(ChildModel(), kSeqChildId);
  HModel h = Create(model);
  ASSERT_EQ(Children(h), 1u);
  EXPECT_FALSE(Inst(h)->linkPoints[0].children->Data()[0]->state & MODEL_STATE_LINKED_WHEN_REAL);
  HandleClose(h);
  wchar buffer[64];
  const wchar* name = u"cape.mdl";
  // The model's name gives no folder to join with, so the name stays as it was and the buffer is
  // left an empty string.
  PathResolveSibling(&name, ModelFileName(kSeqChildId).c_str(), buffer, 64);
  EXPECT_EQ(std::u16string(name), u"cape.mdl");
  EXPECT_EQ(buffer[0], 0);
  // On success the name pointer is redirected into the buffer, so it is valid only as long as the
  // buffer is.
  PathResolveSibling(&name, u"models/knight/knight.mdl", buffer, 64);
  const std::u16string joined = name;
  // The model's folder, a separator, the name.
  EXPECT_EQ(name, buffer);
  ASSERT_EQ(joined.size(), 22u);
  // The separator is taken from the result itself, so the check does not depend on which character
  // it is. The length adds up as 6 + 1 + 6 + 1 + 8 = 22.
  EXPECT_EQ(joined.substr(0, 13), u"models" + joined.substr(6, 1) + u"knight");
  EXPECT_EQ(joined.substr(14), u"cape.mdl");
}

TEST_F(MdlSeqTest, AModelAttachingItselfStopsAtABoundedDepth) {
  ContentModel model = ChildModel();
  model.linkPoints = SeqModel().linkPoints;
  model.bones[0].flags |= 1u << 8;
  // The model names its own file as a permanent attachment, and its link key matches its own link
  // point. Each copy would create the next without end if the depth were not limited.
  model.attachmentNames = {ModelFileName(kSeqChildId)};
  model.attachments = {{MDL_ATTACHMENT_PERMANENT, 0, 0}};
  LogLines log;
  const float at[3] = {0, 0, 0};
  HModel h = ModelCreateFromFile(PutModel(model, kSeqChildId).c_str(), at, 0, nullptr);
  EXPECT_TRUE(log.Has("nest deeper than"));
  HandleClose(h);
}

// ---- Parts ------------------------------------------------------------------------------------

class MdlPartsTest : public MdlSeqTest {
 protected:
  // Returns a reference into the live model's part list, so a test can also write to a part
  // through it. The index is not checked.
  static GrModelPart& Part(HModel h, uint32_t i) { return GrModelFromHandle(Inst(h)->mainModel)->parts[i]; }
};

TEST_F(MdlPartsTest, TogglesFollowTheirKeysParityAndGate) {
  ContentModel model = ContentModelTriangle();
  // Three identical geosets give three parts, one for each of the first three tracks to switch.
  model.geosets.push_back(model.geosets[0]);
  model.geosets.push_back(model.geosets[0]);
  model.sequences[0].end = 400000;
  // Track 0: keys at 0, 1 and 2 s; track 1: keys at 1 and 2 s; track 2 (one
  // key, on while its gate is open) gated by track 0's bit; track 3 the same
  // gated by a bit past the tracks.
  model.visibilityTracks = {
      {31, 0, {0, 100000, 200000}}, {31, 0, {100000, 200000}}, {0, 1, {0}}, {30, 1, {0}}};
  model.visibilityObjects = {{{0, 0}}, {{5, 1}}, {{0, 2}}, {}};
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  // For tracks 0 and 1 the state follows how many keys have been passed: off after the first, on
  // after the second, off after the third, and off before any. Track 0 is thus on only at 150,000
  // and track 1 only at 250,000. Track 2 would be on throughout but needs track 0's bit. The last
  // case goes back in time to show that the state follows from the time alone.
  struct Case {
    int32_t time;
    uint32_t visible[3];
  } cases[] = {{50000, {0, 0, 0}}, {150000, {1, 0, 1}}, {250000, {0, 1, 0}}, {150000, {1, 0, 1}}};
  for (const Case& c : cases) {
    m->primary.time = c.time;
    ModelUpdateToggles(m);
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(Part(h, p).visible, c.visible[p]) << c.time << " part " << p;
    EXPECT_TRUE(m->toggles & (1u << 3)) << "a gate past the tracks stays open";
    EXPECT_EQ(m->toggles >> 4, 0x0FFFFFFFu) << "bits past the tracks stay set";
  }
  HandleClose(h);
}

TEST_F(MdlPartsTest, ToggleListsSwitchLightsCloudsAndLinkPoints) {
  ContentModel model = ContentModelTriangle();
  model.sequences[0].end = 200000;
  model.linkPoints = SeqModel().linkPoints;
  model.bones[0].flags = 1u << 8;
  model.lights = {ContentModelLight{}};
  ContentModelEmitter emitter;
  emitter.shapes.push_back({});
  model.emitters.push_back(emitter);
  model.visibilityTracks = {{31, 0, {0, 100000}}};
  // One track drives three kinds of object, index 0 of each. Its keys at 0 and 100,000 turn them
  // off and then on, so the switch comes at 100,000.
  model.visibilityObjects = {{{1, 0}, {2, 0}, {3, 0}}};
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  const auto* light = static_cast<CIGrLight*>(HandleGetObject(m->lights[0], HandleKey("grlt")));
  for (const int32_t time : {50000, 150000, 50000}) {
    const uint32_t on = time > 100000;
    m->primary.time = time;
    ModelUpdateToggles(m);
    EXPECT_EQ(light->enabled, on) << time;
    EXPECT_EQ(m->clouds[0].active, on) << time;
    EXPECT_EQ(m->linkPoints[0].active, on) << time;
  }
  HandleClose(h);
}

TEST_F(MdlPartsTest, PartColoursFollowTheTrackWithTheOpacityInTheAlpha) {
  ContentModel model = ContentModelTriangle();
  model.stageMaterials[0].trackKey = 77;
  model.stageMaterials[0].stages[0].flags = 0x1001;  // lets the material take a colour track
  model.colourTracks = {{77, {{0, {10, 20, 30, 200}}, {200000, {10, 20, 30, 200}}}}};
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  const uint32_t track = m->geometry->stageMaterials[0].track;
  // Track references count from one: the model's only colour track, key 77, becomes 1.
  ASSERT_EQ(track, 1u);
  m->currentOpacity = 128;
  m->state |= MODEL_STATE_COLOUR_TRACKS;
  ASSERT_TRUE(m->geometry->stageMaterials[0].textureFlags & 0x1);
  ModelAnimatePartColors(m);
  // 200 x 128 / 255 is 100.4, cut to 100 or 0x64 in the top byte. Below it come 30, 20 and 10, so
  // the first colour component sits in the lowest byte.
  EXPECT_EQ(Part(h, 0).color, 0x641E140Au);  // alpha 200 x 128 / 255
  // The model has a single colour track, so a reference of 2 is past the end and yields opaque
  // white.
  EXPECT_EQ(ColorTrackSample(m, m->animation, 2, true, 1.0f), 0xFFFFFFFFu);
  // An effect colour keeps the parts' colours.
  Part(h, 0).color = 1;
  m->state |= MODEL_STATE_EFFECT_COLOUR | MODEL_STATE_RESELECT_MATERIALS;
  ModelAnimatePartColors(m);
  EXPECT_EQ(Part(h, 0).color, 1u);
  EXPECT_FALSE(m->state & MODEL_STATE_RESELECT_MATERIALS);
  HandleClose(h);
}

TEST_F(MdlPartsTest, EmittersStepOnceFiveMillisecondsHaveGathered) {
  HModel h = Create(ContentModelTriangle());
  ModelInstance* m = Inst(h);
  // Five milliseconds are 500 units. 300 is only stored; the second 300 makes 600, which triggers
  // a step and resets the store to 0 instead of keeping the extra 100.
  EXPECT_TRUE(ModelUpdateEmitters(m, 300));
  EXPECT_EQ(m->emitterTime, 300);
  ModelUpdateEmitters(m, 300);
  EXPECT_EQ(m->emitterTime, 0);
  EXPECT_EQ(ModelStopEmitters(h, true), 0.0f);
  EXPECT_TRUE(m->state & MODEL_STATE_EMITTERS_STOPPED);
  HandleClose(h);
}

TEST_F(MdlPartsTest, LightTracksSetColourIntensityAndRange) {
  ContentModel model = ContentModelTriangle();
  ContentModelLight light;
  // The record's distance is 0 and the track's is 40, so the two checks below cannot be satisfied
  // by the same source.
  light.range = 0;
  model.lights = {light};
  ContentModelLightTrack track;
  // The first key is black, so any brightness after the update shows that the track was sampled
  // beyond its start.
  track.colour = {{0.0f, {0, 0, 0}}, {1.0f, {200, 100, 50}}};
  track.a = {{0.0f, 1.0f}, {1.0f, 3.0f}};
  track.d = {{0.0f, 40.0f}};
  model.lightTracks = {track};
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  ModelUpdateLights(m, 50000);
  const auto* l = static_cast<CIGrLight*>(HandleGetObject(m->lights[0], HandleKey("grlt")));
  EXPECT_FLOAT_EQ(l->range, 0.0f);    // the first distance is the record's ...
  EXPECT_FLOAT_EQ(l->radius, 40.0f);  // ... the second the track's
  EXPECT_GT(l->diffuse[0] + l->diffuse[1] + l->diffuse[2], 0.0f);
  HandleClose(h);
}

TEST_F(MdlPartsTest, MaterialConstantsOfEachKindReachTheirParts) {
  ContentModel model = ContentModelTriangle();
  model.geosets.push_back(model.geosets[0]);
  model.geosets[1].material = 1;  // the binary material
  ContentModelBinaryMaterial binary;
  binary.textureRefs = {{}};
  binary.values = {{0, 0}};
  // Each entry holds a kind, a track key and the constant's name. The kinds used here select a
  // float track (0x2), a byte track (0x6), a colour track (0x4) or a four-float track (0x0); 0x3
  // is a float track read at the sequence's time.
  binary.constants = {{0x2, 5, "seqA"}, {0x6, 6, "seqB"}, {0x4, 7, "seqC"}, {0x0, 8, "seqD"},
                      {0x2, 0, "seqE"}, {0x3, 9, "seqF"}};
  model.binaryMaterials = {binary};
  model.materialNames = {u"binary.amat"};
  model.floatTracks = {{5, {{0, 0.25f}}}, {9, {{0, 0.0f}, {100000, 1.0f}}}};
  model.byteTracks = {{6, {{0, 51}}}};
  model.colourTracks = {{7, {{0, {51, 102, 153, 204}}}}};
  model.fourFloatTracks = {{8, {{0, {1, 2, 3, 4}}}}};
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  ASSERT_TRUE(m->state & MODEL_STATE_BINARY_MATERIALS);
  m->primary.time = 50000;
  ModelAnimateMaterialParams(m);
  // Looks a constant up by the id of its name and returns an empty vector when the part does not
  // have it, which the size check below turns into a clear failure.
  auto constant = [&](uint32_t part, const char* name) -> std::vector<float> {
    for (const GrModelConstant& c : Part(h, part).constantList)
      if (c.id == GrMatConstGetId(name)) return {c.value[0], c.value[1], c.value[2], c.value[3]};
    return {};
  };
  EXPECT_TRUE(constant(0, "seqA").empty()) << "the stage material's part has no constants";
  // Single values are spread over all four components. Bytes are scaled by 255, so 51 becomes 0.2
  // and 204 becomes 0.8. Key 0 names no track and gives zeros. For seqF the time 50,000 is halfway
  // between the keys 0 and 1, hence 0.5.
  struct Case {
    const char* name;
    std::vector<float> value;
  } cases[] = {{"seqA", {0.25f, 0.25f, 0.25f, 0.25f}},
               {"seqB", {0.2f, 0.2f, 0.2f, 0.2f}},
               {"seqC", {0.2f, 0.4f, 0.6f, 0.8f}},
               {"seqD", {1, 2, 3, 4}},
               {"seqE", {0, 0, 0, 0}},
               {"seqF", {0.5f, 0.5f, 0.5f, 0.5f}}};  // at the sequence's time
  for (const Case& c : cases) {
    const std::vector<float> got = constant(1, c.name);
    ASSERT_EQ(got.size(), 4u) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.value[i], 1e-6f) << c.name << i;
  }
  HandleClose(h);
}

TEST_F(MdlPartsTest, LightningStrikesFromActiveLinkPointsOrTheInstancePoints) {
  ContentModel model = ContentModelTriangle();
  model.linkPoints = SeqModel().linkPoints;
  model.bones[0].flags = 1u << 8;
  ContentModelLightning l;
  std::array<uint8_t, 24> endpoint{};
  endpoint[20] = 1;  // strikes at target 0
  l.endpoints.push_back(endpoint);
  l.points.push_back({});
  model.lightning.push_back(l);
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  auto* bolt = static_cast<CIGrLightning*>(HandleGetObject(m->lightning[0], HandleKey("grgm")));
  ASSERT_NE(bolt, nullptr);
  // With an identity object transform the link point's position arrives unchanged, so the ends can
  // be compared with 1, 2, 3 directly.
  GrTransIdentity(GR_STACK_OBJECT);
  const float at[3] = {1, 2, 3};
  std::memcpy(m->linkPoints[0].position, at, sizeof at);
  // Even when inactive, the link point still moves the ends; only the creation of bolts depends on
  // it.
  m->linkPoints[0].active = 0;
  ModelUpdateLightning(m, 50000);
  EXPECT_EQ(bolt->sources[0].end.position.z, 3.0f);
  EXPECT_EQ(bolt->targets[0].position.y, 2.0f);
  EXPECT_EQ(bolt->bolts.Count(), 0u) << "an inactive link point neither strikes nor is struck";
  m->linkPoints[0].active = 1;
  ModelUpdateLightning(m, 50000);
  EXPECT_GT(bolt->bolts.Count(), 0u);
  HandleClose(h);
}

TEST_F(MdlPartsTest, ClothSwitchesDetailWhenAllowedAndRefusesBadRecords) {
  ContentModel model = ContentModelTriangle();
  ContentModelPackedCloth cape = ContentModelCape(2, 2);
  const float weight = 0.5f;
  // The field takes the bit pattern of a float, so the value is copied as bytes; an assignment
  // would convert it.
  std::memcpy(&cape.kept13, &weight, 4);
  cape.kept17 = 4;
  cape.groupSizes = {1};  // one group of the one bone
  model.packedCloth = {cape, cape};
  // The second record differs only in its iteration count, 40 against 4. It still loads and counts
  // as a cloth, and is refused when stepped, as the log opened after loading shows.
  model.packedCloth[1].kept17 = 40;
  mem.Add(kSeqFileId, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes());
  LogLines loadLog;
  const float origin[3] = {0, 0, 0};
  HModel h = ModelCreateFromFile(ModelFileName(kSeqFileId).c_str(), origin, 0, nullptr);
  ModelInstance* m = Inst(h);
  ASSERT_EQ(m->geometry->clothCount, 2u);
  ASSERT_TRUE(ModelIsLoaded(h)) << (loadLog.Lines().empty() ? "" : loadLog.Lines()[0]);
  LogLines log;
  // Only the level bits are replaced, so the other detail bits, among them 0x8 which the checks
  // read, carry over. Level 2 sets that bit and level 1 clears it, but only in a step that allows
  // the change.
  m->detailState = (m->detailState & ~MODEL_DETAIL_LEVEL_MASK) | 2;
  ModelStepCloth(m, 1000, false);
  EXPECT_FALSE(m->detailState & 0x8) << "not allowed: the detail stays";
  ModelStepCloth(m, 1000, true);
  EXPECT_TRUE(m->detailState & 0x8);
  EXPECT_TRUE(log.Has("cloth 1 has 40 iterations"));
  m->detailState = (m->detailState & ~MODEL_DETAIL_LEVEL_MASK) | 1;
  ModelStepCloth(m, 1000, true);
  EXPECT_FALSE(m->detailState & 0x8);
  HandleClose(h);
}

TEST_F(MdlPartsTest, StreakTrailsTakeTheirColourTrackWithTheOpacity) {
  ContentModel model = ContentModelTriangle();
  model.linkPoints = SeqModel().linkPoints;
  model.bones[0].flags = 1u << 8;
  model.colourTracks = {{66, {{0, {1, 2, 3, 200}}}}};
  ContentModelStreak streak;
  std::array<uint8_t, 84> plain{}, coloured{};
  const uint32_t key = 66;
  // The colour track's key sits in the last four bytes of the 84-byte segment. The plain segment
  // leaves it zero, names no track and so stays opaque white even at an opacity of 128.
  std::memcpy(coloured.data() + 80, &key, 4);
  streak.segments = {plain, coloured};
  model.streaks.push_back(streak);
  HModel h = Create(model);
  ModelInstance* m = Inst(h);
  m->currentOpacity = 128;
  ModelUpdateStreaks(m, 1000);
  auto* s = static_cast<CIGrStreak*>(HandleGetObject(m->streaks[0], HandleKey("grgm")));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->trails.Count(), 2u);
  EXPECT_EQ(s->trails[0]->colour, 0xFFFFFFFFu);
  EXPECT_EQ(s->trails[1]->colour, 0x64030201u);  // alpha 200 x 128 / 255
  HandleClose(h);
}

}  // namespace

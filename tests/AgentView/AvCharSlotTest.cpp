// The character's slots on the slot character: state bits, the stored
// sequence and its speed, the hand-over to the model at draw, the movement,
// stand and idle choices, cinematics and the hit sound's body part.
#include "Base/rtl/RandomApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Text/TextApi.h"
#include "Engine/Model/MdlInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvSlotKit.h"

#include <cmath>
#include <map>
#include <string>

namespace {

TEST(AvCharSlotBitsTable, StartingASlotOverAnother) {
  struct Case {
    uint32_t current, next, before, after;
  };
  const Case cases[] = {
      {63, 17, 0, 0x8},          // none to walking
      {17, 24, 0x8, 0x8},        // walk to run: still moving
      {17, 2, 0x48, 0x40},       // stopping clears only the walk's bits
      {41, 42, 0x20, 0x20},      // attack after attack
      {41, 2, 0x20, 0},          // the stand drops attacking
      {41, 3, 0x20, 0x20},       // the combat stands keep it
      {41, 7, 0x20, 0x20},
      {35, 17, 0x21, 0x9},       // waiting's attack bit goes, other bits stay
      {46, 2, 0x1, 0},           // casting ends
      {12, 13, 0x2, 0x2},        // emote to emote
      {55, 57, 0x410, 0x410},    // knock-down to lying
      {58, 2, 0x414, 0x4},       // getting up ends the knock-down
      {2, 62, 0, 0x400},         // dying blocks the queue
  };
  for (const Case& c : cases)
    EXPECT_EQ(AvCharSlotBits(c.before, c.current, c.next), c.after) << c.current << " to " << c.next;
}

class AvCharSlotTest : public AvSlotKit {
 protected:
  void SetUp() override {
    AvSlotKit::SetUp();
    view = SlotChar(4);
    ASSERT_NE(view, nullptr);
  }
  int32_t Stand() const { return IndexOf(view, AvSeqKey(AV_SLOT_KIT_STAND, 'u')); }
  const ModelInstance* Model() const { return ModelFromHandle(view->model); }

  AvCharView* view = nullptr;
};

TEST_F(AvCharSlotTest, PlayingASlotMakesItCurrentWithItsBitsAndSequence) {
  const int32_t walk = IndexOf(view, AvSeqKey(AV_SLOT_KIT_WALK, 's'));
  AvCharPlaySlot(view, 17, AV_SLOT_KIT_WALK, walk, AV_SEQ_NATURAL);
  EXPECT_EQ(view->animSlot, 17u);
  EXPECT_EQ(view->animBits, uint32_t(AV_ANIM_MOVING));
  EXPECT_EQ(view->sequenceName, AV_SLOT_KIT_WALK);
  EXPECT_EQ(view->sequenceIndex, walk);
  EXPECT_NEAR(view->sequenceDuration, AV_SLOT_KIT_WALK_SECONDS, 1e-6f);
  AvCharPlaySlotFound(view, 24, AV_SEQ_NATURAL);  // the run, found in 'w'
  EXPECT_EQ(view->sequenceIndex, IndexOf(view, AvSeqKey(AV_SLOT_KIT_RUN, 'w')));
  AvCharPlaySlotFound(view, 57, AV_SEQ_NATURAL);  // in no stance: played without a sequence
  EXPECT_EQ(view->animSlot, 57u);
  EXPECT_EQ(view->sequenceIndex, -1);
  EXPECT_XQ_ASSERT(AvCharPlaySlot(view, 63, 0, -1, AV_SEQ_NATURAL), "no such animation slot");
}

TEST_F(AvCharSlotTest, TheSequenceRestartsWhenItChangesOrDoesNotLoop) {
  struct Case {
    const char* what;
    int32_t playing;
    uint32_t bits;
    bool restart;
  };
  const int32_t stand = Stand();
  const Case cases[] = {
      {"the same looping one", stand, AV_ANIM_LOOPING, false},
      {"the same one-shot", stand, 0, true},
      {"another", stand + 1, AV_ANIM_LOOPING, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->sequenceIndex = c.playing;
    view->animBits = c.bits;
    view->charFlags &= ~(AV_CHAR_RESTART_SEQUENCE | AV_CHAR_SCHEDULE_SEQUENCE);
    AvCharSetSequence(view, AV_SLOT_KIT_STAND, stand, AV_SEQ_NATURAL);
    EXPECT_TRUE(view->charFlags & AV_CHAR_SCHEDULE_SEQUENCE);
    EXPECT_EQ((view->charFlags & AV_CHAR_RESTART_SEQUENCE) != 0, c.restart);
  }
}

// The speed is the natural duration over the wanted one; past 50, or for a
// wanted time that is not positive, natural speed with a line behind the name.
TEST_F(AvCharSlotTest, TheSpeedAndItsLimit) {
  struct Case {
    float wanted;
    int32_t index;  // -2: the stand
    float duration, speed;
    bool logged;
  };
  const Case cases[] = {
      {AV_SEQ_NATURAL, -2, 1, 1, false}, {0.5f, -2, 1, 2, false},  {0.02f, -2, 1, 50, false},
      {0.01f, -2, 1, 1, true},           {0, -2, 1, 1, true},      {-1, -2, 1, 1, true},
      {NAN, -2, 1, 1, true},             {-INFINITY, -2, 1, 1, true}, {0.01f, -1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    log.Clear();
    view->animSpeed = 7;
    AvCharSetSequence(view, AV_SLOT_KIT_STAND, c.index == -2 ? Stand() : c.index, c.wanted);
    EXPECT_NEAR(view->sequenceDuration, c.duration, 1e-6f);
    EXPECT_NEAR(view->animSpeed, c.speed, 1e-4f);
    // Through the character's log: behind its name, or its agent id without one.
    EXPECT_EQ(log.Count("agent 4: Animation scale limit exceeded"), c.logged ? 1u : 0u);
  }
}

TEST_F(AvCharSlotTest, TheDrawHandsTheSequenceToTheModel) {
  struct Case {
    const char* what;
    uint32_t slot;
    bool drawn;
    uint32_t played;  // play flags; 0xFF: not played
    bool looping;
  };
  const int32_t hit = IndexOf(view, AvSeqKey(0x338019B5, 'u'));
  const Case cases[] = {
      {"looping before the model is ready", 2, false, 0x2, true},
      {"looping", 2, true, 0x0, true},
      {"one-shot", 53, true, 0x4, false},
      {"dead", 61, true, 0x7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->animBits = 0;
    view->sequenceIndex = -1;
    if (c.drawn) view->flags |= AV_FLAG_DRAWN;
    else view->flags &= ~AV_FLAG_DRAWN;
    const int32_t index = c.slot == 2 ? Stand() : hit;
    AvCharPlaySlot(view, c.slot, 0, index, AV_SEQ_NATURAL);
    AvCharApplySequence(view);
    EXPECT_EQ(Model()->primary.sequence, &Model()->animation->sequences[index]);
    EXPECT_EQ(Model()->primaryFlags, c.played);
    EXPECT_EQ((view->animBits & AV_ANIM_LOOPING) != 0, c.looping);
    EXPECT_EQ(view->charFlags & (AV_CHAR_RESTART_SEQUENCE | AV_CHAR_SCHEDULE_SEQUENCE), 0u);
  }
  // Without a sequence the model keeps what it plays; the bits still follow the slot.
  const ModelSequence* before = Model()->primary.sequence;
  AvCharPlaySlot(view, 2, 0, -1, AV_SEQ_NATURAL);
  AvCharApplySequence(view);
  EXPECT_EQ(Model()->primary.sequence, before);
  EXPECT_TRUE(view->animBits & AV_ANIM_LOOPING);
  // The view's draw applies it.
  AvCharPlaySlot(view, 2, 0, Stand() + 1, AV_SEQ_NATURAL);
  view->CollectDraw(false, 0, &drawn);
  EXPECT_EQ(Model()->primary.sequence, &Model()->animation->sequences[Stand() + 1]);
  EXPECT_EQ(view->charFlags & (AV_CHAR_RESTART_SEQUENCE | AV_CHAR_SCHEDULE_SEQUENCE), 0u);
}

// Developer mode: each sequence a view starts reaches the animation monitor
// once, with the texts of its columns; the view's going then removes the row.
TEST_F(AvCharSlotTest, DeveloperModeReportsEachSequenceAViewStarts) {
  constexpr uint32_t kAnn = 21;
  NamedCharAgent(kAnn, u"Ann");
  auto* ann = new AvCharView(kAnn, 0, 1, 0);
  ASSERT_TRUE(AvManagerAdd(ann));
  Dress(ann);
  const std::u16string file = u"0x3F009";  // AV_KIT_SLOT_FILE: the set's name encodes the file id
  ASSERT_EQ(AV_KIT_SLOT_FILE, 0x3F009u);
  const int32_t walk = IndexOf(ann, AvSeqKey(AV_SLOT_KIT_WALK, 's'));
  ASSERT_NE(walk, -1);
  struct Case {
    const char* what;
    bool developer;
    uint32_t slot, name;
    int32_t index;
    float wanted;
    const char16_t* sequence;   // null: nothing reported
    std::u16string animation;
  };
  const std::string index = std::to_string(walk);
  const std::u16string walkText = file + u"  #" + std::u16string(index.begin(), index.end()) + u"  0.80 s";
  const Case cases[] = {
      {"off in a new world", false, 17, AV_SLOT_KIT_WALK, walk, AV_SEQ_NATURAL, nullptr, u""},
      {"on: the walk", true, 17, AV_SLOT_KIT_WALK, walk, AV_SEQ_NATURAL, u"365BE353", walkText},
      {"a scaled walk shows its speed", true, 17, AV_SLOT_KIT_WALK, walk, 0.4f, u"365BE353", walkText + u"  x2.00"},
      {"a sequence the model lacks", true, 2, AV_SLOT_KIT_STAND, -1, AV_SEQ_NATURAL, u"33E46F23", file + u"  none"},
      {"off again", false, 17, AV_SLOT_KIT_WALK, walk, AV_SEQ_NATURAL, nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (AgDevIsOn() != c.developer) AgDevToggle();
    events.Take();
    AvCharPlaySlot(ann, c.slot, c.name, c.index, c.wanted);
    AvCharApplySequence(ann);
    AvCharApplySequence(ann);  // nothing new started: no second report
    const auto reports = events.Of<GameEvtGmAnimReport>();
    if (!c.sequence) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    const auto* r = reports[0]->RecordAs<GameEvtGmAnimReport>();
    EXPECT_EQ(r->agent, kAnn);
    EXPECT_EQ(std::u16string(r->name), std::u16string(TextFormatId(8, 7, u"Ann", 0)));
    EXPECT_EQ(std::u16string(r->sequence), std::u16string(c.sequence));
    EXPECT_EQ(std::u16string(r->animation), c.animation);
  }
  // The reported view's going removes its row; an unreported one's says nothing.
  events.Take();
  AvManagerRemove(view);
  AvManagerRemove(ann);
  const auto gone = events.Of<GameEvtAvCharGone>();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]->Value(), kAnn);
}

TEST_F(AvCharSlotTest, TheMovementSlotByOctantAndRow) {
  constexpr float kSlotPi = 3.14159265f;
  // Slots by row and octant (0 ahead, 4 behind, 1-3 on one side, 5-7 on the other).
  const uint32_t rows[5][8] = {
      {29, 29, 29, 20, 18, 19, 29, 29},
      {30, 30, 26, 20, 18, 19, 25, 30},
      {21, 23, 26, 20, 18, 19, 25, 22},
      {24, 28, 26, 20, 18, 19, 25, 27},
      {17, 17, 17, 20, 18, 19, 17, 17},
  };
  struct Row {
    const char* what;
    uint32_t state;
    bool player, combat;
    float speed;
  };
  const Row rowCases[5] = {
      {"state 0x8", 0x8, true, true, 400},
      {"a player at 315", 0, true, false, 315.01f},
      {"in combat at 150", 0, false, true, 150.01f},
      {"at 150", 0, true, false, 150.01f},  // a player below 315
      {"walking", 0, false, true, 149.9f},
  };
  // Octants by angle from the facing in degrees; the side of positive angles is the larger number.
  struct Turn {
    float degrees;
    uint32_t octant;
  };
  const Turn turns[] = {{0, 0},    {22, 0},   {23, 7},    {-23, 1},   {67, 7},   {68, 6},    {-68, 2},
                        {112, 6},  {113, 5},  {-113, 3},  {157, 5},   {158, 4},  {-158, 4},  {180, 4}};
  const float facing = 0.7f;
  view->facing = {std::cos(facing), std::sin(facing)};
  for (uint32_t r = 0; r < 5; ++r) {
    const Row& row = rowCases[r];
    SCOPED_TRACE(row.what);
    view->shown.stateFlags = row.state;
    view->playerNumber = row.player ? 2 : 0;
    view->charFlags = row.combat ? AV_CHAR_IN_COMBAT : 0;
    for (const Turn& t : turns) {
      const float a = facing + t.degrees * kSlotPi / 180;
      view->velocity = {row.speed * std::cos(a), row.speed * std::sin(a), 0};
      EXPECT_EQ(AvCharMoveSlot(view), rows[r][t.octant]) << t.degrees;
    }
  }
  // Standing still: turning in place, or none.
  view->velocity = {0, 0, 0};
  const std::pair<uint32_t, uint32_t> still[] = {{AV_FLAG_TURN_UP, 31}, {AV_FLAG_TURN_DOWN, 32}, {0, 63}};
  for (const auto& [flag, slot] : still) {
    view->flags = (view->flags & ~(AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN)) | flag;
    EXPECT_EQ(AvCharMoveSlot(view), slot);
  }
}

TEST_F(AvCharSlotTest, StandAndIdleSlots) {
  struct Case {
    const char* what;
    uint32_t charFlags, state, entry;
    uint32_t slot;
  };
  const Case fixed[] = {
      {"dead", AV_CHAR_DEAD | AV_CHAR_IN_COMBAT, 0x4000, 0, 61},
      {"state 0x4000", AV_CHAR_IN_COMBAT, 0x6000, 0, 0},
      {"state 0x2000", AV_CHAR_IN_COMBAT, 0x2000, 0x8000, 1},
      {"at peace", 0, 0, 0, 2},
  };
  for (const Case& c : fixed) {
    view->charFlags = c.charFlags;
    view->shown.stateFlags = c.state;
    view->entryFlags = c.entry;
    for (int k = 0; k < 20; ++k) EXPECT_EQ(AvCharStandSlot(view), c.slot) << c.what;
  }
  // Combat stands: slot 7 five times in eight; an entry with 0x8000 takes
  // them about once in four outside combat.
  auto tally = [&](uint32_t charFlags, uint32_t entry) {
    view->charFlags = charFlags;
    view->shown.stateFlags = 0;
    view->entryFlags = entry;
    std::map<uint32_t, int> n;
    for (int k = 0; k < 10000; ++k) ++n[AvCharStandSlot(view)];
    return n;
  };
  RandSeed(21, 22);
  std::map<uint32_t, int> combat = tally(AV_CHAR_IN_COMBAT, 0);
  EXPECT_EQ(combat.size(), 2u);
  EXPECT_NEAR(combat[7], 6250, 250);
  EXPECT_NEAR(combat[3], 3750, 250);
  std::map<uint32_t, int> restless = tally(0, 0x8000);
  EXPECT_EQ(restless.size(), 3u);
  EXPECT_NEAR(restless[7] + restless[3], 2500, 200);
  EXPECT_NEAR(restless[7], 2500 * 5 / 8, 150);

  // Idle: dead first, then moving, then standing.
  view->charFlags = 0;
  view->entryFlags = 0;
  view->velocity = {100, 0, 0};
  view->facing = {1, 0};
  EXPECT_EQ(AvCharIdleSlot(view), 17u);
  view->charFlags = AV_CHAR_DEAD;
  EXPECT_EQ(AvCharIdleSlot(view), 61u);
  view->charFlags = 0;
  view->velocity = {0, 0, 0};
  EXPECT_EQ(AvCharIdleSlot(view), 2u);
}

// A new view stands (dead: lies dead; posing: holds its pose in slot 16); an
// update plays the movement slot unless a higher slot plays, and the stand
// when the character stops.
TEST_F(AvCharSlotTest, CreationStandsAndTheUpdateMovesAndStops) {
  struct Start {
    uint32_t state, slot;
  };
  uint32_t id = 10;
  for (const Start& c : {Start{0, 2}, Start{AV_STATE_DEAD, 61}, Start{AV_STATE_POSE, 16}}) {
    AvCharDataGet(++id, true)->stateFlags = c.state;
    AvCharView* v = SlotChar(id);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->animSlot, c.slot) << c.state;
  }
  const Vec2 p = Flat();
  view->velocity = {400, 0, 0};  // averaged with the agent world's 0 to 200 a second
  AgWorldClear(1);
  Agent(view->agentId, p.x + 30, p.y);
  view->Update(0.1f);
  EXPECT_EQ(view->animSlot, 24u);
  EXPECT_EQ(view->sequenceIndex, IndexOf(view, AvSeqKey(AV_SLOT_KIT_RUN, 'w')));
  EXPECT_TRUE(view->animBits & AV_ANIM_MOVING);
  view->Update(0.1f);  // not moved: stops
  EXPECT_EQ(view->animSlot, 2u);
  EXPECT_FALSE(view->animBits & AV_ANIM_MOVING);
  AvCharPlaySlot(view, 41, 0, -1, AV_SEQ_NATURAL);  // an attack outranks moving
  view->velocity = {400, 0, 0};
  AgWorldClear(1);
  Agent(view->agentId, p.x + 60, p.y);
  view->Update(0.1f);
  EXPECT_EQ(view->animSlot, 41u);
}

TEST_F(AvCharSlotTest, CinematicsPlayBelowTheirPriorityAndEndOnlyFromTheLoop) {
  const uint32_t stand = AvSeqKey(AV_SLOT_KIT_STAND, 'u');
  AvCharPlaySlot(view, 61, 0, -1, AV_SEQ_NATURAL);
  EXPECT_EQ(AvCharPlayCinematic(view, stand, true, 1), 768);
  EXPECT_EQ(view->animSlot, 61u);
  AvCharPlaySlot(view, 2, 0, -1, AV_SEQ_NATURAL);
  EXPECT_EQ(AvCharPlayCinematic(view, 0x12345, true, 1), -1);
  EXPECT_EQ(view->animSlot, 2u);

  EXPECT_EQ(AvCharPlayCinematic(view, stand, false, 2), 0);
  EXPECT_EQ(view->animSlot, 59u);
  EXPECT_EQ(view->sequenceIndex, Stand() + 1);
  EXPECT_EQ(view->animSpeed, 1.0f);
  AvCharEndCinematic(view);  // not the loop: stays
  EXPECT_EQ(view->animSlot, 59u);
  EXPECT_EQ(AvCharPlayCinematic(view, stand, true, 3), 0);  // 59 does not outrank a cinematic
  EXPECT_EQ(view->animSlot, 60u);
  EXPECT_EQ(view->sequenceIndex, Stand() + 2);
  view->velocity = {0, 0, 0};
  AvCharEndCinematic(view);
  EXPECT_EQ(view->animSlot, 2u);
  EXPECT_EQ(view->sequenceName, stand);
}

TEST_F(AvCharSlotTest, TheHitSoundsBodyPartByThreeRandomBits) {
  RandSeed(31, 32);
  std::map<uint32_t, int> n;
  for (int k = 0; k < 8000; ++k) ++n[AvCharRandomBodyPart()];
  const std::map<uint32_t, int> expected = {{2, 3000}, {3, 2000}, {4, 1000}, {5, 1000}, {6, 1000}};
  ASSERT_EQ(n.size(), expected.size());
  for (const auto& [part, count] : expected) EXPECT_NEAR(n[part], count, 150) << part;
}

}  // namespace

// What a character's effects show when they run: the stance of the weapons
// in hand, damage numbers and their events, each effect kind's changes, and
// death and resurrection through the state flags.
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvCharActInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvActKit.h"

#include <bit>
#include <functional>
#include <vector>

namespace {

// Effect params are plain 32-bit words, so a float travels as its bit pattern. A numeric
// conversion would cut 0.25f down to 0.
uint32_t AvEffTestBits(float f) { return std::bit_cast<uint32_t>(f); }

// Pure table check without views. A non-zero modifier 598 moves main type 6 from stance 6 to 3.
// Modifier 587 picks the hit index of types 22 and 26: for type 26 the value 8 gives 14, while 99
// falls back to 3. Off-hand 24 changes only the stance, so type 27 keeps hit index 7 while its
// stance goes from 2 to 1.
TEST(AvCharWeaponStanceTable, StanceAndHitIndexByMainHandAndTheOffHandRule) {
  struct Row {
    // The two hand types and the two modifier values are the inputs; the next two fields are the
    // expected results.
    uint32_t main, off, mod598, mod587;
    uint32_t stance, hit;
  };
  const Row rows[] = {
      {2, 46, 0, 0, 2, 2},    {5, 46, 0, 0, 4, 1},     {6, 46, 1, 0, 3, 0},    {6, 46, 0, 0, 6, 0},
      {15, 46, 0, 0, 3, 3},   {22, 46, 0, 4, 7, 12},   {26, 46, 0, 8, 8, 14},  {26, 46, 0, 99, 8, 3},
      {27, 46, 0, 0, 2, 7},   {28, 46, 0, 0, 5, 0},    {42, 46, 0, 0, 5, 0},   {32, 46, 0, 0, 9, 4},
      {35, 46, 0, 0, 10, 5},  {36, 46, 0, 0, 11, 6},   {46, 46, 0, 0, 0, 0},   {7, 46, 0, 0, 0, 0},
      // The off-hand of type 24 gives stance 1, except beside types 22 and 36.
      {27, 24, 0, 0, 1, 7},   {46, 24, 0, 0, 1, 0},    {36, 24, 0, 0, 11, 6},  {22, 24, 0, 3, 7, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "main " << r.main << " off " << r.off);
    const AvCharStance s = AvCharWeaponStance(r.main, r.off, r.mod598, r.mod587);
    EXPECT_EQ(s.stance, r.stance);
    EXPECT_EQ(s.hitIndex, r.hit);
  }
}

// Each test works on the kit's pair of views: the actor as the source of an effect, the target as
// the view that shows it. Run drives a single effect without waiting for a queue step, and the
// kit's event and log records show what came out.
class AvCharEffectTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    // The pair has to exist before the camera and the health lines below, which read through
    // target.
    Pair();
    // Floating texts and numbers need a camera near the views.
    AvSeqSetCamera({target->position.x + 100, target->position.y, target->position.z}, target->position);
    // With a maximum of 200, a fraction of 0.25 is 50 points. Both the shown values and the
    // character's data get it, because a view with no effect waiting takes its shown values from
    // the data.
    target->shown.health.maximum = 200;
    target->data->health.maximum = 200;
  }
  void TearDown() override {
    // The items go before the kit is torn down, so that no test leaves its ids behind for the
    // next.
    for (uint32_t id : items) ItCliItemFree(id);
    AvActKit::TearDown();
  }
  // An unattached effect of the target, run at once.
  void Run(uint32_t kind, std::vector<uint32_t> params) {
    // Queues the effect, fills in its words and runs it directly. A null action is the sign that
    // the effect hangs on no action. The caller must keep the number of words within e->params,
    // since the loop copies all of them; words not given stay as the queue call left them.
    IAgentView::EffectChar* e = AvCharQueueEffect(target, kind);
    ASSERT_EQ(e->action, nullptr);
    for (size_t k = 0; k < params.size(); ++k) e->params[k] = params[k];
    AvCharRunEffect(e);
  }
  // Only the id and type vary in a way the stance tests care about. The id is remembered so that
  // TearDown can free the item.
  void Item(uint32_t id, uint32_t type) {
    ItCliItemSet(id, 1000 + id, type, 0, 0, 0, 0, 0, 0, nullptr);
    items.push_back(id);
  }
  std::vector<uint32_t> items;
};

// Who sees a number depends on whether the own character is the target or the source: between two
// strangers the colour is 0 and nothing shows. The damage event carries positive points (200 *
// 0.25 = 50), the floating number keeps the sign (-50). A foe hit by the own character gets a
// number but no damage event.
TEST_F(AvCharEffectTest, DamageNumbersColoursAndEventsByWhoSeesThem) {
  struct Case {
    const char* name;
    bool ownView;      // the target is the own character
    bool ownSource;    // the actor is
    uint32_t allegiance;
    uint32_t flags;
    float fraction;
    uint8_t opacity;
    uint32_t colour;   // 0: nothing shows
    int32_t damage;    // the points of event 0x1000000B; 0 none
    bool flash;        // event 0x1000001F
  };
  const Case cases[] = {
      {"own character hit", true, false, 1, AV_CHAR_DAMAGE_BLOW, -0.25f, 255, 0xFFFF8080, 50, false},
      {"enemy hit by own", false, true, 3, AV_CHAR_DAMAGE_BLOW, -0.25f, 255, 0xFFFFFF00, 0, false},
      {"ally hit by own", false, true, 1, AV_CHAR_DAMAGE_BLOW, -0.1f, 255, 0xFFFF8080, 20, false},
      {"heal of own", true, false, 1, AV_CHAR_DAMAGE_HEAL, 0.1f, 255, 0xFF00FFFF, 0, false},
      {"own character hit unseen", true, false, 1, AV_CHAR_DAMAGE_BLOW, -0.25f, 0, 0xFFFF8080, 50, true},
      {"strangers", false, false, 1, AV_CHAR_DAMAGE_BLOW, -0.25f, 255, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the same two views, so the own flag is cleared before it is set; otherwise a
    // row would inherit it from the one before.
    target->charFlags = (target->charFlags & ~AV_CHAR_OWN) | (c.ownView ? AV_CHAR_OWN : 0);
    actor->charFlags = (actor->charFlags & ~AV_CHAR_OWN) | (c.ownSource ? AV_CHAR_OWN : 0);
    target->allegiance = uint8_t(c.allegiance);
    target->SetRequestedOpacity(c.opacity);
    // The colour does not depend on opacity: the unseen row still expects 0xFFFF8080, although no
    // number is sent for it.
    EXPECT_EQ(AvCharDamageColour(target, actor->agentId, c.flags), c.colour);
    // Empties the record so that the counts below belong to this row alone.
    events.Take();
    AvCharShowDamage(target, actor->agentId, c.fraction, 0, 0, c.flags);
    const auto damage = events.Of<GameEvtAvDamage>();
    ASSERT_EQ(damage.size(), c.damage ? 1u : 0u);
    if (c.damage) EXPECT_EQ(damage[0]->RecordAs<GameEvtAvDamage>()->points, c.damage);
    const auto numbers = events.Of<GameEvtAvFloatNumber>();
    // A number needs both a colour and a visible target. At opacity 0 the own character's hit is
    // reported by the flash event instead.
    EXPECT_EQ(numbers.size(), c.colour && c.opacity ? 1u : 0u);
    if (!numbers.empty())
      EXPECT_EQ(numbers[0]->RecordAs<GameEvtAvFloatNumber>()->number, int32_t(200 * c.fraction));
    const auto flash = events.Of<GameEvtAvDamageFlash>();
    ASSERT_EQ(flash.size(), c.flash ? 1u : 0u);
    if (c.flash) {
      EXPECT_EQ(flash[0]->RecordAs<GameEvtAvDamageFlash>()->colour, 0xFFFF8080u);
      EXPECT_EQ(flash[0]->RecordAs<GameEvtAvDamageFlash>()->count, 1u);
    }
  }
}

TEST_F(AvCharEffectTest, DamageChangesTheShownHealthUnlessDead) {
  target->shown.health.value = 0.8f;
  target->shown.health.ceiling = 0.6f;
  // The smaller value is the ceiling, so 0.6 - 0.1 = 0.5; starting from the value would give 0.7.
  AvCharShowDamage(target, actor->agentId, -0.1f, -0.1f, 0, AV_CHAR_DAMAGE_BLOW);
  EXPECT_NEAR(target->shown.health.value, 0.5f, 1e-6f);  // from the smaller of value and ceiling
  target->charFlags |= AV_CHAR_DEAD;
  // The same blow on a dead target must leave 0.5; if it were applied, the result would be 0.4.
  AvCharShowDamage(target, actor->agentId, -0.1f, -0.1f, 0, AV_CHAR_DAMAGE_BLOW);
  EXPECT_NEAR(target->shown.health.value, 0.5f, 1e-6f);
}

TEST_F(AvCharEffectTest, AHealingBlowWithoutItsFlagIsLoggedAndShownAsAHeal) {
  // A blow on the own character would send a damage event, so the empty list below proves that the
  // effect was taken as a heal.
  target->charFlags |= AV_CHAR_OWN;
  target->shown.health.value = 0.5f;
  events.Take();
  // The fractions are positive but the flag words are 0, which is the mismatch that gets logged.
  // The health still rises, 0.5 + 0.25 = 0.75.
  Run(2, {actor->agentId, AvEffTestBits(0.25f), AvEffTestBits(0.25f), 0, 0});
  EXPECT_EQ(log.Count("without the heal flag"), 1u);
  EXPECT_TRUE(events.Of<GameEvtAvDamage>().empty());  // a heal sends no damage
  EXPECT_EQ(events.Of<GameEvtAvFloatNumber>().size(), 1u);
  EXPECT_NEAR(target->shown.health.value, 0.75f, 1e-6f);
  EXPECT_TRUE(target->charFlags & AV_CHAR_HIT_FLASH);
  EXPECT_TRUE(target->charFlags & AV_CHAR_IN_COMBAT);
  AvTriggerStep(0.2f);  // the flash ends after 0.15 s
  EXPECT_FALSE(target->charFlags & AV_CHAR_HIT_FLASH);
}

// The reaction runs as the model's secondary sequence, so the slot being played must not change.
// Bit 0x1 selects the heavy form: 40000 units are 0.4 s, made up of 0.1 s fading in and 0.3 s
// fading out. The light form likewise splits 25000 into 5000 and 20000. A blow that knocks down,
// or a dead target, gets no reaction.
TEST_F(AvCharEffectTest, TheHitReactionIsLaidOverTheCurrentSequence) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool dead;
    int32_t duration, fadeIn, fadeOut;  // units of 0.00001 s; 0: no reaction
    float weight;
  };
  const Case cases[] = {
      {"heavy", 0x1, false, 40000, 10000, 30000, 0.8f},
      {"light", 0, false, 25000, 5000, 20000, 0.5f},
      {"knock-down blow", AV_EFFECT_KNOCKS | 0x1, false, 0, 0, 0, 0},
      {"dead target", 0x1, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new character for each row, with its id taken from the row's position, so that a dead flag
    // or a running reaction cannot carry over.
    AvCharView* v = ActChar(20 + uint32_t(&c - cases));
    ASSERT_NE(v, nullptr);
    AvCharPlaySlotFound(v, AV_SLOT_STAND, AV_SEQ_NATURAL);
    if (c.dead) v->charFlags |= AV_CHAR_DEAD;
    AvCharShowHit(actor, v, c.flags);
    const ModelInstance* m = ModelFromHandle(v->model);
    EXPECT_EQ(v->animSlot, uint32_t(AV_SLOT_STAND));
    EXPECT_EQ((m->state & MODEL_STATE_TIMED_SEQUENCE) != 0, c.duration != 0);
    // Without a reaction the secondary fields have nothing to say about this hit.
    if (!c.duration) continue;
    EXPECT_EQ(m->secondary.sequence, m->animation->sequences + SlotIndex(v, 53));
    EXPECT_EQ(m->secondaryDuration, c.duration);
    EXPECT_EQ(m->secondaryFadeIn, c.fadeIn);
    EXPECT_EQ(m->secondaryFadeOut, c.fadeOut);
    EXPECT_FLOAT_EQ(m->secondaryWeight, c.weight);
  }
}

// One row per effect kind, named by its number. The checks capture by reference and run after the
// effect, so they read the target and events as that effect left them.
TEST_F(AvCharEffectTest, EachKindChangesWhatItShows) {
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<uint32_t> params;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"1 camera shake", 1, {},
       [&] {
         const auto r = events.Of<GameEvtCharAgentNotice>();
         // A failed ASSERT leaves only this lambda, before r[0] is read from an empty list; the
         // remaining rows still run.
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtCharAgentNotice>()->amplitude, 16.0f);
         EXPECT_EQ(r[0]->RecordAs<GameEvtCharAgentNotice>()->seconds, 0.25f);
         EXPECT_EQ(r[0]->RecordAs<GameEvtCharAgentNotice>()->agent, target->agentId);
       }},
      {"3 display state", 3, {7},
       [&] {
         EXPECT_EQ(target->displayState, 7u);
         const auto r = events.Of<GameEvtAvDisplayState>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvDisplayState>()->value, 7u);
       }},
      {"4 green text", 4, {12},
       [&] {
         const auto r = events.Of<GameEvtAvFloatText>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvFloatText>()->colour, 0xFF00FF00u);
       }},
      {"5 text of colour kind 2", 5, {2, 9},
       [&] {
         const auto r = events.Of<GameEvtAvFloatText>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvFloatText>()->colour, 0xFFFADC46u);
       }},
      {"5 text of an unknown colour kind", 5, {9, 9},
       [&] {
         // Colour kind 9 is not known, and the text falls back to opaque white instead of being
         // dropped.
         const auto r = events.Of<GameEvtAvFloatText>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvFloatText>()->colour, 0xFFFFFFFFu);
       }},
      {"6 level", 6, {20},
       [&] {
         EXPECT_EQ(target->shown.level, 20u);
         const auto r = events.Of<GameEvtAvLevel>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvLevel>()->value, 20u);
       }},
      {"8 allegiance", 8, {3}, [&] { EXPECT_EQ(target->allegiance, 3u); }},
      {"12 ceiling and its rate", 12, {1, AvEffTestBits(0.5f), AvEffTestBits(-0.25f)},
       [&] {
         EXPECT_EQ(target->shown.health.ceiling, 0.5f);
         EXPECT_EQ(target->shown.health.ceilingRate, -0.25f);
       }},
      {"13 number", 13, {0, 42},
       [&] {
         const auto r = events.Of<GameEvtAvFloatNumber>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvFloatNumber>()->number, 42);
       }},
      {"14 energy maximum", 14, {0, 300}, [&] { EXPECT_EQ(target->shown.energy.maximum, 300u); }},
      {"15 value rate", 15, {1, AvEffTestBits(0.125f)},
       [&] { EXPECT_EQ(target->shown.health.valueRate, 0.125f); }},
      {"16 energy", 16, {0, AvEffTestBits(-0.5f)}, [&] { EXPECT_NEAR(target->shown.energy.value, 0.5f, 1e-6f); }},
      {"18 state flags", 18, {0x2000 | 0x80},
       [&] {
         // The shown flags keep the whole word, 0x2080, but the event carries only the bits within
         // its mask: 0x80 passes and 0x2000 does not.
         EXPECT_EQ(target->shown.stateFlags, 0x2080u);
         const auto r = events.Of<GameEvtAvStateFlags>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvStateFlags>()->flags, 0x80u);
         EXPECT_EQ(r[0]->RecordAs<GameEvtAvStateFlags>()->changed, 0x80u);
         EXPECT_EQ(target->animSlot, 10u);  // 0x2000 set plays slot 10
       }},
      {"17 unmasked bits only", 17, {0x4000},
       [&] {
         EXPECT_TRUE(events.Of<GameEvtAvStateFlags>().empty());
         EXPECT_EQ(target->animSlot, 8u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from fresh shown values, which is why the maximum is set again. Fields
    // outside shown, such as allegiance and displayState, keep what earlier rows wrote.
    target->shown = IAgentView::CCharData{};
    target->shown.health.maximum = 200;
    AvCharPlaySlotFound(target, AV_SLOT_STAND, AV_SEQ_NATURAL);
    // Comes after the stand sequence is started, so that anything sent by the preparation is not
    // counted as the effect's.
    events.Take();
    Run(c.kind, c.params);
    c.check();
  }
}

TEST_F(AvCharEffectTest, DeathDropsAStrangersWeaponsAndTheNextStepDies) {
  Item(71, 27);
  Item(72, 24);
  AvCharSetWeapons(target, 71, 72);
  // Type 27 alone would give stance 2; the off-hand of type 24 makes it 1, and the hit index stays
  // 7.
  EXPECT_EQ(target->stance, 1u);
  EXPECT_EQ(target->hitSoundIndex, 7u);
  // Non-zero starting values, so that the zeros expected below must come from the death.
  target->shown.health.value = 0.4f;
  target->shown.energy.valueRate = 0.1f;
  // Death takes two steps: the effect clears the values and hands and marks the death as pending,
  // then the queue step plays the dying slot and makes Dead() true.
  Run(17, {AV_STATE_DEAD});
  EXPECT_EQ(target->shown.health.value, 0.0f);
  EXPECT_EQ(target->shown.energy.valueRate, 0.0f);
  EXPECT_EQ(target->mainHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(target->offHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(target->stance, 0u);
  EXPECT_TRUE(target->charFlags & AV_CHAR_DEATH_PENDING);
  AvCharStepQueue(target);
  EXPECT_EQ(target->animSlot, uint32_t(AV_SLOT_DYING));
  EXPECT_TRUE(target->Dead());
}

TEST_F(AvCharEffectTest, ResurrectionWithHealthLeftLogsAndPlaysItsSlot) {
  target->charFlags |= AV_CHAR_DETAIL;
  Run(17, {AV_STATE_DEAD});
  AvCharStepQueue(target);
  ASSERT_TRUE(target->Dead());
  // Dying set the health to 0, so it is raised by hand to bring about the logged case. The
  // resurrection goes ahead all the same.
  target->shown.health.value = 0.3f;
  events.Take();
  // Kind 17 passes the new flags as a whole, so a word of 0 takes the dead bit away.
  Run(17, {0});
  EXPECT_EQ(log.Count("Health non-zero on resurrect"), 1u);
  EXPECT_FALSE(target->Dead());
  EXPECT_FALSE(target->charFlags & AV_CHAR_DEATH_PENDING);
  EXPECT_EQ(target->animSlot, uint32_t(AV_SLOT_RESURRECT));
  EXPECT_EQ(events.Of<GameEvtAvDetailRevived>().size(), 1u);
}

TEST_F(AvCharEffectTest, TheHandsTakeTheItemClientsTypes) {
  // A crossbow-like type reads modifier 587 only once the details came.
  Item(74, 26);
  AvCharSetWeapons(target, 74, 0);
  EXPECT_EQ(target->stance, 8u);
  EXPECT_EQ(target->hitSoundIndex, 3u);
  // The modifier's number sits from bit 20 up: 0x24B is 587, and 0x800 >> 8 is the value 8.
  const uint32_t mods[] = {0x24B00800u};  // modifier 587 with value 8 (bits 8-17)
  ASSERT_TRUE(ItCliItemSetDetails(74, 1, 1, TextFromId(5000), 1, mods));
  // The hands are set again so that the modifier is read; its value 8 turns the fallback hit index
  // 3 into 14.
  AvCharSetWeapons(target, 74, 0);
  EXPECT_EQ(target->hitSoundIndex, 14u);
  Item(73, 5);
  AvCharPlaySlotFound(target, AV_SLOT_STAND, AV_SEQ_NATURAL);
  AvCharSetWeapons(target, 73, 0);
  EXPECT_EQ(target->stance, 4u);
  EXPECT_EQ(target->mainHandItem, 73u);
  // An item the item client does not know counts as none.
  AvCharSetWeapons(target, 999, 0);
  // A known weapon was in hand just before, so this shows that the unknown id clears the hand and
  // does not leave the old type standing.
  EXPECT_EQ(target->mainHandType, AV_CHAR_NO_WEAPON);
  EXPECT_EQ(target->stance, 0u);
}

}  // namespace

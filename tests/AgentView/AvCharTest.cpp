/*
 * Checks character views together with the per-agent data that outlives them. A test usually puts
 * an agent in the world, makes its view through the manager, changes flags or stored values
 * directly, then reads back what an update, a draw or a removal did. Stored data is keyed by agent
 * id and shared by the view, the manager's update and the accessor functions, so several tests
 * work on it with no view at all. The rules for filters, level records, name colours and water are
 * tables whose rows fix the boundary values. Flags set by hand bypass the usual bookkeeping, so
 * some tests make the matching manager call themselves.
 */
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Map/MapApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"

#include <cmath>
#include <limits>

namespace {

using IAgentView::CCharData;

// Views made by Char are handed to the manager, and the tests end them with AvManagerRemove rather
// than delete. Char returns null when the manager refuses the view.
class AvCharTest : public AvKit {
 protected:
  // A character view of a new agent on the flat ground, without an entry.
  AvCharView* Char(uint32_t id, uint32_t allegiance = 1, uint32_t player = 0) {
    // The agent goes into the world before its view is constructed, so the view is built for an
    // agent that already has a place on the ground.
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, 0, allegiance, player);
    return AvManagerAdd(v) ? v : nullptr;
  }
};

// The view points at the same stored record that AvCharDataGet returns and keeps a separate copy
// of it in shown. The values are set before the view exists, which proves they are taken over at
// creation.
TEST_F(AvCharTest, AViewCopiesItsAgentsStoredDataAndResetsAStrangersWhenItGoes) {
  CCharData* d = AvCharDataGet(5, true);
  // A fresh record holds level 255 and full health. The checks after the removal look for these
  // same values to recognise a reset.
  EXPECT_EQ(d->level, 255);
  d->level = 20;
  d->health.value = 0.25f;
  AvCharView* v = Char(5);
  EXPECT_EQ(v->data, d);
  EXPECT_EQ(v->shown.level, 20);
  EXPECT_EQ(v->shown.health.value, 0.25f);
  AvManagerRemove(v);
  EXPECT_EQ(AvCharDataGet(5, false), d);  // reset, not freed
  EXPECT_EQ(d->level, 255);
  EXPECT_EQ(d->health.value, 1.0f);
}

// The party flag is what makes removal skip the reset. Without it the second view would show level
// 255 and health 1 instead of 12 and 0.5.
TEST_F(AvCharTest, APartyMembersDataSurvivesItsViewsRemovalAndRecreation) {
  AvCharView* v = Char(6);
  v->data->health.value = 0.5f;
  v->data->stateFlags = 0x40;
  v->data->level = 12;
  v->charFlags |= AV_CHAR_PARTY;
  AvManagerRemove(v);
  // Built directly and not through Char, because agent 6 is still in the world from the first
  // view.
  auto* again = new AvCharView(6, 0, 1, 0);
  ASSERT_TRUE(AvManagerAdd(again));
  EXPECT_EQ(again->shown.health.value, 0.5f);
  EXPECT_EQ(again->shown.stateFlags, 0x40u);
  EXPECT_EQ(again->shown.level, 12);
}

// The limit itself is already out of range, so valid ids end one below it. The level query still
// answers with a full fraction of 1 instead of failing.
TEST_F(AvCharTest, AgentIdsPastTheWorldsLimitGetNoData) {
  EXPECT_EQ(AvCharDataGet(AG_AGENT_ID_LIMIT, true), nullptr);
  EXPECT_EQ(AvCharDataGet(0xFFFFFFFFu, true), nullptr);
  EXPECT_FALSE(AvCharHasData(0xFFFFFFFFu));
  EXPECT_EQ(AvCharGetLevel(0xFFFFFFFFu, 1).fraction, 1.0f);
}

TEST_F(AvCharTest, TheManagersUpdateAdvancesAgentsWithoutViews) {
  CCharData* d = AvCharDataGet(40, true);
  d->health.value = 0.5f;
  d->health.valueRate = 0.1f;
  d->energy.ceiling = 0.5f;
  d->energy.ceilingRate = -1;
  AvManagerUpdate(2);
  EXPECT_NEAR(d->health.value, 0.7f, 1e-6f);
  EXPECT_EQ(d->energy.ceiling, 0.0f);
}

TEST_F(AvCharTest, RecordsAdvanceAddAndRescaleWithinTheirBounds) {
  struct Case {
    const char* what;
    AvCharLevel before;
    int op;          // 0 advance by `arg` seconds, 1 add `arg`, 2 new maximum `arg`
    float arg;
    AvCharLevel after;
    float reported;  // the change that Add reports
  };
  // Levels read as ceiling rate, value rate, ceiling, value, maximum; the first four are fractions
  // of the maximum. A new maximum keeps the amounts behind them and adds or takes the difference.
  // Gain: 0.5 of 100 is 50, plus 100 is 150, and 150 / 200 = 0.75, while the rates halve. Loss:
  // 0.8 of 100 is 80, minus 50 is 30, and 30 / 50 = 0.6, while the rates double.
  const Case cases[] = {
      {"value rate clamps at 1", {0, 0.5f, 1, 0.8f, 0}, 0, 1, {0, 0.5f, 1, 1, 0}, 0},
      {"ceiling rate clamps at 0", {-1, 0, 0.5f, 1, 0}, 0, 1, {-1, 0, 0, 1, 0}, 0},
      {"add within", {0, 0, 1, 0.5f, 0}, 1, 0.25f, {0, 0, 1, 0.75f, 0}, 0.25f},
      {"add past 1", {0, 0, 1, 0.9f, 0}, 1, 0.5f, {0, 0, 1, 1, 0}, 0.1f},
      {"subtract past 0", {0, 0, 1, 0.2f, 0}, 1, -0.5f, {0, 0, 1, 0, 0}, -0.2f},
      {"below 0 stays", {0, 0, 1, -0.2f, 0}, 1, -0.5f, {0, 0, 1, -0.2f, 0}, 0},
      {"gain", {0.2f, 0.4f, 1, 0.5f, 100}, 2, 200, {0.1f, 0.2f, 1, 0.75f, 200}, 0},
      {"loss", {0.2f, 0.4f, 0.9f, 0.8f, 100}, 2, 50, {0.4f, 0.8f, 0.8f, 0.6f, 50}, 0},
      {"loss past empty", {0, 0, 1, 0.2f, 100}, 2, 50, {0, 0, 1, 0, 50}, 0},
      {"first maximum resets", {0.3f, 0.3f, 0.5f, 0.5f, 0}, 2, 80, {0, 0, 1, 1, 80}, 0},
      {"maximum 0 resets", {0.3f, 0.3f, 0.5f, 0.5f, 80}, 2, 0, {0, 0, 1, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvCharLevel l = c.before;
    // Stays 0 for the advance and new maximum rows. For Add it becomes the change really applied
    // after clamping: 0.9 + 0.5 stops at 1 and reports 0.1.
    float reported = 0;
    if (c.op == 0) AvCharLevelAdvance(&l, c.arg);
    if (c.op == 1) reported = AvCharLevelAdd(&l, c.arg);
    if (c.op == 2) AvCharLevelSetMax(&l, uint32_t(c.arg));
    EXPECT_NEAR(l.ceilingRate, c.after.ceilingRate, 1e-6f);
    EXPECT_NEAR(l.valueRate, c.after.valueRate, 1e-6f);
    EXPECT_NEAR(l.ceiling, c.after.ceiling, 1e-6f);
    EXPECT_NEAR(l.value, c.after.value, 1e-6f);
    EXPECT_EQ(l.maximum, c.after.maximum);
    EXPECT_NEAR(reported, c.reported, 1e-6f);
  }
}

// Agent 77 has no record and reports a full fraction with maximum 0, so a caller can tell it from
// a known agent by the maximum.
TEST_F(AvCharTest, TheLevelReportOfDeadAndUnknownAgents) {
  AvCharLevelReport none = AvCharGetLevel(77, 1);
  EXPECT_EQ(none.fraction, 1.0f);
  EXPECT_EQ(none.maximum, 0u);
  CCharData* d = AvCharDataGet(7, true);
  d->health = {0, 0.5f, 0.6f, 0.4f, 300};
  AvCharLevelReport alive = AvCharGetLevel(7, 1);
  EXPECT_EQ(alive.fraction, 0.4f);  // the smaller of ceiling and value
  EXPECT_EQ(alive.rate, 0.5f);
  EXPECT_EQ(alive.maximum, 300u);
  // Death forces the reported fraction and rate to 0 but leaves the stored value readable, so 0.4
  // still comes back in the value field.
  d->stateFlags = AV_STATE_DEAD;
  AvCharLevelReport dead = AvCharGetLevel(7, 1);
  EXPECT_EQ(dead.fraction, 0.0f);
  EXPECT_EQ(dead.rate, 0.0f);
  EXPECT_EQ(dead.value, 0.4f);
  EXPECT_EQ(dead.stateFlags, AV_STATE_DEAD);
  d->energy.value = 2;  // out of range from a server
  d->stateFlags = 0;
  // The second argument picks the record: 1 is health, 0 is energy. Health would still give 0.4
  // here, so the 1 shows both the choice of energy and the limit on its value of 2.
  EXPECT_EQ(AvCharGetLevel(7, 0).fraction, 1.0f);
}

// Without a record the level byte is 255, the same as in a fresh record, and the other answers are
// 0. AvCharHasData tells the two situations apart.
TEST_F(AvCharTest, AccessorsAnswerNeutrallyWithoutData) {
  EXPECT_EQ(AvCharGetLevelByte(60), 255u);
  EXPECT_EQ(AvCharGetProfession(60, 0), 0u);
  EXPECT_EQ(AvCharGetStateFlags(60), 0u);
  EXPECT_FALSE(AvCharHasData(60));
  CCharData* d = AvCharDataGet(60, true);
  d->level = 9;
  d->primary = 3;
  d->secondary = 5;
  d->stateFlags = 0x10;
  EXPECT_TRUE(AvCharHasData(60));
  EXPECT_EQ(AvCharGetLevelByte(60), 9u);
  // Index 0 reads the primary profession and index 1 the secondary.
  EXPECT_EQ(AvCharGetProfession(60, 0), 3u);
  EXPECT_EQ(AvCharGetProfession(60, 1), 5u);
  EXPECT_EQ(AvCharGetStateFlags(60), 0x10u);
}

TEST_F(AvCharTest, TheFilterTable) {
  struct Case {
    uint32_t mask;
    uint32_t allegiance;
    bool dead;
    uint32_t entryFlags;
    uint32_t charFlags;
    uint32_t state;
    uint32_t player;
    bool passes;
    uint32_t priority;
  };
  // A row needs an allegiance bit or a matching shortcut, and any exclusion bit then overrules it.
  // Mask 0x100 passes allegiance 3 with player number 9 and fails it with 0. Some bits only rank:
  // 0x4000000 gives a dead character priority 1 but leaves a living one at 0.
  const Case cases[] = {
      // 0xDB passes every living allegiance; 0x40000 excludes living allegiance 1 only.
      {0xDB, 1, false, 0, 0, 0, 0, true, 0},
      {0xDB, 3, false, 0, 0, 0, 0, true, 0},
      {0xDB, 6, false, 0, 0, 0, 0, true, 0},
      {0xDB | 0x40000, 1, false, 0, 0, 0, 0, false, 0},
      {0xDB | 0x40000, 2, false, 0, 0, 0, 0, true, 0},
      {0xDB | 0x800000, 6, false, 0, 0, 0, 0, false, 0},
      {0x1, 2, false, 0, 0, 0, 0, false, 0},  // not its allegiance
      // The shortcuts skip the allegiance test.
      {0x100, 3, false, 0, 0, 0, 9, true, 0},
      {0x100, 3, false, 0, 0, 0, 0, false, 0},
      {0x20, 3, false, AV_ENTRY_FOLLOWER, 0, 0, 0, true, 0},
      {0x4, 3, false, 0, AV_CHAR_BANG, 0, 0, true, 0},
      // Dead characters need entry flag 0x8.
      {0xDB, 1, true, 0, 0, 0, 0, false, 0},
      {0xDB, 1, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, true, 0},
      {0xDB | 0x40000, 1, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, true, 0},  // living bits leave the dead
      {0xDB | 0x800, 1, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, false, 0},
      {0xDB | 0x10000, 6, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, false, 0},
      {0xDB | 0x10000, 5, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, true, 0},
      {0xDB | 0x20000, 1, true, AV_ENTRY_DEAD_PICKABLE, 0, AV_STATE_GLOW, 0, false, 0},
      {0xDB | 0x4000000, 1, true, AV_ENTRY_DEAD_PICKABLE, 0, 0, 0, true, 1},
      {0xDB | 0x4000000, 1, false, 0, 0, 0, 0, true, 0},
      // Priorities and the detail character.
      {0xDB | 0x8000000, 6, false, 0, 0, 0, 0, true, 1},
      {0xDB | 0x8000000, 5, false, 0, 0, 0, 0, true, 0},
      {0xDB | 0x2000000, 1, false, 0, AV_CHAR_DETAIL, 0, 0, false, 0},
      {0xDB | 0x2000000, 1, false, 0, 0, 0, 0, true, 0},
      // Never listed, whatever the shortcut.
      {0xDB | 0x100, 1, false, AV_ENTRY_NEVER_LISTED, 0, 0, 9, false, 0},
  };
  Agent(8, Flat().x, Flat().y);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    // A local view that is not given to the manager. Each row gets a new one for agent 8, so no
    // flags carry over between rows.
    AvCharView v(8, 0, c.allegiance, c.player);
    v.entryFlags = c.entryFlags;
    // The filter takes death from this character flag, not from the state bits; the state column
    // serves the glow row. The fields are written after construction to replace whatever the
    // constructor derived.
    v.charFlags = c.charFlags | (c.dead ? AV_CHAR_DEAD : 0);
    v.shown.stateFlags = c.state;
    // Starts at 99, a value no row expects, so a passing row also proves that the filter wrote the
    // priority.
    uint32_t priority = 99;
    EXPECT_EQ(v.PassesFilter(c.mask, &priority), c.passes);
    if (c.passes) EXPECT_EQ(priority, c.priority);
  }
}

// The batch form works out the view's side once: for every state a view can
// be in, it answers each filter as the single test does.
TEST_F(AvCharTest, TheBatchFilterAnswersAsTheSingleTest) {
  const uint32_t masks[] = {0xDB,      0xDB | 0x40000,    0xDB | 0x800000, 0x1,           0x100,
                            0x20,      0x4,               0xDB | 0x800,    0xDB | 0x10000, 0xDB | 0x20000,
                            0x2000000 | 0xDB, 0xDB | 0x100, 0,             0xFFFFFFFF,    AV_KIND_CHAR,
                            // the compass's dot passes
                            0xFC0008,  0x140900,          0x40001,         0x1F8D0,       0x1F808,
                            0x5F900,   0x801};
  // The batch result has one bit per mask in a 32-bit word, so this list may not grow past 32
  // entries. It holds 22 now.
  const uint32_t count = uint32_t(std::size(masks));
  Agent(8, Flat().x, Flat().y);
  // Allegiances 0 and 7 have no filter bit.
  for (uint32_t allegiance = 0; allegiance <= 7; ++allegiance)
    for (uint32_t entryFlags : {0u, uint32_t(AV_ENTRY_FOLLOWER), uint32_t(AV_ENTRY_DEAD_PICKABLE),
                                uint32_t(AV_ENTRY_NEVER_LISTED)})
      for (uint32_t charFlags : {0u, uint32_t(AV_CHAR_DEAD), uint32_t(AV_CHAR_BANG), uint32_t(AV_CHAR_DETAIL),
                                 uint32_t(AV_CHAR_DEAD | AV_CHAR_DETAIL)})
        for (uint32_t state : {0u, uint32_t(AV_STATE_GLOW)})
          for (uint32_t player : {0u, 9u}) {
            // The loops build 8 * 4 * 5 * 2 * 2 = 640 views, each compared over the whole mask
            // list.
            AvCharView v(8, 0, allegiance, player);
            v.entryFlags = entryFlags;
            v.charFlags = charFlags;
            v.shown.stateFlags = state;
            uint32_t single = 0;
            for (uint32_t i = 0; i < count; ++i) {
              // Required by the single test but not compared, since the batch form returns only
              // pass bits.
              uint32_t priority = 0;
              if (v.PassesFilter(masks[i], &priority)) single |= 1u << i;
            }
            // Bit i of both words stands for masks[i]. The assert ends the test at the first
            // differing state, and the message names that state.
            ASSERT_EQ(v.PassesFilters(masks, count), single)
                << "allegiance " << allegiance << " entry " << entryFlags << " char " << charFlags << " state "
                << state << " player " << player;
          }
}

// The same ray heights are tried on the living and the dead, because death moves the pickable part
// of the body: 50 hits only the living and 10 only the dead.
TEST_F(AvCharTest, TheRayMeetsTheUpperBodyOfTheLivingAndTheFeetOfTheDead) {
  AvCharView* v = Char(9);
  v->bounds[1] = {AV_KIT_PICK_RADIUS, 100};
  const Vec3 p = v->position;
  // Horizontal rays at a height h above the feet, from 100 units away.
  auto hits = [&](float h) {
    // The reach of 1000 is well beyond the 100 units to the character, so a miss comes from the
    // height and not the distance.
    float distance = 1000;
    // World z grows downwards, so a point h above the feet is at p.z - h.
    return v->HitRay({p.x - 100, p.y, p.z - h}, {1, 0, 0}, &distance);
  };
  EXPECT_FALSE(hits(10));
  EXPECT_TRUE(hits(50));
  EXPECT_FALSE(hits(90));
  v->charFlags |= AV_CHAR_DEAD;
  EXPECT_TRUE(hits(10));
  EXPECT_FALSE(hits(50));
  // Height 10 has just hit the dead character, so its miss now is due to the zero opacity alone.
  v->currentOpacity = 0;
  EXPECT_FALSE(hits(10));
}

// Fade times are in milliseconds while updates take seconds, so ten updates of 0.1 cover the 1000.
TEST_F(AvCharTest, AFadeReachesItsTargetAndStays) {
  AvCharView* v = Char(10);
  v->FadeTo(0.5f, 1000);
  for (int k = 0; k < 10; ++k) v->Update(0.1f);
  EXPECT_NEAR(v->opacity, 0.5f, 1e-5f);
  // Ten float steps may not add up to exactly one second, hence the tolerance above. This further
  // update goes clearly past the end, where the target must be met exactly.
  v->Update(0.5f);
  EXPECT_EQ(v->opacity, 0.5f);
  // The opacity as a byte: 0.5 * 255 = 127.5, rounded up to 128.
  EXPECT_EQ(v->requestedOpacity, 128);
  EXPECT_TRUE(v->flags & AV_FLAG_FADED);
  // A duration of 0 sets the opacity at once, with no update in between. The byte and the faded
  // flag are checked after the next update.
  v->FadeTo(1, 0);
  EXPECT_EQ(v->opacity, 1.0f);
  v->Update(0.1f);
  EXPECT_EQ(v->requestedOpacity, 255);
  EXPECT_FALSE(v->flags & AV_FLAG_FADED);
}

// The camera hides the own character in first person by setting its opacity once; the
// character's updates keep that hide, and a later fade still takes the opacity over.
TEST_F(AvCharTest, AnOpacitySetFromOutsideOutlastsUpdatesUntilAFade) {
  AvCharView* v = Char(10);
  AvSetAgentAlpha(v->agentId, 0);
  for (int k = 0; k < 3; ++k) v->Update(0.1f);
  EXPECT_EQ(v->requestedOpacity, 0);
  v->FadeTo(0.5f, 200);
  // 300 milliseconds of updates finish the 200 millisecond fade, so the alpha set next meets no
  // running fade.
  for (int k = 0; k < 3; ++k) v->Update(0.1f);
  EXPECT_EQ(v->requestedOpacity, 128);
  AvSetAgentAlpha(v->agentId, 255);
  v->Update(0.1f);
  EXPECT_EQ(v->requestedOpacity, 255) << "a finished fade no longer writes the opacity";
}

// A clock jump or a bad frame time is logged and the model stands still.
TEST_F(AvCharTest, AnAdvanceOutOfRangeIsLoggedNotFatal) {
  AvCharView* v = Char(11);
  v->SetModel(AvKitModel(AV_KIT_CHARACTER_FILE, v->position));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float speed, elapsed;
    bool logged;
  };
  // A speed of 0 is a valid pause and logs nothing. Negative, NaN and very long times each log one
  // line, and the draw call still returns.
  const Case cases[] = {{1, 0.016f, false}, {0, 0.5f, false}, {1, -0.1f, true},
                        {1, nan, true},      {2, 5000, true},   {1, 20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    log.Clear();
    v->animSpeed = c.speed;
    // The model's time advances at draw, so the elapsed time goes to CollectDraw and not to
    // Update.
    v->CollectDraw(false, c.elapsed, &drawn);
    EXPECT_EQ(log.Count("scale="), c.logged ? 1u : 0u);
  }
}

TEST_F(AvCharTest, TheFocusMarksTheDetailCharacter) {
  AvCharView* a = Char(12);
  AvCharView* b = Char(13);
  AvManagerSetFocus(12);
  EXPECT_TRUE(a->charFlags & AV_CHAR_DETAIL);
  // Moving the focus must also clear the flag on the previous character, so that one view at a
  // time carries it.
  AvManagerSetFocus(13);
  EXPECT_FALSE(a->charFlags & AV_CHAR_DETAIL);
  EXPECT_TRUE(b->charFlags & AV_CHAR_DETAIL);
}

TEST_F(AvCharTest, TheTemplateViewIsNeverDrawn) {
  AvCharCreateTemplate();
  EXPECT_EQ(AvCharTemplate()->agentId, 0u);
  EXPECT_FALSE(AvCharTemplate()->CollectDraw(false, 0.016f, &drawn));
  EXPECT_EQ(AvCharTemplate()->data, nullptr);
}

// Shutdown takes the template view, the bar's shared resources and every
// agent's data; the view can start again.
TEST_F(AvCharTest, ShutdownTakesTheTemplateTheBarResourcesAndEveryAgentsData) {
  AvCharCreateTemplate();
  AvCharDataGet(3, true)->level = 9;
  AvCharDataGet(200, true);
  AvCharShutdown();
  EXPECT_EQ(AvCharTemplate(), nullptr);
  EXPECT_FALSE(AvCharBarResourcesExist());
  EXPECT_FALSE(AvCharHasData(3));
  EXPECT_FALSE(AvCharHasData(200));
  AvCharCreateTemplate();
  EXPECT_NE(AvCharTemplate(), nullptr);
  EXPECT_TRUE(AvCharBarResourcesExist());
  // Level 255 instead of the earlier 9 shows that this is a fresh record and not the one from
  // before the shutdown.
  EXPECT_EQ(AvCharDataGet(3, true)->level, 255);
}

// The colour depends on nothing but the facts passed in, so this needs no world or view.
TEST(AvCharColour, TheNameColourTable) {
  struct Case {
    const char* what;
    bool dead;
    uint32_t allegiance;
    bool player, own;
    uint32_t blockValue, instanceType, missionFlags, team, count;
    bool second;
    uint32_t colour;
  };
  const uint32_t team3 = 0xFF000000u | ConstGetTeamColor(3), team3b = 0xFF000000u | ConstGetTeamColor2(3);
  // A dead team member keeps the team colour with each channel at three quarters in integer
  // arithmetic, for example 255 * 3 / 4 = 191. The alpha stays full.
  const uint32_t team3Dead = 0xFF000000u | ((team3 >> 16 & 0xFF) * 3 / 4) << 16 | ((team3 >> 8 & 0xFF) * 3 / 4) << 8 |
                             (team3 & 0xFF) * 3 / 4;
  const uint32_t tc = AV_MISSION_TEAM_COLOURS;
  // Team colours need instance type 1, the mission flag and a team other than 0 together; the rows
  // drop one condition at a time and fall back to the allegiance colour. A living foe without a
  // team turns grey at count 2 but stays red at count 1.
  const Case cases[] = {
      {"dead", true, 3, false, false, 0, 2, 0, 0, 0, false, 0xFFA0A0A0},
      {"foe", false, 3, false, false, 0, 2, 0, 0, 0, false, 0xFFFF0000},
      {"allegiance 6", false, 6, false, false, 0, 2, 0, 0, 0, false, 0xFFA0FF00},
      {"ally", false, 1, false, false, 0, 2, 0, 0, 0, false, 0xFF00FF00},
      {"team", false, 3, false, false, 0, 1, tc, 3, 0, false, team3},
      {"team, second set", false, 3, false, false, 0, 1, tc, 3, 0, true, team3b},
      {"team, dead", true, 3, false, false, 0, 1, tc, 3, 0, false, team3Dead},
      {"team, player away from towns", false, 1, true, false, 0, 1, tc, 3, 0, false, team3},
      {"team without the mission flag", false, 3, false, false, 0, 1, 0, 3, 0, false, 0xFFFF0000},
      {"team at instance type 2", false, 3, false, false, 0, 2, tc, 3, 0, false, 0xFFFF0000},
      {"foe without team, count 2", false, 3, false, false, 0, 1, tc, 0, 2, false, 0xFFA0A0A0},
      {"foe without team, count 1", false, 3, false, false, 0, 1, tc, 0, 1, false, 0xFFFF0000},
      {"ally without team, count 2", false, 1, false, false, 0, 1, tc, 0, 2, false, 0xFF00FF00},
      {"own character in town", false, 1, true, true, 0, 0, 0, 0, 0, false, 0xFF40FF40},
      {"player in town, word 1", false, 1, true, false, 1, 0, 0, 0, 0, false, 0xFF9BBEFF},
      {"player in town, word 2", false, 1, true, false, 2, 0, 0, 0, 0, false, 0xFF6060FF},
      {"non-player in town", false, 1, false, false, 0, 0, 0, 0, 0, false, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvCharColourFacts f;
    f.dead = c.dead;
    f.allegiance = c.allegiance;
    f.player = c.player;
    f.own = c.own;
    f.playerBlockValue = c.blockValue;
    f.instanceType = c.instanceType;
    f.missionFlags = c.missionFlags;
    f.teamColour = c.team;
    f.missionCount = c.count;
    f.second = c.second;
    EXPECT_EQ(AvCharColourOf(f), c.colour);
  }
}

// Allegiance 3 gives the foe's red, 0xFFFF0000. The ring keeps the colour and replaces the alpha
// with 0xC0 when the first argument is true and 0x60 when it is false.
TEST_F(AvCharTest, TheRingTakesTheNameColourAtTheSelectionsAlpha) {
  AvCharView* v = Char(14, 3);
  uint32_t colour = 0, kind = 9;
  v->GetRingStyle(true, &colour, &kind);
  EXPECT_EQ(colour, 0xC0FF0000u);
  EXPECT_EQ(kind, 1u);
  v->GetRingStyle(false, &colour, &kind);
  EXPECT_EQ(colour, 0x60FF0000u);
}

// Away from instance type 1 every player and every follower counts; a change
// of the flag in combat moves the engaged counter.
TEST_F(AvCharTest, ThePartyFlagOutsideMissionsAndTheEngagedCounter) {
  AvCharView* player = Char(15, 1, 9);
  AvCharView* follower = Char(16);
  AvCharView* stranger = Char(17);
  EXPECT_TRUE(player->charFlags & AV_CHAR_PARTY);
  EXPECT_FALSE(follower->charFlags & AV_CHAR_PARTY);
  EXPECT_FALSE(stranger->charFlags & AV_CHAR_PARTY);
  // Changing the entry flags alone does not move the party flag; AvCharRecomputePartyFlag has to
  // follow.
  follower->entryFlags = AV_ENTRY_FOLLOWER;
  follower->charFlags |= AV_CHAR_IN_COMBAT;
  // The follower is already in combat, so gaining the party flag also raises the engaged counter.
  // Losing it below lowers the counter again.
  AvCharRecomputePartyFlag(follower);
  EXPECT_TRUE(follower->charFlags & AV_CHAR_PARTY);
  EXPECT_TRUE(AvManagerEngaged());
  follower->entryFlags = 0;
  AvCharRecomputePartyFlag(follower);
  EXPECT_FALSE(AvManagerEngaged());
  // A party member in combat leaves the counter when its view goes.
  player->charFlags |= AV_CHAR_IN_COMBAT;
  // The combat flag was set by hand and did not count, so this call adds the engagement that the
  // removal then takes away.
  AvManagerEngage();
  AvManagerRemove(player);
  EXPECT_FALSE(AvManagerEngaged());
}

// The unannounced view goes first, so an event sent for it would show up as a second entry or as
// the wrong id.
TEST_F(AvCharTest, TheInterfaceHearsOfAnAnnouncedCharactersViewGoing) {
  AvCharView* told = Char(18);
  AvCharView* untold = Char(19);
  told->charFlags |= AV_CHAR_ANNOUNCED;
  AvManagerRemove(untold);
  AvManagerRemove(told);
  const auto gone = events.Of<GameEvtAvCharGone>();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]->Value(), 18u);
}

TEST_F(AvCharTest, WaterFlagsByTheLevelAndDeepBelow24Units) {
  AvCharView* v = Char(20);
  const float level = MapGetWaterLevel();
  struct Case {
    float z;
    uint32_t flags;
  };
  // Depth grows with z, and both limits are exclusive: the level itself is dry and exactly 24
  // below it is not yet deep. The last row follows a deep one on the same view, so it also checks
  // that both flags are cleared.
  const Case cases[] = {{level - 10, 0},
                        {level, 0},
                        {level + 1, AV_CHAR_IN_WATER},
                        {level + 24, AV_CHAR_IN_WATER},
                        {level + 25, AV_CHAR_IN_WATER | AV_CHAR_DEEP_WATER},
                        {level - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z - level);
    v->position.z = c.z;
    AvCharUpdateWater(v);
    EXPECT_EQ(v->charFlags & (AV_CHAR_IN_WATER | AV_CHAR_DEEP_WATER), c.flags);
  }
}

// Angles beyond half a turn come back by one full turn: 4.0 becomes about -2.283 and -4.0 about
// 2.283. An angle already in range is returned unchanged, which is why the last check is exact.
TEST(AvCharAngle, WrapsByOneTurn) {
  EXPECT_NEAR(AvAngleWrap(4.0f), 4.0f - 6.2831853f, 1e-6f);
  EXPECT_NEAR(AvAngleWrap(-4.0f), -4.0f + 6.2831853f, 1e-6f);
  EXPECT_EQ(AvAngleWrap(1.0f), 1.0f);
}

}  // namespace

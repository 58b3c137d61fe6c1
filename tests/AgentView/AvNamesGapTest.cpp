// The agent view's names of the windows, the camera and the map, of gadgets
// and items, and the entries no other name stands for: equipment, the
// marker focus, the global flags, the player number and the notices the
// view has no use for.
#include "Client/Character/ChCliApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/CpsApi.h"
#include "support/agentview/AvNamesKit.h"
#include "support/loopback/LoopbackScript.h"

#include <string>

namespace {

class AvNamesGapTest : public AvNamesKit {};

// The names of the windows, the camera and the map answer what their entries do.
TEST_F(AvNamesGapTest, QueryNamesAnswerAsTheirEntries) {
  AvCharSetTeamColorIndex(AV_NAMES_KIT_CHAR, 3);
  AvCharSetStateWord(AV_NAMES_KIT_CHAR, 0x10);
  for (uint32_t agent : {AV_NAMES_KIT_CHAR, AV_NAMES_KIT_NONE}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(AvGetCharStance(agent), AvGetCharAllegiance(agent));
    EXPECT_EQ(AvGetAgentModelHeight(agent), AvGetAgentHeight(agent));
    EXPECT_EQ(AvCharEntryFlag4(agent), AvIsCharEntryFlag4(agent) ? 1u : 0u);
    EXPECT_EQ(AvTestCharFlag4(agent), AvIsCharEntryFlag4(agent) ? 1u : 0u);
    EXPECT_EQ(AvGetCharViewKind(agent), AvGetCharDisplayState(agent));
    EXPECT_EQ(AvGetViewColorIndex(agent), AvGetCharTeamColorIndex(agent));
    Vec3 motion{9, 9, 9}, velocity{};
    AvGetAgentMotion(agent, &motion);
    AvGetAgentVelocity(agent, &velocity);
    EXPECT_EQ(motion.x, velocity.x);
    EXPECT_EQ(motion.z, velocity.z);
    Vec2 pair{9, 9}, facing{};
    AvGetAgentWordPair(agent, &pair);
    AvGetAgentFacing(agent, &facing);
    EXPECT_EQ(pair.x, facing.x);
    EXPECT_EQ(pair.y, facing.y);
    AvBarRecord a, b;
    AvGetEnergyStatus(agent, &a);
    AvGetCharEnergy(agent, &b);
    EXPECT_EQ(a.fraction, b.fraction);
    EXPECT_EQ(a.state, b.state);
    AvGetHealthStatus(agent, &a);
    AvGetCharHealth(agent, &b);
    EXPECT_EQ(a.ceiling, b.ceiling);
    EXPECT_EQ(a.state, b.state);
  }
  // The stance is the allegiance, 7 without a view, not the display state.
  EXPECT_EQ(AvGetCharStance(AV_NAMES_KIT_NONE), 7u);
  EXPECT_EQ(AvGetViewColorIndex(AV_NAMES_KIT_CHAR), 3u);
  AvBarRecord health;
  AvGetHealthStatus(AV_NAMES_KIT_CHAR, &health);
  EXPECT_EQ(health.state & 0x10, 0x10u);
  uint32_t c1 = 0, r1 = 0, c2 = 1, r2 = 1;
  EXPECT_EQ(AvGetPathGrid(&c1, &r1), AvGetWalkedPathGrid(&c2, &r2));
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(r1, r2);
  // A flag marker as AvFlagPlace places it: a second place of the same
  // marker answers as the entry's does, and markers past 7 are refused.
  EXPECT_EQ(AvFlagShow(2, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0), AvFlagPlace(3, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0));
  EXPECT_FALSE(AvFlagShow(8, AV_KIT_FLAT[0], AV_KIT_FLAT[1], 0));
  AvFlagRemove(2);
  AvFlagRemove(3);
}

// Gadget and item names: the view each makes, changes or takes away.
TEST_F(AvNamesGapTest, GadgetAndItemNamesReachTheirViews) {
  constexpr uint32_t kGadget = 41, kTaker = 43, kItemAgent = 42, kItem = 700;
  Gadget(kGadget);
  AvGadgetDestroy(kGadget);
  EXPECT_EQ(AvGetAgentKind(kGadget), 0u);

  MakeItem(kItem, 0);
  AvItemAgentCreate(kItemAgent, kItem);
  EXPECT_EQ(AvGetItemViewItemId(kItemAgent), kItem);
  AvItemSetValue(kItemAgent, uint16_t(AV_NAMES_KIT_CHAR));  // kept for the character
  EXPECT_EQ(AvItemKeeperOf(kItemAgent), AV_NAMES_KIT_CHAR);
  Gadget(kTaker);
  AvAgentItemEvent(kItemAgent, kTaker);  // item message 364: the gadget takes it
  EXPECT_EQ(AvItemHolderOf(kItemAgent), kTaker);
  AvItemAgentRemove(kItemAgent);  // kept: the view waits for the keeper's items to arrive
  EXPECT_EQ(AvGetItemViewItemId(kItemAgent), kItem);
  AvItemReleaseKept(AV_NAMES_KIT_CHAR);
  EXPECT_EQ(AvGetAgentKind(kItemAgent), 0u);
  EXPECT_EQ(AvGetItemViewItemId(kItemAgent), 0u);
}

// Equipment: the hands through the queue, the other parts at once, nothing
// without a view or outside the composite; a view made later wears what the
// character client kept.
TEST_F(AvNamesGapTest, EquipmentReachesTheHandsThroughTheQueueAndThePartsAtOnce) {
  constexpr uint32_t kHelm = 710, kBlade = 711;
  MakeItem(kHelm, 0);
  MakeItem(kBlade, 2);
  const float at[3] = {view->position.x, view->position.y, view->position.z};
  view->composite = CpsCreateComposite(AV_KIT_ACT_FILE, 0, at, nullptr, nullptr);
  struct Row {
    const char* what;
    uint32_t agent, slot, item;
    bool clear;
    const char* leaves;  // in the trace; null: nothing at all
    int32_t part;        // the composite part that holds the item; -1 none
  };
  const Row rows[] = {
      {"main hand", AV_NAMES_KIT_CHAR, 0, kBlade, false, " action 9,0,711,", -1},
      {"off hand", AV_NAMES_KIT_CHAR, 1, kBlade, false, " action 9,1,711,", -1},
      {"hand cleared", AV_NAMES_KIT_CHAR, 0, 0, true, " action 9,0,0,", -1},
      {"head", AV_NAMES_KIT_CHAR, 4, kHelm, false, nullptr, 4},
      {"costume", AV_NAMES_KIT_CHAR, 8, kHelm, false, nullptr, 8},
      {"no view", AV_NAMES_KIT_NONE, 4, kHelm, false, nullptr, -1},
      {"slot 9", AV_NAMES_KIT_CHAR, 9, kHelm, false, nullptr, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reset();
    const std::string before = Trace();
    log.Clear();
    if (r.clear) AvCharClearEquipment(r.agent, r.slot);
    else AvCharSetEquipment(r.agent, r.slot, r.item);
    const std::string after = Trace();
    if (r.leaves) {
      EXPECT_NE(after.find(r.leaves), std::string::npos) << after;
    } else {
      EXPECT_EQ(after, before);
    }
    if (r.part >= 0) {
      EXPECT_EQ(CpsGetSlotItem(view->composite, uint32_t(r.part)), r.item);
      AvCharClearEquipment(r.agent, r.slot);
      EXPECT_EQ(CpsGetSlotItem(view->composite, uint32_t(r.part)), 0u) << "cleared";
    }
    if (r.agent == AV_NAMES_KIT_NONE || r.slot > 8) EXPECT_EQ(log.Lines().size(), 1u) << "one line says why";
  }
  Reset();
}

TEST_F(AvNamesGapTest, MarkerFocusViewFlagsAttachmentAndUnusedNotices) {
  // A marker focus: no focus agent, no entry focus, the marker's point on the
  // ground, the foreign-focus flag set; an unknown marker changes nothing.
  AvSetFocusAgent(AV_NAMES_KIT_CHAR);
  Send(141, {{1, "6"}, {2, std::to_string(AvNamesKitBits(AV_KIT_FLAT[0]))},
             {3, "0"}});
  log.Clear();
  AvSetFocusMarker(7);
  EXPECT_TRUE(log.Has("no such marker"));
  EXPECT_EQ(AvGetFocusAgent(), AV_NAMES_KIT_CHAR);
  AvSetFocusMarker(6);
  EXPECT_EQ(AvGetFocusAgent(), 0u);
  EXPECT_EQ(AvGetFocusEntryAgent(), 0u);
  EXPECT_EQ(AvGetViewFlag(0x4), 0x4u);
  EXPECT_EQ(AvGetViewFlag(0x1), 0u);
  ChCliMarkerInfo marker{};
  ASSERT_TRUE(ChCliGetMarker(6, &marker));
  EXPECT_EQ(AvManagerFocusPoint().x, marker.point.x);
  EXPECT_EQ(AvManagerFocusPoint().y, marker.point.y);
  AvSetFocusAgent(AV_NAMES_KIT_CHAR);

  // The player number a view carries; 0 for a view of none and for no view.
  ASSERT_NE(DoorChar(12, 5), nullptr);
  EXPECT_EQ(AvGetCharAttachment(12), 5u);
  EXPECT_EQ(AvGetCharAttachment(AV_NAMES_KIT_CHAR), 0u);
  EXPECT_EQ(AvGetCharAttachment(AV_NAMES_KIT_NONE), 0u);

  // Notices the view has no use for change nothing, and say so once at most.
  Reset();
  const std::string before = Trace();
  log.Clear();
  for (int i = 0; i < 2; ++i) {
    AvCharNotice72(AV_NAMES_KIT_CHAR, 5);
    AvCharNotice191(AV_NAMES_KIT_CHAR);
  }
  EXPECT_EQ(Trace(), before);
  EXPECT_LE(log.Lines().size(), 2u);
}

// The composite names answer as their entries without a catalogue, and the
// remaining names resolve (a name without a definition fails this link).
TEST_F(AvNamesGapTest, EveryOtherNameIsDefined) {
  uint32_t count = 7;
  CpsGetPartList(10, 0, 1, &count);
  EXPECT_EQ(CpsGetFeatureCount(10, 0, 1), count);
  const void* const names[] = {
      (const void*)&AvDestroyAgentView,   (const void*)&AvCharSetOverrideId,  (const void*)&AvCharClearOverrideId,
      (const void*)&AvCharStartSequence,  (const void*)&AvCharSetSequenceValue, (const void*)&AvCharSetSpeech,
      (const void*)&AvPlayMusicEntry,     (const void*)&AvCharNotice135,       (const void*)&AvCharNotice136,
      (const void*)&AvCharNotice137,      (const void*)&AvGadgetNotice165,     (const void*)&AvGadgetNotice168,
      (const void*)&AvGadgetCreate,       (const void*)&AvGadgetSetColor,      (const void*)&AvGadgetSetOwner,
      (const void*)&AvGadgetStateOn,      (const void*)&AvGadgetStateOff,      (const void*)&AvGadgetSetStateBit5,
      (const void*)&AvItemRefresh,        (const void*)&AvRefreshAgent,        (const void*)&AvItemSetAssignment,
      (const void*)&AvAgentSetValue,      (const void*)&AvAgentAttachChar,     (const void*)&AvAgentTakeValue,
      (const void*)&CpsItemChanged,       (const void*)&CpsAddAllComposites,   (const void*)&CpsSetAppearance,
      (const void*)&CpsSetEmblemDesign,
  };
  for (const void* p : names) EXPECT_NE(p, nullptr);
}

}  // namespace

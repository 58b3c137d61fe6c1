/*
 * Builds a model whose sequences have known lengths and event times, and drives character views
 * wearing it through attacks, blows and trigger steps. The sequence list is laid out on one time
 * line, stored in the archive at set-up and loaded from there when a view is made. Pair has to run
 * before Blow or Frame, which use the actor and the target unchecked. A test queues an action or
 * an effect, advances with Frame and reads what is still pending; the queries and the schedule
 * check all rest on PendingOf. The trigger clock is shared, so it is reset both before and after a
 * test.
 */
#include "support/agentview/AvActKit.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentModel.h"

#include <algorithm>
#include <set>

namespace {

constexpr uint32_t kActKitSecond = 100000;  // the model's time units a second

}  // namespace

// Adding 0.5 before the cut rounds to the nearest unit, so a float just under its decimal, such as
// 0.7f, still gives 70000. Seconds must not be negative.
uint32_t AvKitUnits(float seconds) { return uint32_t(seconds * kActKitSecond + 0.5f); }

ContentModel AvKitSequenced(ContentModel m, std::vector<AvKitSequence> list) {
  // The model module looks sequences up by id: the file keeps them sorted,
  // each with its run of events.
  std::stable_sort(list.begin(), list.end(), [](const AvKitSequence& a, const AvKitSequence& b) { return a.id < b.id; });
  std::vector<ContentModelSequence> sequences;
  uint32_t start = 0;
  // The model's own events go with its old sequences, so the event indices below count from 0.
  m.events.clear();
  for (const AvKitSequence& s : list) {
    // Copies share the id but each has its own stretch of time and its own run of events: two
    // copies of 1 s starting at 0 cover 0-100000 and 100000-200000.
    for (uint32_t c = 0; c < s.copies; ++c) {
      ContentModelSequence q;
      q.id = s.id;
      q.start = start;
      q.end = start + AvKitUnits(s.seconds);
      start = q.end;
      // The run is half open, and empty when both indices are equal. They are 8 bits wide, so the
      // whole model must stay within 255 events.
      q.firstEvent = uint8_t(m.events.size());
      // Event times stay relative to their sequence's start; they are not shifted by `start`.
      for (const AvSlotKitEvent& e : s.events) m.events.push_back({e.time, e.code});
      q.endEvent = uint8_t(m.events.size());
      sequences.push_back(q);
    }
  }
  m.sequences = sequences;
  return m;
}

ContentModel AvKitActCharacter() {
  std::vector<AvKitSequence> list;
  std::set<uint32_t> seen;
  auto add = [&](uint32_t id, float seconds, std::vector<AvSlotKitEvent> events = {}) {
    // The first entry for an id wins and later ones are dropped, so the order of the calls below
    // matters.
    if (seen.insert(id).second) list.push_back({id, seconds, std::move(events), id == AV_ACT_KIT_EMOTE ? 2u : 1u});
  };
  const auto key = [](uint32_t slot) { return AvSeqKey(AvSlotGet(slot).name, 'u'); };
  add(key(41), 1, {{1, AvKitUnits(0.3f)}});
  add(key(42), 1.2f, {{1, AvKitUnits(0.6f)}});
  add(key(56), 0.8f);
  add(key(58), 0.6f);
  add(key(17), 1, {{2, AvKitUnits(0.2f)}, {6, AvKitUnits(0.6f)}});
  // Comes after the slots with timings of their own: slot 42 keeps its 1.2 s and its blow, and
  // this loop adds only names not yet seen.
  for (uint32_t slot = 0; slot < AV_ANIM_SLOTS; ++slot)
    if (AvSlotGet(slot).name < AV_SLOT_NAME_SKILL) add(key(slot), 1);
  add(AV_ACT_KIT_EARLY, 1, {{1, AvKitUnits(0.3f)}});
  add(AV_ACT_KIT_LATE, 1.2f, {{1, AvKitUnits(0.6f)}});
  add(AV_ACT_KIT_SECOND, 1, {{1, AvKitUnits(0.6f)}, {21, AvKitUnits(0.7f)}});
  add(AV_ACT_KIT_BOW, 1, {{19, AvKitUnits(0.2f)}, {1, AvKitUnits(0.3f)}});
  add(AV_ACT_KIT_PLAIN, 1);
  add(AV_ACT_KIT_EMOTE, 1);
  add(AV_ACT_KIT_IDLE, 1);
  add(AV_ACT_KIT_DEATH_EMOTE, 1);
  add(AV_ACT_KIT_DEATH_STAND_IN, 1);
  add(AV_CHAR_POSE_NAMES[0], 1);
  return AvKitSequenced(AvKitCharacter(), std::move(list));
}

void AvActKit::SetUp() {
  AvSlotKit::SetUp();
  archive.Add(AV_KIT_ACT_FILE, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(AvKitActCharacter()).Bytes());
  AvTriggerShutdown();
  AvTriggerResetClock();
}

void AvActKit::TearDown() {
  // Ghosts and projectiles go while the slot kit still stands; the triggers and their clock go
  // after it, so nothing scheduled during its tear-down reaches the next test.
  AvGhostShutdown();
  AvProjShutdown();
  AvSlotKit::TearDown();
  AvTriggerShutdown();
  AvTriggerResetClock();
}

// Every character is placed at the same flat point, so the two of Pair stand on one spot.
AvCharView* AvActKit::ActChar(uint32_t id, uint32_t file) {
  Agent(id, Flat().x, Flat().y);
  auto* v = new AvCharView(id, 0, 1, 0);
  if (!AvManagerAdd(v)) return nullptr;
  HModel m = AvKitModel(file, v->position);
  v->SetModel(m);
  // Closes the handle held here; the view goes on with its own model, from which the animation set
  // is then taken.
  HandleClose(m);
  v->animSet = AvAnimSetGet(v->model, true);
  return v;
}

int32_t AvActKit::SlotIndex(const AvCharView* v, uint32_t slot) {
  return IndexOf(v, AvSeqKey(AvSlotGet(slot).name, 'u'));
}

std::vector<AvActKit::Pending> AvActKit::PendingOf(const AvCharView* v) {
  std::vector<Pending> out;
  const double now = AvTriggerClock();
  // The difference is taken in double and only then narrowed, so short waits stay exact as the
  // clock grows.
  for (const IAgentView::CTrigger* t : v->triggers)
    if (!t->fired) out.push_back({t->type, float(double(t->fireTime) - now), t->valueA, t->valueB});
  return out;
}

float AvActKit::Due(const AvCharView* v, uint32_t kind) {
  // Takes the first match in list order, not the soonest: waits of 0.6 and then 0.3 give 0.6.
  for (const Pending& p : PendingOf(v))
    if (p.kind == kind) return p.in;
  return -1;
}

uint32_t AvActKit::CountOf(const AvCharView* v, uint32_t kind) {
  uint32_t n = 0;
  for (const Pending& p : PendingOf(v)) n += p.kind == kind;
  return n;
}

void AvActKit::PutGhostFiles(const std::vector<uint32_t>& files) {
  const ContentBytes model = ContentModelExpanded(AvKitCharacter()).Bytes();
  for (uint32_t file : files) archive.Add(file, MDL_STREAM_BLOATED_MODEL, model);
}

std::vector<uint32_t> AvActKit::GhostFiles() {
  std::vector<uint32_t> out;
  for (const AvGhost* g : AvGhostActiveList()) {
    wchar name[FILE_NAME_CHARS] = {};
    ModelGetFileName(g->model, FILE_NAME_CHARS, name);
    out.push_back(FileNameToId(name));
  }
  return out;
}

void AvActKit::Pair() {
  actor = ActChar(4);
  target = ActChar(5);
  // A failed ASSERT leaves only this helper, so the calling test runs on unless it checks for
  // fatal failures.
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(target, nullptr);
  actor->attackFactorA = 1;
  actor->attackFactorB = 1;
}

IAgentView::ActionChar* AvActKit::Attack(AvCharView* v, uint32_t on) {
  IAgentView::ActionChar* a = AvCharQueueAction(v, 3);
  // The action is only queued at this point; the returned pointer lets a test set further
  // parameters before Frame runs it.
  a->params[0] = on;
  return a;
}

IAgentView::EffectChar* AvActKit::Blow(float delta) {
  // The delta is added, so a blow that hurts is negative.
  target->data->health.value += delta;
  IAgentView::EffectChar* e = AvCharQueueEffect(target, 2);
  e->params[0] = actor->agentId;
  return e;
}

// The updates come first, so a trigger they schedule is already counted down by this frame's step:
// one set 0.3 s ahead has 0.2 s left after Frame(0.1f).
void AvActKit::Frame(float dt) {
  actor->Update(0);
  target->Update(0);
  AvTriggerStep(dt);
}

void AvActKit::ExpectSchedule(const AvCharView* v, const std::vector<std::pair<uint32_t, float>>& want) {
  const std::vector<Pending> got = PendingOf(v);
  // Stops on a differing count, which keeps want[i] in range below.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].first) << "trigger " << i;
    EXPECT_NEAR(got[i].in, want[i].second, 1e-4f) << "trigger " << i << " kind " << got[i].kind;
  }
}

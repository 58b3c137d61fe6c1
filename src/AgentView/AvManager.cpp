// The view manager: every agent view by agent id, in its kind list and in a
// spatial partition over the map; the per-frame update and draw collection,
// focus, hiding, label filters, global flags, and the pools of the character
// views' action and effect records. Picking and the target cycler are in
// AvManagerPick.cpp and AvManagerCycle.cpp.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/MapVisApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvManagerInternal.h"

#include <algorithm>
#include <bit>

// Owns the agent views and runs them frame by frame. A view handed to AvManagerAdd is entered in
// an id-indexed table, a list of live views sorted by id, one of two kind lists and the spatial
// partition; AvManagerRemove takes it out again and deletes it. AvManagerUpdate advances the live
// views and places them anew, while AvManagerCollect stamps the visible ones and gathers their
// model parts, noting which range belongs to which view. One global state is shared throughout, so
// AvManagerInit must run before views are added, and AvManagerShutdown empties it.
AvManagerState g_avManager;

namespace {


AvManagerState& M() { return g_avManager; }

// A view whose model gives no picking radius still takes the cell it stands
// in: a square of no size lies in no cell, and such a view would never count
// as visible.
constexpr float kAvMinPlaceHalfSize = 1.0f;

// Run when a view is added and after each of its updates, so the partition follows its movement. A
// pick radius of 0 is raised to 1, while 40 stays 40.
void AvPlace(AvAgent* view) {
  PartitionUpdateRadius(&M().partition, &view->links, view->position.x, view->position.y,
                        std::max(view->PickBound().radius, kAvMinPlaceHalfSize));
}

bool AvIdAccepted(uint32_t agentId) {
  if (agentId < AG_AGENT_ID_LIMIT) return true;
  if (!M().largeIdLogged) {
    LogMsg(2, "AvManagerAdd (agent %u): agent ids stop at %u; the view is refused", agentId, AG_AGENT_ID_LIMIT - 1);
    M().largeIdLogged = true;
  }
  return false;
}

// The place of the first live view whose agent id is `id` or more.
uint32_t AvLiveIndex(uint32_t id) {
  // A binary search, so live must stay sorted by id. With ids 3, 8 and 12, id 8 gives place 1, 9
  // gives 2 and 13 gives 3, which is the count.
  const Array<AvAgent*>& live = M().live;
  const auto at =
      std::lower_bound(live.begin(), live.end(), id, [](const AvAgent* v, uint32_t i) { return v->agentId < i; });
  return uint32_t(at - live.begin());
}

// The walks go over the live views, not the id range: one agent of a high
// id must not make every frame visit as many empty slots.
template <typename F>
void AvForEachView(F f) {
  // The table may not change under the walk: callers only set flags.
  for (AvAgent* v : M().live) f(v);
}

void AvApplyFilter(AvAgent* view, uint32_t mask, uint32_t flag) {
  uint32_t priority = 0;
  view->SetViewFlags(flag, mask != 0 && view->PassesFilter(mask, &priority));
}

// Gives null also for a view of another kind, so callers may cast the result to the class of the
// kind they asked for.
AvAgent* AvTypedView(uint32_t agentId, uint32_t kind) {
  AvAgent* v = AvGetAgentView(agentId);
  return v && v->kind == kind ? v : nullptr;
}

}  // namespace

// The offsets tell each list which link inside AvViewLinks it uses. The two kind lists share
// kindLink, so a view can be in just one of them; visited has its own link and can hold the view
// as well.
AvManagerState::AvManagerState()
    : charList(uint32_t(offsetof(AvViewLinks, kindLink))),
      otherList(uint32_t(offsetof(AvViewLinks, kindLink))),
      visited(uint32_t(offsetof(AvViewLinks, cycleLink))) {}

// ---- Start and end ---------------------------------------------------------------------------

void AvManagerPartitionBounds(const MapRect& r, float bounds[4]) {
  bounds[0] = r.x0;
  bounds[1] = r.y0;
  bounds[2] = r.x1;
  bounds[3] = r.y1;
  const float cell = float(AV_PARTITION_FACTOR) * 96.0f;
  if (!(bounds[2] > bounds[0] && bounds[3] > bounds[1])) {
    // No map: one cell, so that views still have a place.
    bounds[0] = bounds[1] = 0;
    bounds[2] = bounds[3] = cell;
    return;
  }
  uint32_t columns = 0, rows = 0;
  PartitionCounts(bounds, AV_PARTITION_FACTOR, &columns, &rows);
  if (columns <= PARTITION_MAX_CELLS && rows <= PARTITION_MAX_CELLS) return;
  LogMsg(2, "AvManagerInit: the map needs %u x %u partition cells, more than %u an axis; the views' partition covers the first %u",
         columns, rows, PARTITION_MAX_CELLS, PARTITION_MAX_CELLS);
  const float most = float(PARTITION_MAX_CELLS) * cell;
  // Too many columns are cut at the high x end, too many rows at the low y end: x0 and y1 stay
  // where they are.
  if (columns > PARTITION_MAX_CELLS) bounds[2] = bounds[0] + most;
  if (rows > PARTITION_MAX_CELLS) bounds[1] = bounds[3] - most;
}

void AvManagerInit() {
  AvManagerState& m = M();
  EDASSERTMSG(m.views.Count() == 0, "AvManagerInit: views remain");
  float bounds[4];
  AvManagerPartitionBounds(MapGetRect(), bounds);
  m.partition.linkOffset = uint32_t(offsetof(AvViewLinks, partition));
  PartitionInit(&m.partition, bounds, AV_PARTITION_FACTOR);
  m.partition.visRadius = AV_VIS_RADIUS_CELLS;
  m.partition.visLevel = AV_VIS_LEVEL;
  m.partitionReady = true;
  m.focus = m.entryFocus = 0;
  m.focusPoint = {0, 0, 0};
  m.freeCamera = nullptr;
  m.filterA = m.filterB = 0;
  m.hide = 0;
  m.engaged = 0;
  m.globalFlags = 0;
  m.largeIdLogged = false;
  m.cycleCurrent = nullptr;
  m.cycleFilter = 0;
  m.cycleX = m.cycleY = m.cycleFacing = 0;
  if (!m.actions) m.actions = new TBlockPool<IAgentView::ActionChar>("IAgentView::ActionChar");
  if (!m.effects) m.effects = new TBlockPool<IAgentView::EffectChar>("IAgentView::EffectChar");
}

void AvManagerShutdown() {
  AvManagerState& m = M();
  AvMannequinDestroyAll();
  while (m.live.Count()) AvManagerRemove(m.live[m.live.Count() - 1]);
  AvItemListsReset();
  for (HGrModel part : m.parts) HandleClose(part);
  for (HModel model : m.deferredClose) HandleClose(model);
  m.views.FreeStorage();
  m.live.FreeStorage();
  m.parts.FreeStorage();
  m.deferredClose.FreeStorage();
  m.highlight.FreeStorage();
  m.scratch.FreeStorage();
  m.visible0.FreeStorage();
  m.visible1.FreeStorage();
  if (m.partitionReady) {
    PartitionClear(&m.partition);
    PartitionDestroy(&m.partition);
    m.partitionReady = false;
  }
  if (AvAgent* t = AvCharTemplate()) t->FlushQueued();
  AvCharQueueShutdown();
  delete m.actions;
  delete m.effects;
  m.actions = nullptr;
  m.effects = nullptr;
}

// ---- Views -------------------------------------------------------------------------------------

bool AvManagerAdd(AvAgent* view) {
  AvManagerState& m = M();
  EDASSERTMSG(view && m.partitionReady, "AvManagerAdd: no view, or no manager");
  if (!AvIdAccepted(view->agentId)) {
    delete view;
    return false;
  }
  const uint32_t id = view->agentId;
  if (id >= m.views.Count()) {
    const uint32_t old = m.views.Count();
    m.views.GrowToCount(id + 1);
    // New slots must be nulled because lookups and the shrinking in AvManagerRemove read them.
    // With 5 slots, id 9 grows the table to 10 and clears slots 5 to 9.
    for (uint32_t i = old; i <= id; ++i) m.views[i] = nullptr;
  }
  EDASSERTMSG(!m.views[id], "AvManagerAdd: the agent has a view");
  m.views[id] = view;
  m.live.Insert(AvLiveIndex(id), view);
  (view->kind == AV_KIND_CHAR ? m.charList : m.otherList).AddTail(&view->links);
  AvPlace(view);
  // AvSetLabelFilter looks at the views present when a mask changes, so a new view takes the
  // current masks here.
  AvApplyFilter(view, m.filterA, AV_FLAG_FILTER_A);
  AvApplyFilter(view, m.filterB, AV_FLAG_FILTER_B);
  if (view->kind == AV_KIND_CHAR) AvSelectRechoose(id);
  return true;
}

// The view is deleted at the end, so whatever may still point to it lets go first: the cycler, the
// highlight list, the selection, its kind list, the table and the partition. The caller's pointer
// is dead afterwards.
void AvManagerRemove(AvAgent* view) {
  AvManagerState& m = M();
  if (view == m.cycleCurrent || ListLinkIsLinked(&view->links.cycleLink)) AvCycleDrop(view);
  if (view->flags & AV_FLAG_HIGHLIGHT) {
    for (uint32_t i = 0; i < m.highlight.Count(); ++i)
      if (m.highlight[i] == view) {
        m.highlight.DeleteAt(i);
        break;
      }
  }
  AvSelectForget(view);
  view->FlushQueued();
  ListLinkUnlink(&view->links.kindLink);
  const uint32_t id = view->agentId;
  if (id < m.views.Count() && m.views[id] == view) {
    m.views[id] = nullptr;
    m.live.DeleteAt(AvLiveIndex(id));
    // The table is cut back to the highest id left: with views 3 and 900, removing 900 takes the
    // count from 901 to 4, while removing 3 leaves it at 901.
    uint32_t count = m.views.Count();
    while (count && !m.views[count - 1]) --count;
    m.views.SetCount(count);
  }
  PartitionRemove(&m.partition, &view->links);
  delete view;
}

AvAgent* AvGetAgentView(uint32_t agentId) {
  return agentId < M().views.Count() ? M().views[agentId] : nullptr;
}
AvAgent* AvGetCharView(uint32_t agentId) { return AvTypedView(agentId, AV_KIND_CHAR); }
AvAgent* AvGetGadgetView(uint32_t agentId) { return AvTypedView(agentId, AV_KIND_GADGET); }
AvAgent* AvGetItemView(uint32_t agentId) { return AvTypedView(agentId, AV_KIND_ITEM); }
// The length of the table, empty slots included; AvManagerLiveCount gives the number of views.
uint32_t AvManagerViewCount() { return M().views.Count(); }
uint32_t AvManagerLiveCount() { return M().live.Count(); }
AvAgent* AvManagerLiveView(uint32_t index) {
  EDASSERTMSG(index < M().live.Count(), "AvManagerLiveView: past the live views");
  return M().live[index];
}
bool AvManagerRunning() { return M().partitionReady; }

void AvManagerList(uint32_t filter, Array<uint32_t>* ids) {
  AvForEachView([&](AvAgent* v) {
    uint32_t priority = 0;
    if (v->PassesFilter(filter, &priority)) ids->Add(v->agentId);
  });
}

void AvManagerListEach(const uint32_t* filters, uint32_t count, Array<uint32_t>* lists) {
  EDASSERTMSG(count <= 32, "AvManagerListEach: more than 32 filters");
  AvForEachView([&](AvAgent* v) {
    // Each set bit of passed names a filter, and passed &= passed - 1 clears the lowest one. For
    // 10, binary 1010, the id goes to list 1 and then to list 3.
    for (uint32_t passed = v->PassesFilters(filters, std::min(count, 32u)); passed; passed &= passed - 1)
      lists[std::countr_zero(passed)].Add(v->agentId);
  });
}

void AvManagerListRect(const float rect[4], uint32_t filter, Array<uint32_t>* ids) {
  AvManagerState& m = M();
  // scratch is shared state and must be empty on entry; the SetCount at the end keeps that so. A
  // PassesFilter that called this function itself would trip the check.
  EDASSERTMSG(m.scratch.Count() == 0, "AvManager: the query scratch is in use");
  // The rectangle is turned into a range of cells, and no exact test against it follows in this
  // function, so a view just outside may be listed. The ids come in the partition's order, not
  // sorted.
  PartitionQueryRect(&m.partition, PartitionCellRange(&m.partition, rect));
  PartitionCollect(&m.partition, &m.scratch);
  for (void* item : m.scratch) {
    AvAgent* v = static_cast<AvViewLinks*>(item)->view;
    uint32_t priority = 0;
    if (v->PassesFilter(filter, &priority)) ids->Add(v->agentId);
  }
  m.scratch.SetCount(0);
}

// ---- Frame -------------------------------------------------------------------------------------

void AvManagerDeferClose(HModel model) { M().deferredClose.Add(model); }

void AvManagerUpdate(float elapsed) {
  AvManagerState& m = M();
  for (HModel model : m.deferredClose) HandleClose(model);
  m.deferredClose.SetCount(0);
  AvCharDataAdvanceAll(elapsed);
  if (AvCharQueueStalled()) {
    LogMsg(2, "Sequence queue congestion");
    AvCharFlushCongestion();
    for (AvViewLinks* l : m.charList) l->view->FlushQueued();
  }
  // The template view's actions and effects concern no agent: they go each frame.
  if (AvAgent* t = AvCharTemplate()) t->FlushQueued();
  // In id order; an update may remove other views (an item a character
  // takes): when the place moved, the next id is looked up anew.
  for (uint32_t i = 0; i < m.live.Count();) {
    AvAgent* v = m.live[i];
    const uint32_t id = v->agentId;
    v->Update(elapsed);
    // v is used again right after its update, so an update may remove other views but not its own.
    AvPlace(v);
    // With ids 4, 6 and 9, if updating 6 removes 4, place 1 now holds 9 instead of 6; the search
    // for id 7 gives place 1 again, and 9 is neither skipped nor run twice.
    i = i < m.live.Count() && m.live[i] == v ? i + 1 : AvLiveIndex(id + 1);
  }
}

uint32_t AvManagerFrame() { return M().frame; }

// The array holds its own duplicate of the handle, closed at the start of the next collection or
// at shutdown.
void AvManagerAddPartModel(HGrModel model) { M().parts.Add(HandleDuplicate(model)); }
const Array<HGrModel>& AvManagerPartModels() { return M().parts; }

namespace {

// Each view draws into the part array: its range there is what picking tests
// and what tells a character's shadow that it was drawn.
void AvCollectList(const List<AvViewLinks>& list, float time) {
  Array<HGrModel>& parts = M().parts;
  ModelDrawList& drawn = M().drawn;
  const uint32_t frame = M().frame;
  for (AvViewLinks* l : list) {
    AvAgent* v = l->view;
    // A view is visible if either list stamped it this frame. CollectDraw is called even for a
    // skipped view, so that it can clear its drawn flag.
    const bool skip = v->visStamp0 != frame && v->visStamp1 != frame;
    const uint32_t before = parts.Count();
    drawn.SetCount(0);
    const bool drew = v->CollectDraw(skip, time, &drawn);
    for (HGrModel model : drawn) AvManagerAddPartModel(model);
    drawn.SetCount(0);
    if (drew && before <= 0xFFFF) {
      v->partFirst = uint16_t(before);
      // The range is kept in 16 bits, so it is cut to fit: with 65530 parts before it, a view of
      // 10 parts records 5. A view starting past 65535 records none, though its parts stay in the
      // array.
      v->partCount = uint16_t(std::min<uint32_t>(parts.Count() - before, 0xFFFF - before));
    } else {
      v->partFirst = 0;
      v->partCount = 0;
    }
  }
}

}  // namespace

void AvManagerCollect(ModelDrawList* models, float time) {
  AvManagerState& m = M();
  AvCharUpdateBarBob(time);
  for (HGrModel part : m.parts) HandleClose(part);
  m.parts.SetCount(0);

  // A stamp of its own each frame: the partition's counters also serve the
  // rectangle queries, which may run between two collections.
  if (++m.frame == PARTITION_STAMP_NONE) m.frame = 0;
  const Vec3 camera = AvSeqCameraPosition();
  PartitionMarkVisibleCells(&m.partition, camera.x, camera.y, MapGetVisibleList(0, AV_VIS_LEVEL, nullptr),
                            MapGetVisibleList(1, AV_VIS_LEVEL, nullptr));
  m.visible0.SetCount(0);
  m.visible1.SetCount(0);
  PartitionStampVisible(&m.partition, m.partition.visible, &m.visible0, &m.visible1);
  for (void* item : m.visible0) static_cast<AvViewLinks*>(item)->view->visStamp0 = m.frame;
  for (void* item : m.visible1) static_cast<AvViewLinks*>(item)->view->visStamp1 = m.frame;

  if (!m.charList.IsEmpty()) {
    GrTransPush(GR_STACK_VIEW);
    GrTransPush(GR_STACK_PROJECTION);
    AvCollectList(m.charList, time);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
    // Done before the other views are collected, while the parts in the array are the characters'
    // alone.
    if (m.parts.Count()) GrModelSetCameraMany(m.parts.Count(), m.parts.Data());
  }
  AvCollectList(m.otherList, time);
  AvMannequinCollect(camera, models);
  for (HGrModel part : m.parts) models->Add(part);
}

// ---- Focus -------------------------------------------------------------------------------------

void AvManagerApplyLabelFilters(AvAgent* view) {
  if (!view) return;
  AvApplyFilter(view, M().filterA, AV_FLAG_FILTER_A);
  AvApplyFilter(view, M().filterB, AV_FLAG_FILTER_B);
}

void AvManagerSetFocus(uint32_t agentId) {
  AvManagerState& m = M();
  const uint32_t old = m.focus;
  if (AvAgent* v = AvGetCharView(old)) AvCharFocusChanged(v, false);
  if (AvAgent* v = AvGetCharView(agentId)) AvCharFocusChanged(v, true);
  // Set before the labels are refreshed below, because items ask AvManagerFocusAgent for the
  // current focus.
  m.focus = agentId;
  m.entryFocus = 0;
  AvManagerSetGlobalFlags(AV_GLOBAL_FOREIGN_FOCUS, agentId != ChCliGetPlayerAgentId());
  AvItemRefreshLabels();
  AvManagerApplyLabelFilters(AvGetAgentView(old));
  AvManagerApplyLabelFilters(AvGetAgentView(agentId));
}

namespace {

// The focus on a point without an agent's view: the old focus character
// loses the detail, the foreign-focus flag is set, the point sits on the
// ground, and the labels that follow the focus are looked at again.
void AvManagerFocusOnPoint(uint32_t entryAgent, float x, float y, uint32_t plane) {
  AvManagerState& m = M();
  const uint32_t old = m.focus;
  if (AvAgent* v = AvGetCharView(old)) AvCharFocusChanged(v, false);
  m.focus = 0;
  AvManagerSetGlobalFlags(AV_GLOBAL_FOREIGN_FOCUS, true);
  m.entryFocus = entryAgent;
  const PathPosition at{x, y, int32_t(plane), nullptr};
  m.focusPoint = {x, y, MapGetAltitude(at, 0)};
  AvItemRefreshLabels();
  AvManagerApplyLabelFilters(AvGetAgentView(old));
}

}  // namespace

void AvManagerSetEntryFocus(uint32_t agentId) {
  if (!AgIsAgentPresent(agentId)) {
    LogMsg(2, "AvManagerSetEntryFocus (agent %u): the agent world does not know the agent", agentId);
    return;
  }
  AgPos p{};
  AgGetAgentPosition4(&p, agentId);
  AvManagerFocusOnPoint(agentId, p.x, p.y, p.plane);
}

void AvManagerSetMarkerFocus(float x, float y, uint32_t plane) { AvManagerFocusOnPoint(0, x, y, plane); }

// Gives 0 while the focus agent has no view, yet M().focus keeps the id, so the answer returns
// once a view is added.
uint32_t AvManagerFocusAgent() { return AvGetAgentView(M().focus) ? M().focus : 0; }
uint32_t AvManagerEntryFocusAgent() { return M().entryFocus; }
Vec3 AvManagerFocusPoint() { return M().focusPoint; }
void AvManagerSetFocusPoint(const Vec3& point) { M().focusPoint = point; }
// Keeps the pointer and not a copy: the vector must stay valid until another call or AvManagerInit
// replaces it.
void AvManagerSetFreeCamera(const Vec3* position) { M().freeCamera = position; }
bool AvManagerFreeCamera() { return M().freeCamera != nullptr; }

// ---- Hiding, counters, flags, filters ----------------------------------------------------------

void AvHideAll() {
  // hide counts down from 0, and only the step from 0 to -1 sets the flags. Two hides give -2; the
  // first AvShowAll gives -1 and changes nothing, the second gives 0 and shows the views again. So
  // the calls must be paired.
  if (M().hide == 0) {
    AvSelectHideRemember();
    AvForEachView([](AvAgent* v) { v->SetViewFlags(AV_FLAG_HIDDEN, true); });
  }
  --M().hide;
}

void AvShowAll() {
  if (++M().hide == 0) {
    AvForEachView([](AvAgent* v) { v->SetViewFlags(AV_FLAG_HIDDEN, false); });
    AvSelectShowRestore();
  }
}

bool AvViewsShown() { return M().hide >= 0; }

void AvManagerEngage() { ++M().engaged; }
void AvManagerDisengage() {
  EDASSERTMSG(M().engaged, "AvManager: the engaged counter is 0");
  --M().engaged;
}
bool AvManagerEngaged() { return M().engaged != 0; }

void AvManagerSetGlobalFlags(uint32_t mask, bool on) {
  M().globalFlags = on ? (M().globalFlags | mask) : (M().globalFlags & ~mask);
}
// Gives the matching bits themselves, so compare the result with 0 rather than with true.
uint32_t AvManagerTestGlobal(uint32_t mask) { return M().globalFlags & mask; }
bool AvManagerForeignFocus() { return MsCliTestMissionFlag4() || (M().globalFlags & AV_GLOBAL_FOREIGN_FOCUS); }

namespace {

void AvSetLabelFilter(uint32_t* current, uint32_t mask, uint32_t flag) {
  // An unchanged mask skips the walk, so a view whose answer changes for another reason, such as a
  // new focus, needs AvManagerApplyLabelFilters.
  if (mask == *current) return;
  AvForEachView([&](AvAgent* v) { AvApplyFilter(v, mask, flag); });
  *current = mask;
}

}  // namespace

void AvSetLabelFilterA(uint32_t mask) { AvSetLabelFilter(&M().filterA, mask, AV_FLAG_FILTER_A); }
void AvSetLabelFilterB(uint32_t mask) { AvSetLabelFilter(&M().filterB, mask, AV_FLAG_FILTER_B); }

// ---- Record pools -----------------------------------------------------------------------------

IAgentView::ActionChar* AvNewActionChar() {
  EDASSERTMSG(M().actions, "AvNewActionChar: no manager");
  return M().actions->New();
}

void AvFreeActionChar(IAgentView::ActionChar* action) {
  if (!action) return;
  // The record leaves the tally, the queue and its lists before it returns to the pool; a link
  // left behind would point into a record that can be handed out again.
  AvTallyLeave(&action->tally);
  AvCharQueueForget(action);
  ListLinkUnlink(&action->queueLink);
  ListLinkUnlink(&action->globalLink);
  ListLinkUnlink(&action->triggerLink);
  // The effects outlive the action, so their pointer back to it is cleared before their links are
  // undone and the record goes.
  for (IAgentView::EffectChar* e : action->effects) e->action = nullptr;
  action->effects.UnlinkAll();
  M().actions->Delete(action);
}

IAgentView::EffectChar* AvNewEffectChar() {
  EDASSERTMSG(M().effects, "AvNewEffectChar: no manager");
  return M().effects->New();
}

void AvFreeEffectChar(IAgentView::EffectChar* effect) {
  if (!effect) return;
  AvTallyLeave(&effect->tally);
  // An effect has one link for a view and one for an action; both must let go before the record is
  // deleted.
  ListLinkUnlink(&effect->viewLink);
  ListLinkUnlink(&effect->actionLink);
  M().effects->Delete(effect);
}

// Ghosts: free-standing effect models that play one sequence and end
// themselves once their particles have run out; the character views'
// pending requests that wait for a model file; the death ghosts; the water
// splash and wake. Records are kept for reuse: dying ones become free at the
// next collection, so a trigger or callback of this frame never sees a
// reused record.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvSeqInternal.h"

#include <algorithm>

using IAgentView::CTrigger;
using IAgentView::PendingGhost;

namespace {

constexpr uint32_t kAvGhostPlayNatural = 6;  // no fade, clamped at the end
constexpr uint32_t kAvGhostPlayTimed = 2;
constexpr uint32_t kAvGhostBuildPlain = 2;
constexpr uint32_t kAvGhostBuildDetail = 10;
constexpr uint32_t kAvGhostDeathStep = 32;
constexpr uint32_t kAvGhostDetailLinkBuild = 8;

struct AvGhostPair {
  uint32_t agent;
  AvGhost* ghost;
};

// A record in use sits on one of the three lists through its single link, while `records` keeps
// the pointer to it on whichever list it is. AvGhostShutdown deletes records through that table,
// not through the lists.
struct AvGhostState {
  List<AvGhost> active{LIST_LINK_OFFSET(AvGhost, link)};
  List<AvGhost> dying{LIST_LINK_OFFSET(AvGhost, link)};
  List<AvGhost> free{LIST_LINK_OFFSET(AvGhost, link)};
  Array<AvGhost*> records{32};           // every record by slot
  Array<AvGhostPair> registered{16};     // appended; the first match wins
  Array<AvGhostPair> deaths{kAvGhostDeathStep};  // sorted by agent
  // Created by the first request and deleted at shutdown, so it is null as long as no request has
  // been made.
  TBlockPool<PendingGhost>* pendingPool = nullptr;
  List<PendingGhost> pending{LIST_LINK_OFFSET(PendingGhost, link)};
  // Counts the requests linked into `pending`, not ones merely allocated; AvGhostFreeRequest
  // lowers it only for a linked request.
  uint32_t pendingCount = 0;
  bool pendingLimitLogged = false;
  uint32_t waterType = AV_GHOST_WATER_FROM_MAP;
};
AvGhostState s_avGhost;

// The trigger carries the ghost's slot in valueA, put there by AvGhostAddTrigger. A slot stays
// with its record through reuse, so the lookup needs no search.
AvGhost* AvGhostOfTrigger(const CTrigger* t) {
  EDASSERTMSG(t->valueA < s_avGhost.records.Count(), "AvGhost.cpp: a trigger of no ghost");
  return s_avGhost.records[t->valueA];
}

void AvGhostTriggerFired(CTrigger* t);

// Removes the ghost's first pair and does nothing when there is none, so AvGhostEnd and a later
// AvGhostDestroy can both call it on the same ghost.
void AvGhostUnregister(AvGhost* g) {
  Array<AvGhostPair>& r = s_avGhost.registered;
  for (uint32_t i = 0; i < r.Count(); ++i)
    if (r[i].ghost == g) {
      r.DeleteAt(i);
      return;
    }
}

AvGhost* AvGhostNew() {
  AvGhostState& s = s_avGhost;
  AvGhost* g = s.free.First();
  if (g) {
    // The record has to leave the free list before its destructor runs and the constructor below
    // resets its link.
    ListLinkUnlink(&g->link);
    const uint32_t slot = g->slot;
    g->~AvGhost();
    // Building the record anew resets flags, callback, owner and triggers. The slot is saved and
    // put back because the record table is indexed by it.
    new (g) AvGhost;
    g->slot = slot;
  } else {
    g = new AvGhost;
    g->slot = s.records.Count();
    s.records.Add(g);
  }
  g->active = true;
  s.active.AddTail(g);
  return g;
}

// A sequence name the model lacks gives index 0, so callers play the entry at index 0 rather than
// nothing.
uint32_t AvGhostSequenceIndex(HModel model, uint32_t sequence) {
  uint32_t count = 0, first = 0;
  ModelGetSequenceInfo(model, sequence, &count, &first);
  return count ? first : 0;
}

// Stores and plays: the common start of every creation.
AvGhost* AvGhostStart(HModel model, uint32_t sequence, float duration, const Vec3& position, uint32_t flags) {
  EDASSERTMSG((flags & (AV_GHOST_HALF_HEIGHT | AV_GHOST_WATER)) != (AV_GHOST_HALF_HEIGHT | AV_GHOST_WATER),
              "AvGhost.cpp: half height and water surface together");
  AvGhost* g = AvGhostNew();
  // The moved flag makes the next AvGhostCollect place the model even if the ghost never moves
  // again.
  g->flags = flags | AV_GHOST_MOVED;
  g->model = model;
  g->position = position;
  const uint32_t index = AvGhostSequenceIndex(model, sequence);
  uint32_t playFlags = kAvGhostPlayTimed;
  // A duration of 0 asks for the sequence's own length. The query overwrites `duration`, and the
  // end trigger below then uses that value as its delay.
  if (duration == 0) {
    uint32_t id = 0, extra = 0;
    ModelQuerySequence(model, index, &id, &duration, &extra);
    playFlags = kAvGhostPlayNatural;
  }
  ModelPlaySequenceIndex(model, index, playFlags);
  // A ghost that runs forever gets no end trigger; it stays until AvGhostEnd or AvGhostDestroy is
  // called on it.
  if (duration != AV_GHOST_FOREVER) AvGhostAddTrigger(g, AV_GHOST_TRIGGER_END, duration);
  return g;
}

// Ending has two stages: the callback runs and the emitters stop, then the ghost stays drawn for
// as long as its particles still live. With no life left it is destroyed at once.
void AvGhostSequenceEnded(AvGhost* g) {
  // The callback may destroy the ghost. Its record then waits on the dying list, not yet reused,
  // so reading `active` afterwards still tells about this ghost.
  if (g->onEnd) g->onEnd(g);
  if (!g->active) return;  // the callback destroyed it
  const float life = ModelStopEmitters(g->model, true);
  if (life > 0) {
    // AvGhostCollect hands this flag to ModelUpdateForDraw on each frame until the second trigger
    // destroys the ghost.
    g->flags |= AV_GHOST_STOPPING;
    AvGhostAddTrigger(g, AV_GHOST_TRIGGER_GONE, life);
  } else {
    AvGhostDestroy(g);
  }
}

void AvGhostTriggerFired(CTrigger* t) {
  AvGhost* g = AvGhostOfTrigger(t);
  if (!g->active) return;
  // The trigger leaves the ghost before anything can destroy it.
  ListLinkUnlink(&t->viewLink);
  switch (t->type) {
    case AV_GHOST_TRIGGER_END:
      AvGhostSequenceEnded(g);
      break;
    case AV_GHOST_TRIGGER_GONE:
      AvGhostDestroy(g);
      break;
    case AV_GHOST_TRIGGER_ACTIONS:
      // Each pass takes the first action again, so the loop depends on AvFreeActionChar removing
      // the action it frees from the list.
      while (IAgentView::ActionChar* a = t->actions.First()) {
        EDASSERTMSG(a->kind == AV_GHOST_ACTION_PLAY, "AvGhost.cpp: a ghost action of another kind");
        AvGhostPlay(g, a->params[0]);
        AvFreeActionChar(a);
      }
      break;
    default:
      EDASSERTMSG(false, "AvGhost.cpp: a ghost trigger of another kind");
  }
}

// The point of `view`'s model link at `key`, else its position raised by
// half its height (or at its feet).
Vec3 AvGhostAgentPoint(const AvAgent* view, uint32_t key, bool half) {
  // A link point needs a nonzero key and a loaded model. When the model has several points for the
  // key, the first is used.
  if (key && view->model && ModelIsLoaded(view->model)) {
    Array<Vec3> points{4};
    ModelSetSlotData(view->model, key, &points, nullptr);
    if (points.Count()) return points[0];
  }
  Vec3 p = view->position;
  // Smaller z is higher: a view at z 100 with a height of 80 gives 60, the middle of its body.
  if (half) p.z -= view->PickBound().height * 0.5f;
  return p;
}

// Both ends of a beam into effect parameters 1 and 2; false when a model is not ready.
bool AvGhostBeam(AvGhost* g, const AvAgent* owner) {
  const AvAgent* target = AvGetAgentView(g->target);
  if (!target || !target->model || !ModelIsLoaded(target->model)) return false;
  // An owner still loading skips the frame rather than stopping the program.
  if (!owner->model || !ModelIsLoaded(owner->model)) return false;
  // Both ends look up the same key, the one AvGhostFollow read from the effect's model. An end
  // without such a point falls back to half the height of its agent.
  const Vec3 a = AvGhostAgentPoint(owner, g->ownerKey, true);
  const Vec3 b = AvGhostAgentPoint(target, g->ownerKey, true);
  const float from[4] = {a.x, a.y, a.z, 1}, to[4] = {b.x, b.y, b.z, 1};
  ModelSetEffectParam(g->model, 1, from);
  ModelSetEffectParam(g->model, 2, to);
  // The ghost itself is placed at the owner's position; the beam's ends reach the model through
  // the two effect parameters alone.
  g->position = owner->position;
  return true;
}

// Moves the ghost to its owner and sets the moved flag only when the position really differs. When
// the owner has no view, the ghost stays where it last was.
void AvGhostFollowStep(AvGhost* g) {
  const AvAgent* owner = AvGetAgentView(g->owner);
  if (!owner) return;
  const Vec3 before = g->position;
  const bool ready = owner->model && ModelIsLoaded(owner->model);
  // A beam is tried only with a key and a loaded owner. If it can't be drawn this frame, the ghost
  // is placed on the owner like a plain follower.
  if (!((g->flags & AV_GHOST_BEAM) && g->ownerKey && ready && AvGhostBeam(g, owner)))
    g->position = AvGhostAgentPoint(owner, ready ? g->ownerKey : 0, (g->flags & AV_GHOST_HALF_HEIGHT) != 0);
  // Only the height is replaced, so the wake keeps the owner's x and y. With a water level of 10
  // it lies at 9.5, slightly above the surface because smaller z is higher.
  if (g->flags & AV_GHOST_WATER) g->position.z = MapGetWaterLevel() - AV_GHOST_WATER_RAISE;
  if (g->position.x != before.x || g->position.y != before.y || g->position.z != before.z)
    g->flags |= AV_GHOST_MOVED;
}

void AvGhostFaceStep(AvGhost* g) {
  const Vec2 before = g->direction;
  // Facing a target goes before taking the owner's facing. If the target has no view, the
  // direction is left as it was.
  if (g->flags & AV_GHOST_FACE) {
    if (const AvAgent* t = AvGetAgentView(g->target)) {
      const float dx = t->position.x - g->position.x, dy = t->position.y - g->position.y;
      const float length = std::sqrt(dx * dx + dy * dy);
      // An offset of (3, 4) has length 5 and gives (0.6, 0.8). Standing exactly on the target
      // gives (0, 0), which avoids a division by zero and is replaced below.
      g->direction = length > 0 ? Vec2{dx / length, dy / length} : Vec2{0, 0};
    }
  } else if (g->flags & AV_GHOST_FOLLOW) {
    if (const AvAgent* o = AvGetAgentView(g->owner)) g->direction = o->facing;
  }
  // Catches every zero direction, including one from AvGhostSetDirection or the owner's facing, so
  // the model always gets a usable forward vector.
  if (g->direction.x == 0 && g->direction.y == 0) g->direction = {1, 0};
  if (g->direction.x != before.x || g->direction.y != before.y) g->flags |= AV_GHOST_MOVED;
}

}  // namespace

// ---- Creation and control ------------------------------------------------------------------

CTrigger* AvGhostAddTrigger(AvGhost* g, uint32_t kind, float delay) {
  // The trigger holds the slot instead of a pointer. Linking it to the ghost lets AvGhostEnd and
  // AvGhostDestroy find and cancel it.
  CTrigger* t = AvTriggerAddCallback(kind, AvGhostTriggerFired, delay, g->slot, 0);
  g->triggers.AddTail(t);
  return t;
}

AvGhost* AvGhostCreateAt(HModel model, uint32_t sequence, float duration, const Vec3& position, uint32_t flags) {
  // AvGhostStart takes over the handle it is given, so the duplicate belongs to the ghost and the
  // caller still has to close its own.
  return AvGhostStart(HandleDuplicate(model), sequence, duration, position, flags);
}

AvGhost* AvGhostCreateFromFile(const wchar* fileName, uint32_t sequence, float duration, const Vec3& position,
                               uint32_t flags) {
  if (!(flags & AV_GHOST_NO_PRELOAD) && !ModelPreloadFile(fileName)) return nullptr;
  const float at[3] = {position.x, position.y, position.z};
  // The new handle passes straight to the ghost without a duplicate. With the no-preload flag the
  // model may turn out not loaded, which callers test on the ghost they get back.
  HModel model =
      ModelCreateFromFile(fileName, at, (flags & AV_GHOST_DETAIL) ? kAvGhostBuildDetail : kAvGhostBuildPlain, nullptr);
  ModelSetLayer(model, AV_GHOST_LAYER);
  return AvGhostStart(model, sequence, duration, position, flags);
}

AvGhost* AvGhostCreateOnAgent(HModel model, uint32_t sequence, float duration, uint32_t agent, uint32_t flags) {
  Vec3 at{0, 0, 0};
  // The key is 0 here, so the start position comes from the view's position and height, never from
  // a link point.
  if (const AvAgent* v = AvGetAgentView(agent)) at = AvGhostAgentPoint(v, 0, (flags & AV_GHOST_HALF_HEIGHT) != 0);
  return AvGhostCreateAt(model, sequence, duration, at, flags);
}

AvGhost* AvGhostCreateOnGround(const char* operation, uint32_t fileId, float x, float y, uint32_t plane,
                               float duration) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  const PathPosition at{x, y, int32_t(plane), nullptr};
  AvGhost* g = AvGhostCreateFromFile(name, 0, duration, Vec3{x, y, MapGetAltitude(at, 0)}, AV_GHOST_NO_PRELOAD);
  // The ghost already exists when the model is tested, so a failure has to destroy it instead of
  // just returning null.
  if (ModelIsLoaded(g->model)) return g;
  // Content may lack the file: nothing is shown.
  LogMsg(2, "%s: file %u makes no model", operation, fileId);
  AvGhostDestroy(g);
  return nullptr;
}

// Water ghosts are registered here, not at creation, so AvGhostFindByAgent finds one only after it
// follows somebody. The water flag must therefore be set before this call.
void AvGhostFollow(AvGhost* g, uint32_t agent) {
  g->owner = agent;
  g->ownerKey = ModelGetLinkKey(g->model);
  g->flags |= AV_GHOST_FOLLOW | AV_GHOST_MOVED;
  if (g->flags & AV_GHOST_WATER) s_avGhost.registered.Add({agent, g});
}

// The beam is drawn from the follow step, so it also needs AvGhostFollow and a model with a link
// key. It shares `target` with AvGhostFaceTo; the later call decides the agent.
void AvGhostBeamTo(AvGhost* g, uint32_t agent) {
  g->target = agent;
  g->flags |= AV_GHOST_BEAM | AV_GHOST_MOVED;
}

void AvGhostFaceTo(AvGhost* g, uint32_t agent) {
  g->target = agent;
  g->flags |= AV_GHOST_FACE | AV_GHOST_MOVED;
}

// Holds for a ghost that neither follows nor faces; for the others the next AvGhostFaceStep may
// overwrite it.
void AvGhostSetDirection(AvGhost* g, float x, float y) {
  g->direction = {x, y};
  g->flags |= AV_GHOST_MOVED;
}

void AvGhostSetScale(AvGhost* g, float scale) {
  if (scale != 0) ModelSetScale(g->model, scale);
}

void AvGhostTint(AvGhost* g, uint32_t colourIndex) {
  HGrTexture texture = nullptr, paired = nullptr;
  ModelGetSlot(g->model, 0, &texture, &paired);
  // The paired texture isn't used, but its handle must be closed, and before the early return so
  // that no path leaks it.
  if (paired) HandleClose(paired);
  if (!texture) return;
  const ConstColorRecord* c = ConstGetColor(colourIndex);
  GrTextureAdjustColor(texture, c->v[0], c->v[1], c->v[2], c->v[3], c->v[4]);
  ModelSetSlotTexture(g->model, 0, texture);
  HandleClose(texture);
}

// Changes the animation without touching the triggers, so the time at which the ghost ends stays
// the same.
void AvGhostPlay(AvGhost* g, uint32_t sequence) {
  ModelPlaySequenceIndex(g->model, AvGhostSequenceIndex(g->model, sequence), kAvGhostPlayTimed);
}

void AvGhostEnd(AvGhost* g, float delay) {
  // Unregistering at once means a lookup by agent no longer finds a wake that is ending, and a new
  // one can take its place while the old one's particles run out.
  if (g->flags & AV_GHOST_WATER) AvGhostUnregister(g);
  // One end: an earlier one would call the end callback a second time.
  for (CTrigger* t = g->triggers.First(); t;) {
    // The next trigger is read first because cancelling may take the current one off the list.
    CTrigger* next = g->triggers.Next(t);
    if (t->type == AV_GHOST_TRIGGER_END) AvTriggerCancel(t);
    t = next;
  }
  AvGhostAddTrigger(g, AV_GHOST_TRIGGER_END, delay);
}

void AvGhostDestroy(AvGhost* g) {
  // Null and already destroyed ghosts are accepted, so callers may destroy without checking first.
  if (!g || !g->active) return;
  AvGhostState& s = s_avGhost;
  HandleClose(g->model);
  g->model = nullptr;
  while (CTrigger* t = g->triggers.First()) {
    // The actions are freed one by one before their trigger is cancelled.
    for (IAgentView::ActionChar* a = t->actions.First(); a; a = t->actions.First()) AvFreeActionChar(a);
    AvTriggerCancel(t);
  }
  if (g->flags & AV_GHOST_WATER) AvGhostUnregister(g);
  g->active = false;
  ListLinkUnlink(&g->link);
  // The record goes to the dying list, not the free list, so pointers to it still reach this same
  // inactive ghost until the next AvGhostCollect.
  s.dying.AddTail(g);
}

AvGhost* AvGhostFindByAgent(uint32_t agent) {
  for (const AvGhostPair& p : s_avGhost.registered)
    if (p.agent == agent) return p.ghost;
  return nullptr;
}

bool AvGhostCollect(float elapsed, ModelDrawList* models) {
  AvGhostState& s = s_avGhost;
  // Freeing comes before the new frame's work, so a record destroyed since the last collection
  // becomes reusable here and not earlier.
  while (AvGhost* g = s.dying.First()) {
    ListLinkUnlink(&g->link);
    s.free.AddTail(g);
  }
  const uint32_t before = models->Count();
  for (AvGhost* g : s.active) {
    // Following comes before facing because the direction to the target is measured from the
    // ghost's new position.
    if (g->flags & AV_GHOST_FOLLOW) AvGhostFollowStep(g);
    AvGhostFaceStep(g);
    if (g->flags & AV_GHOST_MOVED) {
      const float at[3] = {g->position.x, g->position.y, g->position.z};
      const float forward[3] = {g->direction.x, g->direction.y, 0};
      ModelSetPosition(g->model, at, forward);
    }
    ModelUpdateForDraw(g->model, models, elapsed, g->flags & AV_GHOST_STOPPING);
    // Cleared only after drawing; a flag set between two collections is thus kept until the next
    // one has placed the model.
    g->flags &= ~AV_GHOST_MOVED;
  }
  return models->Count() > before;
}

void AvGhostShutdown() {
  AvGhostState& s = s_avGhost;
  while (AvGhost* g = s.active.First()) AvGhostDestroy(g);
  s.dying.UnlinkAll();
  s.free.UnlinkAll();
  for (AvGhost* g : s.records) delete g;
  s.records.FreeStorage();
  s.registered.FreeStorage();
  s.deaths.FreeStorage();
  while (PendingGhost* p = s.pending.First()) {
    ListLinkUnlink(&p->link);
    s.pendingPool->Delete(p);
  }
  delete s.pendingPool;
  s.pendingPool = nullptr;
  s.pendingCount = 0;
  s.pendingLimitLogged = false;
}

const List<AvGhost>& AvGhostActiveList() { return s_avGhost.active; }
uint32_t AvGhostFreeCount() {
  uint32_t n = 0;
  for (AvGhost* g = s_avGhost.free.First(); g; g = s_avGhost.free.Next(g)) ++n;
  return n;
}
uint32_t AvGhostRecordCount() { return s_avGhost.records.Count(); }

// ---- Effect files -----------------------------------------------------------------------------

uint32_t AvCharEffectFile(uint32_t effect) {
  // Effect ids come from skills and the server.
  if (effect > CONST_EFFECT_COUNT - 1) {
    LogMsg(2, "AvCharEffectFile: effect %u is not known", effect);
    return 0;
  }
  const ConstEffectRec* rec = ConstGetEffect(effect);
  // The regional file is used only when the record has one; with 0 there, the ordinary file is
  // returned whatever the territory.
  return rec->regionalModelFile && MsCliHomeTerritoryIs56() ? rec->regionalModelFile : rec->modelFile;
}

// ---- Pending ghosts -------------------------------------------------------------------------

namespace {

// Serves both waiting requests and ones that were never queued. A request refused at the limit
// isn't linked, so the count stays at 1024.
void AvGhostFreeRequest(PendingGhost* p) {
  if (ListLinkIsLinked(&p->link)) --s_avGhost.pendingCount;
  ListLinkUnlink(&p->link);
  s_avGhost.pendingPool->Delete(p);
}

// Links the model to the owner's model at its key; both hands get a copy each.
void AvGhostLinkToOwner(PendingGhost* p, HModel model, uint32_t key) {
  HModel parent = p->owner->model;
  if (!parent) return;
  // This key stands for two links: a second model built from the same file goes to the left hand,
  // and the given one to the right.
  if (key == AV_GHOST_BOTH_HANDS) {
    const float at[3] = {p->position.x, p->position.y, p->position.z};
    HModel second = ModelCreateFromFile(p->fileName, at, p->buildFlags, nullptr);
    ModelSetLayer(second, AV_GHOST_LAYER);
    ModelApiLink(parent, AV_GHOST_LEFT_HAND, second, AV_GHOST_LINK_MODE);
    HandleClose(second);
    key = AV_GHOST_RIGHT_HAND;
  }
  ModelApiLink(parent, key, model, AV_GHOST_LINK_MODE);
}

// Turns a request into either a linked model or a ghost. It doesn't free the request; the caller
// does that afterwards, whether or not anything was made.
void AvGhostSpawn(PendingGhost* p) {
  // A request that had to wait lost its name in AvCharSubmitGhost, so it is rebuilt from the file
  // id.
  if (!p->fileName[0]) FileIdToName(p->fileId, p->fileName);
  // The flags are added to those the request brought. A linked request of a detail character comes
  // with 8, and 8 | 2 gives 10, the same as a detail build.
  p->buildFlags |= (p->ghostFlags & AV_GHOST_DETAIL) ? kAvGhostBuildDetail : kAvGhostBuildPlain;
  const float at[3] = {p->position.x, p->position.y, p->position.z};
  HModel model = ModelCreateFromFile(p->fileName, at, p->buildFlags, nullptr);
  if (!ModelIsLoaded(model)) {
    // An archive name is two code words, not text: the line gives its number.
    if (const uint32_t id = FileNameToId(p->fileName))
      LogMsg(2, "AvCharSubmitGhost (agent %u): file %u makes no model; the ghost is dropped", p->owner->agentId, id);
    else
      LogMsgW(2, u"AvCharSubmitGhost (agent %u): file %s makes no model; the ghost is dropped", p->owner->agentId,
              p->fileName);
    HandleClose(model);
    return;
  }
  ModelSetLayer(model, AV_GHOST_LAYER);
  const uint32_t key = ModelGetLinkKey(model);
  const uint32_t fileFlags = ModelGetFileFlags(model);
  const uint32_t fileFlags2 = ModelGetFileFlags2(model);
  // Linking needs the request's wish, a key in the model and a file that allows it. A linked model
  // returns here, so sequence, duration, tint and scale don't apply to it; otherwise a ghost is
  // made.
  if ((p->spawnFlags & AV_SPAWN_LINK) && key && !(fileFlags & AV_GHOST_FILE_NEVER_LINK)) {
    AvGhostLinkToOwner(p, model, key);
    HandleClose(model);
    return;
  }
  const uint32_t flags = p->ghostFlags | AV_GHOST_NO_PRELOAD;
  AvGhost* g;
  if (p->spawnFlags & AV_SPAWN_FIXED) {
    g = AvGhostCreateAt(model, p->sequence, p->duration, p->position, flags);
  } else {
    const uint32_t owner = p->owner->agentId;
    g = AvGhostCreateOnAgent(model, p->sequence, p->duration, owner, flags);
    // Any one of the four conditions is enough. Files that are never linked must follow because
    // their beam is updated in the follow step, and water ghosts because following registers them.
    if ((p->spawnFlags & AV_SPAWN_FOLLOW) || (fileFlags2 & AV_GHOST_FILE2_FOLLOW) ||
        (p->ghostFlags & AV_GHOST_WATER) || (fileFlags & AV_GHOST_FILE_NEVER_LINK))
      AvGhostFollow(g, owner);
    // A target that has left by the time the file is ready is ignored, and the ghost appears
    // without beam or facing.
    if (p->target && AgIsAgentPresent(p->target)) {
      if (fileFlags & AV_GHOST_FILE_NEVER_LINK) AvGhostBeamTo(g, p->target);
      else if (fileFlags2 & AV_GHOST_FILE2_FACE) AvGhostFaceTo(g, p->target);
    }
  }
  // The ghost holds its own duplicate, so this handle is no longer needed.
  HandleClose(model);
  if (p->tint) AvGhostTint(g, p->tint);
  // An owner with radius 28 doubles the model's size and one with 7 halves it. A radius of 0 gives
  // scale 0, which AvGhostSetScale ignores.
  if (p->spawnFlags & AV_SPAWN_SCALE) AvGhostSetScale(g, p->owner->PickBound().radius / AV_GHOST_SCALE_RADIUS);
}

}  // namespace

PendingGhost* AvCharRequestGhost(AvCharView* view, const wchar* fileName, uint32_t sequence, float duration,
                                 uint32_t spawnFlags) {
  AvGhostState& s = s_avGhost;
  if (!s.pendingPool) s.pendingPool = new TBlockPool<PendingGhost>("IAgentView::PendingGhost");
  PendingGhost* p = s.pendingPool->New();
  p->owner = view;
  p->duration = duration;
  // Short names of archive files; a longer name (a path) is cut and finds no file.
  for (int i = 0; i + 1 < FILE_NAME_CHARS && fileName[i]; ++i) p->fileName[i] = fileName[i];
  p->spawnFlags = spawnFlags;
  p->sequence = sequence;
  // Taken now, not at spawn time. A fixed request appears here even after a long wait, while the
  // others start where the owner stands by then.
  p->position = view->position;
  return p;
}

// Takes over the request: it is freed here or later from the waiting list, so the caller must fill
// in everything first and not touch it afterwards.
void AvCharSubmitGhost(PendingGhost* p) {
  p->fileId = FileNameToId(p->fileName);
  // Only a name with a file id can wait, since the retry works by id. Any other name is tried at
  // once and dropped if it makes no model.
  if (p->fileId && !ModelPreloadFile(p->fileName)) {
    AvGhostState& s = s_avGhost;
    if (s.pendingCount >= AV_GHOST_PENDING_LIMIT) {
      if (!s.pendingLimitLogged)
        LogMsg(2, "AvCharSubmitGhost: %u ghosts wait for their files, the most kept; more are dropped",
               AV_GHOST_PENDING_LIMIT);
      s.pendingLimitLogged = true;
      AvGhostFreeRequest(p);
      return;
    }
    p->fileName[0] = 0;
    s.pending.AddTail(p);
    ++s.pendingCount;
    return;
  }
  AvGhostSpawn(p);
  AvGhostFreeRequest(p);
}

void AvCharRetryPendingGhosts() {
  List<PendingGhost>& pending = s_avGhost.pending;
  for (PendingGhost* p = pending.First(); p;) {
    // Read before the current request can be freed below.
    PendingGhost* next = pending.Next(p);
    EDASSERTMSG(p->fileId, "AvGhost.cpp: a pending ghost without a file id");
    wchar name[FILE_NAME_CHARS];
    FileIdToName(p->fileId, name);
    // A request whose file isn't ready stays in its place for the next call. Once the file is
    // ready it is freed even if the spawn fails, so it isn't tried again.
    if (ModelPreloadFile(name)) {
      AvGhostSpawn(p);
      AvGhostFreeRequest(p);
    }
    p = next;
  }
}

void AvCharDropGhosts(AvCharView* view) {
  List<PendingGhost>& pending = s_avGhost.pending;
  for (PendingGhost* p = pending.First(); p;) {
    PendingGhost* next = pending.Next(p);
    // A waiting request keeps a plain pointer to its owner, which the spawn reads, so it must not
    // outlive the view.
    if (p->owner == view || p->target == view->agentId) AvGhostFreeRequest(p);
    p = next;
  }
  AvCharWaterLeave(view);
}

uint32_t AvCharPendingGhostCount() { return s_avGhost.pendingCount; }

namespace {

// Sequence and duration are 0: if the model can't be linked, it becomes a ghost that plays for the
// sequence's own length.
PendingGhost* AvGhostLinkedRequest(AvCharView* view, const wchar* name, uint32_t target) {
  PendingGhost* p = AvCharRequestGhost(view, name, 0, 0, AV_SPAWN_LINK);
  if (view->charFlags & AV_CHAR_DETAIL) p->buildFlags = kAvGhostDetailLinkBuild;
  p->target = target;
  return p;
}

}  // namespace

void AvCharEffectGhost(AvCharView* view, uint32_t effectFile, uint32_t target) {
  // AvCharEffectFile returns 0 for an unknown effect, which therefore shows nothing.
  if (!effectFile) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(effectFile, name);
  AvCharSubmitGhost(AvGhostLinkedRequest(view, name, target));
}

void AvCharFileGhost(AvCharView* view, const wchar* fileName, uint32_t target) {
  AvCharSubmitGhost(AvGhostLinkedRequest(view, fileName, target));
}

void AvCharSeqGhost(AvCharView* view, const wchar* fileName, uint32_t target, uint32_t sequence, float duration,
                    uint32_t ghostFlags) {
  // With no spawn flags the model is never linked. It becomes a ghost on the owner, and follows it
  // only if the file's flags or the water flag say so.
  PendingGhost* p = AvCharRequestGhost(view, fileName, sequence, duration, 0);
  p->buildFlags = (view->charFlags & AV_CHAR_DETAIL) ? kAvGhostBuildDetail : kAvGhostBuildPlain;
  p->ghostFlags = ghostFlags;
  p->target = target;
  AvCharSubmitGhost(p);
}

// ---- Death ghosts -----------------------------------------------------------------------------

namespace {

struct AvGhostDeathFiles {
  uint32_t profession, file, fileSex1;
};
constexpr AvGhostDeathFiles kAvGhostDeathFiles[] = {{7, 193187, 193192}, {8, 193193, 193194}};

// Binary search for the first entry not below `agent`, or the count if there is none. With agents
// 3, 7, 9, looking for 8 gives index 2, so callers must compare the agent found there.
uint32_t AvGhostDeathIndex(uint32_t agent) {
  const Array<AvGhostPair>& d = s_avGhost.deaths;
  uint32_t lo = 0, hi = d.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (d[mid].agent < agent) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

}  // namespace

void AvCharSpawnDeathGhost(AvCharView* view) {
  if (view->overrideLook || (view->charFlags & AV_CHAR_DEATH_GHOST)) return;
  // The agent's profession (a fixed entry's when it has none of its own);
  // the sex is the entry's appearance field the view read at creation.
  const uint32_t profession = AvCharGetProfession(view->agentId, 0);
  const bool sex1 = (view->charFlags & AV_CHAR_SEX1) != 0;
  uint32_t file = 0;
  for (const AvGhostDeathFiles& f : kAvGhostDeathFiles)
    if (f.profession == profession) file = sex1 ? f.fileSex1 : f.file;
  if (!file) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  // Without an end trigger the ghost doesn't end by itself, so the pointer kept in `deaths` holds
  // until the ghost is removed.
  AvGhost* g = AvGhostCreateFromFile(name, AV_DEATH_GHOST_SEQUENCE, AV_GHOST_FOREVER, view->position,
                                     AV_GHOST_NO_PRELOAD);
  if (!g || !ModelIsLoaded(g->model)) {
    // Content may lack the file: the character dies without its ghost.
    LogMsg(2, "AvCharSpawnDeathGhost (agent %u): file %u makes no ghost", view->agentId, file);
    AvGhostDestroy(g);
    return;
  }
  AvGhostSetDirection(g, view->facing.x, view->facing.y);
  Array<AvGhostPair>& d = s_avGhost.deaths;
  // The place is searched before adding, because the appended entry would break the order the
  // search relies on.
  const uint32_t at = AvGhostDeathIndex(view->agentId);
  d.Add({view->agentId, g});
  // Shifts the later entries up by one. Adding 7 to 3, 9 gives 3, 9, 7, then 3, 9, 9, and the
  // write below makes it 3, 7, 9.
  for (uint32_t i = d.Count() - 1; i > at; --i) d[i] = d[i - 1];
  d[at] = {view->agentId, g};
  // Set only after success, so a failed attempt doesn't block a later one.
  view->charFlags |= AV_CHAR_DEATH_GHOST;
}

AvGhost* AvCharFindDeathGhost(uint32_t agent) {
  const Array<AvGhostPair>& d = s_avGhost.deaths;
  const uint32_t i = AvGhostDeathIndex(agent);
  return i < d.Count() && d[i].agent == agent ? d[i].ghost : nullptr;
}

void AvCharRemoveDeathGhost(uint32_t agent) {
  Array<AvGhostPair>& d = s_avGhost.deaths;
  const uint32_t i = AvGhostDeathIndex(agent);
  if (i >= d.Count() || d[i].agent != agent) return;
  AvGhostDestroy(d[i].ghost);
  d.DeleteAt(i);
  // The agent's view may be gone or of another kind, in which case there is no flag to clear.
  // Clearing it allows a new death ghost.
  if (auto* v = dynamic_cast<AvCharView*>(AvGetCharView(agent))) v->charFlags &= ~AV_CHAR_DEATH_GHOST;
}

void AvCharClearDeathGhosts() {
  Array<AvGhostPair>& d = s_avGhost.deaths;
  for (const AvGhostPair& p : d) {
    AvGhostDestroy(p.ghost);
    if (auto* v = dynamic_cast<AvCharView*>(AvGetCharView(p.agent))) v->charFlags &= ~AV_CHAR_DEATH_GHOST;
  }
  // AvGhostDestroy doesn't touch this array, so the loop above can walk it unchanged and the
  // entries are dropped together here.
  d.SetCount(0);
}

// ---- Water ------------------------------------------------------------------------------------

namespace {

struct AvGhostWaterFiles {
  uint32_t splash, wake;
};
// Indexed by water type, with 0 for no effect: type 3 has a wake but no splash.
constexpr AvGhostWaterFiles kAvGhostWaterFiles[4] = {{0, 0}, {43043, 42631}, {74047, 74046}, {0, 143790}};

}  // namespace

uint32_t AvGhostWaterType() {
  return s_avGhost.waterType == AV_GHOST_WATER_FROM_MAP ? MapGetWaterType() : s_avGhost.waterType;
}
void AvGhostSetWaterType(uint32_t type) { s_avGhost.waterType = type; }

void AvCharWaterEnter(AvCharView* view) {
  if (!(view->charFlags & AV_CHAR_DETAIL)) return;
  const uint32_t type = AvGhostWaterType();
  // Types outside the table show nothing; the check keeps the index within its four entries.
  if (type >= 4) return;
  const AvGhostWaterFiles& f = kAvGhostWaterFiles[type];
  wchar name[FILE_NAME_CHARS];
  if (f.splash) {
    FileIdToName(f.splash, name);
    AvCharFileGhost(view, name, 0);
  }
  if (f.wake) {
    FileIdToName(f.wake, name);
    const uint32_t sequence = (view->animBits & AV_ANIM_MOVING) ? AV_WAKE_MOVING : AV_WAKE_STILL;
    // The water flag makes the ghost follow and register itself when it spawns, and the endless
    // duration keeps it until AvCharWaterLeave ends it.
    AvCharSeqGhost(view, name, 0, sequence, AV_GHOST_FOREVER, AV_GHOST_WATER);
  }
}

void AvCharWaterLeave(AvCharView* view) {
  // Ending rather than destroying lets the wake's remaining particles run out.
  if (AvGhost* g = AvGhostFindByAgent(view->agentId)) AvGhostEnd(g, 0);
}

void AvCharWaterMoving(AvCharView* view, bool moving) {
  if (!(view->charFlags & AV_CHAR_IN_WATER)) return;
  if (AvGhost* g = AvGhostFindByAgent(view->agentId)) AvGhostPlay(g, moving ? AV_WAKE_MOVING : AV_WAKE_STILL);
}

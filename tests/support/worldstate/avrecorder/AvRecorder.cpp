// The recording agent view: the definitions of every name of AvApi.h and
// CpsApi.h, each recorded by value, with the view state AvRecorder.h describes.
#include "support/worldstate/avrecorder/AvRecorder.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsApi.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

// Replaces the agent view and composite functions with ones that log their calls in a single
// recorder object, so that a test can read back what its client asked for. A free function logs
// its name and arguments first, with a few plain queries left out, and then reads or changes the
// recorder's views. Character data sent before its view exists waits in the pending table until
// CreateChar moves it onto the view. A call that breaks a precondition is noted as text by Break
// and does not stop the run. The count of live composites and the set of blank emblems sit outside
// the recorder object, so Reset does not touch them.
AvRecorder& AvRecorder::Get() {
  static AvRecorder recorder;
  return recorder;
}

// Assigns a fresh recorder over the old one, so the object keeps its address and references from
// Get stay good. Pointers taken earlier from View, Pending or ViewValue must not be used
// afterwards, because the entries behind them are gone.
void AvRecorder::Reset() { *this = AvRecorder(); }

// Makes the view the way AvCreateCharView does, pending data included, but without adding a call
// to the log.
void AvRecorder::DeclareView(uint32_t agent, uint32_t charId) { CreateChar(agent, charId, 0); }

void AvRecorder::SetPosition(uint32_t agent, Vec3 position) {
  if (AvRecView* v = Find(agent)) v->position = position;
}

void AvRecorder::SetHeight(uint32_t agent, float height) {
  if (AvRecView* v = Find(agent)) v->height = height;
}

// Runs the actions that were waiting when it was called and returns how many those were. An action
// that defers another one while the queue is active leaves it for the next call: with two waiting,
// one of which defers a third, this returns 2 and the third stays queued.
size_t AvRecorder::RunDeferred() {
  // The list is taken out before the loop because an action may call Defer, and adding to a vector
  // while it is being iterated can invalidate the iteration. The clear gives the moved-from vector
  // a definite empty state.
  std::vector<AvAction> now = std::move(deferred_);
  deferred_.clear();
  for (AvAction action : now) action();
  return now.size();
}

// Matches the whole name and returns copies in call order, so the result stays valid while more
// calls are recorded. Forwarding functions are found under the name they forward to, not under
// their own.
std::vector<MsgRecordedCall> AvRecorder::CallsOf(const std::string& op) const {
  std::vector<MsgRecordedCall> out;
  for (const MsgRecordedCall& c : calls_)
    if (c.op == op) out.push_back(c);
  return out;
}

// Null when the agent has no view. The lookup uses find, so asking about an agent never creates a
// view for it.
const AvRecView* AvRecorder::View(uint32_t agent) const {
  const auto it = views_.find(agent);
  return it == views_.end() ? nullptr : &it->second;
}

AvRecView* AvRecorder::Find(uint32_t agent) {
  const auto it = views_.find(agent);
  return it == views_.end() ? nullptr : &it->second;
}

// Looks in two steps, first by agent and then by the pair of operation and selector. It answers
// only for data still waiting for a view; once CreateChar has moved the data, ViewValue is the one
// that finds it.
const MsgRecordedCall* AvRecorder::Pending(uint32_t agent, const std::string& op, uint32_t selector) const {
  const auto a = pending_.find(agent);
  if (a == pending_.end()) return nullptr;
  const auto v = a->second.find({op, selector});
  return v == a->second.end() ? nullptr : &v->second;
}

const MsgRecordedCall* AvRecorder::ViewValue(uint32_t agent, const std::string& op, uint32_t selector) const {
  const AvRecView* view = View(agent);
  if (!view) return nullptr;
  const auto v = view->values.find({op, selector});
  return v == view->values.end() ? nullptr : &v->second;
}

// The returned reference is to the newest log entry, and callers append their arguments through
// it. Finish adding arguments before anything else is recorded, since another entry may move the
// log's storage.
MsgRecordedCall& AvRecorder::Record(const char* op) {
  calls_.push_back({op, {}});
  return calls_.back();
}

// Adds one line of text and returns, so the caller decides whether to go on. Equipping agent 7
// without a view, for example, gives "AvCharSetEquipment (agent 7): no view".
void AvRecorder::Break(const char* op, uint32_t agent, const char* problem) {
  broken_.push_back(std::string(op) + " (agent " + std::to_string(agent) + "): " + problem);
}

// Any earlier view of this agent is overwritten with defaults first, so none of its fields or
// values leak into the new one. The replacement sends no destroyed event, unlike Destroy. The
// agent id is not checked here; CreateChar, AvGadgetCreate and AvItemAgentCreate each check it
// before calling.
AvRecView& AvRecorder::Make(uint32_t agent, AvRecViewKind kind) {
  AvRecView& view = views_[agent];
  view = AvRecView();
  view.kind = kind;
  return view;
}

// Agent ids run from 1 to AG_AGENT_ID_LIMIT - 1; others are reported and make no view. The report
// names AvCreateCharView whichever of the three entry points was used. Creating a view for an
// agent that already has one starts it over, without its old values.
void AvRecorder::CreateChar(uint32_t agent, uint32_t charId, uint32_t playerNumber) {
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) return Break("AvCreateCharView", agent, "agent id out of range");
  AvRecView& view = Make(agent, AvRecViewKind::kChar);
  view.charId = charId;
  view.playerNumber = playerNumber;
  // The pending character data goes to the new view.
  const auto kept = pending_.find(agent);
  if (kept == pending_.end()) return;
  view.values = std::move(kept->second);
  // The entry is erased once its values have moved, so that a later view of the same agent id does
  // not find leftovers of this one.
  pending_.erase(kept);
}

// The view is erased before the event goes out, so a handler that asks about the agent already
// finds no view. An agent without a view sends no event, which keeps it to one event for each view
// destroyed.
void AvRecorder::Destroy(uint32_t agent) {
  if (!views_.erase(agent)) return;
  GameEvtSend<GameEvtAgentViewDestroyed>(agent);
}

// Three outcomes: a character view stores the call, an agent with no view gets it in the pending
// table, and a gadget or item view drops it, leaving just the log entry. The key is operation plus
// selector and the last call wins. AvCharKindNotice41 with selectors 2 and 3 therefore keeps two
// values, while a second call with selector 2 replaces the first.
void AvRecorder::KeepOrApply(uint32_t agent, const MsgRecordedCall& call, uint32_t selector) {
  if (agent >= AG_AGENT_ID_LIMIT) return Break(call.op.c_str(), agent, "agent id out of range");
  AvRecView* view = Find(agent);
  if (view && view->kind == AvRecViewKind::kChar) {
    view->values[{call.op, selector}] = call;
  } else if (!view) {
    pending_[agent][{call.op, selector}] = call;
  }
}

// Passing kNone accepts a view of any kind. On failure the break is already noted, so callers just
// use the result to choose a fallback, and several ignore it because they have nothing further to
// do.
bool AvRecorder::Require(const char* op, uint32_t agent, AvRecViewKind kind) {
  const AvRecView* view = Find(agent);
  if (view && (kind == AvRecViewKind::kNone || view->kind == kind)) return true;
  Break(op, agent, view ? "a view of another kind" : "no view");
  return false;
}

// While queueActive_ is set the action waits for RunDeferred; otherwise it runs before this
// returns, so a caller must be ready for its effects at once.
void AvRecorder::Defer(AvAction action) {
  if (queueActive_) {
    deferred_.push_back(action);
  } else {
    action();
  }
}

namespace {

// A short name for the recorder that the free functions share.
AvRecorder& Av() { return AvRecorder::Get(); }

// Records `op` with 32-bit arguments.
template <class... A>
MsgRecordedCall& Rec(const char* op, A... args) {
  // Arguments are added left to right, so args[0] is the first one passed. Each is cast to
  // uint32_t, which would turn 0.5f into 0; floats therefore go through Bits or are added
  // afterwards with AddFloat.
  MsgRecordedCall& call = Av().Record(op);
  (call.AddU32(static_cast<uint32_t>(args)), ...);
  return call;
}

// A pending operation: recorded, then onto the view or kept for it. Agent 0
// is refused where the view refuses it.
template <class... A>
void Pend(const char* op, bool zeroRefused, uint32_t selector, uint32_t agent, A... args) {
  // The call is logged before the agent 0 check, so a refused call still shows up in the log next
  // to its break.
  MsgRecordedCall& call = Rec(op, agent, args...);
  if (zeroRefused && agent == 0) return Av().Break(op, agent, "agent 0");
  // Taken by value, so that what KeepOrApply works from does not depend on where the log entry
  // lives.
  const MsgRecordedCall copy = call;
  Av().KeepOrApply(agent, copy, selector);
}

// A float argument as its bits, so that a pending call keeps it exactly.
uint32_t Bits(float f) {
  // Copying the bytes is the well-defined way to read a float's representation; a pointer cast
  // would break the aliasing rules. 1.0f becomes 0x3F800000, and a test must convert such an
  // argument back before comparing it as a float.
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// A composite of the stand-in model file (below, with the composites).
HComposite AvRecMakeComposite(const float* position, HModel* model, float* scale);

}  // namespace

// ---- Character views ----------------------------------------------------------------------
void AvCreateCharView(uint32_t agent, uint32_t charId) {
  Rec("AvCreateCharView", agent, charId);
  Av().CreateChar(agent, charId, 0);
}
// Same path as AvCreateCharView, with the player number that AvGetCharPlayerNumber later returns;
// the plain form leaves that at 0.
void AvCreateCharViewFrom(uint32_t agent, uint32_t charId, uint32_t playerNumber) {
  Rec("AvCreateCharViewFrom", agent, charId, playerNumber);
  Av().CreateChar(agent, charId, playerNumber);
}
void AvDestroyAgentView(uint32_t agent) {
  Rec("AvDestroyAgentView", agent);
  Av().Destroy(agent);
}
// Answers 1 for a character view alone; a gadget or item view gives 0, as does no view.
uint32_t AvViewedAgentFlag(uint32_t agent) {
  Rec("AvViewedAgentFlag", agent);
  const AvRecView* view = Av().View(agent);
  return view && view->kind == AvRecViewKind::kChar ? 1 : 0;
}
void AvGetAgentPos(uint32_t agent, Vec3* point) {
  Rec("AvGetAgentPos", agent);
  *point = Vec3{0, 0, 0};
  // The output is zeroed beforehand, so a missing view yields the origin along with a noted break.
  // A view of any kind will do here, whereas the height below needs a character.
  if (Av().Require("AvGetAgentPos", agent, AvRecViewKind::kNone)) *point = Av().View(agent)->position;
}
float AvGetAgentHeight(uint32_t agent) {
  Rec("AvGetAgentHeight", agent);
  return Av().Require("AvGetAgentHeight", agent, AvRecViewKind::kChar) ? Av().View(agent)->height : 0.0f;
}
// A missing view is not a break here: the caller gets the unit vector (1, 0), so code that uses
// the facing as a direction does not receive a zero-length one.
void AvGetAgentFacing(uint32_t agent, Vec2* facing) {
  Rec("AvGetAgentFacing", agent);
  const AvRecView* view = Av().View(agent);
  *facing = view ? view->facing : Vec2{1, 0};
}
uint32_t AvGetCharState(uint32_t agent) {
  Rec("AvGetCharState", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->charState : 0;
}
void AvGetCharHealth(uint32_t agent, AvBarRecord* record) {
  Rec("AvGetCharHealth", agent);
  *record = AvBarRecord{};
  if (const AvRecView* view = Av().View(agent)) {
    *record = view->health;
    // The state comes from healthState and replaces whatever health.state held, so a test has to
    // set healthState to change it.
    record->state = view->healthState;
  }
}
void AvGetCharEnergy(uint32_t agent, AvBarRecord* record) {
  Rec("AvGetCharEnergy", agent);
  const AvRecView* view = Av().View(agent);
  *record = view ? view->energy : AvBarRecord{};
}
// Built from the calls above, so one use can log up to three entries: AvViewedAgentFlag, then
// AvGetCharEnergy, then AvGetCharHealth. Either output may be null and is then skipped. When the
// agent has no character view the result is 0 and both records are left unwritten.
uint32_t AvGetViewedCharBars(uint32_t agent, AvBarRecord* energy, AvBarRecord* health) {
  if (!AvViewedAgentFlag(agent)) return 0;
  if (energy) AvGetCharEnergy(agent, energy);
  if (health) AvGetCharHealth(agent, health);
  return 1;
}
// The second argument is logged but does not affect the colour returned.
void AvGetAgentColor(uint32_t* colour, uint32_t agent, uint32_t second) {
  Rec("AvGetAgentColor", agent, second);
  const AvRecView* view = Av().View(agent);
  *colour = view ? view->colour : 0;
}
uint32_t AvGetCharTeamColorIndex(uint32_t agent) {
  Rec("AvGetCharTeamColorIndex", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->colourIndex : 0;
}
// Views the recorder keeps have no allegiance, display state or target of
// their own: the defaults of a view nobody has described.
uint32_t AvGetCharAllegiance(uint32_t agent) {
  Rec("AvGetCharAllegiance", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->allegiance : 7;
}
// This reads the view's `stance` field, while AvGetCharStance below returns the allegiance. Set
// the field that the called function really reads, not the one its name suggests.
uint32_t AvGetCharDisplayState(uint32_t agent) {
  Rec("AvGetCharDisplayState", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->stance : 0;
}
bool AvIsCharEntryFlag4(uint32_t agent) {
  Rec("AvIsCharEntryFlag4", agent);
  const AvRecView* view = Av().View(agent);
  return view && view->entryFlag4;
}
// The names the windows read them by, forwarded as the view forwards them.
uint32_t AvGetCharStance(uint32_t agent) { return AvGetCharAllegiance(agent); }
// Logged as AvIsCharEntryFlag4, so a test that searches the log must use that name;
// AvTestCharFlag4 behaves the same way.
uint32_t AvCharEntryFlag4(uint32_t agent) { return AvIsCharEntryFlag4(agent) ? 1 : 0; }
// Recorded; a composite of the stand-in file only for a view that asks for
// one (its model goes: the doll takes the composite's).
HandleRec* AvCharBuildDoll(uint32_t agent) {
  Rec("AvCharBuildDoll", agent);
  const AvRecView* view = Av().View(agent);
  if (!view || !view->dollModel) return nullptr;
  HModel model = nullptr;
  // The result can still be null although dollModel is set, because without a compositeModelFile
  // neither a composite nor a model is made.
  HandleRec* doll = AvRecMakeComposite(nullptr, &model, nullptr);
  HandleCloseSafe(model);
  return doll;
}
// Returns the player number and is logged as AvGetCharPlayerNumber.
uint32_t AvGetCharAttachment(uint32_t agent) { return AvGetCharPlayerNumber(agent); }
// Hands out a pointer into the recorder's own pathGrid, valid until a test changes that vector or
// calls Reset. An empty grid gives null with both sizes 0, so the three answers agree with each
// other.
const uint16_t* AvGetPathGrid(uint32_t* columns, uint32_t* rows) {
  Rec("AvGetPathGrid");
  const AvRecorder& av = Av();
  *columns = av.pathGrid.empty() ? 0 : av.pathColumns;
  *rows = av.pathGrid.empty() ? 0 : av.pathRows;
  return av.pathGrid.empty() ? nullptr : av.pathGrid.data();
}
uint32_t AvTestCharFlag4(uint32_t agent) { return AvIsCharEntryFlag4(agent) ? 1 : 0; }
uint32_t AvGetAutoTarget() {
  Rec("AvGetAutoTarget");
  return Av().autoTarget_;
}
// Reads current_, which AvTargetSet does not change; the agent set there comes back from
// AvGetChosenTarget instead.
uint32_t AvGetTarget() {
  Rec("AvGetTarget");
  return Av().current_;
}
// What the game view asks of the agent view each frame: the recorder has
// no models, no picking and no markers, so each is a recorded no-op.
void AvHideAll() { Rec("AvHideAll"); }
void AvShowAll() { Rec("AvShowAll"); }
// Not logged, unlike the setter. The first argument is ignored in both, so there is one shadow
// mode for the whole recorder.
uint32_t AvGetShadowMode(uint32_t) { return Av().shadowMode_; }
void AvSetShadowMode(uint32_t, uint32_t mode) {
  Rec("AvSetShadowMode", mode);
  Av().shadowMode_ = mode;
}
void AvLogSaved() { Rec("AvLogSaved"); }
// Answers from agentKind, a field apart from the `kind` that Make sets, so making a gadget or item
// view does not by itself decide this value.
uint32_t AvGetAgentKind(uint32_t agent) {
  Rec("AvGetAgentKind", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->agentKind : 0;
}
void AvGetAgentVelocity(uint32_t agent, Vec3* velocity) {
  Rec("AvGetAgentVelocity", agent);
  if (velocity) *velocity = Vec3{0, 0, 0};
}
// The filter is logged and the two coordinates are not; nothing is ever picked.
uint32_t AvPickAgentAt(uint32_t filter, float, float) {
  Rec("AvPickAgentAt", filter);
  return 0;
}
uint32_t AvGetCharPlayerNumber(uint32_t agent) {
  Rec("AvGetCharPlayerNumber", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->playerNumber : 0;
}
// The value a pending operation left on the view, else the one kept for it.
static const MsgRecordedCall* AvRecValueOf(uint32_t agent, const char* op) {
  // The view is asked first and the pending table second, so a value is found whether it arrived
  // before or after the view was made. Both lookups use the default selector, which has to match
  // the 0 that AvCharSetLevel and AvSetAgentProfessions store under.
  const MsgRecordedCall* call = Av().ViewValue(agent, op);
  return call ? call : Av().Pending(agent, op);
}
uint32_t AvGetCharLevel(uint32_t agent) {
  Rec("AvGetCharLevel", agent);
  const MsgRecordedCall* set = AvRecValueOf(agent, "AvCharSetLevel");
  // args[0] is the agent, so the level is args[1]: after AvCharSetLevel(7, 20) this returns 20.
  // With no level set the answer is 255.
  return set ? set->args[1].u32 : 255;
}
void AvGetAgentProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
  Rec("AvGetAgentProfessions", agent);
  // The setter logs agent, primary and secondary in that order, hence indexes 1 and 2. Both
  // outputs are 0 when it was never called for this agent.
  const MsgRecordedCall* set = AvRecValueOf(agent, "AvSetAgentProfessions");
  *primary = set ? set->args[1].u32 : 0;
  *secondary = set ? set->args[2].u32 : 0;
}
uint32_t AvGetGadgetType(uint32_t agent) {
  Rec("AvGetGadgetType", agent);
  const AvRecView* view = Av().View(agent);
  return view ? view->gadgetType : 0;
}
// The kind is checked as well, so 0 comes back for a character or gadget as it does for no view.
uint32_t AvGetItemViewItemId(uint32_t agent) {
  Rec("AvGetItemViewItemId", agent);
  const AvRecView* view = Av().View(agent);
  return view && view->kind == AvRecViewKind::kItem ? view->itemId : 0;
}
// True for a view of any kind; pending data alone does not count as a view.
bool AvHasView(uint32_t agent) {
  Rec("AvHasView", agent);
  return Av().View(agent) != nullptr;
}
bool AvAgentPassesFilter(uint32_t agent, uint32_t filter) {
  Rec("AvAgentPassesFilter", agent, filter);
  return false;
}
// Targeting by key: the recorder has no targets to cycle through.
uint32_t AvCycleTargetNearest(uint32_t filter) {
  Rec("AvCycleTargetNearest", filter);
  return 0;
}
uint32_t AvCycleTargetNext(uint32_t filter) {
  Rec("AvCycleTargetNext", filter);
  return 0;
}
uint32_t AvCycleTargetPrev(uint32_t filter) {
  Rec("AvCycleTargetPrev", filter);
  return 0;
}
uint32_t AvCycleTargetRight(uint32_t filter) {
  Rec("AvCycleTargetRight", filter);
  return 0;
}
uint32_t AvCycleTargetLeft(uint32_t filter) {
  Rec("AvCycleTargetLeft", filter);
  return 0;
}
void AvSetLabelFilterA(uint32_t filter) { Rec("AvSetLabelFilterA", filter); }
void AvSetLabelFilterB(uint32_t filter) { Rec("AvSetLabelFilterB", filter); }
void AvSetCamera(const Vec3&, const Vec3&) { Rec("AvSetCamera"); }
void AvUpdate(float) { Rec("AvUpdate"); }
// Both outputs are optional, and they are zeroed so that a caller who goes through the collected
// range finds it empty.
uint32_t AvRenderCollect(ModelDrawList*, uint32_t* first, float, uint32_t* count) {
  Rec("AvRenderCollect");
  if (first) *first = 0;
  if (count) *count = 0;
  return 0;
}
void AvSetHoverAgent(uint32_t agent) { Rec("AvSetHoverAgent", agent); }
void AvSetAutoTargetMode(bool on) { Rec("AvSetAutoTargetMode", on ? 1u : 0u); }
void AvSetAutoTargetNear(bool on) { Rec("AvSetAutoTargetNear", on ? 1u : 0u); }
void AvShowMoveMarker(float, float, uint32_t plane) { Rec("AvShowMoveMarker", plane); }
// Reports success for every index, and nothing is kept besides the log entry. The floats are added
// one by one to keep the argument order index, x, y, plane.
bool AvFlagShow(uint32_t index, float x, float y, uint32_t plane) {
  MsgRecordedCall& call = Rec("AvFlagShow", index);
  call.AddFloat(x);
  call.AddFloat(y);
  call.AddU32(plane);
  return true;
}
void AvFlagRemove(uint32_t index) { Rec("AvFlagRemove", index); }
uint32_t AvGetFocusAgent() {
  Rec("AvGetFocusAgent");
  // A focused agent without a view is reported as 0 here; AvGetFocusEntryAgent returns it
  // regardless.
  return Av().View(Av().focus_) ? Av().focus_ : 0;
}
// The focused agent whether it has a view or not.
uint32_t AvGetFocusEntryAgent() {
  Rec("AvGetFocusEntryAgent");
  return Av().focus_;
}
void AvSetAgentAlpha(uint32_t agent, uint32_t opacity) {
  Rec("AvSetAgentAlpha", agent, opacity);
  // The view's alpha is capped at 255, so 300 is stored as 255 while the log keeps 300. With no
  // view the call is just logged.
  if (AvRecView* view = Av().Find(agent)) view->alpha = opacity > 255 ? 255 : opacity;
}
// The views passing the filter, in id order; the rectangle's edges are inside.
void AvListAgents(uint32_t filter, Array<uint32_t>* ids) {
  // A view is listed when its listMask shares at least one bit with the filter, so mask 6 passes
  // filter 4 and fails filter 1. Ids are added to what the array already holds; it is not cleared
  // first.
  Rec("AvListAgents", filter);
  for (const auto& [agent, view] : Av().Views())
    if (view.listMask & filter) ids->Add(agent);
}
// Both `filters` and `lists` must have `count` elements. Filters are applied independently, so a
// view whose mask matches two of them ends up in both lists.
void AvListAgentsEach(const uint32_t* filters, uint32_t count, Array<uint32_t>* lists) {
  Rec("AvListAgentsEach", count);
  for (uint32_t i = 0; i < count; ++i)
    for (const auto& [agent, view] : Av().Views())
      if (view.listMask & filters[i]) lists[i].Add(agent);
}
// The rectangle is given as low x, low y, high x, high y, and the position's z is ignored. With
// {0, 0, 10, 10} a view at (10, 0) is listed and one at (10.5, 0) is not.
void AvListAgentsInRect(const float rect[4], uint32_t filter, Array<uint32_t>* ids) {
  Rec("AvListAgentsInRect", filter);
  for (const auto& [agent, view] : Av().Views()) {
    const Vec3& p = view.position;
    if ((view.listMask & filter) && p.x >= rect[0] && p.y >= rect[1] && p.x <= rect[2] && p.y <= rect[3])
      ids->Add(agent);
  }
}
// Pended, so professions may be sent before the view exists. Agent 0 is refused with a break; the
// two level setters below do not ask for that check.
void AvSetAgentProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  Pend("AvSetAgentProfessions", true, 0, agent, primary, secondary);
}
void AvCharSetLevel(uint32_t agent, uint32_t level) { Pend("AvCharSetLevel", false, 0, agent, level); }
void AvCharSetHeroLevel(uint32_t agent, uint32_t level) { Pend("AvCharSetHeroLevel", false, 0, agent, level); }
void AvSetAgentRelation(uint32_t agent, uint32_t relation) { Rec("AvSetAgentRelation", agent, relation); }
// The two checks are independent, so one call can note two breaks: no character view and a slot
// outside 0 to 8. Equipment is not kept on the view; a test reads it from the log.
void AvCharSetEquipment(uint32_t agent, uint32_t viewSlot, uint32_t item) {
  Rec("AvCharSetEquipment", agent, viewSlot, item);
  Av().Require("AvCharSetEquipment", agent, AvRecViewKind::kChar);
  if (viewSlot > 8) Av().Break("AvCharSetEquipment", agent, "view slot above 8");
}
void AvCharClearEquipment(uint32_t agent, uint32_t viewSlot) {
  Rec("AvCharClearEquipment", agent, viewSlot);
  Av().Require("AvCharClearEquipment", agent, AvRecViewKind::kChar);
  if (viewSlot > 8) Av().Break("AvCharClearEquipment", agent, "view slot above 8");
}
void AvCharSetHeldItems(uint32_t agent, uint32_t flag) { Rec("AvCharSetHeldItems", agent, flag); }
void AvCharRebuildComposite(uint32_t agent) { Rec("AvCharRebuildComposite", agent); }
void AvCharSetOverrideId(uint32_t agent, uint32_t charId) {
  Rec("AvCharSetOverrideId", agent, charId);
  Av().Require("AvCharSetOverrideId", agent, AvRecViewKind::kChar);
}
void AvCharClearOverrideId(uint32_t agent) {
  Rec("AvCharClearOverrideId", agent);
  Av().Require("AvCharClearOverrideId", agent, AvRecViewKind::kChar);
}
void AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
  Rec("AvCharAnimate", agent, animation, loop, offset);
}
void AvCharStopLoop(uint32_t agent) { Rec("AvCharStopLoop", agent); }
void AvCharStartSequence(uint32_t agent, uint32_t sequence, uint32_t modeFlag) {
  Rec("AvCharStartSequence", agent, sequence, modeFlag);
}
void AvCharStopSequence(uint32_t agent, uint32_t sequence) { Rec("AvCharStopSequence", agent, sequence); }
void AvCharSetSequenceValue(uint32_t agent, uint32_t sequence, float value) {
  // The float is appended to the entry after Rec returns, since passing it to Rec would cut it to
  // an integer. It therefore comes after the two ids.
  Rec("AvCharSetSequenceValue", agent, sequence).AddFloat(value);
}
void AvCharFade(uint32_t agent, float opacity, uint32_t milliseconds) {
  MsgRecordedCall& call = Rec("AvCharFade", agent);
  call.AddFloat(opacity);
  call.AddU32(milliseconds);
}
void AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on) { Rec("AvCharSetEffect", agent, effect, on); }
void AvCharPlaySound(uint32_t agent, const wchar* fileName, uint32_t flags) {
  MsgRecordedCall& call = Rec("AvCharPlaySound", agent);
  call.AddText(fileName, 260);
  call.AddU32(flags);
}
void AvCharSetSpeech(uint32_t agent, HSound sound) { Rec("AvCharSetSpeech", agent).AddNull(sound); }
void AvCharStopSpeech(uint32_t agent) { Rec("AvCharStopSpeech", agent); }
void AvCharShowGain(uint32_t agent, uint32_t amount) { Rec("AvCharShowGain", agent, amount); }
void AvCharShowCounterGain(uint32_t agent, uint32_t style, uint32_t amount) {
  Rec("AvCharShowCounterGain", agent, style, amount);
}
void AvCharUpdatePartyFlag(uint32_t agent) { Rec("AvCharUpdatePartyFlag", agent); }
void AvUpdateAllPartyFlags() { Rec("AvUpdateAllPartyFlags"); }
void AvStartup() { Rec("AvStartup"); }
void AvShutdown() { Rec("AvShutdown"); }

void AvCharAttackNotice(uint32_t agent, uint32_t value, uint32_t piece2, uint32_t piece1) {
  Rec("AvCharAttackNotice", agent, value, piece2, piece1);
}
void AvCharAttackNotice3(uint32_t agent, uint32_t value, uint32_t piece) { Rec("AvCharAttackNotice3", agent, value, piece); }
void AvCharAttackNotice4(uint32_t agent, uint32_t value, uint32_t piece) { Rec("AvCharAttackNotice4", agent, value, piece); }
void AvCharAttackNotice5(uint32_t agent, uint32_t value, uint32_t piece) { Rec("AvCharAttackNotice5", agent, value, piece); }

void AvCharKindNotice1(uint32_t agent) { Rec("AvCharKindNotice1", agent); }
void AvCharKindNotice2(uint32_t agent) { Rec("AvCharKindNotice2", agent); }
void AvCharKindNotice3(uint32_t agent) { Rec("AvCharKindNotice3", agent); }
void AvCharKindNotice9(uint32_t agent) { Rec("AvCharKindNotice9", agent); }
void AvCharKindNotice12(uint32_t agent) { Rec("AvCharKindNotice12", agent); }
void AvCharKindNotice13(uint32_t agent) { Rec("AvCharKindNotice13", agent); }
void AvCharKindNotice19(uint32_t agent) { Rec("AvCharKindNotice19", agent); }
void AvCharKindNotice46(uint32_t agent) { Rec("AvCharKindNotice46", agent); }
void AvCharKindNotice47(uint32_t agent) { Rec("AvCharKindNotice47", agent); }
void AvCharKindNotice49(uint32_t agent) { Rec("AvCharKindNotice49", agent); }
void AvCharKindNotice58(uint32_t agent) { Rec("AvCharKindNotice58", agent); }
void AvCharKindNotice59(uint32_t agent) { Rec("AvCharKindNotice59", agent); }
void AvCharKindNotice4(uint32_t agent, uint32_t otherAgent, uint32_t zero) { Rec("AvCharKindNotice4", agent, otherAgent, zero); }
void AvCharKindNotice11(uint32_t agent, uint32_t value) { Rec("AvCharKindNotice11", agent, value); }
void AvCharKindNotice29(uint32_t agent, uint32_t value) { Rec("AvCharKindNotice29", agent, value); }
// Through Pend, unlike its neighbours, so the latest value stays readable by ViewValue or Pending
// and reaches a view made later. Notices that use plain Rec leave nothing but their log entry.
void AvCharKindNotice30(uint32_t agent, uint32_t value) { Pend("AvCharKindNotice30", false, 0, agent, value); }
void AvCharKindNotice31(uint32_t agent, uint32_t value) { Rec("AvCharKindNotice31", agent, value); }
void AvCharKindNotice35(uint32_t agent, float value) { Rec("AvCharKindNotice35", agent).AddFloat(value); }
void AvCharKindNotice39(uint32_t agent, uint32_t value) { Rec("AvCharKindNotice39", agent, value); }
void AvCharKindNotice65(uint32_t agent, uint32_t value) { Pend("AvCharKindNotice65", false, 0, agent, value); }
void AvCharKindNotice66(uint32_t agent, uint32_t value) { Pend("AvCharKindNotice66", false, 0, agent, value); }
void AvCharKindNotice20(uint32_t agent, uint32_t otherAgent, uint32_t value) { Rec("AvCharKindNotice20", agent, otherAgent, value); }
void AvCharKindNotice38(uint32_t agent, uint32_t otherAgent, uint32_t value) { Rec("AvCharKindNotice38", agent, otherAgent, value); }
void AvCharKindNotice50(uint32_t agent, uint32_t otherAgent, uint32_t value) { Rec("AvCharKindNotice50", agent, otherAgent, value); }
void AvCharKindNotice60(uint32_t agent, uint32_t otherAgent, uint32_t value) { Rec("AvCharKindNotice60", agent, otherAgent, value); }
void AvCharKindNotice41(uint32_t agent, uint32_t which, uint32_t value) {
  // `which` is passed twice: first as the selector, so that each one keeps its own value, then as
  // a logged argument.
  Pend("AvCharKindNotice41", false, which, agent, which, value);
}
void AvCharKindNotice54(uint32_t agent, uint32_t zero, uint32_t value) { Rec("AvCharKindNotice54", agent, zero, value); }
// Float arguments are kept as their bits, so that the pending copy is exact.
void AvCharFloatNotice16(uint32_t agent, uint32_t otherAgent, float value, uint32_t pendingValue, uint32_t which) {
  // The selector is `which` alone, so a later call with the same `which` replaces the kept one
  // even if it names another agent. The float's bits are args[2].
  Pend("AvCharFloatNotice16", false, which, agent, otherAgent, Bits(value), pendingValue, which);
}
void AvCharFloatNotice33(uint32_t agent, uint32_t which, float value) {
  Pend("AvCharFloatNotice33", false, which, agent, which, Bits(value));
}
void AvCharFloatNotice43(uint32_t agent, uint32_t which, float value) {
  Pend("AvCharFloatNotice43", false, which, agent, which, Bits(value));
}
void AvCharFloatNotice52(uint32_t agent, uint32_t otherAgent, uint32_t which, float value, uint32_t pendingValue,
                         uint32_t flag) {
  // `which` is logged before the value here, so the bits are args[3], not args[2] as in
  // AvCharFloatNotice16.
  Pend("AvCharFloatNotice52", false, which, agent, otherAgent, which, Bits(value), pendingValue, flag);
}
void AvCharFloatNotice61(uint32_t agent, float value) { Rec("AvCharFloatNotice61", agent).AddFloat(value); }
void AvCharFloatNotice62(uint32_t agent, uint32_t zero, float value) {
  Pend("AvCharFloatNotice62", false, 0, agent, zero, Bits(value));
}

void AvCharNotice54(uint32_t agent, uint32_t first, uint32_t second) {
  Rec("AvCharNotice54", agent, first, second);
  // The break is noted after the call is logged, so the call appears in the log even when there is
  // no character view.
  Av().Require("AvCharNotice54", agent, AvRecViewKind::kChar);
}
void AvCharNotice62(uint32_t agent) { Rec("AvCharNotice62", agent); }
void AvCharNotice72(uint32_t agent, uint32_t value) { Rec("AvCharNotice72", agent, value); }
void AvCharNotice92(uint32_t agent, uint32_t value) { Rec("AvCharNotice92", agent, value); }
// Each of the three arrays must hold five 32-bit elements, including those named for halves and
// bytes.
void AvCharNotice135(uint32_t first, uint32_t second, uint32_t third, const uint32_t* words, const uint32_t* halves,
                     const uint32_t* bytes) {
  MsgRecordedCall& call = Rec("AvCharNotice135", first, second, third);
  call.AddWords(words, 5);
  call.AddWords(halves, 5);
  call.AddWords(bytes, 5);
}
void AvCharNotice136(uint32_t value) { Rec("AvCharNotice136", value); }
void AvCharNotice137(uint32_t value, const Vec3* position, const Vec2* direction) {
  MsgRecordedCall& call = Rec("AvCharNotice137", value);
  // Reads the vector as consecutive floats starting at x, so Vec3 has to stay three packed floats
  // and Vec2 two. A null pointer is passed on with a count of 0.
  call.AddFloats(position ? &position->x : nullptr, position ? 3 : 0);
  call.AddFloats(direction ? &direction->x : nullptr, direction ? 2 : 0);
}
void AvCharNotice158(uint32_t agent, uint32_t first, uint32_t second) {
  Pend("AvCharNotice158", true, 0, agent, first, second);
}
void AvCharNotice162(const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
  MsgRecordedCall& call = Av().Record("AvCharNotice162");
  // The point is logged as raw bytes, so a test compares it with the bytes of a MsgPoint. A null
  // point is given a size of 0, and the four numbers follow it either way.
  call.AddBytes(point, point ? sizeof *point : 0);
  for (uint32_t v : {first, second, third, fourth}) call.AddU32(v);
}
void AvCharNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third,
                     uint32_t fourth) {
  MsgRecordedCall& call = Rec("AvCharNotice165", agent);
  call.AddBytes(point, point ? sizeof *point : 0);
  for (uint32_t v : {first, second, third, fourth}) call.AddU32(v);
}
void AvCharNotice168(uint32_t agent, uint32_t first, uint32_t second) { Rec("AvCharNotice168", agent, first, second); }
void AvGadgetNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third,
                       uint32_t fourth) {
  MsgRecordedCall& call = Rec("AvGadgetNotice165", agent);
  call.AddBytes(point, point ? sizeof *point : 0);
  for (uint32_t v : {first, second, third, fourth}) call.AddU32(v);
}
void AvGadgetNotice168(uint32_t agent, uint32_t first, uint32_t second) { Rec("AvGadgetNotice168", agent, first, second); }
void AvCharNotice191(uint32_t agent) { Rec("AvCharNotice191", agent); }
// Pended with agent 0 refused, like AvCharNotice158 and AvCharNotice242.
void AvCharNotice241(uint32_t agent, uint32_t value) { Pend("AvCharNotice241", true, 0, agent, value); }
void AvCharNotice242(uint32_t agent, uint32_t value) { Pend("AvCharNotice242", true, 0, agent, value); }

// ---- Gadget and item views ----------------------------------------------------------------
void AvGadgetCreate(uint32_t agent, uint32_t gadgetType) {
  Rec("AvGadgetCreate", agent, gadgetType);
  const AvRecView* view = Av().View(agent);
  // A second gadget for the same agent is a break, and the first one stays as it was. A character
  // or item view is not protected this way: it goes on to Make and is replaced.
  if (view && view->kind == AvRecViewKind::kGadget) return Av().Break("AvGadgetCreate", agent, "a second gadget model");
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) return Av().Break("AvGadgetCreate", agent, "agent id out of range");
  Av().Make(agent, AvRecViewKind::kGadget).gadgetType = gadgetType;
}
void AvGadgetDestroy(uint32_t agent) {
  Rec("AvGadgetDestroy", agent);
  // Goes through Destroy, so the destroyed event is sent once and just for a real gadget view;
  // anything else is a break and stays in place.
  if (Av().Require("AvGadgetDestroy", agent, AvRecViewKind::kGadget)) Av().Destroy(agent);
}
void AvGadgetLaunch(uint32_t agent) { Rec("AvGadgetLaunch", agent); }
// Checks for a gadget view but stores nothing on it; the colour is found in the log. The owner and
// state calls below work the same way.
void AvGadgetSetColor(uint32_t agent, uint32_t colourIndex) {
  Rec("AvGadgetSetColor", agent, colourIndex);
  Av().Require("AvGadgetSetColor", agent, AvRecViewKind::kGadget);
}
void AvGadgetSetOwner(uint32_t agent, uint32_t ownerAgent) {
  Rec("AvGadgetSetOwner", agent, ownerAgent);
  Av().Require("AvGadgetSetOwner", agent, AvRecViewKind::kGadget);
}
void AvGadgetStateOn(uint32_t agent, uint32_t state) {
  Rec("AvGadgetStateOn", agent, state);
  Av().Require("AvGadgetStateOn", agent, AvRecViewKind::kGadget);
}
void AvGadgetStateOff(uint32_t agent, uint32_t state) {
  Rec("AvGadgetStateOff", agent, state);
  Av().Require("AvGadgetStateOff", agent, AvRecViewKind::kGadget);
}
void AvGadgetSetStateBit5(uint32_t agent, uint32_t bit) {
  Rec("AvGadgetSetStateBit5", agent, bit);
  Av().Require("AvGadgetSetStateBit5", agent, AvRecViewKind::kGadget);
}
// Replaces any view the agent has, another item included, without noting a break; AvGadgetCreate
// is stricter about repeats.
void AvItemAgentCreate(uint32_t agent, uint32_t itemId) {
  Rec("AvItemAgentCreate", agent, itemId);
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) return Av().Break("AvItemAgentCreate", agent, "agent id out of range");
  Av().Make(agent, AvRecViewKind::kItem).itemId = itemId;
}
void AvItemAgentRemove(uint32_t agent) {
  Rec("AvItemAgentRemove", agent);
  const AvRecView* view = Av().View(agent);
  // Removing an agent that has no item view is allowed and does nothing, whereas AvGadgetDestroy
  // would note a break.
  if (view && view->kind == AvRecViewKind::kItem) Av().Destroy(agent);
}
void AvItemRefresh(uint32_t agent) { Rec("AvItemRefresh", agent); }
void AvItemSetAssignment(uint32_t agent, uint32_t value) { Rec("AvItemSetAssignment", agent, value); }
void AvItemSetValue(uint32_t agent, uint16_t value) { Rec("AvItemSetValue", agent, value); }
void AvAgentItemEvent(uint32_t value, uint32_t agent) { Rec("AvAgentItemEvent", value, agent); }

// ---- Targeting, focus and the view's state ------------------------------------------------
void AvTargetSet(uint32_t agent) {
  Rec("AvTargetSet", agent);
  // Stored without a check, so an agent with no view, or 0, is accepted and returned by
  // AvGetChosenTarget.
  Av().target_ = agent;
}
uint32_t AvGetChosenTarget() {
  Rec("AvGetChosenTarget");
  return Av().target_;
}
// Leaves focus_ alone, so the answers of AvGetFocusAgent and AvGetFocusEntryAgent do not follow
// this call.
void AvSetFocusAgent(uint32_t agent) { Rec("AvSetFocusAgent", agent); }
void AvSetFocusMarker(uint32_t marker) { Rec("AvSetFocusMarker", marker); }
uint32_t AvGetViewFlag(uint32_t bit) {
  Rec("AvGetViewFlag", bit);
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. With
  // flags_ equal to 4, bit 2 gives 1, bit 1 gives 0, and bit 40 gives 0 without a shift.
  return bit < 32 ? (Av().flags_ >> bit) & 1 : 0;
}
// The request is logged before the action can run, so calls made by an action that runs at once
// come after this entry.
void AvDeferAction(AvAction action) {
  Rec("AvDeferAction");
  Av().Defer(action);
}
void AvCinematicModeBegin() { Rec("AvCinematicModeBegin"); }
void AvCinematicModeEnd() { Rec("AvCinematicModeEnd"); }
void AvPlayMusicEntry(uint32_t entry) { Rec("AvPlayMusicEntry", entry); }

// ---- CpsApi.h -----------------------------------------------------------------------------
int CpsDataIsLoaded() { return Av().compositeDataLoaded ? 1 : 0; }
void CpsItemChanged(uint32_t itemId) { Rec("CpsItemChanged", itemId); }
void CpsCollectManifest(uint32_t count, const uint32_t* compositeIds, Array<uint32_t>* fileIds) {
  // `compositeIds` must hold `count` ids. Files are appended in the order of the ids, ids without
  // an entry in compositeItemFiles are skipped, and a file shared by two ids is appended twice.
  Rec("CpsCollectManifest", count).AddWords(compositeIds, count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto it = Av().compositeItemFiles.find(compositeIds[i]);
    if (it != Av().compositeItemFiles.end()) fileIds->Append(it->second.data(), uint32_t(it->second.size()));
  }
}
void CpsPollComposites() { Rec("CpsPollComposites"); }
void CpsReleaseAll() { Rec("CpsReleaseAll"); }
uint32_t CpsGetFeatureCount(uint32_t, uint32_t, uint32_t) { return Av().featureCount; }
uint32_t CpsGetKind(uint32_t compositeId) {
  const auto it = Av().compositeKinds.find(compositeId);
  // An id that the test has not described gets kind 20.
  return it == Av().compositeKinds.end() ? 20 : it->second;
}
uint32_t CpsIsItem(uint32_t compositeId) {
  const auto it = Av().compositeKinds.find(compositeId);
  // An id must be listed to count as an item: an unlisted one gives 0 here even though CpsGetKind
  // reports 20 for it. Listed kinds count from 14 upwards, so 13 gives 0 and 14 gives 1.
  return it != Av().compositeKinds.end() && it->second >= 14 ? 1 : 0;
}
void CpsAddAllComposites(Array<uint32_t>* fileIds) {
  Rec("CpsAddAllComposites");
  const std::vector<uint32_t>& files = Av().allCompositeFiles;
  fileIds->Append(files.data(), uint32_t(files.size()));
}
namespace {
// A composite of the stand-in model file: a handle of the composite key
// (so a holder's lookups and closes work) over an object that only counts.
struct AvRecComposite : CHandleObject {
  // Goes up in the constructor and down in the destructor, so a test can compare LiveComposites
  // before and after to find handles its client left open. It is static to the type and keeps its
  // value through Reset.
  static inline uint32_t live = 0;
  AvRecComposite() { ++live; }
  ~AvRecComposite() override { --live; }
};

// Needs a nonzero compositeModelFile, which both callers test first. A null position places the
// model at the origin.
HModel AvRecModelAt(const float* position) {
  const float origin[3] = {0, 0, 0};
  wchar name[FILE_NAME_CHARS];
  FileIdToName(Av().compositeModelFile, name);
  return ModelCreateFromFile(name, position ? position : origin, 0, nullptr);
}
// Without a stand-in file: no handle, no model.
HComposite AvRecMakeComposite(const float* position, HModel* model, float* scale) {
  // Scale and model are written before the early return, so a caller who passed them never reads
  // an unset value, even when no composite is made.
  if (scale) *scale = 1;
  if (model) *model = nullptr;
  if (!Av().compositeModelFile) return nullptr;
  // A model is created just when the caller gave somewhere to put it; it would otherwise have no
  // holder to close it.
  if (model) *model = AvRecModelAt(position);
  // Each call makes a new object under its own handle, so closing one composite leaves the others
  // alive.
  return HandleCreate(new AvRecComposite, "AvRecComposite", CPS_HANDLE_KEY);
}
}  // namespace
uint32_t AvRecorder::LiveComposites() { return AvRecComposite::live; }

// Player composites: recorded, made of the stand-in file when there is
// one; no appearance is taken in place.
HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t lowRes, uint32_t appearance, const float* position,
                                 HModel* model, float* scale) {
  // The position is used to place the model but is not logged, unlike in CpsCreateComposite.
  Rec("CpsCreatePlayer", createFlags, lowRes, appearance);
  return AvRecMakeComposite(position, model, scale);
}
void CpsSetDefaultPlayer(HCompositePlayer player) { Av().Record("CpsSetDefaultPlayer").AddNull(player); }
// A null player stands for the default player. Only that case, with hasDefaultPlayer set, returns
// 1 and the described record; any other gives an empty record and 0, though the output is written
// each time.
uint32_t CpsGetCompositeInfo(HCompositePlayer player, CpsCompositeInfo* info) {
  Av().Record("CpsGetCompositeInfo").AddNull(player);
  *info = player || !Av().hasDefaultPlayer ? CpsCompositeInfo{} : Av().defaultPlayer;
  return !player && Av().hasDefaultPlayer ? 1 : 0;
}
void CpsSetItem(HCompositePlayer player, uint32_t compositeId, uint32_t dye, uint32_t colour) {
  MsgRecordedCall& call = Av().Record("CpsSetItem");
  call.AddNull(player);
  call.AddU32(compositeId);
  call.AddU32(dye);
  call.AddU32(colour);
}
void CpsResetItems(HCompositePlayer player) { Av().Record("CpsResetItems").AddNull(player); }
// Returns 0 and leaves the scale output untouched, so a caller must have set it beforehand.
uint32_t CpsUpdateAppearance(HCompositePlayer player, uint32_t appearance, float*) {
  MsgRecordedCall& call = Av().Record("CpsUpdateAppearance");
  call.AddNull(player);
  call.AddU32(appearance);
  return 0;
}
// Appears in the log as CpsUpdateAppearance, the same as a direct call to that function.
uint32_t CpsSetAppearance(HCompositePlayer player, uint32_t appearance, float* scale) {
  return CpsUpdateAppearance(player, appearance, scale);
}
// Part masks and emblems of a player composite (the dolls'): recorded.
void CpsSetPartMasks(HCompositePlayer player, uint16_t showBase, uint16_t hideBase, uint16_t showItems,
                     uint16_t hideItems) {
  MsgRecordedCall& call = Av().Record("CpsSetPartMasks");
  call.AddNull(player);
  for (uint32_t v : {showBase, hideBase, showItems, hideItems}) call.AddU32(v);
}
void CpsSetEmblem(HCompositePlayer player, uint32_t teamColour) {
  MsgRecordedCall& call = Av().Record("CpsSetEmblem");
  call.AddNull(player);
  call.AddU32(teamColour);
}
void CpsSetEmblemDesign(HCompositePlayer player, const CpsCapeDesc* cape, uint32_t teamColour) {
  MsgRecordedCall& call = Av().Record("CpsSetEmblemDesign");
  call.AddNull(player);
  // Of the cape only the shape is logged, and a null cape looks the same in the log as one whose
  // shape is 0.
  call.AddU32(cape ? cape->shape : 0);
  call.AddU32(teamColour);
}
void CpsClearEmblem(HCompositePlayer player) { Av().Record("CpsClearEmblem").AddNull(player); }
// A new model of the stand-in file for a composite the recorder made.
HModel CpsGetModel(HComposite composite) {
  Av().Record("CpsGetModel").AddNull(composite);
  // Any non-null handle is accepted and each call creates another model, separate from the one
  // returned when the composite was made.
  return composite && Av().compositeModelFile ? AvRecModelAt(nullptr) : nullptr;
}
// A composite item's file on the default player: recorded; none.
uint32_t CpsDefaultPlayerGeometry(uint32_t compositeId) {
  Rec("CpsDefaultPlayerGeometry", compositeId);
  return 0;
}
// Interface pictures: recorded, each a new blank 4 x 4 texture.
HGrTexture CpsLoadItemUiTexture(uint32_t itemId) {
  Rec("CpsLoadItemUiTexture", itemId);
  return GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
}
HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t flags, uint32_t dye, uint32_t colour) {
  Rec("CpsLoadUiTextureDyed", id, flags, dye, colour);
  return GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
}
HGrTexture CpsLoadUiTextureFlags(uint32_t id, uint32_t flags) {
  Rec("CpsLoadUiTextureFlags", id, flags);
  return GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
}
HGrTexture CpsLoadUiTexturePortrait(uint32_t id) {
  Rec("CpsLoadUiTexturePortrait", id);
  return GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
}
// A composite from a model file: recorded with its position (null: none
// given); made of the stand-in file when there is one, whatever the files asked.
HComposite CpsCreateComposite(uint32_t modelFile, uint32_t geometryFile, const float* position, HModel* model,
                              float* scale) {
  MsgRecordedCall& call = Rec("CpsCreateComposite", modelFile, geometryFile);
  // The entry's shape depends on the position: three floats when one is given, a single null entry
  // otherwise. A test should check for that before reading the later arguments.
  if (position) call.AddFloats(position, 3);
  else call.AddNull(position);
  return AvRecMakeComposite(position, model, scale);
}
void CpsSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye) {
  MsgRecordedCall& call = Av().Record("CpsSetSlotItem");
  call.AddNull(composite);
  for (uint32_t v : {slot, itemId, dye}) call.AddU32(v);
}
// Emblems: a clear 16 x 16 texture of one level, into which the blit draws
// a picture whose every quarter differs (so a golden picture shows how the
// texture is turned): with a cape, red at the top left, green at the top
// right, blue at the bottom left and the cape's first word's low bytes at
// the bottom right, and a white dot near the top-left corner; without one,
// olive with the colour index in its blue channel.
constexpr uint32_t kAvRecEmblemSide = 16;
// The emblems made and not yet drawn into: a blit draws only into those (a
// test may hand it any handle, even one that is no texture).
std::set<HGrTexture> s_avRecBlankEmblems;
HGrTexture CpsCreateEmblemTexture(uint32_t lowRes) {
  Rec("CpsCreateEmblemTexture", lowRes);
  // Pixels of its own (all clear), so that the blit can rewrite them.
  std::vector<uint32_t> clear(kAvRecEmblemSide * kAvRecEmblemSide, 0);
  // One pointer for the one level. The texture is created as modifiable because CpsBlitTexture
  // rewrites its pixels later.
  void* levels[1] = {clear.data()};
  HGrTexture texture = GrTextureCreate(levels, PIXEL_ARGB8888, {kAvRecEmblemSide, kAvRecEmblemSide}, 1,
                                       GR_TEX_LEVEL_COUNT | GR_TEX_MODIFIABLE);
  // Remembered so that the first blit into this handle draws; CpsBlitTexture takes it out again.
  s_avRecBlankEmblems.insert(texture);
  return texture;
}
void CpsBlitTexture(HGrTexture texture, uint32_t zero, const void* dataBlock, uint32_t colourIndex) {
  MsgRecordedCall& call = Av().Record("CpsBlitTexture");
  call.AddNull(texture);
  call.AddU32(zero);
  call.AddU32(colourIndex);
  // The erase both tests and uses up the mark. An unknown handle is logged and never touched as a
  // texture, and a second blit into the same emblem is logged without drawing.
  if (!s_avRecBlankEmblems.erase(texture)) return;
  std::vector<uint32_t> texels(kAvRecEmblemSide * kAvRecEmblemSide);
  uint32_t corner = 0xFF000000u;
  // At least four bytes must be readable behind a non-null dataBlock. The copy avoids any demand
  // on its alignment.
  if (dataBlock) std::memcpy(&corner, dataBlock, 4);
  for (uint32_t y = 0; y < kAvRecEmblemSide; ++y)
    for (uint32_t x = 0; x < kAvRecEmblemSide; ++x) {
      // The colour without a cape: index 5 gives 0xFF808005. Only the low eight bits of the index
      // are kept, so that it cannot spill into the green channel.
      uint32_t argb = 0xFF808000u | (colourIndex & 0xFF);
      if (dataBlock) {
        const bool top = y < kAvRecEmblemSide / 2, left = x < kAvRecEmblemSide / 2;
        // The halves split at 8, so x and y from 0 to 7 are left and top. The bottom right keeps
        // the low 24 bits of the cape's first word under full alpha: 0x12345678 becomes
        // 0xFF345678.
        argb = top ? (left ? 0xFFFF0000u : 0xFF00FF00u) : (left ? 0xFF0000FFu : 0xFF000000u | (corner & 0xFFFFFF));
        // Comes after the quarter colour because it overwrites one red texel; being off centre in
        // its quarter, it shows up a flip or turn.
        if (x == 2 && y == 2) argb = 0xFFFFFFFFu;
      }
      texels[y * kAvRecEmblemSide + x] = argb;
    }
  const void* levels[1] = {texels.data()};
  // Replaces the whole level, with the size and format the texture was created with.
  GrTextureRewrite(texture, levels, PIXEL_ARGB8888, {kAvRecEmblemSide, kAvRecEmblemSide}, 1);
}

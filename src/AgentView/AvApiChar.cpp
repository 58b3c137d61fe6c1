// The character notices: what the world-state client reports of a character
// becomes an action or effect in its view's queue, or changes its data at
// once. Without a character view (none, or a gadget's or item's) a notice
// with a pending form changes the agent's pending character data, so that a
// view made later starts from it; the others do nothing.
//
// Agent ids and values come from the server and from cinematic scripts: a
// notice for agent 0, or one whose value the view cannot take (a rate of 0,
// a duration or bar value that is not finite), is logged and dropped.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Model/MdlApi.h"
#include "Base/rtl/AssertApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvInternal.h"

#include <bit>
#include <cmath>

using IAgentView::ActionChar;
using IAgentView::CCharData;
using IAgentView::EffectChar;

namespace {

// Each entry resolves its agent to a character view, then queues an action, queues an effect or
// writes the character's data. Entries with a pending form write through AvNoticeData, so the same
// lines serve a view's data and an agent that has no view yet. Where a view exists, `data` takes a
// new value at once; `shown` is either set beside it or left alone while a queued effect carries
// the value. Actions pass through AvNoticeAction, which also opens or clears the shared action
// group, so the order in which notices arrive decides which group AvCharEffect10 finds.
constexpr uint32_t kAvNoticeStateMask = 0x80008892;
constexpr uint32_t kAvNoticeBangAttach = 3;
constexpr uint32_t kAvNoticeBangs = 8;
constexpr uint32_t kAvNoticeGlows = 11;
constexpr uint32_t kAvNoticeGlowEffect = 10;

// What an action kind's notice does to the current group: opens it on the
// agent, clears it, or leaves it.
enum : uint8_t { kAvNoticeKeep, kAvNoticeOpen, kAvNoticeClear };
// Indexed by action kind, so the position of an entry is its meaning: kinds 0, 1, 11, 12, 17, 18
// and 22 open a group, while the attacks 3 and 21 clear it. Keep is the enum's 0, so a kind added
// to AV_ACT_KINDS without an entry here would leave the group alone.
constexpr uint8_t kAvNoticeGroupRule[AV_ACT_KINDS] = {
    kAvNoticeOpen,  kAvNoticeOpen,  kAvNoticeKeep,  kAvNoticeClear, kAvNoticeKeep,  kAvNoticeClear, kAvNoticeClear,
    kAvNoticeClear, kAvNoticeClear, kAvNoticeClear, kAvNoticeKeep,  kAvNoticeOpen,  kAvNoticeOpen,  kAvNoticeClear,
    kAvNoticeKeep,  kAvNoticeClear, kAvNoticeKeep,  kAvNoticeOpen,  kAvNoticeOpen,  kAvNoticeKeep,  kAvNoticeKeep,
    kAvNoticeClear, kAvNoticeOpen,  kAvNoticeKeep,  kAvNoticeKeep,  kAvNoticeClear, kAvNoticeKeep,  kAvNoticeClear,
};

// Action and effect parameters are 32-bit words, so a float travels in them bit for bit, not
// converted: 1.5 becomes 0x3FC00000. Whatever reads the parameter has to cast it back the same
// way.
uint32_t AvNoticeBits(float f) { return std::bit_cast<uint32_t>(f); }

// The character view of a notice; agent 0 is refused with a line.
AvCharView* AvNoticeView(const char* entry, uint32_t agent) {
  if (agent == 0) {
    LogMsg(2, "%s: agent 0", entry);
    return nullptr;
  }
  // The cast also gives null for a gadget's or item's view and for no view at all, so one null
  // test in the callers covers all these cases. None of them is logged here.
  return dynamic_cast<AvCharView*>(AvGetCharView(agent));
}

// The view a notice without a pending form needs; logged when missing.
AvCharView* AvNoticeNeedView(const char* entry, uint32_t agent) {
  AvCharView* v = AvNoticeView(entry, agent);
  // Agent 0 already got its line from AvNoticeView; testing the agent again avoids a second one.
  if (!v && agent) LogMsg(2, "%s (agent %u): no character view", entry, agent);
  return v;
}

// The data a notice changes: the view's, else the agent's pending data.
CCharData* AvNoticeData(AvCharView* v, uint32_t agent) { return v ? v->data : AvCharDataGet(agent, true); }

// The queued action; null when the view's queue is at its bound (the group
// rule applies all the same: a dropped action's group takes no effects).
ActionChar* AvNoticeAction(AvCharView* v, uint32_t kind, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0) {
  ActionChar* a = AvCharQueueAction(v, kind);
  // Only the first three parameters are written here. Callers with more to pass fill params[3] and
  // up on the returned action, after testing it for null.
  if (a) {
    a->params[0] = p0;
    a->params[1] = p1;
    a->params[2] = p2;
  }
  // This runs whether or not an action was queued. Opening with a null action still replaces the
  // earlier group, so effects that follow are not put on an older action they do not belong to.
  switch (kAvNoticeGroupRule[kind]) {
    case kAvNoticeOpen: AvCharSetGroup(v->agentId, kind, a); break;
    case kAvNoticeClear: AvCharClearGroup(); break;
    default: break;
  }
  return a;
}

// The attacks (3 and 21) take the alternate-attack mark.
void AvNoticeAttack(const char* entry, uint32_t agent, uint32_t kind, uint32_t target, uint32_t p2) {
  AvCharView* v = AvNoticeView(entry, agent);
  if (!v) return;
  // The mark is taken after the view test and before queueing. An attack without a view therefore
  // leaves it for a later attack, while an attack that finds the queue full has used it up.
  const bool alternate = AvCharTakeAlternate();
  if (ActionChar* a = AvNoticeAction(v, kind, target, 0, p2)) a->params[3] = alternate ? 1 : 0;
}

// The plain action notices: the kind alone.
void AvNoticePlain(const char* entry, uint32_t agent, uint32_t kind) {
  if (AvCharView* v = AvNoticeView(entry, agent)) AvNoticeAction(v, kind);
}

// The queued effect; null when the view's list is at its bound.
EffectChar* AvNoticeEffect(AvCharView* v, uint32_t kind, uint32_t e0 = 0, uint32_t e1 = 0, uint32_t e2 = 0) {
  EffectChar* e = AvCharQueueEffect(v, kind);
  if (!e) return nullptr;
  e->params[0] = e0;
  e->params[1] = e1;
  e->params[2] = e2;
  return e;
}

// For effects that need at most two parameters and have no pending form: without a character view
// the notice ends here, and only agent 0 leaves a log line.
void AvNoticeEffectOf(const char* entry, uint32_t agent, uint32_t kind, uint32_t e0 = 0, uint32_t e1 = 0) {
  if (AvCharView* v = AvNoticeView(entry, agent)) AvNoticeEffect(v, kind, e0, e1);
}

// Records 0 (energy) and 1 (health) of the bar notices.
AvCharLevel* AvNoticeRecord(const char* entry, CCharData* d, uint32_t record) {
  // The record number is tested before the data, so a bad number is logged even when there is no
  // data to change. A null result covers both cases, and callers need only one test.
  if (record > 1) {
    LogMsg(2, "%s: record %u is neither energy (0) nor health (1)", entry, record);
    return nullptr;
  }
  if (!d) return nullptr;
  return record ? &d->health : &d->energy;
}

// Guards the floats that are stored or added to a bar: a NaN, once added to a value, would stay in
// it through every later addition.
bool AvNoticeFinite(const char* entry, uint32_t agent, float value) {
  if (std::isfinite(value)) return true;
  LogMsg(2, "%s (agent %u): value %g is not finite; dropped", entry, agent, double(value));
  return false;
}

// The value becomes the smaller of value and ceiling plus the delta; the change applied.
float AvNoticeAddTo(AvCharLevel* l, float delta) {
  // The value is first brought down to what the bar shows, so that the delta counts from there.
  // With value 0.9, ceiling 0.6 and delta -0.1 the addition starts from 0.6, not from 0.9.
  l->value = l->Shown();
  return AvCharLevelAdd(l, delta);
}

void AvNoticeLevelEvent(uint32_t agent, uint32_t level) {
  GameEvtAvCharValueRec rec{agent, level};
  GameEvtSend<GameEvtAvLevel>(&rec);
}

// Saturates where a plain cast would wrap: 300 becomes 255, not 44.
uint8_t AvNoticeByte(uint32_t value) { return uint8_t(value > 255 ? 255 : value); }

// Takes away the bang attachments except the one with key `keep`, passing over those already
// fading. The keys are gathered first and detached in a second loop, so that the attachment list
// is not changed while it is being walked. The array holds 8 keys, as many as there are bang ids.
void AvNoticeDetachBangs(AvCharView* v, uint32_t keep) {
  uint32_t keys[8];
  uint32_t count = 0;
  for (const IAgentView::LinkObject* o : v->attachments)
    if (o->kind == kAvNoticeBangAttach && o->key != keep && !o->fading && count < 8) keys[count++] = o->key;
  for (uint32_t i = 0; i < count; ++i) AvCharDetach(v, kAvNoticeBangAttach, keys[i]);
}

}  // namespace

// ---- The agent events' notices ---------------------------------------------------------------

void AvCharRefreshAppearance(uint32_t agent) {
  // Rebuilt from the character client's appearance, keeping the part states;
  // recoloured, and slot 6 plays.
  if (AvCharView* v = AvNoticeView("AvCharRefreshAppearance", agent)) AvCharRebuildModel(v);
}

void AvCharRebuildComposite(uint32_t agent) { AvCharRefreshAppearance(agent); }

// A look in place of the character's own composite, and back; a character
// without a view is a program error.
void AvCharSetTransform(uint32_t agent, uint32_t look) {
  AvCharView* v = AvNoticeView("AvCharSetTransform", agent);
  // Agent 0 and an agent with another kind of view end here as well, since AvNoticeView gives null
  // for both. The test below keeps a null view out of the override call should execution go on
  // after the assertion.
  EDASSERTMSG(v, "AvCharSetTransform: no character view");
  if (v) AvCharSetOverride(v, look);
}
void AvCharClearTransform(uint32_t agent) {
  AvCharView* v = AvNoticeView("AvCharClearTransform", agent);
  EDASSERTMSG(v, "AvCharClearTransform: no character view");
  if (v) AvCharClearOverride(v);
}

// Kind 0 opens the group on this agent, so a notice such as AvCharEffect10 that follows goes to
// this agent's view until another notice opens or clears the group.
void AvCharBeginActionGroup(uint32_t agent) { AvNoticePlain("AvCharBeginActionGroup", agent, 0); }
void AvCharAction1(uint32_t agent) { AvNoticePlain("AvCharAction1", agent, 1); }
void AvCharAction2(uint32_t agent) { AvNoticePlain("AvCharAction2", agent, 2); }

void AvCharAction3(uint32_t agent, uint32_t target, uint32_t variant) {
  AvNoticeAttack("AvCharAction3", agent, 3, target, variant);
}

void AvCharEffect0(uint32_t agent, uint32_t aura, uint32_t on) { AvNoticeEffectOf("AvCharEffect0", agent, 0, aura, on); }
void AvCharEffect1(uint32_t agent) { AvNoticeEffectOf("AvCharEffect1", agent, 1); }

void AvCharShowBang(uint32_t agent, uint32_t bang) {
  AvCharView* v = AvNoticeView("AvCharShowBang", agent);
  if (!v) return;
  // The range is tested before the look-up, so ConstGetNpcBang is not asked for an id of 8 or
  // more.
  const ConstNpcBangRec* rec = bang < kAvNoticeBangs ? ConstGetNpcBang(bang) : nullptr;
  if (!rec) {
    AvCharLog(v, 2, "bang %u is in no table", bang);
    return;
  }
  // Picks one of three model files by the entry flags: 0x40 gives file 1, else 0x80 gives file 2,
  // else file 0. With both bits set (0xC0) the first test wins and file 1 is used.
  const uint32_t file = rec->modelFiles[(v->entryFlags & 0x40) ? 1 : (v->entryFlags & 0x80) ? 2 : 0];
  // Other bangs go before the new one is attached, so one at a time stands over the character. The
  // same bang is spared, so repeating the notice does not start its removal.
  AvNoticeDetachBangs(v, bang);
  AvCharAttach(v, kAvNoticeBangAttach, bang, file, 1, AV_ATTACH_ONCE | AV_ATTACH_ANY_TIME);
  v->charFlags |= AV_CHAR_BANG;
  // The label filters are applied after the flag has changed, so they judge the view in its new
  // state; AvCharHideBang keeps the same order.
  AvManagerApplyLabelFilters(v);
}

void AvCharHideBang(uint32_t agent) {
  AvCharView* v = AvNoticeView("AvCharHideBang", agent);
  if (!v) return;
  // Bang ids are below 8, so UINT32_MAX matches none of them and every bang not already fading is
  // detached.
  AvNoticeDetachBangs(v, UINT32_MAX);
  v->charFlags &= ~AV_CHAR_BANG;
  AvManagerApplyLabelFilters(v);
}

void AvCharAction15(uint32_t agent) { AvNoticePlain("AvCharAction15", agent, 15); }

void AvCharMarkNextAction(uint32_t agent) {
  // The view is looked up only to decide whether the mark is set. The mark itself is given no
  // agent; AvNoticeAttack takes it at the next attack notice that finds a view.
  if (AvNoticeView("AvCharMarkNextAction", agent)) AvCharMarkAlternate();
}

void AvCharEffect9(uint32_t agent, uint32_t target, uint32_t effect) {
  AvNoticeEffectOf("AvCharEffect9", agent, 9, target, effect);
}

void AvCharAction5(uint32_t agent, uint32_t sequence, uint32_t variant, uint32_t flags) {
  // The parameters are not in argument order: params[1] holds the flags and params[2] the variant.
  if (AvCharView* v = AvNoticeView("AvCharAction5", agent)) AvNoticeAction(v, 5, sequence, flags, variant);
}

void AvCharAction6(uint32_t agent, uint32_t value, uint32_t count) {
  if (AvCharView* v = AvNoticeView("AvCharAction6", agent)) AvNoticeAction(v, 6, value, count);
}

void AvCharAction7(uint32_t agent, uint32_t sequence, uint32_t count) {
  if (AvCharView* v = AvNoticeView("AvCharAction7", agent)) AvNoticeAction(v, 7, sequence, count);
}

void AvCharAction8(uint32_t agent, uint32_t sequence, uint32_t count) {
  if (AvCharView* v = AvNoticeView("AvCharAction8", agent)) AvNoticeAction(v, 8, sequence, count);
}

void AvCharSetGlow(uint32_t agent, uint32_t glow) {
  AvCharView* v = AvNoticeView("AvCharSetGlow", agent);
  if (!v) return;
  const ConstGlowRec* rec = glow < kAvNoticeGlows ? ConstGetGlow(glow) : nullptr;
  if (!rec) {
    AvCharLog(v, 2, "glow %u is in no table", glow);
    return;
  }
  // The flags are set before the model test, so a view without a model still carries the glow
  // marks.
  v->charFlags |= AV_CHAR_GLOW | AV_CHAR_GLOW_SET;
  if (!v->model) return;
  // The colour is unpacked with the lowest byte first and the top byte ignored; the fourth
  // component is fixed at 1. For example 0x00FF8000 gives (0, 0.5, 1, 1), with the second value
  // rounded.
  const float colour[4] = {float(rec->colour & 0xFF) / 255, float(rec->colour >> 8 & 0xFF) / 255,
                           float(rec->colour >> 16 & 0xFF) / 255, 1};
  ModelAddEffect(v->model, kAvNoticeGlowEffect);
  ModelSetEffectParam(v->model, 0, colour);
}

void AvCharUpdateGuildIndex(uint32_t agent, uint32_t guild) {
  AvCharView* v = AvNoticeView("AvCharUpdateGuildIndex", agent);
  // The agent is tested here because AvNoticeData, given no view, would go on to ask for pending
  // data under agent 0. The other pending notices make the same test. The guild is cut to its low
  // 16 bits, not saturated like the byte fields.
  if (CCharData* d = agent ? AvNoticeData(v, agent) : nullptr) d->guild = uint16_t(guild);
}

void AvCharSetGuildId(uint32_t agent, uint32_t guild) {
  AvCharView* v = AvNoticeView("AvCharSetGuildId", agent);
  // Unlike AvCharUpdateGuildIndex, this has no pending form: without a view nothing is kept.
  if (v && v->data) v->data->guild = uint16_t(guild);
}

void AvCharEffect19(uint32_t agent, float duration) {
  AvCharView* v = AvNoticeView("AvCharEffect19", agent);
  if (!v) return;
  // Written as a negated comparison so that NaN is refused too, since every comparison with NaN is
  // false; the second test stops infinity.
  if (!(duration > 0) || !std::isfinite(duration)) {
    AvCharLog(v, 2, "knock-down of %g s refused", double(duration));
    return;
  }
  AvNoticeEffect(v, 19, AvNoticeBits(duration));
}

void AvCharSetLevel(uint32_t agent, uint32_t level) {
  AvCharView* v = AvNoticeView("AvCharSetLevel", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->level = AvNoticeByte(level);
  // The shown level follows at once and the event goes out now, with or without a view.
  // AvCharSetLevelEffect differs in just this.
  if (v) v->shown.level = d->level;
  AvNoticeLevelEvent(agent, d->level);
}

void AvCharSetLevelEffect(uint32_t agent, uint32_t level) {
  AvCharView* v = AvNoticeView("AvCharSetLevelEffect", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->level = AvNoticeByte(level);
  // With a view the data already has the new level, but the shown level and the event are left
  // alone here; effect 6 carries the level. Without a view there is nothing to queue on, so the
  // event is sent directly.
  if (v) AvNoticeEffect(v, 6, d->level);
  else AvNoticeLevelEvent(agent, d->level);
}

void AvCharEffect7(uint32_t agent, uint32_t source, uint32_t reaction) {
  AvNoticeEffectOf("AvCharEffect7", agent, 7, source, reaction);
}

void AvCharAction13(uint32_t agent, uint32_t value) {
  if (AvCharView* v = AvNoticeView("AvCharAction13", agent)) AvNoticeAction(v, 13, value);
}

void AvCharSetBarMax(uint32_t agent, uint32_t record, uint32_t maximum) {
  AvCharView* v = AvNoticeView("AvCharSetBarMax", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  AvCharLevel* l = AvNoticeRecord("AvCharSetBarMax", d, record);
  if (!l) return;
  // Without a view only the number is stored; the adjustments below and the effect need a view.
  if (!v) {
    l->maximum = maximum;
    return;
  }
  // A dead character's record takes the maximum as a plain store, bypassing AvCharLevelSetMax and
  // whatever else that does to the record.
  if (d->stateFlags & AV_STATE_DEAD) l->maximum = maximum;
  else AvCharLevelSetMax(l, maximum);
  AvCharLevel& own = record ? v->shown.health : v->shown.energy;
  // A shown maximum of 0 means none has been set yet, so the first one is taken over at once.
  // Later ones leave the shown record alone here and travel in effect 14.
  if (own.maximum == 0) own.maximum = maximum;
  // On a map of instance type 0 the bar is made full. This comes after the maximum is set, so it
  // overrides the value that step left, for a dead character as well.
  if (AvMapGetInstanceType() == 0) l->value = 1;
  AvNoticeEffect(v, 14, record, maximum);
}

// Accepts the notice and drops it, without even the log line for agent 0.
void AvCharIgnoreEvent(uint32_t) {}

void AvCharAction17(uint32_t agent) { AvNoticePlain("AvCharAction17", agent, 17); }
void AvCharAction18(uint32_t agent) { AvNoticePlain("AvCharAction18", agent, 18); }
void AvCharAction19(uint32_t agent) { AvNoticePlain("AvCharAction19", agent, 19); }

void AvCharAction21(uint32_t agent, uint32_t target, uint32_t skill) {
  AvNoticeAttack("AvCharAction21", agent, 21, target, skill);
}

void AvCharEffect13(uint32_t agent, uint32_t zero, uint32_t number) {
  AvNoticeEffectOf("AvCharEffect13", agent, 13, zero, number);
}

void AvCharAction22(uint32_t agent) { AvNoticePlain("AvCharAction22", agent, 22); }
void AvCharAction23(uint32_t agent) { AvNoticePlain("AvCharAction23", agent, 23); }

void AvCharAction25(uint32_t agent, uint32_t target, uint32_t skill) {
  // Goes straight to AvNoticeAction and not through AvNoticeAttack, so unlike kinds 3 and 21 it
  // leaves the alternate-attack mark in place.
  if (AvCharView* v = AvNoticeView("AvCharAction25", agent)) AvNoticeAction(v, 25, target, skill);
}

void AvCharSetTeamColorIndex(uint32_t agent, uint32_t index) {
  AvCharView* v = AvNoticeView("AvCharSetTeamColorIndex", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->teamColour = AvNoticeByte(index);
  if (!v) {
    // There is no view to recolour, so only the target selection is told of the agent's new
    // colour.
    AvSelectRechoose(agent);
    return;
  }
  // A colour that arrives after the view was made shows at once.
  if (v->shown.teamColour == d->teamColour) return;
  // The shown colour is updated before the colouring is applied, and an unchanged colour has
  // already returned above, so repeated notices do not recolour the model.
  v->shown.teamColour = d->teamColour;
  AvCharApplyTeamColor(v);
}

void AvCharSetPoseIndex(uint32_t agent, uint32_t pose) {
  AvCharView* v = AvNoticeView("AvCharSetPoseIndex", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->pose = AvNoticeByte(pose);
  if (v) v->shown.pose = d->pose;
}

// ---- The other callers' notices -------------------------------------------------------------

void AvCharSetFlag1000(uint32_t agent, uint32_t on) {
  AvCharView* v = AvNoticeView("AvCharSetFlag1000", agent);
  if (!v) return;
  // The flag has the opposite sense of the argument: it is set to switch colouring off and cleared
  // to switch it on.
  if (on == 0) v->charFlags |= AV_CHAR_NO_TEAM_COLOUR;
  else v->charFlags &= ~AV_CHAR_NO_TEAM_COLOUR;
}

int32_t AvCharPlayCinematicSequence(uint32_t agent, uint32_t sequence, uint32_t a, uint32_t b) {
  AvCharView* v = AvNoticeView("AvCharPlayCinematicSequence", agent);
  return v ? AvCharPlayCinematic(v, sequence, a != 0, b) : 0;
}

void AvCharEndCinematicSequence(uint32_t agent) {
  if (AvCharView* v = AvNoticeView("AvCharEndCinematicSequence", agent)) AvCharEndCinematic(v);
}

void AvCharPlaySequence(uint32_t agent, uint32_t sequence, uint32_t once) {
  if (AvCharView* v = AvNoticeView("AvCharPlaySequence", agent)) AvCharModelPlaySequence(v, sequence, once != 0);
}

void AvCharStopSequence(uint32_t agent, uint32_t sequence) {
  if (AvCharView* v = AvNoticeView("AvCharStopSequence", agent)) AvCharModelStopSequence(v, sequence);
}

void AvCharSetSequencePosition(uint32_t agent, uint32_t sequence, float position) {
  AvCharView* v = AvNoticeView("AvCharSetSequencePosition", agent);
  if (v && AvNoticeFinite("AvCharSetSequencePosition", agent, position))
    AvCharModelSetSequencePosition(v, sequence, position);
}

void AvCharAttachSpeech(uint32_t agent, HSound sound) {
  if (AvCharView* v = AvNoticeView("AvCharAttachSpeech", agent)) v->StartVoice(sound);
}

void AvCharStopSpeech(uint32_t agent) {
  // A null sound is how speech is ended; stopping and starting share StartVoice.
  if (AvCharView* v = AvNoticeView("AvCharStopSpeech", agent)) v->StartVoice(nullptr);
}

void AvCharPlaySound(uint32_t agent, const wchar* fileName, uint32_t flags) {
  AvCharView* v = AvNoticeView("AvCharPlaySound", agent);
  if (v && fileName) v->PlaySound(fileName, flags);
}

void AvCharSetRates(uint32_t agent, float a, float b) {
  AvCharView* v = AvNoticeNeedView("AvCharSetRates", agent);
  if (!v) return;
  // The rates are checked as a pair, so one bad value leaves both old ones in place. NaN passes
  // the comparison with 0 and is caught by isfinite; negative rates are accepted.
  if (!(a != 0 && b != 0 && std::isfinite(a) && std::isfinite(b))) {
    AvCharLog(v, 2, "attack rates %g and %g refused", double(a), double(b));
    return;
  }
  v->attackFactorA = a;
  v->attackFactorB = b;
}

void AvCharFade(uint32_t agent, float opacity, uint32_t milliseconds) {
  AvCharView* v = AvNoticeView("AvCharFade", agent);
  // The finite test has to come before the clamp: NaN fails both comparisons and would pass
  // through unchanged. Finite values are pulled into range, so 1.5 becomes 1 and -0.2 becomes 0.
  if (v && AvNoticeFinite("AvCharFade", agent, opacity)) v->FadeTo(opacity < 0 ? 0 : (opacity > 1 ? 1 : opacity), milliseconds);
}

void AvCharRefreshSlots(uint32_t agent, uint32_t flag) {
  AvCharView* v = AvNoticeView("AvCharRefreshSlots", agent);
  if (!v) return;
  // A set flag queues action 27 for each hand, which empties it. Otherwise the items are read from
  // the character client and queued as action 9; a hand for which the client gives 0 queues
  // nothing.
  if (flag) {
    AvNoticeAction(v, 27, 0);
    AvNoticeAction(v, 27, 1);
    return;
  }
  for (uint32_t hand = 0; hand < 2; ++hand)
    if (const uint32_t item = ChCliGetAgentEquipView(agent, hand)) AvNoticeAction(v, 9, hand, item);
}

void AvCharEffect3OrEnd(uint32_t agent, uint32_t state) {
  AvCharView* v = AvNoticeView("AvCharEffect3OrEnd", agent);
  if (!v) return;
  for (EffectChar* e : v->effects)
    if (e->kind == 3) {
      // The loop must end right after this, because the freed effect is the element it stands on.
      // Removing the old effect first lets a new state replace one that is still waiting.
      AvFreeEffectChar(e);
      break;
    }
  if (state) {
    AvNoticeEffect(v, 3, state);
    return;
  }
  // State 0 queues nothing: the display state is reset and announced immediately.
  v->displayState = 0;
  GameEvtAvCharValueRec rec{agent, 0};
  GameEvtSend<GameEvtAvDisplayState>(&rec);
}

void AvCharEffect2Bar(uint32_t agent, uint32_t source, float delta, uint32_t value, uint32_t flags) {
  AvCharView* v = AvNoticeView("AvCharEffect2Bar", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d || !AvNoticeFinite("AvCharEffect2Bar", agent, delta)) return;
  // Flag 0x2 leaves the health untouched and reports an applied change of 0. The effect carries
  // both the delta asked for and the change really made, since the two can differ.
  const float applied = (flags & 0x2) ? 0 : AvNoticeAddTo(&d->health, delta);
  if (!v) return;
  EffectChar* e = AvNoticeEffect(v, 2, source, AvNoticeBits(delta), AvNoticeBits(applied));
  if (!e) return;
  e->params[3] = value;
  e->params[4] = flags;
}

void AvCharEffect10(const MsgPoint* point, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (!point) return;
  uint32_t groupAgent = 0, groupKind = 0;
  // The agent argument is unused: the effect belongs to the open group's agent, or to the view
  // AvActViewOf gives for 0 when no group is open.
  AvCharView* v = AvActViewOf(AvCharGroupOpen(&groupAgent, &groupKind) ? groupAgent : 0);
  if (!v) return;
  EffectChar* e = AvNoticeEffect(v, 10, a, b, AvNoticeBits(point->x));
  if (!e) return;
  e->params[3] = AvNoticeBits(point->y);
  e->params[4] = point->layer;
  // Two values share one word: c, limited to 255, in the low byte and d above it. With c = 300 and
  // d = 2 the word is 0x2FF. The top 8 bits of d are shifted out.
  e->params[5] = (c > 255 ? 255 : c) | d << 8;
  // An effect tied to no action, on a view whose queue is empty, has nothing to wait for, so it is
  // run here.
  if (!e->action && v->queue.IsEmpty()) AvCharRunEffect(e);
}

void AvCharAction9(uint32_t agent, uint32_t hand, uint32_t item) {
  if (AvCharView* v = AvNoticeNeedView("AvCharAction9", agent)) AvNoticeAction(v, 9, hand, item);
}

namespace {

// The hands change through the action queue, so a weapon swap waits for the
// action in progress; the other parts change at once. The character client
// keeps the items, so a view made later reads them itself (AvCharView).
void AvNoticeEquip(const char* entry, uint32_t agent, uint32_t viewSlot, uint32_t item) {
  AvCharView* v = AvNoticeNeedView(entry, agent);
  if (!v) return;
  // The slot is a part number of the composite, so it is checked before AvCharEquip can use it.
  if (viewSlot >= AV_LOOK_PARTS) {
    AvCharLog(v, 2, "%s: view slot %u outside the composite; ignored", entry, viewSlot);
    return;
  }
  if (viewSlot < 2) AvNoticeAction(v, 9, viewSlot, item);
  else AvCharEquip(v, viewSlot, item);
}

}  // namespace

void AvCharSetEquipment(uint32_t agent, uint32_t viewSlot, uint32_t item) {
  AvNoticeEquip("AvCharSetEquipment", agent, viewSlot, item);
}
// Clearing is equipping item 0, so a hand is cleared through the queue, in turn with earlier
// swaps.
void AvCharClearEquipment(uint32_t agent, uint32_t viewSlot) { AvNoticeEquip("AvCharClearEquipment", agent, viewSlot, 0); }

void AvCharEffect4(uint32_t agent, uint32_t number) { AvNoticeEffectOf("AvCharEffect4", agent, 4, number); }
void AvCharEffect5(uint32_t agent, uint32_t colourKind, uint32_t number) {
  AvNoticeEffectOf("AvCharEffect5", agent, 5, colourKind, number);
}
void AvCharEffect8(uint32_t agent, uint32_t allegiance) { AvNoticeEffectOf("AvCharEffect8", agent, 8, allegiance); }

void AvCharAction11(uint32_t agent, const MsgPoint* target, float flightTime, uint32_t effect, uint32_t extra) {
  AvCharView* v = AvNoticeView("AvCharAction11", agent);
  if (!v || !target || !AvNoticeFinite("AvCharAction11", agent, flightTime)) return;
  // The time is tested for being finite first, then passed through AvProjFlightTime, and the
  // result is what gets queued. The action holds, in order: extra, time, effect, x, y and layer.
  flightTime = AvProjFlightTime("AvCharAction11", agent, flightTime);
  ActionChar* a = AvNoticeAction(v, 11, extra, AvNoticeBits(flightTime), effect);
  if (!a) return;
  a->params[3] = AvNoticeBits(target->x);
  a->params[4] = AvNoticeBits(target->y);
  a->params[5] = target->layer;
}

void AvCharAction12(uint32_t agent, uint32_t key, uint32_t value) {
  if (AvCharView* v = AvNoticeView("AvCharAction12", agent)) AvNoticeAction(v, 12, key, value);
}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  AvCharView* v = AvNoticeView("AvCharSetProfessions", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->primary = AvNoticeByte(primary);
  d->secondary = AvNoticeByte(secondary);
  // The shown professions change together with the data, with no effect in between; the event
  // below is sent with or without a view.
  if (v) {
    v->shown.primary = d->primary;
    v->shown.secondary = d->secondary;
  }
  GameEvtAvProfessionsRec rec{agent, primary, secondary};
  GameEvtSend<GameEvtAvProfessions>(&rec);
}

void AvCharEffect11Bar(uint32_t agent, uint32_t source, uint32_t record, float delta, uint32_t dWord, uint32_t flags) {
  AvCharView* v = AvNoticeView("AvCharEffect11Bar", agent);
  AvCharLevel* l = AvNoticeRecord("AvCharEffect11Bar", agent ? AvNoticeData(v, agent) : nullptr, record);
  if (!l || !AvNoticeFinite("AvCharEffect11Bar", agent, delta)) return;
  if (!v) {
    // Flag 0x1 keeps the delta out of the pending record. With a view the record changes whatever
    // that flag says, and the flags travel on in the effect.
    if (!(flags & 0x1)) AvNoticeAddTo(l, delta);
    return;
  }
  const float applied = AvNoticeAddTo(l, delta);
  EffectChar* e = AvNoticeEffect(v, 11, source, record, AvNoticeBits(delta));
  if (!e) return;
  e->params[3] = AvNoticeBits(applied);
  e->params[4] = dWord;
  e->params[5] = flags;
}

void AvCharAction24(uint32_t agent, float duration) {
  AvCharView* v = AvNoticeView("AvCharAction24", agent);
  if (v && AvNoticeFinite("AvCharAction24", agent, duration)) AvNoticeAction(v, 24, AvNoticeBits(duration));
}

void AvCharAction27(uint32_t agent, uint32_t hand) {
  if (AvCharView* v = AvNoticeNeedView("AvCharAction27", agent)) AvNoticeAction(v, 27, hand);
}

void AvCharSetBarCeiling(uint32_t agent, uint32_t record, float ceiling, float ceilingRate) {
  AvCharView* v = AvNoticeView("AvCharSetBarCeiling", agent);
  AvCharLevel* l = AvNoticeRecord("AvCharSetBarCeiling", agent ? AvNoticeData(v, agent) : nullptr, record);
  // Both numbers are checked before either is stored, so a bad rate cannot leave a new ceiling
  // beside an old rate.
  if (!l || !AvNoticeFinite("AvCharSetBarCeiling", agent, ceiling) ||
      !AvNoticeFinite("AvCharSetBarCeiling", agent, ceilingRate))
    return;
  l->ceiling = ceiling;
  l->ceilingRate = ceilingRate;
  if (v) AvNoticeEffect(v, 12, record, AvNoticeBits(ceiling), AvNoticeBits(ceilingRate));
}

void AvCharSetBarValue(uint32_t agent, uint32_t record, float value) {
  AvCharView* v = AvNoticeView("AvCharSetBarValue", agent);
  AvCharLevel* l = AvNoticeRecord("AvCharSetBarValue", agent ? AvNoticeData(v, agent) : nullptr, record);
  if (!l || !AvNoticeFinite("AvCharSetBarValue", agent, value)) return;
  l->value = value;
  // Sets the shown value directly, so the bar jumps to it; no effect is queued.
  if (v) (record ? v->shown.health : v->shown.energy).value = value;
}

void AvCharSetBarValueRate(uint32_t agent, uint32_t record, float rate) {
  AvCharView* v = AvNoticeView("AvCharSetBarValueRate", agent);
  AvCharLevel* l = AvNoticeRecord("AvCharSetBarValueRate", agent ? AvNoticeData(v, agent) : nullptr, record);
  if (!l || !AvNoticeFinite("AvCharSetBarValueRate", agent, rate)) return;
  l->valueRate = rate;
  // Only the data has the new rate so far; effect 15 carries it to the view.
  if (v) AvNoticeEffect(v, 15, record, AvNoticeBits(rate));
}

void AvCharEffect16Bar(uint32_t agent, uint32_t record, float delta) {
  // Only the energy is changed by this notice, so any other record is refused before the agent is
  // looked up.
  if (record != 0) {
    LogMsg(2, "AvCharEffect16Bar (agent %u): record %u is not the energy (0)", agent, record);
    return;
  }
  AvCharView* v = AvNoticeView("AvCharEffect16Bar", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d || !AvNoticeFinite("AvCharEffect16Bar", agent, delta)) return;
  AvNoticeAddTo(&d->energy, delta);
  if (v) AvNoticeEffect(v, 16, 0, AvNoticeBits(delta));
}

void AvCharSetStateWord(uint32_t agent, uint32_t state) {
  AvCharView* v = AvNoticeView("AvCharSetStateWord", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  d->stateFlags = state;
  // Death empties both bars and stops their rates, so that neither refills from an old rate.
  if (state & AV_STATE_DEAD) {
    for (AvCharLevel* l : {&d->energy, &d->health}) l->value = l->valueRate = 0;
  }
  if (!v) {
    // The third field names the changed bits. A set word replaces the state outright, so all the
    // masked bits are reported as changed, even those that kept their value; AvCharMergeStateWord
    // reports just the real differences.
    GameEvtAvStateFlagsRec rec{agent, state & kAvNoticeStateMask, kAvNoticeStateMask};
    GameEvtSend<GameEvtAvStateFlags>(&rec);
    return;
  }
  AvNoticeEffect(v, 17, state);
  const bool dead = (state & AV_STATE_DEAD) != 0;
  // The dead mark and the given-up view flag follow the word at once, in both directions, without
  // waiting for effect 17 queued above.
  if (dead) v->charFlags |= AV_CHAR_DEAD;
  else v->charFlags &= ~AV_CHAR_DEAD;
  v->SetViewFlags(AV_FLAG_GIVEN_UP, dead);
}

void AvCharMergeStateWord(uint32_t agent, uint32_t state) {
  AvCharView* v = AvNoticeView("AvCharMergeStateWord", agent);
  CCharData* d = agent ? AvNoticeData(v, agent) : nullptr;
  if (!d) return;
  // This must be computed before the old word is overwritten. Going from 0x10 to 0x12 gives 0x2;
  // going from 0x10 to 0x11 gives 0, because bit 0x1 is outside the mask, and then no event is
  // sent.
  const uint32_t changed = (d->stateFlags ^ state) & kAvNoticeStateMask;
  // The whole word is replaced, not combined with the old one. Unlike AvCharSetStateWord, this
  // leaves the bars and the dead mark as they are.
  d->stateFlags = state;
  if (v) {
    AvNoticeEffect(v, 18, state);
    return;
  }
  if (!changed) return;
  GameEvtAvStateFlagsRec rec{agent, state & kAvNoticeStateMask, changed};
  GameEvtSend<GameEvtAvStateFlags>(&rec);
}

void AvCharUpdatePartyFlag(uint32_t agent) {
  AvCharView* v = AvNoticeView("AvCharUpdatePartyFlag", agent);
  // Party flags are recomputed only where the instance type is not 0; AvUpdateAllPartyFlags
  // applies the same rule once for all views.
  if (v && AvMapGetInstanceType() != 0) AvCharRecomputePartyFlag(v);
}

void AvUpdateAllPartyFlags() {
  if (AvMapGetInstanceType() == 0) return;
  Array<uint32_t> ids{64};
  // The ids are collected first and each view is looked up again by id, so the recompute does not
  // run inside the manager's own walk.
  AvManagerList(AV_KIND_CHAR, &ids);
  for (uint32_t agent : ids)
    if (auto* v = dynamic_cast<AvCharView*>(AvGetCharView(agent))) AvCharRecomputePartyFlag(v);
}

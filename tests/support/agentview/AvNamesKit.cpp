/*
 * Turns the side effects of agent view calls into one line of text that a test can compare. SetUp
 * makes the character and keeps a copy of its data; a test then calls Reset, makes its calls and
 * reads Trace. Reset and Trace share the view and the event recorder, and both drain the recorder.
 */
#include "support/agentview/AvNamesKit.h"

#include <sstream>

namespace {

void AvNamesKitPut(std::ostringstream& out, const IAgentView::CCharData& d) {
  out << " data " << d.guild << '/' << unsigned(d.primary) << '/' << unsigned(d.secondary) << '/'
      << unsigned(d.level) << '/' << unsigned(d.teamColour) << '/' << unsigned(d.pose) << '/' << d.stateFlags;
  for (const AvCharLevel& l : {d.energy, d.health})
    out << " bar " << l.value << '/' << l.valueRate << '/' << l.ceiling << '/' << l.ceilingRate << '/' << l.maximum;
}

}  // namespace

void AvNamesKit::SetUp() {
  AvApiKit::SetUp();
  view = ActChar(AV_NAMES_KIT_CHAR);
  ASSERT_NE(view, nullptr);
  data_ = *view->data;
  shown_ = view->shown;
  charFlags_ = view->charFlags;
  // Recording starts last, so events raised while the character was made are not kept.
  events.Start();
}

// Each loop frees the entry at one end until the list is empty, so it relies on the free call
// unlinking that entry.
void AvNamesKit::Reset() {
  while (IAgentView::ActionChar* a = view->queue.Last()) AvCharFreeAction(a);
  while (IAgentView::EffectChar* e = view->effects.First()) AvFreeEffectChar(e);
  while (IAgentView::EffectChar* e = AvCharTemplate()->effects.First()) AvFreeEffectChar(e);
  AvCharClearGroup();
  // The result is dropped: taking the mark is what clears it.
  AvCharTakeAlternate();
  *view->data = data_;
  view->shown = shown_;
  view->charFlags = charFlags_;
  view->attackFactorA = view->attackFactorB = 1;
  // A pending record is blanked, not removed, so later traces still print it, with default values.
  if (IAgentView::CCharData* d = AvCharDataGet(AV_NAMES_KIT_PENDING, false)) *d = IAgentView::CCharData{};
  events.Take();
}

// Reading is partly destructive: the alternate mark and the events are taken, so a second call in
// a row no longer shows them.
std::string AvNamesKit::Trace() {
  std::ostringstream out;
  for (const IAgentView::ActionChar* a : view->queue) {
    out << " action " << a->kind;
    for (uint32_t p : a->params) out << ',' << p;
  }
  for (const IAgentView::EffectChar* e : view->effects) {
    out << " effect " << e->kind;
    for (uint32_t p : e->params) out << ',' << p;
  }
  uint32_t agent = 0, kind = 0;
  // Printed only while a group is open: agent 4 with kind 2 gives " group 4,2".
  if (AvCharGroupOpen(&agent, &kind)) out << " group " << agent << ',' << kind;
  if (AvCharTakeAlternate()) out << " marked";
  AvNamesKitPut(out, *view->data);
  AvNamesKitPut(out, view->shown);
  if (const IAgentView::CCharData* d = AvCharDataGet(AV_NAMES_KIT_PENDING, false)) AvNamesKitPut(out, *d);
  out << " flags " << view->charFlags << " rates " << view->attackFactorA << ',' << view->attackFactorB;
  out << " slot " << view->animSlot << (AvIsCinematicView() ? " cinematic" : "");
  for (const GameEvtKept& e : events.Take()) out << " event " << e.Number() << ',' << e.Value();
  return out.str();
}

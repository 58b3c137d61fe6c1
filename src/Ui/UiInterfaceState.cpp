/*
 * Keeps a current state and a pair of links per state, and moves between states by following those
 * links. Forward and sideways moves write links as they go, so the way back is recorded while the
 * user navigates; a backward move changes only the current state. After construction, links are
 * reached through one checked accessor, so a valid state must be made current before calling
 * anything that works on the current state's links.
 */
#include "Ui/UiInterfaceStateApi.h"

#include "Base/rtl/AssertApi.h"

namespace {

// The links of a valid state; every read and write of a link goes through here.
UiInterfaceStateLinks& UiIfsLinksOf(UiInterfaceState* s, int32_t state) {
  EDASSERTMSG(UiInterfaceStateIsValid(s, state), "UiInterfaceState: a link of an invalid state");
  return s->links[uint32_t(state)];
}
const UiInterfaceStateLinks& UiIfsLinksOf(const UiInterfaceState* s, int32_t state) {
  // The cast only lets both overloads share one check; the result is const again on return.
  return UiIfsLinksOf(const_cast<UiInterfaceState*>(s), state);
}

}  // namespace

UiInterfaceState::UiInterfaceState(uint32_t count) : links(Array<UiInterfaceStateLinks>::Sized(count)) {
  for (UiInterfaceStateLinks& l : links) l = {-1, -1};
}

UiInterfaceState UiInterfaceStateInit(uint32_t count, int32_t initial) {
  UiInterfaceState s(count);
  UiInterfaceStateSet(&s, initial);
  return s;
}

bool UiInterfaceStateIsValid(const UiInterfaceState* s, int32_t state) {
  // -1 (none) is no state: compared unsigned it lies above every count.
  return uint32_t(state) < s->links.Count();
}

void UiInterfaceStateSet(UiInterfaceState* s, int32_t state) {
  EDASSERTMSG(UiInterfaceStateIsValid(s, state), "UiInterfaceStateSet: invalid state");
  s->current = state;
}

int32_t UiInterfaceStateTest(const UiInterfaceState* s) { return UiIfsLinksOf(s, s->current).next; }

int32_t UiInterfaceStateGetBack(const UiInterfaceState* s) { return UiIfsLinksOf(s, s->current).back; }

int32_t UiInterfaceStateGetNextOf(const UiInterfaceState* s, int32_t state) { return UiIfsLinksOf(s, state).next; }

int32_t UiInterfaceStateGetBackOf(const UiInterfaceState* s, int32_t state) { return UiIfsLinksOf(s, state).back; }

void UiInterfaceStateSetNext(UiInterfaceState* s, int32_t next) { UiInterfaceStateSetNextOf(s, s->current, next); }

void UiInterfaceStateSetNextOf(UiInterfaceState* s, int32_t state, int32_t next) {
  UiInterfaceStateLinks& l = UiIfsLinksOf(s, state);
  EDASSERTMSG(state != next, "UiInterfaceStateSetNext: a state's next link to itself");
  l.next = next;
}

void UiInterfaceStateSetBack(UiInterfaceState* s, int32_t state, int32_t back) {
  UiInterfaceStateLinks& l = UiIfsLinksOf(s, state);
  EDASSERTMSG(state != back, "UiInterfaceStateSetBack: a state's back link to itself");
  l.back = back;
}

bool UiInterfaceStateEnter(UiInterfaceState* s, int32_t state) {
  if (state == s->current) return false;
  const int32_t parent = UiIfsLinksOf(s, s->current).back;
  // Looked up before the first write, so an invalid state asserts while the links are still
  // unchanged.
  UiInterfaceStateLinks& entered = UiIfsLinksOf(s, state);
  // A top-level state has no parent (-1), and then only the back link is written. Example: from
  // state 2 with back link 0, entering 3 sets the next link of 0 to 3 and the back link of 3 to 0.
  if (UiInterfaceStateIsValid(s, parent)) UiIfsLinksOf(s, parent).next = state;
  entered.back = parent;
  s->current = state;
  return true;
}

int32_t UiInterfaceStateGoForward(UiInterfaceState* s) {
  const int32_t from = s->current;
  const int32_t to = UiIfsLinksOf(s, from).next;
  EDASSERTMSG(UiInterfaceStateIsValid(s, to), "UiInterfaceStateGoForward: the next link is no state");
  // Overwrites an older back link, so a state that several others lead to returns to the one it
  // was last reached from.
  UiIfsLinksOf(s, to).back = from;
  s->current = to;
  return to;
}

int32_t UiInterfaceStateGoBack(UiInterfaceState* s) {
  const int32_t to = UiIfsLinksOf(s, s->current).back;
  EDASSERTMSG(UiInterfaceStateIsValid(s, to), "UiInterfaceStateGoBack: the back link is no state");
  // The next link of `to` stays as it was, so going forward again follows whatever it holds.
  s->current = to;
  return to;
}

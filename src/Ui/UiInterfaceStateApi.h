#pragma once
// The navigation record behind the wizard-like screens: a current state and,
// per state, the state "next" leads to and the state "back" returns to. The
// screens show their children by the current state and enable their next
// buttons by whether a next link is set.
//
// States are indexes; -1 means none. A state is valid when it is below the
// count fixed at construction. Reading or writing a link of an invalid state,
// pointing a state's link at itself and moving to an invalid state are the
// caller's errors (fatal assertions): the links are the screens' own, never
// outside input.
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

struct UiInterfaceStateLinks {
  int32_t next;
  int32_t back;
};

// A small value: copying a machine copies its links.
struct UiInterfaceState {
  // `count` states, every link -1, no current state; no storage when 0.
  explicit UiInterfaceState(uint32_t count);

  int32_t current = -1;
  Array<UiInterfaceStateLinks> links;
};

// `count` states, every link -1, `initial` current (it must be valid).
UiInterfaceState UiInterfaceStateInit(uint32_t count, int32_t initial);

bool UiInterfaceStateIsValid(const UiInterfaceState* s, int32_t state);
// Makes `state` current.
void UiInterfaceStateSet(UiInterfaceState* s, int32_t state);

// The current state's next link.
int32_t UiInterfaceStateTest(const UiInterfaceState* s);
inline int32_t UiInterfaceStateGetNext(const UiInterfaceState* s) { return UiInterfaceStateTest(s); }
// The current state's back link.
int32_t UiInterfaceStateGetBack(const UiInterfaceState* s);
// The links of a given state.
int32_t UiInterfaceStateGetNextOf(const UiInterfaceState* s, int32_t state);
int32_t UiInterfaceStateGetBackOf(const UiInterfaceState* s, int32_t state);

// Sets the current state's next link (or a given state's) to `next`, which
// must differ from the state. `next` is not checked otherwise: a value of
// the count or more can serve the screens as a marker.
void UiInterfaceStateSetNext(UiInterfaceState* s, int32_t next);
void UiInterfaceStateSetNextOf(UiInterfaceState* s, int32_t state, int32_t next);
// Sets `state`'s back link to `back`, which must differ from it.
void UiInterfaceStateSetBack(UiInterfaceState* s, int32_t state, int32_t back);

// Moves sideways to a sibling of the current state: `state` takes the
// current state's back link, and that parent's next link points at `state`,
// so going back and then next again returns to the state last entered.
// False, with nothing changed, when `state` is already current.
bool UiInterfaceStateEnter(UiInterfaceState* s, int32_t state);
// Descends to the current state's next link, which records the way back;
// answers the new current state.
int32_t UiInterfaceStateGoForward(UiInterfaceState* s);
// Ascends to the current state's back link; answers the new current state.
int32_t UiInterfaceStateGoBack(UiInterfaceState* s);

#pragma once
// The account client: account-wide state the game server reports (numbered
// account values, a queue of account timers with countdown warnings, and the
// account's unlocks). It lives in property slot 10 and only reads: the server
// sends, the windows read through these calls and listen for the events.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>

// The timer id reported when no timer runs.
constexpr uint32_t ACCT_NO_TIMER = 10;
// Warning thresholds in seconds; bit i of a timer's warned bits is threshold i.
constexpr uint32_t ACCT_WARN_COUNT = 6;
extern const uint32_t kAcctWarnSeconds[ACCT_WARN_COUNT];

// Total minus used when the value exists and total exceeds used, else 0.
uint32_t AcctFeatureValue(uint32_t id);
// The value's total, 0 when it does not exist.
uint32_t AcctItemValue(uint32_t id);
// The running timer's id, ACCT_NO_TIMER when there is none.
uint32_t AcctCliCurrentTimerId();

// Composes the PvP item's name and description: from the account's values
// when the item is unlocked, else from the item's own table entry.
void AcctUnlockQuery(uint32_t item, uint32_t flags, const wchar** outName, const wchar** outDescription);

// An iterator over the bit array of unlocked PvP item ids (bit i is item i).
struct AcctUnlockIter {
  const BitArray* bits = nullptr;
  uint32_t next = 0;  // the first id not yet visited
};
// Points the iterator at the unlocked ids (null bits without a client).
void AcctUnlockIterInit(AcctUnlockIter* iter);
// 1 once the server's bulk transfer of PvP item unlocks was committed.
uint32_t AcctUnlocksComplete();
// The unlocked-skills bit array (bit i is skill id i); null without a client.
void AcctUnlockedSkills(const BitArray** out);

// Empties the account values, the timers and the staging copies of the PvP
// unlocks, on each change of map; committed unlocks stay.
void AcctCliReset();

// Installs the account client's factory behind slot 10 (done at start-up;
// tests call it again after installing another).
void AcctCliInstallFactory();

// ---- Names the template windows call these operations by ----------------------------------
inline uint32_t AcctUnlocksKnown() { return AcctUnlocksComplete(); }
inline void AcctPvpUnlocks(AcctUnlockIter* iter) { AcctUnlockIterInit(iter); }

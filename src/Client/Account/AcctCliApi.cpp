// The account client's context, account values, timers and accessors. Timer
// times are whole seconds since 1970 compared through signed differences, so
// an end time just past the 32-bit wrap still orders after `now`.
#include "Base/rtl/TimeApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Event/GameEventApi.h"

#include <algorithm>

// Keeps the account values and timers the server reports and tells the windows about them by
// events. Values sit in an array sorted by id; timers sit in a queue in order of arrival, where
// index 0 counts down and the others wait. Messages 20, 21 and 22 remove, set and shorten timers,
// and Remaining supplies the seconds left from which 21 and 22 choose warnings. The thresholds
// must stay in falling order, since both warning loops stop at the first one not yet reached.
const uint32_t kAcctWarnSeconds[ACCT_WARN_COUNT] = {2700, 1800, 600, 300, 60, 30};

namespace {

AcctClient* CreateClient() { return new AcctCliContext; }
void DestroyClient(AcctClient* client) { delete client; }
const AcctClientFactory kFactory = {CreateClient, DestroyClient};

// Its constructor installs the factory during static initialisation, before main runs.
struct AcctCliInit {
  AcctCliInit() { AcctCliInstallFactory(); }
} s_init;

// Seconds from `now` to `when`, 0 when it is past.
uint32_t Until(uint32_t when, uint32_t now) {
  // The subtraction wraps and the cast gives it a sign: with `when` 5 and `now` 0xFFFFFFFB the
  // result is 10, not a huge negative gap.
  const int32_t d = static_cast<int32_t>(when - now);
  return d > 0 ? static_cast<uint32_t>(d) : 0;
}

// The index of the timer, or the count when absent.
uint32_t FindTimer(const Array<AcctTimer>& timers, uint32_t id) {
  uint32_t i = 0;
  while (i < timers.Count() && timers[i].id != id) ++i;
  return i;
}

// The first value whose id is not below `id`.
uint32_t LowerValue(const Array<AcctValue>& values, uint32_t id) {
  // Needs the array sorted by id. AcctCliRecvMsg16 keeps it so by inserting at the index returned
  // here, which is the count when every id is lower.
  return static_cast<uint32_t>(
      std::lower_bound(values.begin(), values.end(), id, [](const AcctValue& v, uint32_t k) { return v.id < k; }) -
      values.begin());
}

const AcctValue* FindValue(uint32_t id) {
  const AcctCliContext* c = AcctCliGetContext();
  if (!c) return nullptr;
  const uint32_t i = LowerValue(c->values, id);
  return i < c->values.Count() && c->values[i].id == id ? &c->values[i] : nullptr;
}

void SendStarted(const AcctTimer& t, uint32_t remaining, uint32_t toExpiry) {
  GameEvtAcctTimerStartedRec rec{t.id, remaining, toExpiry, t.expiry};
  GameEvtSend<GameEvtAcctTimerStarted>(&rec);
}

}  // namespace

void AcctCliInstallFactory() { AcctClientSetFactory(&kFactory); }

AcctCliContext::AcctCliContext() : templates(AcctTemplateStoreCreate()) {}
AcctCliContext::~AcctCliContext() { AcctTemplateStoreDestroy(templates); }

// The cast gives null both when the slot is empty and when it holds another kind of client, so
// callers must test the result.
AcctCliContext* AcctCliGetContext() { return dynamic_cast<AcctCliContext*>(AcctClientGet()); }

// ---- Account values --------------------------------------------------------------------

void AcctCliContext::AcctCliRecvMsg16(uint32_t id, uint32_t total, uint32_t used) {
  const uint32_t i = LowerValue(values, id);
  if (i < values.Count() && values[i].id == id) {
    values[i].total = total;
    values[i].used = used;
  } else {
    values.Insert(i, {id, total, used});
  }
  GameEvtAcctValueSetRec rec{id, total, used};
  GameEvtSend<GameEvtAcctValueSet>(&rec);
}

uint32_t AcctFeatureValue(uint32_t id) {
  const AcctValue* v = FindValue(id);
  // Comparing before subtracting keeps the unsigned difference from wrapping: total 3 and used 5
  // give 0.
  return v && v->total > v->used ? v->total - v->used : 0;
}

uint32_t AcctItemValue(uint32_t id) {
  const AcctValue* v = FindValue(id);
  return v ? v->total : 0;
}

// ---- Timers ----------------------------------------------------------------------------

uint32_t AcctCliContext::Remaining(uint32_t index, uint32_t now) const {
  const AcctTimer& t = timers[index];
  // The running timer is measured to its end; a waiting one still has its whole duration. Both are
  // capped by the expiry: duration 600 with 200 seconds to expiry leaves 200.
  if (index == 0) return std::min(Until(t.end, now), Until(t.expiry, now));
  return std::min(t.duration, Until(t.expiry, now));
}

void AcctCliContext::AcctCliRecvMsg20(uint32_t id) {
  const uint32_t i = FindTimer(timers, id);
  if (i == timers.Count()) return;
  timers.DeleteAt(i);
  GameEvtSend<GameEvtAcctTimerRemoved>(id);
  // Only the running timer's removal starts another: a queued one leaving
  // must not restart the countdown in progress.
  if (i != 0 || timers.IsEmpty()) return;
  const uint32_t now = TimeGetUnixTime();
  AcctTimer& next = timers[0];
  // The end set on arrival counted from that moment, so it is set again now that the countdown
  // really begins.
  next.end = now + next.duration;
  SendStarted(next, next.duration, next.expiry - now);
}

void AcctCliContext::AcctCliRecvMsg21(uint32_t id, uint32_t duration, uint32_t expiryOffset) {
  uint32_t i = FindTimer(timers, id);
  // An absent timer's index equals the old count, which is exactly where the new entry lands, so
  // `i` is valid in both cases.
  if (i == timers.Count()) timers.Add({});
  const uint32_t now = TimeGetUnixTime();
  AcctTimer& t = timers[i];
  t = {id, duration, now + duration, now + expiryOffset, 0};
  // Warnings whose moment has already passed are never sent.
  const uint32_t r = Remaining(i, now);
  // With 500 seconds left, bits 0 to 2 (2700, 1800, 600) are marked as sent and 300 is the first
  // warning still to come.
  for (uint32_t w = 0; w < ACCT_WARN_COUNT && r < kAcctWarnSeconds[w]; ++w) t.warned |= 1u << w;
  if (i == 0) SendStarted(t, r, expiryOffset);
}

void AcctCliContext::AcctCliRecvMsg22(uint32_t id, uint32_t duration) {
  const uint32_t i = FindTimer(timers, id);
  if (i == timers.Count()) return;
  const uint32_t now = TimeGetUnixTime();
  AcctTimer& t = timers[i];
  // The end only moves earlier: a duration that would reach the present end or go past it changes
  // nothing, though due warnings are still sent.
  if (static_cast<int32_t>(now + duration - t.end) < 0) {
    t.duration = duration;
    t.end = now + duration;
  }
  const uint32_t r = Remaining(i, now);
  for (uint32_t w = 0; w < ACCT_WARN_COUNT; ++w) {
    if (t.warned & (1u << w)) continue;
    // Several warnings can go out in one call. With 55 seconds left and bits 0 to 2 set, those for
    // 300 and 60 are both sent, each carrying 55, and the loop stops at 30.
    if (r >= kAcctWarnSeconds[w]) break;
    t.warned |= 1u << w;
    GameEvtAcctTimerWarningRec rec{id, r, 0};
    GameEvtSend<GameEvtAcctTimerWarning>(&rec);
  }
}

uint32_t AcctCliCurrentTimerId() {
  const AcctCliContext* c = AcctCliGetContext();
  return c && !c->timers.IsEmpty() ? c->timers[0].id : ACCT_NO_TIMER;
}

// ---- Notice and life cycle -------------------------------------------------------------

void AcctCliContext::AcctCliRecvMsg23(const wchar* text) {
  GameEvtAcctNoticeRec rec{text};
  GameEvtSend<GameEvtAcctNotice>(&rec);
}

// The committed unlocks, flags, skills and unlockState are left alone, and no event is sent for
// the timers dropped.
void AcctCliContext::Reset() {
  values.FreeStorage();
  timers.FreeStorage();
  staging.Clear();
}

void AcctCliReset() {
  if (AcctCliContext* c = AcctCliGetContext()) c->Reset();
}

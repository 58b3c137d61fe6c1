#pragma once
// Fakes for the protocol blocks' seams: the game's rule tables as a small
// formula, and the agent world's timer queue on a fake clock (the mission
// block's world is in support/fakes).
#include "Net/Proto/AcctTemplateApi.h"
#include "Net/Proto/AgTimerLinkApi.h"
#include "support/fakes/MsWorldRecorder.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <algorithm>
#include <vector>

// Attribute a (below 50) belongs to profession a / 5 + 1, and the first of
// each five is primary-only; attribute 50 belongs to profession 11. Skill k
// belongs to profession k % 11 and may stand in a template unless k is a
// multiple of 13.
struct FakeTemplateRules {
  static ConstSkillRule Skill(uint32_t k) { return {uint8_t(k % 11), uint8_t(k % 13 ? 1 : 0)}; }
  static uint32_t AttribProfession(uint32_t a) { return a == 50 ? 11 : a / 5 + 1; }
  static bool AttribPrimaryOnly(uint32_t a) { return a < 50 && a % 5 == 0; }

  FakeTemplateRules() { previous_ = TemplateSetRules(&kProcs); }
  ~FakeTemplateRules() { TemplateSetRules(previous_); }

 private:
  static constexpr TemplateRuleProcs kProcs = {Skill, AttribProfession, AttribPrimaryOnly};
  const TemplateRuleProcs* previous_;
};

// A queue that fires its links in order of due time (by signed difference,
// earliest queued first among equals) while its clock advances.
class FakeAgTimerQueue {
 public:
  explicit FakeAgTimerQueue(uint32_t clock) : clock(clock) {
    current_ = this;
    previous_ = AgTimerInstall(&kProcs);
  }
  ~FakeAgTimerQueue() {
    AgTimerInstall(previous_);
    current_ = nullptr;
  }

  void Advance(uint32_t ms) {
    const uint32_t target = clock + ms;
    for (;;) {
      AgTimerLink* next = Earliest();
      if (!next || ExeTimeDiff(next->due, target) > 0) break;
      if (ExeTimeDiff(next->due, clock) > 0) clock = next->due;
      next->OnDue();
    }
    clock = target;
  }
  AgTimerLink* Earliest() const {
    AgTimerLink* best = nullptr;
    for (AgTimerLink* l : links)
      if (!best || ExeTimeBefore(l->due, best->due)) best = l;
    return best;
  }
  bool Holds(const AgTimerLink* link) const { return std::count(links.begin(), links.end(), link) == 1; }

  uint32_t clock;
  std::vector<AgTimerLink*> links;
  int setDueCalls = 0;

 private:
  static uint32_t GetTime() { return current_->clock; }
  static void SetDue(AgTimerLink* link, uint32_t due) {
    ++current_->setDueCalls;
    link->due = due;
    if (!link->queue) {
      link->queue = reinterpret_cast<AgTimerQueue*>(current_);
      current_->links.push_back(link);
    }
  }
  static void Remove(AgTimerLink* link) {
    auto& v = current_->links;
    v.erase(std::remove(v.begin(), v.end(), link), v.end());
    link->queue = nullptr;
  }
  static constexpr AgTimerProcs kProcs = {GetTime, SetDue, Remove};
  static inline FakeAgTimerQueue* current_ = nullptr;
  const AgTimerProcs* previous_;
};

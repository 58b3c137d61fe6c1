#include "support/fakes/ContextHarness.h"

#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/fakes/SupportFail.h"

#include <atomic>
#include <climits>
#include <cstring>

namespace {
std::atomic<ContextHarness*> s_harness{nullptr};
ContextHarness* Harness() { return s_harness.load(); }
}  // namespace

ContextHarness::ContextHarness(FakeClock& clock) : m_clock(clock) {
  ContextHarness* none = nullptr;
  if (!s_harness.compare_exchange_strong(none, this)) {
    SupportFail(__FILE__, __LINE__, "ContextHarness: another harness is installed");
    return;
  }
  // The lambdas share the constructor's access to the harness's counters.
  static const EvtPlatform platform = {
      [](ExeServiceFn) { ++Harness()->m_services; },
      [](ExeServiceFn) { --Harness()->m_services; },
      [] { ++Harness()->m_quits; },
      [] { return Harness()->m_clock.ReadSchedulerUs(); },
      [](uint32_t ms) { Harness()->m_clock.Sleep(ms); },
      nullptr,  // no workers to wake: the test steps the scheduler itself
  };
  EvtTestSetPlatform(&platform);
  EvtTestResetScheduler();
  // An earlier test's last window posted a quit to this thread on closing:
  // pumped by an interactive context here, it would end the run at its start.
  HostMsg left;
  for (int i = 0; i < 65536 && HostPeekMessage(&left, true); ++i) {
  }
}

ContextHarness::~ContextHarness() {
  if (s_harness.load() != this) return;
  if (EvtTestContextCount() && !EndContexts()) {
    SupportFail(__FILE__, __LINE__, "ContextHarness: a context did not end");
  }
  // A context that would not end is left to leak rather than reset under it.
  if (!EvtTestContextCount()) EvtTestResetScheduler();
  EvtTestSetPlatform(nullptr);
  ExeSetContext(nullptr);
  s_harness.store(nullptr);
}

void ContextHarness::Start(EvtHandlerFn onStart, const void* data, uint32_t size) {
  m_userStart = onStart;
  EvtRun(OnStart, size, data, nullptr);
}

void ContextHarness::OnStart(const EvtDispatchInfo* info, const void* data) {
  ContextHarness* self = Harness();
  self->m_context = EvtGetContext();
  RecordPosts();
  if (self->m_userStart) self->m_userStart(info, data);
}

void ContextHarness::RecordPosts() {
  // First of all handlers, so that a handler that stops the walk hides nothing.
  EvtRegister(EVT_POSTED, OnPosted, INT32_MAX);
}

void ContextHarness::OnPosted(const EvtDispatchInfo* info, const void* data) {
  ContextHarness* self = Harness();
  EvtPostBody body;
  if (!self || info->size < sizeof body) return;
  std::memcpy(&body, data, sizeof body);
  const uint8_t* bytes = static_cast<const uint8_t*>(data) + sizeof body;
  uint32_t count = body.bytes <= info->size - sizeof body ? body.bytes : info->size - sizeof body;
  self->m_posted.push_back({body.code, body.source, {bytes, bytes + count}, self->m_steps});
}

uint32_t ContextHarness::Step(uint32_t ms, uint32_t worker) {
  m_clock.Advance(ms);
  ++m_steps;
  const uint32_t wait = EvtRunContexts(TimeGetRealMs(), worker);
  if (m_afterStep) m_afterStep(ms);
  return wait;
}

bool ContextHarness::StepUntilPosted(uint32_t code, uint32_t maxSteps, uint32_t ms) {
  size_t seen = m_posted.size();
  for (uint32_t i = 0; i < maxSteps; ++i) {
    Step(ms);
    for (size_t k = seen; k < m_posted.size(); ++k) {
      if (m_posted[k].code == code) return true;
    }
  }
  m_error = "no posted event with code " + std::to_string(code) + " within " +
            std::to_string(maxSteps) + " steps of " + std::to_string(ms) + " ms; posted meanwhile:";
  if (seen == m_posted.size()) m_error += " nothing";
  for (size_t k = seen; k < m_posted.size(); ++k) m_error += " " + std::to_string(m_posted[k].code);
  return false;
}

bool ContextHarness::EndContexts(uint32_t maxSteps) {
  if (!EvtTestContextCount()) return true;
  EvtQuit();
  for (uint32_t i = 0; i < maxSteps && EvtTestContextCount(); ++i) Step(20, 1 + (i & 1));
  return EvtTestContextCount() == 0;
}

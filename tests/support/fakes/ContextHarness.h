#pragma once
// Runs event contexts on a FakeClock, stepped by the test as a worker steps
// them: the scheduler's clock, sleep, services and quit are the harness's.
// It keeps every event posted to a context it started, steps until a given
// posted event arrives (or a step limit passes, with a message saying what
// arrived instead), and on destruction ends the contexts left and puts the
// scheduler back as it found it.
#include "Platform/Evt/EvtInternal.h"
#include "support/fakes/FakeClock.h"

#include <functional>
#include <string>
#include <vector>

struct PostedEvent {
  uint32_t code;
  uint32_t source;
  std::vector<uint8_t> bytes;
  uint32_t step;  // the harness step that dispatched it
};

class ContextHarness {
 public:
  explicit ContextHarness(FakeClock& clock);
  ~ContextHarness();
  ContextHarness(const ContextHarness&) = delete;
  ContextHarness& operator=(const ContextHarness&) = delete;

  // Starts the interactive context as the program does; `onStart` runs as
  // its start handler at the first step, after the harness began keeping
  // the context's posted events.
  void Start(EvtHandlerFn onStart, const void* data = nullptr, uint32_t size = 0);
  // Keeps the posted events of the context running now (for a context the
  // test started by other means); called from inside it.
  static void RecordPosts();

  // Moves the clock by `ms`, then one pass of the scheduler as `worker` runs
  // it; the scheduler's answer (the time the worker may wait).
  uint32_t Step(uint32_t ms = 20, uint32_t worker = 1);
  // Runs after every step with its milliseconds (null: nothing): a server
  // whose clock must keep pace with the context's is moved on there.
  void SetAfterStep(std::function<void(uint32_t ms)> after) { m_afterStep = std::move(after); }
  // Steps until a posted event with `code` is dispatched (true) or `maxSteps`
  // steps passed (false; Error() says what was posted meanwhile).
  bool StepUntilPosted(uint32_t code, uint32_t maxSteps, uint32_t ms = 20);
  // Quits as the program does and steps until no context is left (false
  // after `maxSteps`).
  bool EndContexts(uint32_t maxSteps = 40);

  const std::vector<PostedEvent>& Posted() const { return m_posted; }
  void ClearPosted() { m_posted.clear(); }
  // The context started by Start, once its start handler ran.
  EvtContext* Context() const { return m_context; }
  uint32_t Steps() const { return m_steps; }
  int Quits() const { return m_quits; }
  int Services() const { return m_services; }
  const std::string& Error() const { return m_error; }

 private:
  static void OnStart(const EvtDispatchInfo* info, const void* data);
  static void OnPosted(const EvtDispatchInfo* info, const void* data);

  FakeClock& m_clock;
  EvtHandlerFn m_userStart = nullptr;
  EvtContext* m_context = nullptr;
  std::vector<PostedEvent> m_posted;
  uint32_t m_steps = 0;
  int m_quits = 0;
  int m_services = 0;
  std::string m_error;
  std::function<void(uint32_t)> m_afterStep;
};
